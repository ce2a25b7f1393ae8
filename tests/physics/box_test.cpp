// The pool and box placement: creation geometry, full pool, clear, turning.

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "physics/box.h"
#include "tests/physics/physics_fixture.h"

using namespace physics_test;

// The failing-allocation case asks for more than the heap can give and expects a null answer,
// which AddressSanitizer otherwise turns into a report.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

namespace {

void expect_vec(Vec3 v, float x, float y, float z, float tol = 1e-6f) {
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

using BoxPoolTest = PhysicsWorld;

const BoxShape& SHAPE = box_shapes[0];

// The corners' offsets from the centre measured along the box's own axes: (side, front, up).
Vec3 local(const Box& b, int k) {
    const Vec3 o = b.corner_pos[k] - b.centre;
    return {vec3_dot(o, b.axis_side), vec3_dot(o, b.axis_front), vec3_dot(o, b.axis_up)};
}

// A fresh box is a rectangular block of the shape's size: along each of its axes the corners
// take exactly two values, the shape's extent apart and balanced about the centre; the faces the
// box record names (bottom 0..3 with k + 4 above k, front 0 1 4 5, side+ 0 2 4 6) are the ones
// that lie that way; and the axes form a right-handed unit frame (side = front x up).
void expect_block(const Box& b, float tol) {
    EXPECT_NEAR(vec3_length(b.axis_side), 1.0f, tol);
    EXPECT_NEAR(vec3_length(b.axis_front), 1.0f, tol);
    EXPECT_NEAR(vec3_length(b.axis_up), 1.0f, tol);
    EXPECT_NEAR(vec3_dot(b.axis_side, b.axis_front), 0.0f, tol);
    EXPECT_NEAR(vec3_dot(b.axis_side, b.axis_up), 0.0f, tol);
    EXPECT_NEAR(vec3_dot(b.axis_front, b.axis_up), 0.0f, tol);
    Vec3 front_x_up;
    vec3_cross(b.axis_front, b.axis_up, front_x_up);
    expect_vec(b.axis_side, front_x_up.x, front_x_up.y, front_x_up.z, tol);

    Vec3 mean{0, 0, 0};
    for (const Vec3& p : b.corner_pos) mean += p * 0.125f;
    expect_vec(mean, b.centre.x, b.centre.y, b.centre.z, tol);
    for (int k = 0; k < 8; k++) {
        SCOPED_TRACE(::testing::Message() << "corner " << k);
        const Vec3 l = local(b, k);
        const bool side_plus = k % 2 == 0, front = k % 4 < 2, top = k >= 4;
        EXPECT_NEAR(l.x, (side_plus ? 0.5f : -0.5f) * SHAPE.width, tol);
        EXPECT_NEAR(l.y, (front ? 0.5f : -0.5f) * SHAPE.length, tol);
        EXPECT_NEAR(l.z, (top ? 0.5f : -0.5f) * SHAPE.height, tol);
    }
}

// Every corner pair lies a whole edge, a face diagonal or the long diagonal apart; each corner
// has exactly one neighbour at each of width, length and height.
void expect_corner_distances(const Box& b, float tol) {
    const float w = SHAPE.width, l = SHAPE.length, h = SHAPE.height;
    const float allowed[] = {w, l, h, std::hypot(w, l), std::hypot(w, h), std::hypot(l, h),
                             std::sqrt(w * w + l * l + h * h)};
    for (int i = 0; i < 8; i++) {
        int at_w = 0, at_l = 0, at_h = 0;
        for (int j = 0; j < 8; j++) {
            if (j == i) continue;
            const float d = vec3_length(b.corner_pos[i] - b.corner_pos[j]);
            bool known = false;
            for (float a : allowed) known = known || std::fabs(d - a) < tol;
            EXPECT_TRUE(known) << "corners " << i << " and " << j << " are " << d << " apart";
            at_w += std::fabs(d - w) < tol;
            at_l += std::fabs(d - l) < tol;
            at_h += std::fabs(d - h) < tol;
        }
        EXPECT_EQ(at_w, 1) << "corner " << i;
        EXPECT_EQ(at_l, 1) << "corner " << i;
        EXPECT_EQ(at_h, 1) << "corner " << i;
    }
}

TEST_F(BoxPoolTest, NewBoxIsABlockOfTheShapeAtRest) {
    ASSERT_EQ(box_create(pool(), 0.0f, 0.0f, 0.0f, 0.0f, 0), 0);
    const Box& b = box_at(0);
    expect_block(b, 1e-6f);
    expect_corner_distances(b, 1e-6f);
    // Heading 0 faces +z, standing level: up is +y.
    expect_vec(b.axis_front, 0.0f, 0.0f, 1.0f);
    expect_vec(b.axis_up, 0.0f, 1.0f, 0.0f);
    for (int k = 0; k < 8; k++) {
        SCOPED_TRACE(k);
        expect_vec(b.corner_prev[k], b.corner_pos[k].x, b.corner_pos[k].y, b.corner_pos[k].z, 0);
        expect_vec(b.corner_vel[k], 0, 0, 0, 0);
    }
    expect_vec(b.impulse, 0, 0, 0, 0);
    EXPECT_EQ(b.in_use, 1);
    EXPECT_EQ(b.shape, 0);
    EXPECT_EQ(b.control, 0);
    EXPECT_EQ(b.max_speed, 0.0f);
}

// The edge table names the twelve edges of the block: each joins corners one whole extent
// apart, in the documented order (bottom widths then lengths, top likewise, then the uprights),
// no edge twice and three edges at every corner.
TEST_F(BoxPoolTest, EdgeTableJoinsCornersAtTheShapesExtents) {
    ASSERT_EQ(box_create(pool(), 1.0f, 2.0f, 3.0f, 0.7f, 0), 0);
    const Box& b = box_at(0);
    const float w = SHAPE.width, l = SHAPE.length, h = SHAPE.height;
    const float expected[BOX_EDGE_COUNT] = {w, w, l, l, w, w, l, l, h, h, h, h};
    int edges_at[8] = {};
    for (int e = 0; e < BOX_EDGE_COUNT; e++) {
        SCOPED_TRACE(::testing::Message() << "edge " << e);
        const int a = BOX_EDGES[e][0], c = BOX_EDGES[e][1];
        ASSERT_TRUE(a >= 0 && a < 8 && c >= 0 && c < 8 && a != c);
        EXPECT_NEAR(vec3_length(b.corner_pos[a] - b.corner_pos[c]), expected[e], 1e-5f);
        // Bottom edges first, then top ones, then the uprights from bottom to top.
        if (e < 4) {
            EXPECT_TRUE(a < 4 && c < 4);
        } else if (e < 8) {
            EXPECT_TRUE(a >= 4 && c >= 4);
        } else {
            EXPECT_LT(b.corner_pos[a].y, b.corner_pos[c].y);
        }
        edges_at[a]++;
        edges_at[c]++;
        for (int f = 0; f < e; f++) {
            const bool same = (BOX_EDGES[f][0] == a && BOX_EDGES[f][1] == c) ||
                              (BOX_EDGES[f][0] == c && BOX_EDGES[f][1] == a);
            EXPECT_FALSE(same) << "also edge " << f;
        }
    }
    for (int k = 0; k < 8; k++) EXPECT_EQ(edges_at[k], 3) << "corner " << k;
}

// Turned by a heading (0 faces +z, growing toward +x) the box keeps its shape and stands level;
// only its front turns.
TEST_F(BoxPoolTest, HeadingTurnsTheFrontTowardPlusX) {
    struct Case {
        float heading;
        Vec3 front;
        float y;  // of the centre
    };
    const float r = std::sqrt(0.5f);
    const Case cases[] = {
        {ANGLE_90, {1, 0, 0}, 1.0f},
        {-ANGLE_90, {-1, 0, 0}, 1.0f},
        {2.0f * ANGLE_90, {0, 0, -1}, 1.0f},
        {0.5f * ANGLE_90, {r, 0, r}, 1.0f},
        {-1.5f * ANGLE_90, {-r, 0, -r}, 1.0f},
        // Bottom below zero, top above: centre + half the height would round differently.
        {0.0f, {0, 0, 1}, 0.0274f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heading);
        box_pool_clear(pool());
        ASSERT_EQ(box_create(pool(), 3.0f, c.y, -2.0f, c.heading, 0), 0);
        const Box& b = box_at(0);
        expect_vec(b.axis_front, c.front.x, c.front.y, c.front.z);
        expect_vec(b.axis_up, 0.0f, 1.0f, 0.0f);
        expect_vec(b.centre, 3.0f, c.y, -2.0f, 0);
        expect_block(b, 1e-5f);
        expect_corner_distances(b, 1e-5f);
        // Top corners are the bottom ones raised by the height, to the bit: the uprights are
        // exactly the shape's height.
        for (int k = 0; k < 4; k++) {
            EXPECT_EQ(b.corner_pos[k + 4].x, b.corner_pos[k].x);
            EXPECT_EQ(b.corner_pos[k + 4].y, b.corner_pos[k].y + SHAPE.height);
            EXPECT_EQ(b.corner_pos[k + 4].z, b.corner_pos[k].z);
        }
    }
    // A quarter turn: the front face (corners 0 1 4 5) is the one half a length toward +x,
    // side+ (0 2 4 6) half a width toward +z.
    box_pool_clear(pool());
    ASSERT_EQ(box_create(pool(), 3.0f, 1.0f, -2.0f, ANGLE_90, 0), 0);
    expect_vec(box_at(0).corner_pos[0], 3.0f + 0.5f * SHAPE.length, 1.0f - 0.5f * SHAPE.height,
               -2.0f + 0.5f * SHAPE.width);
}

TEST_F(BoxPoolTest, CellsTruncateTowardZero) {
    struct Case {
        float coordinate;
        int32_t cell;
    };
    const Case cases[] = {{-1.5f, 0}, {1.99f, 0}, {-2.5f, -1}, {3.9f, 1}, {4.0f, 2}, {-4.0f, -2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.coordinate);
        box_pool_clear(pool());
        ASSERT_EQ(box_create(pool(), c.coordinate, 0.0f, -c.coordinate, 0.0f, 0), 0);
        EXPECT_EQ(box_at(0).cell_x, c.cell);
        EXPECT_EQ(box_at(0).cell_z, -c.cell);
    }
}

TEST(BoxCell, FarAndNonFiniteCoordinatesGiveFiniteCells) {
    EXPECT_EQ(box_cell_of(1e30f), 1000000000);
    EXPECT_EQ(box_cell_of(-1e30f), -1000000000);
    EXPECT_EQ(box_cell_of(std::numeric_limits<float>::infinity()), 1000000000);
    EXPECT_EQ(box_cell_of(std::numeric_limits<float>::quiet_NaN()), 0);
}

TEST_F(BoxPoolTest, FullPoolRefusesAndChangesNothing) {
    for (int i = 0; i < BOX_POOL_SIZE; i++) ASSERT_EQ(box_create(pool(), i * 3.0f, 0, 0, 0, 0), i);
    std::vector<unsigned char> before(sizeof(Box) * BOX_POOL_SIZE);
    std::memcpy(before.data(), pool().boxes, before.size());
    EXPECT_EQ(box_create(pool(), 1, 2, 3, 0.5f, 0), -1);
    EXPECT_EQ(box_rotate(pool(), -1, 1.0f, 1), -1);
    EXPECT_EQ(std::memcmp(before.data(), pool().boxes, before.size()), 0);
}

TEST_F(BoxPoolTest, ClearFreesEverySlot) {
    for (int i = 0; i < 7; i++) box_create(pool(), 0, 0, 0, 0, 0);
    box_pool_clear(pool());
    for (int i = 0; i < BOX_POOL_SIZE; i++) EXPECT_EQ(box_at(i).in_use, 0);
    EXPECT_EQ(box_create(pool(), 5, 5, 5, 0, 0), 0);
    EXPECT_EQ(box_create(pool(), 5, 5, 5, 0, 0), 1);
}

TEST_F(BoxPoolTest, BadShapeOrNonFiniteValuesAreRefused) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(box_create(pool(), 0, 0, 0, 0, 1), -1);
    EXPECT_EQ(box_create(pool(), 0, 0, 0, 0, -1), -1);
    EXPECT_EQ(box_create(pool(), nan, 0, 0, 0, 0), -1);
    EXPECT_EQ(box_create(pool(), 0, inf, 0, 0, 0), -1);
    EXPECT_EQ(box_create(pool(), 0, 0, -inf, 0, 0), -1);
    EXPECT_EQ(box_create(pool(), 0, 0, 0, nan, 0), -1);
    EXPECT_EQ(box_at(0).in_use, 0);
    EXPECT_EQ(box_create(pool(), 0, 0, 0, 0, 0), 0);
}

// A turn moves the corners rigidly about the centre and touches nothing else: the centre, the
// axes, the previous positions and the velocities stay as created.
TEST_F(BoxPoolTest, RotateTurnsOnlyTheCorners) {
    ASSERT_EQ(box_create(pool(), 1.0f, 2.0f, 3.0f, 0.0f, 0), 0);
    const Box before = box_at(0);
    EXPECT_EQ(box_rotate(pool(), 0, ANGLE_90, 1), 0);
    const Box& b = box_at(0);
    expect_corner_distances(b, 1e-5f);
    Vec3 mean{0, 0, 0};
    for (const Vec3& p : b.corner_pos) mean += p * 0.125f;
    expect_vec(mean, before.centre.x, before.centre.y, before.centre.z, 1e-5f);
    for (int k = 0; k < 8; k++) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(vec3_length(b.corner_pos[k] - b.centre), vec3_length(before.corner_pos[k] - before.centre), 1e-5f);
        EXPECT_EQ(std::memcmp(&b.corner_prev[k], &before.corner_prev[k], sizeof(Vec3)), 0);
        EXPECT_EQ(std::memcmp(&b.corner_vel[k], &before.corner_vel[k], sizeof(Vec3)), 0);
    }
    EXPECT_EQ(std::memcmp(&b.centre, &before.centre, sizeof(Vec3)), 0);
    EXPECT_EQ(std::memcmp(&b.axis_front, &before.axis_front, sizeof(Vec3)), 0);
    EXPECT_EQ(std::memcmp(&b.axis_up, &before.axis_up, sizeof(Vec3)), 0);
    EXPECT_EQ(std::memcmp(&b.axis_side, &before.axis_side, sizeof(Vec3)), 0);
}

