// The OpenGL back end of the device: fixed-function GL (compatibility profile) on the main
// window the SDL shell made with SDL_WINDOW_OPENGL, on screen or on the offscreen driver; the
// window comes from the shell contract (platform_window_handle), and the device must be
// released before the window is destroyed. The front-end (platform/device/device_front.cpp)
// checks the calls and keeps the state; this file puts it on GL, uploads, draws, presents and
// reads back. Matrices go to GL unchanged (a row-major row-vector matrix has the memory layout of
// GL's column-major column-vector one). The projection maps depth to [0, w] in clip space (0 at
// the near plane): glClipControl keeps that range, or, where it is missing, the projection is
// adjusted onto GL's [-w, w].

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/gl/gl_device.h"
#include "platform/glcommon/gl_maps.h"
#include "platform/image/texture.h"
#include "platform/mesh/mesh.h"
#include "platform/shell/window.h"
// After the GL header it checks the shared numbers against.
#include "platform/glcommon/gl_numbers_check.h"


namespace {

// Splits a 0xAARRGGBB colour into GL's order of red, green, blue, alpha, each from 0 to 1.
// 0xFF804000 becomes about (0.502, 0.251, 0, 1).
void colour_of(uint32_t argb, float out[4]) {
    out[0] = static_cast<float>((argb >> 16) & 0xFF) / 255.0f;
    out[1] = static_cast<float>((argb >> 8) & 0xFF) / 255.0f;
    out[2] = static_cast<float>(argb & 0xFF) / 255.0f;
    out[3] = static_cast<float>(argb >> 24) / 255.0f;
}

// Looks up a GL function by name and casts it to its type F. A null result is passed on, and the
// code that needs the function tests for it. The context has to be current before the lookup.
template <typename F>
F load_gl_entry(const char* name) {
    return reinterpret_cast<F>(SDL_GL_GetProcAddress(name));
}

// ---- transforms and lights ----

// Modelview = world * view in row-vector terms. Light positions and directions are given to GL
// while it holds the view alone, so they stay fixed in the world as the camera moves; lighting
// is then computed in camera space.
void apply_modelview(GlDevice* d, bool lights_too) {
    const GfxStateMirror& st = d->state;
    glMatrixMode(GL_MODELVIEW);
    // The view goes in alone first, since glLightfv transforms a position by the modelview matrix
    // of that moment. Later changes of the matrix do not move a light already given.
    glLoadMatrixf(st.view.m);
    if (lights_too) {
        for (uint32_t i = 0; i < GFX_MAX_LIGHTS; i++) {
            // A light that was not set has no record to send, so GL keeps what it holds for it.
            if (!st.light_set[i]) continue;
            const GfxLight& l = st.lights[i];
            GLfloat pos[4];
            if (l.type == GFX_LIGHT_DIRECTIONAL) {
                // GL wants the direction toward the light; the record holds where it travels.
                pos[0] = -l.direction.x; pos[1] = -l.direction.y; pos[2] = -l.direction.z; pos[3] = 0.0f;
            } else {
                // The fourth component tells GL which kind of light it has: 1 is a point that the
                // view moves and turns, 0 is a direction that it just turns.
                pos[0] = l.position.x; pos[1] = l.position.y; pos[2] = l.position.z; pos[3] = 1.0f;
            }
            glLightfv(GL_LIGHT0 + i, GL_POSITION, pos);
        }
    }
    // GL multiplies on the side nearest the vertex, so a vertex meets the world matrix first and
    // the view second, although the view was loaded first.
    glMultMatrixf(st.world.m);
}

// Loads the projection in the depth range GL currently expects. It leaves GL in modelview mode.
void apply_projection(GlDevice* d) {
    glMatrixMode(GL_PROJECTION);
    if (d->gl.clip_control != nullptr) {
        glLoadMatrixf(d->state.projection.m);
    } else {
        // The adjustment is made on a copy, so the mirror keeps the caller's matrix and a second
        // call does not adjust it twice.
        GfxMatrix p = d->state.projection;
        glc_depth_to_minus_one_one(p);
        glLoadMatrixf(p.m);
    }
    glMatrixMode(GL_MODELVIEW);
}

// Sends the mirror's material to GL. What it sends depends on the specular switch as well as on
// the material, so it runs when either of them changes.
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
    // GL accepts a shininess from 0 to 128 and rejects other values with an error, which would
    // leave the previous material's value in force.
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, std::clamp(m.power, 0.0f, 128.0f));
}

// GL is told to drop back faces in both culling modes; the mode decides through glFrontFace which
// winding counts as the front.
void apply_cull(uint32_t mode) {
    const GlcCull cull = glc_cull(mode);
    if (!cull.enabled) {
        glDisable(GL_CULL_FACE);
        return;
    }
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(cull.front_face);
}

// ---- textures ----

