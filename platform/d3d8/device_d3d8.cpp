// The Direct3D 8 back end of the device: the front-end (platform/device/device_front.cpp) checks
// the calls and keeps the state; this file passes each change to the fixed-function pipeline.
// Matrices, light, material and state values have the pipeline's own layout and numbering, so
// they go across unchanged; what differs from the other back ends is the CPU-side data (textures
// and meshes), copied into the managed pool on first use, and the lost device, which only this
// one ever reports. The device window is the one the Win32 shell made, as the shell contract
// hands it (platform_window_handle).

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "platform/d3d8/d3d8_device.h"
#include "platform/image/texture.h"
#include "platform/mesh/mesh.h"
#include "platform/shell/window.h"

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

}  // namespace

// ---- textures and meshes ----

void D3dDevice::upload_texture(Texture& image) {
    D3dDevice* d = this;
    Texture* texture = &image;
    const TextureLevel& top = texture->levels[0];
    IDirect3DTexture8* t = nullptr;
    const UINT levels = static_cast<UINT>(texture->levels.size());
    const HRESULT hr = d->fail_uploads ? E_OUTOFMEMORY
                                       : d->device->CreateTexture(static_cast<UINT>(top.width),
                                                                  static_cast<UINT>(top.height), levels, 0,
                                                                  D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t);
    if (FAILED(hr)) {
        // Said once: the record without a copy stays, so later binds draw untextured instead of
        // trying (and reporting) again every frame.
        std::fprintf(stderr, "graphics: a %dx%d texture cannot be made (0x%08lx); it is drawn without it\n",
                     top.width, top.height, static_cast<unsigned long>(hr));
        t = nullptr;
    }
    auto* record = new D3dTexture{texture, t};
    texture->gpu_data = record;
    if (t == nullptr) return;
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
}

namespace {

void delete_texture_record(D3dDevice* d, D3dTexture* t) {
    if (d->texture == t) {
        d->texture = nullptr;
        d->device->SetTexture(0, nullptr);
    }
    if (t->texture != nullptr) t->texture->Release();
    t->owner->gpu_data = nullptr;
    delete t;
}

}  // namespace

