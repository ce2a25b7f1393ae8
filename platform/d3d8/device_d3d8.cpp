// The Direct3D 8 device: the contract of platform/device/device.h passed through to the
// fixed-function pipeline it was modelled on. Matrices, light, material and state values have
// the family's own layout and numbering, so they go across unchanged; what differs from the
// other devices is the CPU-side data (textures and meshes), copied into the managed pool on
// first use, and the lost device, which only this one ever reports.

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/d3d8/d3d8_device.h"
#include "platform/image/texture.h"
#include "platform/mesh/mesh.h"
#include "platform/win32/win32_window.h"

GfxDevice* d3d_live_device = nullptr;

namespace {

using CreateFunction = IDirect3D8*(WINAPI*)(UINT);

static_assert(sizeof(GfxMatrix) == sizeof(D3DMATRIX), "matrices go across unchanged");
static_assert(sizeof(GfxLight) == sizeof(D3DLIGHT8), "lights go across unchanged");
static_assert(sizeof(GfxMaterial) == sizeof(D3DMATERIAL8), "materials go across unchanged");
static_assert(sizeof(GfxRect) == sizeof(RECT), "rectangles go across unchanged");
static_assert(sizeof(MeshVertex) == 32, "mesh vertices are position, normal, uv");

constexpr DWORD MESH_FVF = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;

const char* attempt_name(uint32_t type, uint32_t flags) {
    if (type == GFX_DEVTYPE_REF) return "the reference device";
    return (flags & GFX_CREATE_HARDWARE_VERTEXPROCESSING) ? "the hardware device with hardware vertex processing"
                                                          : "the hardware device with software vertex processing";
}

void fill_present(const GfxPresentParams& p, D3DPRESENT_PARAMETERS* out) {
    *out = D3DPRESENT_PARAMETERS{};
    out->BackBufferWidth = p.back_buffer_width;
    out->BackBufferHeight = p.back_buffer_height;
    out->BackBufferFormat = static_cast<D3DFORMAT>(p.back_buffer_format);
    out->BackBufferCount = p.back_buffer_count;
    out->MultiSampleType = static_cast<D3DMULTISAMPLE_TYPE>(p.multi_sample_type);
    out->SwapEffect = static_cast<D3DSWAPEFFECT>(p.swap_effect);
    out->hDeviceWindow = static_cast<HWND>(p.device_window);
    out->Windowed = p.windowed;
    out->EnableAutoDepthStencil = p.enable_auto_depth_stencil;
    out->AutoDepthStencilFormat = static_cast<D3DFORMAT>(p.auto_depth_stencil_format);
    out->Flags = p.flags;
    out->FullScreen_RefreshRateInHz = p.full_screen_refresh_rate_hz;
    out->FullScreen_PresentationInterval = p.full_screen_presentation_interval;
}

// The device's defaults, as the state record starts: what text drawing puts back when the
// caller never set a state.
void set_default_shadow(GfxDevice* d) {
    std::memset(d->render_state, 0, sizeof d->render_state);
    std::memset(d->stage_state, 0, sizeof d->stage_state);
    std::memset(d->render_state_set, 0, sizeof d->render_state_set);
    std::memset(d->stage_state_set, 0, sizeof d->stage_state_set);
    d->render_state[GFX_RS_ZENABLE] = d->params.enable_auto_depth_stencil ? GFX_ZB_TRUE : GFX_ZB_FALSE;
    d->render_state[GFX_RS_ZWRITEENABLE] = 1;
    d->render_state[GFX_RS_CULLMODE] = GFX_CULL_CCW;
    d->render_state[GFX_RS_ZFUNC] = GFX_CMP_LESSEQUAL;
    d->render_state[GFX_RS_ALPHAFUNC] = GFX_CMP_ALWAYS;
    d->render_state[GFX_RS_SRCBLEND] = GFX_BLEND_ONE;
    d->render_state[GFX_RS_DESTBLEND] = GFX_BLEND_ZERO;
    d->render_state[GFX_RS_LIGHTING] = 1;
    d->stage_state[GFX_TSS_COLOROP] = GFX_TOP_MODULATE;
    d->stage_state[GFX_TSS_COLORARG1] = GFX_TA_TEXTURE;
    d->stage_state[GFX_TSS_COLORARG2] = GFX_TA_CURRENT;
    d->stage_state[GFX_TSS_ALPHAOP] = GFX_TOP_SELECTARG1;
    d->stage_state[GFX_TSS_ALPHAARG1] = GFX_TA_TEXTURE;
    d->stage_state[GFX_TSS_ALPHAARG2] = GFX_TA_CURRENT;
    d->stage_state[GFX_TSS_MAGFILTER] = GFX_TEXF_POINT;
    d->stage_state[GFX_TSS_MINFILTER] = GFX_TEXF_POINT;
    d->stage_state[GFX_TSS_MIPFILTER] = GFX_TEXF_NONE;
    matrix_identity(&d->world);
    matrix_identity(&d->view);
    matrix_identity(&d->projection);
    std::memset(d->lights, 0, sizeof d->lights);
    std::memset(d->light_set, 0, sizeof d->light_set);
    std::memset(d->light_enabled, 0, sizeof d->light_enabled);
    std::memset(&d->material, 0, sizeof d->material);
    d->material_set = false;
    d->fvf = 0;
    d->texture = nullptr;
}

// After a reset every state is the device's default again: put back what the caller set.
void reapply_state(GfxDevice* d) {
    IDirect3DDevice8* dev = d->device;
    for (uint32_t s = 0; s < 256; s++)
        if (d->render_state_set[s]) dev->SetRenderState(static_cast<D3DRENDERSTATETYPE>(s), d->render_state[s]);
    for (uint32_t s = 0; s < 32; s++)
        if (d->stage_state_set[s])
            dev->SetTextureStageState(0, static_cast<D3DTEXTURESTAGESTATETYPE>(s), d->stage_state[s]);
    dev->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&d->world));
    dev->SetTransform(D3DTS_VIEW, reinterpret_cast<const D3DMATRIX*>(&d->view));
    dev->SetTransform(D3DTS_PROJECTION, reinterpret_cast<const D3DMATRIX*>(&d->projection));
    for (int i = 0; i < D3D_MAX_DEVICE_LIGHTS; i++) {
        if (d->light_set[i]) dev->SetLight(static_cast<DWORD>(i), reinterpret_cast<const D3DLIGHT8*>(&d->lights[i]));
        if (d->light_enabled[i]) dev->LightEnable(static_cast<DWORD>(i), TRUE);
    }
    if (d->material_set) dev->SetMaterial(reinterpret_cast<const D3DMATERIAL8*>(&d->material));
    if (d->fvf != 0) dev->SetVertexShader(d->fvf);
    dev->SetTexture(0, d->texture != nullptr ? d->texture->texture : nullptr);
}

