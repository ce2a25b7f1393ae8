// Internal to the terrain: where things lie. The octant bins' search order, the cells of the
// 8 x 8 grid a segment touches, and the fine grid's cell index and margin. The index builds its
// tables on these (terrain/index.cpp) and the queries search by the same ones, so a table and
// the query reading it always agree on which cell a point is in. Depends on nothing of the
// terrain but its records.
#pragma once

#include <cmath>
#include <cstdint>

#include "terrain/terrain.h"

inline constexpr int QUERY_MAX_LISTS = 6;

// Fills lists_out with the bins to search, in search order, for a segment whose ends lie in
// octants c and d; returns how many. Returns -1 when the ends lie in different halves and
// different quadrants: then every triangle is a candidate, in index order.
int query_candidate_lists(int c, int d, int lists_out[QUERY_MAX_LISTS]);

// The cells of the ends alone (bit i + 8 j, as the masks): always part of segment_cell_mask's
// answer, and much cheaper to find.
uint64_t segment_end_cells(const Terrain& tr, Vec3 a, Vec3 b);

inline uint64_t cell_mask_of(uint32_t low, uint32_t high) { return uint64_t{low} | uint64_t{high} << 32; }

// The sizes the fine grid's margins and the fast query's allowances are measured in: L1 norms,
// in double.
inline double dot3(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline double l1(double x, double y, double z) { return std::fabs(x) + std::fabs(y) + std::fabs(z); }

// The fine grid lists a triangle in every cell its xz bounds reach once widened by FINE_MARGIN
// times 1 + its L1 size; a query searches the cells under its own bounds widened by the same
// rate of its ends' size (why that is enough: the top of terrain/query_fast.cpp).
inline constexpr double FINE_MARGIN = 5e-4;
// Segments over more fine cells than this take the 8 x 8 bitsets instead (a large map allows
// more: TerrainFineGrid::query_max_cells); terrain_points_clear proves nothing over more.
inline constexpr int FINE_QUERY_MAX_CELLS = 32;

// Cell of coordinate v along one axis of the fine grid (origin, cells per unit inv, n cells):
// clamped to 0..n-1, so the end cells reach out to infinity; a NaN lands in cell 0.
inline int fine_index(double v, double origin, double inv, int n) {
    const double f = (v - origin) * inv;
    if (!(f > 0.0)) return 0;
    if (f >= static_cast<double>(n)) return n - 1;
    return static_cast<int>(f);
}
