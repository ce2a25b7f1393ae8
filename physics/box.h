// The simulated box (eight corner mass points), its shape table and the pool of boxes.
//
// Writers: box_create / box_rotate / box_pool_clear place boxes; boxes_step (physics) moves
// them; the player controls write the player box's control and impulse and a thrown box's
// impulse; box contacts write other boxes' impulse. Drawing only reads.
#pragma once

#include <cstdint>

#include "math/vec3.h"

inline constexpr uint16_t CONTROL_UP = 1;
inline constexpr uint16_t CONTROL_DOWN = 2;
inline constexpr uint16_t CONTROL_LEFT = 4;
inline constexpr uint16_t CONTROL_RIGHT = 8;

// Corner k: bottom 0..3, top 4..7 (k + 4 above k); front face 0 1 4 5, back 2 3 6 7,
// side+ face 0 2 4 6, side- face 1 3 5 7.
// The twelve edges as corner pairs: bottom (widths, then lengths), top likewise, then the four
// uprights. The step's first twelve links, the terrain edge sweep and the wireframes walk them
// in this order; the order matters to the first two, which see each edge's effect in turn.
inline constexpr int BOX_EDGE_COUNT = 12;
inline constexpr uint8_t BOX_EDGES[BOX_EDGE_COUNT][2] = {
    {0, 1}, {2, 3}, {0, 2}, {1, 3}, {4, 5}, {6, 7}, {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7},
};

struct Box {
    int32_t in_use;        // 1 live, 0 free
    int32_t shape;         // index into box_shapes
    Vec3 centre;           // mean of the corners, re-derived each full step
    Vec3 axis_front;       // unit, back face -> front face (extent: length)
    Vec3 axis_up;          // unit, bottom -> top (extent: height)
    Vec3 axis_side;        // axis_front x axis_up (extent: width)
    int32_t cell_x;        // trunc(centre.x * 0.5)
    int32_t cell_z;        // trunc(centre.z * 0.5)
    Vec3 impulse;          // velocity added to every corner at the next integration
    Vec3 corner_pos[8];    // world units
    Vec3 corner_vel[8];    // world units per step
    Vec3 corner_prev[8];   // positions after the previous integration
    Vec3 mean_vel;         // mean corner velocity after the last integration
    float max_speed;       // largest corner speed after the last integration
    uint16_t control;      // CONTROL_* steering bits
};

struct BoxShape {
    float width;        // along axis_side
    float length;       // along axis_front
    float height;       // along axis_up
    float model_scale;  // uniform scale of the drawn model
    int32_t texture;    // texture table slot, -1 none
    int32_t mesh;       // box model slot
};

inline constexpr int BOX_SHAPE_COUNT = 1;
extern const BoxShape box_shapes[BOX_SHAPE_COUNT];

struct BoxContactIndex;  // the contacts' cell index (physics/box_contacts.cpp)

// The boxes of a world. A pool is a value: the world holds one (play/world.h), tests make
// their own; box_pool_create gives it its storage and box_pool_free takes it back.
struct BoxPool {
    Box* boxes = nullptr;
    int32_t count = 0;
    // Made with the pool: the neighbours the box step's contacts visit come from it. Null (a
    // pool assembled by hand), the contacts take the plain search over every slot.
    BoxContactIndex* contact_index = nullptr;
    // On by default; tests turn it off to run the step with the plain search as a yardstick.
    bool contacts_use_cells = true;
};

inline constexpr int32_t BOX_POOL_SIZE = 25;    // the default pool
inline constexpr int32_t BOX_POOL_MAX = 4096;   // the largest pool --boxes may ask for

// The pool's one heap allocation (the boxes, then the contacts' cell index), made at start-up,
// freeing what the pool held before; all slots free and zero-filled. 1 on success; 0 with
// count 0 when the allocation fails or count is negative.
int32_t box_pool_create(BoxPool& pool, int32_t count);
void box_pool_free(BoxPool& pool);
void box_pool_clear(BoxPool& pool);
// New box in the lowest free slot, heading in radians (0 faces +z, growing toward +x); its
// index, or -1 when the pool is full or empty, shape names no entry of box_shapes, or a
// coordinate or the heading is not finite.
int32_t box_create(BoxPool& pool, float x, float y, float z, float heading, int32_t shape);
// Turns a box's corners about its centre, about axis_side (axis_select 1) or axis_front
// (otherwise). Only corner_pos changes. Returns index; an index outside the pool (the -1 of a
// refused create) is passed through and nothing is touched.
int32_t box_rotate(BoxPool& pool, int32_t index, float angle, int32_t axis_select);

// The coarse contact cell of a centre coordinate: trunc(coordinate * 0.5) toward zero, so cell 0
// spans -2 < c < 2. Coordinates beyond +-2e9 (and non-finite ones) get a far, finite cell.
int32_t box_cell_of(float coordinate);
