// Snapshots: F5 writes the state (app/state_file.h) to the next numbered file in the working
// directory, stakovin-0001.json, stakovin-0002.json, ... (one past the highest number there);
// F9 reads the file of the highest number and puts it in place of the world. A load that fails
// leaves the world as it was: the file is parsed whole into a scratch made beforehand first.
// Both are rare events inside a frame: what they allocate is the C library's file buffers and
// the JSON reader's token buffers.
#pragma once

#include <cstddef>
#include <cstdint>

struct World;
struct StateScratch;

inline constexpr int SNAPSHOT_NUMBER_MAX = 9999;

// Makes the scratch a load parses into (once; later calls keep it): the shell does so at
// start-up, and a load made without it makes it then. 1, or 0 when memory runs out (a load
// then refuses).
int snapshot_prepare();
void snapshot_release();
// The scratch snapshot_prepare made (only after it answered 1).
StateScratch& snapshot_scratch();
// The name of snapshot number (1..SNAPSHOT_NUMBER_MAX) into name.
void snapshot_name(int number, char* name, size_t size);
// The highest number of a snapshot file in the working directory, 0 when there is none.
int snapshot_newest();
// Writes the next snapshot; 1 with its name in message, or 0 with the cause in message.
int snapshot_save(const World& world, char* message, size_t size);
// Loads the newest snapshot into world; 1 with its name in message, or 0 with the file, the
// line and the reason in message and the world untouched.
int snapshot_load_newest(World& world, char* message, size_t size);
