// The WebGL back end of the device: a WebGL 1 context made on the page's canvas, with the
// fixed-function pipeline of the contract written in GLSL ES 1.00 (one directional light with
// ambient, diffuse and specular, the material, vertex colour, texture stage 0, alpha test). The
// front-end (platform/device/device_front.cpp) checks the calls and keeps the state; this file
// puts it on WebGL, uploads, draws and reads back.
//
// Matrices go to the shaders unchanged: a row-major matrix for row vectors has the memory layout
// of GLSL's column-major matrix for column vectors. The projection maps depth to [0, w] in clip
// space (0 at the near plane); WebGL clips to [-w, w], so the projection is adjusted onto it
// (z' = 2z - w) and the depth range 0..1 then gives the contract's depths. Front faces run
// clockwise on screen, as on the other devices.
//
// Lighting follows the fixed-function model per vertex in camera space: colour = emissive +
// (global ambient + light ambient) x material ambient + max(N.L, 0) x light diffuse x material
// diffuse, alpha the material's diffuse alpha; the specular term (half vector of the light and
// the local viewer's directions) is added after texturing, and only while SPECULARENABLE is on.
// Only the lowest-numbered enabled light is drawn, and only when it is directional (the program
// has one). While lighting is off the vertex colour (white without one) is the diffuse colour.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/glcommon/gl_maps.h"
#include "platform/image/texture.h"
#include "platform/mesh/mesh.h"
#include "platform/webgl/webgl_device.h"
// After the GL header it checks the shared numbers against.
#include "platform/glcommon/gl_numbers_check.h"

// The scene shader's numbers of the stage operations.
static_assert(GLC_STAGE_DIFFUSE == 0 && GLC_STAGE_ARG1 == 1 && GLC_STAGE_ARG2 == 2 && GLC_STAGE_PRODUCT == 3);

namespace {

// Parts of the state to put on WebGL before the next draw.
enum : uint32_t {
    DIRTY_PROGRAM = 1u << 0,    // the scene program, its sampler and texture unit
    DIRTY_TRANSFORM = 1u << 1,  // world-view, projection, normal matrix, light direction
    DIRTY_LIGHTING = 1u << 2,   // lighting on/off, light and material colours, ambient, specular
    DIRTY_STAGE = 1u << 3,      // texture stage 0's operations and arguments
    DIRTY_ALPHA_TEST = 1u << 4,
    DIRTY_DEPTH = 1u << 5,
    DIRTY_CULL = 1u << 6,
    DIRTY_BLEND = 1u << 7,
    DIRTY_TEXTURE = 1u << 8,  // binding and filters
};

// Attribute locations shared by the programs.
enum : GLuint { ATTR_POSITION = 0, ATTR_NORMAL = 1, ATTR_COLOUR = 2, ATTR_UV = 3 };

const char* const SCENE_ATTRIBUTES[] = {"a_position", "a_normal", "a_colour", "a_uv", nullptr};

const char* const SCENE_VERTEX_SHADER = R"(
attribute vec3 a_position;
attribute vec3 a_normal;
attribute vec4 a_colour;  // the bytes of an ARGB word in memory: blue, green, red, alpha
attribute vec2 a_uv;
uniform mat4 u_world_view;
uniform mat4 u_projection;
uniform mat3 u_normal_matrix;
uniform bool u_lighting;
uniform vec3 u_light_direction;  // toward the light, camera space, unit length
uniform vec4 u_base_colour;      // emissive + ambient terms; alpha the material's diffuse alpha
uniform vec3 u_diffuse_colour;   // light diffuse x material diffuse
uniform vec3 u_specular_colour;  // light specular x material specular, 0 while specular is off
uniform float u_power;
varying vec4 v_colour;
varying vec3 v_specular;
varying vec2 v_uv;
void main() {
    vec4 eye = u_world_view * vec4(a_position, 1.0);
    gl_Position = u_projection * eye;
    gl_PointSize = 1.0;
    v_uv = a_uv;
    if (u_lighting) {
        vec3 n = u_normal_matrix * a_normal;
        float nl = dot(n, u_light_direction);
        v_colour = clamp(vec4(u_base_colour.rgb + max(nl, 0.0) * u_diffuse_colour, u_base_colour.a), 0.0, 1.0);
        vec3 s = vec3(0.0);
        if (nl > 0.0) {
            vec3 h = normalize(u_light_direction + normalize(-eye.xyz));
            float nh = max(dot(n, h), 0.0);
            s = (u_power > 0.0 ? pow(nh, u_power) : 1.0) * u_specular_colour;
        }
        v_specular = clamp(s, 0.0, 1.0);
    } else {
        v_colour = a_colour.bgra;
        v_specular = vec3(0.0);
    }
}
)";

