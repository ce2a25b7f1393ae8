// Search structures over the triangle table: octant bins, cell masks on the 8 x 8 grid and flat
// frames. Built once per load; the query only reads them. Operation orders below are part of
// the contract: the masks and frames feed exact comparisons, so a reordered sum changes answers.
#include <cmath>

#include "terrain/query_internal.h"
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

namespace {

int bin_of_triangle(const TerrainTriangle& tri) {
    const Vec3* c = tri.corner;
    const int o0 = octant_of(c[0]), o1 = octant_of(c[1]), o2 = octant_of(c[2]);
    if (o0 == o1 && o1 == o2) return o0;
    if (o0 <= 3 && o1 <= 3 && o2 <= 3) return BIN_UPPER;
    if (o0 >= 4 && o1 >= 4 && o2 >= 4) return BIN_LOWER;
    return BIN_MIXED;
}

}  // namespace

void terrain_build_bins(Terrain& tr) {
    // Counted first, so that each bin is sized to what it holds.
    for (int b = 0; b < TERRAIN_BINS; ++b) tr.bin_counts[b] = 0;
    for (int t = 0; t < tr.triangle_count; ++t) tr.bin_counts[bin_of_triangle(tr.triangles[t])] += 1;
    for (int b = 0; b < TERRAIN_BINS; ++b) {
        tr.bins[b].resize(static_cast<size_t>(tr.bin_counts[b]));
        tr.bin_counts[b] = 0;
    }
    for (int t = 0; t < tr.triangle_count; ++t) {
        const int bin = bin_of_triangle(tr.triangles[t]);
        tr.bins[bin][tr.bin_counts[bin]] = t;
        tr.bin_counts[bin] += 1;
    }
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

void terrain_build_cell_masks(Terrain& tr) {
    const int n = tr.triangle_count;
    tr.grid_half_x = 0.0f;
    tr.grid_half_z = 0.0f;
    if (n < 1) return;

    // Twice the mean absolute coordinate over all 3n corners, summed one corner at a time in
    // single precision: not the bounding box, so outlying corners land in the border cells.
    const float f = 2.0f / static_cast<float>(3 * n);
    for (int t = 0; t < n; ++t) {
        for (int k = 0; k < 3; ++k) {
            tr.grid_half_x += std::fabs(tr.triangles[t].corner[k].x) * f;
            tr.grid_half_z += std::fabs(tr.triangles[t].corner[k].z) * f;
        }
    }

    const float cw = 2.0f * tr.grid_half_x * 0.125f;
    const float cd = 2.0f * tr.grid_half_z * 0.125f;
    for (int t = 0; t < n; ++t) {
        const Vec3* c = tr.triangles[t].corner;
        uint32_t low = 0, high = 0, l, h;
        segment_cell_mask(tr, c[0], c[1], l, h);
        low |= l;
        high |= h;
        segment_cell_mask(tr, c[1], c[2], l, h);
        low |= l;
        high |= h;
        segment_cell_mask(tr, c[2], c[0], l, h);
        low |= l;
        high |= h;
        // A triangle wider than a cell may cover cells its edges never enter.
        for (int j = 0; j < GRID_CELLS; ++j) {
            for (int i = 0; i < GRID_CELLS; ++i) {
                Vec3 centre{-tr.grid_half_x + (static_cast<float>(i) + 0.5f) * cw, 0.0f,
                            -tr.grid_half_z + (static_cast<float>(j) + 0.5f) * cd};
                if (point_in_triangle_xz(centre, c[0], c[1], c[2])) {
                    int bit = i + GRID_CELLS * j;
                    if (bit < 32)
                        low |= uint32_t{1} << bit;
                    else
                        high |= uint32_t{1} << (bit - 32);
                }
            }
        }
        tr.cell_mask_low[t] = low;
        tr.cell_mask_high[t] = high;
    }
}

void rotate_azimuth_tilt(Vec3& v, float azimuth_turn, float tilt_turn) {
    rotate_pair(v.x, v.z, azimuth_turn);
    rotate_pair(v.z, v.y, tilt_turn);
}

void terrain_build_flat_frames(Terrain& tr) {
    for (int t = 0; t < tr.triangle_count; ++t) {
        const Vec3 c0 = tr.triangles[t].corner[0];
        const Vec3 c1 = tr.triangles[t].corner[1];
        const Vec3 c2 = tr.triangles[t].corner[2];
        tr.flat_triangles[t] = tr.triangles[t];
        // M = (c1 - c2) x (c0 - c1): the face normal with the opposite sign, not normalised.
        float mx = (c1.y - c2.y) * (c0.z - c1.z) - (c0.y - c1.y) * (c1.z - c2.z);
        float my = (c0.x - c1.x) * (c1.z - c2.z) - (c1.x - c2.x) * (c0.z - c1.z);
        float mz = (c1.x - c2.x) * (c0.y - c1.y) - (c0.x - c1.x) * (c1.y - c2.y);
        tr.tilt[t] = angle_of(std::sqrt(mx * mx + mz * mz), my);
        tr.azimuth[t] = angle_of(mx, mz);
        for (int k = 0; k < 3; ++k)
            rotate_azimuth_tilt(tr.flat_triangles[t].corner[k], -tr.azimuth[t], -tr.tilt[t]);
    }
    // The fast query's bounds are derived from the frames: rebuilt with them, never stale.
    terrain_build_query_bounds(tr);
}
