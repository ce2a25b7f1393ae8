// Box against box: box i's corners, face centres and centre against each near box's spheroid.
// Box i is moved directly; the other box answers only through its impulse.
#pragma once

#include <cstddef>
#include <cstdint>

#include "math/vec3.h"
#include "physics/box.h"

inline constexpr float CONTACT_RADIUS_SCALE = 1.1f;
inline constexpr float CONTACT_FLATTEN = 0.9f;
inline constexpr float CORNER_PUSH = 0.4f;
inline constexpr float FACE_PUSH = 0.3f;
inline constexpr float REACTION_PUSH = 0.01f;
inline constexpr float CENTRE_RADIUS_SCALE = 1.1f;
inline constexpr float VELOCITY_SHARE = 0.6f;
inline constexpr float CENTRE_PUSH = 0.025f;

// What the contact search of one box (or one step, summed) did: neighbour pairs that were
// tested, and those of them where some push acted (box i inside box j's spheroid). Counting
// changes nothing the test computes.
struct PairCounts {
    int32_t tested = 0;
    int32_t touching = 0;
};

// Box i against every other live box j whose cell is within one of its own in x and z: the
// corner test, the face test (face centres after the corners moved), then the centre test.
// Writes box i's corners and impulse and box j's impulse. An index outside the pool is ignored.
// counts, when given, is added to.
void box_contacts(BoxPool& pool, int i, PairCounts* counts = nullptr);
// Length of q - centre with its component along axis multiplied by s (a zero axis counts as
// +y): the spheroid distance, inside when below R.
float scaled_distance(Vec3 q, Vec3 centre, Vec3 axis, float s);

// The same contacts with the neighbours taken from the pool's cell index instead of every
// slot, in the same slot order, so the results are the same bits. The box step calls
// box_contacts_sync once at its start (it lists every live box under its cell) and then
// box_contacts_indexed(i) right after box i's re-derivation; used any other way, with no
// index or with the pool's contacts_use_cells off, box_contacts_indexed runs the plain search.
void box_contacts_sync(BoxPool& pool);
void box_contacts_indexed(BoxPool& pool, int i, PairCounts* counts = nullptr);

// The cell index a pool is made with: box_pool_create puts it in the pool's one allocation,
// after the boxes, at this alignment; zero-filled storage is an index built for no pool yet.
size_t box_contact_index_bytes();
size_t box_contact_index_alignment();
