// The recording graphics device (see device_rec.h).

#include "platform/rec/device_rec.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/image/texture.h"
#include "platform/mesh/mesh.h"

RecLog rec_log = {};
RecControl rec_control = {};
RecState rec_state = {};

struct GfxSystem {
    bool released;
};
struct GfxDevice {
    bool released;
    GfxPresentParams params;
};
struct GfxFont {
    bool released;
    GfxLogFont log_font;
};

namespace {

// Objects are never freed while the program runs, so a second release of one is seen and
// counted instead of touching freed memory. Tests make few of them.
constexpr int OBJECT_SLOTS = 64;
GfxSystem systems[OBJECT_SLOTS];
GfxDevice devices[OBJECT_SLOTS];
GfxFont fonts[OBJECT_SLOTS];
int systems_made = 0, devices_made = 0, fonts_made = 0;

// Marker stored in gpu_data of drawn meshes and textures.
unsigned char gpu_marker;

RecCall* record(RecOp op) {
    if (rec_log.calls == nullptr || rec_log.count >= rec_log.capacity) {
        rec_log.dropped++;
        static RecCall scratch;
        scratch = RecCall{};
        scratch.op = op;
        return &scratch;
    }
    RecCall* c = &rec_log.calls[rec_log.count++];
    std::memset(static_cast<void*>(c), 0, sizeof *c);
    c->op = op;
    return c;
}

void default_state() {
    std::memset(static_cast<void*>(&rec_state), 0, sizeof rec_state);
    // The family's defaults for the states the program relies on.
    rec_state.render_state[GFX_RS_ZENABLE] = GFX_ZB_TRUE;
    rec_state.render_state[GFX_RS_ZWRITEENABLE] = 1;
    rec_state.render_state[GFX_RS_CULLMODE] = GFX_CULL_CCW;
    rec_state.render_state[GFX_RS_ZFUNC] = GFX_CMP_LESSEQUAL;
    rec_state.render_state[GFX_RS_ALPHAFUNC] = GFX_CMP_ALWAYS;
    rec_state.render_state[GFX_RS_SRCBLEND] = GFX_BLEND_ONE;
    rec_state.render_state[GFX_RS_DESTBLEND] = GFX_BLEND_ZERO;
    rec_state.render_state[GFX_RS_LIGHTING] = 1;
    rec_state.stage_state[GFX_TSS_COLOROP] = GFX_TOP_MODULATE;
    rec_state.stage_state[GFX_TSS_COLORARG1] = GFX_TA_TEXTURE;
    rec_state.stage_state[GFX_TSS_COLORARG2] = GFX_TA_CURRENT;
    rec_state.stage_state[GFX_TSS_ALPHAOP] = GFX_TOP_SELECTARG1;
    rec_state.stage_state[GFX_TSS_ALPHAARG1] = GFX_TA_TEXTURE;
    rec_state.stage_state[GFX_TSS_ALPHAARG2] = GFX_TA_CURRENT;
    rec_state.stage_state[GFX_TSS_MAGFILTER] = GFX_TEXF_POINT;
    rec_state.stage_state[GFX_TSS_MINFILTER] = GFX_TEXF_POINT;
    rec_state.stage_state[GFX_TSS_MIPFILTER] = GFX_TEXF_NONE;
    matrix_identity(&rec_state.world);
    matrix_identity(&rec_state.view);
    matrix_identity(&rec_state.projection);
}

void mesh_hook(Mesh& mesh) {
    record(RecOp::mesh_gpu_release)->object = &mesh;
    mesh.gpu_data = nullptr;
}

void texture_hook(Texture& texture) {
    record(RecOp::texture_gpu_release)->object = &texture;
    texture.gpu_data = nullptr;
}

}  // namespace