void D3dDevice::upload_mesh(Mesh& target) {
    D3dDevice* d = this;
    Mesh* mesh = &target;
    const UINT vertex_bytes = static_cast<UINT>(mesh->vertices.size() * sizeof(MeshVertex));
    std::vector<uint16_t> grouped;
    gfx_group_indices(*mesh, grouped);
    // A mesh without a triangle to draw, or whose buffers cannot be made, keeps a record without
    // buffers: it is not drawn, and not tried again every frame.
    auto* m = new D3dMesh{mesh, nullptr, nullptr};
    mesh->gpu_data = m;
    if (grouped.empty()) return;
    const UINT index_bytes = static_cast<UINT>(grouped.size() * sizeof(uint16_t));
    if (d->fail_uploads ||
        FAILED(d->device->CreateVertexBuffer(vertex_bytes, D3DUSAGE_WRITEONLY, MESH_FVF, D3DPOOL_MANAGED,
                                             &m->vertex_buffer)) ||
        FAILED(d->device->CreateIndexBuffer(index_bytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED,
                                            &m->index_buffer))) {
        std::fprintf(stderr, "graphics: buffers for a mesh of %zu vertices cannot be made; it is not drawn\n",
                     mesh->vertices.size());
        if (m->vertex_buffer) m->vertex_buffer->Release();
        if (m->index_buffer) m->index_buffer->Release();
        m->vertex_buffer = nullptr;
        m->index_buffer = nullptr;
        return;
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
}

namespace {

void delete_mesh_record(D3dMesh* m) {
    if (m->vertex_buffer) m->vertex_buffer->Release();
    if (m->index_buffer) m->index_buffer->Release();
    m->owner->gpu_data = nullptr;
    delete m;
}

// ---- the graphics object ----

// d3d8.dll by its full path in the system folder: a file of that name beside the program, or in
// the working folder, is never the one loaded.
HMODULE load_system_d3d8() {
    wchar_t path[MAX_PATH + 16];
    const UINT length = GetSystemDirectoryW(path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        std::fprintf(stderr, "graphics: the system folder is not known (error %lu), d3d8.dll is not loaded\n",
                     GetLastError());
        return nullptr;
    }
    std::wcscpy(path + length, L"\\d3d8.dll");
    HMODULE library = LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (library == nullptr) {
        const DWORD error = GetLastError();
        char shown[MAX_PATH * 3 + 16];
        if (WideCharToMultiByte(CP_UTF8, 0, path, -1, shown, sizeof shown, nullptr, nullptr) == 0) shown[0] = '\0';
        std::fprintf(stderr, "graphics: %s cannot be loaded (error %lu)\n", shown, error);
    }
    return library;
}

}  // namespace

GfxSystem* graphics_system_create(uint32_t sdk_version) {
    HMODULE library = load_system_d3d8();
    if (library == nullptr) return nullptr;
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
    if (const int32_t checked = gfx_check_create(system, params, device_out); checked < 0) return checked;
    auto* window = static_cast<HWND>(platform_window_handle());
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
    auto* d = new D3dDevice;
    d->system = system;
    d->device = device;
    d->present_params = present;
    gfx_device_start(d, *params);
    *device_out = d;
    return GFX_OK;
}

void graphics_system_release(GfxSystem* system) {
    if (system == nullptr) return;
    system->d3d->Release();
    // d3d8.dll stays loaded: the driver behind it may still run threads of its own until exit.
    delete system;
}

// ---- the device ----

// The whole mirror, after the start and after a reset (a reset returns every state to the
// pipeline's defaults).
void D3dDevice::apply_all() {
    for (uint32_t s = 0; s < GFX_RENDER_STATES; s++)
        if (state.render_state_known[s]) apply_render_state(s);
    for (uint32_t s = 0; s < GFX_STAGE_STATES; s++)
        if (state.stage_state_known[s]) apply_stage_state(s);
    apply_transform(GFX_TS_WORLD);
    apply_transform(GFX_TS_VIEW);
    apply_transform(GFX_TS_PROJECTION);
    for (uint32_t i = 0; i < GFX_MAX_LIGHTS; i++) {
        if (state.light_set[i]) apply_light(i);
        apply_light_enable(i);
    }
    apply_material();
    if (state.fvf != 0) apply_vertex_format();
    apply_texture();
}

int32_t D3dDevice::apply_render_state(uint32_t s) {
    return device->SetRenderState(static_cast<D3DRENDERSTATETYPE>(s), state.render_state[s]);
}

int32_t D3dDevice::apply_stage_state(uint32_t type) {
    return device->SetTextureStageState(0, static_cast<D3DTEXTURESTAGESTATETYPE>(type), state.stage_state[type]);
}

int32_t D3dDevice::apply_light(uint32_t index) {
    return device->SetLight(index, reinterpret_cast<const D3DLIGHT8*>(&state.lights[index]));
}

int32_t D3dDevice::apply_light_enable(uint32_t index) {
    return device->LightEnable(index, state.light_enabled[index] ? TRUE : FALSE);
}

int32_t D3dDevice::apply_material() {
    return device->SetMaterial(reinterpret_cast<const D3DMATERIAL8*>(&state.material));
}

int32_t D3dDevice::apply_transform(uint32_t which) {
    const GfxMatrix& m = which == GFX_TS_WORLD ? state.world : which == GFX_TS_VIEW ? state.view : state.projection;
    return device->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(which), reinterpret_cast<const D3DMATRIX*>(&m));
}

int32_t D3dDevice::apply_texture() {
    Texture* t = state.texture;
    if (t == nullptr || t->levels.empty()) {
        texture = nullptr;
        return device->SetTexture(0, nullptr);
    }
    auto* g = static_cast<D3dTexture*>(t->gpu_data);
    texture = g;
    return device->SetTexture(0, g != nullptr ? g->texture : nullptr);
}

int32_t D3dDevice::apply_vertex_format() { return device->SetVertexShader(state.fvf); }

