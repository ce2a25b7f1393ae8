// Internal to the terrain: what the plain query and the fast one share (the candidate lists,
// so both keep one search order; the guard on the ends), and the fast query's own tables.
#pragma once

#include <cmath>

#include "terrain/terrain.h"

inline constexpr int QUERY_MAX_LISTS = 6;

// Fills lists_out with the bins to search, in search order, for a segment whose ends lie in
// octants c and d; returns how many. Returns -1 when the ends lie in different halves and
// different quadrants: then every triangle is a candidate, in index order.
int query_candidate_lists(int c, int d, int lists_out[QUERY_MAX_LISTS]);

// The cells of the ends alone (bit i + 8 j, as the masks): always part of segment_cell_mask's
// answer, and much cheaper to find.
uint64_t segment_end_cells(const Terrain& tr, Vec3 a, Vec3 b);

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

// The nearest crossing found so far; best is -1 while there is none.
struct QueryNearest {
    int best = -1;
    float best_dist = 0.0f;
    Vec3 best_point{0.0f, 0.0f, 0.0f};
};

// Candidate t after its cell-mask test: the exact test, then nearest to p0 by a strict
// comparison, so at equal distance the triangle met first in the search stays.
inline void query_take_exact(const Terrain& tr, int t, Vec3 p0, Vec3 p1, QueryNearest& n) {
    Vec3 q;
    if (segment_hits_triangle(tr, t, p0, p1, &q) != 1) return;
    const float dx = q.x - p0.x, dy = q.y - p0.y, dz = q.z - p0.z;
    const float dist = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (n.best == -1 || dist < n.best_dist) {
        n.best = t;
        n.best_dist = dist;
        n.best_point = q;
    }
}

// Writes the outputs of a query that found a crossing (terrain-space point back to world).
inline int query_report(const Terrain& tr, const QueryNearest& n, int32_t* tri_out, Vec3* hit_out) {
    if (n.best == -1) return 0;
    if (tri_out) *tri_out = n.best;
    if (hit_out) *hit_out = n.best_point + tr.origin;
    return 1;
}

// Builds the fast query's per-triangle bounds from the triangles and their flat frames. Called
// at the end of terrain_build_flat_frames, so the bounds always match the frames they bound.
void terrain_build_query_bounds(Terrain& tr);
