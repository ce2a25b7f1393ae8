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

TEST_F(BoxPoolTest, NewBoxAtOriginHasTheCornerTableGeometry) {
    ASSERT_EQ(box_create(pool(), 0.0f, 0.0f, 0.0f, 0.0f, 0), 0);
    const Box& b = box_at(0);
    // Expected corners from the corner table: (s_side, s_front, s_up) with side = -x.
    const float table[8][3] = {{+1, +1, -1}, {-1, +1, -1}, {+1, -1, -1}, {-1, -1, -1},
                               {+1, +1, +1}, {-1, +1, +1}, {+1, -1, +1}, {-1, -1, +1}};
    for (int k = 0; k < 8; k++) {
        SCOPED_TRACE(k);
        expect_vec(b.corner_pos[k], -0.5f * table[k][0], 0.25f * table[k][2], 0.6f * table[k][1]);
        expect_vec(b.corner_prev[k], b.corner_pos[k].x, b.corner_pos[k].y, b.corner_pos[k].z, 0);
        expect_vec(b.corner_vel[k], 0, 0, 0, 0);
    }
    expect_vec(b.corner_pos[0], -0.5f, -0.25f, 0.6f);
    expect_vec(b.corner_pos[7], 0.5f, 0.25f, -0.6f);
    expect_vec(b.axis_side, -1.0f, 0.0f, 0.0f);
    expect_vec(b.axis_front, 0.0f, 0.0f, 1.0f);
    expect_vec(b.axis_up, 0.0f, 1.0f, 0.0f);
    EXPECT_EQ(b.in_use, 1);
    EXPECT_EQ(b.shape, 0);
    EXPECT_EQ(b.control, 0);
    EXPECT_EQ(b.max_speed, 0.0f);
}

TEST_F(BoxPoolTest, HeadingTurnsTheFrontTowardPlusX) {
    ASSERT_EQ(box_create(pool(), 3.0f, 1.0f, -2.0f, ANGLE_90, 0), 0);
    const Box& b = box_at(0);
    expect_vec(b.axis_front, 1.0f, 0.0f, 0.0f);
    expect_vec(b.axis_side, 0.0f, 0.0f, 1.0f);
    // Corner 0: bottom, front, side+ -> x + 0.6, z + 0.5.
    expect_vec(b.corner_pos[0], 3.6f, 0.75f, -1.5f);
    // Top corners are the bottom ones raised by the height.
    for (int k = 0; k < 4; k++) EXPECT_EQ(b.corner_pos[k + 4].y, b.corner_pos[k].y + 0.5f);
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

TEST_F(BoxPoolTest, RotateTurnsOnlyTheCorners) {
    ASSERT_EQ(box_create(pool(), 1.0f, 2.0f, 3.0f, 0.0f, 0), 0);
    Box before = box_at(0);
    // A quarter turn about axis_side (-x) takes the front (+z) to +y, as rotate_about_axis does.
    EXPECT_EQ(box_rotate(pool(), 0, ANGLE_90, 1), 0);
    const Box& b = box_at(0);
    for (int k = 0; k < 8; k++) {
        Vec3 expected = before.corner_pos[k] - before.centre;
        rotate_about_axis(expected, before.axis_side, ANGLE_90);
        expected += before.centre;
        expect_vec(b.corner_pos[k], expected.x, expected.y, expected.z, 0);
        EXPECT_EQ(std::memcmp(&b.corner_prev[k], &before.corner_prev[k], sizeof(Vec3)), 0);
        EXPECT_EQ(std::memcmp(&b.corner_vel[k], &before.corner_vel[k], sizeof(Vec3)), 0);
    }
    // Front bottom corner 0 (offset (-0.5, -0.25, 0.6)) turns up to (-0.5, 0.6, 0.25).
    expect_vec(b.corner_pos[0] - b.centre, -0.5f, 0.6f, 0.25f, 1e-5f);
    EXPECT_EQ(std::memcmp(&b.centre, &before.centre, sizeof(Vec3)), 0);
    EXPECT_EQ(std::memcmp(&b.axis_front, &before.axis_front, sizeof(Vec3)), 0);
}

TEST_F(BoxPoolTest, RotateAboutFrontKeepsFrontAndBack) {
    ASSERT_EQ(box_create(pool(), 0.0f, 0.0f, 0.0f, 0.0f, 0), 0);
    const Box before = box_at(0);
    box_rotate(pool(), 0, ANGLE_90, 0);  // any select but 1 means axis_front (+z)
    for (int k = 0; k < 8; k++) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(box_at(0).corner_pos[k].z, before.corner_pos[k].z, 1e-6f);
        // Width and height trade places: x offsets become +-0.25, y offsets +-0.5.
        EXPECT_NEAR(std::fabs(box_at(0).corner_pos[k].x), 0.25f, 1e-6f);
        EXPECT_NEAR(std::fabs(box_at(0).corner_pos[k].y), 0.5f, 1e-6f);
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
