// The OpenGL back end of the device: fixed-function GL (compatibility profile) on the SDL main
// window, on screen or on the offscreen driver. The front-end (platform/device/device_front.cpp)
// checks the calls and keeps the state; this file puts it on GL, uploads, draws, presents and
// reads back. Matrices go to GL unchanged (a row-major row-vector matrix has the memory layout of
// GL's column-major column-vector one). The projection maps depth to [0, w] in clip space (0 at
// the near plane): glClipControl keeps that range, or, where it is missing, the projection is
// adjusted onto GL's [-w, w].

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/gl/gl_device.h"
#include "platform/image/texture.h"
#include "platform/mesh/mesh.h"
#include "platform/sys/sdl_window.h"

namespace {

// Unpacks a colour with alpha in the top byte into GL's red, green, blue, alpha order, each scaled
// to 0..1. 0xFF804000 gives 0.502, 0.251, 0, 1.
void colour_of(uint32_t argb, float out[4]) {
    out[0] = static_cast<float>((argb >> 16) & 0xFF) / 255.0f;
    out[1] = static_cast<float>((argb >> 8) & 0xFF) / 255.0f;
    out[2] = static_cast<float>(argb & 0xFF) / 255.0f;
    out[3] = static_cast<float>(argb >> 24) / 255.0f;
}

// Codes outside 1 to 11, zero included, fall to GL_ONE. Codes 5 and 6 as source and destination
// give the usual alpha blend: source * a + destination * (1 - a).
GLenum blend_of(uint32_t b) {
    switch (b) {
        case 1: return GL_ZERO;
        case 2: return GL_ONE;
        case 3: return GL_SRC_COLOR;
        case 4: return GL_ONE_MINUS_SRC_COLOR;
        case 5: return GL_SRC_ALPHA;
        case 6: return GL_ONE_MINUS_SRC_ALPHA;
        case 7: return GL_DST_ALPHA;
        case 8: return GL_ONE_MINUS_DST_ALPHA;
        case 9: return GL_DST_COLOR;
        case 10: return GL_ONE_MINUS_DST_COLOR;
        case 11: return GL_SRC_ALPHA_SATURATE;
        default: return GL_ONE;
    }
}

// Serves both the depth test and the alpha test. A value that is none of the listed ones becomes
// GL_ALWAYS, so the test then lets everything through.
GLenum compare_of(uint32_t c) {
    switch (c) {
        case GFX_CMP_NEVER: return GL_NEVER;
        case GFX_CMP_LESS: return GL_LESS;
        case GFX_CMP_EQUAL: return GL_EQUAL;
        case GFX_CMP_LESSEQUAL: return GL_LEQUAL;
        case GFX_CMP_GREATER: return GL_GREATER;
        case GFX_CMP_NOTEQUAL: return GL_NOTEQUAL;
        case GFX_CMP_GREATEREQUAL: return GL_GEQUAL;
        default: return GL_ALWAYS;
    }
}

// Finds a GL function by name and casts it to the pointer type the caller names. The result may be
// null and is not tested here: device creation insists on the buffer functions, and
// create_frame_buffer tests its own set.
template <typename F>
F load(const char* name) {
    return reinterpret_cast<F>(SDL_GL_GetProcAddress(name));
}

// ---- transforms and lights ----

// Modelview = world * view in row-vector terms. Light positions and directions are given to GL
// while it holds the view alone, so they stay fixed in the world as the camera moves; lighting
// is then computed in camera space.
void apply_modelview(GlDevice* d, bool lights_too) {
    const GfxStateMirror& st = d->state;
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(st.view.m);
    // GL stores a light's position already multiplied by the modelview of that moment. A new world
    // matrix therefore leaves the lights right, and only a new view or a changed light has to send
    // them again.
    if (lights_too) {
        for (uint32_t i = 0; i < GFX_MAX_LIGHTS; i++) {
            if (!st.light_set[i]) continue;
            const GfxLight& l = st.lights[i];
            GLfloat pos[4];
            if (l.type == GFX_LIGHT_DIRECTIONAL) {
                // GL wants the direction toward the light; the record holds where it travels.
                pos[0] = -l.direction.x; pos[1] = -l.direction.y; pos[2] = -l.direction.z; pos[3] = 0.0f;
            } else {
                // With w = 1 the light is a point, moved by the whole view matrix and weakened by
                // distance. The w = 0 of the directional case makes it a pure direction, which the
                // view's translation does not touch.
                pos[0] = l.position.x; pos[1] = l.position.y; pos[2] = l.position.z; pos[3] = 1.0f;
            }
            glLightfv(GL_LIGHT0 + i, GL_POSITION, pos);
        }
    }
    // glMultMatrixf multiplies on the right in GL's column terms (view * world), so a vertex
    // passes through the world first and the view second. Done before the light loop, it would
    // move the lights with the model.
    glMultMatrixf(st.world.m);
}

// Loads the projection as it is when glClipControl was found, the same test by which apply_all
// sets the depth range, so the two agree. The matrix mode is left on modelview.
void apply_projection(GlDevice* d) {
    glMatrixMode(GL_PROJECTION);
    if (d->gl.clip_control != nullptr) {
        glLoadMatrixf(d->state.projection.m);
    } else {
        // z' = 2z - w maps the [0, w] depth of the matrix onto GL's [-w, w].
        GfxMatrix p = d->state.projection;
        // Elements 2 and 3 of each row feed z and w. With a near plane at 1, rows holding (1.001,
        // 1) and (-1.001, 0) become (1.002, 1) and (-2.002, 0): a point at depth 1 then gets z =
        // -1 with w = 1, GL's near plane, where it had z = 0.
        for (int r = 0; r < 4; r++) p.m[r * 4 + 2] = 2.0f * p.m[r * 4 + 2] - p.m[r * 4 + 3];
        glLoadMatrixf(p.m);
    }
    glMatrixMode(GL_MODELVIEW);
}

// Depends on two pieces of state, the material and the specular switch, so apply_material and the
// GFX_RS_SPECULARENABLE case both call it. Either one alone would leave GL with an outdated
// specular colour.
void put_material(GlDevice* d) {
    const GfxMaterial& m = d->state.material;
    const GLfloat diffuse[4] = {m.diffuse.r, m.diffuse.g, m.diffuse.b, m.diffuse.a};
    const GLfloat ambient[4] = {m.ambient.r, m.ambient.g, m.ambient.b, m.ambient.a};
    const GLfloat emissive[4] = {m.emissive.r, m.emissive.g, m.emissive.b, m.emissive.a};
    // Specular switched off must not reach GL at all (its single-colour mode would add it before
    // texturing): zero the material's instead.
    GLfloat specular[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (d->state.render_state[GFX_RS_SPECULARENABLE]) {
        specular[0] = m.specular.r; specular[1] = m.specular.g; specular[2] = m.specular.b;
        specular[3] = m.specular.a;
    }
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, emissive);
    // GL takes a shininess from 0 to 128 only; beyond that it raises an error and keeps the former
    // exponent. A power of 200 is therefore drawn as 128.
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, std::clamp(m.power, 0.0f, 128.0f));
}

