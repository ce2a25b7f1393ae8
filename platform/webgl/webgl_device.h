// Inside the WebGL device: the records behind GfxSystem / GfxDevice / GfxFont on a WebGL 1
// context of the page's canvas. For platform/webgl only.
#pragma once

#include <GLES2/gl2.h>
#include <emscripten/html5.h>

#include <cstdint>
#include <vector>

#include "platform/device/device_backend.h"

struct Mesh;
struct Texture;

// The CSS selector of the canvas the device draws on.
inline constexpr const char* WEBGL_CANVAS = "#canvas";

struct GfxSystem {
    int unused;
};

// GPU copy of a texture (Texture::gpu_data points here).
struct WebGlTexture {
    Texture* owner;
    GLuint name;
    bool mip_complete;  // every level down to 1 x 1 is there: mip filters may be used
    bool power_of_two;  // WebGL 1 repeats and mip-maps only textures of power-of-two sides
    GLint min_filter;   // filters last applied to it
    GLint mag_filter;
};

// GPU copy of a mesh: its vertices and its triangles' 16-bit indices (a mesh has at most 65535
// vertices), grouped by subset (gfx_group_indices).
struct WebGlMesh {
    Mesh* owner;
    GLuint vertex_buffer;
    GLuint index_buffer;
};

// Uniform locations of the scene program.
struct SceneProgram {
    GLuint program;
    GLint world_view, projection, normal_matrix;
    GLint lighting, light_direction, base_colour, diffuse_colour, specular_colour, power;
    GLint textured, colour_op, alpha_op, colour_args, alpha_args, alpha_func, alpha_ref, sampler;
};

// The WebGL back end of the device front-end (platform/device/device_backend.h). State changes
// only mark what they touch; each draw puts the marked parts on WebGL first, so the text, which
// draws with state of its own, only has to mark everything afterwards.
//
// A context the browser takes away (its webglcontextlost event, kept restorable) takes every GL
// object with it: the device lets go of its names at once, draws nothing, and reports the loss as
// a lost device (present, cooperative level) until the context is restored (its
// webglcontextrestored event) and the device reset, which makes the programs, buffers, copies
// and atlases again.
struct WebGlDevice final : GfxDevice {
    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = 0;
    SceneProgram scene{};
    GLuint up_buffer = 0;        // vertices drawn from memory, copied here first
    uint32_t up_capacity = 0;    // bytes it holds; grows to the largest draw and stays
    WebGlTexture* texture = nullptr;  // the GPU copy bound on stage 0, or null
    uint32_t dirty = ~0u;        // DIRTY_* bits of webgl_device.cpp
    bool context_lost = false;      // since the loss, until the reset after it
    bool context_restored = false;  // the browser gave the context back: the reset may run

    void apply_all() override;
    int32_t apply_render_state(uint32_t state) override;
    int32_t apply_stage_state(uint32_t type) override;
    int32_t apply_light(uint32_t index) override;
    int32_t apply_light_enable(uint32_t index) override;
    int32_t apply_material() override;
    int32_t apply_transform(uint32_t which) override;
    int32_t apply_texture() override;
    int32_t apply_vertex_format() override;
    int32_t clear(uint32_t rect_count, const GfxRect* rects, uint32_t flags, uint32_t colour, float z,
                  uint32_t stencil) override;
    int32_t begin_scene() override;
    int32_t end_scene() override;
    int32_t present(const GfxRect* source, const GfxRect* dest, void* dest_window, const void* dirty_region) override;
    int32_t cooperative_level() override;
    int32_t reset(const GfxPresentParams& params) override;
    bool simulate_loss() override;
    int32_t draw_primitive_up(uint32_t primitive_type, uint32_t primitive_count, uint32_t vertex_count,
                              const void* vertices, uint32_t stride) override;
    int32_t draw_mesh_subset(Mesh* mesh, uint32_t subset, uint32_t first_triangle, uint32_t triangle_count) override;
    int32_t read_frame(uint8_t* rgba, uint32_t width, uint32_t height) override;
    int32_t create_font(const GfxLogFont& log_font, GfxFont** out) override;
    void upload_texture(Texture& texture) override;
    void upload_mesh(Mesh& mesh) override;
    void release_texture(Texture& texture) override;
    void release_mesh(Mesh& mesh) override;
    void destroy() override;

    // Everything is put on WebGL again before the next draw (after the text drew with its own).
    void invalidate() { dirty = ~0u; }
    // The context is gone: every GL name of the device, its copies and its fonts is let go (while
    // the context is lost that costs WebGL nothing and reports nothing), and the copies are
    // marked for the reset to make again.
    void lose();
};

// The fonts' GL objects (program, atlas texture, vertex buffer): let go at a loss, made again
// from the atlas the font keeps at the reset after it. false, with the cause on stderr, when
// they cannot be made.
void webgl_font_drop(GfxFont* font);
bool webgl_font_remake(GfxFont* font);

// Compiles and links a program from GLSL ES 1.00 sources with the attribute locations given
// (null-terminated list, location = index); 0 with the log on stderr on failure.
GLuint webgl_link_program(const char* vertex_source, const char* fragment_source, const char* const* attributes);
