// The simulation state as JSON: everything a run needs to continue exactly where it was.
//
// The file opens with the summary that runs are compared by, floats in decimal with 9
// significant digits (enough to give back the same 32-bit float; not finite: null):
//   {"frame", "player_box", "camera": {"eye", "yaw", "pitch", "roll"},
//    "boxes": [{"slot", "in_use", "centre", "axis_front", "axis_up", "axis_side", "max_speed",
//               "corners": [8 x [x, y, z]]} for every pool slot],
// and goes on with the whole record, every float as its 32 bits in 8 hex digits ("3f800000"):
//   "format": "stakovin state", "version": STATE_FORMAT_VERSION,
//   "seed", "draws", "random_state"   the generator (core/random.h): the seed it was given, its
//                            draws since (a report) and its state, which restoring copies
//   "paused": true|false, "paused_frames"
//   "camera_bits": [eye x y z, yaw, pitch, roll], "drag_anchor": [x, y]
//   "grab": [box, button, distance, offset x y z, target x y z]
//   "pool": N
//   "box_records": N x [slot, in_use, shape, cell_x, cell_z, control, centre, axis_front,
//                       axis_up, axis_side, impulse, corner_pos 8, corner_vel 8,
//                       corner_prev 8, mean_vel (3 floats each), max_speed]
//   "particle_first_maybe_free", "particles": live slots only, ascending,
//       [slot, alpha, alpha_step, texture, life, delay, position, velocity, axis_u, axis_v,
//        size, size_step]
// "frame" is the frame number the next frame runs as. Reading takes "frame" and "player_box"
// from the summary and the rest from the record; the keys may come in any order, each once,
// "pool" before "box_records".
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

struct World;

// 2: the program's own generator and maths, the same on every platform (1 is refused).
inline constexpr int32_t STATE_FORMAT_VERSION = 2;

void write_state(const World& world, FILE* to);
// Written to a temporary file beside path, then renamed over it. 1, or 0 with the file and the
// cause on stderr (the earlier file at path is then untouched).
int write_state_file(const World& world, const char* path);

// A state read from a file, before it is put into a world: room for the largest pool and every
// particle, made once, so that a load in a frame allocates nothing of its own.
struct StateScratch;
struct StateScratchDelete {
    void operator()(StateScratch* scratch) const;
};
using StateScratchPtr = std::unique_ptr<StateScratch, StateScratchDelete>;
StateScratchPtr state_scratch_create();  // null when memory runs out

// Parses a state; 1, or 0 with "NAME:LINE: reason" in error. The scratch's earlier content is
// lost either way; no world is touched.
int state_parse(const char* text, size_t length, const char* name, StateScratch& into,
                char* error, size_t error_size);
// The same from a file; 0 also when it cannot be read ("PATH: cannot read ...").
int state_read_file(const char* path, StateScratch& into, char* error, size_t error_size);
// The pool size of a parsed state.
int32_t state_pool_size(const StateScratch& state);
// Replaces the world's simulation with the parsed state (boxes, particles, grab, camera and
// drag anchor, player box, pause), the frame number and the generator. The world's
// pool must have the state's size: otherwise 0 with the reason in error and nothing changed.
int state_apply(const StateScratch& state, World& world, char* error, size_t error_size);