int32_t D3dDevice::clear(uint32_t rect_count, const GfxRect* rects, uint32_t flags, uint32_t colour, float z,
                         uint32_t stencil) {
    // D3DRECT and our rectangle are the same four 32-bit edges.
    static_assert(sizeof(D3DRECT) == sizeof(GfxRect), "clear rectangles go across unchanged");
    // Without a stencil buffer (D16) asking to clear one is an invalid call.
    if (present_params.AutoDepthStencilFormat == D3DFMT_D16) flags &= ~GFX_CLEAR_STENCIL;
    return device->Clear(rect_count, reinterpret_cast<const D3DRECT*>(rects), flags, colour, z, stencil);
}

int32_t D3dDevice::begin_scene() { return device->BeginScene(); }
int32_t D3dDevice::end_scene() { return device->EndScene(); }

int32_t D3dDevice::present(const GfxRect* source, const GfxRect* dest, void* dest_window, const void* dirty_region) {
    if (simulate_loss) {
        simulate_loss = false;
        simulated_lost = true;
        return GFX_ERR_DEVICE_LOST;
    }
    return device->Present(reinterpret_cast<const RECT*>(source), reinterpret_cast<const RECT*>(dest),
                           static_cast<HWND>(dest_window), static_cast<const RGNDATA*>(dirty_region));
}

int32_t D3dDevice::cooperative_level() {
    if (simulated_lost) {
        if (simulated_lost_checks == 0) return GFX_ERR_DEVICE_NOT_RESET;
        simulated_lost_checks--;
        return GFX_ERR_DEVICE_LOST;
    }
    return device->TestCooperativeLevel();  // D3DERR_DEVICELOST and _DEVICENOTRESET are ours
}

// Every stream, the indices and every stage's texture. A binding holds a reference: a
// default-pool buffer still bound as a stream keeps Reset from succeeding.
void D3dDevice::unbind_all() {
    D3DCAPS8 caps = {};
    const UINT streams = SUCCEEDED(device->GetDeviceCaps(&caps)) ? std::clamp<UINT>(caps.MaxStreams, 1, 16) : 16;
    for (UINT i = 0; i < streams; i++) device->SetStreamSource(i, nullptr, 0);
    device->SetIndices(nullptr, 0);
    for (DWORD stage = 0; stage < GFX_TEXTURE_STAGES; stage++) device->SetTexture(stage, nullptr);
    texture = nullptr;
}

namespace {

// What is still bound just before Reset: each binding found is counted, and the reference the
// query took on it is given back.
void count_bindings(IDirect3DDevice8* device, D3dResetCheck& check) {
    D3DCAPS8 caps = {};
    const UINT streams = SUCCEEDED(device->GetDeviceCaps(&caps)) ? std::clamp<UINT>(caps.MaxStreams, 1, 16) : 16;
    for (UINT i = 0; i < streams; i++) {
        IDirect3DVertexBuffer8* vb = nullptr;
        UINT stride = 0;
        if (SUCCEEDED(device->GetStreamSource(i, &vb, &stride)) && vb != nullptr) {
            check.streams_bound++;
            vb->Release();
        }
    }
    IDirect3DIndexBuffer8* ib = nullptr;
    UINT base = 0;
    if (SUCCEEDED(device->GetIndices(&ib, &base)) && ib != nullptr) {
        check.indices_bound++;
        ib->Release();
    }
    for (DWORD stage = 0; stage < GFX_TEXTURE_STAGES; stage++) {
        IDirect3DBaseTexture8* t = nullptr;
        if (SUCCEEDED(device->GetTexture(stage, &t)) && t != nullptr) {
            check.textures_bound++;
            t->Release();
        }
    }
}

}  // namespace

