#include "app/frame.h"

#include "app/frame_clock.h"
#include "app/input.h"
#include "app/input_script.h"
#include "core/run_state.h"
#include "app/video_output.h"
#include "gfx/context.h"
#include "physics/box_step.h"
#include "play/controls.h"
#include "play/layouts.h"
#include "play/particles.h"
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
    // Several may be pressed in one frame: the last one built stands.
    if (key_pressed(VK_F1)) build_scene_layout(0);
    if (key_pressed(VK_F2)) build_scene_layout(1);
    if (key_pressed(VK_F3)) build_scene_layout(2);

    ms_since_mark();  // sets the mark; update_ms covers the four steps below only
    particles_update();
    player_control_update();
    boxes_step(frame_clock.frame_number, cast_box_shadow);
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
