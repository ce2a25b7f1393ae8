// Internal to the terrain: the one exact test of a segment against a triangle in its flat frame,
// and what both queries keep around it (the guard on the ends, the nearest crossing so far, the
// report). The plain query and the fast one call this same code for every crossing they accept,
// which is why their answers agree bit for bit; the fast query's early drops only ever skip
// calls that would answer 0. The index builds the flat frames and the edge slacks this test
// reads (terrain/index.cpp). Depends on nothing of the terrain but its records.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "math/trig.h"
#include "math/vec3.h"
#include "terrain/terrain.h"

// Both ends finite and within +-TERRAIN_QUERY_MAX_COORD (a NaN fails too).
inline bool query_ends_ok(Vec3 p0, Vec3 p1) {
    const float m = TERRAIN_QUERY_MAX_COORD;
    return std::fabs(p0.x) <= m && std::fabs(p0.y) <= m && std::fabs(p0.z) <= m && std::fabs(p1.x) <= m &&
           std::fabs(p1.y) <= m && std::fabs(p1.z) <= m;
}

// A zero-area triangle (zero face normal) is crossed nowhere. Its flat frame has no plane to
// speak of, and the edge test below would take it as crossed wherever the segment passes its
// height: three equal corners give three zero edge values at every point.
inline bool triangle_has_area(const Terrain& tr, int t) {
    const Vec3 n = tr.face_normals[static_cast<size_t>(t)];
    return n.x != 0.0f || n.y != 0.0f || n.z != 0.0f;
}

// The exact test's last word: all three edge values zero. A triangle with area in its flat
// frame has no point on all three of its edge lines (they meet two at a time, at the corners),
// so this only happens where the turned corners have collapsed onto one point or line (a
// triangle too small or thin for floats at its place): crossed nowhere, like a zero-area one.
inline bool flat_area_missing(float s_ab, float s_bc, float s_ca) {
    return s_ab == 0.0f && s_bc == 0.0f && s_ca == 0.0f;
}

// The edge tolerance of the exact test's second tier, relative to 1 + the triangle's size
// (largest L1 norm of its flat corners), in terrain units. Two triangles sharing an edge are
// turned into flat frames of their own, each with its own rounding (a few 1e-7 of the sizes in
// play), so a segment through the shared edge can land just outside both: the strict sign
// test rejects it twice and a corner sweeping down there sinks. A crossing point within this
// distance outside the edges counts as a crossing "at the edge". It is a fallback only: a query
// answers with the nearest strict crossing when there is one, so every answer the strict test
// gave stays bit for bit, and only the nearest at-the-edge crossing of a query that found
// none is new. 2e-6 is about ten times the turns' rounding at the map's sizes; a slack of
// 1e-4 or more at the map's sizes would reach past the margins of the fast query's proofs
// (query_fast.cpp).
inline constexpr float QUERY_EDGE_SLACK = 2e-6f;
// Only a triangle of fair shape and size gets the second tier: twice its flat area over its
// longest flat L1 edge squared at least QUERY_EDGE_MIN_FATNESS (a thinner one's inside is not
// certain from rounded corners, and its widened corners would reach far), and its height over
// that edge at least QUERY_EDGE_MIN_HEIGHT slacks (a triangle near the size of the slack
// itself is one that floats at its place can hardly hold: crossed as the strict test says).
inline constexpr double QUERY_EDGE_MIN_FATNESS = 0.05;
inline constexpr double QUERY_EDGE_MIN_HEIGHT = 1000.0;

// The flat-frame sign test on the three edge values of crossing point q: 1 when strictly inside
// (all of one sign, not all zero), 2 when not but within the triangle's edge slack of it, else 0.
inline int flat_edge_test(const TerrainTriangleBounds& b, float s_ab, float s_bc, float s_ca) {
    if ((s_ab > 0.0f) == (s_bc > 0.0f) && (s_ca > 0.0f) == (s_ab > 0.0f) && !flat_area_missing(s_ab, s_bc, s_ca))
        return 1;
    const float side = b.edge_side;
    if (side == 0.0f) return 0;
    return side * s_ab > -b.edge_slack[0] && side * s_bc > -b.edge_slack[1] && side * s_ca > -b.edge_slack[2] ? 2 : 0;
}

// One end of a segment with the polar form of its xz pair. The first turn into any flat frame,
// rotate_pair(x, z, -azimuth), takes r and theta from x and z alone: found once per segment
// (when a candidate first reaches the exact test), only the sine and cosine are per frame.
struct FlatFrameEnd {
    Vec3 p;
    bool ready;
    bool zero;  // x and z both zero: rotate_pair leaves the pair as it is
    float r, theta;
};

inline void flat_frame_end_ready(FlatFrameEnd& e) {
    if (e.ready) return;
    e.ready = true;
    e.zero = e.p.x == 0.0f && e.p.z == 0.0f;
    if (!e.zero) {
        e.r = std::sqrt(e.p.x * e.p.x + e.p.z * e.p.z);
        e.theta = math_atan2(e.p.x, e.p.z);
    }
}

// rotate_azimuth_tilt(p, -azimuth, -tilt) with the first rotate_pair's polar form given: the
// same operations in the same order, so the same bits as the corners' turn at load.
inline Vec3 flat_frame_turn(const FlatFrameEnd& e, float azimuth, float tilt) {
    Vec3 v = e.p;
    if (!e.zero) {
        const float angle = -azimuth;
        float s, c;
        math_sincos(e.theta + angle, s, c);
        v.x = e.r * s;
        v.z = e.r * c;
    }
    rotate_pair(v.z, v.y, -tilt);
    return v;
}

