/*
 * Gives functions the shell calls small bodies that mostly log the call and keep a few flags in
 * place of the real work, though box pools are really allocated and a screenshot leaves an empty
 * file. Create and load calls raise flags in the shared doubles, release calls lower them, and a
 * call in the wrong order adds a line to faults while the test goes on. reset_shell returns this
 * state, the shell's globals and the platform hooks to a known start, so it has to run before a
 * test relies on the fake clock.
 */
#include "tests/app/shell_doubles.h"

#include <cstring>

#include "app/frame.h"
#include "app/frame_pacing.h"
#include "app/input_read.h"
#include "app/input_script.h"
#include "app/main_window.h"
#include "core/run_state.h"
#include "app/map_check.h"
#include "app/video_output.h"
#include "app/shell.h"
#include "gfx/context.h"
#include "gfx/startup.h"
#include "physics/box.h"
#include "physics/box_step.h"
#include "platform/shell/clock.h"
#include "platform/shell/keyboard.h"
#include "platform/shell/window.h"
#include "play/controls.h"
#include "play/grab.h"
#include "gfx/render.h"
#include "play/layouts.h"
#include "play/particles.h"
#include "play/shadow.h"
#include "terrain/terrain.h"

ShellDoubles doubles;
FakeClock fake_clock;

namespace {

// The world of the tests that drive the shell's parts themselves.
WorldPtr test_world;

void log_call(std::string call) {
    // The hook runs before the entry is stored, so inside it doubles.calls ends with the previous
    // call and its size is the index this one will get.
    if (doubles.on_call) doubles.on_call(call);
    doubles.calls.push_back(std::move(call));
}

bool always_foreground() { return true; }

// Objects with parts on the device must go before it.
void release_device_object(bool& held, const char* name) {
    // A release of something not held passes silently. The flag is cleared either way, so one late
    // release gives one fault, not one per repeat.
    if (held && !doubles.device) doubles.faults.push_back(std::string(name) + " released after the device");
    held = false;
}

}  // namespace

int graphics_create() {
    log_call("graphics_create");
    doubles.graphics = doubles.device = true;
    return 1;
}
void graphics_release() {
    log_call("graphics_release");
    // The font, box model and terrain flags stay as they are, which is how a later release of them
    // can tell that the device went first.
    doubles.graphics = doubles.device = false;
}
int font_create(int slot, int height) {
    log_call("font_create " + std::to_string(slot) + " " + std::to_string(height));
    if (!doubles.device) return -1;
    // Other slots and heights also return 0 but leave the flag down, so doubles.font shows that
    // this exact font was asked for.
    if (slot == 0 && height == 20) doubles.font = true;
    return 0;
}
void font_release() {
    log_call("font_release");
    release_device_object(doubles.font, "font");
}
int box_model_load(const char* path, int slot) {
    log_call(std::string("box_model_load ") + path + " " + std::to_string(slot));
    if (std::string(path) == "./data/dobrik.x" && slot == 0) doubles.box_model = true;
    return 0;
}
void box_models_release() {
    log_call("box_models_release");
    release_device_object(doubles.box_model, "box model");
}
void terrain_release(Terrain&) {
    log_call("terrain_release");
    release_device_object(doubles.terrain, "terrain");
}
int terrain_load(Terrain&, const char* path, float scale, int) {
    log_call(std::string("terrain_load ") + path + " " + std::to_string(scale));
    if (doubles.terrain) return 0;  // the terrain says loaded: nothing happens
    // A different path or scale still returns 1 with the flag down, so the next load is not turned
    // away as already loaded.
    if (std::string(path) == "./data/test_map0.x" && scale == 8.0f) doubles.terrain = true;
    return 1;
}
void particles_clear(World&) { log_call("particles_clear"); }
void particles_update(World&) { log_call("particles_update"); }
int32_t box_pool_create(BoxPool& pool, int32_t count) {
    log_call("box_pool_create " + std::to_string(count));
    // Creating again replaces the old array, so boxes must be null or come from new[] on entry.
    delete[] pool.boxes;
    pool.boxes = new Box[count]();
    pool.count = count;
    // Another count allocates as asked but does not raise the flag, and a layout built then is
    // noted as a fault.
    if (count == BOX_POOL_SIZE) doubles.pool = true;
    return 1;
}
void box_pool_free(BoxPool& pool) {
    log_call("box_pool_free");
    delete[] pool.boxes;
    // Cleared so that a second free deletes a null pointer, which does nothing.
    pool.boxes = nullptr;
    pool.count = 0;
    doubles.pool = false;
}
void build_scene_layout(World&, int layout) {
    log_call("build_scene_layout " + std::to_string(layout));
    if (!doubles.pool) doubles.faults.push_back("layout built without a pool");
}
bool player_control_update(World&, const InputSnapshot&) {
    log_call("player_control_update");
    if (doubles.on_player_control) doubles.on_player_control();
    // Read after the hook, so on_player_control can still change the answer for this same call.
    return doubles.throw_into_full_pool;
}
void boxes_step(BoxPool&, const Terrain&, int32_t frame_number, BoxHook, void*, StepStats*) {
    log_call("boxes_step");
    doubles.step_frames.push_back(frame_number);
    if (doubles.on_boxes_step) doubles.on_boxes_step();
}
void camera_orbit_update(World&, const InputSnapshot&) { log_call("camera_orbit_update"); }
void cast_box_shadow_hook(void*, const Box&) {}
int render_frame(const World&, const FrameView& view) {
    log_call("render_frame");
    // Stored before the hook runs, so on_render finds the current view last in the list and can
    // set render_result for this very frame.
    doubles.views.push_back(view);
    if (doubles.on_render) doubles.on_render();
    return doubles.render_result;
}
// A grab that never starts.
void grab_release(World& world) { world.grab.box = -1; }
bool grab_wants_ray(const World&, const InputSnapshot&) { return false; }
void grab_update(World&, const InputSnapshot&, Vec3, Vec3) { log_call("grab_update"); }
void camera_matrices(const CameraState&, GfxMatrix&, GfxMatrix&) {}
void cursor_ray(const GfxMatrix&, const GfxMatrix&, int32_t, int32_t, Vec3&, Vec3&) {}
int video_output_open(const char* path, int32_t width) {
    log_call(std::string("video_output_open ") + path + " " + std::to_string(width));
    return 1;
}
// Stays false even after video_output_open has returned 1.
bool video_output_active() { return false; }
void video_output_frame() {}
int video_output_close() { return 1; }
void video_output_discard() {}
int run_map_check(const char* path, float scale, FILE*) {
    log_call(std::string("run_map_check ") + path + " " + std::to_string(scale));
    return 0;
}
int report_map_problems(const char* path, float scale, FILE*, int) {
    log_call(std::string("report_map_problems ") + path + " " + std::to_string(scale));
    return 0;
}
int save_screenshot(const char* path) {
    log_call(std::string("save_screenshot ") + path);
    if (!doubles.device) doubles.faults.push_back("screenshot taken without a device");
    // A screenshot leaves a file, which the shell renames into place.
    FILE* file = std::fopen(path, "wb");
    if (file != nullptr) std::fclose(file);
    return 1;
}

