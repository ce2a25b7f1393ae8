// A small run of the simulation with no data files and no window: a bumpy terrain made in code,
// a pool of boxes dropped on it, a fixed number of steps. The browser proof program and its
// native twin (tests/web) run the same function, so their hashes show whether the WebAssembly
// build steps the boxes to the same bits as the Linux build.
#pragma once

#include <cstdint>

struct SmokeResult {
    uint64_t terrain_hash;  // FNV-1a of the terrain's triangle table as loaded
    uint64_t boxes_hash;    // FNV-1a of the live boxes, slot by slot, after the steps
    int32_t live_boxes;
    int32_t frames;
};

// The steps both programs run.
inline constexpr int32_t SMOKE_FRAMES = 300;

// Loads the terrain slot and makes the pool, steps, then releases both. False (and the result
// untouched) when the terrain or the pool cannot be made.
bool smoke_run(int32_t frames, SmokeResult* result);