// ---- textures and meshes ----

D3dTexture* upload_texture(GfxDevice* d, Texture* texture) {
    const TextureLevel& top = texture->levels[0];
    IDirect3DTexture8* t = nullptr;
    const UINT levels = static_cast<UINT>(texture->levels.size());
    HRESULT hr = d->device->CreateTexture(static_cast<UINT>(top.width), static_cast<UINT>(top.height), levels, 0,
                                          D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t);
    if (FAILED(hr)) {
        std::fprintf(stderr, "graphics: a %dx%d texture cannot be made (0x%08lx)\n", top.width, top.height,
                     static_cast<unsigned long>(hr));
        return nullptr;
    }
    const UINT made = t->GetLevelCount();
    for (UINT i = 0; i < made && i < levels; i++) {
        const TextureLevel& l = texture->levels[i];
        D3DLOCKED_RECT locked;
        if (FAILED(t->LockRect(i, &locked, nullptr, 0))) continue;
        for (int y = 0; y < l.height; y++) {
            const uint8_t* src = &l.rgba[static_cast<size_t>(y) * l.width * 4];
            auto* dst = static_cast<uint8_t*>(locked.pBits) + static_cast<ptrdiff_t>(y) * locked.Pitch;
            // A8R8G8B8 is B, G, R, A in memory.
            for (int x = 0; x < l.width; x++) {
                dst[x * 4 + 0] = src[x * 4 + 2];
                dst[x * 4 + 1] = src[x * 4 + 1];
                dst[x * 4 + 2] = src[x * 4 + 0];
                dst[x * 4 + 3] = src[x * 4 + 3];
            }
        }
        t->UnlockRect(i);
    }
    auto* record = new D3dTexture{texture, t};
    texture->gpu_data = record;
    d->textures.push_back(record);
    return record;
}

