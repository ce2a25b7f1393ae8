// A small run of the simulation with no data files and no window: a bumpy terrain made in code,
// a pool of boxes dropped on it, a fixed number of steps. The browser proof program and its
// native twin (smoke_hash_main.cpp) run the same function, so their hashes show whether the WebAssembly
// build steps the boxes to the same bits as the Linux build.
#pragma once

#include <cstdint>

struct SmokeResult {
    uint64_t terrain_hash;  // FNV-1a of the terrain's triangle table as loaded
    uint64_t boxes_hash;    // FNV-1a of the live boxes, slot by slot, after the steps
    int32_t live_boxes;
    int32_t frames;
};

// The steps both programs run, and the map both load (as the program loads it; the browser's
// file system has data/ at its root, the native twin runs in the source folder).
inline constexpr int32_t SMOKE_FRAMES = 300;
inline constexpr const char* SMOKE_MAP = "data/test_map0.x";
inline constexpr float SMOKE_MAP_SCALE = 8.0f;

// Loads the terrain slot and makes the pool, steps, then releases both. False (and the result
// untouched) when the terrain or the pool cannot be made.
bool smoke_run(int32_t frames, SmokeResult* result);

// Loads the shipped map as the program does (the .x loader, its textures, the search
// structures), hashes its triangle table and face normals, and releases it. False when it does
// not load.
bool smoke_load_map(const char* path, float scale, uint64_t* hash, int32_t* triangles, uint32_t* textures);
