// One frame of the program, on the world the app owns. frame_update is the simulation half
// (input snapshot, layout keys, particles, controls, box step, camera, update time); run_frame
// adds the render, the pacing, the frame-rate count and the frame number: the whole loop body,
// called once per frame by the message loop (and by anything else that paces frames, such as
// a browser's animation callback). Tests drive frame_update alone, with no drawing.
#pragma once

#include <cstdint>

struct World;

struct FrameSettings {
    int32_t frame_limit;  // the run ends after this many frames, as if Esc; -1: no limit
    bool pace;            // false: no 40 ms wait (headless runs)
};

// Written by the shell from the command line, before the loop starts.
extern FrameSettings frame_settings;

// Keyboard snapshot (the input script feeds it first, the recorder copies it after), Esc ends
// the loop after this frame, F1, F2, F3 rebuild layout 0, 1, 2 in that order, P pauses or
// resumes, H shows or hides the help; then the update work timed into update_ms: particles,
// player controls, the grab, box step (skipped while paused, but for one frame per N), camera
// orbit.
void frame_update(World& world);
// frame_update, render_frame, the video's frame (--video), wait_frame_pacing, count_frame_rate, frame_number + 1.
void run_frame(World& world);
