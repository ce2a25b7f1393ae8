// The segment query: which triangle does p0 -> p1 cross nearest to p0, and where. Every
// comparison is exact (no tolerance), so the operation orders here decide the answers.
#include <cmath>

#include "terrain/query_internal.h"
#include "terrain/terrain.h"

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

int segment_hits_triangle(const Terrain& tr, int t, Vec3 p0, Vec3 p1, Vec3* hit_out) {
    if (t < 0 || t >= tr.triangle_count || static_cast<size_t>(t) >= tr.flat_triangles.size()) return 0;
    if (!triangle_has_area(tr, t)) return 0;

    rotate_azimuth_tilt(p0, -tr.azimuth[t], -tr.tilt[t]);
    rotate_azimuth_tilt(p1, -tr.azimuth[t], -tr.tilt[t]);
    const TerrainTriangle& flat = tr.flat_triangles[t];
    const float h = flat.corner[0].y;  // height of the triangle's plane in its flat frame

    if (p0.y > h && p1.y > h) return 0;
    if (p0.y < h && p1.y < h) return 0;
    // Parallel to the plane, even lying in it: never a crossing.
    if (p0.y == p1.y) return 0;

    const float s = std::fabs(p0.y - h) / std::fabs(p0.y - p1.y);
    Vec3 q{p0.x + s * (p1.x - p0.x), h, p0.z + s * (p1.z - p0.z)};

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

int terrain_query_segment_reference(const Terrain& tr, Vec3 p0, Vec3 p1, int32_t* tri_out, Vec3* hit_out) {
    if (!tr.loaded) return 0;
    p0 -= tr.origin;
    p1 -= tr.origin;
    if (!query_ends_ok(p0, p1)) return 0;

    QueryNearest n;
    const int c = octant_of(p0), d = octant_of(p1);
    uint32_t low, high;
    segment_cell_mask(tr, p0, p1, low, high);

    int lists[QUERY_MAX_LISTS];
    const int list_count = query_candidate_lists(c, d, lists);
    if (list_count < 0) {
        for (int t = 0; t < tr.triangle_count; ++t) {
            if ((tr.cell_mask_low[t] & low) == 0 && (tr.cell_mask_high[t] & high) == 0) continue;
            query_take_exact(tr, t, p0, p1, n);
        }
    } else {
        for (int l = 0; l < list_count; ++l) {
            const int bin = lists[l];
            for (int k = 0; k < tr.bin_counts[bin]; ++k) {
                const int t = tr.bins[bin][k];
                if ((tr.cell_mask_low[t] & low) == 0 && (tr.cell_mask_high[t] & high) == 0) continue;
                query_take_exact(tr, t, p0, p1, n);
            }
        }
    }
    return query_report(tr, n, tri_out, hit_out);
}
