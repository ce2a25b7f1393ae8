// The simulation state at exit as JSON, for comparing runs exactly:
//   {"frame", "player_box", "camera": {"eye", "yaw", "pitch", "roll"},
//    "boxes": [{"slot", "in_use", "centre", "axis_front", "axis_up", "axis_side", "max_speed",
//               "corners": [8 x [x, y, z]]} for every pool slot]}
// Floats with 9 significant digits (enough to give back the same 32-bit float); a value that is
// not finite is written as null. Reads frame_clock and the world's player box, camera and pool.
#pragma once

#include <cstdio>

struct World;

void write_state(const World& world, FILE* to);
// 1, or 0 with the file and the cause on stderr.
int write_state_file(const World& world, const char* path);
