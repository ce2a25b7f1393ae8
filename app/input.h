// The per-frame keyboard snapshot that every control reads.
// Writer: read_keyboard (once per frame, first thing). Everyone else reads through key_held /
// key_pressed.
#pragma once

#include <cstdint>

#include "platform/sys/keys.h"

struct InputSnapshot {
    uint8_t current[256];   // this frame, by virtual-key code; bit 7 = down
    uint8_t previous[256];  // the previous frame
};

extern InputSnapshot input;

// previous := current, then current := the platform's keyboard state.
void read_keyboard();
bool key_held(int code);
// Down now and up in the previous snapshot.
bool key_pressed(int code);
