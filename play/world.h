// The simulation as one value: the box pool, the terrain with its search structures and
// scratch, the particles, the grab, the camera with its drag anchor, the player's box, the
// pause and the count of frames that stood still. The program holds exactly one (the app makes
// it at start-up); tests, benchmarks and the map report make their own, so nothing of the
// simulation lives in a global.
//
// Lower layers take only the part they need (the box step the pool and the terrain, the query
// the terrain); the play operations take the World.
#pragma once

#include <cstdint>
#include <memory>

#include "physics/box.h"
#include "play/controls.h"
#include "play/grab.h"
#include "play/particles.h"
#include "terrain/terrain.h"

struct World {
    BoxPool pool;              // storage from box_pool_create
    Terrain terrain;           // loaded by terrain_load / terrain_load_triangles
    ParticleTable particles;
    GrabState grab = {-1, 0, 0.0f, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
    CameraState camera = {};
    int32_t drag_last_x = 0;   // the cursor at the last frame of a left-button drag, pixels
    int32_t drag_last_y = 0;
    int32_t player_box = 0;    // slot of the player's box (build_scene_layout)
    // The simulation (boxes, particles, shadows, throws, the grab) stands still; P toggles it.
    bool paused = false;
    // Frames whose simulation stood still: the box step counts frame_number - paused_frames,
    // so a pause leaves the simulation as it was.
    int32_t paused_frames = 0;
};

// Frees what a world holds outside itself: the pool's storage, the terrain's mesh and textures.
void world_release(World& world);

struct WorldDelete {
    void operator()(World* world) const;  // world_release, then the memory
};
using WorldPtr = std::unique_ptr<World, WorldDelete>;

// A world on the heap (the particle table is large; the terrain's tables come with its load),
// zero-filled but for the defaults above: no pool, no terrain loaded, no particle live. Null
// when memory runs out.
WorldPtr world_create();
