#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "terrain/terrain.h"
#include "tests/terrain/terrain_fixture.h"

namespace {

using Bins = TerrainTest;

uint64_t mask_of(int t) {
    const Terrain& tr = terrain();
    return uint64_t{tr.cell_mask_low[t]} | uint64_t{tr.cell_mask_high[t]} << 32;
}

uint64_t segment_mask(Vec3 a, Vec3 b) {
    uint32_t low = 0xdeadbeef, high = 0xdeadbeef;
    segment_cell_mask(terrain(), a, b, low, high);
    return uint64_t{low} | uint64_t{high} << 32;
}

uint64_t bit(int i, int j) { return uint64_t{1} << (i + 8 * j); }

TEST(Octants, SignsWithZeroCountingAsNonNegative) {
    struct Case { Vec3 p; int octant; } cases[] = {
        {{0, 0, 0}, 0},        {{-1, 0, 0}, 2},    {{0, -0.5f, -1}, 5}, {{1, 1, -1}, 1},
        {{-1, 1, -1}, 3},      {{1, -1, 1}, 4},    {{-1, -1, 1}, 6},    {{-1, -1, -1}, 7},
        {{-0.0f, -0.0f, -0.0f}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(octant_of(c.p), c.octant) << c.p.x << " " << c.p.y << " " << c.p.z;
}

TEST_F(Bins, EachTriangleInOneBinInAscendingOrder) {
    struct Case { TerrainTriangle t; int bin; } cases[] = {
        {tri({1, 0, 1}, {2, 3, 1}, {1, 2, 2}), 0},             // corner at y = 0 still upper
        {tri({-1, -1, -1}, {-2, -3, -1}, {-1, -2, -2}), 7},
        {tri({1, 1, 1}, {1, 1, 2}, {1, 1, -1}), BIN_UPPER},    // octants 0, 0, 1
        {tri({1, 1, -1}, {1, -1, -1}, {1, -1, -2}), BIN_MIXED},  // octants 1, 5, 5
        {tri({1, -1, 1}, {-1, -1, 1}, {1, -1, -1}), BIN_LOWER},
        {tri({1, 0, 1}, {-1, 0, 1}, {1, 5, -1}), BIN_UPPER},   // y = 0 corners never make it mixed
        {tri({1, 0, 1}, {1, 0, 2}, {1, -0.001f, 1}), BIN_MIXED},
        {tri({3, 0, 3}, {3, 1, 3}, {4, 0, 3}), 0},
    };
    std::vector<TerrainTriangle> tris;
    for (const Case& c : cases) tris.push_back(c.t);
    load_triangles(tris);
    const Terrain& tr = terrain();

    std::vector<int> seen(tris.size(), 0);
    for (int b = 0; b < TERRAIN_BINS; ++b) {
        for (int k = 0; k < tr.bin_counts[b]; ++k) {
            const int t = tr.bins[b][k];
            EXPECT_EQ(b, cases[t].bin) << "triangle " << t;
            if (k > 0) {
                EXPECT_LT(tr.bins[b][k - 1], t);
            }
            seen[t] += 1;
        }
    }
    for (size_t t = 0; t < tris.size(); ++t) EXPECT_EQ(seen[t], 1) << "triangle " << t;
}

TEST_F(Bins, SegmentCellMaskOnGridOfUnitCells) {
    terrain().grid_half_x = 4.0f;
    terrain().grid_half_z = 4.0f;
    struct Case { Vec3 a, b; uint64_t mask; } cases[] = {
        {{-3.5f, 0, -3.5f}, {-1.5f, 0, -3.5f}, bit(0, 0) | bit(1, 0) | bit(2, 0)},
        {{0.5f, 0, 0.5f}, {0.5f, 0, 0.7f}, bit(4, 4)},
        {{-10, 0, 0.5f}, {-10, 0, 0.5f}, bit(0, 4)},  // outside: clamped to column 0
        {{10, 0, 0.5f}, {10, 0, 0.5f}, bit(7, 4)},
        {{0.5f, 0, 100}, {0.5f, 0, -100}, bit(4, 0) | bit(4, 1) | bit(4, 2) | bit(4, 3) | bit(4, 4) |
                                              bit(4, 5) | bit(4, 6) | bit(4, 7)},
        // Along the grid line x = 0: that family is never met; the cells come from the z lines.
        {{0, 0, 0.5f}, {0, 0, 1.5f}, bit(4, 4) | bit(4, 5)},
        // An end exactly on a line meets it: both neighbouring columns.
        {{1, 0, 0.5f}, {1.5f, 0, 0.5f}, bit(4, 4) | bit(5, 4)},
        {{-4, 0, -4}, {4, 0, 4},
         bit(0, 0) | bit(1, 0) | bit(0, 1) | bit(1, 1) | bit(2, 1) | bit(1, 2) | bit(2, 2) | bit(3, 2) |
             bit(2, 3) | bit(3, 3) | bit(4, 3) | bit(3, 4) | bit(4, 4) | bit(5, 4) | bit(4, 5) | bit(5, 5) |
             bit(6, 5) | bit(5, 6) | bit(6, 6) | bit(7, 6) | bit(6, 7) | bit(7, 7)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(segment_mask(c.a, c.b), c.mask) << c.a.x << "," << c.a.z << " -> " << c.b.x << "," << c.b.z;
}

TEST_F(Bins, ZeroWidthGridPutsEverythingInColumnZero) {
    terrain().grid_half_x = 0.0f;
    terrain().grid_half_z = 4.0f;
    // Every column quotient is 0/0 or x/0: not finite, so column 0. All seven x lines lie at
    // x = 0, so a segment across it sets the whole row.
    EXPECT_EQ(segment_mask({0, 0, 0.5f}, {0, 0, 0.5f}), bit(0, 4));
    EXPECT_EQ(segment_mask({3, 0, 0.5f}, {-2, 0, 0.5f}), uint64_t{0xff} << 32);
    EXPECT_EQ(segment_mask({3, 0, 0.5f}, {2, 0, 1.5f}), bit(0, 4) | bit(0, 5));
}

TEST(PointInTriangleXZ, SignRuleWithZeroCountingNegative) {
    const Vec3 a{0, 0, 0}, b{0, 0, 1}, c{1, 0, 0};
    struct Case { Vec3 p; int inside; } cases[] = {
        {{0.25f, 5, 0.25f}, 1},  // y is ignored
        {{1, 0, 1}, 0},
        {{-0.1f, 0, 0.5f}, 0},
        {{0, 0, 0.5f}, 1},       // on edge ab: that value is 0, the other two are not positive
        {{0, 0, 0}, 1},          // on a corner
    };
    for (const Case& k : cases) {
        EXPECT_EQ(point_in_triangle_xz(k.p, a, b, c), k.inside) << k.p.x << "," << k.p.z;
    }
    // Wound the other way, the interior values are positive: an edge point no longer counts.
    EXPECT_EQ(point_in_triangle_xz({0.25f, 0, 0.25f}, a, c, b), 1);
    EXPECT_EQ(point_in_triangle_xz({0, 0, 0.5f}, a, c, b), 0);
}

TEST_F(Bins, CellMasksAndHalfExtents) {
    // Ten tiny triangles pull the mean in: the grid spans about +-305 and the large triangle,
    // whose edges only touch the border columns and rows, covers every interior cell centre.
    std::vector<TerrainTriangle> tris;
    tris.push_back(tri({-1000, 0, -1000}, {-1000, 0, 3000}, {3000, 0, -1000}));
    for (int i = 0; i < 10; ++i) tris.push_back(tri({1, 0, 1}, {1, 0, 1.001f}, {1.001f, 0, 1}));
    load_triangles(tris);
    const Terrain& tr = terrain();

    float hx = 0, hz = 0;
    const float f = 2.0f / 33.0f;
    for (const TerrainTriangle& t : tris)
        for (const Vec3& c : t.corner) {
            hx += std::fabs(c.x) * f;
            hz += std::fabs(c.z) * f;
        }
    EXPECT_EQ(tr.grid_half_x, hx);
    EXPECT_EQ(tr.grid_half_z, hz);
    EXPECT_NEAR(tr.grid_half_x, 305.0f, 1.0f);

    EXPECT_EQ(mask_of(0), ~uint64_t{0});
    for (int t = 1; t <= 10; ++t) EXPECT_EQ(mask_of(t), bit(4, 4)) << t;
}

TEST_F(Bins, EmptyTerrainBuildsEmptyStructures) {
    terrain().grid_half_x = 7.0f;
    ASSERT_EQ(terrain_load_triangles(terrain(), nullptr, 0), 1);
    const Terrain& tr = terrain();
    for (int b = 0; b < TERRAIN_BINS; ++b) EXPECT_EQ(tr.bin_counts[b], 0);
    EXPECT_EQ(tr.grid_half_x, 0.0f);
    EXPECT_EQ(tr.grid_half_z, 0.0f);
    EXPECT_EQ(terrain_query_segment(terrain(), {0, 1, 0}, {0, -1, 0}, nullptr, nullptr), 0);
}

TEST_F(Bins, FlatFramesAndFaceNormals) {
    struct Case {
        TerrainTriangle t;
        float tilt, azimuth;
        Vec3 normal;
    } cases[] = {
        {tri({0, 0, 0}, {0, 0, 1}, {1, 0, 0}), 3.1415927f, 0.0f, {0, 1, 0}},
        {tri({0, 0, 0}, {0, 1, 0}, {1, 0, 0}), 1.5707964f, 0.0f, {0, 0, -1}},   // vertical: M = (0, 0, 1)
        {tri({0, 0, 0}, {1, 0, 0}, {0, 0, 1}), 0.0f, 0.0f, {0, -1, 0}},         // facing down
        {tri({1, 2, 3}, {1, 2, 3}, {4, 0, 1}), 0.0f, 0.0f, {0, 0, 0}},          // two equal corners
        {tri({0, 0, 0}, {0, 1, 0}, {0, 0, 1}), 1.5707964f, -1.5707964f, {1, 0, 0}},  // M = (-1, 0, 0)
    };
    std::vector<TerrainTriangle> tris;
    for (const Case& c : cases) tris.push_back(c.t);
    load_triangles(tris);
    const Terrain& tr = terrain();

    for (size_t t = 0; t < tris.size(); ++t) {
        SCOPED_TRACE(t);
        EXPECT_NEAR(tr.tilt[t], cases[t].tilt, 1e-6f);
        EXPECT_NEAR(tr.azimuth[t], cases[t].azimuth, 1e-6f);
        EXPECT_NEAR(tr.face_normals[t].x, cases[t].normal.x, 1e-6f);
        EXPECT_NEAR(tr.face_normals[t].y, cases[t].normal.y, 1e-6f);
        EXPECT_NEAR(tr.face_normals[t].z, cases[t].normal.z, 1e-6f);
        // In its flat frame every triangle is level at the height of its flat corner 0.
        const TerrainTriangle& flat = tr.flat_triangles[t];
        if (t != 3) {
            for (int k = 1; k < 3; ++k) EXPECT_NEAR(flat.corner[k].y, flat.corner[0].y, 1e-6f);
        }
    }
    // Turning the flat triangle by pi about x sends z to -z; a zero-area one is left alone.
    const TerrainTriangle& flat0 = tr.flat_triangles[0];
    EXPECT_NEAR(flat0.corner[1].z, -1.0f, 1e-6f);
    EXPECT_NEAR(flat0.corner[2].x, 1.0f, 1e-6f);
    EXPECT_NEAR(flat0.corner[2].z, 0.0f, 1e-6f);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(tr.flat_triangles[3].corner[k].x, tris[3].corner[k].x, 1e-6f);
        EXPECT_NEAR(tr.flat_triangles[3].corner[k].y, tris[3].corner[k].y, 1e-6f);
        EXPECT_NEAR(tr.flat_triangles[3].corner[k].z, tris[3].corner[k].z, 1e-6f);
    }
}

TEST(RotateAzimuthTilt, MatchesClosedFormAndInverts) {
    const float az = 0.7f, tl = -1.1f;
    const Vec3 v{0.3f, -2.0f, 1.4f};
    Vec3 w = v;
    rotate_azimuth_tilt(w, az, tl);
    const float x1 = v.x * std::cos(az) + v.z * std::sin(az);
    const float z1 = v.z * std::cos(az) - v.x * std::sin(az);
    EXPECT_NEAR(w.x, x1, 1e-5f);
    EXPECT_NEAR(w.z, z1 * std::cos(tl) + v.y * std::sin(tl), 1e-5f);
    EXPECT_NEAR(w.y, v.y * std::cos(tl) - z1 * std::sin(tl), 1e-5f);
    rotate_pair(w.z, w.y, -tl);
    rotate_pair(w.x, w.z, -az);
    EXPECT_NEAR(w.x, v.x, 1e-5f);
    EXPECT_NEAR(w.y, v.y, 1e-5f);
    EXPECT_NEAR(w.z, v.z, 1e-5f);
}

}  // namespace