void apply_cull(uint32_t mode) {
    // Front faces run clockwise on screen: culling counter-clockwise ones culls GL's back faces
    // once GL calls clockwise the front.
    if (mode == GFX_CULL_NONE) {
        glDisable(GL_CULL_FACE);
        return;
    }
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    // The culled faces are always GL's back faces, and the mode only decides which winding counts
    // as front. For GFX_CULL_CW the front is counter-clockwise, so clockwise triangles go; every
    // other mode but none culls the counter-clockwise ones.
    glFrontFace(mode == GFX_CULL_CW ? GL_CCW : GL_CW);
}

// ---- textures ----

GLint min_filter_of(uint32_t min, uint32_t mip) {
    // GL folds the minification and mip filters into one value. Without a mip filter only level 0
    // is read; a mip filter that is neither none nor linear picks the nearest level, and a min
    // filter other than linear counts as nearest.
    const bool lin = min == GFX_TEXF_LINEAR;
    if (mip == GFX_TEXF_NONE) return lin ? GL_LINEAR : GL_NEAREST;
    if (mip == GFX_TEXF_LINEAR) return lin ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    return lin ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
}

// The device keeps filters per stage, GL per texture object, so each texture remembers what it was
// last given and only differences are sent. t must be the texture bound to GL_TEXTURE_2D, because
// glTexParameteri changes whichever one is bound.
void apply_filters(GlDevice* d, GlTexture* t) {
    const uint32_t* stage = d->state.stage_state;
    const GLint min = min_filter_of(stage[GFX_TSS_MINFILTER], stage[GFX_TSS_MIPFILTER]);
    const GLint mag = stage[GFX_TSS_MAGFILTER] == GFX_TEXF_LINEAR ? GL_LINEAR : GL_NEAREST;
    if (t->min_filter != min) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min);
        t->min_filter = min;
    }
    if (t->mag_filter != mag) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag);
        t->mag_filter = mag;
    }
}

// A disabled stage, or one whose colour only selects the diffuse colour, is drawn with texturing
// off.
bool stage_uses_texture(const GlDevice* d) {
    const uint32_t op = d->state.stage_state[GFX_TSS_COLOROP];
    if (op == GFX_TOP_DISABLE) return false;
    if (op == GFX_TOP_SELECTARG2 && d->state.stage_state[GFX_TSS_COLORARG2] != GFX_TA_TEXTURE) return false;
    return true;
}

// Stage 0 reads the texture or the diffuse colour (its "current" colour is the diffuse one).
GLint source_of(uint32_t arg) { return (arg & 0xF) == GFX_TA_TEXTURE ? GL_TEXTURE : GL_PRIMARY_COLOR; }

// One half (colour or alpha) of the stage as a combiner: its operation and first source.
void combine_half(uint32_t op, uint32_t arg1, uint32_t arg2, GLenum combine, GLenum source0, GLenum source1) {
    // GL_REPLACE reads source 0 only. Both select operations therefore put their chosen argument
    // there, and whatever an earlier modulate left in source 1 has no effect.
    switch (op) {
        case GFX_TOP_SELECTARG1:
            glTexEnvi(GL_TEXTURE_ENV, combine, GL_REPLACE);
            glTexEnvi(GL_TEXTURE_ENV, source0, source_of(arg1));
            break;
        case GFX_TOP_SELECTARG2:
            glTexEnvi(GL_TEXTURE_ENV, combine, GL_REPLACE);
            glTexEnvi(GL_TEXTURE_ENV, source0, source_of(arg2));
            break;
        case GFX_TOP_DISABLE:  // the diffuse value passes unchanged
            glTexEnvi(GL_TEXTURE_ENV, combine, GL_REPLACE);
            glTexEnvi(GL_TEXTURE_ENV, source0, GL_PRIMARY_COLOR);
            break;
        default:  // modulate, and the operations this device does not draw
            glTexEnvi(GL_TEXTURE_ENV, combine, GL_MODULATE);
            glTexEnvi(GL_TEXTURE_ENV, source0, source_of(arg1));
            glTexEnvi(GL_TEXTURE_ENV, source1, source_of(arg2));
            break;
    }
}

// Picks the cheapest GL setting that draws the stage: texturing off, a plain environment mode, or
// the combiner. It works from the whole mirror, so it can be called after any single stage state
// or texture change.
void apply_stage(GlDevice* d) {
    if (d->texture == nullptr || !stage_uses_texture(d)) {
        glDisable(GL_TEXTURE_2D);
        return;
    }
    glEnable(GL_TEXTURE_2D);
    const uint32_t* st = d->state.stage_state;
    const uint32_t colour_op = st[GFX_TSS_COLOROP], alpha_op = st[GFX_TSS_ALPHAOP];
    // GL's plain modes have fixed inputs, the texture and the incoming diffuse colour, so they fit
    // only when both halves name the arguments in that order. Other arrangements go to the
    // combiner, where the sources can be named.
    const bool texture_by_diffuse = st[GFX_TSS_COLORARG1] == GFX_TA_TEXTURE && st[GFX_TSS_ALPHAARG1] == GFX_TA_TEXTURE &&
                                    st[GFX_TSS_COLORARG2] != GFX_TA_TEXTURE && st[GFX_TSS_ALPHAARG2] != GFX_TA_TEXTURE;
    if (texture_by_diffuse && colour_op == GFX_TOP_MODULATE && alpha_op == GFX_TOP_MODULATE) {
        // Colour and alpha both texture x diffuse: GL's plain modulate.
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    } else if (texture_by_diffuse && colour_op == GFX_TOP_SELECTARG1 && alpha_op == GFX_TOP_SELECTARG1) {
        // Texture colour and texture alpha both pass unchanged, which GL_REPLACE does for an RGBA
        // texture without looking at the diffuse colour.
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    } else {
        // Colour and alpha are set separately here, so they may use different operations, such as
        // a modulated colour with an alpha taken from the texture alone.
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
        combine_half(colour_op, st[GFX_TSS_COLORARG1], st[GFX_TSS_COLORARG2], GL_COMBINE_RGB, GL_SOURCE0_RGB,
                     GL_SOURCE1_RGB);
        combine_half(alpha_op, st[GFX_TSS_ALPHAARG1], st[GFX_TSS_ALPHAARG2], GL_COMBINE_ALPHA, GL_SOURCE0_ALPHA,
                     GL_SOURCE1_ALPHA);
    }
}

