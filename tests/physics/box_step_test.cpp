// The box step without terrain: links, flip repair, resting skip, integration, steering.

#include <cmath>
#include <cstring>
#include <limits>

#include "physics/box_step.h"
#include "tests/physics/physics_fixture.h"

using namespace physics_test;

namespace {

using BoxStepTest = PhysicsWorld;

// Stretching pulls the ends together and squashing pushes them apart, by 0.3 of the error in
// position and 0.2 in velocity at each end. With e = 0.1 corner 0 goes to 0.03 and corner 1 to
// 1.07, so one call leaves a length of 1.04 rather than the full rest length of 1.
TEST(BoxLink, StretchedOrSquashedLinkMovesBothEndsByThreeTenths) {
    struct Case {
        float e;  // length error of the link
    };
    const Case cases[] = {{0.1f}, {-0.05f}, {0.4f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.e);
        Box b{};
        b.corner_pos[0] = {0.0f, 1.0f, 0.0f};
        b.corner_pos[1] = {1.0f + c.e, 1.0f, 0.0f};
        b.corner_vel[0] = {0.0f, 0.0f, 0.0f};
        // A starting velocity shows that the link adds its correction to what is there; the two
        // changes cancel, so the sum stays 0.5.
        b.corner_vel[1] = {0.5f, 0.0f, 0.0f};
        box_apply_link(b, 0, 1, 1.0f);
        // n points from corner 1 to corner 0 (-x): corner 0 moves +x by 0.3 e, corner 1 -x.
        EXPECT_NEAR(b.corner_pos[0].x, 0.3f * c.e, 1e-6f);
        EXPECT_NEAR(b.corner_pos[1].x, 1.0f + c.e - 0.3f * c.e, 1e-6f);
        EXPECT_NEAR(b.corner_vel[0].x, 0.2f * c.e, 1e-6f);
        EXPECT_NEAR(b.corner_vel[1].x, 0.5f - 0.2f * c.e, 1e-6f);
        // The link lies along x, so its direction has no y part and the match can be exact.
        EXPECT_EQ(b.corner_pos[0].y, 1.0f);
        EXPECT_EQ(b.corner_vel[1].y, 0.0f);
    }
}

// A link of zero length has no direction to push along, and dividing by its length would give NaN.
// Both corners must stay put even though the length error is the whole rest length.
TEST(BoxLink, CoincidentCornersAreLeftAlone) {
    Box b{};
    b.corner_pos[2] = b.corner_pos[3] = {1.0f, 2.0f, 3.0f};
    box_apply_link(b, 2, 3, 1.0f);
    EXPECT_EQ(b.corner_pos[2].x, 1.0f);
    EXPECT_EQ(b.corner_pos[3].z, 3.0f);
    EXPECT_EQ(b.corner_vel[2].x, 0.0f);
}

TEST_F(BoxStepTest, LinkPassKeepsAnIntactBoxAndPullsADeformedOneBack) {
    ASSERT_EQ(box_create(pool(), 0, 0, 0, 0.3f, 0), 0);
    // Links are applied to a copy, so the pool's own box is not deformed here.
    Box b = box_at(0);
    const Box intact = b;
    box_apply_links(b);
    for (int k = 0; k < 8; k++) {
        EXPECT_NEAR(vec3_length(b.corner_pos[k] - intact.corner_pos[k]), 0.0f, 1e-6f);
        EXPECT_NEAR(vec3_length(b.corner_vel[k]), 0.0f, 1e-6f);
    }
    // Squash the top down by 0.2: passes bring the height back toward 0.5.
    for (int k = 4; k < 8; k++) b.corner_pos[k].y -= 0.2f;
    float height = 0.3f;
    for (int pass = 0; pass < 3; pass++) {
        box_apply_links(b);
        const float h = b.corner_pos[4].y - b.corner_pos[0].y;
        // Every pass must gain height strictly; one pass need not restore it all, because each
        // link corrects only part of its error.
        EXPECT_GT(h, height);
        height = h;
    }
    // The correction reaches the velocities too: top and bottom are left moving apart.
    EXPECT_GT(b.corner_vel[4].y, 0.0f);
    EXPECT_LT(b.corner_vel[0].y, 0.0f);
}

TEST(AngleBetween, ClampsAndTreatsBrokenVectorsAsPerpendicular) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Vec3 over{1.0000001f, 0.0f, 0.0f};  // dot with itself rounds past 1
    // Without the clamp, acos of a value just above 1 would be NaN, and a NaN fails this
    // comparison.
    EXPECT_EQ(angle_between(over, over), 0.0f);
    EXPECT_NEAR(angle_between(over, -over), 3.14159265f, 1e-6f);
    EXPECT_NEAR(angle_between({0, 0, 1}, {0, 0, 0}), 1.5707963f, 1e-6f);
    EXPECT_NEAR(angle_between({0, 0, 1}, {nan, 0, 0}), 1.5707963f, 1e-6f);
    EXPECT_NEAR(angle_between({0, 0, 1}, {0, 1, 0}), 1.5707963f, 1e-6f);
}

