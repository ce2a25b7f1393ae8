#include "app/frame.h"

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
ViewState view_state = {};
int32_t input_frame_offset = 0;

namespace {

// The scenes in the order of their keys (build_scene_layout's numbers).
constexpr ControlAction LAYOUT_ACTIONS[] = {ControlAction::layout_chain, ControlAction::layout_pins,
                                            ControlAction::layout_crowd};

}  // namespace

void view_message(const char* text) {
    std::snprintf(view_state.message, sizeof view_state.message, "%s", text);
    view_state.message_frames = MESSAGE_FRAMES;
}

void frame_update(World& world) {
    const int32_t input_frame = static_cast<int32_t>(static_cast<uint32_t>(frame_clock.frame_number) +
                                                     static_cast<uint32_t>(input_frame_offset));
    input_script_feed(input_frame);
    read_keyboard();
    input_record_frame(input_frame);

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
    // A snapshot holds the state after the frames so far, before this one's simulation; a load
    // puts that state back, and this frame goes on from it as its saved frame would have.
    if (control_pressed(ControlAction::save_snapshot)) {
        char message[sizeof view_state.message];
        snapshot_save(world, message, sizeof message);
        view_message(message);
    }
    if (control_pressed(ControlAction::load_snapshot)) {
        char message[sizeof view_state.message];
        const int32_t before = frame_clock.frame_number;
        if (snapshot_load_newest(world, message, sizeof message))
            input_frame_offset = static_cast<int32_t>(static_cast<uint32_t>(input_frame_offset) +
                                                      static_cast<uint32_t>(before) -
                                                      static_cast<uint32_t>(frame_clock.frame_number));
        else
            std::fprintf(stderr, "stakovin: %s\n", message);
        view_message(message);
    }
    if (control_pressed(ControlAction::pause)) world.paused = !world.paused;
    if (control_pressed(ControlAction::help)) view_state.help_visible = !view_state.help_visible;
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
        boxes_step(world.pool, world.terrain, static_cast<int32_t>(simulated), cast_box_shadow_hook, &world);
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
    view.message = view_state.message_frames > 0 ? view_state.message : nullptr;
    return view;
}

void run_frame(World& world) {
    frame_update(world);
    if (!render_frame(world, frame_view(world))) running = 0;  // a lost device that could not be reset
    video_output_frame();
    if (view_state.message_frames > 0) --view_state.message_frames;
    if (frame_settings.pace) wait_frame_pacing();
    count_frame_rate();
    // Wraps instead of overflowing; the box step reads only the parity, which survives a wrap.
    frame_clock.frame_number = static_cast<int32_t>(static_cast<uint32_t>(frame_clock.frame_number) + 1u);
}