const char* rec_op_name(RecOp op) {
    static const char* const names[] = {
        "system_create", "system_release", "create_device", "device_release", "render_state",
        "texture_stage_state", "set_light", "light_enable", "set_material", "set_transform",
        "clear", "begin_scene", "end_scene", "present", "reset", "set_texture",
        "set_vertex_shader", "draw_primitive_up", "draw_mesh_subset", "read_frame",
        "font_create", "font_draw", "font_release", "mesh_gpu_release", "texture_gpu_release"};
    auto i = static_cast<size_t>(op);
    return i < sizeof names / sizeof names[0] ? names[i] : "?";
}

void rec_reset(uint32_t capacity) {
    if (rec_log.capacity != capacity) {
        std::free(rec_log.calls);
        rec_log.calls = static_cast<RecCall*>(std::calloc(capacity, sizeof(RecCall)));
        rec_log.capacity = rec_log.calls ? capacity : 0;
    }
    rec_log.count = 0;
    rec_log.dropped = 0;
    rec_log.double_releases = 0;
    rec_control = RecControl{};
    rec_control.display_format = GFX_FMT_X8R8G8B8;
    default_state();
    mesh_gpu_release_hook = nullptr;
    texture_gpu_release_hook = nullptr;
    systems_made = devices_made = fonts_made = 0;
}

void rec_clear_log() {
    rec_log.count = 0;
    rec_log.dropped = 0;
}

int32_t rec_find(RecOp op, uint32_t from) {
    for (uint32_t i = from; i < rec_log.count; i++) {
        if (rec_log.calls[i].op == op) return static_cast<int32_t>(i);
    }
    return -1;
}

uint32_t rec_count(RecOp op) {
    uint32_t n = 0;
    for (uint32_t i = 0; i < rec_log.count; i++) n += rec_log.calls[i].op == op;
    return n;
}

// ---- graphics object ----

GfxSystem* graphics_system_create(uint32_t sdk_version) {
    RecCall* c = record(RecOp::system_create);
    c->a = sdk_version;
    if (rec_control.fail_system || sdk_version != GFX_SDK_VERSION || systems_made >= OBJECT_SLOTS) {
        c->result = GFX_ERR_NOT_AVAILABLE;
        return nullptr;
    }
    GfxSystem* s = &systems[systems_made++];
    s->released = false;
    c->object = s;
    rec_state.live_systems++;
    return s;
}

int32_t graphics_system_display_mode(GfxSystem* system, uint32_t, GfxDisplayMode* out) {
    if (system == nullptr || out == nullptr) return GFX_ERR_INVALID_CALL;
    *out = GfxDisplayMode{1024, 768, 60, rec_control.display_format};
    return GFX_OK;
}

int32_t graphics_system_create_device(GfxSystem* system, uint32_t, uint32_t device_type,
                                      uint32_t behaviour_flags, GfxPresentParams* params,
                                      GfxDevice** device_out) {
    RecCall* c = record(RecOp::create_device);
    c->a = device_type;
    c->b = behaviour_flags;
    c->object = system;
    const uint32_t attempt = rec_state.creation_attempts++;
    if (device_out) *device_out = nullptr;
    if (system == nullptr || system->released || params == nullptr || device_out == nullptr) {
        c->result = GFX_ERR_INVALID_CALL;
        return c->result;
    }
    if ((attempt < 32 && (rec_control.failing_attempts >> attempt) & 1u) ||
        devices_made >= OBJECT_SLOTS) {
        c->result = GFX_ERR_NOT_AVAILABLE;
        return c->result;
    }
    GfxDevice* d = &devices[devices_made++];
    d->released = false;
    d->params = *params;
    *device_out = d;
    rec_state.live_devices++;
    mesh_gpu_release_hook = mesh_hook;
    texture_gpu_release_hook = texture_hook;
    return GFX_OK;
}

void graphics_system_release(GfxSystem* system) {
    record(RecOp::system_release)->object = system;
    if (system == nullptr) return;
    if (system->released) {
        rec_log.double_releases++;
        return;
    }
    system->released = true;
    rec_state.live_systems--;
}

// ---- device ----

int32_t device_set_render_state(GfxDevice*, uint32_t state, uint32_t value) {
    RecCall* c = record(RecOp::render_state);
    c->a = state;
    c->b = value;
    if (state < 256) rec_state.render_state[state] = value;
    return GFX_OK;
}