TEST(TriangleNormal, IsTheUnnormalisedCrossAtTheMiddleCorner) {
    // The triangle has legs of 1 and 2, so its area is 1 and the cross product's length is twice
    // that. Swapping the outer two corners would turn the sign.
    const Vec3 n = triangle_normal({0, 0, 0}, {0, 0, 1}, {2, 0, 1});
    // (a - b) x (c - b) = (0,0,-1) x (2,0,0) = (0, -2, 0)
    EXPECT_EQ(n.x, 0.0f);
    EXPECT_EQ(n.y, -2.0f);
    EXPECT_EQ(n.z, 0.0f);
}

TEST_F(BoxStepTest, FlipRepairSwapsAnInvertedVerticalEdgeBack) {
    // Each pair is one upright, k with k + 4; the order within a pair makes no difference to the
    // swap.
    const int swaps[4][2] = {{0, 4}, {5, 1}, {2, 6}, {7, 3}};
    for (const auto& s : swaps) {
        SCOPED_TRACE(s[0]);
        box_pool_clear(pool());
        ASSERT_EQ(box_create(pool(), 0, 0, 0, 0, 0), 0);
        Box& b = box_at(0);
        const Box intact = b;
        std::swap(b.corner_pos[s[0]], b.corner_pos[s[1]]);
        // The inverted face's normal is exactly opposite to axis_front (angle pi).
        box_repair_flips(b);
        // Comparing bytes demands that the repair exchanges the two positions as they are, since
        // recomputing them could round differently.
        EXPECT_EQ(std::memcmp(b.corner_pos, intact.corner_pos, sizeof b.corner_pos), 0);
        EXPECT_EQ(std::memcmp(b.corner_prev, intact.corner_prev, sizeof b.corner_prev), 0);
    }
}

TEST_F(BoxStepTest, FlipRepairRunsOnlyOnEvenParity) {
    for (int frame : {7, 8}) {
        SCOPED_TRACE(frame);
        box_pool_clear(pool());
        ASSERT_EQ(box_create(pool(), 0, 10, 0, 0, 0), 0);
        Box& b = box_at(0);
        b.max_speed = 1.0f;  // moving: the full step runs on either parity
        std::swap(b.corner_pos[0], b.corner_pos[4]);
        step_frame = frame;
        boxes_step(pool(), terrain(), step_frame, nullptr);
        // Corner 4 belongs above corner 0, so after the swap the order is right again only if the
        // repair ran. Slot 0 makes the parity that of the frame alone.
        const bool repaired = b.corner_pos[4].y > b.corner_pos[0].y;
        EXPECT_EQ(repaired, frame % 2 == 0);
    }
}

// A box exactly at the threshold still takes the full step: 0.049 steps and 0.0489 is skipped. The
// skip applies on odd parity only, so the frame is fixed at 1.
TEST_F(BoxStepTest, RestingThresholdIsStrict) {
    struct Case {
        float max_speed;
        bool steps;
    };
    const Case cases[] = {{0.049f, true}, {0.0489f, false}, {0.0f, false}, {0.05f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.max_speed);
        box_pool_clear(pool());
        ASSERT_EQ(box_create(pool(), 0, 10, 0, 0, 0), 0);
        box_at(0).max_speed = c.max_speed;
        step_frame = 1;  // odd parity for slot 0
        boxes_step(pool(), terrain(), step_frame, nullptr);
        EXPECT_EQ(box_at(0).corner_vel[0].y != 0.0f, c.steps);  // gravity only in a full step
    }
}

TEST_F(BoxStepTest, BoxCreatedOnOddParityWaitsWithItsImpulse) {
    step_frame = 4;
    ASSERT_EQ(box_create(pool(), 0, 10, 0, 0, 0), 0);  // 4 + 0 even: steps now
    ASSERT_EQ(box_create(pool(), 5, 10, 0, 0, 0), 1);  // 4 + 1 odd: waits a frame
    for (int i = 0; i < 2; i++) box_at(i).impulse = {0.1f, 0.0f, 0.0f};
    const Box waiting = box_at(1);
    run_frames(1);
    EXPECT_EQ(box_at(0).impulse.x, 0.0f);
    // The boxes start 5 apart in x, so subtracting 5 gives where box 0's corner began.
    EXPECT_GT(box_at(0).corner_pos[0].x, waiting.corner_pos[0].x - 5.0f);
    // The skipped box must be unchanged as a whole, its pending impulse included, or the launch
    // would be lost.
    EXPECT_EQ(std::memcmp(&waiting, &box_at(1), sizeof(Box)), 0);
    // Now 5 + 1 is even, so box 1 steps and its impulse of 0.1 moves it 0.1 along x.
    run_frames(1);
    EXPECT_EQ(box_at(1).impulse.x, 0.0f);
    EXPECT_NEAR(box_at(1).corner_pos[0].x, waiting.corner_pos[0].x + 0.1f, 1e-5f);
}

