// Inside the Direct3D 8 device: the records behind GfxSystem / GfxDevice / GfxFont. For
// platform/d3d8 and its tests only.
#pragma once

#include <windows.h>
#include <d3d8.h>

#include <cstdint>
#include <vector>

#include "platform/device/device.h"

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

inline constexpr int D3D_MAX_DEVICE_LIGHTS = 8;

struct GfxDevice {
    GfxSystem* system;
    IDirect3DDevice8* device;
    GfxPresentParams params;
    D3DPRESENT_PARAMETERS present;

    // What the caller set, kept so that the state survives a reset (Reset returns every state
    // to the device's defaults) and so text drawing can put back what it changed.
    uint32_t render_state[256];
    uint32_t stage_state[32];
    bool render_state_set[256];
    bool stage_state_set[32];
    GfxMatrix world, view, projection;
    GfxLight lights[D3D_MAX_DEVICE_LIGHTS];
    bool light_set[D3D_MAX_DEVICE_LIGHTS];
    bool light_enabled[D3D_MAX_DEVICE_LIGHTS];
    GfxMaterial material;
    bool material_set;
    uint32_t fvf;
    D3dTexture* texture;  // bound on stage 0, or null

    std::vector<D3dTexture*> textures;  // every GPU copy made, released with the device
    std::vector<D3dMesh*> meshes;
    std::vector<GfxFont*> fonts;        // their default-pool buffers go and come with a reset

    bool simulate_loss;  // tests: the next present reports a lost device
};

// The one device alive (the release hooks find it here).
extern GfxDevice* d3d_live_device;

// Fonts hold a default-pool vertex buffer: released before a reset, made again after it.
void font_release_default_pool(GfxFont* font);
bool font_restore_default_pool(GfxFont* font);
// The device is going: the font lets go of everything it made on it and draws nothing after.
void font_device_gone(GfxFont* font);

// Tests: makes the next device_present report GFX_ERR_DEVICE_LOST as the system does when the
// device is lost, so the reset path runs for real under a display that never loses it.
void d3d_device_simulate_loss(GfxDevice* device);
// Tests: the face GDI gave the font (empty for a null font), and a character's advance in pixels.
const char* d3d_font_face(const GfxFont* font);
int d3d_font_advance(const GfxFont* font, char c);
