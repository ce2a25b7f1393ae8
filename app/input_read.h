// Taking the per-frame input snapshot (core/input_snapshot.h) from the platform.
#pragma once

#include "core/input_snapshot.h"

// The program's snapshot: the frame hands it to the controls; the input script feeds the
// platform before it is read, the recorder copies it after.
extern InputSnapshot input;

// previous := current, then current := the platform's keyboard state, the cursor and the wheel's
// notches since the last read.
void read_keyboard(InputSnapshot& in);
// The snapshot of a frame in which nothing changed, without asking the platform: previous :=
// current, the same keys and cursor, no wheel. Nothing is pressed in it; held keys stay held.
void repeat_keyboard(InputSnapshot& in);