void delete_texture_record(GfxDevice* d, D3dTexture* t) {
    if (d != nullptr) {
        if (d->texture == t) {
            d->texture = nullptr;
            d->device->SetTexture(0, nullptr);
        }
        d->textures.erase(std::remove(d->textures.begin(), d->textures.end(), t), d->textures.end());
    }
    if (t->texture != nullptr) t->texture->Release();
    t->owner->gpu_data = nullptr;
    delete t;
}

D3dMesh* upload_mesh(GfxDevice* d, Mesh* mesh) {
    const UINT vertex_bytes = static_cast<UINT>(mesh->vertices.size() * sizeof(MeshVertex));
    // Indices in subset order: subset i is one contiguous run starting at subset_first[i].
    std::vector<uint16_t> grouped;
    grouped.reserve(mesh->subset_triangles.size() * 3);
    const size_t triangles = mesh->indices.size() / 3;
    for (uint32_t t : mesh->subset_triangles) {
        if (t >= triangles) continue;  // a broken subset table draws what it can
        grouped.push_back(mesh->indices[t * 3 + 0]);
        grouped.push_back(mesh->indices[t * 3 + 1]);
        grouped.push_back(mesh->indices[t * 3 + 2]);
    }
    if (grouped.empty()) return nullptr;
    const UINT index_bytes = static_cast<UINT>(grouped.size() * sizeof(uint16_t));
    auto* m = new D3dMesh{mesh, nullptr, nullptr};
    if (FAILED(d->device->CreateVertexBuffer(vertex_bytes, D3DUSAGE_WRITEONLY, MESH_FVF, D3DPOOL_MANAGED,
                                             &m->vertex_buffer)) ||
        FAILED(d->device->CreateIndexBuffer(index_bytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED,
                                            &m->index_buffer))) {
        std::fprintf(stderr, "graphics: buffers for a mesh of %zu vertices cannot be made\n", mesh->vertices.size());
        if (m->vertex_buffer) m->vertex_buffer->Release();
        delete m;
        return nullptr;
    }
    BYTE* bytes = nullptr;
    if (SUCCEEDED(m->vertex_buffer->Lock(0, vertex_bytes, &bytes, 0))) {
        std::memcpy(bytes, mesh->vertices.data(), vertex_bytes);
        m->vertex_buffer->Unlock();
    }
    if (SUCCEEDED(m->index_buffer->Lock(0, index_bytes, &bytes, 0))) {
        std::memcpy(bytes, grouped.data(), index_bytes);
        m->index_buffer->Unlock();
    }
    mesh->gpu_data = m;
    d->meshes.push_back(m);
    return m;
}

void delete_mesh_record(GfxDevice* d, D3dMesh* m) {
    if (d != nullptr) d->meshes.erase(std::remove(d->meshes.begin(), d->meshes.end(), m), d->meshes.end());
    if (m->vertex_buffer) m->vertex_buffer->Release();
    if (m->index_buffer) m->index_buffer->Release();
    m->owner->gpu_data = nullptr;
    delete m;
}

void texture_hook(Texture& texture) {
    if (texture.gpu_data) delete_texture_record(d3d_live_device, static_cast<D3dTexture*>(texture.gpu_data));
}

void mesh_hook(Mesh& mesh) {
    if (mesh.gpu_data) delete_mesh_record(d3d_live_device, static_cast<D3dMesh*>(mesh.gpu_data));
}

}  // namespace

// ---- the graphics object ----

GfxSystem* graphics_system_create(uint32_t sdk_version) {
    HMODULE library = LoadLibraryA("d3d8.dll");
    if (library == nullptr) {
        std::fprintf(stderr, "graphics: d3d8.dll cannot be loaded (error %lu)\n", GetLastError());
        return nullptr;
    }
    auto create = reinterpret_cast<CreateFunction>(reinterpret_cast<void*>(GetProcAddress(library, "Direct3DCreate8")));
    if (create == nullptr) {
        std::fprintf(stderr, "graphics: d3d8.dll has no Direct3DCreate8\n");
        FreeLibrary(library);
        return nullptr;
    }
    IDirect3D8* d3d = create(sdk_version);
    if (d3d == nullptr) {
        std::fprintf(stderr, "graphics: Direct3DCreate8(%u) gave no Direct3D object\n", sdk_version);
        FreeLibrary(library);
        return nullptr;
    }
    return new GfxSystem{library, d3d};
}

