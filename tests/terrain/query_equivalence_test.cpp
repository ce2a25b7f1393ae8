// The fast query must answer exactly as the plain one: same result, same triangle, same
// crossing-point bits, on every segment. Checked on the benchmark heightfield with segments of
// many kinds, and on small terrains built to trip up early rejections (stacked, duplicated,
// vertical, degenerate, sliver and huge triangles), and on maps of thin triangles, which the fine
// grid lists by the cells their area reaches.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fixtures/heightfield.h"
#include "fixtures/thin_map.h"
#include "terrain/terrain.h"
#include "tests/terrain/terrain_fixture.h"

namespace {

using Equivalence = TerrainTest;

struct Tally {
    int segments = 0;
    int hits = 0;
    int mismatches = 0;
};

// Asks both queries and records any difference (only the first few are printed).
void compare(const QuerySegment& s, Tally& tally, const char* kind) {
    int32_t tri_ref = -5, tri_fast = -5;
    Vec3 hit_ref{-9, -9, -9}, hit_fast{-9, -9, -9};
    const int r_ref = terrain_query_segment_reference(terrain(), s.p0, s.p1, &tri_ref, &hit_ref);
    const int r_fast = terrain_query_segment(terrain(), s.p0, s.p1, &tri_fast, &hit_fast);
    const bool same = r_ref == r_fast && tri_ref == tri_fast &&
                      std::bit_cast<uint32_t>(hit_ref.x) == std::bit_cast<uint32_t>(hit_fast.x) &&
                      std::bit_cast<uint32_t>(hit_ref.y) == std::bit_cast<uint32_t>(hit_fast.y) &&
                      std::bit_cast<uint32_t>(hit_ref.z) == std::bit_cast<uint32_t>(hit_fast.z);
    // Asked for nothing (or for the triangle alone) it may stop at any crossing, but must still
    // answer whether there is one, and which is nearest.
    int32_t tri_only = -5;
    const bool same_without_outputs = terrain_query_segment(terrain(), s.p0, s.p1, nullptr, nullptr) == r_ref &&
                                      terrain_query_segment(terrain(), s.p0, s.p1, &tri_only, nullptr) == r_ref &&
                                      tri_only == tri_ref;
    tally.segments += 1;
    tally.hits += r_ref;
    if (!same || !same_without_outputs) {
        if (tally.mismatches < 5) {
            ADD_FAILURE() << kind << ": (" << s.p0.x << ", " << s.p0.y << ", " << s.p0.z << ") -> (" << s.p1.x
                          << ", " << s.p1.y << ", " << s.p1.z << "): plain " << r_ref << " tri " << tri_ref
                          << ", fast " << r_fast << " tri " << tri_fast
                          << (same_without_outputs ? "" : "; differs when asked for less");
        }
        tally.mismatches += 1;
    }
}

Vec3 lerp(Vec3 a, Vec3 b, float t) { return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)}; }

Vec3 random_unit(SegmentRng& rng) {
    for (;;) {
        Vec3 d{rng.uniform(-1, 1), rng.uniform(-1, 1), rng.uniform(-1, 1)};
        const float l2 = d.x * d.x + d.y * d.y + d.z * d.z;
        if (l2 > 0.01f && l2 <= 1.0f) {
            vec3_normalize(d);
            return d;
        }
    }
}

// A point of triangle t: a corner, an edge point or an inner point.
Vec3 point_on_triangle(SegmentRng& rng, const TerrainTriangle& t) {
    const int k = static_cast<int>(rng.next() % 3);
    switch (rng.next() % 4) {
        case 0: return t.corner[k];
        case 1: return lerp(t.corner[k], t.corner[(k + 1) % 3], rng.uniform(0, 1));
        case 2: return lerp(t.corner[k], t.corner[(k + 1) % 3], 0.5f);
        default: {
            float a = rng.uniform(0, 1), b = rng.uniform(0, 1);
            if (a + b > 1) {
                a = 1 - a;
                b = 1 - b;
            }
            return t.corner[0] + (t.corner[1] - t.corner[0]) * a + (t.corner[2] - t.corner[0]) * b;
        }
    }
}

// Segment kinds shared by every terrain. scale is the terrain's size in x and z.
using Maker = std::function<QuerySegment(SegmentRng&)>;

