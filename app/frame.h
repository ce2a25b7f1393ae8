// One frame of the program, on the world the app owns. frame_update is the simulation half
// (input snapshot, layout keys, particles, controls, box step, camera, update time); run_frame
// adds the render, the pacing, the frame-rate count and the frame number: the whole loop body,
// called once per frame by the message loop (and by anything else that paces frames, such as
// a browser's animation callback). Tests drive frame_update alone, with no drawing.
#pragma once

#include <cstdint>

#include "gfx/frame_view.h"

struct InputSnapshot;
struct World;

struct FrameSettings {
    int32_t frame_limit;  // the run ends after this many frames, as if Esc; -1: no limit
    bool pace;            // false: no 40 ms wait (headless runs)
};

// Written by the shell from the command line, before the loop starts.
extern FrameSettings frame_settings;

// What the picture shows that is no part of the simulation. Writer: the frame (the help key
// toggles the panel; a throw into a full pool leaves a message); frame_view hands it to the
// render.
struct ViewState {
    bool help_visible;
    // The message line (view_message): its text and the drawn frames it has left, counting this
    // one (a file saved or refused, a full pool).
    char message[160];
    int32_t message_frames;
    const char* missing_file = nullptr;  // written by start-up: the terrain it did not find
    bool stats_visible = false;          // the stats panel; the stats key toggles it
};
extern ViewState view_state;

// How long the message line stays: two seconds of 40 ms frames.
inline constexpr int32_t MESSAGE_FRAMES = 50;
// Shows text (cut to fit) on the message line under the text line for MESSAGE_FRAMES frames,
// replacing what it showed.
void view_message(const char* text);

// Frames of the input timeline (input scripts and recordings) ahead of the frame number: a
// loaded state sets the frame number back, the timeline goes on. Reset with the frame number.
extern int32_t input_frame_offset;

// The keyboard read into the snapshot in (the input script feeds the platform first, the
// recorder copies the snapshot after; every control of the frame reads it), then the
// frame's actions of the table of controls (core/control_table.h): quit ends the loop after
// this frame, the layout keys rebuild layout 0, 1, 2 in that order, F5 saves a snapshot and F9
// loads the newest (app/snapshot.h; the message line names the file), pause pauses or resumes
// the world, help shows or hides the help panel, stats the stats panel, slower and faster change
// the world's rate of time; then the update work timed into update_ms: the frame's simulated
// frames, each particles, player controls, the grab, box step and camera orbit. There is one
// simulated frame at the normal rate, none while paused but for one per press of the step key,
// 2 or 4 when fast, one every 2nd or 4th drawn frame when slow (a drawn frame without one still
// orbits the camera). The snapshot is read once: a further simulated frame of the same drawn
// frame sees the same keys held and none pressed (app/input_read.h repeat_keyboard), so with no
// input between them the n-th simulated frame computes what it computes at the normal rate.
void frame_update(World& world, InputSnapshot& in);
// The same on the program's own snapshot (app/input_read.h).
void frame_update(World& world);
// What the render draws besides the world, from this frame's clock, the world's player box,
// pause and rate of time, the view state (and its message) and the wireframe key; read between frame_update and render_frame.
FrameView frame_view(const World& world);
// Puts the frame's own records back as they are when the program starts, for a run that follows
// another in the same process (a page's next run): the input snapshot, the view state, the
// input timeline's offset, the stats panel's figures and the frame clock. app_open calls it.
void frame_start_run();
// frame_update, render_frame(world, frame_view(world)), the video's frame (--video),
// wait_frame_pacing, count_frame_rate, frame_number + 1.
void run_frame(World& world);
