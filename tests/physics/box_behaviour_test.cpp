// What a player sees: short scenarios on small terrains built in code.

#include <cmath>
#include <cstring>
#include <vector>

#include "physics/box_contacts.h"
#include "physics/box_terrain.h"
#include "tests/physics/physics_fixture.h"

using namespace physics_test;

namespace {

using BoxBehaviour = PhysicsWorld;

bool resting(const Box& b) { return b.max_speed < RESTING_SPEED; }

TEST_F(BoxBehaviour, DroppedBoxComesToRestFlatAndStays) {
    load_terrain(level_ground(8.0f, 0.0f));
    ASSERT_EQ(box_create(pool(), 0.3f, 1.5f, -0.2f, 0.4f, 0), 0);
    const Box& b = box_at(0);
    run_frames(150);
    ASSERT_TRUE(resting(b)) << b.max_speed;
    const Vec3 centre = b.centre;
    for (int f = 0; f < 200; f++) {
        run_frames(1);
        ASSERT_TRUE(resting(b)) << "frame " << f << " speed " << b.max_speed;
    }
    // Lying flat (squashed a little by gravity), level, and where it landed.
    EXPECT_GT(b.axis_up.y, 0.999f);
    EXPECT_LT(vertical_extent(b), 0.5f);
    EXPECT_GT(vertical_extent(b), 0.35f);
    for (int k = 0; k < 4; k++) {
        EXPECT_NEAR(b.corner_pos[k].y, 0.0f, 0.03f) << k;
        EXPECT_GT(b.corner_pos[k].y, 0.0f) << k;
    }
    EXPECT_LT(horizontal_distance(b.centre, centre), 0.01f);
    EXPECT_LT(horizontal_distance(b.centre, {0.3f, 0, -0.2f}), 0.1f);
}

// A plane falling toward +x at 35 degrees: y = -tan(35 deg) * x.
constexpr float SLOPE = 35.0f * 3.141592f / 180.0f;

float slope_height(float x, float) { return -std::tan(SLOPE) * x; }

TEST_F(BoxBehaviour, BoxOnASteepSlopeGoesDownAndNeverSinks) {
    load_terrain(grid_terrain(-6.0f, -6.0f, 30.0f, 6.0f, 3, slope_height));
    // Plane normal, pointing up the slope's upper side.
    const Vec3 n{std::sin(SLOPE), std::cos(SLOPE), 0.0f};
    for (float heading : {0.0f, 0.9f, 2.0f}) {
        SCOPED_TRACE(heading);
        box_pool_clear(pool());
        ASSERT_EQ(box_create(pool(), 0.2f, 1.0f, 0.1f, heading, 0), 0);
        const Box& b = box_at(0);
        const Vec3 start = b.centre;
        for (int f = 0; f < 120 && b.centre.x < 20.0f; f++) {
            run_frames(1);
            for (int k = 0; k < 8; k++)
                ASSERT_GT(vec3_dot(b.corner_pos[k], n), -SURFACE_OFFSET)
                    << "frame " << f << " corner " << k;
        }
        EXPECT_GT(b.centre.x - start.x, 2.0f);
        EXPECT_LT(b.centre.y, start.y - 1.4f);
    }
}

TEST_F(BoxBehaviour, BoxDroppedOnAnotherComesToRestOnTop) {
    load_terrain(level_ground(8.0f, 0.0f));
    ASSERT_EQ(box_create(pool(), 0.0f, 0.26f, 0.0f, 0.0f, 0), 0);
    ASSERT_EQ(box_create(pool(), 0.0f, 1.0f, 0.0f, 0.0f, 0), 1);
    const Box& lower = box_at(0);
    const Box& upper = box_at(1);
    // Lying on a spheroid's convex top with nothing like friction, the upper box is balanced
    // rather than held: it rests there for a while and is not expected to stay for ever.
    int resting_on_top = 0;
    for (int f = 0; f < 90; f++) {
        run_frames(1);
        ASSERT_LT(horizontal_distance(lower.centre, upper.centre), 0.3f) << "frame " << f;
        ASSERT_GT(upper.centre.y, lower.centre.y + 0.3f) << "frame " << f;
        ASSERT_GT(upper.axis_up.y, 0.99f);
        if (f >= 20 && resting(lower) && resting(upper)) resting_on_top++;
    }
    EXPECT_GT(resting_on_top, 5);
    EXPECT_LT(lower.centre.y, 0.25f);
    EXPECT_GT(lower.axis_up.y, 0.99f);
}

TEST_F(BoxBehaviour, BoxesPushedIntoEachOtherSeparate) {
    load_terrain(level_ground(8.0f, 0.0f));
    ASSERT_EQ(box_create(pool(), -0.7f, 0.26f, 0.0f, 0.0f, 0), 0);
    ASSERT_EQ(box_create(pool(), 0.7f, 0.26f, 0.0f, 0.2f, 0), 1);
    box_at(0).impulse = {0.15f, 0.0f, 0.0f};
    box_at(1).impulse = {-0.15f, 0.0f, 0.0f};
    float closest = 10.0f;
    for (int f = 0; f < 150; f++) {
        run_frames(1);
        closest = std::fmin(closest, horizontal_distance(box_at(0).centre, box_at(1).centre));
    }
    // They met (1.4 apart, each 1.0 wide across x) and bounced apart again.
    EXPECT_LT(closest, 1.0f);
    EXPECT_GT(horizontal_distance(box_at(0).centre, box_at(1).centre), 1.2f);
    for (int i = 0; i < 2; i++) {
        EXPECT_TRUE(resting(box_at(i))) << i;
        EXPECT_GT(box_at(i).axis_up.y, 0.99f) << i;
    }
}

TEST_F(BoxBehaviour, SteeringTipsTheBoxTheWayOfItsBit) {
    struct Case {
        uint16_t control;
        // Which axis tips and which way its height goes.
        int axis;  // 0 front, 1 side
        float sign;
    };
    const Case cases[] = {
        {CONTROL_UP, 0, -1.0f},    // front corners down: the front axis dips
        {CONTROL_DOWN, 0, +1.0f},  // front top up: the front axis rises
        {CONTROL_LEFT, 1, -1.0f},  // side+ bottom down, side- top up: side+ dips
        {CONTROL_RIGHT, 1, +1.0f},
    };
    load_terrain(level_ground(8.0f, 0.0f));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        box_pool_clear(pool());
        ASSERT_EQ(box_create(pool(), 0.2f, 0.26f, 0.3f, 0.5f, 0), 0);
        Box& b = box_at(0);
        run_frames(40);
        ASSERT_TRUE(resting(b));
        float peak = 0.0f;
        for (int f = 0; f < 12; f++) {
            b.control = c.control;  // held: the controls rewrite it every frame
            run_frames(1);
            const Vec3 axis = c.axis == 0 ? b.axis_front : b.axis_side;
            if (std::fabs(axis.y) > std::fabs(peak)) peak = axis.y;
        }
        b.control = 0;
        EXPECT_GT(peak * c.sign, 0.15f) << peak;
        // The other axis stays level.
        const Vec3 other = c.axis == 0 ? b.axis_side : b.axis_front;
        EXPECT_LT(std::fabs(other.y), 0.1f);
    }
}

