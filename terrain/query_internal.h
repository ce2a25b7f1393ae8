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

// Candidate t after its cell-mask test: the exact test, then nearest to p0 by a strict
// comparison, so at equal distance the triangle met first in the search stays.
inline void query_take_exact(const Terrain& tr, int t, Vec3 p0, Vec3 p1, QueryNearest& n) {
    Vec3 q;
    const int hit = segment_hits_triangle(tr, t, p0, p1, &q);
    if (hit == 0) return;
    const float dx = q.x - p0.x, dy = q.y - p0.y, dz = q.z - p0.z;
    const float dist = std::sqrt(dx * dx + dy * dy + dz * dz);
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

// Builds the fast query's per-triangle bounds from the triangles and their flat frames. Called
// at the end of terrain_build_flat_frames, so the bounds always match the frames they bound.
void terrain_build_query_bounds(Terrain& tr);
