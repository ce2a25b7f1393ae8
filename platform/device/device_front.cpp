// The device front-end (see device_backend.h): argument checks, the state mirror and its default
// table, the live device, the release hooks and the lists of GPU copies, shared by every back
// end.

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/device/device_backend.h"
#include "platform/image/texture.h"
#include "platform/mesh/mesh.h"

namespace {

// Turns the plain device and font functions into checked calls on a back end. A typical setter
// refuses bad arguments, writes the new value into the device's state mirror, then asks the back
// end to apply it from there, so a reset can put the whole mirror back. Textures and meshes get
// their GPU copies on first use, and the lists on the device record which objects hold one. The
// single live device kept here is how the texture and mesh release hooks, which receive only the
// object, find the lists to clean. gfx_device_start must run before the hooks work, and
// device_release undoes it.
GfxDevice* live_device = nullptr;

// The states a device holds a value for from its start: the fixed-function family's documented
// defaults. Depth testing is on exactly when the device has a depth buffer of its own.
struct StateDefault {
    // Used as an index into the mirror's arrays, so it must stay below GFX_RENDER_STATES in the
    // render table and below GFX_STAGE_STATES in the stage table.
    uint32_t id;
    uint32_t value;
};

// GFX_RS_ZENABLE is absent because its default depends on the presentation parameters;
// gfx_default_state sets it separately.
constexpr StateDefault RENDER_DEFAULTS[] = {
    {GFX_RS_ZWRITEENABLE, 1},
    {GFX_RS_ALPHATESTENABLE, 0},
    {GFX_RS_SRCBLEND, GFX_BLEND_ONE},
    {GFX_RS_DESTBLEND, GFX_BLEND_ZERO},
    {GFX_RS_CULLMODE, GFX_CULL_CCW},
    {GFX_RS_ZFUNC, GFX_CMP_LESSEQUAL},
    {GFX_RS_ALPHAREF, 0},
    {GFX_RS_ALPHAFUNC, GFX_CMP_ALWAYS},
    {GFX_RS_ALPHABLENDENABLE, 0},
    {GFX_RS_SPECULARENABLE, 0},
    {GFX_RS_LIGHTING, 1},
    {GFX_RS_AMBIENT, 0},
};

// Stage 0: texture times the diffuse colour that reaches it, the texture's alpha alone.
constexpr StateDefault STAGE_DEFAULTS[] = {
    {GFX_TSS_COLOROP, GFX_TOP_MODULATE},   {GFX_TSS_COLORARG1, GFX_TA_TEXTURE},
    {GFX_TSS_COLORARG2, GFX_TA_CURRENT},   {GFX_TSS_ALPHAOP, GFX_TOP_SELECTARG1},
    {GFX_TSS_ALPHAARG1, GFX_TA_TEXTURE},   {GFX_TSS_ALPHAARG2, GFX_TA_CURRENT},
    {GFX_TSS_MAGFILTER, GFX_TEXF_POINT},   {GFX_TSS_MINFILTER, GFX_TEXF_POINT},
    {GFX_TSS_MIPFILTER, GFX_TEXF_NONE},
};

// The largest value of each state whose values are an enumeration (the family's numbering:
// blend factors 1..13, comparisons 1..8, cull modes 1..3, depth buffer kinds 0..2, stage
// operations 1..26, filters 0..5); other states take any 32-bit value.
uint32_t render_state_limit(uint32_t state) {
    switch (state) {
        case GFX_RS_ZENABLE: return 2;
        case GFX_RS_SRCBLEND:
        case GFX_RS_DESTBLEND: return 13;
        case GFX_RS_CULLMODE: return GFX_CULL_CCW;
        case GFX_RS_ZFUNC:
        case GFX_RS_ALPHAFUNC: return GFX_CMP_ALWAYS;
        // The default leaves the upper check in device_set_render_state without effect, so colours
        // such as GFX_RS_AMBIENT may use all 32 bits.
        default: return UINT32_MAX;
    }
}

// Partner of render_state_limit: the enumerations that start at 1 refuse 0. For GFX_RS_CULLMODE
// the pair gives 1..3, so 0 and 4 are both refused, while GFX_RS_ZENABLE has floor 0 and accepts
// 0..2.
uint32_t render_state_floor(uint32_t state) {
    switch (state) {
        case GFX_RS_SRCBLEND:
        case GFX_RS_DESTBLEND:
        case GFX_RS_CULLMODE:
        case GFX_RS_ZFUNC:
        case GFX_RS_ALPHAFUNC: return 1;
        default: return 0;
    }
}

// Checks operations and filters only; argument states and unlisted ids pass with any value.
bool stage_value_ok(uint32_t type, uint32_t value) {
    switch (type) {
        case GFX_TSS_COLOROP:
        case GFX_TSS_ALPHAOP: return value >= GFX_TOP_DISABLE && value <= 26;
        case GFX_TSS_MAGFILTER:
        case GFX_TSS_MINFILTER:
        case GFX_TSS_MIPFILTER: return value <= 5;
        default: return true;
    }
}

// Removes every entry equal to object and keeps the order of the rest, which remake_copies relies
// on. An object that is not in the list leaves it unchanged, so callers need not check first.
template <typename T>
void forget(std::vector<T*>& list, T* object) {
    list.erase(std::remove(list.begin(), list.end(), object), list.end());
}

// The back end lets go of the copy first, then the list entry goes. It may be called for a texture
// that never had a copy, since the hook passes on each freed one; forget then finds nothing.
void release_texture_copy(GfxDevice* d, Texture& texture) {
    d->release_texture(texture);
    forget(d->gpu_textures, &texture);
}

void release_mesh_copy(GfxDevice* d, Mesh& mesh) {
    d->release_mesh(mesh);
    forget(d->gpu_meshes, &mesh);
}

// After a loss that took the GPU copies with it: each one is made again from its object's own
// data (levels, vertices, indices), in the order they were first made, so the objects draw as
// before. One that cannot be made now leaves the list; its next use asks again.
void remake_copies(GfxDevice* d) {
    // Cleared before the work, so a later reset without a loss does not rebuild everything again.
    d->copies_lost = false;
    // Counts the survivors and is also the next write position. It never passes the element being
    // read, so the list can be compacted while the loop walks it. With three textures of which the
    // second fails, the first and third end up in slots 0 and 1 and resize(2) drops the rest.
    size_t kept = 0;
    for (Texture* t : d->gpu_textures) {
        // gpu_data still points at the record from before the loss; releasing empties it, which
        // upload_texture expects and which makes the null test below tell whether the new copy
        // exists.
        d->release_texture(*t);
        d->upload_texture(*t);
        if (t->gpu_data != nullptr) d->gpu_textures[kept++] = t;
    }
    d->gpu_textures.resize(kept);
    kept = 0;
    for (Mesh* m : d->gpu_meshes) {
        d->release_mesh(*m);
        d->upload_mesh(*m);
        if (m->gpu_data != nullptr) d->gpu_meshes[kept++] = m;
    }
    d->gpu_meshes.resize(kept);
}

// Runs when a texture is being freed.
void texture_hook(Texture& texture) {
    if (live_device == nullptr) return;
    // The mirror would otherwise keep a pointer to a freed texture, and the next apply_all after a
    // reset would hand it to the back end.
    if (live_device->state.texture == &texture) live_device->state.texture = nullptr;
    release_texture_copy(live_device, texture);
}

void mesh_hook(Mesh& mesh) {
    if (live_device != nullptr) release_mesh_copy(live_device, mesh);
}

}  // namespace

