// The fast terrain query: the same candidates in the same order as the plain query, the same
// exact test, but a candidate is dropped early when a cheap test in double precision proves
// the exact test would reject it. The answers (result, triangle, crossing-point bits, ties)
// are therefore those of terrain_query_segment_reference.
//
// Why the early tests are safe. The exact test turns the segment ends and the triangle into the
// flat frame with rotate_pair (atan2, sin, cos, sqrt in float). In exact arithmetic with the
// stored float angles that turn is a rotation R whose inverse maps +y to
// n = (sin(tilt) sin(az), cos(tilt), sin(tilt) cos(az)); the float turn of a point p differs
// from R p by less than about 2e-6 |p| (two rotate_pair calls of a few float roundings each).
// We allow ERR_RATE = 1e-5 times the largest L1 norm in play, five times that.
//  - Plane: the exact test rejects when both flat ends lie strictly on one side of h, the flat
//    height of corner 0. Their float heights are n.p + err, so d = n.p - h beyond the
//    allowance at both ends decides it.
//  - Edges: the flat-frame edge value s_ab equals n.((b - a) x (b - P)) for the crossing point P
//    on the segment, give or take B (the float error of the turned corners and crossing point
//    through the 2 x 2 determinant, plus its own rounding). The three values sum to a constant
//    of one sign; with the edge functions oriented so that sign is positive, an edge whose value
//    is below -3B wherever P can be is certainly not positive while one of the other two is
//    certainly positive: the sign test fails. P is confined to the part of the segment that
//    the float crossing parameter s can reach given the plane distances of the ends.
// Anything not clearly outside goes to the exact test.
#include <bit>
#include <cmath>
#include <cstdint>

#include "terrain/query_internal.h"
#include "terrain/terrain.h"