std::vector<std::pair<std::string, Maker>> segment_kinds(const std::vector<TerrainTriangle>& tris, float scale,
                                                         float height) {
    const TerrainTriangle* t = tris.data();
    const size_t n = tris.size();
    auto pick = [t, n](SegmentRng& rng) -> const TerrainTriangle& { return t[rng.next() % n]; };
    std::vector<std::pair<std::string, Maker>> kinds;
    kinds.push_back({"vertical through a triangle point", [=](SegmentRng& rng) {
        const Vec3 p = point_on_triangle(rng, pick(rng));
        const float up = rng.uniform(0, height), down = rng.uniform(0, height);
        switch (rng.next() % 3) {
            case 0: return QuerySegment{{p.x, p.y + up, p.z}, {p.x, p.y - down, p.z}};
            case 1: return QuerySegment{{p.x, p.y - down, p.z}, {p.x, p.y + up, p.z}};
            default: return QuerySegment{{p.x, p.y + up, p.z}, p};  // ends on the surface
        }
    }});
    kinds.push_back({"short step near a triangle point", [=](SegmentRng& rng) {
        const Vec3 p = point_on_triangle(rng, pick(rng));
        const Vec3 d = random_unit(rng);
        const float a = rng.uniform(0, 0.5f), b = rng.uniform(0, 0.5f);
        return QuerySegment{p + d * a, p - d * b};
    }});
    kinds.push_back({"a few cells long through a triangle point", [=](SegmentRng& rng) {
        // Long enough to cross several triangles and span several grid cells either way.
        const Vec3 p = point_on_triangle(rng, pick(rng));
        const Vec3 d = random_unit(rng);
        const float a = rng.uniform(0, scale * 0.2f), b = rng.uniform(0, scale * 0.2f);
        return QuerySegment{p + d * a, p - d * b};
    }});
    kinds.push_back({"grazing a triangle's plane", [=](SegmentRng& rng) {
        const TerrainTriangle& tr = pick(rng);
        const Vec3 p = point_on_triangle(rng, tr);
        Vec3 normal;
        vec3_cross(tr.corner[1] - tr.corner[0], tr.corner[2] - tr.corner[1], normal);
        vec3_normalize(normal);
        Vec3 w = random_unit(rng);
        w = w - normal * vec3_dot(w, normal);
        vec3_normalize(w);
        const float lean = std::pow(10.0f, rng.uniform(-8, -2)) * ((rng.next() & 1) ? 1.0f : -1.0f);
        const Vec3 d = w + normal * lean;
        const float len = rng.uniform(0.01f, scale * 0.3f), a = rng.uniform(0, 1);
        const Vec3 offset = normal * (std::pow(10.0f, rng.uniform(-8, -3)) * ((rng.next() & 1) ? 1.0f : -1.0f));
        const Vec3 base = (rng.next() & 1) ? p : p + offset;
        return QuerySegment{base - d * (len * a), base + d * (len * (1 - a))};
    }});
    kinds.push_back({"along an edge or through a corner", [=](SegmentRng& rng) {
        const TerrainTriangle& tr = pick(rng);
        const int k = static_cast<int>(rng.next() % 3);
        const Vec3 a = tr.corner[k], b = tr.corner[(k + 1) % 3];
        if (rng.next() & 1) {
            const float s0 = rng.uniform(-0.5f, 0.5f), s1 = rng.uniform(0.5f, 1.5f);
            return QuerySegment{lerp(a, b, s0), lerp(a, b, s1)};
        }
        const Vec3 d = random_unit(rng);
        const float len = rng.uniform(0.001f, height);
        return (rng.next() & 1) ? QuerySegment{a + d * len, a - d * len} : QuerySegment{a + d * len, a};
    }});
    kinds.push_back({"long", [=](SegmentRng& rng) {
        auto end = [&] {
            return Vec3{rng.uniform(-scale, scale), rng.uniform(-height, height), rng.uniform(-scale, scale)};
        };
        return QuerySegment{end(), end()};
    }});
    kinds.push_back({"along a cell-grid line", [=](SegmentRng& rng) {
        const Terrain& tr = terrain();
        const int i = 1 + static_cast<int>(rng.next() % 7);
        const float cw = 2.0f * tr.grid_half_x * 0.125f, cd = 2.0f * tr.grid_half_z * 0.125f;
        const float xi = static_cast<float>(i) * cw - tr.grid_half_x;
        const float zi = static_cast<float>(i) * cd - tr.grid_half_z;
        const float y0 = rng.uniform(-height, height), y1 = rng.uniform(-height, height);
        if (rng.next() & 1)
            return QuerySegment{{xi, y0, rng.uniform(-scale, scale)}, {xi, y1, rng.uniform(-scale, scale)}};
        return QuerySegment{{rng.uniform(-scale, scale), y0, zi}, {rng.uniform(-scale, scale), y1, zi}};
    }});
    kinds.push_back({"ends in different halves and quadrants", [=](SegmentRng& rng) {
        return cross_octant_segment(rng, scale * 0.3f);
    }});
    kinds.push_back({"through the origin planes", [=](SegmentRng& rng) {
        // Ends on x = 0, y = 0 or z = 0 exactly: the octant borders.
        Vec3 p0{rng.uniform(-scale, scale), rng.uniform(-height, height), rng.uniform(-scale, scale)};
        Vec3 p1 = p0 + random_unit(rng) * rng.uniform(0.01f, scale * 0.2f);
        float* c = (rng.next() % 3 == 0) ? &p0.x : (rng.next() & 1) ? &p0.y : &p0.z;
        *c = (rng.next() & 1) ? 0.0f : -0.0f;
        if (rng.next() % 4 == 0) p1 = p0;
        return QuerySegment{p0, p1};
    }});
    return kinds;
}

