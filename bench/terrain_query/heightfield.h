// A hilly heightfield terrain and seeded query segments, built in code, for the query
// benchmark and the check that the fast query answers exactly as the plain one. Everything
// here is deterministic: a fixed seed gives the same segments on every run.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "terrain/terrain.h"

// 44 x 44 vertices over [-32, 32] in x and z (43 x 43 quads, 3698 triangles), each quad split
// along the same diagonal, wound so the face normals point up. Heights cross y = 0 in many
// places, so every bin is in use.
inline float heightfield_height(float x, float z) {
    const double xd = x, zd = z;
    double y = 2.5 * std::sin(0.21 * xd + 0.5) * std::cos(0.17 * zd - 0.3)  // rolling hills
               + 4.0 * std::exp(-((xd - 12) * (xd - 12) + (zd + 10) * (zd + 10)) / 60.0)  // a mound
               - 3.0 * std::exp(-((xd + 14) * (xd + 14) + (zd - 8) * (zd - 8)) / 40.0)   // a valley
               + 0.04 * xd - 0.3;                                                  // a slope
    if (zd > 20) y -= 0.5 * (zd - 20);  // a drop-off at the far edge
    return static_cast<float>(y);
}

inline std::vector<TerrainTriangle> heightfield_triangles(int vertices_per_side = 44, float half = 32.0f) {
    const int n = vertices_per_side;
    const float step = 2.0f * half / static_cast<float>(n - 1);
    auto vertex = [&](int i, int j) {
        const float x = -half + static_cast<float>(i) * step;
        const float z = -half + static_cast<float>(j) * step;
        return Vec3{x, heightfield_height(x, z), z};
    };
    std::vector<TerrainTriangle> tris;
    for (int j = 0; j + 1 < n; ++j) {
        for (int i = 0; i + 1 < n; ++i) {
            const Vec3 v00 = vertex(i, j), v10 = vertex(i + 1, j), v01 = vertex(i, j + 1), v11 = vertex(i + 1, j + 1);
            tris.push_back(TerrainTriangle{{v00, v01, v10}});
            tris.push_back(TerrainTriangle{{v10, v01, v11}});
        }
    }
    return tris;
}

// xorshift64*: a small generator whose sequence is the same everywhere.
struct SegmentRng {
    uint64_t state;
    explicit SegmentRng(uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint64_t next() {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return state * 0x2545F4914F6CDD1Dull;
    }
    // Uniform in [lo, hi).
    float uniform(float lo, float hi) {
        const double u = static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0);
        return static_cast<float>(lo + (hi - lo) * u);
    }
};

struct QuerySegment {
    Vec3 p0, p1;
};

// Height of the loaded terrain under (x, z): the crossing of a long vertical probe, or the
// fallback when the probe misses (a hole on a shared edge, or off the terrain).
inline float surface_height(float x, float z, float fallback) {
    Vec3 hit;
    if (terrain_query_segment_reference(0, {x, 1000.0f, z}, {x, -1000.0f, z}, nullptr, &hit)) return hit.y;
    return fallback;
}

// A box corner's motion in one step: starts within a little of the ground and moves less than
// 0.5 units, mostly down.
inline QuerySegment short_step_segment(SegmentRng& rng, float extent) {
    const float x = rng.uniform(-extent, extent), z = rng.uniform(-extent, extent);
    const float y = surface_height(x, z, 0.0f) + rng.uniform(-0.05f, 0.3f);
    Vec3 d{rng.uniform(-1, 1), rng.uniform(-1.5f, 0.5f), rng.uniform(-1, 1)};
    const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    const float step = rng.uniform(0.02f, 0.49f);
    const Vec3 p0{x, y, z};
    const Vec3 p1{x + d.x / len * step, y + d.y / len * step, z + d.z / len * step};
    return {p0, p1};
}

// A shadow probe: 5 units along the light (6, -10, 2) from 0.3 to 4 units above the ground.
inline QuerySegment shadow_segment(SegmentRng& rng, float extent) {
    const float x = rng.uniform(-extent, extent), z = rng.uniform(-extent, extent);
    const float y = surface_height(x, z, 0.0f) + rng.uniform(0.3f, 4.0f);
    Vec3 light{6, -10, 2};
    vec3_normalize(light);
    return {{x, y, z}, {x + 5 * light.x, y + 5 * light.y, z + 5 * light.z}};
}

// Ends in different halves and quadrants, so the query takes every triangle as a candidate.
inline QuerySegment cross_octant_segment(SegmentRng& rng, float reach) {
    for (;;) {
        const Vec3 p0{rng.uniform(-reach, reach), rng.uniform(0.0f, 3.0f), rng.uniform(-reach, reach)};
        const Vec3 p1{rng.uniform(-reach, reach), rng.uniform(-3.0f, -0.001f), rng.uniform(-reach, reach)};
        const int c = octant_of(p0), d = octant_of(p1);
        if (c % 4 != d % 4) return (rng.next() & 1) ? QuerySegment{p0, p1} : QuerySegment{p1, p0};
    }
}
