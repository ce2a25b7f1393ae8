// Inside the OpenGL device: the records behind GfxSystem / GfxDevice / GfxFont and the GL entry
// points loaded at device creation. For platform/gl only.
#pragma once

#include <SDL.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <vector>

#include "platform/device/device.h"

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

inline constexpr int GL_MAX_DEVICE_LIGHTS = 8;

struct GfxDevice {
    GfxSystem* system;
    SDL_GLContext context;
    GlFunctions gl;
    GfxPresentParams params;

    // The back buffer: an 800 x 600 frame buffer object that keeps the last frame after the
    // present (the copy swap effect), so the picture can be read back at any time. 0 when the
    // driver has none: drawing then goes straight to the window.
    GLuint frame_buffer;
    GLuint colour_buffer;
    GLuint depth_buffer;

    uint32_t render_state[256];
    uint32_t stage_state[32];
    GfxMatrix world, view, projection;
    GfxLight lights[GL_MAX_DEVICE_LIGHTS];
    bool light_set[GL_MAX_DEVICE_LIGHTS];
    GfxMaterial material;
    uint32_t fvf;
    GlTexture* texture;  // bound on stage 0, or null

    std::vector<GlTexture*> textures;  // every GPU copy made, released with the device
    std::vector<GlMesh*> meshes;
};

// The one device alive (the release hooks find it here).
extern GfxDevice* gl_live_device;
