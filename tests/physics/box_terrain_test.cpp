// Box against terrain: the corner response, the edge pushes and scale_along_axis.

#include <cmath>
#include <vector>

#include "physics/box_terrain.h"
#include "tests/physics/physics_fixture.h"

using namespace physics_test;

namespace {

void expect_near(Vec3 v, Vec3 e, float tol) {
    EXPECT_NEAR(v.x, e.x, tol);
    EXPECT_NEAR(v.y, e.y, tol);
    EXPECT_NEAR(v.z, e.z, tol);
}

TEST(ScaleAlongAxis, ScalesOnlyTheComponentAlongTheAxis) {
    struct Case {
        Vec3 axis;
        float s;
    };
    const Case cases[] = {
        {{0, 1, 0}, 1.0f},    {{0.3f, -2, 0.5f}, 1.0f}, {{0, 1, 0}, -1.0f},
        {{1, 1, 1}, -1.0f},   {{0, 0, -3}, -1.0f},      {{-0.2f, 0.1f, 0.9f}, 0.5f},
        {{0, -1, 0}, -0.75f}, {{0.6f, 0.8f, 0}, 1.98f},
    };
    const Vec3 vs[] = {{0.3f, -0.7f, 0.2f}, {0, 0, 0}, {-1.5f, 0.25f, 2.0f}};
    for (const Case& c : cases) {
        Vec3 a = c.axis;
        vec3_normalize(a);
        for (Vec3 v0 : vs) {
            SCOPED_TRACE(testing::Message() << c.axis.x << "," << c.axis.y << "," << c.axis.z
                                            << " s=" << c.s << " v.x=" << v0.x);
            Vec3 v = v0;
            scale_along_axis(v, c.axis, c.s);
            const Vec3 expected = v0 + (c.s - 1.0f) * vec3_dot(v0, a) * a;
            expect_near(v, expected, 2e-6f);
        }
    }
}

TEST(ScaleAlongAxis, ZeroAxisActsAsUp) {
    Vec3 v{0.5f, -2.0f, 0.25f};
    scale_along_axis(v, {0, 0, 0}, -0.5f);
    expect_near(v, {0.5f, 1.0f, 0.25f}, 1e-6f);
}

// A horizontal triangle at y = 0 covering x + z <= 20 around the origin, normal (0, 1, 0).
class CornerSweepTest : public PhysicsWorld {
protected:
    void SetUp() override {
        PhysicsWorld::SetUp();
        load_terrain({{{{-20, 0, -20}, {-20, 0, 40}, {40, 0, -20}}}});
        ASSERT_EQ(terrain().face_normals[0].y, 1.0f);
    }
    Box corner_move(Vec3 from, Vec3 to, Vec3 vel) {
        Box b{};
        b.corner_prev[0] = from;
        b.corner_pos[0] = to;
        b.corner_vel[0] = vel;
        corner_sweep(terrain(), b, 0);
        return b;
    }
};

TEST_F(CornerSweepTest, MissLeavesTheCornerAlone) {
    const Box b = corner_move({1, 1, 1}, {1.2f, 0.5f, 1}, {0.2f, -0.5f, 0});
    expect_near(b.corner_pos[0], {1.2f, 0.5f, 1}, 0);
    expect_near(b.corner_vel[0], {0.2f, -0.5f, 0}, 0);
}

TEST_F(CornerSweepTest, BounceDampsAndSlidesAlongTheNewVelocity) {
    const Vec3 vel{0.2f, -1.0f, 0.1f};
    const Box b = corner_move({1, 0.5f, 1}, {1.2f, -0.5f, 1.1f}, vel);
    const Vec3 out{0.55f * vel.x, -0.75f * 0.55f * vel.y, 0.55f * vel.z};
    expect_near(b.corner_vel[0], out, 1e-6f);
    // Crossing at (1.1, 0, 1.05); 0.001 above it; then a quarter of the depth along out.
    const Vec3 hit{1.1f, 0.0f, 1.05f};
    const float depth = vec3_length(hit - Vec3{1.2f, -0.5f, 1.1f});
    Vec3 dir = out;
    vec3_normalize(dir);
    expect_near(b.corner_pos[0], hit + Vec3{0, 0.001f, 0} + 0.25f * depth * dir, 1e-6f);
}

TEST_F(CornerSweepTest, SlideIntoTheSurfaceIsCancelled) {
    // Upward velocity at the time of the crossing: after the bounce it points down, so the
    // slide would re-enter the ground and the corner stays 0.001 above the crossing.
    const Box b = corner_move({1, 0.5f, 1}, {1, -0.5f, 1}, {0.3f, 0.5f, 0});
    expect_near(b.corner_pos[0], {1, 0.001f, 1}, 1e-6f);
    EXPECT_LT(b.corner_vel[0].y, 0.0f);
}

TEST_F(CornerSweepTest, ZeroVelocityDoesNotSlide) {
    const Box b = corner_move({-2, 0.5f, 3}, {-2, -0.5f, 3}, {0, 0, 0});
    expect_near(b.corner_pos[0], {-2, 0.001f, 3}, 1e-6f);
    expect_near(b.corner_vel[0], {0, 0, 0}, 0);
}

TEST_F(CornerSweepTest, CrossingFromBelowEndsOnTheNormalSide) {
    const Box b = corner_move({1, -0.5f, 1}, {1, 0.5f, 1}, {0, 0.2f, 0});
    EXPECT_NEAR(b.corner_pos[0].y, 0.001f, 1e-6f);
    EXPECT_GT(b.corner_pos[0].y, 0.0f);
}

class EdgeSweepTest : public PhysicsWorld {};

TEST_F(EdgeSweepTest, EdgeThroughOneTriangleIsPushedTwice) {
    // A small level triangle at y = 0 that only the vertical edge (0, 4) of a box centred at
    // the origin passes through (corner 0 at (-0.5, -0.25, 0.6)).
    load_terrain({{{{-0.6f, 0, 0.5f}, {-0.6f, 0, 0.8f}, {-0.3f, 0, 0.5f}}}});
    ASSERT_EQ(box_create(pool(), 0, 0, 0, 0, 0), 0);
    Box& b = box_at(0);
    edge_sweep(terrain(), b);
    for (int k = 0; k < 8; k++) {
        SCOPED_TRACE(k);
        const float expected = (k == 0 || k == 4) ? 2.0f * EDGE_PUSH : 0.0f;
        EXPECT_FLOAT_EQ(b.corner_vel[k].y, expected);
        EXPECT_EQ(b.corner_pos[k].y, box_at(0).corner_prev[k].y);  // velocities only
    }
}

TEST_F(EdgeSweepTest, EachDirectionPushesAlongItsNearestTriangle) {
    // Two stacked triangles crossed by the vertical edge (0, 4): the forward query (from
    // corner 0, below) meets the lower one, facing up; the reverse one the upper, facing down.
    const Vec3 a{-0.6f, 0, 0.5f}, b{-0.6f, 0, 0.8f}, c{-0.3f, 0, 0.5f};
    const Vec3 up{0, 0.1f, 0};
    load_terrain({{{a - up, b - up, c - up}}, {{a + up, c + up, b + up}}});
    ASSERT_EQ(terrain().face_normals[0].y, 1.0f);
    ASSERT_EQ(terrain().face_normals[1].y, -1.0f);
    ASSERT_EQ(box_create(pool(), 0, 0, 0, 0, 0), 0);
    Box& box = box_at(0);
    box.corner_vel[0] = {0.0f, 0.5f, 0.0f};
    edge_sweep(terrain(), box);
    // +EDGE_PUSH then -EDGE_PUSH.
    EXPECT_FLOAT_EQ(box.corner_vel[0].y, 0.5f);
    EXPECT_FLOAT_EQ(box.corner_vel[4].y, 0.0f);
}

TEST_F(EdgeSweepTest, UnloadedTerrainPushesNothing) {
    ASSERT_EQ(box_create(pool(), 0, 0, 0, 0, 0), 0);
    edge_sweep(terrain(), box_at(0));
    for (const Vec3& v : box_at(0).corner_vel) expect_near(v, {0, 0, 0}, 0);
}

}  // namespace

