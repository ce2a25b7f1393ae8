// The blob shadow of a box: where the light ray meets the ground, how big and faint it is, and
// when there is none.

#include <cmath>

#include <gtest/gtest.h>

#include "physics/box.h"
#include "play/particles.h"
#include "play/shadow.h"
#include "terrain/terrain.h"
#include "tests/support/test_world.h"

namespace {

TerrainTriangle tri(Vec3 a, Vec3 b, Vec3 c) { return TerrainTriangle{{a, b, c}}; }

// No device: the shadow is a particle laid along the scene's light.
class ShadowTest : public ::testing::Test {
protected:
    void SetUp() override {
        fresh_world();
        particles_clear(world());
        ASSERT_EQ(box_pool_create(world().pool, BOX_POOL_SIZE), 1);
    }
    void TearDown() override {
        box_pool_free(world().pool);
        terrain_release(world().terrain);
    }

    // Level ground at height y over [-50, 50] in x and z; normal +Y.
    void load_level_ground(float y) {
        const TerrainTriangle t[2] = {tri({-50, y, -50}, {-50, y, 50}, {50, y, 50}),
                                      tri({-50, y, -50}, {50, y, 50}, {50, y, -50})};
        terrain_release(world().terrain);
        ASSERT_EQ(terrain_load_triangles(world().terrain, t, 2), 1);
        ASSERT_NEAR(world().terrain.face_normals[0].y, 1.0f, 1e-6f);
    }

    const Box& box_at(Vec3 centre) {
        int32_t i = box_create(world().pool, centre.x, centre.y, centre.z, 0.0f, 0);
        EXPECT_GE(i, 0);
        return world().pool.boxes[i];
    }

    int live_particles() {
        int n = 0;
        for (const Particle& p : world().particles.slots) n += p.life != 0;
        return n;
    }
};

TEST_F(ShadowTest, BoxAQuarterAboveLevelGroundCastsASquareOfSize107AndAlpha131) {
    load_level_ground(0.0f);
    cast_box_shadow(world(), box_at({2.0f, 0.25f, -3.0f}));
    ASSERT_EQ(live_particles(), 1);
    const Particle& p = world().particles.slots[0];
    // The ray meets the ground 0.25 * sqrt(140) / 10 from the centre, along (6, -10, 2).
    EXPECT_NEAR(p.position.x, 2.0f + 0.15f, 1e-5f);
    EXPECT_NEAR(p.position.y, 0.01f, 1e-6f);
    EXPECT_NEAR(p.position.z, -3.0f + 0.05f, 1e-5f);
    EXPECT_NEAR(p.size, 1.0709935f, 1e-5f);
    EXPECT_EQ(p.alpha, 131);
    EXPECT_EQ(p.texture, 1);
    EXPECT_EQ(p.life, 1);
    EXPECT_EQ(p.delay, 0);
    EXPECT_EQ(p.size_step, 0.0f);
    EXPECT_EQ(p.alpha_step, 0);
    EXPECT_EQ(p.velocity.x, 0.0f);
    // Flat on the ground: both diagonals horizontal.
    EXPECT_NEAR(p.axis_u.y, 0.0f, 1e-6f);
    EXPECT_NEAR(p.axis_v.y, 0.0f, 1e-6f);
}

TEST_F(ShadowTest, ShadowGrowsAndFadesWithHeightAndVanishesPastTheRay) {
    load_level_ground(0.0f);
    const float down = 10.0f / std::sqrt(140.0f);  // downward share of the ray
    struct Case {
        float distance;  // along the ray
        bool shadow;
    };
    const Case cases[] = {{0.7f, true}, {2.3f, true}, {4.1f, true}, {5.2f, false}, {40.0f, false}};
    float last_size = 0.0f;
    int last_alpha = 256;
    for (const Case& k : cases) {
        box_pool_clear(world().pool);
        particles_clear(world());
        cast_box_shadow(world(), box_at({0.0f, k.distance * down, 0.0f}));
        SCOPED_TRACE(k.distance);
        ASSERT_EQ(live_particles(), k.shadow ? 1 : 0);
        if (!k.shadow) continue;
        const Particle& p = world().particles.slots[0];
        const float t = 1.0f - 0.2f * k.distance;
        EXPECT_NEAR(p.size, 1.0f + 1.2f * (1.0f - t), 1e-4f);
        EXPECT_EQ(p.alpha, static_cast<int>(140.0f * t));
        EXPECT_GT(p.size, last_size);
        EXPECT_LT(p.alpha, last_alpha);
        last_size = p.size;
        last_alpha = p.alpha;
    }
}

TEST_F(ShadowTest, ShadowOnASlopeLiesInTheSlopesPlane) {
    // One big triangle rising toward +x: normal tilted toward -x.
    const TerrainTriangle t[1] = {tri({-20, -10, -20}, {-20, -10, 20}, {20, 10, 0})};
    terrain_release(world().terrain);
    ASSERT_EQ(terrain_load_triangles(world().terrain, t, 1), 1);
    const Vec3 n = world().terrain.face_normals[0];
    ASSERT_LT(n.x, -0.1f);
    cast_box_shadow(world(), box_at({0.0f, 1.0f, 0.0f}));
    ASSERT_EQ(live_particles(), 1);
    const Particle& p = world().particles.slots[0];
    EXPECT_NEAR(vec3_dot(p.axis_u, n), 0.0f, 1e-5f);
    EXPECT_NEAR(vec3_dot(p.axis_v, n), 0.0f, 1e-5f);
    // 0.01 above the plane along its normal.
    EXPECT_NEAR(vec3_dot(p.position - t[0].corner[0], n), 0.01f, 1e-4f);
}

TEST_F(ShadowTest, NoTerrainNoShadow) {
    terrain_release(world().terrain);
    cast_box_shadow(world(), box_at({0.0f, 0.25f, 0.0f}));
    EXPECT_EQ(live_particles(), 0);
}

}  // namespace