TEST_F(BoxBehaviour, BoxOffTheTerrainFallsWithoutDisturbingOthers) {
    load_terrain(level_ground(4.0f, 0.0f));
    // The reference: one box settling alone.
    ASSERT_EQ(box_create(pool(), 0.0f, 0.5f, 0.0f, 0.0f, 0), 0);
    run_frames(400);
    const Box alone = box_at(0);

    box_pool_clear(pool());
    step_frame = 0;
    ASSERT_EQ(box_create(pool(), 0.0f, 0.5f, 0.0f, 0.0f, 0), 0);
    ASSERT_EQ(box_create(pool(), 3.5f, 1.0f, 0.0f, 0.0f, 0), 1);
    box_at(1).impulse = {0.3f, 0.2f, 0.0f};  // thrown over the edge
    run_frames(400);
    const Box& fallen = box_at(1);
    EXPECT_TRUE(box_finite(fallen));
    EXPECT_LT(fallen.centre.y, -200.0f);
    // Falling at the damped terminal speed of one unit per step, shape intact.
    EXPECT_NEAR(fallen.mean_vel.y, -1.0f, 0.01f);
    EXPECT_NEAR(vec3_length(fallen.corner_pos[0] - fallen.corner_pos[7]),
                std::sqrt(1.0f + 1.44f + 0.25f), 1e-3f);
    EXPECT_EQ(std::memcmp(&alone, &box_at(0), sizeof(Box)), 0);
}

}  // namespace