const char* const SCENE_FRAGMENT_SHADER = R"(
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif
uniform sampler2D u_sampler;
uniform bool u_textured;
uniform int u_colour_op;     // 0 the diffuse colour, 1 argument 1, 2 argument 2, 3 their product
uniform int u_alpha_op;
uniform vec2 u_colour_args;  // 1 where argument 1 / 2 is the texture, 0 where it is the diffuse
uniform vec2 u_alpha_args;
uniform int u_alpha_func;    // the comparison's number (8 always: no test)
uniform float u_alpha_ref;   // 0..255
varying vec4 v_colour;
varying vec3 v_specular;
varying vec2 v_uv;

vec3 op3(int op, vec3 d, vec3 a1, vec3 a2) {
    if (op == 1) return a1;
    if (op == 2) return a2;
    if (op == 3) return a1 * a2;
    return d;
}
float op1(int op, float d, float a1, float a2) {
    if (op == 1) return a1;
    if (op == 2) return a2;
    if (op == 3) return a1 * a2;
    return d;
}

void main() {
    vec4 c = v_colour;
    if (u_textured) {
        vec4 t = texture2D(u_sampler, v_uv);
        c.rgb = op3(u_colour_op, v_colour.rgb, mix(v_colour.rgb, t.rgb, u_colour_args.x),
                    mix(v_colour.rgb, t.rgb, u_colour_args.y));
        c.a = op1(u_alpha_op, v_colour.a, mix(v_colour.a, t.a, u_alpha_args.x), mix(v_colour.a, t.a, u_alpha_args.y));
    }
    c.rgb = min(c.rgb + v_specular, 1.0);
    if (u_alpha_func != 8) {
        // Compared as the 8-bit value the back buffer would hold.
        float a = floor(c.a * 255.0 + 0.5);
        bool pass = u_alpha_func == 2 ? a < u_alpha_ref
                  : u_alpha_func == 3 ? a == u_alpha_ref
                  : u_alpha_func == 4 ? a <= u_alpha_ref
                  : u_alpha_func == 5 ? a > u_alpha_ref
                  : u_alpha_func == 6 ? a != u_alpha_ref
                  : u_alpha_func == 7 ? a >= u_alpha_ref
                  : false;
        if (!pass) discard;
    }
    gl_FragColor = c;
}
)";

// The light drawn: the lowest-numbered one set and enabled, or null.
const GfxLight* drawn_light(const GfxStateMirror& st) {
    for (uint32_t i = 0; i < GFX_MAX_LIGHTS; i++) {
        if (st.light_set[i] && st.light_enabled[i]) {
            return st.lights[i].type == GFX_LIGHT_DIRECTIONAL ? &st.lights[i] : nullptr;
        }
    }
    return nullptr;
}

// ---- transforms ----

// The transpose of the inverse of the upper 3 x 3 of m (row vectors): normals go through it so
// they stay perpendicular to the surface. Not renormalised, as on the other devices.
void normal_matrix_of(const GfxMatrix& m, float out[9]) {
    const float a = m.m[0], b = m.m[1], c = m.m[2];
    const float d = m.m[4], e = m.m[5], f = m.m[6];
    const float g = m.m[8], h = m.m[9], i = m.m[10];
    const float A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    const float det = a * A + b * B + c * C;
    const float k = det != 0.0f ? 1.0f / det : 0.0f;
    // inverse = adjugate / det; its transpose is the cofactor matrix / det.
    out[0] = A * k;
    out[1] = B * k;
    out[2] = C * k;
    out[3] = -(b * i - c * h) * k;
    out[4] = (a * i - c * g) * k;
    out[5] = -(a * h - b * g) * k;
    out[6] = (b * f - c * e) * k;
    out[7] = -(a * f - c * d) * k;
    out[8] = (a * e - b * d) * k;
}

void put_transform(WebGlDevice* d) {
    const GfxStateMirror& st = d->state;
    GfxMatrix world_view;
    matrix_multiply(&world_view, &st.world, &st.view);
    glUniformMatrix4fv(d->scene.world_view, 1, GL_FALSE, world_view.m);
    GfxMatrix p = st.projection;
    glc_depth_to_minus_one_one(p);
    glUniformMatrix4fv(d->scene.projection, 1, GL_FALSE, p.m);
    float normal[9];
    normal_matrix_of(world_view, normal);
    glUniformMatrix3fv(d->scene.normal_matrix, 1, GL_FALSE, normal);
    // The light's direction is fixed in the world: into camera space through the view alone.
    float dir[3] = {0.0f, 0.0f, -1.0f};
    if (const GfxLight* l = drawn_light(st)) {
        const float x = -l->direction.x, y = -l->direction.y, z = -l->direction.z;
        const float* v = st.view.m;
        dir[0] = x * v[0] + y * v[4] + z * v[8];
        dir[1] = x * v[1] + y * v[5] + z * v[9];
        dir[2] = x * v[2] + y * v[6] + z * v[10];
        const float len = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
        if (len > 0.0f) {
            dir[0] /= len;
            dir[1] /= len;
            dir[2] /= len;
        }
    }
    glUniform3fv(d->scene.light_direction, 1, dir);
}

