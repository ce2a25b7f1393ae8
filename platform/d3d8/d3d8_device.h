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
    HMODULE library;  // d3d8.dll, loaded by graphics_system_create
    IDirect3D8* d3d;
};

// GPU copy of a mesh: its vertices, and its triangles' indices grouped by subset, both in the
// managed pool (they survive a reset).
struct D3dMesh {
    Mesh* owner;
    IDirect3DVertexBuffer8* vertex_buffer;
    IDirect3DIndexBuffer8* index_buffer;
};

// GPU copy of a texture, managed pool, every mip level uploaded.
struct D3dTexture {
    Texture* owner;
    IDirect3DTexture8* texture;
};

// The Direct3D 8 back end of the device front-end (platform/device/device_backend.h).
struct D3dDevice final : GfxDevice {
    GfxSystem* system = nullptr;
    IDirect3DDevice8* device = nullptr;
    D3DPRESENT_PARAMETERS present_params{};
    D3dTexture* texture = nullptr;  // the GPU copy bound on stage 0, or null

    std::vector<D3dTexture*> textures;  // every GPU copy made, released with the device
    std::vector<D3dMesh*> meshes;

    bool simulate_loss = false;  // tests: the next present reports a lost device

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
    void release_texture(Texture& texture) override;
    void release_mesh(Mesh& mesh) override;
    void destroy() override;
};

// Fonts hold a default-pool vertex buffer: released before a reset, made again after it.
void font_release_default_pool(GfxFont* font);
bool font_restore_default_pool(GfxFont* font);

// Tests: makes the next device_present report GFX_ERR_DEVICE_LOST as the system does when the
// device is lost, so the reset path runs for real under a display that never loses it.
void d3d_device_simulate_loss(GfxDevice* device);
// Tests: the face GDI gave the font (empty for a null font), and a character's advance in pixels.
const char* d3d_font_face(const GfxFont* font);
int d3d_font_advance(const GfxFont* font, char c);
