// Random input for long runs: every key and button of the table of controls, drags of the left
// button (orbit) and of the middle button or Ctrl + left button (grab, aimed at a live box),
// the wheel and the cursor, made frame by frame by a seeded generator of its own. It never
// draws from the simulation's random numbers (core/random.h), so the run it drives is the run a
// replay of its recording gives. It writes through the platform's input override
// (platform/shell/keyboard.h), which must be on.
#pragma once

#include <cstdint>

struct World;

// splitmix64: a small generator whose whole state is one number.
struct SoakRandom {
    uint64_t state;
    uint64_t next();
    uint32_t below(uint32_t n);  // 0..n-1; 0 when n is 0
    bool one_in(uint32_t n);     // true about once in n calls
};

// What the generator has done so far, for the summary.
struct SoakInputCounts {
    int64_t presses[256];  // key or button went down, by virtual-key code
    int64_t wheel_turns;   // frames with wheel notches
    int64_t cursor_jumps;  // cursor put somewhere at random
    int64_t aimed_grabs;   // grabs started with the cursor on a live box's centre
    int64_t made_sure;     // keys of the table tapped because the run had not pressed them yet
};

struct SoakInput {
    SoakRandom random;
    int64_t frame;              // drawn frames made so far
    int64_t release_at[256];    // drawn frame a held key or button goes up; -1 none
    bool down[256];             // what the generator holds down now
    int32_t cursor_x, cursor_y; // client pixels
    int drag_key;               // VK_LBUTTON / VK_MBUTTON while a drag lasts, else 0
    int32_t drag_dx, drag_dy;   // pixels per frame of the drag
    int32_t quit_at_frame;      // frame number Esc is pressed in (the run's last); -1 never
    SoakInputCounts counts;
};

// A generator at the start of a run (nothing down, cursor at 0, 0, as the override starts).
void soak_input_start(SoakInput& in, uint64_t seed, int32_t quit_at_frame);
// This drawn frame's input, before the frame reads it: releases that are due, new presses, the
// cursor and the wheel. Reads the world only to aim (the camera, the live boxes) and to treat
// a pause (steps, then a resume).
void soak_input_frame(SoakInput& in, const World& world);