void put_lighting(WebGlDevice* d) {
    const GfxStateMirror& st = d->state;
    glUniform1i(d->scene.lighting, st.render_state[GFX_RS_LIGHTING] ? 1 : 0);
    const GfxMaterial& m = st.material;
    const uint32_t amb = st.render_state[GFX_RS_AMBIENT];
    float base[4] = {m.emissive.r + static_cast<float>((amb >> 16) & 0xFF) / 255.0f * m.ambient.r,
                     m.emissive.g + static_cast<float>((amb >> 8) & 0xFF) / 255.0f * m.ambient.g,
                     m.emissive.b + static_cast<float>(amb & 0xFF) / 255.0f * m.ambient.b, m.diffuse.a};
    float diffuse[3] = {0.0f, 0.0f, 0.0f}, specular[3] = {0.0f, 0.0f, 0.0f};
    if (const GfxLight* l = drawn_light(st)) {
        base[0] += l->ambient.r * m.ambient.r;
        base[1] += l->ambient.g * m.ambient.g;
        base[2] += l->ambient.b * m.ambient.b;
        diffuse[0] = l->diffuse.r * m.diffuse.r;
        diffuse[1] = l->diffuse.g * m.diffuse.g;
        diffuse[2] = l->diffuse.b * m.diffuse.b;
        if (st.render_state[GFX_RS_SPECULARENABLE]) {
            specular[0] = l->specular.r * m.specular.r;
            specular[1] = l->specular.g * m.specular.g;
            specular[2] = l->specular.b * m.specular.b;
        }
    }
    glUniform4fv(d->scene.base_colour, 1, base);
    glUniform3fv(d->scene.diffuse_colour, 1, diffuse);
    glUniform3fv(d->scene.specular_colour, 1, specular);
    glUniform1f(d->scene.power, std::clamp(m.power, 0.0f, 128.0f));
}

// ---- texture stage 0 ----

void put_stage(WebGlDevice* d) {
    const GlcStage stage = glc_stage(d->state.stage_state, d->texture != nullptr);
    const auto texture = [](bool t) { return t ? 1.0f : 0.0f; };
    glUniform1i(d->scene.textured, stage.textured ? 1 : 0);
    glUniform1i(d->scene.colour_op, stage.colour.op);
    glUniform1i(d->scene.alpha_op, stage.alpha.op);
    glUniform2f(d->scene.colour_args, texture(stage.colour.arg1_texture), texture(stage.colour.arg2_texture));
    glUniform2f(d->scene.alpha_args, texture(stage.alpha.arg1_texture), texture(stage.alpha.arg2_texture));
}

// Binds the texture and gives it the stage's filters; a texture without its full chain of levels
// (or of a side that is no power of two) is minified from level 0 alone, which WebGL 1 needs.
void put_texture(WebGlDevice* d) {
    WebGlTexture* t = d->texture;
    if (t == nullptr) {
        glBindTexture(GL_TEXTURE_2D, 0);
        return;
    }
    glBindTexture(GL_TEXTURE_2D, t->name);
    const uint32_t* stage = d->state.stage_state;
    const uint32_t mip = t->mip_complete ? stage[GFX_TSS_MIPFILTER] : GFX_TEXF_NONE;
    const auto min = static_cast<GLint>(glc_min_filter(stage[GFX_TSS_MINFILTER], mip));
    const auto mag = static_cast<GLint>(glc_mag_filter(stage[GFX_TSS_MAGFILTER]));
    if (t->min_filter != min) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min);
        t->min_filter = min;
    }
    if (t->mag_filter != mag) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag);
        t->mag_filter = mag;
    }
}

bool power_of_two(int n) { return n > 0 && (n & (n - 1)) == 0; }

}  // namespace

