// The recording graphics device (see device_rec.h).

#include "platform/rec/device_rec.h"

#include "platform/device/device_backend.h"

#include <cstdlib>
#include <cstring>

#include "platform/image/texture.h"
#include "platform/mesh/mesh.h"

// Implements a graphics device that draws nothing: calls are written to rec_log, and rec_state
// shows the resulting state. Tests set rec_control beforehand to choose failures, and read the
// other two afterwards. A test starts with rec_reset, creates a system, then a device from it; the
// front-end stores new settings in the device's state mirror and calls an apply method, which logs
// the value found there. Systems, devices and fonts come from fixed pools and are only flagged as
// released, so the log and the live counts stay meaningful after a release.
RecLog rec_log = {};
RecControl rec_control = {};
RecState rec_state = {};

struct GfxSystem {
    bool released;
};

namespace {

// The recording back end: every call the front-end passes on is logged, and the mirror is
// copied into rec_state for the tests to read.
struct RecDevice final : GfxDevice {
    bool released = false;
    // Loaded from rec_control.lost_checks when present reports a loss, and counted down by
    // cooperative_level.
    uint32_t lost_checks_left = 0;  // answers of GFX_ERR_DEVICE_LOST before GFX_ERR_DEVICE_NOT_RESET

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

// Lives in font_slots. Its destroy only sets the flag and lowers the live count, so a pointer kept
// by a test or by the log still points at valid storage.
struct RecFont final : GfxFont {
    bool released = false;
    GfxLogFont log_font{};