Tally run_kinds(const std::vector<TerrainTriangle>& tris, float scale, float height, int per_kind, uint64_t seed) {
    Tally total;
    SegmentRng rng(seed);
    for (const auto& [name, make] : segment_kinds(tris, scale, height)) {
        Tally tally;
        for (int i = 0; i < per_kind; ++i) compare(make(rng), tally, name.c_str());
        EXPECT_EQ(tally.mismatches, 0) << name;
        total.segments += tally.segments;
        total.hits += tally.hits;
        total.mismatches += tally.mismatches;
    }
    return total;
}

// Box-like point sets near triangle points (8 corners of a turned box, or those and the same
// corners moved a little, as a step's corner moves): wherever terrain_points_clear says clear,
// no query between two of the points (either way) may find a crossing. Returns how many sets
// were clear and how many were not, so that a test can check both happen.
struct ClearTally {
    int clear = 0, not_clear = 0, wrong = 0;
};

ClearTally check_points_clear(const std::vector<TerrainTriangle>& tris, float box_size, int sets, uint64_t seed) {
    SegmentRng rng(seed);
    ClearTally tally;
    for (int n = 0; n < sets; ++n) {
        const Vec3 p = point_on_triangle(rng, tris[rng.next() % tris.size()]);
        const Vec3 centre = p + Vec3{0, box_size * rng.uniform(-0.6f, 1.5f), 0};
        const Vec3 u = random_unit(rng);
        Vec3 w = random_unit(rng);
        w = w - u * vec3_dot(u, w);
        if (vec3_length(w) < 0.1f) continue;
        vec3_normalize(w);
        Vec3 v;
        vec3_cross(u, w, v);
        Vec3 points[16];
        for (int k = 0; k < 8; ++k)
            points[k] = centre + u * (0.5f * box_size * ((k & 1) ? 1.0f : -1.0f)) +
                        v * (0.25f * box_size * ((k & 2) ? 1.0f : -1.0f)) + w * (0.6f * box_size * ((k & 4) ? 1.0f : -1.0f));
        const int count = (rng.next() & 1) ? 16 : 8;
        for (int k = 8; k < count; ++k)
            points[k] = points[k - 8] + Vec3{rng.uniform(-0.3f, 0.3f), rng.uniform(-0.3f, 0.3f), rng.uniform(-0.3f, 0.3f)} * box_size;
        if (!terrain_points_clear(terrain(), points, count)) {
            tally.not_clear += 1;
            continue;
        }
        tally.clear += 1;
        for (int a = 0; a < count; ++a) {
            for (int b = 0; b < count; ++b) {
                if (a == b || terrain_query_segment(terrain(), points[a], points[b], nullptr, nullptr) == 0) continue;
                if (tally.wrong++ < 3) ADD_FAILURE() << "clear, but points " << a << " and " << b << " of set " << n << " cross";
            }
        }
    }
    return tally;
}

