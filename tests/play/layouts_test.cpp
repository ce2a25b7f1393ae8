#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "physics/box.h"
#include "play/controls.h"
#include "play/layouts.h"
#include "tests/support/test_world.h"

namespace {

constexpr float DEG = 3.141592f / 180.0f;

class Layouts : public ::testing::Test {
protected:
    void SetUp() override {
        fresh_world();
        ASSERT_EQ(box_pool_create(world().pool, BOX_POOL_SIZE), 1);
    }
    void TearDown() override { box_pool_free(world().pool); }

    static int live_boxes() {
        int n = 0;
        for (int i = 0; i < world().pool.count; i++) n += world().pool.boxes[i].in_use == 1;
        return n;
    }
};

// How a freshly placed box stands: its extent from lowest to highest corner, and the horizontal
// direction (heading from +z toward +x, folded into [0, 180)) of the edge of length 0.5.
struct Stance {
    float upright;
    float thin_heading_deg;
};

Stance stance_of(const Box& b) {
    float lo = b.corner_pos[0].y, hi = lo;
    for (const Vec3& p : b.corner_pos) {
        lo = std::fmin(lo, p.y);
        hi = std::fmax(hi, p.y);
    }
    // Corners 0 and 4 differ only along axis_up, the box's 0.5 extent.
    const Vec3 thin = b.corner_pos[4] - b.corner_pos[0];
    float h = std::atan2(thin.x, thin.z) / DEG;
    if (h < 0.0f) h += 180.0f;
    if (h >= 179.99f) h -= 180.0f;
    return {hi - lo, h};
}

TEST_F(Layouts, ChainStandsAsDescribed) {
    struct Row {
        float x, z;
        Stance stance;
    };
    // Thin extent along z turned toward x by the given angle.
    const Row rows[] = {
        {8.0f, -24.0f, {1.2f, 15.0f}}, {7.0f, -20.0f, {1.2f, 0.0f}},  {7.0f, -19.0f, {1.2f, 0.0f}},
        {7.0f, -18.0f, {1.2f, 0.0f}},  {7.0f, -17.0f, {1.2f, 0.0f}},  {7.2f, -16.2f, {1.2f, 30.0f}},
        {8.0f, -15.6f, {1.2f, 60.0f}}, {8.8f, -15.4f, {1.2f, 90.0f}}, {9.8f, -15.4f, {1.2f, 90.0f}},
        {10.8f, -15.4f, {1.0f, 90.0f}}, {11.8f, -15.4f, {1.0f, 90.0f}}, {12.8f, -15.4f, {1.2f, 90.0f}},
    };
    build_scene_layout(world(), 0);
    ASSERT_EQ(live_boxes(), 12);
    EXPECT_EQ(world().player_box, 0);
    for (int i = 0; i < 12; i++) {
        const Box& b = world().pool.boxes[i];
        const Stance s = stance_of(b);
        SCOPED_TRACE(::testing::Message() << "row " << i + 1);
        EXPECT_EQ(b.centre.x, rows[i].x);
        EXPECT_EQ(b.centre.y, 10.0f);
        EXPECT_EQ(b.centre.z, rows[i].z);
        EXPECT_NEAR(s.upright, rows[i].stance.upright, 1e-5f);
        EXPECT_NEAR(s.thin_heading_deg, rows[i].stance.thin_heading_deg, 1e-3f);
    }
    EXPECT_EQ(world().camera.yaw, -15.0f * DEG);
    EXPECT_EQ(world().camera.pitch, -30.0f * DEG);
    EXPECT_EQ(world().camera.roll, 0.0f);
}

TEST_F(Layouts, PinsStandOnEndWithTheThinSideAlongZ) {
    const float xz[11][2] = {
        {-14.0f, 24.0f}, {-14.0f, 17.3f}, {-13.4f, 16.2f}, {-14.6f, 16.2f},
        {-14.0f, 15.1f}, {-15.2f, 15.1f}, {-12.8f, 15.1f}, {-12.2f, 14.0f},
        {-13.4f, 14.0f}, {-14.6f, 14.0f}, {-15.8f, 14.0f},
    };
    build_scene_layout(world(), 1);
    ASSERT_EQ(live_boxes(), 11);
    EXPECT_EQ(world().player_box, 0);
    for (int i = 0; i < 11; i++) {
        const Box& b = world().pool.boxes[i];
        const Stance s = stance_of(b);
        SCOPED_TRACE(::testing::Message() << "row " << i + 1);
        EXPECT_EQ(b.centre.x, xz[i][0]);
        EXPECT_EQ(b.centre.y, 21.0f);
        EXPECT_EQ(b.centre.z, xz[i][1]);
        EXPECT_NEAR(s.upright, 1.2f, 1e-5f);
        EXPECT_NEAR(s.thin_heading_deg, 0.0f, 1e-3f);
    }
    EXPECT_EQ(world().camera.yaw, 160.0f * DEG);
    EXPECT_EQ(world().camera.pitch, -30.0f * DEG);
}

TEST_F(Layouts, PlayerBoxOfTheChainFacesDownWithItsTopTowardTheCamera) {
    // Up tips the box toward the camera because its front axis points down after the turn.
    build_scene_layout(world(), 0);
    const Box& b = world().pool.boxes[world().player_box];
    const Vec3 front = (b.corner_pos[0] + b.corner_pos[1]) - (b.corner_pos[2] + b.corner_pos[3]);
    EXPECT_LT(front.y, -2.0f);
    const Vec3 up = b.corner_pos[4] - b.corner_pos[0];
    const float yaw = -15.0f * DEG;
    EXPECT_LT(up.x * std::sin(yaw) + up.z * std::cos(yaw), -0.4f);
}

TEST_F(Layouts, RebuildThrowsAwayEveryBoxAndRepeatsThePlacement) {
    build_scene_layout(world(), 0);
    std::vector<Box> first(world().pool.boxes, world().pool.boxes + world().pool.count);
    // Disturb everything a run can disturb: thrown boxes, moved corners, the camera.
    for (int i = 0; i < 13; i++) ASSERT_NE(box_create(world().pool, 1.0f * i, 3.0f, 0.0f, 0.3f, 0), -1);
    world().pool.boxes[0].corner_pos[3].y += 2.0f;
    world().pool.boxes[0].corner_vel[5].x = 1.0f;
    world().pool.boxes[2].impulse = {0.1f, 0.2f, 0.3f};
    world().camera.yaw = 2.0f;
    world().camera.pitch = 7.0f;
    world().camera.roll = 1.0f;

    build_scene_layout(world(), 1);
    build_scene_layout(world(), 0);
    EXPECT_EQ(live_boxes(), 12);
    EXPECT_EQ(std::memcmp(first.data(), world().pool.boxes, 12 * sizeof(Box)), 0);
    EXPECT_EQ(world().camera.yaw, -15.0f * DEG);
    EXPECT_EQ(world().camera.pitch, -30.0f * DEG);
    EXPECT_EQ(world().camera.roll, 0.0f);
}

TEST_F(Layouts, AnyValueOtherThanZeroOrTwoBuildsThePins) {
    for (int layout : {1, 5, -1, 3}) {
        build_scene_layout(world(), layout);
        EXPECT_EQ(live_boxes(), 11) << layout;
        EXPECT_EQ(world().pool.boxes[0].centre.z, 24.0f) << layout;
    }
}

// The crowd fills whatever pool there is: the player's box of the chain in slot 0, then layers
// of flat boxes over the plateau, none closer than 1.2 to the player's spot, none overlapping
// another of its layer, headings in whole degrees from rand().
TEST_F(Layouts, CrowdFillsEveryPoolAroundThePlayersBox) {
    for (int32_t count : {1, 2, 25, 300, BOX_POOL_MAX}) {
        SCOPED_TRACE(count);
        ASSERT_EQ(box_pool_create(world().pool, count), 1);
        std::srand(5);
        build_scene_layout(world(), 2);
        EXPECT_EQ(live_boxes(), count);
        EXPECT_EQ(world().player_box, 0);
        const Box& p = world().pool.boxes[0];
        EXPECT_EQ(p.centre.x, 8.0f);
        EXPECT_EQ(p.centre.z, -24.0f);
        EXPECT_NEAR(stance_of(p).upright, 1.2f, 1e-4f);
        EXPECT_EQ(world().camera.yaw, -15.0f * DEG);
        for (int i = 1; i < count; i++) {
            const Box& b = world().pool.boxes[i];
            ASSERT_GE(std::hypot(b.centre.x - 8.0f, b.centre.z + 24.0f), 1.2f) << i;
            // Over the level plateau, lying flat.
            ASSERT_TRUE(b.centre.x > 3.5f && b.centre.x < 16.5f && b.centre.z > -27.0f && b.centre.z < -11.0f) << i;
            ASSERT_NEAR(stance_of(b).upright, 0.5f, 1e-4f) << i;
            if (i > 1 && b.centre.y == world().pool.boxes[i - 1].centre.y) {
                ASSERT_GE(std::hypot(b.centre.x - world().pool.boxes[i - 1].centre.x,
                                     b.centre.z - world().pool.boxes[i - 1].centre.z), 1.3f) << i;
            }
        }
    }
    // The headings come from the generator: another seed turns the boxes differently.
    ASSERT_EQ(box_pool_create(world().pool, 50), 1);
    std::srand(5);
    build_scene_layout(world(), 2);
    std::vector<Box> first(world().pool.boxes, world().pool.boxes + 50);
    std::srand(6);
    build_scene_layout(world(), 2);
    int turned = 0;
    for (int i = 1; i < 50; i++) turned += first[i].axis_front.x != world().pool.boxes[i].axis_front.x;
    EXPECT_GT(turned, 40);
}

}  // namespace
