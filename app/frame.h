// One frame of the program, on the world the app owns. frame_update is the simulation half
// (input snapshot, layout keys, particles, controls, box step, camera, update time); run_frame
// adds the render, the pacing, the frame-rate count and the frame number: the whole loop body,
// called once per frame by the message loop (and by anything else that paces frames, such as
// a browser's animation callback). Tests drive frame_update alone, with no drawing.
#pragma once

#include <cstdint>

#include "gfx/frame_view.h"

struct World;

struct FrameSettings {
    int32_t frame_limit;  // the run ends after this many frames, as if Esc; -1: no limit
    bool pace;            // false: no 40 ms wait (headless runs)
};

// Written by the shell from the command line, before the loop starts.
extern FrameSettings frame_settings;

// What the picture shows that is no part of the simulation. Writer: the frame (the help key
// toggles the panel); frame_view hands it to the render.
struct ViewState {
    bool help_visible;
    const char* missing_file = nullptr;  // written by start-up: the terrain it did not find
    bool stats_visible = false;          // the stats panel; the stats key toggles it
};
extern ViewState view_state;

// Keyboard snapshot (the input script feeds it first, the recorder copies it after), then the
// frame's actions of the table of controls (core/control_table.h): quit ends the loop after
// this frame, the layout keys rebuild layout 0, 1, 2 in that order, pause pauses or resumes
// the world, help shows or hides the help panel, stats the stats panel; then the update work timed into update_ms:
// particles, player controls, the grab, box step (skipped while paused, but for one frame per
// press of the step key), camera orbit.
void frame_update(World& world);
// What the render draws besides the world, from this frame's clock, the world's player box and
// pause, the view state and the wireframe key; read between frame_update and render_frame.
FrameView frame_view(const World& world);
// frame_update, render_frame(world, frame_view(world)), the video's frame (--video),
// wait_frame_pacing, count_frame_rate, frame_number + 1.
void run_frame(World& world);