// Walks the parts in their fixed order, adding each one's size to a running offset. For 0x142 the
// position takes bytes 0..11, the colour lies at 12, the texture coordinates at 16 and the size is
// 24; normal stays -1. Adding GFX_FVF_NORMAL puts the normal at 12 and moves the colour to 24 and
// the coordinates to 28, for a size of 36.
GfxVertexLayout gfx_vertex_layout(uint32_t fvf) {
    GfxVertexLayout layout{0, -1, -1, -1};
    // Size 0 is what device_draw_primitive_up tests to refuse a format without a position,
    // including the 0 that the mirror starts with.
    if ((fvf & GFX_FVF_XYZ) == 0) return layout;
    uint32_t offset = 12;
    if (fvf & GFX_FVF_NORMAL) {
        layout.normal = static_cast<int32_t>(offset);
        offset += 12;
    }
    if (fvf & GFX_FVF_DIFFUSE) {
        layout.colour = static_cast<int32_t>(offset);
        offset += 4;
    }
    if (fvf & GFX_FVF_TEX1) {
        layout.uv = static_cast<int32_t>(offset);
        offset += 8;
    }
    layout.size = offset;
    return layout;
}

void gfx_group_indices(const Mesh& mesh, std::vector<uint16_t>& out) {
    out.clear();
    out.reserve(mesh.subset_triangles.size() * 3);
    // Whole triangles only: 14 indices give 4 triangles, and the two left over are ignored.
    const size_t triangles = mesh.indices.size() / 3;
    for (uint32_t t : mesh.subset_triangles) {
        // Keeps the three reads below inside mesh.indices. Entry t = 2 copies indices 6, 7 and 8.
        if (t >= triangles) continue;
        out.push_back(mesh.indices[t * 3 + 0]);
        out.push_back(mesh.indices[t * 3 + 1]);
        out.push_back(mesh.indices[t * 3 + 2]);
    }
}