void WebGlDevice::upload_texture(Texture& image) {
    Texture* texture = &image;
    const TextureLevel& top = texture->levels[0];
    auto* t = new WebGlTexture{texture, 0, false, power_of_two(top.width) && power_of_two(top.height), -1, -1};
    // The chain is complete when every level halves the one above down to 1 x 1.
    bool complete = t->power_of_two;
    int w = top.width, h = top.height;
    size_t i = 1;
    for (; complete && (w > 1 || h > 1); i++) {
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
        complete = i < texture->levels.size() && texture->levels[i].width == w && texture->levels[i].height == h;
    }
    t->mip_complete = complete;
    texture->gpu_data = t;
    if (context_lost) return;  // a record without a name: the reset after the loss makes it
    const size_t levels = complete ? i : 1;
    glGenTextures(1, &t->name);
    glBindTexture(GL_TEXTURE_2D, t->name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (size_t l = 0; l < levels; l++) {
        const TextureLevel& lv = texture->levels[l];
        glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(l), GL_RGBA, lv.width, lv.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     lv.rgba.data());
    }
    const GLint wrap = t->power_of_two ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    // The new texture is bound now: the stage's own goes back before the next draw.
    dirty |= DIRTY_TEXTURE;
}

namespace {

void delete_texture_record(WebGlDevice* d, WebGlTexture* t) {
    if (d->texture == t) {
        d->texture = nullptr;
        d->dirty |= DIRTY_TEXTURE | DIRTY_STAGE;
    }
    if (t->name) glDeleteTextures(1, &t->name);
    t->owner->gpu_data = nullptr;
    delete t;
}

// ---- meshes ----

void delete_mesh_record(WebGlMesh* m) {
    if (m->vertex_buffer) glDeleteBuffers(1, &m->vertex_buffer);
    if (m->index_buffer) glDeleteBuffers(1, &m->index_buffer);
    m->owner->gpu_data = nullptr;
    delete m;
}

// ---- drawing ----

// Puts every part of the state marked since the last draw on WebGL.
void prepare(WebGlDevice* d) {
    const uint32_t dirty = d->dirty;
    if (dirty == 0) return;
    d->dirty = 0;
    const uint32_t* rs = d->state.render_state;
    if (dirty & DIRTY_PROGRAM) {
        glUseProgram(d->scene.program);
        glUniform1i(d->scene.sampler, 0);
        glActiveTexture(GL_TEXTURE0);
    }
    if (dirty & DIRTY_TRANSFORM) put_transform(d);
    if (dirty & DIRTY_LIGHTING) put_lighting(d);
    if (dirty & DIRTY_TEXTURE) put_texture(d);
    if (dirty & DIRTY_STAGE) put_stage(d);
    if (dirty & DIRTY_ALPHA_TEST) {
        glUniform1i(d->scene.alpha_func, rs[GFX_RS_ALPHATESTENABLE] ? static_cast<GLint>(rs[GFX_RS_ALPHAFUNC])
                                                                    : static_cast<GLint>(GFX_CMP_ALWAYS));
        glUniform1f(d->scene.alpha_ref, static_cast<float>(rs[GFX_RS_ALPHAREF] & 0xFF));
    }
    if (dirty & DIRTY_DEPTH) {
        rs[GFX_RS_ZENABLE] != GFX_ZB_FALSE ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
        glDepthMask(rs[GFX_RS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
        glDepthFunc(glc_compare(rs[GFX_RS_ZFUNC]));
    }
    if (dirty & DIRTY_CULL) {
        const GlcCull cull = glc_cull(rs[GFX_RS_CULLMODE]);
        if (!cull.enabled) {
            glDisable(GL_CULL_FACE);
        } else {
            glEnable(GL_CULL_FACE);
            glCullFace(GL_BACK);
            glFrontFace(cull.front_face);
        }
    }
    if (dirty & DIRTY_BLEND) {
        rs[GFX_RS_ALPHABLENDENABLE] ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
        // WebGL takes SRC_ALPHA_SATURATE as a source factor only.
        glBlendFunc(glc_blend_factor(rs[GFX_RS_SRCBLEND], true), glc_blend_factor(rs[GFX_RS_DESTBLEND], false));
    }
}

// An attribute the vertices do not hold reads a constant instead.
void attribute_array(GLuint index, bool present, GLint size, GLenum type, GLboolean normalised, GLsizei stride,
                     int32_t offset) {
    if (present) {
        glEnableVertexAttribArray(index);
        glVertexAttribPointer(index, size, type, normalised, stride,
                              reinterpret_cast<const void*>(static_cast<uintptr_t>(offset)));
    } else {
        glDisableVertexAttribArray(index);
    }
}

}  // namespace

namespace {

// The scene program with its uniforms' locations, and the buffer of vertices drawn from memory:
// at the creation, and again after a loss. false when the program does not build.
bool make_scene_objects(WebGlDevice* d) {
    const GLuint program = webgl_link_program(SCENE_VERTEX_SHADER, SCENE_FRAGMENT_SHADER, SCENE_ATTRIBUTES);
    if (program == 0) return false;
    SceneProgram& s = d->scene;
    s.program = program;
    const auto at = [program](const char* name) { return glGetUniformLocation(program, name); };
    s.world_view = at("u_world_view");
    s.projection = at("u_projection");
    s.normal_matrix = at("u_normal_matrix");
    s.lighting = at("u_lighting");
    s.light_direction = at("u_light_direction");
    s.base_colour = at("u_base_colour");
    s.diffuse_colour = at("u_diffuse_colour");
    s.specular_colour = at("u_specular_colour");
    s.power = at("u_power");
    s.textured = at("u_textured");
    s.colour_op = at("u_colour_op");
    s.alpha_op = at("u_alpha_op");
    s.colour_args = at("u_colour_args");
    s.alpha_args = at("u_alpha_args");
    s.alpha_func = at("u_alpha_func");
    s.alpha_ref = at("u_alpha_ref");
    s.sampler = at("u_sampler");
    glGenBuffers(1, &d->up_buffer);
    d->up_capacity = 0;
    return true;
}

// The canvas's context events. Returning true keeps the default action from running, which is
// what keeps a lost context restorable.
EM_BOOL on_context_lost(int, const void*, void* user) {
    static_cast<WebGlDevice*>(user)->lose();
    return EM_TRUE;
}

EM_BOOL on_context_restored(int, const void*, void* user) {
    auto* d = static_cast<WebGlDevice*>(user);
    if (d->context_lost) d->context_restored = true;
    return EM_TRUE;
}

}  // namespace

// ---- device methods ----

void WebGlDevice::lose() {
    if (context_lost) return;
    context_lost = true;
    context_restored = false;
    for (Texture* t : gpu_textures) {
        auto* g = static_cast<WebGlTexture*>(t->gpu_data);
        if (g == nullptr || g->name == 0) continue;
        glDeleteTextures(1, &g->name);
        g->name = 0;
    }
    for (Mesh* m : gpu_meshes) {
        auto* g = static_cast<WebGlMesh*>(m->gpu_data);
        if (g == nullptr) continue;
        if (g->vertex_buffer) glDeleteBuffers(1, &g->vertex_buffer);
        if (g->index_buffer) glDeleteBuffers(1, &g->index_buffer);
        g->vertex_buffer = g->index_buffer = 0;
    }
    copies_lost = true;
    for (GfxFont* font : fonts) webgl_font_drop(font);
    if (up_buffer) glDeleteBuffers(1, &up_buffer);
    if (scene.program) glDeleteProgram(scene.program);
    up_buffer = 0;
    up_capacity = 0;
    scene = SceneProgram{};
    texture = nullptr;
    invalidate();
}

// The loss as the browser makes it, and its end, on a context that stays: the objects really go,
// so the reset has to make every one of them again.
bool WebGlDevice::simulate_loss() {
    lose();
    context_restored = true;
    return true;
}

void WebGlDevice::apply_all() {
    glViewport(0, 0, static_cast<GLsizei>(params.back_buffer_width), static_cast<GLsizei>(params.back_buffer_height));
    glDepthRangef(0.0f, 1.0f);
    glDisable(GL_DITHER);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_STENCIL_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    texture = nullptr;
    apply_texture();
    invalidate();
}

int32_t WebGlDevice::apply_render_state(uint32_t s) {
    switch (s) {
        case GFX_RS_ZENABLE:
        case GFX_RS_ZWRITEENABLE:
        case GFX_RS_ZFUNC: dirty |= DIRTY_DEPTH; break;
        case GFX_RS_CULLMODE: dirty |= DIRTY_CULL; break;
        case GFX_RS_LIGHTING:
        case GFX_RS_AMBIENT:
        case GFX_RS_SPECULARENABLE: dirty |= DIRTY_LIGHTING; break;
        case GFX_RS_SRCBLEND:
        case GFX_RS_DESTBLEND:
        case GFX_RS_ALPHABLENDENABLE: dirty |= DIRTY_BLEND; break;
        case GFX_RS_ALPHATESTENABLE:
        case GFX_RS_ALPHAFUNC:
        case GFX_RS_ALPHAREF: dirty |= DIRTY_ALPHA_TEST; break;
        default: break;  // kept, not drawn differently
    }
    return GFX_OK;
}

int32_t WebGlDevice::apply_stage_state(uint32_t type) {
    if (type == GFX_TSS_MINFILTER || type == GFX_TSS_MAGFILTER || type == GFX_TSS_MIPFILTER) {
        dirty |= DIRTY_TEXTURE;
    } else {
        dirty |= DIRTY_STAGE;
    }
    return GFX_OK;
}

int32_t WebGlDevice::apply_light(uint32_t) {
    dirty |= DIRTY_LIGHTING | DIRTY_TRANSFORM;
    return GFX_OK;
}

int32_t WebGlDevice::apply_light_enable(uint32_t) {
    dirty |= DIRTY_LIGHTING | DIRTY_TRANSFORM;
    return GFX_OK;
}

int32_t WebGlDevice::apply_material() {
    dirty |= DIRTY_LIGHTING;
    return GFX_OK;
}

int32_t WebGlDevice::apply_transform(uint32_t) {
    dirty |= DIRTY_TRANSFORM;
    return GFX_OK;
}

int32_t WebGlDevice::apply_texture() {
    Texture* t = state.texture;
    if (t == nullptr || t->levels.empty()) {
        texture = nullptr;
    } else {
        texture = static_cast<WebGlTexture*>(t->gpu_data);
    }
    dirty |= DIRTY_TEXTURE | DIRTY_STAGE;
    return GFX_OK;
}

int32_t WebGlDevice::apply_vertex_format() { return GFX_OK; }  // read at each draw

int32_t WebGlDevice::clear(uint32_t rect_count, const GfxRect* rects, uint32_t flags, uint32_t colour, float z,
                           uint32_t) {
    if (context_lost) return GFX_OK;  // a lost device draws nothing, and says so at the present
    GLbitfield mask = 0;
    if (flags & GFX_CLEAR_TARGET) {
        glClearColor(static_cast<float>((colour >> 16) & 0xFF) / 255.0f, static_cast<float>((colour >> 8) & 0xFF) / 255.0f,
                     static_cast<float>(colour & 0xFF) / 255.0f, static_cast<float>(colour >> 24) / 255.0f);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & GFX_CLEAR_ZBUFFER) {
        glClearDepthf(z);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    // The back buffer has no stencil: a stencil clear has nothing to clear.
    if (mask == 0) return GFX_OK;
    // A clear ignores the depth write state.
    glDepthMask(GL_TRUE);
    if (rect_count == 0) {
        glClear(mask);
    } else {
        glEnable(GL_SCISSOR_TEST);
        const GLint h = static_cast<GLint>(params.back_buffer_height);
        for (uint32_t i = 0; i < rect_count; i++) {
            const GfxRect& r = rects[i];
            if (r.right <= r.left || r.bottom <= r.top) continue;
            glScissor(r.left, h - r.bottom, r.right - r.left, r.bottom - r.top);
            glClear(mask);
        }
        glDisable(GL_SCISSOR_TEST);
    }
    dirty |= DIRTY_DEPTH;
    return GFX_OK;
}

int32_t WebGlDevice::begin_scene() { return GFX_OK; }
int32_t WebGlDevice::end_scene() { return GFX_OK; }

// The browser shows the canvas when the frame's script returns; the drawing buffer is preserved,
// so the picture stays readable after the present (the copy swap effect). A context lost before
// its event has come is taken for lost here already.
int32_t WebGlDevice::present(const GfxRect*, const GfxRect*, void*, const void*) {
    if (!context_lost && emscripten_is_webgl_context_lost(context)) lose();
    return context_lost ? GFX_ERR_DEVICE_LOST : GFX_OK;
}

int32_t WebGlDevice::cooperative_level() {
    if (!context_lost) return GFX_OK;
    return context_restored ? GFX_ERR_DEVICE_NOT_RESET : GFX_ERR_DEVICE_LOST;
}

// After a loss, once the context is back: the scene program, its uniforms' locations, the buffer
// of vertices from memory and the fonts' objects are made again (the front-end then makes the
// copies and puts the state back). Otherwise only a new back buffer size changes anything.
int32_t WebGlDevice::reset(const GfxPresentParams& p) {
    if (context_lost) {
        if (!context_restored || emscripten_is_webgl_context_lost(context)) return GFX_ERR_DEVICE_LOST;
        if (!make_scene_objects(this)) return GFX_ERR_NOT_AVAILABLE;
        bool fonts_made = true;
        for (GfxFont* font : fonts) fonts_made = webgl_font_remake(font) && fonts_made;
        if (!fonts_made) return GFX_ERR_NOT_AVAILABLE;
        context_lost = context_restored = false;
        texture = nullptr;
        invalidate();
    }
    if (p.back_buffer_width != params.back_buffer_width || p.back_buffer_height != params.back_buffer_height) {
        if (emscripten_set_canvas_element_size(WEBGL_CANVAS, static_cast<int>(p.back_buffer_width),
                                               static_cast<int>(p.back_buffer_height)) != EMSCRIPTEN_RESULT_SUCCESS) {
            std::fprintf(stderr, "graphics: the canvas cannot take %ux%u\n", p.back_buffer_width, p.back_buffer_height);
            return GFX_ERR_NOT_AVAILABLE;
        }
        params = p;
    }
    return GFX_OK;
}

int32_t WebGlDevice::draw_primitive_up(uint32_t primitive_type, uint32_t, uint32_t n, const void* vertices,
                                       uint32_t stride) {
    const GLenum mode = glc_primitive_mode(primitive_type);
    if (n == 0 || context_lost) return GFX_OK;
    prepare(this);
    const uint32_t bytes = n * stride;
    glBindBuffer(GL_ARRAY_BUFFER, up_buffer);
    if (bytes > up_capacity) {
        // Grows to the largest draw seen, then stays: later draws only copy into it.
        up_capacity = std::max(bytes, up_capacity * 2);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(up_capacity), nullptr, GL_DYNAMIC_DRAW);
    }
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), vertices);
    const GfxVertexLayout layout = gfx_vertex_layout(state.fvf);
    const auto s = static_cast<GLsizei>(stride);
    attribute_array(ATTR_POSITION, true, 3, GL_FLOAT, GL_FALSE, s, 0);
    attribute_array(ATTR_NORMAL, layout.normal >= 0, 3, GL_FLOAT, GL_FALSE, s, layout.normal);
    attribute_array(ATTR_COLOUR, layout.colour >= 0, 4, GL_UNSIGNED_BYTE, GL_TRUE, s, layout.colour);
    attribute_array(ATTR_UV, layout.uv >= 0, 2, GL_FLOAT, GL_FALSE, s, layout.uv);
    glDrawArrays(mode, 0, static_cast<GLsizei>(n));
    return GFX_OK;
}