int32_t device_set_texture_stage_state(GfxDevice*, uint32_t stage, uint32_t type, uint32_t value) {
    RecCall* c = record(RecOp::texture_stage_state);
    c->a = stage;
    c->b = type;
    c->c = value;
    if (stage == 0 && type < 32) rec_state.stage_state[type] = value;
    return GFX_OK;
}

int32_t device_set_light(GfxDevice*, uint32_t index, const GfxLight* light) {
    record(RecOp::set_light)->a = index;
    if (light == nullptr) return GFX_ERR_INVALID_CALL;
    if (index == 0) rec_state.light = *light;
    return GFX_OK;
}

int32_t device_light_enable(GfxDevice*, uint32_t index, int32_t enable) {
    RecCall* c = record(RecOp::light_enable);
    c->a = index;
    c->b = static_cast<uint32_t>(enable);
    if (index == 0) rec_state.light_enabled = enable;
    return GFX_OK;
}

int32_t device_set_material(GfxDevice*, const GfxMaterial* material) {
    record(RecOp::set_material);
    if (material == nullptr) return GFX_ERR_INVALID_CALL;
    rec_state.material = *material;
    return GFX_OK;
}

int32_t device_set_transform(GfxDevice*, uint32_t which, const GfxMatrix* matrix) {
    RecCall* c = record(RecOp::set_transform);
    c->a = which;
    if (matrix == nullptr) return GFX_ERR_INVALID_CALL;
    c->matrix = *matrix;
    if (which == GFX_TS_WORLD) rec_state.world = *matrix;
    if (which == GFX_TS_VIEW) rec_state.view = *matrix;
    if (which == GFX_TS_PROJECTION) rec_state.projection = *matrix;
    return GFX_OK;
}

int32_t device_clear(GfxDevice*, uint32_t, const GfxRect*, uint32_t flags, uint32_t colour, float z,
                     uint32_t stencil) {
    RecCall* c = record(RecOp::clear);
    c->a = flags;
    c->b = colour;
    c->value_f = z;
    c->c = stencil;
    return GFX_OK;
}

int32_t device_begin_scene(GfxDevice*) {
    record(RecOp::begin_scene);
    rec_state.in_scene = 1;
    return GFX_OK;
}

int32_t device_end_scene(GfxDevice*) {
    record(RecOp::end_scene);
    rec_state.in_scene = 0;
    return GFX_OK;
}

int32_t device_present(GfxDevice*, const GfxRect*, const GfxRect* dest, void*, const void*) {
    RecCall* c = record(RecOp::present);
    if (dest) c->rect = *dest;
    c->result = rec_control.next_present_result;
    rec_control.next_present_result = GFX_OK;
    return c->result;
}

int32_t device_reset(GfxDevice* device, GfxPresentParams* params) {
    RecCall* c = record(RecOp::reset);
    c->result = params ? rec_control.reset_result : GFX_ERR_INVALID_CALL;
    if (c->result >= 0 && device) device->params = *params;
    return c->result;
}

int32_t device_set_texture(GfxDevice*, uint32_t stage, Texture* texture) {
    RecCall* c = record(RecOp::set_texture);
    c->a = stage;
    c->object = texture;
    if (stage == 0) rec_state.texture = texture;
    if (texture) texture->gpu_data = &gpu_marker;
    return GFX_OK;
}

int32_t device_set_vertex_shader(GfxDevice*, uint32_t fvf) {
    record(RecOp::set_vertex_shader)->a = fvf;
    rec_state.fvf = fvf;
    return GFX_OK;
}

