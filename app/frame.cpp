#include "app/frame.h"

#include "app/frame_clock.h"
#include "app/input.h"
#include "app/input_script.h"
#include "core/run_state.h"
#include "app/video_output.h"
#include "gfx/context.h"
#include "gfx/render.h"
#include "physics/box_step.h"
#include "play/controls.h"
#include "play/grab.h"
#include "play/help.h"
#include "play/layouts.h"
#include "play/particles.h"
#include "play/pause.h"
#include "play/shadow.h"

FrameSettings frame_settings = {-1, true};

void frame_update() {
    input_script_feed(frame_clock.frame_number);
    read_keyboard();
    input_record_frame(frame_clock.frame_number);

    if (key_pressed(VK_ESCAPE)) running = 0;
    if (frame_settings.frame_limit >= 0 &&
        int64_t{frame_clock.frame_number} + 1 >= frame_settings.frame_limit)
        running = 0;
    // Several may be pressed in one frame: the last one built stands. A held box goes with the
    // old scene.
    if (key_pressed(VK_F1) || key_pressed(VK_F2) || key_pressed(VK_F3)) grab_release();
    if (key_pressed(VK_F1)) build_scene_layout(0);
    if (key_pressed(VK_F2)) build_scene_layout(1);
    if (key_pressed(VK_F3)) build_scene_layout(2);
    if (key_pressed(VK_P)) paused = !paused;
    if (key_pressed(VK_H)) help_visible = !help_visible;
    // While paused, each press of N lets one frame of simulation run.
    const bool simulate = !paused || key_pressed(VK_N);

    ms_since_mark();  // sets the mark; update_ms covers the steps below only
    if (simulate) {
        particles_update();
        player_control_update();
        if (grab_wants_ray()) {
            // The camera of the previous frame, the one the picture under the cursor shows.
            GfxMatrix view, projection;
            camera_matrices(view, projection);
            Vec3 origin, dir;
            cursor_ray(view, projection, input.cursor_x, input.cursor_y, origin, dir);
            grab_update(origin, dir);
        }
        const uint32_t simulated = static_cast<uint32_t>(frame_clock.frame_number) -
                                   static_cast<uint32_t>(frame_clock.paused_frames);
        boxes_step(static_cast<int32_t>(simulated), cast_box_shadow);
    } else {
        frame_clock.paused_frames =
            static_cast<int32_t>(static_cast<uint32_t>(frame_clock.paused_frames) + 1u);
    }
    camera_orbit_update();
    frame_clock.update_ms = ms_since_mark();
}

void run_frame() {
    frame_update();
    if (!render_frame()) running = 0;  // a lost device that could not be reset
    video_output_frame();
    if (frame_settings.pace) wait_frame_pacing();
    count_frame_rate();
    // Wraps instead of overflowing; the box step reads only the parity, which survives a wrap.
    frame_clock.frame_number = static_cast<int32_t>(static_cast<uint32_t>(frame_clock.frame_number) + 1u);
}
