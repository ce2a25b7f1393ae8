// Box against terrain: the swept test of each corner's motion and the twelve edges, answered
// through the terrain's segment query (slot 0) and its face normals.
#pragma once

#include "math/vec3.h"
#include "physics/box.h"

inline constexpr float SURFACE_OFFSET = 0.001f;
inline constexpr float BOUNCE_FACTOR = -0.75f;
inline constexpr float CONTACT_DAMPING = 0.55f;
inline constexpr float SLIDE_SHARE = 0.25f;
inline constexpr float EDGE_PUSH = 0.028f;

void corner_sweep(Box& box, int k);
void edge_sweep(Box& box);
void scale_along_axis(Vec3& v, Vec3 axis, float s);