void gfx_default_state(const GfxPresentParams& params, GfxStateMirror* out) {
    // Zero is the wanted start for most of the mirror: no state known, no light set or enabled, a
    // zero material, format 0 and no texture. The mirror must therefore stay a plain record; a
    // member with its own constructor, such as a vector, would be overwritten here.
    std::memset(static_cast<void*>(out), 0, sizeof *out);
    out->render_state[GFX_RS_ZENABLE] = params.enable_auto_depth_stencil ? GFX_ZB_TRUE : GFX_ZB_FALSE;
    out->render_state_known[GFX_RS_ZENABLE] = true;
    for (const StateDefault& s : RENDER_DEFAULTS) {
        out->render_state[s.id] = s.value;
        out->render_state_known[s.id] = true;
    }
    for (const StateDefault& s : STAGE_DEFAULTS) {
        out->stage_state[s.id] = s.value;
        out->stage_state_known[s.id] = true;
    }
    // The transforms cannot stay zeroed: a zero matrix would collapse every position to the
    // origin.
    matrix_identity(&out->world);
    matrix_identity(&out->view);
    matrix_identity(&out->projection);
}

// The output is emptied before the checks, so a caller sees null after each refusal. Bad arguments
// are reported ahead of a living device: a zero-width request answers GFX_ERR_INVALID_CALL even
// while a device exists.
int32_t gfx_check_create(const GfxSystem* system, const GfxPresentParams* params, GfxDevice** device_out) {
    if (device_out != nullptr) *device_out = nullptr;
    if (system == nullptr || params == nullptr || device_out == nullptr) return GFX_ERR_INVALID_CALL;
    if (params->back_buffer_width == 0 || params->back_buffer_height == 0 || params->back_buffer_width > 8192 ||
        params->back_buffer_height > 8192) {
        std::fprintf(stderr, "graphics: back buffer of %ux%u asked for\n", params->back_buffer_width,
                     params->back_buffer_height);
        return GFX_ERR_INVALID_CALL;
    }
    if (live_device != nullptr) {
        std::fprintf(stderr, "graphics: a device exists already\n");
        return GFX_ERR_NOT_AVAILABLE;
    }
    return GFX_OK;
}

// Ordering matters: the parameters and the mirror are filled before apply_all, which reads the
// mirror. The device becomes live, with its hooks installed, only after that.
int32_t gfx_device_start(GfxDevice* device, const GfxPresentParams& params) {
    device->params = params;
    gfx_default_state(params, &device->state);
    device->fonts.reserve(4);
    // Room for the program's textures and meshes, so that first uses during frames allocate
    // nothing here.
    device->gpu_textures.reserve(64);
    device->gpu_meshes.reserve(16);
    device->apply_all();
    live_device = device;
    texture_gpu_release_hook = texture_hook;
    mesh_gpu_release_hook = mesh_hook;
    return GFX_OK;
}