void apply_filters(GlDevice* d, GlTexture* t) {
    const uint32_t* stage = d->state.stage_state;
    // GL has one minification setting for what the stage state keeps as two, the filter within a
    // level and the filter between levels, so both go into the choice.
    const auto min = static_cast<GLint>(glc_min_filter(stage[GFX_TSS_MINFILTER], stage[GFX_TSS_MIPFILTER]));
    const auto mag = static_cast<GLint>(glc_mag_filter(stage[GFX_TSS_MAGFILTER]));
    // GL stores filters in the texture object, not in the stage, so each record remembers what its
    // object was last given and equal values are not sent again. The texture must be bound before
    // this runs, because glTexParameteri changes whichever one is bound.
    if (t->min_filter != min) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min);
        t->min_filter = min;
    }
    if (t->mag_filter != mag) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag);
        t->mag_filter = mag;
    }
}

// GL_PRIMARY_COLOR is the colour that reaches texturing from the vertex: the lit colour with
// lighting on, the vertex's own with it off.
GLint source_of(bool texture) { return texture ? GL_TEXTURE : GL_PRIMARY_COLOR; }

// One half (colour or alpha) of the stage as a combiner: its operation and sources.
void combine_half(const GlcStageHalf& half, GLenum combine, GLenum source0, GLenum source1) {
    // GL_REPLACE reads source0 alone, so the cases that use it can leave source1 as an earlier
    // stage set it. GL_MODULATE multiplies the two and needs both.
    switch (half.op) {
        case GLC_STAGE_ARG1:
            glTexEnvi(GL_TEXTURE_ENV, combine, GL_REPLACE);
            glTexEnvi(GL_TEXTURE_ENV, source0, source_of(half.arg1_texture));
            break;
        case GLC_STAGE_ARG2:
            glTexEnvi(GL_TEXTURE_ENV, combine, GL_REPLACE);
            glTexEnvi(GL_TEXTURE_ENV, source0, source_of(half.arg2_texture));
            break;
        case GLC_STAGE_DIFFUSE:
            glTexEnvi(GL_TEXTURE_ENV, combine, GL_REPLACE);
            glTexEnvi(GL_TEXTURE_ENV, source0, GL_PRIMARY_COLOR);
            break;
        case GLC_STAGE_PRODUCT:
            glTexEnvi(GL_TEXTURE_ENV, combine, GL_MODULATE);
            glTexEnvi(GL_TEXTURE_ENV, source0, source_of(half.arg1_texture));
            glTexEnvi(GL_TEXTURE_ENV, source1, source_of(half.arg2_texture));
            break;
    }
}

// Translates the stage state into GL's texture environment. It reads d->texture to know whether
// there is a texture, so that pointer must be up to date before the call.
void apply_stage(GlDevice* d) {
    const GlcStage stage = glc_stage(d->state.stage_state, d->texture != nullptr);
    if (!stage.textured) {
        glDisable(GL_TEXTURE_2D);
        return;
    }
    glEnable(GL_TEXTURE_2D);
    const GlcStageHalf& c = stage.colour;
    const GlcStageHalf& a = stage.alpha;
    // True when texture is the first argument and diffuse the second in both halves, the
    // arrangement for which GL's simple modes can stand in for the combiner.
    const bool texture_by_diffuse = c.arg1_texture && a.arg1_texture && !c.arg2_texture && !a.arg2_texture;
    if (texture_by_diffuse && c.op == GLC_STAGE_PRODUCT && a.op == GLC_STAGE_PRODUCT) {
        // Colour and alpha both texture x diffuse: GL's plain modulate.
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    } else if (texture_by_diffuse && c.op == GLC_STAGE_ARG1 && a.op == GLC_STAGE_ARG1) {
        // The uploads are RGBA, so plain replace takes colour and alpha both from the texture, as
        // two first-argument halves would.
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    } else {
        // Any other mix sets the colour and alpha halves separately. The combiner settings matter
        // in this mode alone, so the two branches above need not reset them.
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
        combine_half(c, GL_COMBINE_RGB, GL_SOURCE0_RGB, GL_SOURCE1_RGB);
        combine_half(a, GL_COMBINE_ALPHA, GL_SOURCE0_ALPHA, GL_SOURCE1_ALPHA);
    }
}

// Removes both pointers to the record before freeing it. Without the first, a later stage or
// filter change would use freed memory; the second makes another release of the same texture do
// nothing.
void delete_texture_record(GlDevice* d, GlTexture* t) {
    if (d->texture == t) d->texture = nullptr;
    glDeleteTextures(1, &t->name);
    t->owner->gpu_data = nullptr;
    delete t;
}

// Deletes both buffers and clears the owner's pointer, after which draw_mesh_subset skips the
// mesh.
void delete_mesh_record(GlDevice* d, GlMesh* m) {
    d->gl.delete_buffers(1, &m->vertex_buffer);
    d->gl.delete_buffers(1, &m->index_buffer);
    m->owner->gpu_data = nullptr;
    delete m;
}

