#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "terrain/query_internal.h"
#include "terrain/terrain.h"
#include "tests/terrain/terrain_fixture.h"

namespace {

using Query = TerrainTest;

const TerrainTriangle UNIT = tri({0, 0, 0}, {0, 0, 1}, {1, 0, 0});
const Vec3 SENTINEL{-77, -77, -77};

struct Answer {
    int result;
    int32_t tri;
    Vec3 hit;
};

Answer ask(Vec3 p0, Vec3 p1) {
    Answer a{0, -99, SENTINEL};
    a.result = terrain_query_segment(terrain(), p0, p1, &a.tri, &a.hit);
    return a;
}

bool same_bits(Vec3 a, Vec3 b) {
    return std::bit_cast<uint32_t>(a.x) == std::bit_cast<uint32_t>(b.x) &&
           std::bit_cast<uint32_t>(a.y) == std::bit_cast<uint32_t>(b.y) &&
           std::bit_cast<uint32_t>(a.z) == std::bit_cast<uint32_t>(b.z);
}

TEST_F(Query, SingleTriangle) {
    load_triangles({UNIT});
    struct Case { Vec3 p0, p1; int result; } cases[] = {
        {{0.2f, 1, 0.2f}, {0.2f, -1, 0.2f}, 1},
        {{0.2f, -1, 0.2f}, {0.2f, 1, 0.2f}, 1},      // crossed from below as well
        {{0.2f, 1, 0.2f}, {0.2f, 0.5f, 0.2f}, 0},    // stops above
        {{0.2f, 0, 0.2f}, {0.6f, 0, 0.2f}, 0},       // lies in the plane
        {{0.8f, 1, 0.8f}, {0.8f, -1, 0.8f}, 0},      // passes outside
        {{0.2f, 1, 0.2f}, {0.2f, 1, 0.2f}, 0},       // p0 = p1
        {{0.2f, 0, 0.2f}, {0.2f, -1, 0.2f}, 1},      // an end exactly on the plane counts
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p0.y << " -> " << c.p1.y << " at x " << c.p0.x);
        const Answer a = ask(c.p0, c.p1);
        EXPECT_EQ(a.result, c.result);
        if (c.result) {
            EXPECT_EQ(a.tri, 0);
            EXPECT_NEAR(a.hit.x, 0.2f, 1e-6f);
            EXPECT_NEAR(a.hit.y, 0.0f, 1e-6f);
            EXPECT_NEAR(a.hit.z, 0.2f, 1e-6f);
        } else {
            EXPECT_EQ(a.tri, -99);
            EXPECT_TRUE(same_bits(a.hit, SENTINEL));
        }
    }
    // Both outputs are optional: the bare yes-or-no form.
    EXPECT_EQ(terrain_query_segment(terrain(), {0.2f, 1, 0.2f}, {0.2f, -1, 0.2f}, nullptr, nullptr), 1);
    int32_t t = -1;
    EXPECT_EQ(terrain_query_segment(terrain(), {0.2f, 1, 0.2f}, {0.2f, -1, 0.2f}, &t, nullptr), 1);
    EXPECT_EQ(t, 0);
}

TEST_F(Query, UnloadedSlotAnswersNothing) {
    load_triangles({UNIT});
    unload_terrain();
    const Answer a = ask({0.2f, 1, 0.2f}, {0.2f, -1, 0.2f});
    EXPECT_EQ(a.result, 0);
    EXPECT_EQ(a.tri, -99);
    EXPECT_TRUE(same_bits(a.hit, SENTINEL));
    EXPECT_EQ(terrain_query_segment_reference(terrain(), {0.2f, 1, 0.2f}, {0.2f, -1, 0.2f}, nullptr, nullptr), 0);
}

// Ends that are not finite or lie beyond +-1e15 would overflow the flat-frame turns into a
// crossing at a non-finite point: they cross nothing.
TEST_F(Query, NonFiniteOrHugeEndsCrossNothing) {
    load_triangles({UNIT});
    const Vec3 cases[][2] = {
        {{0.2f, NAN, 0.2f}, {0.2f, -1, 0.2f}},
        {{0.2f, 1, 0.2f}, {INFINITY, -1, 0.2f}},
        {{0.2f, 1e16f, 0.2f}, {0.2f, -1e16f, 0.2f}},
        {{0.2f, 1e20f, 0.2f}, {0.2f, -1, 0.2f}},
    };
    for (const auto& c : cases) {
        const Answer a = ask(c[0], c[1]);
        EXPECT_EQ(a.result, 0);
        EXPECT_EQ(a.tri, -99);
        EXPECT_TRUE(same_bits(a.hit, SENTINEL));
    }
}