// A segment (terrain space) on its way into the flat frames of the triangles tried against it:
// its ends, and the ends turned into the frame of the last one tried. Neighbours on one plane
// (level ground, a uniform slope) share azimuth and tilt bits and so the same turned ends.
struct FlatFrameSegment {
    FlatFrameEnd e0, e1;
    bool turned = false;
    uint32_t azimuth_bits = 0, tilt_bits = 0;
    Vec3 f0{0.0f, 0.0f, 0.0f}, f1{0.0f, 0.0f, 0.0f};

    FlatFrameSegment(Vec3 p0, Vec3 p1) : e0{p0, false, false, 0.0f, 0.0f}, e1{p1, false, false, 0.0f, 0.0f} {}
};

// The exact test of triangle t (in range) against segment s, as segment_hits_triangle (terrain.h)
// describes it: 0, 1 (strictly inside) or 2 (at an edge, within its slack), with the crossing
// point in terrain space in hit_out, when given. Every comparison is exact, so the operation
// orders here decide the answers.
inline int exact_flat_test(const Terrain& tr, int t, FlatFrameSegment& s, Vec3* hit_out) {
    if (!triangle_has_area(tr, t)) return 0;
    flat_frame_end_ready(s.e0);
    flat_frame_end_ready(s.e1);
    const uint32_t az_bits = std::bit_cast<uint32_t>(tr.azimuth[t]);
    const uint32_t tilt_bits = std::bit_cast<uint32_t>(tr.tilt[t]);
    if (!s.turned || az_bits != s.azimuth_bits || tilt_bits != s.tilt_bits) {
        s.f0 = flat_frame_turn(s.e0, tr.azimuth[t], tr.tilt[t]);
        s.f1 = flat_frame_turn(s.e1, tr.azimuth[t], tr.tilt[t]);
        s.azimuth_bits = az_bits;
        s.tilt_bits = tilt_bits;
        s.turned = true;
    }
    const Vec3 p0 = s.f0, p1 = s.f1;
    const TerrainTriangle& flat = tr.flat_triangles[t];
    const float h = flat.corner[0].y;  // height of the triangle's plane in its flat frame

    if (p0.y > h && p1.y > h) return 0;
    if (p0.y < h && p1.y < h) return 0;
    // Parallel to the plane, even lying in it: never a crossing.
    if (p0.y == p1.y) return 0;

    const float along = std::fabs(p0.y - h) / std::fabs(p0.y - p1.y);
    Vec3 q{p0.x + along * (p1.x - p0.x), h, p0.z + along * (p1.z - p0.z)};

    const Vec3 a = flat.corner[0], b = flat.corner[1], c = flat.corner[2];
    const float s_ab = (a.x - b.x) * (b.z - q.z) - (a.z - b.z) * (b.x - q.x);
    const float s_bc = (b.x - c.x) * (c.z - q.z) - (b.z - c.z) * (c.x - q.x);
    const float s_ca = (c.x - a.x) * (a.z - q.z) - (c.z - a.z) * (a.x - q.x);
    const int inside = flat_edge_test(tr.query_bounds[static_cast<size_t>(t)], s_ab, s_bc, s_ca);
    if (inside == 0) return 0;

    if (hit_out) {
        rotate_pair(q.z, q.y, tr.tilt[t]);
        rotate_pair(q.x, q.z, tr.azimuth[t]);
        *hit_out = q;
    }
    return inside;
}

// The nearest crossing found so far (best is -1 while there is none), and the nearest crossing
// at an edge (edge_best), which counts only when no strict crossing is found.
struct QueryNearest {
    int best = -1;
    float best_dist = 0.0f;
    Vec3 best_point{0.0f, 0.0f, 0.0f};
    int edge_best = -1;
    float edge_dist = 0.0f;
    Vec3 edge_point{0.0f, 0.0f, 0.0f};
};

// Distance of crossing point q from p0, as every query measures it.
inline float query_distance(Vec3 p0, Vec3 q) {
    const float dx = q.x - p0.x, dy = q.y - p0.y, dz = q.z - p0.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Candidate t after its cell-mask test: the exact test, then nearest to p0 by a strict
// comparison, so at equal distance the triangle met first in the search stays.
inline void query_take_exact(const Terrain& tr, int t, Vec3 p0, Vec3 p1, QueryNearest& n) {
    Vec3 q;
    const int hit = segment_hits_triangle(tr, t, p0, p1, &q);
    if (hit == 0) return;
    const float dist = query_distance(p0, q);
    if (hit == 1 && (n.best == -1 || dist < n.best_dist)) {
        n.best = t;
        n.best_dist = dist;
        n.best_point = q;
    } else if (hit == 2 && (n.edge_best == -1 || dist < n.edge_dist)) {
        n.edge_best = t;
        n.edge_dist = dist;
        n.edge_point = q;
    }
}

// Writes the outputs of a query that found a crossing (terrain-space point back to world).
inline int query_report(const Terrain& tr, const QueryNearest& n, int32_t* tri_out, Vec3* hit_out) {
    const bool strict = n.best != -1;
    if (!strict && n.edge_best == -1) return 0;
    if (tri_out) *tri_out = strict ? n.best : n.edge_best;
    if (hit_out) *hit_out = (strict ? n.best_point : n.edge_point) + tr.origin;
    return 1;
}