int32_t WebGlDevice::draw_mesh_subset(Mesh* mesh, uint32_t, uint32_t first, uint32_t count) {
    if (count == 0 || context_lost) return GFX_OK;
    const auto* m = static_cast<const WebGlMesh*>(mesh->gpu_data);
    if (m == nullptr) return GFX_OK;
    prepare(this);
    glBindBuffer(GL_ARRAY_BUFFER, m->vertex_buffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m->index_buffer);
    const auto s = static_cast<GLsizei>(sizeof(MeshVertex));
    attribute_array(ATTR_POSITION, true, 3, GL_FLOAT, GL_FALSE, s, 0);
    attribute_array(ATTR_NORMAL, true, 3, GL_FLOAT, GL_FALSE, s, 12);
    attribute_array(ATTR_COLOUR, false, 4, GL_UNSIGNED_BYTE, GL_TRUE, s, 0);  // no vertex colour: white
    attribute_array(ATTR_UV, true, 2, GL_FLOAT, GL_FALSE, s, 24);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(count * 3), GL_UNSIGNED_SHORT,
                   reinterpret_cast<const void*>(static_cast<uintptr_t>(first) * 3 * sizeof(uint16_t)));
    return GFX_OK;
}

int32_t WebGlDevice::read_frame(uint8_t* rgba, uint32_t width, uint32_t height) {
    if (context_lost) return GFX_ERR_DEVICE_LOST;  // the drawing buffer went with the context
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glc_flip_rows_opaque(rgba, width, height);
    return glGetError() == GL_NO_ERROR ? GFX_OK : GFX_ERR_FAIL;
}