    int32_t draw(const char* text, int32_t count, const GfxRect& rect, uint32_t format, uint32_t colour) override;
    void device_gone() override {}
    void destroy() override;
};

}  // namespace

namespace {

// Objects are never freed while the program runs, so a second release of one is seen and
// counted instead of touching freed memory. Tests make few of them.
constexpr int OBJECT_SLOTS = 64;
GfxSystem systems[OBJECT_SLOTS];
RecDevice devices[OBJECT_SLOTS];
RecFont font_slots[OBJECT_SLOTS];
// Index of the next unused slot in each pool. Releasing an object does not lower it, so 64
// creations of a kind exhaust its pool until rec_reset sets it back to zero.
int systems_made = 0, devices_made = 0, fonts_made = 0;

// Marker stored in gpu_data of drawn meshes and textures.
unsigned char gpu_marker;

// Appends an entry for op and returns it for the caller to fill in. The result is never null, so
// callers need no check: when the log is full or unallocated they get a scratch entry whose
// contents are lost. Use the pointer before the next record call, because scratch is shared.
RecCall* record(RecOp op) {
    if (rec_log.calls == nullptr || rec_log.count >= rec_log.capacity) {
        rec_log.dropped++;
        static RecCall scratch;
        scratch = RecCall{};
        scratch.op = op;
        return &scratch;
    }
    RecCall* c = &rec_log.calls[rec_log.count++];
    // Entries are reused after rec_clear_log, so old fields must be wiped. This is also why
    // callers set only the fields they need: the rest read as zero, including result.
    std::memset(static_cast<void*>(c), 0, sizeof *c);
    c->op = op;
    return c;
}

// rec_state shows the device's mirror: what the front-end holds after each call.
void show_state(const GfxStateMirror& m) {
    std::memcpy(rec_state.render_state, m.render_state, sizeof rec_state.render_state);
    std::memcpy(rec_state.stage_state, m.stage_state, sizeof rec_state.stage_state);
    rec_state.texture = m.texture;
    rec_state.fvf = m.fvf;
    rec_state.world = m.world;
    rec_state.view = m.view;
    rec_state.projection = m.projection;
    rec_state.light = m.lights[0];
    rec_state.light_enabled = m.light_enabled[0] ? 1 : 0;
    rec_state.material = m.material;
}

// Takes over the whole mirror at once without a log entry, so tests see the effect only in
// rec_state.
void RecDevice::apply_all() {
    show_state(state);
    rec_state.bound_texture = state.texture;
}

// Only the state's number is passed; the value is read from the mirror, which must therefore be
// updated before this call.
int32_t RecDevice::apply_render_state(uint32_t s) {
    RecCall* c = record(RecOp::render_state);
    c->a = s;
    c->b = state.render_state[s];
    show_state(state);
    return GFX_OK;
}

int32_t RecDevice::apply_stage_state(uint32_t type) {
    RecCall* c = record(RecOp::texture_stage_state);
    c->a = 0;
    c->b = type;
    c->c = state.stage_state[type];
    show_state(state);
    return GFX_OK;
}

int32_t RecDevice::apply_light(uint32_t index) {
    record(RecOp::set_light)->a = index;
    show_state(state);
    return GFX_OK;
}

int32_t RecDevice::apply_light_enable(uint32_t index) {
    RecCall* c = record(RecOp::light_enable);
    c->a = index;
    c->b = state.light_enabled[index] ? 1u : 0u;
    show_state(state);
    return GFX_OK;
}

int32_t RecDevice::apply_material() {
    record(RecOp::set_material);
    show_state(state);
    return GFX_OK;
}

int32_t RecDevice::apply_transform(uint32_t which) {
    RecCall* c = record(RecOp::set_transform);
    c->a = which;
    // Any value other than world or view is logged with the projection matrix.
    c->matrix = which == GFX_TS_WORLD ? state.world : which == GFX_TS_VIEW ? state.view : state.projection;
    show_state(state);
    return GFX_OK;
}

int32_t RecDevice::apply_texture() {
    RecCall* c = record(RecOp::set_texture);
    c->a = 0;
    c->object = state.texture;
    // Kept apart from rec_state.texture: unbind_all and release_texture clear this one but leave
    // the mirror's copy as it was.
    rec_state.bound_texture = state.texture;
    show_state(state);
    return GFX_OK;
}

int32_t RecDevice::apply_vertex_format() {
    record(RecOp::set_vertex_shader)->a = state.fvf;
    show_state(state);
    return GFX_OK;
}

int32_t RecDevice::clear(uint32_t, const GfxRect*, uint32_t flags, uint32_t colour, float z, uint32_t stencil) {
    RecCall* c = record(RecOp::clear);
    c->a = flags;
    c->b = colour;
    c->value_f = z;
    c->c = stencil;
    return GFX_OK;
}

int32_t RecDevice::begin_scene() {
    record(RecOp::begin_scene);
    rec_state.in_scene = 1;
    return GFX_OK;
}

int32_t RecDevice::end_scene() {
    record(RecOp::end_scene);
    rec_state.in_scene = 0;
    return GFX_OK;
}

// Returns the result the test has queued. A loss result also starts the lost state that
// cooperative_level reports and a successful reset ends.
int32_t RecDevice::present(const GfxRect*, const GfxRect* dest, void*, const void*) {
    RecCall* c = record(RecOp::present);
    // Without a destination the logged rectangle stays all zero, as record left it.
    if (dest) c->rect = *dest;
    c->result = rec_control.next_present_result;
    // The queued result is used once, so the next present succeeds unless the test sets another.
    rec_control.next_present_result = GFX_OK;
    if (c->result == GFX_ERR_DEVICE_LOST || c->result == GFX_ERR_DEVICE_NOT_RESET) {
        rec_state.lost = 1;
        lost_checks_left = rec_control.lost_checks;
        if (rec_control.loss_takes_copies) copies_lost = true;
    }
    return c->result;
}

// Plays out a loss over several calls. With lost_checks at 2, the two calls after a lost present
// answer GFX_ERR_DEVICE_LOST, and later ones GFX_ERR_DEVICE_NOT_RESET until a reset succeeds.
int32_t RecDevice::cooperative_level() {
    RecCall* c = record(RecOp::cooperative_level);
    if (!rec_state.lost) {
        c->result = GFX_OK;
    } else if (lost_checks_left > 0) {
        lost_checks_left--;
        c->result = GFX_ERR_DEVICE_LOST;
    } else {
        c->result = GFX_ERR_DEVICE_NOT_RESET;
    }
    return c->result;
}

// Counts from 0 to 3 the kinds of object still bound: texture, mesh and font.
int bindings_held() {
    return (rec_state.bound_texture != nullptr) + (rec_state.bound_mesh != nullptr) + (rec_state.bound_font != nullptr);
}

void RecDevice::unbind_all() {
    // The count must be taken before the pointers are cleared, or the log would show 0 each time.
    record(RecOp::unbind_all)->a = static_cast<uint32_t>(bindings_held());
    rec_state.bound_texture = rec_state.bound_mesh = rec_state.bound_font = nullptr;
}

int32_t RecDevice::reset(const GfxPresentParams&) {
    RecCall* c = record(RecOp::reset);
    // Logs how many bindings were still held, so a test can tell whether unbind_all came first: 0
    // if it did and nothing was bound since.
    c->a = static_cast<uint32_t>(bindings_held());
    c->result = rec_control.reset_result;
    // A failed reset leaves the device lost, so cooperative_level goes on reporting it.
    if (c->result >= 0) rec_state.lost = 0;
    return c->result;
}

int32_t RecDevice::draw_primitive_up(uint32_t primitive_type, uint32_t primitive_count, uint32_t vertex_count,
                                     const void* vertices, uint32_t stride) {
    RecCall* c = record(RecOp::draw_primitive_up);
    c->a = primitive_type;
    c->b = primitive_count;
    c->c = stride;
    c->vertex_count = vertex_count;
    if (stride < sizeof(RecVertex)) return GFX_OK;  // kept only in the 0x142 layout
    const auto* bytes = static_cast<const unsigned char*>(vertices);
    // Keeps at most REC_VERTICES_KEPT vertices, though vertex_count is logged in full. With a
    // stride above sizeof(RecVertex), only the leading bytes of each vertex are copied and the
    // rest skipped.
    for (uint32_t i = 0; i < vertex_count && i < REC_VERTICES_KEPT; i++) {
        std::memcpy(&c->vertices[i], bytes + i * stride, sizeof(RecVertex));
    }
    return GFX_OK;
}

int32_t RecDevice::draw_mesh_subset(Mesh* mesh, uint32_t subset, uint32_t, uint32_t) {
    RecCall* c = record(RecOp::draw_mesh_subset);
    c->object = mesh;
    c->a = subset;
    // Drawing is the only thing that binds a mesh here; it stays bound until unbind_all, its own
    // release or the device's destruction.
    rec_state.bound_mesh = mesh;
    return GFX_OK;
}

// The caller's buffer must hold width * height * 4 bytes; a 2 by 2 picture writes 16.
int32_t RecDevice::read_frame(uint8_t* rgba, uint32_t width, uint32_t height) {
    record(RecOp::read_frame);
    // No pixels here: a black opaque picture of the right size.
    for (uint32_t i = 0; i < width * height; i++) {
        rgba[i * 4 + 0] = rgba[i * 4 + 1] = rgba[i * 4 + 2] = 0;
        rgba[i * 4 + 3] = 255;
    }
    return GFX_OK;
}

// No GPU: the copy is a marker, so that tests see which objects have one.
void RecDevice::upload_texture(Texture& texture) {
    // The chosen object keeps its gpu_data unchanged and copies_made does not rise, which is how a
    // failed upload shows.
    if (rec_control.failing_upload == &texture) return;
    texture.gpu_data = &gpu_marker;
    rec_state.copies_made++;
}

void RecDevice::upload_mesh(Mesh& mesh) {
    if (rec_control.failing_upload == &mesh) return;
    mesh.gpu_data = &gpu_marker;
    rec_state.copies_made++;
}

void RecDevice::release_texture(Texture& texture) {
    record(RecOp::texture_gpu_release)->object = &texture;
    texture.gpu_data = nullptr;
    // Drops the binding along with the copy, so a later bindings_held does not count a texture
    // that has been released.
    if (rec_state.bound_texture == &texture) rec_state.bound_texture = nullptr;
}

void RecDevice::release_mesh(Mesh& mesh) {
    record(RecOp::mesh_gpu_release)->object = &mesh;
    mesh.gpu_data = nullptr;
    if (rec_state.bound_mesh == &mesh) rec_state.bound_mesh = nullptr;
}

// Every call is logged, but only the first lowers live_devices; later ones raise double_releases
// instead.
void RecDevice::destroy() {
    record(RecOp::device_release)->object = this;
    if (released) {
        rec_log.double_releases++;
        return;
    }
    released = true;
    rec_state.live_devices--;
    rec_state.bound_texture = rec_state.bound_mesh = rec_state.bound_font = nullptr;
}

int32_t RecDevice::create_font(const GfxLogFont& log_font, GfxFont** out) {
    RecCall* c = record(RecOp::font_create);
    // A refused creation uses no slot and leaves *out untouched.
    if (rec_control.fail_font || fonts_made >= OBJECT_SLOTS) {
        c->result = GFX_ERR_INVALID_CALL;
        return c->result;
    }
    RecFont* f = &font_slots[fonts_made++];
    f->released = false;
    f->device = nullptr;
    f->log_font = log_font;
    rec_state.log_font = log_font;
    c->object = f;
    // A negative height is logged as its unsigned 32-bit pattern: -16 becomes 4294967280. Cast it
    // back to compare.
    c->a = static_cast<uint32_t>(log_font.height);
    std::memcpy(c->text, log_font.face_name, sizeof log_font.face_name);
    *out = f;
    rec_state.live_fonts++;
    return GFX_OK;
}

int32_t RecFont::draw(const char* text, int32_t count, const GfxRect& rect, uint32_t format, uint32_t colour) {
    RecCall* c = record(RecOp::font_draw);
    c->object = this;
    c->b = format;
    c->c = colour;
    c->rect = rect;
    rec_state.bound_font = this;
    // A negative count means the text is null-terminated; otherwise exactly count bytes are taken
    // and no terminator is needed.
    size_t n = count < 0 ? std::strlen(text) : static_cast<size_t>(count);
    // Leaves room for the terminator written below, so longer text is cut to REC_TEXT_KEPT - 1
    // bytes.
    if (n >= REC_TEXT_KEPT) n = REC_TEXT_KEPT - 1;
    std::memcpy(c->text, text, n);
    c->text[n] = '\0';
    // Returns the height without its sign, so both 16 and -16 give 16, whatever the text or its
    // line breaks.
    return log_font.height > 0 ? log_font.height : -log_font.height;
}

void RecFont::destroy() {
    record(RecOp::font_release)->object = this;
    if (released) {
        rec_log.double_releases++;
        return;
    }
    released = true;
    rec_state.live_fonts--;
    if (rec_state.bound_font == this) rec_state.bound_font = nullptr;
}

}  // namespace

const char* rec_op_name(RecOp op) {
    // Indexed by the numeric value of op, so the order must match RecOp exactly; a new op needs
    // its name at the same position. Values past the end give "?".
    static const char* const names[] = {
        "system_create", "system_release", "create_device", "device_release", "render_state",
        "texture_stage_state", "set_light", "light_enable", "set_material", "set_transform",
        "clear", "begin_scene", "end_scene", "present", "reset", "set_texture",
        "set_vertex_shader", "draw_primitive_up", "draw_mesh_subset", "read_frame",
        "font_create", "font_draw", "font_release", "mesh_gpu_release", "texture_gpu_release",
        "cooperative_level", "unbind_all"};
    auto i = static_cast<size_t>(op);
    return i < sizeof names / sizeof names[0] ? names[i] : "?";
}

// Call before each test. Clears the log, the controls and the state, and makes the pools hand out
// their slots from the start again, so objects from an earlier test must no longer be used.
void rec_reset(uint32_t capacity) {
    // The buffer is kept when the capacity is unchanged. If allocation fails, capacity becomes 0
    // and record counts every call as dropped.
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
    std::memset(static_cast<void*>(&rec_state), 0, sizeof rec_state);
    // The state a device starts in (with a depth buffer, as the program asks for one) until one
    // is made.
    GfxPresentParams params{};
    params.enable_auto_depth_stencil = 1;
    GfxStateMirror defaults;
    gfx_default_state(params, &defaults);
    // Must come after rec_state is zeroed, or the defaults would be wiped.
    show_state(defaults);
    gfx_forget_live_device();
    systems_made = devices_made = fonts_made = 0;
}

// Empties the log between the steps of a test. Controls, device state and double_releases carry
// on, so a double release from setup still shows.
void rec_clear_log() {
    rec_log.count = 0;
    rec_log.dropped = 0;
}

// Returns the index of the first matching entry at or after from, or -1. To find the next one,
// pass the result plus 1.
int32_t rec_find(RecOp op, uint32_t from) {
    for (uint32_t i = from; i < rec_log.count; i++) {
        if (rec_log.calls[i].op == op) return static_cast<int32_t>(i);
    }
    return -1;
}

// Counts logged entries only; calls dropped because the log was full are not included.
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

// Answers a fixed 1024 by 768 mode at 60, with the format the test chose in rec_control. The call
// is not logged.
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
    // Counted before any check, so refused attempts also use up a number and a bit of
    // failing_attempts.
    const uint32_t attempt = rec_state.creation_attempts++;
    c->result = gfx_check_create(system, params, device_out);
    if (c->result < 0) return c->result;
    if (system->released) {
        c->result = GFX_ERR_INVALID_CALL;
        return c->result;
    }
    // Bit n of failing_attempts makes attempt n fail, counting from 0: the value 5 refuses the
    // first and third attempts and lets the second through. The test against 32 keeps the shift in
    // range, so later attempts are not failed by the mask.
    if ((attempt < 32 && (rec_control.failing_attempts >> attempt) & 1u) || devices_made >= OBJECT_SLOTS) {
        c->result = GFX_ERR_NOT_AVAILABLE;
        return c->result;
    }
    RecDevice* d = &devices[devices_made++];
    d->released = false;
    // After rec_reset a slot can be handed out again, so fonts listed by its previous use must go.
    d->fonts.clear();
    rec_state.live_devices++;
    gfx_device_start(d, *params);
    *device_out = d;
    return GFX_OK;
}

void graphics_system_release(GfxSystem* system) {
    record(RecOp::system_release)->object = system;
    // A null system is logged but changes no counts.
    if (system == nullptr) return;
    if (system->released) {
        rec_log.double_releases++;
        return;
    }
    system->released = true;
    rec_state.live_systems--;
}