TEST_F(Equivalence, HeightfieldAllSegmentKinds) {
    const std::vector<TerrainTriangle> tris = heightfield_triangles();
    load_triangles(tris);
    Tally tally = run_kinds(tris, 34.0f, 8.0f, 10000, 1);
    // The program's own segments: corner steps and shadow probes near the ground.
    SegmentRng rng(2);
    Tally own;
    for (int i = 0; i < 10000; ++i) compare(short_step_segment(terrain(), rng, 31.0f), own, "short step");
    for (int i = 0; i < 10000; ++i) compare(shadow_segment(terrain(), rng, 31.0f), own, "shadow");
    EXPECT_EQ(own.mismatches, 0);
    tally.segments += own.segments;
    tally.hits += own.hits;
    EXPECT_GE(tally.segments, 100000);
    // Enough crossings for the comparison to mean something.
    EXPECT_GT(tally.hits, tally.segments / 5);

    const ClearTally clear = check_points_clear(tris, 1.0f, 4000, 5);
    EXPECT_EQ(clear.wrong, 0);
    EXPECT_GT(clear.clear, 400);
    EXPECT_GT(clear.not_clear, 400);
}

// The shipped map, as the program loads it.
TEST_F(Equivalence, ShippedMap) {
    if (!terrain_load(terrain(), "./data/test_map0.x", 8.0f)) GTEST_SKIP() << "./data/test_map0.x does not load";
    const Terrain& tr = terrain();
    const std::vector<TerrainTriangle> tris(tr.triangles.begin(), tr.triangles.begin() + tr.triangle_count);
    const Tally tally = run_kinds(tris, 34.0f, 8.0f, 2500, 3);
    SegmentRng rng(4);
    Tally own;
    for (int i = 0; i < 5000; ++i) compare(short_step_segment(terrain(), rng, 31.0f), own, "short step");
    for (int i = 0; i < 5000; ++i) compare(shadow_segment(terrain(), rng, 31.0f), own, "shadow");
    EXPECT_EQ(own.mismatches, 0);
    EXPECT_GT(tally.hits + own.hits, (tally.segments + own.segments) / 5);

    const ClearTally clear = check_points_clear(tris, 1.0f, 2000, 6);
    EXPECT_EQ(clear.wrong, 0);
    EXPECT_GT(clear.clear, 200);
    EXPECT_GT(clear.not_clear, 200);
}