// Makes the GL copy of a texture the first time apply_texture needs it, and leaves it bound. The
// texture must have at least one level. The new record is reachable from the texture's gpu_data
// and from the device's list; delete_texture_record undoes both.
GlTexture* upload_texture(GlDevice* d, Texture* texture) {
    // The two -1 values match no GL filter, so the first apply_filters sends both.
    auto* t = new GlTexture{texture, 0, -1, -1};
    glGenTextures(1, &t->name);
    glBindTexture(GL_TEXTURE_2D, t->name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const int levels = static_cast<int>(texture->levels.size());
    for (int i = 0; i < levels; i++) {
        const TextureLevel& l = texture->levels[static_cast<size_t>(i)];
        glTexImage2D(GL_TEXTURE_2D, i, GL_RGBA8, l.width, l.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     l.rgba.data());
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    // GL otherwise expects a chain down to 1 x 1 and treats a shorter one as incomplete under a
    // mipmap filter, drawing as if untextured. Three levels give a maximum of 2, a single level
    // gives 0.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels - 1);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    texture->gpu_data = t;
    d->textures.push_back(t);
    return t;
}

void delete_texture_record(GlDevice* d, GlTexture* t) {
    // The current texture must be forgotten before its record is freed, or the next filter or
    // stage change would follow a dangling pointer.
    if (d->texture == t) d->texture = nullptr;
    glDeleteTextures(1, &t->name);
    d->textures.erase(std::remove(d->textures.begin(), d->textures.end(), t), d->textures.end());
    // With gpu_data null again, the texture can outlive this record, and a later apply_texture
    // uploads it afresh.
    t->owner->gpu_data = nullptr;
    delete t;
}

// Frees both buffers and cuts the links from the device's list and from the mesh. No current mesh
// has to be cleared, as draw_mesh_subset keeps none between calls.
void delete_mesh_record(GlDevice* d, GlMesh* m) {
    d->gl.delete_buffers(1, &m->vertex_buffer);
    d->gl.delete_buffers(1, &m->index_buffer);
    d->meshes.erase(std::remove(d->meshes.begin(), d->meshes.end(), m), d->meshes.end());
    m->owner->gpu_data = nullptr;
    delete m;
}

// Copies the mesh into GL buffers on its first draw. Later draws use that copy, so a change to the
// mesh's vertices or indices shows only after release_mesh has dropped the record.
GlMesh* upload_mesh(GlDevice* d, Mesh* mesh) {
    auto* m = new GlMesh{mesh, 0, 0};
    d->gl.gen_buffers(1, &m->vertex_buffer);
    d->gl.gen_buffers(1, &m->index_buffer);
    d->gl.bind_buffer(GL_ARRAY_BUFFER, m->vertex_buffer);
    d->gl.buffer_data(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh->vertices.size() * sizeof(MeshVertex)),
                      mesh->vertices.data(), GL_STATIC_DRAW);
    // Indices in subset order: subset i is one contiguous run starting at subset_first[i].
    std::vector<uint16_t> grouped;
    grouped.reserve(mesh->subset_triangles.size() * 3);
    // The division drops an incomplete last triangle: 7 indices count as 2 triangles, so the
    // highest index read below is 5.
    const size_t triangles = mesh->indices.size() / 3;
    for (uint32_t t : mesh->subset_triangles) {
        if (t >= triangles) continue;  // a broken subset table draws what it can
        // Triangles are copied in the order of the subset table. A table starting 2, 0 puts
        // indices 6, 7, 8 first and then 0, 1, 2, which lets one glDrawElements call cover a whole
        // subset.
        grouped.push_back(mesh->indices[t * 3 + 0]);
        grouped.push_back(mesh->indices[t * 3 + 1]);
        grouped.push_back(mesh->indices[t * 3 + 2]);
    }
    d->gl.bind_buffer(GL_ELEMENT_ARRAY_BUFFER, m->index_buffer);
    d->gl.buffer_data(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(grouped.size() * sizeof(uint16_t)),
                      grouped.data(), GL_STATIC_DRAW);
    mesh->gpu_data = m;
    d->meshes.push_back(m);
    return m;
}

// ---- back buffer ----

void destroy_frame_buffer(GlDevice* d) {
    // A nonzero name exists only after create_frame_buffer found all the functions, so the delete
    // functions need no test here. Zeroing the names afterwards makes a second call harmless and
    // tells the rest of the device to use the window's own buffer.
    if (d->frame_buffer) d->gl.delete_framebuffers(1, &d->frame_buffer);
    if (d->colour_buffer) d->gl.delete_renderbuffers(1, &d->colour_buffer);
    if (d->depth_buffer) d->gl.delete_renderbuffers(1, &d->depth_buffer);
    d->frame_buffer = d->colour_buffer = d->depth_buffer = 0;
}

// Builds an offscreen back buffer of the size asked for, whatever the window's size, and leaves it
// bound so that drawing lands in it. On false frame_buffer is 0, and the device draws straight to
// the window.
bool create_frame_buffer(GlDevice* d) {
    const GlFunctions& gl = d->gl;
    // All are required together, because present, read_frame and destroy_frame_buffer later call
    // them with frame_buffer as their only test.
    if (!gl.gen_framebuffers || !gl.bind_framebuffer || !gl.gen_renderbuffers || !gl.bind_renderbuffer ||
        !gl.renderbuffer_storage || !gl.framebuffer_renderbuffer || !gl.check_framebuffer_status ||
        !gl.blit_framebuffer || !gl.delete_framebuffers || !gl.delete_renderbuffers) {
        return false;
    }
    const GLsizei w = static_cast<GLsizei>(d->params.back_buffer_width);
    const GLsizei h = static_cast<GLsizei>(d->params.back_buffer_height);
    gl.gen_framebuffers(1, &d->frame_buffer);
    gl.bind_framebuffer(GL_FRAMEBUFFER, d->frame_buffer);
    gl.gen_renderbuffers(1, &d->colour_buffer);
    gl.bind_renderbuffer(GL_RENDERBUFFER, d->colour_buffer);
    gl.renderbuffer_storage(GL_RENDERBUFFER, GL_RGBA8, w, h);
    gl.framebuffer_renderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, d->colour_buffer);
    if (d->params.enable_auto_depth_stencil) {
        gl.gen_renderbuffers(1, &d->depth_buffer);
        gl.bind_renderbuffer(GL_RENDERBUFFER, d->depth_buffer);
        // Formats other than GFX_FMT_D16 get a 24-bit depth buffer.
        const GLenum depth = d->params.auto_depth_stencil_format == GFX_FMT_D16 ? GL_DEPTH_COMPONENT16
                                                                               : GL_DEPTH_COMPONENT24;
        gl.renderbuffer_storage(GL_RENDERBUFFER, depth, w, h);
        gl.framebuffer_renderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, d->depth_buffer);
    }
    if (gl.check_framebuffer_status(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        // The window's buffer is bound again before the unusable one is deleted, and drawing
        // continues there.
        gl.bind_framebuffer(GL_FRAMEBUFFER, 0);
        destroy_frame_buffer(d);
        return false;
    }
    return true;
}