void reset_doubles() {
    // The old world's storage goes before the log is cleared, so its release is not logged.
    test_world.reset();
    // Replaces the hooks too, but only after the old world is gone: an on_call hook still set can
    // hear that release.
    doubles = ShellDoubles{};
    view_state = {};
    test_world = world_create();
}

// A test that never reset the doubles (run alone) still gets a world: made at first use.
World& shell_world() {
    // The reference is good until the next reset_doubles, which drops this world.
    if (test_world == nullptr) test_world = world_create();
    return *test_world;
}

std::vector<std::string> frame_calls() {
    std::vector<std::string> steps;
    // Whole strings are compared, which works because these five are logged without arguments. A
    // log of boxes_step, grab_update, render_frame gives boxes_step, render_frame.
    for (const std::string& call : doubles.calls)
        if (call == "particles_update" || call == "player_control_update" ||
            call == "boxes_step" || call == "camera_orbit_update" || call == "render_frame")
            steps.push_back(call);
    return steps;
}

uint32_t fake_time() {
    ++fake_clock.readings;
    const uint32_t now = fake_clock.now;
    // Unsigned, so it wraps: with now at 0xFFFFFFFF and step 1, this reading returns 0xFFFFFFFF
    // and the next returns 0. A step of 0 freezes the clock.
    fake_clock.now += fake_clock.step;
    return now;
}

void reset_shell() {
    reset_doubles();
    input_script_unload();
    input_record_close();
    frame_clock = {};
    std::memset(&input, 0, sizeof input);
    running = 0;
    frame_settings = {-1, true};
    startup_settings = {false, 0, -1};
    fake_clock = {};
    platform_set_time_source(fake_time);
    // With no window attached the platform would otherwise report that it is not in the
    // foreground.
    platform_set_foreground_source(always_foreground);
    platform_set_message_box_sink(nullptr);
    platform_set_window_proc(main_window_proc);
    platform_input_override(true);
    PlatformMessage drained;
    // Empties the queue, so a message posted by an earlier test does not reach the next one's
    // loop.
    while (platform_peek_message(&drained)) {
    }
}