TEST_F(Query, OriginShiftsBothWays) {
    load_triangles({UNIT});
    terrain().origin = Vec3{10, -5, 3};
    const Answer a = ask({10.2f, -4, 3.2f}, {10.2f, -6, 3.2f});
    ASSERT_EQ(a.result, 1);
    EXPECT_NEAR(a.hit.x, 10.2f, 1e-5f);
    EXPECT_NEAR(a.hit.y, -5.0f, 1e-5f);
    EXPECT_NEAR(a.hit.z, 3.2f, 1e-5f);
    EXPECT_EQ(ask({0.2f, 1, 0.2f}, {0.2f, -1, 0.2f}).result, 0);
}

// Two level triangles stacked one unit apart: the crossing nearer to p0 wins, whichever of
// them comes first in the search.
TEST_F(Query, StackedTrianglesNearerToStartWins) {
    const TerrainTriangle low = tri({0, 0, 0}, {0, 0, 2}, {2, 0, 0});
    const TerrainTriangle high = tri({0, 1, 0}, {0, 1, 2}, {2, 1, 0});
    const Vec3 top{0.3f, 2, 0.4f}, bottom{0.3f, -1, 0.4f};
    for (int high_first = 0; high_first < 2; ++high_first) {
        load_triangles(high_first ? std::vector{high, low} : std::vector{low, high});
        const int high_index = high_first ? 0 : 1;
        SCOPED_TRACE(high_first);
        Answer a = ask(top, bottom);
        ASSERT_EQ(a.result, 1);
        EXPECT_EQ(a.tri, high_index);
        EXPECT_NEAR(a.hit.y, 1.0f, 1e-6f);
        a = ask(bottom, top);
        ASSERT_EQ(a.result, 1);
        EXPECT_EQ(a.tri, 1 - high_index);
        EXPECT_NEAR(a.hit.y, 0.0f, 1e-6f);
    }
}

TEST_F(Query, DuplicatedTriangleReportsTheFirst) {
    std::vector<TerrainTriangle> tris;
    for (int i = 0; i < 8; ++i) tris.push_back(tri({5.0f + i, 0, 5}, {5.0f + i, 0, 6}, {6.0f + i, 0, 5}));
    tris[3] = UNIT;
    tris[7] = UNIT;
    load_triangles(tris);
    const Answer a = ask({0.2f, 1, 0.2f}, {0.2f, -1, 0.2f});
    ASSERT_EQ(a.result, 1);
    EXPECT_EQ(a.tri, 3);
    const Answer b = ask({0.2f, -1, 0.2f}, {0.2f, 1, 0.2f});
    ASSERT_EQ(b.result, 1);
    EXPECT_EQ(b.tri, 3);
}

// Two overlapping level triangles with the same winding and corner 0 at the origin share one
// flat frame, so any segment through both crosses them at the very same point. Triangle 1 sits
// in octant bin 0 and triangle 0 in BIN_UPPER: with bins the octant bin is searched first and
// 1 wins the tie; without bins (ends in different halves and quadrants) index order lets 0 win.
TEST_F(Query, TieGoesToTheFirstInSearchOrder) {
    const TerrainTriangle in_upper = tri({0, 0, 0}, {-1, 0, 2}, {2, 0, -1});
    load_triangles({in_upper, UNIT});
    ASSERT_EQ(terrain().bin_counts[0], 1);
    ASSERT_EQ(terrain().bin_counts[BIN_UPPER], 1);

    struct Case { Vec3 p0, p1; int winner; } cases[] = {
        {{0.2f, 1, 0.2f}, {0.2f, -1, 0.2f}, 1},        // octants 0 and 4: bins 0, 4, upper, ...
        {{0.4f, 1, 0.4f}, {-1.6f, -9, -1.6f}, 0},      // octants 0 and 7: index order
        {{-1.6f, -9, -1.6f}, {0.4f, 1, 0.4f}, 0},
    };
    for (const Case& c : cases) {
        Vec3 q0, q1;
        ASSERT_EQ(segment_hits_triangle(terrain(), 0, c.p0, c.p1, &q0), 1);
        ASSERT_EQ(segment_hits_triangle(terrain(), 1, c.p0, c.p1, &q1), 1);
        ASSERT_TRUE(same_bits(q0, q1));
        const Answer a = ask(c.p0, c.p1);
        ASSERT_EQ(a.result, 1);
        EXPECT_EQ(a.tri, c.winner) << c.p0.x;
    }
}

