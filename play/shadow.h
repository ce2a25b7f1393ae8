// Blob shadows: each box casts one along the scene's light onto the world's terrain as a
// one-frame particle. The frame hands cast_box_shadow_hook (with the world) to the box step,
// which calls it for every live box right after that box's contacts; it reads the terrain,
// writes only through particle_spawn.
#pragma once

#include "math/vec3.h"
#include "physics/box.h"

// The direction the scene's one light travels: (6, -10, 2) normalised. The device lights with
// it and the shadows are cast along it.
extern const Vec3 SCENE_LIGHT_DIRECTION;

inline constexpr float SHADOW_RAY_LENGTH = 5.0f;
inline constexpr float SHADOW_FADE_PER_UNIT = 0.2f;  // t = 1 - 0.2 * distance to the ground
inline constexpr float SHADOW_LIFT = 0.01f;          // along the triangle's normal
inline constexpr float SHADOW_ALPHA = 140.0f;        // alpha at distance 0
inline constexpr int SHADOW_TEXTURE = 1;             // texture table slot

// A box whose centre has not moved since its last shadow (a resting box on the frames its step
// is skipped) meets the ground where it did: its probe's answer is kept, with the centre it was
// asked from and the terrain it was asked of, and given again for the same bits.
struct ShadowMemo {
    Vec3 centre;                  // the probe's start, compared bit for bit
    Vec3 ground;                  // where it met the terrain
    int32_t triangle;
    uint32_t terrain_generation;  // Terrain::generation when asked
    bool valid;
    bool hit;
};

struct World;

void cast_box_shadow(World& world, const Box& box);
// cast_box_shadow as the box step's hook: context is the World.
void cast_box_shadow_hook(void* world, const Box& box);
