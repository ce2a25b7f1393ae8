// Inside the graphics device: the front-end every implementation shares, and the back-end
// interface each implementation fills in. For platform/ device implementations and their tests
// only; the layers above see platform/device/device.h alone.
//
// The front-end (device_front.cpp) implements the device and font functions of the contract. It
// checks the arguments, keeps the state mirror (what the caller set, starting from the one
// default-state table), the live device, the release hooks and the lists of the textures and
// meshes that have GPU copies (each copy asked for on first use, and released with its object
// or with the device), and then asks the back end to apply the change. A back end (OpenGL,
// WebGL, Direct3D 8, the recording device) derives from GfxDevice and GfxFont, applies state,
// makes and frees the copies it is asked for, draws, presents and reads back; it never sees a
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

// Where the parts of a vertex drawn from memory lie, in the format's fixed order (position,
// normal, diffuse colour, texture coordinates): byte offsets, -1 for a part the format lacks.
// size is 0 for a format without a position.
struct GfxVertexLayout {
    uint32_t size;
    int32_t normal, colour, uv;
};
GfxVertexLayout gfx_vertex_layout(uint32_t fvf);

// A mesh's 16-bit indices in subset order, for its GPU copy: subset i is the one contiguous run
// of triangles starting at triangle subset_first[i], so one draw covers it. Entries of
// subset_triangles past the mesh's triangles are skipped (a broken table draws what it can).
// out is emptied first.
void gfx_group_indices(const Mesh& mesh, std::vector<uint16_t>& out);

struct GfxFont;

struct GfxDevice {
    GfxPresentParams params{};
    GfxStateMirror state{};
    std::vector<GfxFont*> fonts;  // alive on this device
    // The objects whose gpu_data holds a copy this device made, in the order they were made
    // (written by the front-end only).
    std::vector<Texture*> gpu_textures;
    std::vector<Mesh*> gpu_meshes;
    // Set by a back end whose loss took every GPU copy with it (a WebGL context the browser took
    // away): the reset that follows makes each copy of both lists again, from its object's own
    // data, before the state goes back on. Cleared by the front-end.
    bool copies_lost = false;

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
    // state.texture changed (it may be null). A texture with levels has had its upload_texture
    // by then; one whose gpu_data is still null draws as no texture.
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
    // Called after unbind_all. On success the front-end takes the new parameters, makes the
    // copies again when copies_lost says the loss took them, and calls apply_all, which binds
    // the mirror's texture again. A back end whose loss took its own objects (programs, buffers,
    // fonts' atlases) makes them again here.
    virtual int32_t reset(const GfxPresentParams& params) = 0;
    // Tests: the device goes through a loss as the system would cause it, and its end: what
    // the loss takes is gone, the next present reports the device lost, and the cooperative
    // level then says it may be reset. A device without such a loss answers false and stays as
    // it was.
    virtual bool simulate_loss() { return false; }
    // vertex_count is what primitive_count of primitive_type needs; the stride holds state.fvf.
    virtual int32_t draw_primitive_up(uint32_t primitive_type, uint32_t primitive_count, uint32_t vertex_count,
                                      const void* vertices, uint32_t stride) = 0;
    // triangle_count 0: a subset the mesh does not have, or an empty one (nothing to draw).
    // Otherwise the mesh has had its upload_mesh (gpu_data may still be null after a failure).
    virtual int32_t draw_mesh_subset(Mesh* mesh, uint32_t subset, uint32_t first_triangle,
                                     uint32_t triangle_count) = 0;
    // width and height are the back buffer's.
    virtual int32_t read_frame(uint8_t* rgba, uint32_t width, uint32_t height) = 0;
    // The font's record is made by the back end; *out stays null on failure.
    virtual int32_t create_font(const GfxLogFont& log_font, GfxFont** out) = 0;
    // First use of an object whose gpu_data is null: make its GPU copy and point gpu_data at it.
    // A back end may keep a record without a copy after a failure, so that it is not tried
    // again; leaving gpu_data null means the next use asks again. A mesh's indices go up in
    // subset order (gfx_group_indices).
    virtual void upload_texture(Texture& texture) = 0;
    virtual void upload_mesh(Mesh& mesh) = 0;
    // The object is being freed (called for every one freed while the device lives), or the
    // device is: let go of the copy in gpu_data, if there is one, and empty gpu_data.
    virtual void release_texture(Texture& texture) = 0;
    virtual void release_mesh(Mesh& mesh) = 0;
    // Frees the device; every font has been told it is gone and every GPU copy released.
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