// The shared edge of two level neighbours counts for neither of them (in the flat frame an
// edge point has a zero value and two positive ones): a segment straight down it misses.
TEST_F(Query, LevelSharedEdgeIsCrossedByNeither) {
    load_triangles({tri({0, 0, 0}, {-1, 0, 0}, {0, 0, 1}), UNIT});
    EXPECT_EQ(ask({0, 1, 0.5f}, {0, -1, 0.5f}).result, 0);
}

// Ends in octants 0 and 7: no bin is chosen, every triangle is examined, and of the crossings
// in octant 7, octant 0 and across the origin the one nearest to p0 is reported.
TEST_F(Query, DifferentHalvesAndQuadrantsSearchEverything) {
    const TerrainTriangle far_in_7 = tri({-0.5f, -1, -0.5f}, {-0.5f, -1, -2}, {-2, -1, -0.5f});
    const TerrainTriangle mixed = tri({-1, -0.5f, -1}, {1, 0.5f, -1}, {0, 0, 1});
    const TerrainTriangle near_in_0 = tri({0.5f, 1, 0.5f}, {0.5f, 1, 2}, {2, 1, 0.5f});
    load_triangles({far_in_7, mixed, near_in_0});
    const Terrain& tr = terrain();
    ASSERT_EQ(tr.bin_counts[7], 1);
    ASSERT_EQ(tr.bin_counts[BIN_MIXED], 1);
    ASSERT_EQ(tr.bin_counts[0], 1);

    const Vec3 a{2, 2, 2}, b{-2, -2, -2};
    ASSERT_EQ(octant_of(a), 0);
    ASSERT_EQ(octant_of(b), 7);
    Answer r = ask(a, b);
    ASSERT_EQ(r.result, 1);
    EXPECT_EQ(r.tri, 2);
    EXPECT_NEAR(r.hit.y, 1.0f, 1e-6f);
    r = ask(b, a);
    ASSERT_EQ(r.result, 1);
    EXPECT_EQ(r.tri, 0);
    EXPECT_NEAR(r.hit.y, -1.0f, 1e-6f);
    // Without the two level triangles the one across the origin is found.
    unload_terrain();
    load_triangles({mixed});
    r = ask(a, b);
    ASSERT_EQ(r.result, 1);
    EXPECT_EQ(r.tri, 0);
    EXPECT_NEAR(r.hit.x, 0.0f, 1e-6f);
}

TEST(CandidateLists, CaseTableInSearchOrder) {
    struct Case { int c, d; std::vector<int> lists; } cases[] = {
        {0, 0, {0, BIN_UPPER, BIN_MIXED}},
        {3, 3, {3, BIN_UPPER, BIN_MIXED}},
        {5, 5, {5, BIN_LOWER, BIN_MIXED}},
        {1, 2, {0, 1, 2, 3, BIN_UPPER, BIN_MIXED}},
        {7, 4, {4, 5, 6, 7, BIN_LOWER, BIN_MIXED}},
        {1, 5, {1, 5, BIN_UPPER, BIN_LOWER, BIN_MIXED}},
        {6, 2, {6, 2, BIN_UPPER, BIN_LOWER, BIN_MIXED}},
        {0, 7, {}},
        {5, 2, {}},
    };
    for (const Case& k : cases) {
        int lists[QUERY_MAX_LISTS];
        const int n = query_candidate_lists(k.c, k.d, lists);
        SCOPED_TRACE(testing::Message() << k.c << " " << k.d);
        if (k.lists.empty()) {
            EXPECT_EQ(n, -1);
        } else {
            ASSERT_EQ(n, static_cast<int>(k.lists.size()));
            EXPECT_EQ(std::vector<int>(lists, lists + n), k.lists);
        }
    }
}

}  // namespace
