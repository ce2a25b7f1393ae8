// The simulation as one value: the box pool, the terrain with its search structures and
// scratch, the particles, the grab, the camera with its drag anchor, the player's box, the
// pause, the rate of time and the count of frames that stood still. The program holds exactly
// one (the app makes it at start-up); tests, benchmarks and the map report make their own, so
// nothing of the simulation lives in a global.
//
// Lower layers take only the part they need (the box step the pool and the terrain, the query
// the terrain); the play operations take the World.
#pragma once

#include <cstdint>
#include <memory>

#include "core/random.h"
#include "physics/box.h"
#include "play/controls.h"
#include "play/grab.h"
#include "play/particles.h"
#include "play/shadow.h"
#include "terrain/terrain.h"

struct World {
    BoxPool pool;              // storage from box_pool_create
    Terrain terrain;           // loaded by terrain_load / terrain_load_triangles
    ParticleTable particles;
    GrabState grab = {-1, 0, 0.0f, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
    CameraState camera = {};
    int32_t drag_last_x = 0;   // the cursor at the last frame of a left-button drag, pixels
    int32_t drag_last_y = 0;
    float camera_distance = CAMERA_DISTANCE;  // from the player box's centre to the eye
    CameraHome camera_home = {0.0f, 0.0f, CAMERA_DISTANCE};
    int32_t player_box = 0;    // slot of the player's box (build_scene_layout)
    // Frames completed since the run began (a loaded state sets it back to its own): the next
    // frame runs as this number. Drawn frames, paused or not; wraps instead of overflowing.
    // Writers: the frame (one more after each) and state loading.
    int32_t frame_number = 0;
    // Every random number of the simulation (the throws' and the crowd's headings, start-up's
    // choice of scene) is drawn from here. Writers: start-up seeds it, state loading restores it.
    Random random;
    // The simulation (boxes, particles, shadows, throws, the grab) stands still; P toggles it.
    bool paused = false;
    // Drawn frames less simulated frames: one more for each frame whose simulation stood
    // still (paused, or waiting in slow motion), one less for each further simulated frame of a
    // fast one. The box step counts frame_number - paused_frames, so a pause or a change of
    // rate leaves the simulation's frames exactly as a run without them.
    int32_t paused_frames = 0;
    // Simulated frames per drawn frame as a power of two, TIME_RATE_SLOWEST..TIME_RATE_FASTEST:
    // -2 one every fourth drawn frame, 0 one a frame, 2 four a frame.
    int32_t time_rate = 0;
    // Slow motion: drawn frames since its last simulated frame, 0 when the next one simulates.
    int32_t slow_wait = 0;
    // Keys of the simulation's presses (a throw, a grab; bit 7) pressed in drawn frames that
    // slow motion did not simulate, pressed again in the snapshot of the next simulated frame,
    // so such a tap is never lost to slow motion.
    uint8_t held_over_presses[256] = {};
    // The last shadow probe of each slot (play/shadow.h): derived from the terrain and the box's
    // centre alone, so never saved and never compared.
    ShadowMemo shadow_memo[BOX_POOL_MAX] = {};
};

inline constexpr int32_t TIME_RATE_SLOWEST = -2;
inline constexpr int32_t TIME_RATE_FASTEST = 2;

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