// ---- back buffer ----

void destroy_frame_buffer(GlDevice* d) {
    // A name of 0 means the object does not exist, so a partly built set can be passed in. Setting
    // all three to 0 afterwards also sends present and read_frame back to the window's own buffer.
    if (d->frame_buffer) d->gl.delete_framebuffers(1, &d->frame_buffer);
    if (d->colour_buffer) d->gl.delete_renderbuffers(1, &d->colour_buffer);
    if (d->depth_buffer) d->gl.delete_renderbuffers(1, &d->depth_buffer);
    d->frame_buffer = d->colour_buffer = d->depth_buffer = 0;
}

// Builds an offscreen back buffer of the size in params. On success it stays bound, so the clears
// and draws that follow land in it; on failure the window's buffer is the target.
bool create_frame_buffer(GlDevice* d) {
    const GlFunctions& gl = d->gl;
    // All of these are tested before the first is called, so a driver that lacks one of them
    // causes an early return with nothing created.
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
        // D16 gets a 16-bit depth buffer; every other requested format gets 24 bits.
        const GLenum depth = d->params.auto_depth_stencil_format == GFX_FMT_D16 ? GL_DEPTH_COMPONENT16
                                                                               : GL_DEPTH_COMPONENT24;
        gl.renderbuffer_storage(GL_RENDERBUFFER, depth, w, h);
        gl.framebuffer_renderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, d->depth_buffer);
    }
    // A driver may refuse a combination of attachments, and this is where it says so. The window's
    // buffer is bound again before the half-made objects are deleted.
    if (gl.check_framebuffer_status(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        gl.bind_framebuffer(GL_FRAMEBUFFER, 0);
        destroy_frame_buffer(d);
        return false;
    }
    return true;
}

// Names the kind of context for error messages. The tests come in the same order as those that set
// the attributes in graphics_system_create_device, so the text matches the attempt.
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
    glViewport(0, 0, static_cast<GLsizei>(params.back_buffer_width), static_cast<GLsizei>(params.back_buffer_height));
    // Asks for clip depth from 0 to w, the range the projection matrices produce. apply_projection
    // tests the same pointer, so the matrix and this setting agree.
    if (gl.clip_control) gl.clip_control(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
    glDepthRange(0.0, 1.0);
    glDisable(GL_DITHER);
    glShadeModel(GL_SMOOTH);
    // With this on, vertex colours would overwrite material colours while lighting is enabled.
    glDisable(GL_COLOR_MATERIAL);
    // Normals reach lighting as the world matrix leaves them: a scaled model is lit with scaled
    // normals (brighter or darker), not renormalised ones.
    glDisable(GL_NORMALIZE);
    // The direction to the viewer is worked out for each vertex, instead of one fixed direction
    // for the whole scene; this moves the specular highlights.
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_TRUE);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
    const GLfloat zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // GL starts light 0 with white diffuse and specular, unlike the others. Zeroing every light
    // first means one that is enabled but was not set adds nothing.
    for (uint32_t i = 0; i < GFX_MAX_LIGHTS; i++) {
        glLightfv(GL_LIGHT0 + i, GL_AMBIENT, zero);
        glLightfv(GL_LIGHT0 + i, GL_DIFFUSE, zero);
        glLightfv(GL_LIGHT0 + i, GL_SPECULAR, zero);
        if (state.light_set[i]) apply_light(i);
        apply_light_enable(i);
    }
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    // States the mirror does not mark as known are skipped, and GL's own value stays in force for
    // them.
    for (uint32_t s = 0; s < GFX_RENDER_STATES; s++)
        if (state.render_state_known[s]) apply_render_state(s);
    // The current texture is forgotten and found again from the mirror, before the stage states
    // that depend on it are applied.
    texture = nullptr;
    apply_texture();
    for (uint32_t s = 0; s < GFX_STAGE_STATES; s++)
        if (state.stage_state_known[s]) apply_stage_state(s);
    apply_material();
    apply_projection(this);
    // The lights go through the view once more, with every matrix of the mirror in place.
    apply_modelview(this, true);
}

