#include "app/frame.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "app/frame_pacing.h"
#include "app/input_read.h"
#include "app/input_script.h"
#include "app/snapshot.h"
#include "core/control_state.h"
#include "core/run_state.h"
#include "app/video_output.h"
#include "gfx/help_panel.h"
#include "gfx/render.h"
#include "physics/box.h"
#include "physics/box_step.h"
#include "play/controls.h"
#include "play/grab.h"
#include "play/layouts.h"
#include "play/particles.h"
#include "play/world.h"
#include "play/shadow.h"

FrameSettings frame_settings = {-1, true};
ViewState view_state = {};
int32_t input_frame_offset = 0;

namespace {

// The stats panel's figures: the last step's counts and the last frame's costs. Timed on the
// steady clock to the microsecond (the millisecond clock is too coarse for a step); these
// readings feed only the panel, never the simulation or the pacing.
StepStats last_step{};
float last_step_ms = 0.0f, last_draw_ms = 0.0f, last_frame_ms = 0.0f;

using StatsClock = std::chrono::steady_clock;
float ms_between(StatsClock::time_point from, StatsClock::time_point to) {
    return std::chrono::duration<float, std::milli>(to - from).count();
}

// The scenes in the order of their keys (build_scene_layout's numbers).
constexpr ControlAction LAYOUT_ACTIONS[] = {ControlAction::layout_chain, ControlAction::layout_pins,
                                            ControlAction::layout_crowd};

// How many frames the world simulates in this drawn frame: while paused, one for a press of
// the step key; else as many as its rate gives (in slow motion, one on the first drawn frame of
// each group of 2 or 4).
int simulated_frames_now(World& world, const InputSnapshot& in) {
    if (world.paused) return control_pressed(in, ControlAction::step) ? 1 : 0;
    if (world.time_rate >= 0) return 1 << world.time_rate;
    const int32_t group = int32_t{1} << -world.time_rate;
    const bool simulates = world.slow_wait == 0;
    world.slow_wait = (world.slow_wait + 1) % group;
    return simulates ? 1 : 0;
}

void change_time_rate(World& world, int32_t by) {
    int32_t rate = world.time_rate + by;
    if (rate < TIME_RATE_SLOWEST) rate = TIME_RATE_SLOWEST;
    if (rate > TIME_RATE_FASTEST) rate = TIME_RATE_FASTEST;
    if (rate == world.time_rate) return;  // at either end already: the rhythm goes on
    world.time_rate = rate;
    world.slow_wait = 0;  // a new slow rate simulates at once, then waits
}

// The presses a simulated frame acts on (a throw, the start of a grab). The rest act in every
// drawn frame, simulated or not: the frame's own keys before the simulation, the camera's in
// its update, which runs in a waiting frame too.
constexpr ControlAction SIMULATED_PRESSES[] = {ControlAction::throw_box, ControlAction::grab,
                                               ControlAction::grab_by_left};

// Slow motion's waiting frames keep the presses of the simulation's actions for the next
// simulated frame, whose snapshot then shows them pressed (down now, up before).
void hold_over_presses(World& world, const InputSnapshot& in) {
    for (ControlAction action : SIMULATED_PRESSES) {
        if (!control_pressed(in, action)) continue;
        const ControlRow& row = control_row(action);
        for (int i = 0; i < row.binding_count; ++i)
            if (row.bindings[i].action == action && key_pressed(in, row.bindings[i].key))
                world.held_over_presses[row.bindings[i].key] = KEY_DOWN_BIT;
    }
}

void press_held_over(World& world, InputSnapshot& in) {
    for (int code = 0; code < 256; ++code) {
        if (world.held_over_presses[code] == 0) continue;
        in.current[code] = KEY_DOWN_BIT;
        in.previous[code] = 0;
        world.held_over_presses[code] = 0;
    }
}

// One simulated frame: particles, the player's controls, the grab, the box step, then the
// camera, from the input snapshot as it stands.
void simulate_frame(World& world, const InputSnapshot& in) {
    particles_update(world);
    if (player_control_update(world, in)) {
        std::snprintf(view_state.message, sizeof view_state.message, "pool full (%d boxes)",
                      static_cast<int>(world.pool.count));
        view_state.message_frames = MESSAGE_FRAMES;
    }
    if (grab_wants_ray(world, in)) {
        // The camera of the previous frame, the one the picture under the cursor shows.
        GfxMatrix view, projection;
        camera_matrices(world.camera, view, projection);
        Vec3 origin, dir;
        cursor_ray(view, projection, in.cursor_x, in.cursor_y, origin, dir);
        grab_update(world, in, origin, dir);
    }
    const uint32_t simulated = static_cast<uint32_t>(world.frame_number) -
                               static_cast<uint32_t>(world.paused_frames);
    const StatsClock::time_point step_start = StatsClock::now();
    boxes_step(world.pool, world.terrain, static_cast<int32_t>(simulated), cast_box_shadow_hook, &world,
               &last_step);
    last_step_ms += ms_between(step_start, StatsClock::now());
    camera_orbit_update(world, in);
}

}  // namespace

void view_message(const char* text) {
    std::snprintf(view_state.message, sizeof view_state.message, "%s", text);
    view_state.message_frames = MESSAGE_FRAMES;
}

void frame_update(World& world) { frame_update(world, input); }