GfxDevice* gfx_live_device() { return live_device; }

// Also removes both hooks, so objects freed from here on no longer reach the device.
// device_release uses it just before destroying the live device.
void gfx_forget_live_device() {
    live_device = nullptr;
    texture_gpu_release_hook = nullptr;
    mesh_gpu_release_hook = nullptr;
}

// ---- the device functions of the contract ----

int32_t device_set_render_state(GfxDevice* d, uint32_t state, uint32_t value) {
    if (d == nullptr || state >= GFX_RENDER_STATES || value < render_state_floor(state) ||
        value > render_state_limit(state)) {
        return GFX_ERR_INVALID_CALL;
    }
    // The mirror is written first because the back end receives only the id and reads the value
    // from there. The value stays recorded even if applying it fails, and the next apply_all tries
    // it again.
    d->state.render_state[state] = value;
    d->state.render_state_known[state] = true;
    return d->apply_render_state(state);
}

int32_t device_set_texture_stage_state(GfxDevice* d, uint32_t stage, uint32_t type, uint32_t value) {
    if (d == nullptr || stage >= GFX_TEXTURE_STAGES || type >= GFX_STAGE_STATES || !stage_value_ok(type, value)) {
        return GFX_ERR_INVALID_CALL;
    }
    // Comes after the checks, so a bad operation on stage 3 is still refused, while a valid one
    // succeeds without touching the mirror, which holds stage 0 alone.
    if (stage != 0) return GFX_OK;  // one stage is drawn
    d->state.stage_state[type] = value;
    d->state.stage_state_known[type] = true;
    return d->apply_stage_state(type);
}

int32_t device_set_light(GfxDevice* d, uint32_t index, const GfxLight* light) {
    if (d == nullptr || light == nullptr || index >= GFX_MAX_LIGHTS || light->type < GFX_LIGHT_POINT ||
        light->type > GFX_LIGHT_DIRECTIONAL) {
        return GFX_ERR_INVALID_CALL;
    }
    d->state.lights[index] = *light;
    d->state.light_set[index] = true;
    return d->apply_light(index);
}

// Independent of light_set: enabling a light does not require device_set_light to have been called
// first, and setting one does not enable it.
int32_t device_light_enable(GfxDevice* d, uint32_t index, int32_t enable) {
    if (d == nullptr || index >= GFX_MAX_LIGHTS) return GFX_ERR_INVALID_CALL;
    d->state.light_enabled[index] = enable != 0;
    return d->apply_light_enable(index);
}

int32_t device_set_material(GfxDevice* d, const GfxMaterial* material) {
    if (d == nullptr || material == nullptr) return GFX_ERR_INVALID_CALL;
    d->state.material = *material;
    return d->apply_material();
}

int32_t device_set_transform(GfxDevice* d, uint32_t which, const GfxMatrix* matrix) {
    if (d == nullptr || matrix == nullptr) return GFX_ERR_INVALID_CALL;
    switch (which) {
        case GFX_TS_WORLD: d->state.world = *matrix; break;
        case GFX_TS_VIEW: d->state.view = *matrix; break;
        case GFX_TS_PROJECTION: d->state.projection = *matrix; break;
        // Leaves before anything is stored or applied, so the three matrices keep their values.
        default: return GFX_ERR_INVALID_CALL;
    }
    return d->apply_transform(which);
}

int32_t device_clear(GfxDevice* d, uint32_t rect_count, const GfxRect* rects, uint32_t flags, uint32_t colour,
                     float z, uint32_t stencil) {
    // The depth test is written as a negated range so that a NaN, which fails both comparisons, is
    // refused too. A null rects is accepted when rect_count is 0.
    if (d == nullptr || (rect_count > 0 && rects == nullptr) ||
        (flags & ~(GFX_CLEAR_TARGET | GFX_CLEAR_ZBUFFER | GFX_CLEAR_STENCIL)) != 0 || !(z >= 0.0f && z <= 1.0f)) {
        return GFX_ERR_INVALID_CALL;
    }
    return d->clear(rect_count, rects, flags, colour, z, stencil);
}