// The GL driver (Mesa's DRI, EGL and GLX parts and the LLVM behind llvmpipe) stays loaded for
// the life of the process: unloading it at shut-down gains nothing, and what it still holds then
// would turn into leak reports of memory no longer reachable from anything mapped.
int collect_gl_library(dl_phdr_info* info, size_t, void* out) {
    const char* name = info->dlpi_name;
    // The main program appears in this list with an empty name; it is no library to pin.
    if (name == nullptr || name[0] == '\0') return 0;
    static const char* const parts[] = {"/dri/", "mesa", "LLVM", "glapi", "gallium", "libGL", "libEGL", "libOpenGL"};
    for (const char* part : parts) {
        if (std::strstr(name, part) != nullptr) {
            // One match is enough: a path such as "/dri/" plus "mesa" fits two of the parts but is
            // listed once.
            static_cast<std::vector<std::string>*>(out)->push_back(name);
            break;
        }
    }
    // Zero keeps dl_iterate_phdr going; another value would end the walk at this library.
    return 0;
}

// The names are collected first and opened afterwards, which keeps dlopen out of the walk over the
// loader's list. RTLD_NOLOAD loads nothing new, RTLD_NODELETE marks the library already there as
// permanent, and the returned handles are not needed for that.
void pin_gl_libraries() {
    std::vector<std::string> names;
    dl_iterate_phdr(collect_gl_library, &names);
    for (const std::string& name : names) dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

// Words for the error messages of graphics_system_create_device. The reference type is tested
// before the flag, in the same order as there.
const char* attempt_name(uint32_t device_type, uint32_t flags) {
    if (device_type == GFX_DEVTYPE_REF) return "forced software renderer";
    return (flags & GFX_CREATE_HARDWARE_VERTEXPROCESSING) ? "GL context asking for acceleration"
                                                          : "GL context";
}


}  // namespace

// ---- the device ----

// GL's own starting state where it differs from the device's fixed pipeline (none of these is a
// state the caller can change), then the whole mirror.
void GlDevice::apply_all() {
    // GL starts with a viewport of the window's size, which can differ from that of the back
    // buffer.
    glViewport(0, 0, static_cast<GLsizei>(params.back_buffer_width), static_cast<GLsizei>(params.back_buffer_height));
    if (gl.clip_control) gl.clip_control(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
    glDepthRange(0.0, 1.0);
    glDisable(GL_DITHER);
    glShadeModel(GL_SMOOTH);
    glDisable(GL_COLOR_MATERIAL);
    // Normals reach lighting as the world matrix leaves them: a scaled model is lit with scaled
    // normals (brighter or darker), not renormalised ones.
    glDisable(GL_NORMALIZE);
    // Highlights are computed from the real direction between vertex and eye, not from one fixed
    // viewing direction, so they shift across a large flat surface.
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_TRUE);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
    const GLfloat zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (uint32_t i = 0; i < GFX_MAX_LIGHTS; i++) {
        // GL's light 0 starts with white diffuse and specular while the others start black.
        // Zeroing them first makes all lights equal, and one that is enabled but was never set
        // adds nothing.
        glLightfv(GL_LIGHT0 + i, GL_AMBIENT, zero);
        glLightfv(GL_LIGHT0 + i, GL_DIFFUSE, zero);
        glLightfv(GL_LIGHT0 + i, GL_SPECULAR, zero);
        if (state.light_set[i]) apply_light(i);
        apply_light_enable(i);
    }
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    for (uint32_t s = 0; s < GFX_RENDER_STATES; s++)
        if (state.render_state_known[s]) apply_render_state(s);
    // Clearing the cached pointer first means that nothing is taken over from before;
    // apply_texture then binds the mirror's texture, or turns texturing off, before the stage
    // states that act on it.
    texture = nullptr;
    apply_texture();
    for (uint32_t s = 0; s < GFX_STAGE_STATES; s++)
        if (state.stage_state_known[s]) apply_stage_state(s);
    apply_material();
    apply_projection(this);
    // Last, so that the set lights are placed with the final view and the world matrix ends up on
    // top.
    apply_modelview(this, true);
}