int32_t graphics_system_display_mode(GfxSystem* system, uint32_t adapter, GfxDisplayMode* out) {
    if (system == nullptr || out == nullptr) return GFX_ERR_INVALID_CALL;
    D3DDISPLAYMODE mode = {};
    const HRESULT hr = system->d3d->GetAdapterDisplayMode(adapter, &mode);
    if (FAILED(hr)) return hr;
    *out = GfxDisplayMode{mode.Width, mode.Height, mode.RefreshRate, static_cast<uint32_t>(mode.Format)};
    return GFX_OK;
}

int32_t graphics_system_create_device(GfxSystem* system, uint32_t adapter, uint32_t device_type,
                                      uint32_t behaviour_flags, GfxPresentParams* params, GfxDevice** device_out) {
    if (device_out != nullptr) *device_out = nullptr;
    if (system == nullptr || params == nullptr || device_out == nullptr) return GFX_ERR_INVALID_CALL;
    HWND window = platform_win32_window();
    if (window == nullptr) {
        std::fprintf(stderr, "graphics: no main window for %s\n", attempt_name(device_type, behaviour_flags));
        return GFX_ERR_INVALID_CALL;
    }
    D3DPRESENT_PARAMETERS present;
    fill_present(*params, &present);
    IDirect3DDevice8* device = nullptr;
    const HRESULT hr = system->d3d->CreateDevice(adapter, static_cast<D3DDEVTYPE>(device_type), window,
                                                 behaviour_flags, &present, &device);
    if (FAILED(hr)) {
        std::fprintf(stderr, "graphics: %s cannot be created (0x%08lx)\n", attempt_name(device_type, behaviour_flags),
                     static_cast<unsigned long>(hr));
        return hr;
    }
    auto* d = new GfxDevice{};
    d->system = system;
    d->device = device;
    d->params = *params;
    d->present = present;
    d->textures.reserve(64);
    d->meshes.reserve(16);
    d->fonts.reserve(4);
    set_default_shadow(d);
    d3d_live_device = d;
    texture_gpu_release_hook = texture_hook;
    mesh_gpu_release_hook = mesh_hook;
    *device_out = d;
    return GFX_OK;
}

void graphics_system_release(GfxSystem* system) {
    if (system == nullptr) return;
    system->d3d->Release();
    // d3d8.dll stays loaded: the driver behind it may still run threads of its own until exit.
    delete system;
}

// ---- device ----

int32_t device_set_render_state(GfxDevice* d, uint32_t state, uint32_t value) {
    if (d == nullptr || state >= 256) return GFX_ERR_INVALID_CALL;
    d->render_state[state] = value;
    d->render_state_set[state] = true;
    return d->device->SetRenderState(static_cast<D3DRENDERSTATETYPE>(state), value);
}

int32_t device_set_texture_stage_state(GfxDevice* d, uint32_t stage, uint32_t type, uint32_t value) {
    if (d == nullptr || type >= 32) return GFX_ERR_INVALID_CALL;
    if (stage != 0) return GFX_OK;  // one stage only
    d->stage_state[type] = value;
    d->stage_state_set[type] = true;
    return d->device->SetTextureStageState(0, static_cast<D3DTEXTURESTAGESTATETYPE>(type), value);
}

int32_t device_set_light(GfxDevice* d, uint32_t index, const GfxLight* light) {
    if (d == nullptr || light == nullptr || index >= D3D_MAX_DEVICE_LIGHTS) return GFX_ERR_INVALID_CALL;
    d->lights[index] = *light;
    d->light_set[index] = true;
    return d->device->SetLight(index, reinterpret_cast<const D3DLIGHT8*>(light));
}

int32_t device_light_enable(GfxDevice* d, uint32_t index, int32_t enable) {
    if (d == nullptr || index >= D3D_MAX_DEVICE_LIGHTS) return GFX_ERR_INVALID_CALL;
    d->light_enabled[index] = enable != 0;
    return d->device->LightEnable(index, enable ? TRUE : FALSE);
}

int32_t device_set_material(GfxDevice* d, const GfxMaterial* material) {
    if (d == nullptr || material == nullptr) return GFX_ERR_INVALID_CALL;
    d->material = *material;
    d->material_set = true;
    return d->device->SetMaterial(reinterpret_cast<const D3DMATERIAL8*>(material));
}