void WebGlDevice::upload_mesh(Mesh& mesh) {
    auto* m = new WebGlMesh{&mesh, 0, 0};
    mesh.gpu_data = m;
    if (context_lost) return;  // made at the reset after the loss
    glGenBuffers(1, &m->vertex_buffer);
    glGenBuffers(1, &m->index_buffer);
    glBindBuffer(GL_ARRAY_BUFFER, m->vertex_buffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.vertices.size() * sizeof(MeshVertex)),
                 mesh.vertices.data(), GL_STATIC_DRAW);
    std::vector<uint16_t> grouped;
    gfx_group_indices(mesh, grouped);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m->index_buffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(grouped.size() * sizeof(uint16_t)), grouped.data(),
                 GL_STATIC_DRAW);
}

void WebGlDevice::release_texture(Texture& t) {
    if (t.gpu_data) delete_texture_record(this, static_cast<WebGlTexture*>(t.gpu_data));
}

void WebGlDevice::release_mesh(Mesh& m) {
    if (m.gpu_data) delete_mesh_record(static_cast<WebGlMesh*>(m.gpu_data));
}

void WebGlDevice::destroy() {
    emscripten_set_webglcontextlost_callback(WEBGL_CANVAS, nullptr, EM_FALSE, nullptr);
    emscripten_set_webglcontextrestored_callback(WEBGL_CANVAS, nullptr, EM_FALSE, nullptr);
    emscripten_webgl_make_context_current(context);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glUseProgram(0);
    if (up_buffer) glDeleteBuffers(1, &up_buffer);
    if (scene.program) glDeleteProgram(scene.program);
    emscripten_webgl_make_context_current(0);
    emscripten_webgl_destroy_context(context);
    delete this;
}

