#include "app/frame.h"

#include <chrono>
#include <iterator>

#include "app/frame_pacing.h"
#include "app/input_read.h"
#include "app/input_script.h"
#include "core/control_state.h"
#include "core/run_state.h"
#include "app/video_output.h"
#include "gfx/context.h"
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
ViewState view_state = {false};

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

}  // namespace

void frame_update(World& world) {
    input_script_feed(frame_clock.frame_number);
    read_keyboard();
    input_record_frame(frame_clock.frame_number);

    if (control_pressed(ControlAction::quit)) running = 0;
    if (frame_settings.frame_limit >= 0 &&
        int64_t{frame_clock.frame_number} + 1 >= frame_settings.frame_limit)
        running = 0;
    // Several may be pressed in one frame: the last one built stands. A held box goes with the
    // old scene.
    for (int layout = 0; layout < static_cast<int>(std::size(LAYOUT_ACTIONS)); ++layout) {
        if (!control_pressed(LAYOUT_ACTIONS[layout])) continue;
        grab_release(world);
        build_scene_layout(world, layout);
    }
    if (control_pressed(ControlAction::pause)) world.paused = !world.paused;
    if (control_pressed(ControlAction::help)) view_state.help_visible = !view_state.help_visible;
    if (control_pressed(ControlAction::stats)) view_state.stats_visible = !view_state.stats_visible;
    // While paused, each press of the step key lets one frame of simulation run.
    const bool simulate = !world.paused || control_pressed(ControlAction::step);

    ms_since_mark();  // sets the mark; update_ms covers the steps below only
    if (simulate) {
        particles_update(world);
        player_control_update(world);
        if (grab_wants_ray(world)) {
            // The camera of the previous frame, the one the picture under the cursor shows.
            GfxMatrix view, projection;
            camera_matrices(world.camera, view, projection);
            Vec3 origin, dir;
            cursor_ray(view, projection, input.cursor_x, input.cursor_y, origin, dir);
            grab_update(world, origin, dir);
        }
        const uint32_t simulated = static_cast<uint32_t>(frame_clock.frame_number) -
                                   static_cast<uint32_t>(world.paused_frames);
        const StatsClock::time_point step_start = StatsClock::now();
        boxes_step(world.pool, world.terrain, static_cast<int32_t>(simulated), cast_box_shadow_hook, &world,
                   &last_step);
        last_step_ms = ms_between(step_start, StatsClock::now());
    } else {
        world.paused_frames = static_cast<int32_t>(static_cast<uint32_t>(world.paused_frames) + 1u);
    }
    camera_orbit_update(world);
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
    view.wireframes = control_held(ControlAction::wireframes);
    view.help_visible = view_state.help_visible;
    view.help_hint = frame_clock.frame_number < HELP_HINT_FRAMES;
    view.missing_file = view_state.missing_file;
    view.stats_visible = view_state.stats_visible;
    view.stats = {last_step.pool_size, last_step.live, last_step.resting, last_step.awake,
                  last_step.pairs.tested, last_step.pairs.touching, last_step.corner_sweeps,
                  last_step_ms, last_draw_ms, last_frame_ms};
    return view;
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
    frame_clock.frame_number = static_cast<int32_t>(static_cast<uint32_t>(frame_clock.frame_number) + 1u);
}
