// Inside the OpenGL device: the records behind GfxSystem / GfxDevice / GfxFont and the GL entry
// points loaded at device creation. For platform/gl only.
#pragma once

#include <SDL.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <vector>

#include "platform/device/device_backend.h"

struct Mesh;
struct Texture;

struct GfxSystem {
    SDL_Window* window;
};

// GPU copy of a texture (Texture::gpu_data points here).
struct GlTexture {
    Texture* owner;
    GLuint name;
    GLint min_filter;  // filters last applied to it
    GLint mag_filter;
};

// GPU copy of a mesh: its vertices, and its triangles' indices grouped by subset.
struct GlMesh {
    Mesh* owner;
    GLuint vertex_buffer;
    GLuint index_buffer;
};

struct GlFunctions {
    PFNGLGENBUFFERSPROC gen_buffers;
    PFNGLBINDBUFFERPROC bind_buffer;
    PFNGLBUFFERDATAPROC buffer_data;
    PFNGLDELETEBUFFERSPROC delete_buffers;
    PFNGLGENFRAMEBUFFERSPROC gen_framebuffers;
    PFNGLBINDFRAMEBUFFERPROC bind_framebuffer;
    PFNGLDELETEFRAMEBUFFERSPROC delete_framebuffers;
    PFNGLGENRENDERBUFFERSPROC gen_renderbuffers;
    PFNGLBINDRENDERBUFFERPROC bind_renderbuffer;
    PFNGLDELETERENDERBUFFERSPROC delete_renderbuffers;
    PFNGLRENDERBUFFERSTORAGEPROC renderbuffer_storage;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC framebuffer_renderbuffer;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC check_framebuffer_status;
    PFNGLBLITFRAMEBUFFERPROC blit_framebuffer;
    PFNGLCLIPCONTROLPROC clip_control;  // null: the projection is adjusted instead
};

// The GL back end of the device front-end (platform/device/device_backend.h).
struct GlDevice final : GfxDevice {
    GfxSystem* system = nullptr;
    SDL_GLContext context = nullptr;
    GlFunctions gl{};

    // The back buffer: an 800 x 600 frame buffer object that keeps the last frame after the
    // present (the copy swap effect), so the picture can be read back at any time. 0 when the
    // driver has none: drawing then goes straight to the window.
    GLuint frame_buffer = 0;
    GLuint colour_buffer = 0;
    GLuint depth_buffer = 0;

    GlTexture* texture = nullptr;  // the GPU copy bound on stage 0, or null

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
    int32_t reset(const GfxPresentParams& params) override;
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
};
