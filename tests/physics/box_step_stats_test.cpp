// The counts the box step hands the stats view: what they say about a small scene, and that
// keeping them changes nothing the step computes.

#include <cstring>

#include "physics/box_step.h"
#include "tests/physics/physics_fixture.h"

using namespace physics_test;

namespace {

using BoxStepStatsTest = PhysicsWorld;

bool same_boxes(const BoxPool& a, const BoxPool& b) {
    return a.count == b.count &&
           std::memcmp(a.boxes, b.boxes, sizeof(Box) * static_cast<size_t>(a.count)) == 0;
}

// Two boxes overlapping, one far off, one resting on its skipped frame.
void build_scene(BoxPool& p) {
    ASSERT_EQ(box_create(p, 0.0f, 10.0f, 0.0f, 0.0f, 0), 0);
    ASSERT_EQ(box_create(p, 0.3f, 10.0f, 0.0f, 0.0f, 0), 1);
    ASSERT_EQ(box_create(p, 20.0f, 10.0f, 0.0f, 0.0f, 0), 2);
    ASSERT_EQ(box_create(p, -20.0f, 10.0f, 0.0f, 0.0f, 0), 3);
    for (int i = 0; i < 3; i++) p.boxes[i].max_speed = 1.0f;
    p.boxes[3].max_speed = 0.0f;  // slot 3 on frame 0: odd, skipped
}

TEST_F(BoxStepStatsTest, CountsTheScene) {
    build_scene(pool());
    // Every field must be written.
    StepStats stats{-1, -1, -1, -1, {-1, -1}, -1};
    boxes_step(pool(), terrain(), 0, nullptr, nullptr, &stats);
    EXPECT_EQ(stats.pool_size, pool().count);
    EXPECT_EQ(stats.live, 4);
    EXPECT_EQ(stats.resting, 1);
    EXPECT_EQ(stats.awake, 3);
    // Each of the overlapping pair tests the other; the far boxes have no neighbour.
    EXPECT_EQ(stats.pairs.tested, 2);
    EXPECT_EQ(stats.pairs.touching, 2);
    EXPECT_EQ(stats.corner_sweeps, 3 * 8);  // the resting box was not integrated

    // Apart, the pair is still tested (neighbouring cells) but no longer in contact.
    box_pool_clear(pool());
    ASSERT_EQ(box_create(pool(), 0.0f, 10.0f, 0.0f, 0.0f, 0), 0);
    ASSERT_EQ(box_create(pool(), 2.5f, 10.0f, 0.0f, 0.0f, 0), 1);
    boxes_step(pool(), terrain(), 0, nullptr, nullptr, &stats);
    EXPECT_EQ(stats.live, 2);
    EXPECT_EQ(stats.pairs.touching, 0);
}

TEST_F(BoxStepStatsTest, KeepingThemChangesNoBit) {
    load_terrain(level_ground(30.0f, 0.0f));
    BoxPool other{};
    ASSERT_EQ(box_pool_create(other, BOX_POOL_SIZE), 1);
    build_scene(pool());
    build_scene(other);
    // Box-on-box contacts, landings and rest, with and without the counts.
    for (int32_t frame = 0; frame < 200; frame++) {
        StepStats stats;
        boxes_step(pool(), terrain(), frame, nullptr);
        boxes_step(other, terrain(), frame, nullptr, nullptr, &stats);
        ASSERT_TRUE(same_boxes(pool(), other)) << "frame " << frame;
    }
    box_pool_free(other);
}

}  // namespace