// The value is read from the mirror, not passed in, so it has to be stored there before the call.
// This also lets apply_all replay the states one after another.
int32_t GlDevice::apply_render_state(uint32_t s) {
    const uint32_t value = state.render_state[s];
    switch (s) {
        case GFX_RS_ZENABLE: value ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST); break;
        case GFX_RS_ZWRITEENABLE: glDepthMask(value ? GL_TRUE : GL_FALSE); break;
        case GFX_RS_ZFUNC: glDepthFunc(glc_compare(value)); break;
        case GFX_RS_CULLMODE: apply_cull(value); break;
        case GFX_RS_LIGHTING: value ? glEnable(GL_LIGHTING) : glDisable(GL_LIGHTING); break;
        // The scene-wide ambient light, which GL adds for lit vertices whether or not a light is
        // enabled.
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
            // put_material looks at the same switch to choose between the real specular colour and
            // zero, so the material has to follow each change.
            put_material(this);
            break;
        // GL takes both factors in one call, so a change to either sends the pair, with the other
        // one read from the mirror.
        case GFX_RS_SRCBLEND:
        case GFX_RS_DESTBLEND:
            // Desktop GL takes SRC_ALPHA_SATURATE on either side.
            glBlendFunc(glc_blend_factor(state.render_state[GFX_RS_SRCBLEND], true),
                        glc_blend_factor(state.render_state[GFX_RS_DESTBLEND], true));
            break;
        case GFX_RS_ALPHABLENDENABLE: value ? glEnable(GL_BLEND) : glDisable(GL_BLEND); break;
        case GFX_RS_ALPHATESTENABLE: value ? glEnable(GL_ALPHA_TEST) : glDisable(GL_ALPHA_TEST); break;
        // Comparison and reference also travel together. The reference is the low byte scaled to 0
        // to 1: 128 becomes about 0.502.
        case GFX_RS_ALPHAFUNC:
        case GFX_RS_ALPHAREF:
            glAlphaFunc(glc_compare(state.render_state[GFX_RS_ALPHAFUNC]),
                        static_cast<float>(state.render_state[GFX_RS_ALPHAREF] & 0xFF) / 255.0f);
            break;
        default: break;  // kept, not drawn differently
    }
    return GFX_OK;
}

// A filter change touches the current texture's own object as well as the stage. With no texture
// there is nothing to update yet: apply_texture sets the filters when one is chosen.
int32_t GlDevice::apply_stage_state(uint32_t type) {
    if (texture != nullptr &&
        (type == GFX_TSS_MINFILTER || type == GFX_TSS_MAGFILTER || type == GFX_TSS_MIPFILTER)) {
        glBindTexture(GL_TEXTURE_2D, texture->name);
        apply_filters(this, texture);
    }
    apply_stage(this);
    return GFX_OK;
}

// Sends a light's colours and falloff, then its position by way of apply_modelview, which sends
// the positions of all set lights again.
int32_t GlDevice::apply_light(uint32_t index) {
    const GfxLight& light = state.lights[index];
    const GLenum l = GL_LIGHT0 + index;
    const GLfloat ambient[4] = {light.ambient.r, light.ambient.g, light.ambient.b, light.ambient.a};
    const GLfloat diffuse[4] = {light.diffuse.r, light.diffuse.g, light.diffuse.b, light.diffuse.a};
    const GLfloat specular[4] = {light.specular.r, light.specular.g, light.specular.b, light.specular.a};
    glLightfv(l, GL_AMBIENT, ambient);
    glLightfv(l, GL_DIFFUSE, diffuse);
    glLightfv(l, GL_SPECULAR, specular);
    // A cutoff of 180 degrees is GL's value for a light that shines in all directions, with no
    // cone.
    glLightf(l, GL_SPOT_CUTOFF, 180.0f);
    const bool directional = light.type == GFX_LIGHT_DIRECTIONAL;
    // A point light is scaled by 1 / (a0 + a1 * d + a2 * d * d) at distance d: with 0, 0.5 and 0 a
    // vertex 4 units away gets half the light. A directional light has no distance, and 1, 0, 0
    // leaves it at full strength.
    glLightf(l, GL_CONSTANT_ATTENUATION, directional ? 1.0f : light.attenuation0);
    glLightf(l, GL_LINEAR_ATTENUATION, directional ? 0.0f : light.attenuation1);
    glLightf(l, GL_QUADRATIC_ATTENUATION, directional ? 0.0f : light.attenuation2);
    apply_modelview(this, true);
    return GFX_OK;
}

// GL keeps a light's values while it is off, so switching it back on needs no other call.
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
        // A new view has to send the lights again, because GL holds them as the old view
        // transformed them. A new world matrix leaves them alone.
        apply_modelview(this, which == GFX_TS_VIEW);
    }
    return GFX_OK;
}

int32_t GlDevice::apply_texture() {
    Texture* t = state.texture;
    // No texture, or one without any levels, turns texturing off; surfaces then show their plain
    // vertex or lit colour.
    if (t == nullptr || t->levels.empty()) {
        texture = nullptr;
        glDisable(GL_TEXTURE_2D);
        return GFX_OK;
    }
    auto* g = static_cast<GlTexture*>(t->gpu_data);
    // A texture without a GL record is drawn as if none were set, and the call still reports
    // success.
    if (g == nullptr) {
        texture = nullptr;
        glDisable(GL_TEXTURE_2D);
        return GFX_OK;
    }
    glBindTexture(GL_TEXTURE_2D, g->name);
    // The order counts here: the texture is bound before apply_filters changes the bound object,
    // and the pointer is set before apply_stage reads it.
    texture = g;
    apply_filters(this, g);
    apply_stage(this);
    return GFX_OK;
}