// A quarter turn stands the box on end about one of its axes, turning in the right-handed
// sense: about axis_side (-x at heading 0) the front (+z) goes up, so the box stands its length
// tall with the front face on top; about axis_front (+z) up goes to -x (side+ comes down), the
// box stands its width tall. The corners keep their place along the axis turned about.
TEST_F(BoxPoolTest, QuarterTurnStandsTheBoxOnEnd) {
    struct Case {
        int32_t axis_select;
        Vec3 extent;         // along x, y, z after the turn
        int top_face[4];     // the corners now highest
    };
    const Case cases[] = {
        {1, {SHAPE.width, SHAPE.length, SHAPE.height}, {0, 1, 4, 5}},  // front face up
        {0, {SHAPE.height, SHAPE.width, SHAPE.length}, {1, 3, 5, 7}},  // side- face up
        {7, {SHAPE.height, SHAPE.width, SHAPE.length}, {1, 3, 5, 7}},  // any select but 1: front
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.axis_select);
        box_pool_clear(pool());
        ASSERT_EQ(box_create(pool(), 0.0f, 0.0f, 0.0f, 0.0f, 0), 0);
        const Box before = box_at(0);
        box_rotate(pool(), 0, ANGLE_90, c.axis_select);
        const Box& b = box_at(0);
        const Vec3 axis = c.axis_select == 1 ? before.axis_side : before.axis_front;
        for (int k = 0; k < 8; k++) {
            SCOPED_TRACE(k);
            EXPECT_NEAR(std::fabs(b.corner_pos[k].x), 0.5f * c.extent.x, 1e-6f);
            EXPECT_NEAR(std::fabs(b.corner_pos[k].y), 0.5f * c.extent.y, 1e-6f);
            EXPECT_NEAR(std::fabs(b.corner_pos[k].z), 0.5f * c.extent.z, 1e-6f);
            EXPECT_NEAR(vec3_dot(b.corner_pos[k], axis), vec3_dot(before.corner_pos[k], axis), 1e-6f);
        }
        for (int k : c.top_face) EXPECT_GT(b.corner_pos[k].y, 0.0f) << "corner " << k;
    }
}

