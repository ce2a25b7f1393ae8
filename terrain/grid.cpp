// Where things lie: the octant bins' search order and the cells of the 8 x 8 grid that points
// and segments fall in. The triangles' cell masks (terrain/index.cpp) are made of their edges'
// segment_cell_mask, so a query's segment and the triangles' edges are placed by the same
// arithmetic. Operation orders are part of the contract: a reordered sum moves a point to
// another cell, and a candidate in or out of the search.
#include <cmath>

#include "terrain/grid.h"
#include "terrain/terrain.h"

namespace {

// Column or row of a coordinate on a grid of half extent half and cell size width: the quotient
// truncated toward zero, clamped to 0..7; a quotient that is not finite (zero-width grid) is 0.
int grid_index(float coord, float half, float width) {
    float q = (coord + half) / width;
    if (!std::isfinite(q)) return 0;
    if (q < 0.0f) return 0;
    if (q >= static_cast<float>(GRID_CELLS)) return GRID_CELLS - 1;
    return static_cast<int>(q);
}

inline void set_cell(uint64_t& mask, int i, int j) { mask |= uint64_t{1} << (i + GRID_CELLS * j); }

inline bool skips_line(float a, float b, float line) {
    return (a == line && b == line) || (a > line && b > line) || (a < line && b < line);
}

}  // namespace

int query_candidate_lists(int c, int d, int lists_out[QUERY_MAX_LISTS]) {
    const bool c_upper = c <= 3, d_upper = d <= 3;
    int n = 0;
    if (c == d) {
        lists_out[n++] = c;
        lists_out[n++] = c >= 4 ? BIN_LOWER : BIN_UPPER;
        lists_out[n++] = BIN_MIXED;
    } else if (c_upper && d_upper) {
        for (int b = 0; b < 4; ++b) lists_out[n++] = b;
        lists_out[n++] = BIN_UPPER;
        lists_out[n++] = BIN_MIXED;
    } else if (!c_upper && !d_upper) {
        for (int b = 4; b < 8; ++b) lists_out[n++] = b;
        lists_out[n++] = BIN_LOWER;
        lists_out[n++] = BIN_MIXED;
    } else if (c % 4 == d % 4) {
        lists_out[n++] = c;
        lists_out[n++] = d;
        lists_out[n++] = BIN_UPPER;
        lists_out[n++] = BIN_LOWER;
        lists_out[n++] = BIN_MIXED;
    } else {
        return -1;  // different halves and quadrants: every triangle, in index order
    }
    return n;
}

uint64_t segment_end_cells(const Terrain& tr, Vec3 a, Vec3 b) {
    const float hx = tr.grid_half_x, hz = tr.grid_half_z;
    const float cw = 2.0f * hx * 0.125f;
    const float cd = 2.0f * hz * 0.125f;
    uint64_t mask = 0;
    set_cell(mask, grid_index(a.x, hx, cw), grid_index(a.z, hz, cd));
    set_cell(mask, grid_index(b.x, hx, cw), grid_index(b.z, hz, cd));
    return mask;
}

void segment_cell_mask(const Terrain& tr, Vec3 a, Vec3 b, uint32_t& low_out, uint32_t& high_out) {
    low_out = 0;
    high_out = 0;
    const float hx = tr.grid_half_x, hz = tr.grid_half_z;
    const float cw = 2.0f * hx * 0.125f;
    const float cd = 2.0f * hz * 0.125f;
    uint64_t mask = 0;
    for (int i = 1; i < GRID_CELLS; ++i) {
        float xi = static_cast<float>(i) * cw - hx;
        if (!skips_line(a.x, b.x, xi)) {
            float t = (xi - a.x) / (b.x - a.x);
            float z = a.z + t * (b.z - a.z);
            int j = grid_index(z, hz, cd);
            set_cell(mask, i - 1, j);
            set_cell(mask, i, j);
        }
        float zi = static_cast<float>(i) * cd - hz;
        if (!skips_line(a.z, b.z, zi)) {
            float t = (zi - a.z) / (b.z - a.z);
            float x = a.x + t * (b.x - a.x);
            int k = grid_index(x, hx, cw);
            set_cell(mask, k, i - 1);
            set_cell(mask, k, i);
        }
    }
    set_cell(mask, grid_index(a.x, hx, cw), grid_index(a.z, hz, cd));
    set_cell(mask, grid_index(b.x, hx, cw), grid_index(b.z, hz, cd));
    low_out = static_cast<uint32_t>(mask);
    high_out = static_cast<uint32_t>(mask >> 32);
}

int point_in_triangle_xz(Vec3 p, Vec3 a, Vec3 b, Vec3 c) {
    float s_ab = (a.x - b.x) * (b.z - p.z) - (a.z - b.z) * (b.x - p.x);
    float s_bc = (b.x - c.x) * (c.z - p.z) - (b.z - c.z) * (c.x - p.x);
    float s_ca = (c.x - a.x) * (a.z - p.z) - (c.z - a.z) * (a.x - p.x);
    // Zero counts with the negatives: the three tests must all hold or all fail.
    bool ab = s_ab > 0.0f, bc = s_bc > 0.0f, ca = s_ca > 0.0f;
    return (ab == bc && bc == ca) ? 1 : 0;
}