int32_t GlDevice::apply_vertex_format() { return GFX_OK; }  // read at each draw

int32_t GlDevice::clear(uint32_t rect_count, const GfxRect* rects, uint32_t flags, uint32_t colour, float z,
                        uint32_t stencil) {
    // The flags are gathered into one mask, so colour, depth and stencil are cleared by a single
    // glClear for each area.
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
    // No rectangles means the whole buffer.
    if (rect_count == 0) {
        glClear(mask);
    } else {
        // glClear ignores the viewport but obeys the scissor box, so the box is what limits each
        // clear. The test is switched off again afterwards, or later draws would be cut to the
        // last rectangle.
        glEnable(GL_SCISSOR_TEST);
        const GLint h = static_cast<GLint>(params.back_buffer_height);
        for (uint32_t i = 0; i < rect_count; i++) {
            const GfxRect& r = rects[i];
            // Rectangles count rows from the top, GL from the bottom. In a buffer 600 high, top 10
            // and bottom 110 give y 490 and height 100.
            glScissor(r.left, h - r.bottom, r.right - r.left, r.bottom - r.top);
            glClear(mask);
        }
        glDisable(GL_SCISSOR_TEST);
    }
    // glClear obeys the depth mask, which is why it was forced on; the caller's setting now comes
    // back from the mirror.
    glDepthMask(state.render_state[GFX_RS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
    return GFX_OK;
}

int32_t GlDevice::begin_scene() { return GFX_OK; }
int32_t GlDevice::end_scene() { return GFX_OK; }

// GL keeps its context through mode changes and screen locks: it never reports a lost device.
int32_t GlDevice::present(const GfxRect*, const GfxRect*, void*, const void*) {
    if (frame_buffer) {
        int w = 0, h = 0;
        // The window's size in pixels may differ from the back buffer's, and the blit stretches
        // one onto the other: 800x600 on a 1600x1200 window turns each pixel into a 2x2 block.
        SDL_GL_GetDrawableSize(system->window, &w, &h);
        gl.bind_framebuffer(GL_READ_FRAMEBUFFER, frame_buffer);
        // Name 0 is the window's own buffer, the one the swap shows.
        gl.bind_framebuffer(GL_DRAW_FRAMEBUFFER, 0);
        gl.blit_framebuffer(0, 0, static_cast<GLint>(params.back_buffer_width),
                            static_cast<GLint>(params.back_buffer_height), 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        SDL_GL_SwapWindow(system->window);
        // GL_FRAMEBUFFER sets the read and the draw target together, so the next frame is drawn
        // offscreen again.
        gl.bind_framebuffer(GL_FRAMEBUFFER, frame_buffer);
    } else {
        SDL_GL_SwapWindow(system->window);
    }
    return GFX_OK;
}

// Only a new back buffer size changes anything; the front-end then applies the state again.
int32_t GlDevice::reset(const GfxPresentParams& p) {
    // With an unchanged size the new parameters are not stored either, and the existing buffers
    // stay.
    if (p.back_buffer_width != params.back_buffer_width || p.back_buffer_height != params.back_buffer_height) {
        params = p;
        if (frame_buffer) {
            // params already holds the new size, which create_frame_buffer reads. If no new buffer
            // can be made, frame_buffer stays 0 and drawing goes on in the window's buffer.
            gl.bind_framebuffer(GL_FRAMEBUFFER, 0);
            destroy_frame_buffer(this);
            create_frame_buffer(this);
        }
    }
    return GFX_OK;
}

// Draws straight from the caller's memory, one vertex at a time. GL has taken the values when the
// call returns, so the caller may reuse the memory. n counts vertices, not primitives.
int32_t GlDevice::draw_primitive_up(uint32_t primitive_type, uint32_t, uint32_t n, const void* vertices,
                                    uint32_t stride) {
    const GLenum mode = glc_primitive_mode(primitive_type);
    const GfxVertexLayout layout = gfx_vertex_layout(state.fvf);
    // Byte offsets inside a vertex; a negative one means the format lacks that part. The position
    // has no offset here because it is read from the start of the vertex.
    const int normal_at = layout.normal, colour_at = layout.colour, uv_at = layout.uv;

    const auto* bytes = static_cast<const unsigned char*>(vertices);
    // GL's current colour outlasts a draw, so without this a format with no colour would take the
    // last vertex colour used before.
    if (colour_at < 0) glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glBegin(mode);
    for (uint32_t i = 0; i < n; i++) {
        // Widened before multiplying, so a long array cannot overflow 32 bits.
        const unsigned char* v = bytes + static_cast<size_t>(i) * stride;
        float f[3];
        if (normal_at >= 0) {
            // Copied instead of read through a float pointer, because the caller's bytes need not
            // be aligned. 12 bytes are three floats; the 8 of the texture coordinate are two.
            std::memcpy(f, v + normal_at, 12);
            glNormal3f(f[0], f[1], f[2]);
        }
        if (colour_at >= 0) {
            uint32_t c;
            std::memcpy(&c, v + colour_at, 4);
            // Each cast keeps the low byte, which picks the channels out of ARGB: 0x80FF4020 gives
            // red FF, green 40, blue 20 and alpha 80.
            glColor4ub(static_cast<GLubyte>(c >> 16), static_cast<GLubyte>(c >> 8), static_cast<GLubyte>(c),
                       static_cast<GLubyte>(c >> 24));
        }
        if (uv_at >= 0) {
            std::memcpy(f, v + uv_at, 8);
            glTexCoord2f(f[0], f[1]);
        }
        // The position goes last because glVertex3f completes the vertex with the normal, colour
        // and texture coordinate current at that moment.
        std::memcpy(f, v, 12);
        glVertex3f(f[0], f[1], f[2]);
    }
    glEnd();
    return GFX_OK;
}

// first and count are in triangles, counted in the mesh's uploaded index buffer. An empty subset,
// or a mesh without a GL record, draws nothing and still succeeds.
int32_t GlDevice::draw_mesh_subset(Mesh* mesh, uint32_t, uint32_t first, uint32_t count) {
    if (count == 0) return GFX_OK;
    const auto* m = static_cast<const GlMesh*>(mesh->gpu_data);
    if (m == nullptr) return GFX_OK;
    gl.bind_buffer(GL_ARRAY_BUFFER, m->vertex_buffer);
    gl.bind_buffer(GL_ELEMENT_ARRAY_BUFFER, m->index_buffer);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    // While a vertex buffer is bound, these pointers are byte offsets into it: position at 0,
    // normal at 12, texture coordinate at 24. A change to the layout of MeshVertex must be matched
    // here.
    glVertexPointer(3, GL_FLOAT, sizeof(MeshVertex), reinterpret_cast<const void*>(0));
    glNormalPointer(GL_FLOAT, sizeof(MeshVertex), reinterpret_cast<const void*>(12));
    glTexCoordPointer(2, GL_FLOAT, sizeof(MeshVertex), reinterpret_cast<const void*>(24));
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);  // unlit meshes have no vertex colour: white
    // Three indices of two bytes each make a triangle: first 10 and count 4 start 60 bytes in and
    // draw 12 indices.
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(count * 3), GL_UNSIGNED_SHORT,
                   reinterpret_cast<const void*>(static_cast<uintptr_t>(first) * 3 * 2));
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    // Unbound again, because a pointer given to GL while a buffer is bound would be taken as an
    // offset.
    gl.bind_buffer(GL_ARRAY_BUFFER, 0);
    gl.bind_buffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    return GFX_OK;
}

// Copies the frame as RGBA bytes; rgba must have room for width * height * 4. In the window case
// it has to run before the swap, after which the back buffer's content is undefined.
int32_t GlDevice::read_frame(uint8_t* rgba, uint32_t width, uint32_t height) {
    if (frame_buffer) {
        gl.bind_framebuffer(GL_READ_FRAMEBUFFER, frame_buffer);
    } else {
        glReadBuffer(GL_BACK);  // without a frame buffer object only the back buffer is left
    }
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    // Puts both targets back on the offscreen buffer.
    if (frame_buffer) gl.bind_framebuffer(GL_FRAMEBUFFER, frame_buffer);
    // glReadPixels delivers the bottom row first, while a picture starts at the top.
    glc_flip_rows_opaque(rgba, width, height);
    // GL holds an error until it is asked for, so a failure here can also stem from an earlier GL
    // call.
    return glGetError() == GL_NO_ERROR ? GFX_OK : GFX_ERR_FAIL;
}

void GlDevice::upload_texture(Texture& texture) {
    // -1 is no GL filter, so the first apply_filters finds a difference and sets both.
    auto* t = new GlTexture{&texture, 0, -1, -1};
    glGenTextures(1, &t->name);
    glBindTexture(GL_TEXTURE_2D, t->name);
    // Rows are packed without padding, so GL must not expect them to start on wider boundaries.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const int levels = static_cast<int>(texture.levels.size());
    for (int i = 0; i < levels; i++) {
        const TextureLevel& l = texture.levels[static_cast<size_t>(i)];
        glTexImage2D(GL_TEXTURE_2D, i, GL_RGBA8, l.width, l.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     l.rgba.data());
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    // GL treats a mipmapped texture as incomplete unless its chain reaches the last allowed level.
    // Naming the last level present, 2 for three levels, lets a chain that stops before 1x1 be
    // used.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels - 1);
    // Coordinates outside 0 to 1 tile the picture: 1.25 samples where 0.25 does.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    texture.gpu_data = t;
}

// Puts a mesh's vertices and indices into two static buffers and hangs the record on the mesh,
// where draw_mesh_subset and release_mesh find it.
void GlDevice::upload_mesh(Mesh& mesh) {
    auto* m = new GlMesh{&mesh, 0, 0};
    gl.gen_buffers(1, &m->vertex_buffer);
    gl.gen_buffers(1, &m->index_buffer);
    gl.bind_buffer(GL_ARRAY_BUFFER, m->vertex_buffer);
    gl.buffer_data(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.vertices.size() * sizeof(MeshVertex)),
                   mesh.vertices.data(), GL_STATIC_DRAW);
    // Needed just for the upload: glBufferData copies the bytes, so the vector can go when the
    // function ends. Subsets are drawn by their position in this grouped order.
    std::vector<uint16_t> grouped;
    gfx_group_indices(mesh, grouped);
    gl.bind_buffer(GL_ELEMENT_ARRAY_BUFFER, m->index_buffer);
    gl.buffer_data(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(grouped.size() * sizeof(uint16_t)),
                   grouped.data(), GL_STATIC_DRAW);
    mesh.gpu_data = m;
}

void GlDevice::release_texture(Texture& t) {
    // A texture that was not uploaded, or was already released, has no record and is left alone.
    if (t.gpu_data) delete_texture_record(this, static_cast<GlTexture*>(t.gpu_data));
}

void GlDevice::release_mesh(Mesh& m) {
    if (m.gpu_data) delete_mesh_record(this, static_cast<GlMesh*>(m.gpu_data));
}

// Ends the device and frees the object itself, so the pointer must not be used afterwards. The
// GfxSystem is left for graphics_system_release.
void GlDevice::destroy() {
    // GL deletes objects in the current context, so this one is made current before the frame
    // buffer goes. It is then let go before it is deleted.
    SDL_GL_MakeCurrent(system->window, context);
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
    // A caller built against another interface version gets null, before anything is touched.
    if (sdk_version != GFX_SDK_VERSION) return nullptr;
    auto* window = static_cast<SDL_Window*>(platform_window_handle());
    if (window == nullptr || SDL_WasInit(SDL_INIT_VIDEO) == 0) {
        std::fprintf(stderr, "graphics: no video system or no main window\n");
        return nullptr;
    }
    // The window must have been created for OpenGL. A successful SDL_GL_LoadLibrary here is paired
    // with the unload in graphics_system_release.
    if ((SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL) == 0 || SDL_GL_LoadLibrary(nullptr) != 0) {
        std::fprintf(stderr, "graphics: no OpenGL library for the main window: %s\n", SDL_GetError());
        return nullptr;
    }
    // The system borrows the window and does not destroy it.
    return new GfxSystem{window};
}

int32_t graphics_system_display_mode(GfxSystem* system, uint32_t adapter, GfxDisplayMode* out) {
    if (system == nullptr || out == nullptr) return GFX_ERR_INVALID_CALL;
    *out = GfxDisplayMode{800, 600, 0, GFX_FMT_X8R8G8B8};
    SDL_DisplayMode mode;
    // adapter is used as SDL's display number. When SDL cannot answer, out keeps the 800x600
    // values put there just before, though the call reports failure.
    if (SDL_GetDesktopDisplayMode(static_cast<int>(adapter), &mode) != 0) return GFX_ERR_NOT_AVAILABLE;
    out->width = static_cast<uint32_t>(mode.w);
    out->height = static_cast<uint32_t>(mode.h);
    out->refresh_rate = static_cast<uint32_t>(mode.refresh_rate);
    // A 16-bit desktop is reported as R5G6B5 and every other depth as X8R8G8B8.
    out->format = SDL_BITSPERPIXEL(mode.format) == 16 ? GFX_FMT_R5G6B5 : GFX_FMT_X8R8G8B8;
    return GFX_OK;
}

// Makes the context, loads the GL functions, builds the back buffer and starts the device. Each
// failure undoes the steps before it, and device_out receives the device at the very end.
int32_t graphics_system_create_device(GfxSystem* system, uint32_t, uint32_t device_type,
                                      uint32_t behaviour_flags, GfxPresentParams* params,
                                      GfxDevice** device_out) {
    // Negative codes are failures and go to the caller unchanged.
    if (const int32_t checked = gfx_check_create(system, params, device_out); checked < 0) return checked;

    if (device_type == GFX_DEVTYPE_REF) {
        // A context the driver does not accelerate: the software renderer. Mesa has no per-context
        // switch to its software rasteriser beyond this; its LIBGL_ALWAYS_SOFTWARE is read once,
        // when the driver is loaded for the process (before any attempt here), so it belongs to
        // the command that starts the program, never to a setenv of ours, which would also leak
        // into every process started later.
        SDL_GL_SetAttribute(SDL_GL_ACCELERATED_VISUAL, 0);
    } else if (behaviour_flags & GFX_CREATE_HARDWARE_VERTEXPROCESSING) {
        SDL_GL_SetAttribute(SDL_GL_ACCELERATED_VISUAL, 1);
    } else {
        SDL_GL_SetAttribute(SDL_GL_ACCELERATED_VISUAL, -1);  // accelerated or not, either is fine
    }
    // The matrix stacks, fixed lighting and glBegin used here are missing from a core profile. SDL
    // reads these attributes while creating the context, so they have to be set first.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);

    SDL_GLContext context = SDL_GL_CreateContext(system->window);
    if (context == nullptr) {
        std::fprintf(stderr, "graphics: %s failed: %s\n", attempt_name(device_type, behaviour_flags),
                     SDL_GetError());
        return GFX_ERR_NOT_AVAILABLE;
    }
    // The function lookups and all GL calls below act on the current context.
    if (SDL_GL_MakeCurrent(system->window, context) != 0) {
        std::fprintf(stderr, "graphics: %s cannot be made current: %s\n",
                     attempt_name(device_type, behaviour_flags), SDL_GetError());
        SDL_GL_DeleteContext(context);
        return GFX_ERR_NOT_AVAILABLE;
    }
    // The program paces itself; presents do not wait for the display.
    SDL_GL_SetSwapInterval(0);

    auto* d = new GlDevice;
    d->system = system;
    d->context = context;
    d->params = *params;
    GlFunctions& gl = d->gl;
    gl.gen_buffers = load_gl_entry<PFNGLGENBUFFERSPROC>("glGenBuffers");
    gl.bind_buffer = load_gl_entry<PFNGLBINDBUFFERPROC>("glBindBuffer");
    gl.buffer_data = load_gl_entry<PFNGLBUFFERDATAPROC>("glBufferData");
    gl.delete_buffers = load_gl_entry<PFNGLDELETEBUFFERSPROC>("glDeleteBuffers");
    gl.gen_framebuffers = load_gl_entry<PFNGLGENFRAMEBUFFERSPROC>("glGenFramebuffers");
    gl.bind_framebuffer = load_gl_entry<PFNGLBINDFRAMEBUFFERPROC>("glBindFramebuffer");
    gl.delete_framebuffers = load_gl_entry<PFNGLDELETEFRAMEBUFFERSPROC>("glDeleteFramebuffers");
    gl.gen_renderbuffers = load_gl_entry<PFNGLGENRENDERBUFFERSPROC>("glGenRenderbuffers");
    gl.bind_renderbuffer = load_gl_entry<PFNGLBINDRENDERBUFFERPROC>("glBindRenderbuffer");
    gl.delete_renderbuffers = load_gl_entry<PFNGLDELETERENDERBUFFERSPROC>("glDeleteRenderbuffers");
    gl.renderbuffer_storage = load_gl_entry<PFNGLRENDERBUFFERSTORAGEPROC>("glRenderbufferStorage");
    gl.framebuffer_renderbuffer = load_gl_entry<PFNGLFRAMEBUFFERRENDERBUFFERPROC>("glFramebufferRenderbuffer");
    gl.check_framebuffer_status = load_gl_entry<PFNGLCHECKFRAMEBUFFERSTATUSPROC>("glCheckFramebufferStatus");
    gl.blit_framebuffer = load_gl_entry<PFNGLBLITFRAMEBUFFERPROC>("glBlitFramebuffer");
    // The extension is checked first because some systems return an address even for functions the
    // context does not support. Without it the projection is adjusted instead.
    if (SDL_GL_ExtensionSupported("GL_ARB_clip_control")) {
        gl.clip_control = load_gl_entry<PFNGLCLIPCONTROLPROC>("glClipControl");
    }
    // Meshes are drawn from buffers alone, so these four are required. The frame buffer functions
    // are not tested here: create_frame_buffer checks them and can do without.
    if (!gl.gen_buffers || !gl.bind_buffer || !gl.buffer_data || !gl.delete_buffers) {
        std::fprintf(stderr, "graphics: %s has no vertex buffers (OpenGL 1.5 needed)\n",
                     attempt_name(device_type, behaviour_flags));
        SDL_GL_DeleteContext(context);
        delete d;
        return GFX_ERR_NOT_AVAILABLE;
    }
    // A false result does not fail the device, which then draws into the window's own buffer;
    // present and read_frame handle both cases.
    create_frame_buffer(d);
    gfx_device_start(d, *params);
    *device_out = d;
    return GFX_OK;
}

// Accepts null. The device must be destroyed first, since its destroy still reads the window from
// this object.
void graphics_system_release(GfxSystem* system) {
    if (system == nullptr) return;
    SDL_GL_UnloadLibrary();
    delete system;
}