int32_t device_draw_primitive_up(GfxDevice*, uint32_t primitive_type, uint32_t primitive_count,
                                 const void* vertices, uint32_t stride) {
    RecCall* c = record(RecOp::draw_primitive_up);
    c->a = primitive_type;
    c->b = primitive_count;
    c->c = stride;
    uint32_t n = 0;
    switch (primitive_type) {
        case GFX_PT_LINESTRIP: n = primitive_count + 1; break;
        case GFX_PT_LINELIST: n = primitive_count * 2; break;
        case GFX_PT_TRIANGLELIST: n = primitive_count * 3; break;
        case GFX_PT_TRIANGLESTRIP:
        case GFX_PT_TRIANGLEFAN: n = primitive_count + 2; break;
        default: n = primitive_count; break;
    }
    c->vertex_count = n;
    if (vertices == nullptr || stride < sizeof(RecVertex)) return GFX_ERR_INVALID_CALL;
    const auto* bytes = static_cast<const unsigned char*>(vertices);
    for (uint32_t i = 0; i < n && i < REC_VERTICES_KEPT; i++) {
        std::memcpy(&c->vertices[i], bytes + i * stride, sizeof(RecVertex));
    }
    return GFX_OK;
}

int32_t device_draw_mesh_subset(GfxDevice*, Mesh* mesh, uint32_t subset) {
    RecCall* c = record(RecOp::draw_mesh_subset);
    c->object = mesh;
    c->a = subset;
    if (mesh == nullptr) return GFX_ERR_INVALID_CALL;
    mesh->gpu_data = &gpu_marker;
    return GFX_OK;
}

int32_t device_read_frame(GfxDevice* device, uint8_t* rgba, uint32_t width, uint32_t height) {
    record(RecOp::read_frame);
    if (device == nullptr || rgba == nullptr || width != device->params.back_buffer_width ||
        height != device->params.back_buffer_height) {
        return GFX_ERR_INVALID_CALL;
    }
    // No pixels here: a black opaque picture of the right size.
    for (uint32_t i = 0; i < width * height; i++) {
        rgba[i * 4 + 0] = rgba[i * 4 + 1] = rgba[i * 4 + 2] = 0;
        rgba[i * 4 + 3] = 255;
    }
    return GFX_OK;
}

void device_release(GfxDevice* device) {
    record(RecOp::device_release)->object = device;
    if (device == nullptr) return;
    if (device->released) {
        rec_log.double_releases++;
        return;
    }
    device->released = true;
    rec_state.live_devices--;
    if (rec_state.live_devices == 0) {
        mesh_gpu_release_hook = nullptr;
        texture_gpu_release_hook = nullptr;
    }
}

// ---- fonts ----

int32_t text_font_create(GfxDevice* device, const GfxLogFont* log_font, GfxFont** font_out) {
    RecCall* c = record(RecOp::font_create);
    if (font_out) *font_out = nullptr;
    if (device == nullptr || log_font == nullptr || font_out == nullptr || rec_control.fail_font ||
        fonts_made >= OBJECT_SLOTS) {
        c->result = GFX_ERR_INVALID_CALL;
        return c->result;
    }
    GfxFont* f = &fonts[fonts_made++];
    f->released = false;
    f->log_font = *log_font;
    rec_state.log_font = *log_font;
    c->object = f;
    c->a = static_cast<uint32_t>(log_font->height);
    std::memcpy(c->text, log_font->face_name, sizeof log_font->face_name);
    *font_out = f;
    rec_state.live_fonts++;
    return GFX_OK;
}

int32_t text_font_draw(GfxFont* font, const char* text, int32_t count, const GfxRect* rect,
                       uint32_t format, uint32_t colour) {
    RecCall* c = record(RecOp::font_draw);
    c->object = font;
    c->b = format;
    c->c = colour;
    if (rect) c->rect = *rect;
    if (font == nullptr || text == nullptr) return 0;
    size_t n = count < 0 ? std::strlen(text) : static_cast<size_t>(count);
    if (n >= REC_TEXT_KEPT) n = REC_TEXT_KEPT - 1;
    std::memcpy(c->text, text, n);
    c->text[n] = '\0';
    return font->log_font.height > 0 ? font->log_font.height : -font->log_font.height;
}

void text_font_release(GfxFont* font) {
    record(RecOp::font_release)->object = font;
    if (font == nullptr) return;
    if (font->released) {
        rec_log.double_releases++;
        return;
    }
    font->released = true;
    rec_state.live_fonts--;
}