TEST_F(BoxPoolTest, RotateOutsideThePoolIsANoOp) {
    ASSERT_EQ(box_create(pool(), 0, 0, 0, 0, 0), 0);
    const Box before = box_at(0);
    EXPECT_EQ(box_rotate(pool(), -1, 1.0f, 1), -1);
    EXPECT_EQ(box_rotate(pool(), BOX_POOL_SIZE, 1.0f, 1), BOX_POOL_SIZE);
    EXPECT_EQ(std::memcmp(&before, &box_at(0), sizeof(Box)), 0);
}

TEST(BoxPoolLifetime, CreateFreeAndFailure) {
    ASSERT_EQ(box_pool_create(pool(), 3), 1);
    EXPECT_EQ(pool().count, 3);
    EXPECT_EQ(box_create(pool(), 0, 0, 0, 0, 0), 0);
    // A second create replaces the pool: all free again.
    ASSERT_EQ(box_pool_create(pool(), 2), 1);
    EXPECT_EQ(pool().count, 2);
    EXPECT_EQ(box_at(0).in_use, 0);
    box_pool_free(pool());
    EXPECT_EQ(pool().count, 0);
    EXPECT_EQ(pool().boxes, nullptr);
    EXPECT_EQ(box_create(pool(), 0, 0, 0, 0, 0), -1);

    EXPECT_EQ(box_pool_create(pool(), -1), 0);
    EXPECT_EQ(pool().count, 0);
    // An allocation the heap cannot satisfy fails cleanly.
    EXPECT_EQ(box_pool_create(pool(), std::numeric_limits<int32_t>::max()), 0);
    EXPECT_EQ(pool().count, 0);
    EXPECT_EQ(box_create(pool(), 0, 0, 0, 0, 0), -1);
    box_pool_free(pool());
}

}  // namespace
