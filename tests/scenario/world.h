// The whole simulation on the shipped data, headless: the program's start-up pieces (recording
// graphics device for the light, the terrain at scale 8, particles, pool, seed, layout) and its
// frames through frame_update, with keys and cursor given through the platform's input override.
#pragma once

#include <cstdint>
#include <vector>

#include "physics/box.h"

// Once per process: the graphics context (for the light direction) and the terrain. Returns
// false with a message when the shipped data does not load.
bool world_load(const char** problem);

// Starts a run as the program does: particles cleared, a fresh pool of 25, the generator seeded
// and its layout draw taken, then the layout. Frame numbers, keyboard snapshot, cursor, camera
// and drag position start from zero.
void world_start(int layout, uint32_t seed);

// Keys and cursor for the frames that follow (held until changed).
void key_down(int code);
void key_up(int code);
void keys_clear();
void cursor_at(int32_t x, int32_t y);

// One frame of the program without drawing: frame_update, then the frame number moves on.
void world_frame();
void world_frames(int count);

// Lowest to highest corner: about 1.13 for a box standing 1.2 tall, 0.93 standing 1.0 tall,
// 0.41 lying flat.
float box_height(const Box& box);
int live_box_count();
// The live boxes, byte for byte, slot by slot (free slots left out).
std::vector<uint8_t> live_box_bytes();
