// Inside the Direct3D 8 device: the records behind GfxSystem / GfxDevice / GfxFont. For
// platform/d3d8 and its tests only.
#pragma once

#include <windows.h>
#include <d3d8.h>

#include <cstdint>
#include <vector>

#include "platform/device/device_backend.h"

struct Mesh;
struct Texture;

struct GfxSystem {
    HMODULE library;  // d3d8.dll of the system folder, loaded by graphics_system_create
    IDirect3D8* d3d;
};

// GPU copy of a mesh: its vertices, and its triangles' indices grouped by subset, both in the
// managed pool (they survive a reset). A mesh whose buffers could not be made keeps a record
// with none: the failure is reported once and the mesh is not drawn, nor tried again.
struct D3dMesh {
    Mesh* owner;
    IDirect3DVertexBuffer8* vertex_buffer;
    IDirect3DIndexBuffer8* index_buffer;
};

// GPU copy of a texture, managed pool, every mip level uploaded. A texture that could not be
// made keeps a record with none: reported once, drawn as no texture, not tried again.
struct D3dTexture {
    Texture* owner;
    IDirect3DTexture8* texture;
};

// What the last reset found still held just before Reset was called: every count is 0 when the
// bindings and the default-pool resources were let go as they must be.
struct D3dResetCheck {
    uint32_t resets;            // Reset calls made so far
    uint32_t streams_bound;     // vertex streams still bound
    uint32_t indices_bound;     // 1 when an index buffer was still bound
    uint32_t textures_bound;    // stages with a texture still bound
    uint32_t default_pool_refs; // references left on default-pool resources after their release
};

// The Direct3D 8 back end of the device front-end (platform/device/device_backend.h).
struct D3dDevice final : GfxDevice {
    GfxSystem* system = nullptr;
    IDirect3DDevice8* device = nullptr;
    D3DPRESENT_PARAMETERS present_params{};
    D3dTexture* texture = nullptr;  // the GPU copy bound on stage 0, or null

    // Tests: a simulated loss. The next present reports it; then the cooperative level answers
    // lost `simulated_lost_checks` times, and may-be-reset until a reset.
    bool simulate_loss = false;
    bool simulated_lost = false;
    uint32_t simulated_lost_checks = 0;
    bool fail_uploads = false;  // tests: every texture and mesh creation fails as out of memory
    D3dResetCheck reset_check{};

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
    void unbind_all() override;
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

// Fonts hold a default-pool vertex buffer: released before a reset, made again after it. The
// release returns the references left on it (0 unless something still holds it).
ULONG font_release_default_pool(GfxFont* font);
bool font_restore_default_pool(GfxFont* font);

// Tests: makes the next device_present report GFX_ERR_DEVICE_LOST as the system does when the
// device is lost, so the reset path runs for real under a display that never loses it; the
// device then answers that it is lost `lost_checks` times before it may be reset.
void d3d_device_simulate_loss(GfxDevice* device, uint32_t lost_checks = 0);
// Tests: what the last reset found still held (see D3dResetCheck).
D3dResetCheck d3d_device_reset_check(const GfxDevice* device);
// Tests: every texture and mesh upload from now fails as the driver's out of memory would, or
// none does.
void d3d_device_fail_uploads(GfxDevice* device, bool fail);
// Tests: the face GDI gave the font (empty for a null font), and a character's advance in pixels.
const char* d3d_font_face(const GfxFont* font);
// Tests: the place of the font's face in the order of faces tried (0: the record as asked), -1
// for a null font.
int d3d_font_choice(const GfxFont* font);
// Tests: fonts made from now ask first for this face in this character set instead of the
// record's own (null: the record's own again).
void d3d_font_force_first_face(const char* face, int char_set);
int d3d_font_advance(const GfxFont* font, char c);