int32_t device_set_transform(GfxDevice* d, uint32_t which, const GfxMatrix* matrix) {
    if (d == nullptr || matrix == nullptr) return GFX_ERR_INVALID_CALL;
    switch (which) {
        case GFX_TS_WORLD: d->world = *matrix; break;
        case GFX_TS_VIEW: d->view = *matrix; break;
        case GFX_TS_PROJECTION: d->projection = *matrix; break;
        default: return GFX_ERR_INVALID_CALL;
    }
    return d->device->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(which), reinterpret_cast<const D3DMATRIX*>(matrix));
}

int32_t device_clear(GfxDevice* d, uint32_t rect_count, const GfxRect* rects, uint32_t flags, uint32_t colour,
                     float z, uint32_t stencil) {
    if (d == nullptr) return GFX_ERR_INVALID_CALL;
    // D3DRECT and our rectangle are the same four 32-bit edges.
    static_assert(sizeof(D3DRECT) == sizeof(GfxRect), "clear rectangles go across unchanged");
    // Without a stencil buffer (D16) asking to clear one is an invalid call.
    if (d->present.AutoDepthStencilFormat == D3DFMT_D16) flags &= ~GFX_CLEAR_STENCIL;
    return d->device->Clear(rect_count, reinterpret_cast<const D3DRECT*>(rects), flags, colour, z, stencil);
}

int32_t device_begin_scene(GfxDevice* d) { return d ? d->device->BeginScene() : GFX_ERR_INVALID_CALL; }
int32_t device_end_scene(GfxDevice* d) { return d ? d->device->EndScene() : GFX_ERR_INVALID_CALL; }

int32_t device_present(GfxDevice* d, const GfxRect* source, const GfxRect* dest, void* dest_window,
                       const void* dirty_region) {
    if (d == nullptr) return GFX_ERR_INVALID_CALL;
    if (d->simulate_loss) {
        d->simulate_loss = false;
        return GFX_ERR_DEVICE_LOST;
    }
    return d->device->Present(reinterpret_cast<const RECT*>(source), reinterpret_cast<const RECT*>(dest),
                              static_cast<HWND>(dest_window), static_cast<const RGNDATA*>(dirty_region));
}

// The lost-device path: while the device is still lost (another application holds the screen)
// TestCooperativeLevel says so and nothing can be done yet; once it may be reset, the
// default-pool resources are let go, the device is reset with the parameters, and the resources
// and the caller's state are made again. Managed textures and meshes survive by themselves.
int32_t device_reset(GfxDevice* d, GfxPresentParams* params) {
    if (d == nullptr || params == nullptr) return GFX_ERR_INVALID_CALL;
    const HRESULT level = d->device->TestCooperativeLevel();
    if (level == D3DERR_DEVICELOST) return GFX_ERR_DEVICE_LOST;
    for (GfxFont* font : d->fonts) font_release_default_pool(font);
    D3DPRESENT_PARAMETERS present;
    fill_present(*params, &present);
    const HRESULT hr = d->device->Reset(&present);
    if (FAILED(hr)) {
        std::fprintf(stderr, "graphics: the device reset failed (0x%08lx)\n", static_cast<unsigned long>(hr));
        return hr;
    }
    d->params = *params;
    d->present = present;
    bool restored = true;
    for (GfxFont* font : d->fonts) restored = font_restore_default_pool(font) && restored;
    reapply_state(d);
    return restored ? GFX_OK : GFX_ERR_OUT_OF_MEMORY;
}

int32_t device_set_texture(GfxDevice* d, uint32_t stage, Texture* texture) {
    if (d == nullptr) return GFX_ERR_INVALID_CALL;
    if (stage != 0) return GFX_OK;
    if (texture == nullptr || texture->levels.empty()) {
        d->texture = nullptr;
        return d->device->SetTexture(0, nullptr);
    }
    auto* t = static_cast<D3dTexture*>(texture->gpu_data);
    if (t == nullptr) t = upload_texture(d, texture);
    d->texture = t;
    return d->device->SetTexture(0, t != nullptr ? t->texture : nullptr);
}

int32_t device_set_vertex_shader(GfxDevice* d, uint32_t fvf) {
    if (d == nullptr) return GFX_ERR_INVALID_CALL;
    d->fvf = fvf;
    return d->device->SetVertexShader(fvf);
}

