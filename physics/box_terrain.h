// Box against terrain: the swept test of each corner's motion and the twelve edges, answered
// through the terrain's segment query and its face normals. Writes only the box it is
// given; called from the box step's integration.
#pragma once

#include "math/vec3.h"
#include "physics/box.h"

struct Terrain;

inline constexpr float SURFACE_OFFSET = 0.001f;
inline constexpr float BOUNCE_FACTOR = -0.75f;
inline constexpr float CONTACT_DAMPING = 0.55f;
inline constexpr float SLIDE_SHARE = 0.25f;
inline constexpr float EDGE_PUSH = 0.028f;

// Corner k moved from corner_prev[k] to corner_pos[k] in this integration: on a crossing the
// corner is put SURFACE_OFFSET off the surface along the triangle's normal, its normal
// velocity reversed (BOUNCE_FACTOR), the whole velocity damped (CONTACT_DAMPING), and it
// slides SLIDE_SHARE of the depth along the new velocity unless that crosses the terrain.
void corner_sweep(const Terrain& terrain, Box& box, int k);
// The twelve edges, each queried from a to b and, only after a hit, from b to a; every hit
// adds EDGE_PUSH along its triangle's normal to both corners' velocities.
void edge_sweep(const Terrain& terrain, Box& box);
// Multiplies the component of v along axis by s, turning v with rotate_pair so that the axis
// points along +y and back (a zero axis counts as +y). The axis need not be unit length.
void scale_along_axis(Vec3& v, Vec3 axis, float s);

