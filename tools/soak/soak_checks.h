// What a long run checks in its frames: no value of a live box (or of the camera) that is not
// finite, no box point below the ground above it, and the process's resident memory.
#pragma once

#include <cstdint>

#include "math/vec3.h"
#include "terrain/terrain.h"

struct Box;
struct World;

// Values of the box's record that are not finite (centre, axes, impulse, corner positions,
// velocities and previous positions, mean velocity, largest speed).
int soak_non_finite_in_box(const Box& box);
// The same over the camera's eye and angles.
int soak_non_finite_in_camera(const World& world);

// The ground test runs on a copy of the world's collision tables, so its queries never write
// the scratch of the terrain the step uses.
struct SoakGround {
    Terrain terrain;
    float top = 0.0f;     // a little above the highest terrain point, world units
    float bottom = 0.0f;  // a little below the lowest
    bool ready = false;
};
// Copies the collision half of a loaded terrain (no mesh, no textures); false when it is not
// loaded.
bool soak_ground_prepare(SoakGround& ground, const Terrain& from);
// How far p lies below the ground: the ground is the first surface met going straight up from
// p, when that surface faces up (p is then inside the ground under it); the distance from p to
// the nearest terrain surface (near a cliff, the cliff's face rather than the top above), or 0
// when p is not more than tolerance below it, when nothing is above
// p, or when the first thing above it faces down (the underside of an overhang). Only ground
// that goes on around p counts: at the map's rim (no terrain at any height beside p,
// GROUND_REACH away on either side along x and z) a corner may swing round the last triangle's edge
// without crossing it, and that is no fall through the ground.
inline constexpr float GROUND_REACH = 2.0f;  // world units: more than a box's longest diagonal
float soak_depth_below_ground(const SoakGround& ground, Vec3 p, float tolerance);
// The same, and whether p lies that far under the ground but at the rim, where the depth is 0.
struct SoakPointBelow {
    float depth;
    bool at_rim;
};
SoakPointBelow soak_point_below_ground(const SoakGround& ground, Vec3 p, float tolerance);

// Whether the map lies under or over p's column at any height (false beyond its edge).
bool soak_on_map(const SoakGround& ground, Vec3 p);
// Whether p is in the open: nothing above it, or first the underside of an overhang (so not
// under the ground, however near the map's edge).
bool soak_in_open(const SoakGround& ground, Vec3 p);

// One live box against the ground: its eight corners and, when a corner is below the ground,
// its centre (with every corner clear the centre is at most inside a ledge narrower than the
// box, which the corners and edges hold), each point below the ground put in one of two kinds. A contact-order artefact is a corner below the ground whose
// position at the last integration (corner_prev, where its terrain sweep left it) was clear:
// only the box's own contacts, which run after its sweep, moved it there, and its next sweep,
// which starts from that clear point, puts it back. Every other point below (the centre, or a
// corner its sweep left in the ground) is a fault, unless the box is off the map, which the
// caller knows. A corner under the ground at the map's rim, or whose move started under it
// there and crossed no surface, is not below: it counts among rim_points, and its box came in
// under the map from its edge.
struct SoakBoxBelow {
    int points;             // points below the ground by more than the tolerance
    float deepest;          // the largest depth among them
    int point;              // the deepest: -1 the centre, 0..7 a corner; -1 when none
    int artefact_points;    // corners of the contact-order kind
    float artefact_deepest;
    int other_points;       // the rest: the centre, corners left in the ground by their sweep
    float other_deepest;
    int other_point;        // the deepest of them: -1 the centre, 0..7 a corner
    int rim_points;         // corners under the ground at the rim, or come from there
};
SoakBoxBelow soak_box_below_ground(const SoakGround& ground, const Box& box, float tolerance);

// The process's resident memory, KiB (from /proc/self/statm; read without the heap). -1 when
// it cannot be read.
int64_t soak_resident_kib();
