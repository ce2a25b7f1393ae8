// The simulation state as JSON: everything a run needs to continue exactly where it was. The
// file opens with a summary that runs are compared by (floats in decimal with 9 significant
// digits, enough to give back the same 32-bit float) and goes on with the whole record, every
// float as its 32 bits. Its keys, their spelling and their limits are the table of
// app/state_schema.h; docs/state-file.md describes them (from that table).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "app/state_schema.h"

struct World;

void write_state(const World& world, FILE* to);
// Written to a temporary file beside path, then renamed over it. 1, or 0 with the file and the
// cause on stderr (the earlier file at path is then untouched).
int write_state_file(const World& world, const char* path);

// A state read from a file, before it is put into a world: a world of its own with room for
// the largest pool, made once, so that a load in a frame allocates little of its own (the JSON
// reader's token buffer and nesting stack).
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
// Replaces the world's simulation with the parsed state: every place of the schema's table that
// a load copies (boxes, live particles, grab, camera and drag anchor, player box, pause, rate of
// time, the frame number and the generator). The world's pool must have the state's size:
// otherwise 0 with the reason in error and nothing changed.
int state_apply(const StateScratch& state, World& world, char* error, size_t error_size);