// Each full step keeps 0.98 of the fall velocity and adds -0.02: -0.02, then -0.0396, then
// -0.0588, tending to -1. Gravity acts on all corners alike, so the links should find nothing to
// correct.
TEST_F(BoxStepTest, FreeFallFollowsTheDampedGravitySeriesAndKeepsItsShape) {
    ASSERT_EQ(box_create(pool(), 0, 0, 0, 0.7f, 0), 0);
    box_rotate(pool(), 0, 0.4f, 1);
    box_rotate(pool(), 0, 0.2f, 0);
    // One full step settles the turned corners into the re-derived axes.
    run_frames(2);
    Box& b = box_at(0);
    for (int k = 0; k < 8; k++) b.corner_vel[k] = {0, 0, 0};
    b.max_speed = 0.0f;
    Vec3 offsets[8];
    // Offsets from corner 0 drop the shared fall and leave only the shape to compare.
    for (int k = 0; k < 8; k++) offsets[k] = b.corner_pos[k] - b.corner_pos[0];

    int full_steps = 0;
    for (int f = 0; f < 120; f++) {
        // This has to be read before the frame runs, because the step changes both the speed and
        // the frame number.
        const bool skipped = b.max_speed < RESTING_SPEED && (step_frame % 2 == 1);
        run_frames(1);
        if (!skipped) full_steps++;
        // -0.02 * (1 + 0.98 + ... + 0.98^(n-1))
        const double expected = -0.02 * (1.0 - std::pow(0.98, full_steps)) / (1.0 - 0.98);
        for (int k = 0; k < 8; k++) {
            // The tolerance grows with the number of steps because rounding errors add up.
            ASSERT_NEAR(b.corner_vel[k].y, expected, 1e-6 * (1 + full_steps)) << "frame " << f;
            ASSERT_NEAR(b.corner_vel[k].x, 0.0f, 1e-5f);
        }
    }
    EXPECT_GT(full_steps, 110);  // only the first slow steps wait a frame
    for (int k = 0; k < 8; k++)
        EXPECT_NEAR(vec3_length(b.corner_pos[k] - b.corner_pos[0] - offsets[k]), 0.0f, 2e-4f);
}

// Each bit pushes two bottom corners and the two top corners diagonally across in opposite senses,
// so the pushes sum to zero and turn the box rather than lift it.
TEST_F(BoxStepTest, SteeringBitsPushTheirCorners) {
    struct Case {
        uint16_t control;
        int lose[4];  // corners losing v, -1 for none
        int gain[4];
    };
    const Case cases[] = {
        {CONTROL_UP, {0, 1, -1, -1}, {6, 7, -1, -1}},
        {CONTROL_DOWN, {2, 3, -1, -1}, {4, 5, -1, -1}},
        {CONTROL_LEFT, {0, 2, -1, -1}, {5, 7, -1, -1}},
        {CONTROL_RIGHT, {1, 3, -1, -1}, {4, 6, -1, -1}},
        {CONTROL_UP | CONTROL_DOWN, {0, 1, 2, 3}, {4, 5, 6, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        box_pool_clear(pool());
        ASSERT_EQ(box_create(pool(), 0, 10, 0, 1.0f, 0), 0);
        Box& b = box_at(0);
        b.control = c.control;
        step_frame = 1;  // resting and odd: only contacts, shadow and steering
        boxes_step(pool(), terrain(), step_frame, nullptr);
        float expected[8] = {};
        // Pushes are summed per corner, so the case with two bits expects both sets at once.
        for (int k : c.lose)
            if (k >= 0) expected[k] -= STEER_FACTOR;
        for (int k : c.gain)
            if (k >= 0) expected[k] += STEER_FACTOR;
        for (int k = 0; k < 8; k++) {
            SCOPED_TRACE(k);
            EXPECT_FLOAT_EQ(b.corner_vel[k].y, expected[k]);
            // The box stands level, so steering shows in y alone, whatever the heading.
            EXPECT_EQ(b.corner_vel[k].x, 0.0f);
        }
    }
}

}  // namespace