TEST_F(Equivalence, AdversarialTerrains) {
    const TerrainTriangle unit = tri({0, 0, 0}, {0, 0, 1}, {1, 0, 0});
    std::vector<std::pair<std::string, std::vector<TerrainTriangle>>> terrains;

    std::vector<TerrainTriangle> stacked;
    for (int i = 0; i < 12; ++i) {
        const float y = -1.5f + 0.25f * static_cast<float>(i);
        stacked.push_back(tri({-1, y, -1}, {-1, y, 1.5f}, {1.5f, y, -1}));
        stacked.push_back(tri({1, y, 1}, {-1.5f, y, 1}, {1, y, -1.5f}));  // the other winding
    }
    stacked.push_back(stacked[3]);
    stacked.push_back(stacked[0]);
    terrains.push_back({"stacked and duplicated", stacked});

    std::vector<TerrainTriangle> walls;
    for (int i = 0; i < 8; ++i) {
        const float a = 0.7f * static_cast<float>(i);
        const Vec3 d{std::cos(a), 0, std::sin(a)};
        walls.push_back(tri(d * -1.0f + Vec3{0, -1, 0}, d * -1.0f + Vec3{0, 1, 0}, d + Vec3{0, -1, 0}));
        walls.push_back(tri({0, -1, 0}, {0, 1, 0}, {0, 0, 1}));
        walls.push_back(tri({0, 0, 0}, {0, 1, 0}, {1, 0, 0}));
    }
    walls.push_back(unit);
    walls.push_back(tri({0, 0, 0}, {1, 0, 0}, {0, 0, 1}));  // the same triangle wound the other way
    terrains.push_back({"vertical and crossing", walls});

    std::vector<TerrainTriangle> odd = {
        tri({1, 2, 3}, {1, 2, 3}, {4, 0, 1}),                   // two equal corners
        tri({0, 0, 0}, {1, 1, 1}, {2, 2, 2}),                   // collinear
        tri({-1, 0.5f, 0}, {0, 0.5f, 0}, {1, 0.5f, 0}),         // collinear along a grid line
        tri({0, 0, 0}, {0, 0, 0}, {0, 0, 0}),                   // a point
        tri({-2, 0, -0.001f}, {2, 0, 0.001f}, {2, 0.0001f, 0}),  // sliver
        tri({0.1f, 0.1f, 0.1f}, {0.1001f, 0.1f, 0.1f}, {0.1f, 0.1001f, 0.1001f}),  // tiny
        tri({-3e4f, -1, -3e4f}, {-3e4f, 1, 3e4f}, {3e4f, 0, -3e4f}),  // huge
        tri({1e-20f, 0, 0}, {0, 1e-20f, 0}, {0, 0, 1e-20f}),    // below float underflow of squares
        unit,
        tri({-1, -1, -1}, {1, 1, -1}, {-1, 1, 1}),              // across octants
    };
    terrains.push_back({"degenerate, sliver, tiny and huge", odd});

    uint64_t seed = 10;
    for (const auto& [name, tris] : terrains) {
        SCOPED_TRACE(name);
        load_triangles(tris);
        const Tally tally = run_kinds(tris, 2.5f, 2.5f, 2500, seed++);
        EXPECT_GT(tally.hits, tally.segments / 10);
        EXPECT_EQ(check_points_clear(tris, 0.3f, 1000, seed++).wrong, 0);
    }
}

// Slivers in every direction, from a tenth of the width the grid lists by bounding box down past
// what it lists at all, near the origin and far from it (where the float turns' error is larger
// against their width): the fast query must still find every crossing near their sharp corners.
TEST_F(Equivalence, SliversInEveryDirection) {
    const Vec3 places[] = {{0, 0, 0}, {300, 5, -300}};
    uint64_t seed = 40;
    for (const Vec3 place : places) {
        SCOPED_TRACE(place.x);
        SegmentRng rng(seed);
        std::vector<TerrainTriangle> slivers;
        for (int k = 0; k < 400; ++k) {
            const Vec3 centre = place + Vec3{rng.uniform(-2, 2), rng.uniform(-0.3f, 0.3f), rng.uniform(-2, 2)};
            const float a = rng.uniform(0, 6.2831853f), length = rng.uniform(0.5f, 4.0f);
            const float width = length * std::pow(10.0f, rng.uniform(-4.5f, -1.0f));
            const Vec3 along{std::cos(a), rng.uniform(-0.2f, 0.2f), std::sin(a)}, across{-std::sin(a), 0, std::cos(a)};
            const Vec3 tip = centre + along * (0.5f * length), foot = centre - along * (0.5f * length);
            // A needle (both long edges from one tip) or a strip half (a right angle at its foot).
            if (k % 2)
                slivers.push_back(tri(tip, foot + across * (0.5f * width), foot - across * (0.5f * width)));
            else
                slivers.push_back(tri(tip, foot, foot + across * width));
        }
        load_triangles(slivers);
        EXPECT_LT(terrain().fine_grid.everywhere_count, 400) << "no sliver is listed by its area";
        const Tally tally = run_kinds(slivers, 2.5f, 1.0f, 2500, seed++);
        EXPECT_GT(tally.hits, tally.segments / 20);
        EXPECT_EQ(check_points_clear(slivers, 0.3f, 1000, seed++).wrong, 0);
    }
}

