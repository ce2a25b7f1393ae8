// One simulation step of every live box: links, face-flip repair, integration with the
// terrain sweeps, edge sweep, re-derivation, then contacts, shadow and steering.
#pragma once

#include "math/vec3.h"
#include "physics/box.h"

inline constexpr float RESTING_SPEED = 0.049f;
inline constexpr float LINK_POS_FACTOR = 0.3f;
inline constexpr float LINK_VEL_FACTOR = 0.2f;
inline constexpr float FLIP_ANGLE = 70.0f * 3.141592f / 180.0f;  // 1.2217302
inline constexpr float DAMPING = 0.98f;
inline constexpr float GRAVITY = 0.02f;
inline constexpr float STEER_FACTOR = 0.08f;

void boxes_step();
float angle_between(Vec3 a, Vec3 b);
Vec3 triangle_normal(Vec3 a, Vec3 b, Vec3 c);