void frame_update(World& world, InputSnapshot& in) {
    const int32_t input_frame = static_cast<int32_t>(static_cast<uint32_t>(world.frame_number) +
                                                     static_cast<uint32_t>(input_frame_offset));
    input_script_feed(input_frame);
    read_keyboard(in);
    input_record_frame(input_frame, in);
    if (view_state.message_frames > 0) --view_state.message_frames;

    if (control_pressed(in, ControlAction::quit)) running = 0;
    if (frame_settings.frame_limit >= 0 &&
        int64_t{world.frame_number} + 1 >= frame_settings.frame_limit)
        running = 0;
    // Several may be pressed in one frame: the last one built stands. A held box goes with the
    // old scene.
    for (int layout = 0; layout < static_cast<int>(std::size(LAYOUT_ACTIONS)); ++layout) {
        if (!control_pressed(in, LAYOUT_ACTIONS[layout])) continue;
        grab_release(world);
        build_scene_layout(world, layout);
    }
    // A snapshot holds the state after the frames so far, before this one's simulation; a load
    // puts that state back, and this frame goes on from it as its saved frame would have.
    if (control_pressed(in, ControlAction::save_snapshot)) {
        char message[sizeof view_state.message];
        snapshot_save(world, message, sizeof message);
        view_message(message);
    }
    if (control_pressed(in, ControlAction::load_snapshot)) {
        char message[sizeof view_state.message];
        const int32_t before = world.frame_number;
        if (snapshot_load_newest(world, message, sizeof message))
            input_frame_offset = static_cast<int32_t>(static_cast<uint32_t>(input_frame_offset) +
                                                      static_cast<uint32_t>(before) -
                                                      static_cast<uint32_t>(world.frame_number));
        else
            std::fprintf(stderr, "stakovin: %s\n", message);
        view_message(message);
    }
    if (control_pressed(in, ControlAction::pause)) world.paused = !world.paused;
    if (control_pressed(in, ControlAction::help)) view_state.help_visible = !view_state.help_visible;
    if (control_pressed(in, ControlAction::stats)) view_state.stats_visible = !view_state.stats_visible;
    if (control_pressed(in, ControlAction::slower)) change_time_rate(world, -1);
    if (control_pressed(in, ControlAction::faster)) change_time_rate(world, 1);
    const int steps = simulated_frames_now(world, in);

    ms_since_mark();  // sets the mark; update_ms covers the steps below only
    if (steps > 0) last_step_ms = 0.0f;  // the steps of this drawn frame add up
    if (steps == 0) {
        if (!world.paused) hold_over_presses(world, in);
        world.paused_frames = static_cast<int32_t>(static_cast<uint32_t>(world.paused_frames) + 1u);
        camera_orbit_update(world, in);
    }
    for (int i = 0; i < steps; ++i) {
        if (i == 0) {
            press_held_over(world, in);
        } else {
            // A further simulated frame of this drawn frame: the same keys, nothing pressed anew,
            // and one frame more than the frame number counts.
            repeat_keyboard(in);
            world.paused_frames = static_cast<int32_t>(static_cast<uint32_t>(world.paused_frames) - 1u);
        }
        simulate_frame(world, in);
    }
    frame_clock.update_ms = ms_since_mark();
}

FrameView frame_view(const World& world) {
    FrameView view = {};
    view.fps = frame_clock.fps;
    view.update_ms = frame_clock.update_ms;
    // The player's box may be missing (no pool, or a slot number outside it): no speed shown.
    const BoxPool& pool = world.pool;
    view.speed_shown = pool.boxes != nullptr && world.player_box >= 0 && world.player_box < pool.count;
    if (view.speed_shown) view.player_speed = pool.boxes[world.player_box].max_speed;
    view.paused = world.paused;
    view.wireframes = control_held(input, ControlAction::wireframes);
    view.help_visible = view_state.help_visible;
    view.help_hint = world.frame_number < HELP_HINT_FRAMES;
    view.time_rate = world.time_rate;
    view.message = view_state.message_frames > 0 ? view_state.message : nullptr;
    view.missing_file = view_state.missing_file;
    view.stats_visible = view_state.stats_visible;
    view.stats = {last_step.pool_size, last_step.live, last_step.resting, last_step.awake,
                  last_step.pairs.tested, last_step.pairs.touching, last_step.corner_sweeps,
                  last_step_ms, last_draw_ms, last_frame_ms};
    return view;
}

void frame_start_run() {
    input = InputSnapshot{};
    view_state = ViewState{};
    input_frame_offset = 0;
    last_step = StepStats{};
    last_step_ms = last_draw_ms = last_frame_ms = 0.0f;
    frame_clock = FrameClock{};
}

void run_frame(World& world) {
    const StatsClock::time_point frame_start = StatsClock::now();
    frame_update(world);
    const StatsClock::time_point draw_start = StatsClock::now();
    if (!render_frame(world, frame_view(world))) running = 0;  // a lost device that could not be reset
    const StatsClock::time_point draw_end = StatsClock::now();
    video_output_frame();
    last_draw_ms = ms_between(draw_start, draw_end);
    last_frame_ms = ms_between(frame_start, StatsClock::now());
    if (frame_settings.pace) wait_frame_pacing();
    count_frame_rate();
    // Wraps instead of overflowing; the box step reads only the parity, which survives a wrap.
    world.frame_number = static_cast<int32_t>(static_cast<uint32_t>(world.frame_number) + 1u);
}