// The mirror must already hold the new value, since only the state's number is passed. GL sets
// some states in pairs (blend factors, alpha function and reference); a change to either one sends
// both, taking the partner from the mirror.
int32_t GlDevice::apply_render_state(uint32_t s) {
    const uint32_t value = state.render_state[s];
    switch (s) {
        // GL also stops writing depth while the depth test is disabled, whatever glDepthMask says.
        case GFX_RS_ZENABLE: value ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST); break;
        case GFX_RS_ZWRITEENABLE: glDepthMask(value ? GL_TRUE : GL_FALSE); break;
        case GFX_RS_ZFUNC: glDepthFunc(compare_of(value)); break;
        case GFX_RS_CULLMODE: apply_cull(value); break;
        case GFX_RS_LIGHTING: value ? glEnable(GL_LIGHTING) : glDisable(GL_LIGHTING); break;
        case GFX_RS_AMBIENT: {
            GLfloat c[4];
            colour_of(value, c);
            glLightModelfv(GL_LIGHT_MODEL_AMBIENT, c);
            break;
        }
        case GFX_RS_SPECULARENABLE:
            // Specular is added after texturing (separate colour). While it is off the material's
            // specular is zero, and the single-colour model draws the same picture for less work
            // per pixel.
            glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, value ? GL_SEPARATE_SPECULAR_COLOR : GL_SINGLE_COLOR);
            put_material(this);
            break;
        case GFX_RS_SRCBLEND:
        case GFX_RS_DESTBLEND:
            glBlendFunc(blend_of(state.render_state[GFX_RS_SRCBLEND]), blend_of(state.render_state[GFX_RS_DESTBLEND]));
            break;
        case GFX_RS_ALPHABLENDENABLE: value ? glEnable(GL_BLEND) : glDisable(GL_BLEND); break;
        case GFX_RS_ALPHATESTENABLE: value ? glEnable(GL_ALPHA_TEST) : glDisable(GL_ALPHA_TEST); break;
        case GFX_RS_ALPHAFUNC:
        case GFX_RS_ALPHAREF:
            // Only the low byte of the reference counts, scaled to GL's 0..1 range: 0x80 becomes
            // 128 / 255, about 0.502.
            glAlphaFunc(compare_of(state.render_state[GFX_RS_ALPHAFUNC]),
                        static_cast<float>(state.render_state[GFX_RS_ALPHAREF] & 0xFF) / 255.0f);
            break;
        default: break;  // kept, not drawn differently
    }
    return GFX_OK;
}

int32_t GlDevice::apply_stage_state(uint32_t type) {
    if (texture != nullptr &&
        (type == GFX_TSS_MINFILTER || type == GFX_TSS_MAGFILTER || type == GFX_TSS_MIPFILTER)) {
        // The filters go to whichever texture is bound, so the current one is bound first. With no
        // current texture the values wait in the mirror until apply_texture calls apply_filters.
        glBindTexture(GL_TEXTURE_2D, texture->name);
        apply_filters(this, texture);
    }
    apply_stage(this);
    return GFX_OK;
}

// Sends colours and attenuation directly, but leaves the position to apply_modelview, which has to
// load the view alone before GL may see it. Whether the light is on is a separate state, set by
// apply_light_enable.
int32_t GlDevice::apply_light(uint32_t index) {
    const GfxLight& light = state.lights[index];
    const GLenum l = GL_LIGHT0 + index;
    const GLfloat ambient[4] = {light.ambient.r, light.ambient.g, light.ambient.b, light.ambient.a};
    const GLfloat diffuse[4] = {light.diffuse.r, light.diffuse.g, light.diffuse.b, light.diffuse.a};
    const GLfloat specular[4] = {light.specular.r, light.specular.g, light.specular.b, light.specular.a};
    glLightfv(l, GL_AMBIENT, ambient);
    glLightfv(l, GL_DIFFUSE, diffuse);
    glLightfv(l, GL_SPECULAR, specular);
    // 180 is GL's value for no cone: the light shines in all directions.
    glLightf(l, GL_SPOT_CUTOFF, 180.0f);
    const bool directional = light.type == GFX_LIGHT_DIRECTIONAL;
    // GL divides the light by a0 + a1 * distance + a2 * distance squared. With 1, 0.1 and 0, a
    // vertex 10 units away gets 1 / 2 of it. A directional light has no distance, and 1, 0, 0
    // leaves it at full strength.
    glLightf(l, GL_CONSTANT_ATTENUATION, directional ? 1.0f : light.attenuation0);
    glLightf(l, GL_LINEAR_ATTENUATION, directional ? 0.0f : light.attenuation1);
    glLightf(l, GL_QUADRATIC_ATTENUATION, directional ? 0.0f : light.attenuation2);
    apply_modelview(this, true);
    return GFX_OK;
}

int32_t GlDevice::apply_light_enable(uint32_t index) {
    state.light_enabled[index] ? glEnable(GL_LIGHT0 + index) : glDisable(GL_LIGHT0 + index);
    return GFX_OK;
}

int32_t GlDevice::apply_material() {
    put_material(this);
    return GFX_OK;
}

int32_t GlDevice::apply_transform(uint32_t which) {
    if (which == GFX_TS_PROJECTION) {
        apply_projection(this);
    } else {
        // Only a view change moves the lights in camera space, so a world change, which may come
        // before each model, skips sending them. Everything but the projection comes through here.
        apply_modelview(this, which == GFX_TS_VIEW);
    }
    return GFX_OK;
}

// Makes the mirror's texture current, uploading it on first use. A texture without levels is
// treated like none, which also keeps upload_texture from being given an empty chain.
int32_t GlDevice::apply_texture() {
    Texture* t = state.texture;
    if (t == nullptr || t->levels.empty()) {
        texture = nullptr;
        glDisable(GL_TEXTURE_2D);
        return GFX_OK;
    }
    auto* g = static_cast<GlTexture*>(t->gpu_data);
    if (g == nullptr) g = upload_texture(this, t);
    glBindTexture(GL_TEXTURE_2D, g->name);
    // Must be set before apply_stage, which turns texturing off when the device has no current
    // texture.
    texture = g;
    apply_filters(this, g);
    apply_stage(this);
    return GFX_OK;
}

int32_t GlDevice::apply_vertex_format() { return GFX_OK; }  // read at each draw