// The map of 131 070 slivers (fixtures/thin_map.h): the same answers, and a bounded number of
// candidates per fine cell, none of them tried on every query.
TEST_F(Equivalence, ThinTriangleMap) {
    const std::vector<TerrainTriangle> tris = thin_map_triangles();
    load_triangles(tris);
    const TerrainFineGrid& g = terrain().fine_grid;
    EXPECT_EQ(g.everywhere_count, 0);
    int32_t longest = 0;
    for (size_t c = 0; c + 1 < g.start.size(); ++c) longest = std::max(longest, g.start[c + 1] - g.start[c]);
    std::printf("thin map: %zu fine entries (%.1f per triangle), at most %d in a cell of %d x %d\n", g.entries.size(),
                double(g.entries.size()) / double(tris.size()), longest, g.nx, g.nz);
    // About 70 slivers cross a cell (0.69 x 0.33 units across strips 0.02 wide), twice that where
    // the first quads are split again; each is listed only where its widened area reaches.
    EXPECT_LE(longest, 256);
    EXPECT_LE(g.entries.size(), 64 * tris.size());

    Tally tally = run_kinds(tris, 60.0f, 3.0f, 400, 31);
    SegmentRng rng(32);
    Tally own;
    for (int i = 0; i < 3000; ++i) compare(short_step_segment(terrain(), rng, 30.0f), own, "short step");
    for (int i = 0; i < 3000; ++i) compare(shadow_segment(terrain(), rng, 30.0f), own, "shadow");
    EXPECT_EQ(own.mismatches, 0);
    EXPECT_GT(tally.hits + own.hits, (tally.segments + own.segments) / 5);
    const ClearTally clear = check_points_clear(tris, 1.0f, 1000, 33);
    EXPECT_EQ(clear.wrong, 0);
    EXPECT_GT(clear.clear, 100);
}

// What terrain_points_clear refuses outright: no points, more than it takes, an unloaded terrain.
TEST_F(Equivalence, PointsClearRefusesWhatItCannotProve) {
    const Vec3 far_above[17] = {};
    EXPECT_FALSE(terrain_points_clear(terrain(), far_above, 1));  // nothing loaded yet
    load_triangles({tri({-1, 0, -1}, {-1, 0, 1}, {1, 0, -1})});
    Vec3 points[17];
    for (int k = 0; k < 17; ++k) points[k] = {0.01f * static_cast<float>(k), 1.0f, 0.0f};
    EXPECT_TRUE(terrain_points_clear(terrain(), points, 16));
    EXPECT_FALSE(terrain_points_clear(terrain(), points, 17));
    EXPECT_FALSE(terrain_points_clear(terrain(), points, 0));
    points[3].y = -1.0f;  // one point under the triangle: a segment crosses it
    EXPECT_FALSE(terrain_points_clear(terrain(), points, 16));
}

// The early rejections assume the float turn into a flat frame is within 2e-6 of the exact
// rotation (relative to the L1 size of the point) and allow 1e-5. Measure it on this machine's
// maths library: a worse library would make the fast query unsafe, and this test say so.
TEST(FlatFrameTurn, ErrorStaysWellInsideTheAllowance) {
    SegmentRng rng(77);
    double worst = 0;
    for (int i = 0; i < 200000; ++i) {
        const float tilt = rng.uniform(0, 3.1415927f), az = rng.uniform(-3.1415927f, 3.1415927f);
        const float mag = std::pow(10.0f, rng.uniform(-6, 6));
        Vec3 p{rng.uniform(-1, 1) * mag, rng.uniform(-1, 1) * mag, rng.uniform(-1, 1) * mag};
        if (rng.next() % 8 == 0) p.x = 0;
        if (rng.next() % 8 == 0) p.z = 0;
        Vec3 q = p;
        rotate_azimuth_tilt(q, -az, -tilt);
        const double ca = std::cos(static_cast<double>(az)), sa = std::sin(static_cast<double>(az));
        const double ct = std::cos(static_cast<double>(tilt)), st = std::sin(static_cast<double>(tilt));
        const double x1 = p.x * ca - p.z * sa, z1 = p.z * ca + p.x * sa;
        const double z2 = z1 * ct - p.y * st, y2 = p.y * ct + z1 * st;
        const double size = std::fabs(p.x) + std::fabs(p.y) + std::fabs(p.z);
        const double err = std::fabs(q.x - x1) + std::fabs(q.y - y2) + std::fabs(q.z - z2);
        if (size > 0 && err / size > worst) worst = err / size;
    }
    EXPECT_LT(worst, 1e-5 / 3) << "worst relative error " << worst;
}

}  // namespace
