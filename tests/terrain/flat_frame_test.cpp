// The one exact flat-frame test both queries accept crossings by: its sign rule and edge tier,
// the turn of segment ends into a triangle's frame (which must give the very bits the index
// turned the corners with), the turned-end memo a segment keeps from one triangle to the next,
// and a table of flat-frame cases that the fast query and the plain one must answer alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

#include "terrain/flat_frame.h"
#include "terrain/terrain.h"
#include "tests/terrain/terrain_fixture.h"

namespace {

using FlatFrame = TerrainTest;

bool same_bits(Vec3 a, Vec3 b) {
    return std::bit_cast<uint32_t>(a.x) == std::bit_cast<uint32_t>(b.x) &&
           std::bit_cast<uint32_t>(a.y) == std::bit_cast<uint32_t>(b.y) &&
           std::bit_cast<uint32_t>(a.z) == std::bit_cast<uint32_t>(b.z);
}

TerrainTriangleBounds slack_bounds(float side, float ab, float bc, float ca) {
    TerrainTriangleBounds b{};
    b.edge_side = side;
    b.edge_slack[0] = ab;
    b.edge_slack[1] = bc;
    b.edge_slack[2] = ca;
    return b;
}

// The sign rule on the three edge values: strictly inside when all of one sign (a zero counts
// with the negatives, all zero is no triangle at all); else within each edge's own slack on the
// inside's side is a crossing at the edge; a triangle given no side has no edge tier.
TEST(FlatEdgeTest, StrictSignsThenEachEdgeWithinItsOwnSlack) {
    const float wide = 1e-3f, narrow = 1e-5f;
    struct Case {
        const char* what;
        float s_ab, s_bc, s_ca;
        TerrainTriangleBounds bounds;
        int want;
    } cases[] = {
        {"all positive", 1, 2, 3, slack_bounds(0, 0, 0, 0), 1},
        {"all negative (the other winding)", -1, -2, -3, slack_bounds(0, 0, 0, 0), 1},
        {"one zero, two negative", 0, -1, -1, slack_bounds(0, 0, 0, 0), 1},
        {"all zero: corners collapsed", 0, 0, 0, slack_bounds(0, 0, 0, 0), 0},
        {"on an edge, no tier", 0, 1, 1, slack_bounds(0, wide, wide, wide), 0},
        {"on an edge, tier", 0, 1, 1, slack_bounds(1, wide, wide, wide), 2},
        {"just outside, within slack", -1e-4f, 1, 1, slack_bounds(1, wide, wide, wide), 2},
        {"just outside, beyond slack", -1e-4f, 1, 1, slack_bounds(1, narrow, wide, wide), 0},
        {"just outside, the inside negative", 1e-4f, -1, -1, slack_bounds(-1, wide, wide, wide), 2},
        {"far outside for that side", -1e-4f, 1, 1, slack_bounds(-1, wide, wide, wide), 0},
        {"the slack of the other edges does not count", 1, -1e-4f, 1, slack_bounds(1, wide, narrow, wide), 0},
        {"each edge its own slack", 1, -1e-4f, 1, slack_bounds(1, narrow, wide, narrow), 2},
        {"the third edge", 1, 1, -1e-4f, slack_bounds(1, wide, wide, narrow), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(flat_edge_test(c.bounds, c.s_ab, c.s_bc, c.s_ca), c.want) << c.what;
}

// Triangles of every orientation, some with a corner on the y axis (x and z zero: the turn
// leaves that pair alone), some far from the origin. A segment end at a corner must land on the
// corner the index turned flat, bit for bit: otherwise the plane test compares heights from two
// different roundings and a segment ending on the ground misses it.
TEST_F(FlatFrame, EndsTurnIntoTheFrameExactlyAsTheCorners) {
    std::vector<TerrainTriangle> tris = {
        tri({0, 0, 0}, {0, 0, 1}, {1, 0, 0}),
        tri({0, 0, 0}, {1, 0, 0}, {0, 0, 1}),
        tri({0, 2, 0}, {1, 0.5f, -1}, {-1, 0.25f, 3}),
        tri({0, -1, 0}, {0, 1, 0}, {1, 0, 0.5f}),
        tri({-0.0f, 3, 0}, {2, -1, 0}, {0, -1, 2}),
        tri({300.5f, 7, -299.25f}, {301, 7.5f, -300}, {299, 6, -301}),
        tri({-1e4f, 10, 2e4f}, {1e4f, -10, 2e4f}, {0, 0, -1e4f}),
    };
    uint64_t state = 99;
    auto uniform = [&state](float lo, float hi) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return lo + (hi - lo) * static_cast<float>(state >> 40) * (1.0f / 16777216.0f);
    };
    for (int i = 0; i < 40; ++i) {
        TerrainTriangle t;
        for (Vec3& v : t.corner) v = {uniform(-50, 50), uniform(-5, 5), uniform(-50, 50)};
        tris.push_back(t);
    }
    load_triangles(tris);
    const Terrain& tr = terrain();
    for (int t = 0; t < tr.triangle_count; ++t) {
        for (int k = 0; k < 3; ++k) {
            FlatFrameEnd e{tr.triangles[t].corner[k], false, false, 0.0f, 0.0f};
            flat_frame_end_ready(e);
            const Vec3 turned = flat_frame_turn(e, tr.azimuth[t], tr.tilt[t]);
            EXPECT_TRUE(same_bits(turned, tr.flat_triangles[t].corner[k])) << "triangle " << t << " corner " << k;
        }
    }
}

// One segment tried against triangles in turn keeps its ends turned into the last frame and
// reuses them only for a frame of the same azimuth and tilt. The four planes here all pass
// through c; two share the azimuth and differ in tilt (the two windings of a level triangle),
// two share the tilt and differ in azimuth (upright walls facing z and x), and a fifth triangle
// lies in the first one's frame. In every order, each answer (kind and point bits) must be the
// one a fresh segment gets.
TEST_F(FlatFrame, SegmentMemoOfTurnedEndsNeverOutlivesItsFrame) {
    const Vec3 c{0.25f, 0, 0.25f};
    load_triangles({
        tri({0, 0, 0}, {0, 0, 1}, {1, 0, 0}),             // level, facing down
        tri({0, 0, 0}, {1, 0, 0}, {0, 0, 1}),             // level, facing up
        tri({0, -1, 0.25f}, {0, 1, 0.25f}, {1, 0, 0.25f}),  // upright, across z
        tri({0.25f, -1, 0}, {0.25f, 1, 0}, {0.25f, 0, 1}),  // upright, across x
        tri({0, 0, 0}, {0, 0, 2}, {2, 0, 0}),             // the first one's frame
    });
    const Terrain& tr = terrain();
    ASSERT_EQ(std::bit_cast<uint32_t>(tr.azimuth[0]), std::bit_cast<uint32_t>(tr.azimuth[1]));
    ASSERT_NE(std::bit_cast<uint32_t>(tr.tilt[0]), std::bit_cast<uint32_t>(tr.tilt[1]));
    ASSERT_EQ(std::bit_cast<uint32_t>(tr.tilt[2]), std::bit_cast<uint32_t>(tr.tilt[3]));
    ASSERT_NE(std::bit_cast<uint32_t>(tr.azimuth[2]), std::bit_cast<uint32_t>(tr.azimuth[3]));

    const Vec3 directions[] = {{0.3f, 0.5f, 0.2f}, {-0.2f, 0.7f, 0.4f}, {0.5f, -0.3f, -0.6f}, {0.1f, 0.9f, -0.3f}};
    const Vec3 offsets[] = {{0, 0, 0}, {0.05f, 0.02f, -0.03f}, {-0.1f, -0.05f, 0.12f}};
    int crossings[5] = {};
    for (const Vec3& d : directions) {
        for (const Vec3& o : offsets) {
            const Vec3 p0 = c + o - d, p1 = c + o + d;
            int want[5];
            Vec3 want_hit[5];
            for (int t = 0; t < 5; ++t) {
                want[t] = segment_hits_triangle(tr, t, p0, p1, &want_hit[t]);
                crossings[t] += want[t] != 0;
            }
            int order[5] = {0, 1, 2, 3, 4};
            do {
                FlatFrameSegment s(p0, p1);
                for (int t : order) {
                    Vec3 hit{-7, -7, -7};
                    const int got = exact_flat_test(tr, t, s, &hit);
                    ASSERT_EQ(got, want[t]) << "triangle " << t;
                    if (got) {
                        ASSERT_TRUE(same_bits(hit, want_hit[t])) << "triangle " << t;
                    }
                }
            } while (std::next_permutation(order, order + 5));
        }
    }
    // Every triangle is crossed by some of the segments, so a stale frame shows.
    for (int t = 0; t < 5; ++t) EXPECT_GT(crossings[t], 3) << "triangle " << t;
}

// Flat-frame cases, each answered by both queries alike (result, triangle, point bits, and the
// yes-or-no form), and by the hand-worked answer: two level triangles sharing the edge x = 0
// at y = 0, over a large level triangle at y = -0.5. The edge tier is a fallback: a segment
// through the shared edge that reaches the lower triangle is answered by that strict crossing,
// though the edge is nearer. Otherwise the shared edge goes to the first of the two in search
// order, RIGHT (in octant 0's own bin; LEFT lies across the x axis).
TEST_F(FlatFrame, BothQueriesAnswerTheFlatFrameCasesAlike) {
    const int LEFT = 0, RIGHT = 1, BELOW = 2, NONE = -1;
    load_triangles({
        tri({0, 0, 0}, {-1, 0, 0}, {0, 0, 1}),
        tri({0, 0, 0}, {0, 0, 1}, {1, 0, 0}),
        tri({-3, -0.5f, -3}, {-3, -0.5f, 5}, {5, -0.5f, -3}),
    });
    const float out = 2e-6f;  // beyond the hypotenuse x + z = 1 of RIGHT, within its slack
    struct Case {
        const char* what;
        Vec3 p0, p1;
        int tri;
        int kind;  // what the exact test says of that triangle
        float y;   // of the crossing
    } cases[] = {
        {"inside RIGHT", {0.2f, 1, 0.2f}, {0.2f, -1, 0.2f}, RIGHT, 1, 0},
        {"inside LEFT, from below", {-0.2f, -0.25f, 0.2f}, {-0.2f, 1, 0.2f}, LEFT, 1, 0},
        {"through the shared edge, stopping above BELOW", {0, 1, 0.5f}, {0, -0.25f, 0.5f}, RIGHT, 2, 0},
        {"through the shared edge down to BELOW", {0, 1, 0.5f}, {0, -1, 0.5f}, BELOW, 1, -0.5f},
        {"just outside RIGHT's hypotenuse", {0.5f + out, 1, 0.5f + out}, {0.5f + out, -0.25f, 0.5f + out}, RIGHT, 2, 0},
        {"further outside: nothing above BELOW", {0.5f + 1e-4f, 1, 0.5f + 1e-4f}, {0.5f + 1e-4f, -0.25f, 0.5f + 1e-4f}, NONE, 0, 0},
        {"further outside, down to BELOW", {0.5f + 1e-4f, 1, 0.5f + 1e-4f}, {0.5f + 1e-4f, -1, 0.5f + 1e-4f}, BELOW, 1, -0.5f},
        {"lying in the plane of the level pair", {-0.5f, 0, 0.25f}, {0.5f, 0, 0.25f}, NONE, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int32_t tri_ref = -5, tri_fast = -5;
        Vec3 hit_ref{-9, -9, -9}, hit_fast{-9, -9, -9};
        const int r_ref = terrain_query_segment_reference(terrain(), c.p0, c.p1, &tri_ref, &hit_ref);
        const int r_fast = terrain_query_segment(terrain(), c.p0, c.p1, &tri_fast, &hit_fast);
        EXPECT_EQ(r_ref, r_fast);
        EXPECT_EQ(tri_ref, tri_fast);
        EXPECT_TRUE(same_bits(hit_ref, hit_fast));
        EXPECT_EQ(terrain_query_segment(terrain(), c.p0, c.p1, nullptr, nullptr), r_ref);

        ASSERT_EQ(r_ref, c.tri == NONE ? 0 : 1);
        if (c.tri == NONE) continue;
        EXPECT_EQ(tri_ref, c.tri);
        EXPECT_NEAR(hit_ref.y, c.y, 1e-6f);
        Vec3 q;
        EXPECT_EQ(segment_hits_triangle(terrain(), tri_ref, c.p0, c.p1, &q), c.kind);
        EXPECT_TRUE(same_bits(q, hit_ref));
    }
}

}  // namespace
