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
#include "play/world.h"
#include "play/shadow.h"

FrameSettings frame_settings = {-1, true};

void frame_update(World& world) {
    input_script_feed(frame_clock.frame_number);
    read_keyboard();
    input_record_frame(frame_clock.frame_number);

    if (key_pressed(VK_ESCAPE)) running = 0;
    if (frame_settings.frame_limit >= 0 &&
        int64_t{frame_clock.frame_number} + 1 >= frame_settings.frame_limit)
        running = 0;
    // Several may be pressed in one frame: the last one built stands. A held box goes with the
    // old scene.
    if (key_pressed(VK_F1) || key_pressed(VK_F2) || key_pressed(VK_F3)) grab_release(world);
    if (key_pressed(VK_F1)) build_scene_layout(world, 0);
    if (key_pressed(VK_F2)) build_scene_layout(world, 1);
    if (key_pressed(VK_F3)) build_scene_layout(world, 2);
    if (key_pressed(VK_P)) world.paused = !world.paused;
    if (key_pressed(VK_H)) help_visible = !help_visible;
    // While paused, each press of N lets one frame of simulation run.
    const bool simulate = !world.paused || key_pressed(VK_N);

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

void run_frame(World& world) {
    frame_update(world);
    if (!render_frame(world)) running = 0;  // a lost device that could not be reset
    video_output_frame();
    if (frame_settings.pace) wait_frame_pacing();
    count_frame_rate();
    // Wraps instead of overflowing; the box step reads only the parity, which survives a wrap.
    frame_clock.frame_number = static_cast<int32_t>(static_cast<uint32_t>(frame_clock.frame_number) + 1u);
}
