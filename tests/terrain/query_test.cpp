#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "terrain/flat_frame.h"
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

// Triangles without area are ground nowhere: a point, a segment (flat or upright), and a speck
// a few float steps wide whose corners collapse once turned into its flat frame. Each stands
// alone in its coarse cells (the level triangle far off gives the grid its extent), and
// vertical and slanted segments through their height at and beside them cross nothing, in the
// fast query and in the plain one; the level triangle is still found.
TEST_F(Query, TrianglesWithoutAreaAreCrossedNowhere) {
    const float e = 8.0f * 3.0f * 1.2e-7f;  // a few float steps at 8
    const TerrainTriangle level = tri({-40, 0, -40}, {-40, 0, -30}, {-30, 0, -40});
    const TerrainTriangle cases[] = {
        tri({8, 1, 8}, {8, 1, 8}, {8, 1, 8}),
        tri({7, 1, 8}, {8, 1, 8}, {9, 1, 8}),
        tri({8, 0.5f, 8}, {8, 1, 8}, {8, 1.5f, 8}),
        tri({8, 1, 8}, {8 + e, 1 + e, 8}, {8, 1 - e, 8 + e}),
    };
    for (const TerrainTriangle& t : cases) {
        SCOPED_TRACE(t.corner[2].y);
        load_triangles({level, t});
        const Vec3 probes[][2] = {
            {{8, 2, 8}, {8, 0, 8}},
            {{8.3f, 2, 7.9f}, {8.3f, 0, 7.9f}},
            {{12, 3, 11}, {12, -1, 11}},
            {{6, 2, 6}, {10, 0, 10}},
        };
        for (const auto& p : probes) {
            EXPECT_EQ(ask(p[0], p[1]).result, 0);
            EXPECT_EQ(terrain_query_segment_reference(terrain(), p[0], p[1], nullptr, nullptr), 0);
        }
        EXPECT_EQ(ask({-38, 1, -38}, {-38, -1, -38}).tri, 0);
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

// The shared edge of two level neighbours: in the flat frame an edge point has a zero value and
// two positive ones, which the strict sign test takes for outside both; the edge tier takes it
// as a crossing of the first of them in search order, at the edge point.
TEST_F(Query, LevelSharedEdgeIsCrossedAtTheEdge) {
    load_triangles({tri({0, 0, 0}, {-1, 0, 0}, {0, 0, 1}), UNIT});
    const Answer a = ask({0, 1, 0.5f}, {0, -1, 0.5f});
    ASSERT_EQ(a.result, 1);
    EXPECT_NEAR(a.hit.x, 0.0f, 1e-6f);
    EXPECT_NEAR(a.hit.z, 0.5f, 1e-6f);
    EXPECT_NEAR(a.hit.y, 0.0f, 1e-6f);
    Vec3 q;
    EXPECT_EQ(segment_hits_triangle(terrain(), a.tri, {0, 1, 0.5f}, {0, -1, 0.5f}, &q), 2);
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

// A small generator whose sequence is the same on every platform.
struct Lcg {
    uint64_t state;
    float uniform(float lo, float hi) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return lo + (hi - lo) * static_cast<float>(state >> 40) * (1.0f / 16777216.0f);
    }
};

float distance(Vec3 a, Vec3 b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The answer the query owes, found the slow way: every triangle of the terrain gets the exact test
// and the crossing nearest to p0 is kept. Returns the nearest distance, or -1 when nothing is
// crossed.
float nearest_crossing(Vec3 p0, Vec3 p1) {
    float best = -1.0f;
    for (int t = 0; t < terrain().triangle_count; ++t) {
        Vec3 q;
        if (segment_hits_triangle(terrain(), t, p0, p1, &q) != 1) continue;
        const float d = distance(p0, q);
        if (best < 0.0f || d < best) best = d;
    }
    return best;
}

// A point of octant o (4 * [y < 0] + 2 * [x < 0] + [z < 0]) within reach of the origin.
Vec3 point_in_octant(Lcg& rng, int o, float reach) {
    const float x = rng.uniform(0.05f, reach), y = rng.uniform(0.05f, reach), z = rng.uniform(0.05f, reach);
    return {o & 2 ? -x : x, o & 4 ? -y : y, o & 1 ? -z : z};
}

// Small triangles scattered about the origin, some wholly in one octant, some across the level
// of y = 0 or across the x or z axis, and some large ones through the middle: every kind of
// placement the search sorts triangles by.
std::vector<TerrainTriangle> scattered_triangles(Lcg& rng, int count) {
    std::vector<TerrainTriangle> tris;
    for (int i = 0; i < count; ++i) {
        const float size = i % 5 == 0 ? rng.uniform(1.5f, 3.0f) : rng.uniform(0.2f, 1.0f);
        const Vec3 c{rng.uniform(-3.5f, 3.5f), rng.uniform(-3.0f, 3.0f), rng.uniform(-3.5f, 3.5f)};
        TerrainTriangle t;
        for (Vec3& v : t.corner)
            v = c + Vec3{rng.uniform(-size, size), rng.uniform(-0.5f * size, 0.5f * size), rng.uniform(-size, size)};
        tris.push_back(t);
    }
    return tris;
}

// Segments between every pair of octants against a few hundred scattered triangles: the query
// says "crossed" exactly when some triangle is crossed, reports a triangle crossed nearest to p0
// and the point where the exact test crosses it. A triangle the search leaves out, wherever it
// lies, shows as a miss or a farther crossing.
TEST_F(Query, AnswersAsATestOfEveryTriangle) {
    Lcg rng{12345};
    const std::vector<TerrainTriangle> tris = scattered_triangles(rng, 400);
    load_triangles(tris);
    // The scatter puts triangles in every bin.
    for (int b = 0; b < TERRAIN_BINS; ++b) ASSERT_GT(terrain().bin_counts[b], 3) << "bin " << b;

    int checked = 0, crossed = 0, failures = 0;
    for (int c = 0; c < 8; ++c) {
        for (int d = 0; d < 8; ++d) {
            int pair_crossed = 0;
            for (int k = 0; k < 60 && failures < 10; ++k) {
                // Short and long segments: a long one passes through other octants too.
                const float reach = k % 2 ? 1.2f : 4.0f;
                const Vec3 p0 = point_in_octant(rng, c, reach), p1 = point_in_octant(rng, d, reach);
                const float want = nearest_crossing(p0, p1);
                const Answer a = ask(p0, p1);
                ++checked;
                const bool ok_result = a.result == (want >= 0.0f ? 1 : 0);
                bool ok_answer = true;
                if (ok_result && a.result == 1) {
                    Vec3 q;
                    ok_answer = segment_hits_triangle(terrain(), a.tri, p0, p1, &q) == 1 && same_bits(q, a.hit) &&
                                distance(p0, a.hit) == want;
                    ++pair_crossed;
                }
                if (!ok_result || !ok_answer) {
                    ++failures;
                    ADD_FAILURE() << "octants " << c << " -> " << d << ": (" << p0.x << ", " << p0.y << ", " << p0.z
                                  << ") -> (" << p1.x << ", " << p1.y << ", " << p1.z << "): query " << a.result
                                  << " tri " << a.tri << " at " << (a.result ? distance(p0, a.hit) : -1.0f)
                                  << ", nearest crossing at " << want;
                }
            }
            EXPECT_GT(pair_crossed, 10) << "octants " << c << " -> " << d;
            crossed += pair_crossed;
        }
    }
    EXPECT_EQ(failures, 0) << "of " << checked << " segments, " << crossed << " crossing";
}

// Triangles wholly in the octant of one end of the segment, triangles across the axes of one
// half (above or below y = 0) and triangles spanning both halves: one of each kind laid in the
// same plane and crossed at the very same point, whichever kind is listed first. The ties go to
// the triangles nearest the ends' octants: one in an end's octant before one across axes in a
// half, and that before one spanning both halves. (A level plane crosses every segment at the
// same point for every triangle in it; the tilted plane's triangles share their corner 0.)
TEST_F(Query, TiesGoToTheTriangleNearestTheEndsOctants) {
    struct Kind {
        const char* name;
        TerrainTriangle tri;
    };
    // Level at y = 0.5: in octant 0, and across the x axis in the upper half.
    const Kind level_upper[] = {
        {"octant 0", tri({0.1f, 0.5f, 0.1f}, {0.1f, 0.5f, 2}, {2, 0.5f, 0.1f})},
        {"upper half", tri({0.1f, 0.5f, 0.1f}, {-1, 0.5f, 3}, {3, 0.5f, 0.1f})},
    };
    // Level at y = -0.5: in octant 4, and across the x axis in the lower half.
    const Kind level_lower[] = {
        {"octant 4", tri({0.1f, -0.5f, 0.1f}, {0.1f, -0.5f, 2}, {2, -0.5f, 0.1f})},
        {"lower half", tri({0.1f, -0.5f, 0.1f}, {-1, -0.5f, 3}, {3, -0.5f, 0.1f})},
    };
    // The plane y = 0.5 x - 0.25 z through the origin: in octant 0, across the z axis above
    // y = 0, and down across y = 0. All three hold the point (1.06, 0.515, 0.06); their corners
    // are exact binary fractions and their areas in ratios of powers of two, so their flat
    // frames turn by the very same angles.
    const Kind tilted[] = {
        {"octant 0", tri({0, 0, 0}, {2, 1, 0}, {1, 0, 2})},
        {"upper half", tri({0, 0, 0}, {1, 0.75f, -1}, {3, 1.25f, 1})},
        {"both halves", tri({0, 0, 0}, {3, 1.75f, -1}, {-1, -1.25f, 3})},
    };
    // The same below: the plane through (0.5, -1.5, 0.5) with the same slopes, in octant 4,
    // across the z axis below y = 0, and up across y = 0; all hold (1.3, -1.125, 0.6).
    const Kind tilted_low[] = {
        {"octant 4", tri({0.5f, -1.5f, 0.5f}, {1.5f, -1, 0.5f}, {0.5f, -2, 2.5f})},
        {"lower half", tri({0.5f, -1.5f, 0.5f}, {1.5f, -0.75f, -0.5f}, {3.5f, -0.25f, 1.5f})},
        {"both halves", tri({0.5f, -1.5f, 0.5f}, {3.5f, 0.25f, -0.5f}, {-0.5f, -2.75f, 3.5f})},
    };
    struct Case {
        const char* what;
        const Kind* kinds;  // in the order of precedence
        int kind_count;
        Vec3 p0, p1;
    };
    const Case cases[] = {
        {"both ends in octant 0", level_upper, 2, {0.5f, 1, 0.5f}, {0.6f, 0.1f, 0.4f}},
        {"ends in octants 0 and 1", level_upper, 2, {0.5f, 1, 0.5f}, {0.6f, 0.1f, -0.1f}},
        {"ends in octants 0 and 4", level_upper, 2, {0.5f, 1, 0.5f}, {0.5f, -1, 0.5f}},
        {"ends in octants 4 and 0", level_upper, 2, {0.5f, -1, 0.5f}, {0.5f, 1, 0.5f}},
        {"both ends in octant 4", level_lower, 2, {0.5f, -0.1f, 0.5f}, {0.6f, -1, 0.4f}},
        {"ends in octants 4 and 5", level_lower, 2, {0.5f, -0.1f, 0.5f}, {0.6f, -1, -0.1f}},
        {"ends in octants 0 and 4, below", level_lower, 2, {0.5f, 1, 0.5f}, {0.5f, -1, 0.5f}},
        {"both ends in octant 0, tilted", tilted, 3, {1.2f, 1.5f, 0.05f}, {1.0f, 0.1f, 0.06f}},
        {"ends in octants 0 and 4, tilted", tilted, 3, {1.2f, 1.5f, 0.05f}, {1.0f, -0.1f, 0.06f}},
        {"ends in octants 0 and 3, tilted", tilted, 3, {3.38f, 1.545f, 0.78f}, {-0.1f, 0.0f, -0.3f}},
        // Without the triangle in octant 0: across one half before across both.
        {"both ends in octant 0, tilted, halves", tilted + 1, 2, {1.2f, 1.5f, 0.05f}, {1.0f, 0.1f, 0.06f}},
        {"ends in octants 0 and 4, tilted, halves", tilted + 1, 2, {1.2f, 1.5f, 0.05f}, {1.0f, -0.1f, 0.06f}},
        {"ends in octants 0 and 3, tilted, halves", tilted + 1, 2, {3.38f, 1.545f, 0.78f}, {-0.1f, 0.0f, -0.3f}},
        {"both ends in octant 4, tilted", tilted_low, 3, {1.4f, -0.325f, 0.65f}, {1.2f, -1.925f, 0.55f}},
        {"ends in octants 4 and 5, tilted", tilted_low, 3, {1.4f, -0.3f, 1.1f}, {1.15f, -2.36f, -0.15f}},
        {"ends in octants 0 and 4, tilted below", tilted_low, 3, {1.35f, 0.5f, 0.65f}, {1.25f, -2, 0.55f}},
        {"both ends in octant 4, tilted, halves", tilted_low + 1, 2, {1.4f, -0.325f, 0.65f}, {1.2f, -1.925f, 0.55f}},
        {"ends in octants 4 and 5, tilted, halves", tilted_low + 1, 2, {1.4f, -0.3f, 1.1f}, {1.15f, -2.36f, -0.15f}},
        {"ends in octants 0 and 4, tilted below, halves", tilted_low + 1, 2, {1.35f, 0.5f, 0.65f}, {1.25f, -2, 0.55f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every order of listing: the precedence must not come from the triangle indices.
        std::vector<int> order(c.kind_count);
        for (int i = 0; i < c.kind_count; ++i) order[i] = i;
        do {
            std::vector<TerrainTriangle> tris;
            for (int i : order) tris.push_back(c.kinds[i].tri);
            load_triangles(tris);
            // Each is crossed, all at the same point.
            Vec3 first{};
            for (int t = 0; t < c.kind_count; ++t) {
                Vec3 q;
                ASSERT_EQ(segment_hits_triangle(terrain(), t, c.p0, c.p1, &q), 1) << c.kinds[order[t]].name;
                if (t == 0) first = q;
                ASSERT_TRUE(same_bits(q, first)) << c.kinds[order[t]].name;
            }
            const Answer a = ask(c.p0, c.p1);
            ASSERT_EQ(a.result, 1);
            EXPECT_EQ(order[a.tri], 0) << "won by " << c.kinds[order[a.tri]].name;
        } while (std::next_permutation(order.begin(), order.end()));
    }
}

}  // namespace
