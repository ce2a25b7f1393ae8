// One simulation step of every live box: links, face-flip repair, integration with the
// terrain sweeps, edge sweep, re-derivation, then contacts, shadow and steering. There is no
// time variable: one step is one frame, velocities are world units per step.
#pragma once

#include <cstdint>

#include "math/vec3.h"
#include "physics/box.h"
#include "physics/box_contacts.h"

inline constexpr float RESTING_SPEED = 0.049f;
inline constexpr float LINK_POS_FACTOR = 0.3f;
inline constexpr float LINK_VEL_FACTOR = 0.2f;
inline constexpr float FLIP_ANGLE = ANGLE_70;
inline constexpr float DAMPING = 0.98f;
inline constexpr float GRAVITY = 0.02f;
inline constexpr float STEER_FACTOR = 0.08f;

struct Terrain;

// Called once per live box in the step, after the box's contacts and before its steering, with
// the context the step was given; it must not write the pool. The frame passes the blob-shadow
// cast with its world.
using BoxHook = void (*)(void* context, const Box& box);

// What one step did, for the stats view: plain counts the step fills while it runs; keeping
// them changes no result.
struct StepStats {
    int32_t pool_size;      // slots of the pool
    int32_t live;           // boxes in use
    int32_t resting;        // live boxes below RESTING_SPEED at the start of their step
    int32_t awake;          // live - resting
    PairCounts pairs;       // neighbour pairs tested, and those in contact
    int32_t corner_sweeps;  // corner moves swept against the terrain (8 per integrated box)
};

// frame_number is the count of simulated frames: its parity with the slot picks the resting
// skip and the flip repair. Writes the boxes of pool (its own and, through contacts, other
// boxes' impulse) and the pool's cell index; reads the terrain (writing only its scratch);
// calls after_contacts(hook_context, box) (when not null) once per live box. stats, when
// given, is overwritten with this step's counts.
void boxes_step(BoxPool& pool, const Terrain& terrain, int32_t frame_number, BoxHook after_contacts,
                void* hook_context = nullptr, StepStats* stats = nullptr);

// Angle in radians between two unit vectors: acos of their dot product clamped to [-1, 1];
// a NaN dot (a broken vector) counts as perpendicular.
float angle_between(Vec3 a, Vec3 b);
// (a - b) x (c - b), not normalised.
Vec3 triangle_normal(Vec3 a, Vec3 b, Vec3 c);

// Pieces of the full step, for tests and tools.
// One link: moves corners a and b toward its rest length by LINK_POS_FACTOR of the error each
// and changes their velocities by LINK_VEL_FACTOR of it; coincident corners are left alone.
void box_apply_link(Box& box, int a, int b, float rest_length);
// One relaxation pass of the 24 links in table order, rest lengths from the box's shape.
void box_apply_links(Box& box);
// Swaps the corners of a front or back face triangle whose normal is FLIP_ANGLE or more away
// from axis_front. The step runs it only when frame_number + index is even.
void box_repair_flips(Box& box);
