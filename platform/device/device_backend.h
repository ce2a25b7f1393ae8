// Inside the graphics device: the front-end every implementation shares, and the back-end
// interface each implementation fills in. For platform/ device implementations and their tests
// only; the layers above see platform/device/device.h alone.
//
// The front-end (device_front.cpp) implements the device and font functions of the contract. It
// checks the arguments, keeps the state mirror (what the caller set, starting from the one
// default-state table), the live device and the release hooks, and then asks the back end to
// apply the change. A back end (OpenGL, Direct3D 8, the recording device, ...) derives from
// GfxDevice and GfxFont, applies state, uploads, draws, presents and reads back; it never sees a
// null pointer or an out-of-range argument. Its graphics_system_* functions make the back-end
// device and hand it to gfx_device_start.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/device/device.h"

struct Mesh;
struct Texture;

inline constexpr uint32_t GFX_RENDER_STATES = 256;  // render state ids run below this
inline constexpr uint32_t GFX_STAGE_STATES = 32;    // texture stage state ids run below this
inline constexpr uint32_t GFX_TEXTURE_STAGES = 8;   // stages a caller may name; stage 0 is drawn
inline constexpr uint32_t GFX_MAX_LIGHTS = 8;

// The device's state as the caller's calls left it. `known` marks the states the device holds a
// value for (the default table's and every one set since): a back end applies those after a
// start or a reset, and leaves the others at its own defaults.
struct GfxStateMirror {
    uint32_t render_state[GFX_RENDER_STATES];
    bool render_state_known[GFX_RENDER_STATES];
    uint32_t stage_state[GFX_STAGE_STATES];  // stage 0
    bool stage_state_known[GFX_STAGE_STATES];
    GfxMatrix world, view, projection;
    GfxLight lights[GFX_MAX_LIGHTS];
    bool light_set[GFX_MAX_LIGHTS];
    bool light_enabled[GFX_MAX_LIGHTS];
    GfxMaterial material;
    uint32_t fvf;      // vertex format of draws from memory; 0 until set
    Texture* texture;  // bound on stage 0, or null; one without levels draws as none
};

// The state a device starts in, and returns to after a reset, for these presentation parameters.
void gfx_default_state(const GfxPresentParams& params, GfxStateMirror* out);

struct GfxFont;

struct GfxDevice {
    GfxPresentParams params{};
    GfxStateMirror state{};
    std::vector<GfxFont*> fonts;  // alive on this device

    GfxDevice() = default;
    GfxDevice(const GfxDevice&) = delete;
    GfxDevice& operator=(const GfxDevice&) = delete;
    virtual ~GfxDevice() = default;

    // Puts the whole mirror (every known state, transforms, lights, material, format, texture)
    // on the device: after the start and after a reset.
    virtual void apply_all() = 0;
    // One change, already in the mirror.
    virtual int32_t apply_render_state(uint32_t state) = 0;
    virtual int32_t apply_stage_state(uint32_t type) = 0;
    virtual int32_t apply_light(uint32_t index) = 0;
    virtual int32_t apply_light_enable(uint32_t index) = 0;
    virtual int32_t apply_material() = 0;
    virtual int32_t apply_transform(uint32_t which) = 0;
    // state.texture changed (it may be null); a first use makes the GPU copy (Texture::gpu_data).
    virtual int32_t apply_texture() = 0;
    virtual int32_t apply_vertex_format() = 0;

    virtual int32_t clear(uint32_t rect_count, const GfxRect* rects, uint32_t flags, uint32_t colour, float z,
                          uint32_t stencil) = 0;
    virtual int32_t begin_scene() = 0;
    virtual int32_t end_scene() = 0;
    virtual int32_t present(const GfxRect* source, const GfxRect* dest, void* dest_window,
                            const void* dirty_region) = 0;
    // The cooperative level of device_test_cooperative_level. A device that is never lost
    // keeps this answer.
    virtual int32_t cooperative_level() { return GFX_OK; }
    // Before a reset: unbind every vertex stream, the indices and the texture of every stage, so
    // that nothing the device made holds a reference through a binding. A device without
    // references through bindings keeps this one, which does nothing.
    virtual void unbind_all() {}
    // Called after unbind_all. On success the front-end takes the new parameters and calls
    // apply_all, which binds the mirror's texture again.
    virtual int32_t reset(const GfxPresentParams& params) = 0;
    // vertex_count is what primitive_count of primitive_type needs; the stride holds state.fvf.
    virtual int32_t draw_primitive_up(uint32_t primitive_type, uint32_t primitive_count, uint32_t vertex_count,
                                      const void* vertices, uint32_t stride) = 0;
    // triangle_count 0: a subset the mesh does not have, or an empty one (nothing to draw).
    virtual int32_t draw_mesh_subset(Mesh* mesh, uint32_t subset, uint32_t first_triangle,
                                     uint32_t triangle_count) = 0;
    // width and height are the back buffer's.
    virtual int32_t read_frame(uint8_t* rgba, uint32_t width, uint32_t height) = 0;
    // The font's record is made by the back end; *out stays null on failure.
    virtual int32_t create_font(const GfxLogFont& log_font, GfxFont** out) = 0;
    // The CPU-side object is being freed: let go of its GPU copy.
    virtual void release_texture(Texture& texture) = 0;
    virtual void release_mesh(Mesh& mesh) = 0;
    // Frees the device; every font has been told it is gone.
    virtual void destroy() { delete this; }
};

struct GfxFont {
    GfxDevice* device = nullptr;  // null once the device is released

    GfxFont() = default;
    GfxFont(const GfxFont&) = delete;
    GfxFont& operator=(const GfxFont&) = delete;
    virtual ~GfxFont() = default;

    // Returns the height drawn in pixels; the device's state is as it was afterwards.
    virtual int32_t draw(const char* text, int32_t count, const GfxRect& rect, uint32_t format,
                         uint32_t colour) = 0;
    // The device is going: let go of everything made on it.
    virtual void device_gone() = 0;
    virtual void destroy() { delete this; }
};

// ---- for the back ends' graphics_system_create_device ----

// The arguments of a creation: GFX_OK, or GFX_ERR_INVALID_CALL (*device_out emptied first) for a
// null pointer or a back buffer of no size or over 8192 pixels a side, GFX_ERR_NOT_AVAILABLE while
// a device lives.
int32_t gfx_check_create(const GfxSystem* system, const GfxPresentParams* params, GfxDevice** device_out);
// Takes a made device: its parameters, the default state applied, the release hooks; it becomes
// the live device. Returns GFX_OK.
int32_t gfx_device_start(GfxDevice* device, const GfxPresentParams& params);
// The device alive, or null.
GfxDevice* gfx_live_device();
// Tests of the recording device only: forgets the live device without releasing it.
void gfx_forget_live_device();