namespace {

constexpr double ERR_RATE = 1e-5;
constexpr double ERR_FLOOR = 1e-12;  // absolute: covers the float underflow of tiny values

struct TriangleBounds {
    double n[3];     // the flat frame's +y in terrain space
    double h;        // flat height of corner 0
    double g[3][3];  // edge functions g.P - o, inside positive
    double o[3];
    double centre[3];
    double radius;   // largest L1 distance of a corner from centre
    double edge;     // longest edge, L1
    double size;     // largest L1 norm of a corner
};

TriangleBounds query_bounds[TERRAIN_SLOTS][TERRAIN_MAX_TRIANGLES];

// Candidate enumeration without a mask test per triangle. Lists 0..10 are the bins, list 11 is
// every triangle in index order. For each grid cell and list, a bitset over the list's
// positions marks the triangles whose cell mask holds that cell; OR-ing the bitsets of the
// segment's cells gives exactly the triangles whose mask shares a cell with the segment's, in
// list order.
constexpr int ALL_LIST = TERRAIN_BINS;
constexpr int LIST_COUNT = TERRAIN_BINS + 1;
constexpr int CELL_COUNT = GRID_CELLS * GRID_CELLS;
// Each list needs count / 64 words rounded up; the bins share TERRAIN_MAX_TRIANGLES entries.
constexpr int CELL_WORDS = (2 * TERRAIN_MAX_TRIANGLES) / 64 + LIST_COUNT;

struct CellBits {
    int list_offset[LIST_COUNT];
    int list_words[LIST_COUNT];
    uint64_t words[CELL_COUNT][CELL_WORDS];
};

CellBits cell_bits[TERRAIN_SLOTS];

inline double dot3(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline double l1(double x, double y, double z) { return std::fabs(x) + std::fabs(y) + std::fabs(z); }

// True only when the exact test of triangle b is certain to reject the segment.
inline bool surely_missed(const TriangleBounds& b, const double* p0, const double* p1, double ends_size) {
    const double lambda = ends_size > b.size ? ends_size : b.size;
    const double e = ERR_RATE * lambda + ERR_FLOOR;

    const double d0 = dot3(b.n, p0) - b.h;
    const double d1 = dot3(b.n, p1) - b.h;
    if ((d0 > e && d1 > e) || (d0 < -e && d1 < -e)) return true;

    // Where along the segment the exact test would put its crossing: s from the float flat
    // heights, each within e of d0 and d1, and three roundings (pad 1e-6 covers them).
    double s_lo = 0.0, s_hi = 1.0;
    const double span = std::fabs(d0 - d1);
    if (span > 2 * e) {
        const double near = std::fabs(d0);
        s_lo = (near - e) / (span + 2 * e) - 1e-6;
        s_hi = (near + e) / (span - 2 * e) + 1e-6;
        s_lo = s_lo < 0.0 ? 0.0 : (s_lo > 1.0 ? 1.0 : s_lo);
        s_hi = s_hi < 0.0 ? 0.0 : (s_hi > 1.0 ? 1.0 : s_hi);
    }

    const double r0 = l1(p0[0] - b.centre[0], p0[1] - b.centre[1], p0[2] - b.centre[2]);
    const double r1 = l1(p1[0] - b.centre[0], p1[1] - b.centre[1], p1[2] - b.centre[2]);
    const double dist = (r0 > r1 ? r0 : r1) + b.radius;  // bounds |corner - P| on the segment
    const double bound = 2 * e * (dist + 2 * e) + 2 * e * b.edge + 4 * e * e +
                         1e-6 * (b.edge + 2 * e) * (dist + 4 * e);
    const double limit = -3 * bound;
    for (int k = 0; k < 3; ++k) {
        const double v0 = dot3(b.g[k], p0) - b.o[k];
        const double v1 = dot3(b.g[k], p1) - b.o[k];
        // The edge value is affine along the segment: its ends on [s_lo, s_hi] bound it.
        if (v0 + s_lo * (v1 - v0) < limit && v0 + s_hi * (v1 - v0) < limit) return true;
    }
    return false;
}

inline uint64_t mask_of(uint32_t low, uint32_t high) { return uint64_t{low} | uint64_t{high} << 32; }

void build_cell_bits(int slot) {
    const Terrain& tr = terrain_table[slot];
    CellBits& cb = cell_bits[slot];
    const int count = tr.triangle_count < TERRAIN_MAX_TRIANGLES ? tr.triangle_count : TERRAIN_MAX_TRIANGLES;
    int offset = 0;
    for (int l = 0; l < LIST_COUNT; ++l) {
        const int size = l == ALL_LIST ? count : tr.bin_counts[l];
        cb.list_offset[l] = offset;
        cb.list_words[l] = (size + 63) / 64;
        // Cannot trigger while the bins share out the triangles; keeps a corrupt count in bounds.
        if (offset + cb.list_words[l] > CELL_WORDS) cb.list_words[l] = CELL_WORDS - offset;
        offset += cb.list_words[l];
    }
    for (auto& cell : cb.words)
        for (uint64_t& w : cell) w = 0;
    for (int l = 0; l < LIST_COUNT; ++l) {
        const int size = l == ALL_LIST ? count : tr.bin_counts[l];
        for (int k = 0; k < size && k < 64 * cb.list_words[l]; ++k) {
            const int t = l == ALL_LIST ? k : tr.bins[l][k];
            uint64_t m = mask_of(tr.cell_mask_low[t], tr.cell_mask_high[t]);
            while (m) {
                const int c = std::countr_zero(m);
                m &= m - 1;
                cb.words[c][cb.list_offset[l] + k / 64] |= uint64_t{1} << (k % 64);
            }
        }
    }
}

}  // namespace

void terrain_build_query_bounds(int slot) {
    if (slot < 0 || slot >= TERRAIN_SLOTS) return;
    const Terrain& tr = terrain_table[slot];
    for (int t = 0; t < tr.triangle_count && t < TERRAIN_MAX_TRIANGLES; ++t) {
        TriangleBounds& b = query_bounds[slot][t];
        const double tilt = tr.tilt[t], az = tr.azimuth[t];
        b.n[0] = std::sin(tilt) * std::sin(az);
        b.n[1] = std::cos(tilt);
        b.n[2] = std::sin(tilt) * std::cos(az);
        b.h = tr.flat_triangles[t].corner[0].y;

        double c[3][3];
        for (int k = 0; k < 3; ++k) {
            c[k][0] = tr.triangles[t].corner[k].x;
            c[k][1] = tr.triangles[t].corner[k].y;
            c[k][2] = tr.triangles[t].corner[k].z;
        }
        // Edge k runs from corner k to corner k + 1 (a -> b, b -> c, c -> a); its value at P is
        // g.(P - end) with g = n x (start - end), the flat-frame s_ab, s_bc, s_ca.
        double ends[3][3];
        b.edge = 0;
        for (int k = 0; k < 3; ++k) {
            const double* from = c[k];
            const double* to = c[(k + 1) % 3];
            const double u[3] = {from[0] - to[0], from[1] - to[1], from[2] - to[2]};
            b.g[k][0] = b.n[1] * u[2] - b.n[2] * u[1];
            b.g[k][1] = b.n[2] * u[0] - b.n[0] * u[2];
            b.g[k][2] = b.n[0] * u[1] - b.n[1] * u[0];
            for (int i = 0; i < 3; ++i) ends[k][i] = to[i];
            const double len = l1(u[0], u[1], u[2]);
            if (len > b.edge) b.edge = len;
        }
        // The sum of the three values is the same for every P; its sign is the inside's.
        double sum = 0;
        for (int k = 0; k < 3; ++k) {
            sum += b.g[k][0] * (c[0][0] - ends[k][0]) + b.g[k][1] * (c[0][1] - ends[k][1]) +
                   b.g[k][2] * (c[0][2] - ends[k][2]);
        }
        const double sign = sum >= 0 ? 1.0 : -1.0;
        for (int k = 0; k < 3; ++k) {
            for (int i = 0; i < 3; ++i) b.g[k][i] *= sign;
            b.o[k] = dot3(b.g[k], ends[k]);
        }

        for (int i = 0; i < 3; ++i) b.centre[i] = (c[0][i] + c[1][i] + c[2][i]) / 3.0;
        b.radius = 0;
        b.size = 0;
        for (int k = 0; k < 3; ++k) {
            const double r = l1(c[k][0] - b.centre[0], c[k][1] - b.centre[1], c[k][2] - b.centre[2]);
            if (r > b.radius) b.radius = r;
            const double s = l1(c[k][0], c[k][1], c[k][2]);
            if (s > b.size) b.size = s;
        }
    }
    build_cell_bits(slot);
}

int terrain_query_segment(int slot, Vec3 p0, Vec3 p1, int32_t* tri_out, Vec3* hit_out) {
    if (slot < 0 || slot >= TERRAIN_SLOTS) return 0;
    const Terrain& tr = terrain_table[slot];
    if (!tr.loaded) return 0;
    p0 -= tr.origin;
    p1 -= tr.origin;
    if (!query_ends_ok(p0, p1)) return 0;

    QueryNearest n;
    const int c = octant_of(p0), d = octant_of(p1);
    uint32_t low, high;
    segment_cell_mask(slot, p0, p1, low, high);
    const double d0[3] = {p0.x, p0.y, p0.z};
    const double d1[3] = {p1.x, p1.y, p1.z};
    const double s0 = l1(d0[0], d0[1], d0[2]), s1 = l1(d1[0], d1[1], d1[2]);
    const double ends_size = s0 > s1 ? s0 : s1;

    // The segment's cells; a short segment has one or two.
    int cells[CELL_COUNT];
    int cell_count = 0;
    for (uint64_t m = mask_of(low, high); m; m &= m - 1) cells[cell_count++] = std::countr_zero(m);

    int lists[QUERY_MAX_LISTS];
    int list_count = query_candidate_lists(c, d, lists);
    if (list_count < 0) {
        lists[0] = ALL_LIST;
        list_count = 1;
    }
    const CellBits& cb = cell_bits[slot];
    const TriangleBounds* bounds = query_bounds[slot];
    for (int l = 0; l < list_count; ++l) {
        const int list = lists[l];
        const int16_t* entries = list == ALL_LIST ? nullptr : tr.bins[list];
        const int offset = cb.list_offset[list];
        for (int w = 0; w < cb.list_words[list]; ++w) {
            uint64_t bits = 0;
            for (int i = 0; i < cell_count; ++i) bits |= cb.words[cells[i]][offset + w];
            while (bits) {
                const int k = w * 64 + std::countr_zero(bits);
                bits &= bits - 1;
                const int t = entries ? entries[k] : k;
                if (surely_missed(bounds[t], d0, d1, ends_size)) continue;
                query_take_exact(slot, t, p0, p1, n);
            }
        }
    }
    return query_report(tr, n, tri_out, hit_out);
}
