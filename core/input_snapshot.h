// The per-frame input snapshot that every control reads: keys and mouse buttons by
// virtual-key code, and the cursor. A record handed down, never a global: the app owns the
// program's snapshot (app/input_read.h) and passes it to each frame's controls, so a world is
// stepped from the input it is given.
// Writer: the app's read_keyboard, once per frame, first thing (and repeat_keyboard for a drawn
// frame's further simulated frames). Everyone else reads through key_held / key_pressed and
// the cursor and wheel fields.
#pragma once

#include <cstdint>

#include "platform/keys/keys.h"

struct InputSnapshot {
    uint8_t current[256];   // this frame, by virtual-key code; bit 7 = down
    uint8_t previous[256];  // the previous frame
    int32_t cursor_x;       // client pixels of the main window, read with the keys
    int32_t cursor_y;
    bool cursor_valid;      // false: the cursor could not be read this frame
    int32_t wheel;          // mouse wheel notches turned since the previous frame; positive
                            // away from the user
};

bool key_held(const InputSnapshot& in, int code);
// Down now and up in the previous snapshot.
bool key_pressed(const InputSnapshot& in, int code);