int32_t device_draw_primitive_up(GfxDevice* d, uint32_t primitive_type, uint32_t primitive_count,
                                 const void* vertices, uint32_t stride) {
    if (d == nullptr || vertices == nullptr) return GFX_ERR_INVALID_CALL;
    return d->device->DrawPrimitiveUP(static_cast<D3DPRIMITIVETYPE>(primitive_type), primitive_count, vertices,
                                      stride);
}

int32_t device_draw_mesh_subset(GfxDevice* d, Mesh* mesh, uint32_t subset) {
    if (d == nullptr || mesh == nullptr) return GFX_ERR_INVALID_CALL;
    if (subset >= mesh->subset_first.size() || subset >= mesh->subset_size.size()) return GFX_OK;
    const uint32_t count = mesh->subset_size[subset];
    if (count == 0 || mesh->vertices.empty()) return GFX_OK;
    auto* m = static_cast<D3dMesh*>(mesh->gpu_data);
    if (m == nullptr) m = upload_mesh(d, mesh);
    if (m == nullptr) return GFX_ERR_OUT_OF_MEMORY;
    IDirect3DDevice8* dev = d->device;
    dev->SetVertexShader(MESH_FVF);
    dev->SetStreamSource(0, m->vertex_buffer, sizeof(MeshVertex));
    dev->SetIndices(m->index_buffer, 0);
    const HRESULT hr = dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, static_cast<UINT>(mesh->vertices.size()),
                                                 mesh->subset_first[subset] * 3, count);
    // The caller's vertex format stays in force for its next draw from memory.
    if (d->fvf != 0) dev->SetVertexShader(d->fvf);
    return hr;
}

int32_t device_read_frame(GfxDevice* d, uint8_t* rgba, uint32_t width, uint32_t height) {
    if (d == nullptr || rgba == nullptr || width != d->params.back_buffer_width ||
        height != d->params.back_buffer_height) {
        return GFX_ERR_INVALID_CALL;
    }
    IDirect3DSurface8* back = nullptr;
    HRESULT hr = d->device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back);
    if (FAILED(hr)) return hr;
    D3DSURFACE_DESC desc;
    back->GetDesc(&desc);
    if (desc.Format != D3DFMT_X8R8G8B8 && desc.Format != D3DFMT_A8R8G8B8) {
        std::fprintf(stderr, "graphics: a back buffer of format %d cannot be read back\n", static_cast<int>(desc.Format));
        back->Release();
        return GFX_ERR_INVALID_CALL;
    }
    // The back buffer itself cannot be locked: copy it into a system-memory image first.
    IDirect3DSurface8* image = nullptr;
    hr = d->device->CreateImageSurface(width, height, desc.Format, &image);
    if (SUCCEEDED(hr)) hr = d->device->CopyRects(back, nullptr, 0, image, nullptr);
    back->Release();
    if (FAILED(hr)) {
        if (image) image->Release();
        return hr;
    }
    D3DLOCKED_RECT locked;
    hr = image->LockRect(&locked, nullptr, D3DLOCK_READONLY);
    if (FAILED(hr)) {
        image->Release();
        return hr;
    }
    for (uint32_t y = 0; y < height; y++) {
        const auto* src = static_cast<const uint8_t*>(locked.pBits) + static_cast<ptrdiff_t>(y) * locked.Pitch;
        uint8_t* dst = rgba + static_cast<size_t>(y) * width * 4;
        for (uint32_t x = 0; x < width; x++) {
            dst[x * 4 + 0] = src[x * 4 + 2];
            dst[x * 4 + 1] = src[x * 4 + 1];
            dst[x * 4 + 2] = src[x * 4 + 0];
            dst[x * 4 + 3] = 255;  // the picture is opaque, whatever blending left in the buffer
        }
    }
    image->UnlockRect();
    image->Release();
    return GFX_OK;
}

void device_release(GfxDevice* d) {
    if (d == nullptr) return;
    while (!d->textures.empty()) delete_texture_record(d, d->textures.back());
    while (!d->meshes.empty()) delete_mesh_record(d, d->meshes.back());
    for (GfxFont* font : d->fonts) font_device_gone(font);
    d->fonts.clear();
    d->device->Release();
    if (d3d_live_device == d) {
        d3d_live_device = nullptr;
        texture_gpu_release_hook = nullptr;
        mesh_gpu_release_hook = nullptr;
    }
    delete d;
}

void d3d_device_simulate_loss(GfxDevice* d) {
    if (d != nullptr) d->simulate_loss = true;
}