// The lost-device path: while the device is still lost (another application holds the screen)
// TestCooperativeLevel says so and nothing can be done yet; once it may be reset, the
// default-pool resources are let go (the front-end has unbound everything first, so nothing
// holds them any more), the device is reset with the parameters, and the resources are made
// again (the front-end then puts the caller's state back). Managed textures and meshes survive
// by themselves.
int32_t D3dDevice::reset(const GfxPresentParams& p) {
    if (cooperative_level() == GFX_ERR_DEVICE_LOST) return GFX_ERR_DEVICE_LOST;
    D3dResetCheck check{};
    check.resets = reset_check.resets + 1;
    for (GfxFont* font : fonts) check.default_pool_refs += font_release_default_pool(font);
    count_bindings(device, check);
    reset_check = check;
    if (check.streams_bound + check.indices_bound + check.textures_bound + check.default_pool_refs > 0) {
        std::fprintf(stderr,
                     "graphics: before the reset %u streams, %u index buffers and %u textures are still bound, "
                     "%u references held on the default pool\n",
                     check.streams_bound, check.indices_bound, check.textures_bound, check.default_pool_refs);
    }
    D3DPRESENT_PARAMETERS present;
    fill_present(p, &present);
    const HRESULT hr = device->Reset(&present);
    if (FAILED(hr)) {
        std::fprintf(stderr, "graphics: the device reset failed (0x%08lx)\n", static_cast<unsigned long>(hr));
        return hr;
    }
    simulated_lost = false;
    present_params = present;
    bool restored = true;
    for (GfxFont* font : fonts) restored = font_restore_default_pool(font) && restored;
    return restored ? GFX_OK : GFX_ERR_OUT_OF_MEMORY;
}

int32_t D3dDevice::draw_primitive_up(uint32_t primitive_type, uint32_t primitive_count, uint32_t, const void* vertices,
                                     uint32_t stride) {
    if (primitive_count == 0) return GFX_OK;
    return device->DrawPrimitiveUP(static_cast<D3DPRIMITIVETYPE>(primitive_type), primitive_count, vertices, stride);
}

int32_t D3dDevice::draw_mesh_subset(Mesh* mesh, uint32_t, uint32_t first, uint32_t count) {
    if (count == 0) return GFX_OK;
    const auto* m = static_cast<const D3dMesh*>(mesh->gpu_data);
    if (m == nullptr || m->vertex_buffer == nullptr || m->index_buffer == nullptr) return GFX_ERR_OUT_OF_MEMORY;
    device->SetVertexShader(MESH_FVF);
    device->SetStreamSource(0, m->vertex_buffer, sizeof(MeshVertex));
    device->SetIndices(m->index_buffer, 0);
    const HRESULT hr = device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, static_cast<UINT>(mesh->vertices.size()),
                                                    first * 3, count);
    // The caller's vertex format stays in force for its next draw from memory.
    if (state.fvf != 0) device->SetVertexShader(state.fvf);
    return hr;
}

int32_t D3dDevice::read_frame(uint8_t* rgba, uint32_t width, uint32_t height) {
    IDirect3DSurface8* back = nullptr;
    HRESULT hr = device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back);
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
    hr = device->CreateImageSurface(width, height, desc.Format, &image);
    if (SUCCEEDED(hr)) hr = device->CopyRects(back, nullptr, 0, image, nullptr);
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

void D3dDevice::release_texture(Texture& t) {
    if (t.gpu_data) delete_texture_record(this, static_cast<D3dTexture*>(t.gpu_data));
}

void D3dDevice::release_mesh(Mesh& m) {
    if (m.gpu_data) delete_mesh_record(static_cast<D3dMesh*>(m.gpu_data));
}

void D3dDevice::destroy() {
    device->Release();
    delete this;
}

void d3d_device_simulate_loss(GfxDevice* d, uint32_t lost_checks) {
    if (d == nullptr) return;
    auto* device = static_cast<D3dDevice*>(d);
    device->simulate_loss = true;
    device->simulated_lost_checks = lost_checks;
}

D3dResetCheck d3d_device_reset_check(const GfxDevice* d) {
    return d != nullptr ? static_cast<const D3dDevice*>(d)->reset_check : D3dResetCheck{};
}

void d3d_device_fail_uploads(GfxDevice* d, bool fail) {
    if (d != nullptr) static_cast<D3dDevice*>(d)->fail_uploads = fail;
}