namespace {

using DegenerateTerrain = PhysicsWorld;

TEST_F(DegenerateTerrain, ZeroAreaTrianglesLeaveEverythingFinite) {
    // Zero-area triangles (zero face normal) lying across the fall of a box, over level
    // ground: whatever the query makes of them, the box stays finite and lands.
    std::vector<TerrainTriangle> tris = level_ground(8.0f, 0.0f);
    tris.push_back({{{-1.0f, 1.0f, 0.0f}, {-1.0f, 1.0f, 0.0f}, {1.0f, 1.0f, 0.0f}}});
    tris.push_back({{{0.0f, 0.5f, -1.0f}, {0.0f, 0.5f, 1.0f}, {0.0f, 0.5f, 0.0f}}});
    tris.push_back({{{0.3f, 0.8f, 0.3f}, {0.3f, 0.8f, 0.3f}, {0.3f, 0.8f, 0.3f}}});
    load_terrain(tris);
    ASSERT_EQ(box_create(pool(), 0.0f, 2.5f, 0.0f, 0.0f, 0), 0);
    for (int f = 0; f < 120; f++) {
        run_frames(1);
        ASSERT_TRUE(box_finite(box_at(0))) << "frame " << f;
    }
    EXPECT_LT(box_at(0).centre.y, 1.0f);
    EXPECT_GT(box_at(0).centre.y, 0.0f);
}

}  // namespace
