// Blob shadows: each box casts one along the light onto the terrain as a one-frame particle.
// Called by the box step for every live box; reads the terrain and light_direction, writes
// only through particle_spawn.
#pragma once

#include "physics/box.h"

inline constexpr float SHADOW_RAY_LENGTH = 5.0f;
inline constexpr float SHADOW_FADE_PER_UNIT = 0.2f;  // t = 1 - 0.2 * distance to the ground
inline constexpr float SHADOW_LIFT = 0.01f;          // along the triangle's normal
inline constexpr float SHADOW_ALPHA = 140.0f;        // alpha at distance 0
inline constexpr int SHADOW_TEXTURE = 1;             // texture table slot

void cast_box_shadow(const Box& box);