// ---- graphics object ----

GfxSystem* graphics_system_create(uint32_t sdk_version) {
    if (sdk_version != GFX_SDK_VERSION) return nullptr;
    int w = 0, h = 0;
    if (emscripten_get_canvas_element_size(WEBGL_CANVAS, &w, &h) != EMSCRIPTEN_RESULT_SUCCESS) {
        std::fprintf(stderr, "graphics: the page has no %s to draw on\n", WEBGL_CANVAS);
        return nullptr;
    }
    return new GfxSystem{0};
}

int32_t graphics_system_display_mode(GfxSystem* system, uint32_t, GfxDisplayMode* out) {
    if (system == nullptr || out == nullptr) return GFX_ERR_INVALID_CALL;
    // The page's canvas is the whole display the device knows.
    int w = 800, h = 600;
    emscripten_get_canvas_element_size(WEBGL_CANVAS, &w, &h);
    *out = GfxDisplayMode{static_cast<uint32_t>(w), static_cast<uint32_t>(h), 60, GFX_FMT_X8R8G8B8};
    return GFX_OK;
}

// Every creation attempt asks the browser for the same WebGL 1 context: the page has no choice
// of driver or vertex processing.
int32_t graphics_system_create_device(GfxSystem* system, uint32_t, uint32_t, uint32_t, GfxPresentParams* params,
                                      GfxDevice** device_out) {
    if (const int32_t checked = gfx_check_create(system, params, device_out); checked < 0) return checked;
    if (emscripten_set_canvas_element_size(WEBGL_CANVAS, static_cast<int>(params->back_buffer_width),
                                           static_cast<int>(params->back_buffer_height)) != EMSCRIPTEN_RESULT_SUCCESS) {
        std::fprintf(stderr, "graphics: the canvas cannot take %ux%u\n", params->back_buffer_width,
                     params->back_buffer_height);
        return GFX_ERR_NOT_AVAILABLE;
    }
    EmscriptenWebGLContextAttributes attributes;
    emscripten_webgl_init_context_attributes(&attributes);
    attributes.alpha = EM_FALSE;  // X8R8G8B8: the page shows no alpha of ours
    attributes.depth = EM_TRUE;
    attributes.stencil = EM_FALSE;
    attributes.antialias = EM_FALSE;
    attributes.premultipliedAlpha = EM_TRUE;
    attributes.preserveDrawingBuffer = EM_TRUE;  // the picture is read back after the present
    attributes.majorVersion = 1;
    attributes.minorVersion = 0;
    const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = emscripten_webgl_create_context(WEBGL_CANVAS, &attributes);
    if (context <= 0) {
        std::fprintf(stderr, "graphics: no WebGL 1 context on %s (%d)\n", WEBGL_CANVAS, static_cast<int>(context));
        return GFX_ERR_NOT_AVAILABLE;
    }
    if (emscripten_webgl_make_context_current(context) != EMSCRIPTEN_RESULT_SUCCESS) {
        std::fprintf(stderr, "graphics: the WebGL context cannot be made current\n");
        emscripten_webgl_destroy_context(context);
        return GFX_ERR_NOT_AVAILABLE;
    }
    auto* d = new WebGlDevice;
    d->context = context;
    d->params = *params;
    if (!make_scene_objects(d)) {
        delete d;
        emscripten_webgl_make_context_current(0);
        emscripten_webgl_destroy_context(context);
        return GFX_ERR_NOT_AVAILABLE;
    }
    emscripten_set_webglcontextlost_callback(WEBGL_CANVAS, d, EM_FALSE, on_context_lost);
    emscripten_set_webglcontextrestored_callback(WEBGL_CANVAS, d, EM_FALSE, on_context_restored);
    gfx_device_start(d, *params);
    *device_out = d;
    return GFX_OK;
}

void graphics_system_release(GfxSystem* system) { delete system; }