int32_t device_begin_scene(GfxDevice* d) { return d != nullptr ? d->begin_scene() : GFX_ERR_INVALID_CALL; }
int32_t device_end_scene(GfxDevice* d) { return d != nullptr ? d->end_scene() : GFX_ERR_INVALID_CALL; }

int32_t device_present(GfxDevice* d, const GfxRect* source, const GfxRect* dest, void* dest_window,
                       const void* dirty_region) {
    if (d == nullptr) return GFX_ERR_INVALID_CALL;
    return d->present(source, dest, dest_window, dirty_region);
}

int32_t device_test_cooperative_level(GfxDevice* d) {
    return d != nullptr ? d->cooperative_level() : GFX_ERR_INVALID_CALL;
}

// Bindings go first, then the back end resets. Only on success are the new parameters taken, lost
// copies made again and the mirror applied, in that order, because apply_all binds the mirror's
// texture and needs its new copy to exist. The mirror itself is not returned to defaults here.
int32_t device_reset(GfxDevice* d, GfxPresentParams* params) {
    if (d == nullptr || params == nullptr || params->back_buffer_width == 0 || params->back_buffer_height == 0 ||
        params->back_buffer_width > 8192 || params->back_buffer_height > 8192) {
        return GFX_ERR_INVALID_CALL;
    }
    d->unbind_all();
    const int32_t result = d->reset(*params);
    // After a failure the old parameters, the mirror and the copy lists stay as they were, so
    // another attempt can still restore everything.
    if (result < 0) return result;
    d->params = *params;
    if (d->copies_lost) remake_copies(d);
    d->apply_all();
    return result;
}

int32_t device_set_texture(GfxDevice* d, uint32_t stage, Texture* texture) {
    if (d == nullptr || stage >= GFX_TEXTURE_STAGES) return GFX_ERR_INVALID_CALL;
    if (stage != 0) return GFX_OK;
    d->state.texture = texture;  // one without levels draws as no texture
    // The upload must precede apply_texture, which draws a null gpu_data as no texture. Only a
    // texture going from no record to one is added, so binding it again neither uploads it nor
    // lists it twice.
    if (texture != nullptr && !texture->levels.empty() && texture->gpu_data == nullptr) {
        d->upload_texture(*texture);
        if (texture->gpu_data != nullptr) d->gpu_textures.push_back(texture);
    }
    return d->apply_texture();
}

int32_t device_set_vertex_shader(GfxDevice* d, uint32_t fvf) {
    if (d == nullptr) return GFX_ERR_INVALID_CALL;
    d->state.fvf = fvf;
    return d->apply_vertex_format();
}

int32_t device_draw_primitive_up(GfxDevice* d, uint32_t primitive_type, uint32_t primitive_count,
                                 const void* vertices, uint32_t stride) {
    if (d == nullptr || vertices == nullptr) return GFX_ERR_INVALID_CALL;
    // Vertices needed for the primitive count: two triangles take 6 as a list but 4 as a strip or
    // fan, where each one after the first adds a single vertex.
    uint32_t n;
    switch (primitive_type) {
        case GFX_PT_POINTLIST: n = primitive_count; break;
        case GFX_PT_LINELIST: n = primitive_count * 2; break;
        case GFX_PT_LINESTRIP: n = primitive_count + 1; break;
        case GFX_PT_TRIANGLELIST: n = primitive_count * 3; break;
        case GFX_PT_TRIANGLESTRIP:
        case GFX_PT_TRIANGLEFAN: n = primitive_count + 2; break;
        default: return GFX_ERR_INVALID_CALL;
    }
    const uint32_t size = gfx_vertex_layout(d->state.fvf).size;
    // A stride longer than the format is accepted, so vertices may carry extra bytes after the
    // known parts.
    if (size == 0 || stride < size) return GFX_ERR_INVALID_CALL;
    return d->draw_primitive_up(primitive_type, primitive_count, n, vertices, stride);
}