int32_t GlDevice::clear(uint32_t rect_count, const GfxRect* rects, uint32_t flags, uint32_t colour, float z,
                        uint32_t stencil) {
    // Only the buffers named in flags enter the mask, and only their clear values are set; the
    // others keep their contents.
    GLbitfield mask = 0;
    if (flags & GFX_CLEAR_TARGET) {
        GLfloat c[4];
        colour_of(colour, c);
        glClearColor(c[0], c[1], c[2], c[3]);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & GFX_CLEAR_ZBUFFER) {
        glClearDepth(z);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (flags & GFX_CLEAR_STENCIL) {
        glClearStencil(static_cast<GLint>(stencil));
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    // A clear ignores the depth write state.
    glDepthMask(GL_TRUE);
    // No rectangles means the whole back buffer. Otherwise the scissor test limits each glClear to
    // one rectangle and is switched off again, so that later draws are not cut.
    if (rect_count == 0) {
        glClear(mask);
    } else {
        glEnable(GL_SCISSOR_TEST);
        const GLint h = static_cast<GLint>(params.back_buffer_height);
        for (uint32_t i = 0; i < rect_count; i++) {
            const GfxRect& r = rects[i];
            // Rectangles count from the top, GL from the bottom. In a back buffer 600 high, top 10
            // and bottom 110 become y = 490 with a height of 100.
            glScissor(r.left, h - r.bottom, r.right - r.left, r.bottom - r.top);
            glClear(mask);
        }
        glDisable(GL_SCISSOR_TEST);
    }
    // Puts the caller's depth write state back from the mirror; otherwise the clear would leave
    // depth writes on.
    glDepthMask(state.render_state[GFX_RS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
    return GFX_OK;
}

int32_t GlDevice::begin_scene() { return GFX_OK; }
int32_t GlDevice::end_scene() { return GFX_OK; }

// GL keeps its context through mode changes and screen locks: it never reports a lost device.
int32_t GlDevice::present(const GfxRect*, const GfxRect*, void*, const void*) {
    if (frame_buffer) {
        int w = 0, h = 0;
        // The drawable size is in pixels and may differ from the window's size in screen units. It
        // is asked for at each present, so a resized window is filled too.
        SDL_GL_GetDrawableSize(system->window, &w, &h);
        gl.bind_framebuffer(GL_READ_FRAMEBUFFER, frame_buffer);
        gl.bind_framebuffer(GL_DRAW_FRAMEBUFFER, 0);
        // Stretches the back buffer over the window: 800 x 600 shown at 1600 x 1200 turns each
        // pixel into a 2 x 2 block. Only colour is copied.
        gl.blit_framebuffer(0, 0, static_cast<GLint>(params.back_buffer_width),
                            static_cast<GLint>(params.back_buffer_height), 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        SDL_GL_SwapWindow(system->window);
        // The next frame must go to the offscreen buffer again, not to the window that was bound
        // for the copy.
        gl.bind_framebuffer(GL_FRAMEBUFFER, frame_buffer);
    } else {
        SDL_GL_SwapWindow(system->window);
    }
    return GFX_OK;
}

// Only a new back buffer size changes anything; the front-end then applies the state again.
int32_t GlDevice::reset(const GfxPresentParams& p) {
    if (p.back_buffer_width != params.back_buffer_width || p.back_buffer_height != params.back_buffer_height) {
        // Stored before the buffers are rebuilt, because create_frame_buffer takes its size and
        // depth format from params.
        params = p;
        if (frame_buffer) {
            // The old buffer is unbound and deleted with its contents, and create_frame_buffer
            // binds the new one. A device that draws straight to the window has nothing to
            // rebuild.
            gl.bind_framebuffer(GL_FRAMEBUFFER, 0);
            destroy_frame_buffer(this);
            create_frame_buffer(this);
        }
    }
    return GFX_OK;
}

// Draws n vertices from the caller's memory one by one in immediate mode. Nothing is kept after
// the call, so the memory can be reused at once.
int32_t GlDevice::draw_primitive_up(uint32_t primitive_type, uint32_t, uint32_t n, const void* vertices,
                                    uint32_t stride) {
    GLenum mode;
    switch (primitive_type) {
        case GFX_PT_POINTLIST: mode = GL_POINTS; break;
        case GFX_PT_LINELIST: mode = GL_LINES; break;
        case GFX_PT_LINESTRIP: mode = GL_LINE_STRIP; break;
        case GFX_PT_TRIANGLELIST: mode = GL_TRIANGLES; break;
        case GFX_PT_TRIANGLESTRIP: mode = GL_TRIANGLE_STRIP; break;
        default: mode = GL_TRIANGLE_FAN; break;
    }
    // Offsets of the parts the format holds, in its fixed order.
    const uint32_t fvf = state.fvf;
    // The position takes the first 12 bytes, and each part present moves the next one along.
    // Normal and texture coordinates lie at 12 and 24; diffuse and texture coordinates, without a
    // normal, at 12 and 16.
    uint32_t offset = 12;
    int normal_at = -1, colour_at = -1, uv_at = -1;
    if (fvf & GFX_FVF_NORMAL) { normal_at = static_cast<int>(offset); offset += 12; }
    if (fvf & GFX_FVF_DIFFUSE) { colour_at = static_cast<int>(offset); offset += 4; }
    if (fvf & GFX_FVF_TEX1) { uv_at = static_cast<int>(offset); }

    const auto* bytes = static_cast<const unsigned char*>(vertices);
    // GL's current colour survives from draw to draw, so without this, vertices that bring no
    // colour would take the last one used.
    if (colour_at < 0) glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glBegin(mode);
    for (uint32_t i = 0; i < n; i++) {
        const unsigned char* v = bytes + static_cast<size_t>(i) * stride;
        float f[3];
        if (normal_at >= 0) {
            // Copied rather than read through a float pointer, because the stride and the caller's
            // buffer need not keep floats aligned.
            std::memcpy(f, v + normal_at, 12);
            glNormal3f(f[0], f[1], f[2]);
        }
        if (colour_at >= 0) {
            uint32_t c;
            std::memcpy(&c, v + colour_at, 4);
            // The casts keep the low 8 bits of each shift, which takes the packed value apart into
            // red, green, blue and then alpha from the top byte.
            glColor4ub(static_cast<GLubyte>(c >> 16), static_cast<GLubyte>(c >> 8), static_cast<GLubyte>(c),
                       static_cast<GLubyte>(c >> 24));
        }
        if (uv_at >= 0) {
            std::memcpy(f, v + uv_at, 8);
            glTexCoord2f(f[0], f[1]);
        }
        // glVertex3f completes the vertex with the normal, colour and texture coordinates current
        // at that moment, so the position is sent last although it comes first in memory.
        std::memcpy(f, v, 12);
        glVertex3f(f[0], f[1], f[2]);
    }
    glEnd();
    return GFX_OK;
}

// first and count are in triangles and refer to the grouped index order made by upload_mesh, not
// to the mesh's own index list.
int32_t GlDevice::draw_mesh_subset(Mesh* mesh, uint32_t, uint32_t first, uint32_t count) {
    if (count == 0) return GFX_OK;
    auto* m = static_cast<GlMesh*>(mesh->gpu_data);
    if (m == nullptr) m = upload_mesh(this, mesh);
    gl.bind_buffer(GL_ARRAY_BUFFER, m->vertex_buffer);
    gl.bind_buffer(GL_ELEMENT_ARRAY_BUFFER, m->index_buffer);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    // With a buffer bound these pointers are byte offsets into it: position at 0, normal at 12,
    // texture coordinates at 24. They must follow any change to the layout of MeshVertex.
    glVertexPointer(3, GL_FLOAT, sizeof(MeshVertex), reinterpret_cast<const void*>(0));
    glNormalPointer(GL_FLOAT, sizeof(MeshVertex), reinterpret_cast<const void*>(12));
    glTexCoordPointer(2, GL_FLOAT, sizeof(MeshVertex), reinterpret_cast<const void*>(24));
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);  // unlit meshes have no vertex colour: white
    // Three indices of two bytes per triangle: first = 10 starts at byte 60, and count = 4 draws
    // 12 indices.
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(count * 3), GL_UNSIGNED_SHORT,
                   reinterpret_cast<const void*>(static_cast<uintptr_t>(first) * 3 * 2));
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    // While a buffer stays bound, GL takes array pointers as offsets into it. Unbinding both
    // leaves nothing behind for later code that passes real addresses.
    gl.bind_buffer(GL_ARRAY_BUFFER, 0);
    gl.bind_buffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    return GFX_OK;
}

// rgba must have room for width * height * 4 bytes. Reading from the offscreen buffer gives the
// picture at back buffer size, before present stretches it to the window.
int32_t GlDevice::read_frame(uint8_t* rgba, uint32_t width, uint32_t height) {
    if (frame_buffer) {
        gl.bind_framebuffer(GL_READ_FRAMEBUFFER, frame_buffer);
    } else {
        glReadBuffer(GL_BACK);  // without a frame buffer object only the back buffer is left
    }
    // Rows are written one directly after the other, as the flip below expects.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    if (frame_buffer) gl.bind_framebuffer(GL_FRAMEBUFFER, frame_buffer);
    // GL reads bottom row first; the picture goes top row first. The back buffer has no alpha of
    // its own (X8R8G8B8): what blending left there is not part of the picture.
    const size_t row = static_cast<size_t>(width) * 4;
    // Each row of the upper half changes places with its mirror row. With 5 rows, 0 swaps with 4
    // and 1 with 3, and row 2 stays where it is.
    for (uint32_t y = 0; y < height / 2; y++) {
        std::swap_ranges(rgba + y * row, rgba + (y + 1) * row, rgba + (height - 1 - y) * row);
    }
    for (size_t i = 3; i < row * height; i += 4) rgba[i] = 255;
    // GL keeps an error until it is asked for, so one raised by an earlier call also makes this
    // return GFX_ERR_FAIL.
    return glGetError() == GL_NO_ERROR ? GFX_OK : GFX_ERR_FAIL;
}

// A texture that was never drawn has no record, and there is nothing to delete.
void GlDevice::release_texture(Texture& t) {
    if (t.gpu_data) delete_texture_record(this, static_cast<GlTexture*>(t.gpu_data));
}

void GlDevice::release_mesh(Mesh& m) {
    if (m.gpu_data) delete_mesh_record(this, static_cast<GlMesh*>(m.gpu_data));
}

// Frees all GL objects, then the context, then the device itself, so the pointer is dead
// afterwards. Textures and meshes survive as objects of their owners, with gpu_data cleared. The
// graphics system must still exist, as its window is used here.
void GlDevice::destroy() {
    // GL deletes names in the current context only, so this one has to be current before the
    // records go.
    SDL_GL_MakeCurrent(system->window, context);
    while (!textures.empty()) delete_texture_record(this, textures.back());
    while (!meshes.empty()) delete_mesh_record(this, meshes.back());
    if (frame_buffer) {
        gl.bind_framebuffer(GL_FRAMEBUFFER, 0);
        destroy_frame_buffer(this);
    }
    SDL_GL_MakeCurrent(system->window, nullptr);
    SDL_GL_DeleteContext(context);
    delete this;
}

// ---- graphics object ----

GfxSystem* graphics_system_create(uint32_t sdk_version) {
    // A caller built for another interface version gets null before anything has been touched.
    if (sdk_version != GFX_SDK_VERSION) return nullptr;
    SDL_Window* window = platform_sdl_window();
    if (window == nullptr || SDL_WasInit(SDL_INIT_VIDEO) == 0) {
        std::fprintf(stderr, "graphics: no video system or no main window\n");
        return nullptr;
    }
    // The library is loaded only if the window was made for OpenGL. A successful load is matched
    // by the unload in graphics_system_release.
    if ((SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL) == 0 || SDL_GL_LoadLibrary(nullptr) != 0) {
        std::fprintf(stderr, "graphics: no OpenGL library for the main window: %s\n", SDL_GetError());
        return nullptr;
    }
    return new GfxSystem{window};
}

int32_t graphics_system_display_mode(GfxSystem* system, uint32_t adapter, GfxDisplayMode* out) {
    if (system == nullptr || out == nullptr) return GFX_ERR_INVALID_CALL;
    *out = GfxDisplayMode{800, 600, 0, GFX_FMT_X8R8G8B8};
    SDL_DisplayMode mode;
    // out already holds 800 x 600 by now, so a caller that ignores the failure still finds usable
    // numbers.
    if (SDL_GetDesktopDisplayMode(static_cast<int>(adapter), &mode) != 0) return GFX_ERR_NOT_AVAILABLE;
    out->width = static_cast<uint32_t>(mode.w);
    out->height = static_cast<uint32_t>(mode.h);
    out->refresh_rate = static_cast<uint32_t>(mode.refresh_rate);
    // Only a 16-bit desktop is reported as R5G6B5; other depths, 24 and 32 bits alike, count as
    // X8R8G8B8.
    out->format = SDL_BITSPERPIXEL(mode.format) == 16 ? GFX_FMT_R5G6B5 : GFX_FMT_X8R8G8B8;
    return GFX_OK;
}

int32_t graphics_system_create_device(GfxSystem* system, uint32_t, uint32_t device_type,
                                      uint32_t behaviour_flags, GfxPresentParams* params,
                                      GfxDevice** device_out) {
    // Negative results are errors. Checking comes first, so a refused call changes neither the
    // environment nor SDL's attributes.
    if (const int32_t checked = gfx_check_create(system, params, device_out); checked < 0) return checked;

    if (device_type == GFX_DEVTYPE_REF) {
        // Mesa reads this when it opens its driver: the software rasteriser whatever the GPU.
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        // SDL reads these attributes when it creates the context, so they must all be set before
        // SDL_GL_CreateContext.
        SDL_GL_SetAttribute(SDL_GL_ACCELERATED_VISUAL, 0);
    } else if (behaviour_flags & GFX_CREATE_HARDWARE_VERTEXPROCESSING) {
        SDL_GL_SetAttribute(SDL_GL_ACCELERATED_VISUAL, 1);
    } else {
        SDL_GL_SetAttribute(SDL_GL_ACCELERATED_VISUAL, -1);  // accelerated or not, either is fine
    }
    // The lighting, matrix stack and glBegin calls used here do not exist in a core profile.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);

    SDL_GLContext context = SDL_GL_CreateContext(system->window);
    if (context == nullptr) {
        std::fprintf(stderr, "graphics: %s failed: %s\n", attempt_name(device_type, behaviour_flags),
                     SDL_GetError());
        return GFX_ERR_NOT_AVAILABLE;
    }
    if (SDL_GL_MakeCurrent(system->window, context) != 0) {
        std::fprintf(stderr, "graphics: %s cannot be made current: %s\n",
                     attempt_name(device_type, behaviour_flags), SDL_GetError());
        SDL_GL_DeleteContext(context);
        return GFX_ERR_NOT_AVAILABLE;
    }
    // The program paces itself; presents do not wait for the display.
    SDL_GL_SetSwapInterval(0);
    // Done once the context exists, because by then the driver's libraries are loaded and can be
    // found by name.
    pin_gl_libraries();

    auto* d = new GlDevice;
    d->system = system;
    d->context = context;
    d->params = *params;
    GlFunctions& gl = d->gl;
    gl.gen_buffers = load<PFNGLGENBUFFERSPROC>("glGenBuffers");
    gl.bind_buffer = load<PFNGLBINDBUFFERPROC>("glBindBuffer");
    gl.buffer_data = load<PFNGLBUFFERDATAPROC>("glBufferData");
    gl.delete_buffers = load<PFNGLDELETEBUFFERSPROC>("glDeleteBuffers");
    gl.gen_framebuffers = load<PFNGLGENFRAMEBUFFERSPROC>("glGenFramebuffers");
    gl.bind_framebuffer = load<PFNGLBINDFRAMEBUFFERPROC>("glBindFramebuffer");
    gl.delete_framebuffers = load<PFNGLDELETEFRAMEBUFFERSPROC>("glDeleteFramebuffers");
    gl.gen_renderbuffers = load<PFNGLGENRENDERBUFFERSPROC>("glGenRenderbuffers");
    gl.bind_renderbuffer = load<PFNGLBINDRENDERBUFFERPROC>("glBindRenderbuffer");
    gl.delete_renderbuffers = load<PFNGLDELETERENDERBUFFERSPROC>("glDeleteRenderbuffers");
    gl.renderbuffer_storage = load<PFNGLRENDERBUFFERSTORAGEPROC>("glRenderbufferStorage");
    gl.framebuffer_renderbuffer = load<PFNGLFRAMEBUFFERRENDERBUFFERPROC>("glFramebufferRenderbuffer");
    gl.check_framebuffer_status = load<PFNGLCHECKFRAMEBUFFERSTATUSPROC>("glCheckFramebufferStatus");
    gl.blit_framebuffer = load<PFNGLBLITFRAMEBUFFERPROC>("glBlitFramebuffer");
    // The extension is asked for first, since a loader can return a non-null pointer for a
    // function the driver lacks. Otherwise clip_control is not assigned, and apply_projection
    // adjusts the depth instead.
    if (SDL_GL_ExtensionSupported("GL_ARB_clip_control")) {
        gl.clip_control = load<PFNGLCLIPCONTROLPROC>("glClipControl");
    }
    // Meshes are drawn from buffers only, so creation fails without them. The frame buffer
    // functions are not tested here because drawing to the window can replace them.
    if (!gl.gen_buffers || !gl.bind_buffer || !gl.buffer_data || !gl.delete_buffers) {
        std::fprintf(stderr, "graphics: %s has no vertex buffers (OpenGL 1.5 needed)\n",
                     attempt_name(device_type, behaviour_flags));
        SDL_GL_DeleteContext(context);
        delete d;
        return GFX_ERR_NOT_AVAILABLE;
    }
    // A false result is acceptable: frame_buffer is then 0 and the window's back buffer is used.
    create_frame_buffer(d);
    d->textures.reserve(64);
    d->meshes.reserve(16);
    // Comes after the functions, parameters and frame buffer are in place, so the front-end
    // receives a device that can already take calls.
    gfx_device_start(d, *params);
    *device_out = d;
    return GFX_OK;
}

// Null is accepted. Devices made from this system must be destroyed first, since their destroy
// still reads its window; the window itself is not closed here.
void graphics_system_release(GfxSystem* system) {
    if (system == nullptr) return;
    SDL_GL_UnloadLibrary();
    delete system;
}