int32_t device_draw_mesh_subset(GfxDevice* d, Mesh* mesh, uint32_t subset) {
    if (d == nullptr || mesh == nullptr) return GFX_ERR_INVALID_CALL;
    // Both stay 0 for a subset the mesh lacks or a mesh without vertices. That is not an error:
    // nothing is uploaded, and the back end is called with a count of 0.
    uint32_t first = 0, count = 0;
    if (subset < mesh->subset_first.size() && subset < mesh->subset_size.size() && !mesh->vertices.empty()) {
        first = mesh->subset_first[subset];
        count = mesh->subset_size[subset];
    }
    if (count > 0 && mesh->gpu_data == nullptr) {
        d->upload_mesh(*mesh);
        if (mesh->gpu_data != nullptr) d->gpu_meshes.push_back(mesh);
    }
    return d->draw_mesh_subset(mesh, subset, first, count);
}

int32_t device_read_frame(GfxDevice* d, uint8_t* rgba, uint32_t width, uint32_t height) {
    // Compared with the parameters of the last successful creation or reset, so after a resize the
    // caller must size its buffer to the new back buffer.
    if (d == nullptr || rgba == nullptr || width != d->params.back_buffer_width ||
        height != d->params.back_buffer_height) {
        return GFX_ERR_INVALID_CALL;
    }
    return d->read_frame(rgba, width, height);
}

// Everything made on the device is let go while it still exists, and destroy comes last. Fonts are
// only detached, not freed: the caller still owns them and must call text_font_release on each.
void device_release(GfxDevice* d) {
    if (d == nullptr) return;
    for (GfxFont* font : d->fonts) {
        font->device_gone();
        font->device = nullptr;
    }
    d->fonts.clear();
    d->state.texture = nullptr;
    // Copies still alive go with the device; their objects may be drawn by a later one.
    while (!d->gpu_textures.empty()) release_texture_copy(d, *d->gpu_textures.back());
    while (!d->gpu_meshes.empty()) release_mesh_copy(d, *d->gpu_meshes.back());
    // Runs after the copies are gone and before destroy, so no hook can reach a freed device.
    if (live_device == d) gfx_forget_live_device();
    d->destroy();
}

// ---- fonts ----

int32_t text_font_create(GfxDevice* d, const GfxLogFont* log_font, GfxFont** font_out) {
    if (font_out != nullptr) *font_out = nullptr;
    if (d == nullptr || log_font == nullptr || font_out == nullptr || log_font->height == 0 ||
        log_font->height > 512 || log_font->height < -512) {
        return GFX_ERR_INVALID_CALL;
    }
    GfxFont* font = nullptr;
    const int32_t result = d->create_font(*log_font, &font);
    // A back end that reports success but leaves no font is turned into GFX_ERR_FAIL, so a
    // non-negative result always comes with a usable pointer.
    if (result < 0 || font == nullptr) return result < 0 ? result : GFX_ERR_FAIL;
    font->device = d;
    // Registered so that device_release can tell the font when its device goes.
    d->fonts.push_back(font);
    *font_out = font;
    return result;
}

int32_t text_font_draw(GfxFont* font, const char* text, int32_t count, const GfxRect* rect, uint32_t format,
                       uint32_t colour) {
    // Answers 0 rather than an error code because the result is a height. A font whose device has
    // been released has a null device and draws nothing.
    if (font == nullptr || text == nullptr || rect == nullptr || font->device == nullptr) return 0;
    return font->draw(text, count, *rect, format, colour);
}

void text_font_release(GfxFont* font) {
    if (font == nullptr) return;
    // Skipped when the device was released first, since device_release has already called
    // device_gone and the font list may no longer exist. Otherwise the font leaves the list before
    // it is destroyed, so the device keeps no pointer to it.
    if (font->device != nullptr) {
        auto& fonts = font->device->fonts;
        fonts.erase(std::remove(fonts.begin(), fonts.end(), font), fonts.end());
        font->device_gone();
        font->device = nullptr;
    }
    font->destroy();
}
