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
//
// Short segments (corner steps, edges, shadow probes) take their candidates from a fine xz
// grid instead of the 8 x 8 cells: a fine cell lists the triangles whose xz bounds, widened by
// a margin, overlap it. An accepted crossing lies on the segment and within 1e-4 of the L1
// sizes in play of the triangle (the float turns are within 1e-5, and the sign tests' rounding,
// a few 1e-7, widens a triangle by the inverse sine of half its smallest angle, which is 0.05
// or more for every triangle the grid lists by its bounding box). The margin, 5e-4, is more than
// ten times that. Thinner triangles, and those whose box spans too many cells, are listed in the
// cells their projection reaches, widened by the bound of build_fine_grid's AREA lists (which
// grows as their smallest angle shrinks); only the few beyond any bound are tried on every
// query. The candidates so found are examined in any order;
// the nearest crossing wins and, at equal distance, the one first in the plain search order,
// which is exactly what the plain query's strict comparison in search order keeps.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cfloat>
#include <cstdint>
#include <vector>

#include "math/trig.h"
#include "terrain/query_internal.h"
#include "terrain/terrain.h"

namespace {

constexpr double ERR_RATE = 1e-5;
constexpr double ERR_FLOOR = 1e-12;  // absolute: covers the float underflow of tiny values

using TriangleBounds = TerrainTriangleBounds;

// Candidate enumeration without a mask test per triangle (TerrainCellBits): OR-ing the bitsets
// of the segment's cells gives exactly the triangles whose mask shares a cell with the
// segment's, in list order.
constexpr int ALL_LIST = TERRAIN_BINS;
constexpr int LIST_COUNT = TERRAIN_LIST_COUNT;
constexpr int CELL_COUNT = TERRAIN_GRID_CELL_COUNT;
using CellBits = TerrainCellBits;

constexpr int FINE_MAX_CELLS_PER_TRIANGLE = 64;
constexpr int FINE_QUERY_MAX_CELLS = 32;       // longer segments take the 8 x 8 bitsets
// On a large map a coarse cell lists count / 64 triangles of a bin, a fine cell a few (about
// eight with their margins): the fine grid stays the cheaper search up to count / 512 cells.
constexpr int FINE_TRIANGLES_PER_QUERY_CELL = 512;
constexpr double FINE_MARGIN = 5e-4;           // times 1 + the L1 size in play
constexpr double FINE_MIN_SINE = 5e-2;         // thinner triangles go on the everywhere list

using FineGrid = TerrainFineGrid;

inline double dot3(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline double l1(double x, double y, double z) { return std::fabs(x) + std::fabs(y) + std::fabs(z); }

// True only when the exact test of triangle b is certain to reject the segment.
__attribute__((always_inline)) inline bool surely_missed(const TriangleBounds& b, const double* p0, const double* p1, double ends_size) {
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
        // The second tier accepts a flat value above -edge_slack (query_internal.h): the
        // double value is then above -edge_slack less the bound.
        const double limit_k = limit - 1.000001 * static_cast<double>(b.edge_slack[k]);
        const double v0 = dot3(b.g[k], p0) - b.o[k];
        const double v1 = dot3(b.g[k], p1) - b.o[k];
        // The edge value is affine along the segment: its ends on [s_lo, s_hi] bound it.
        if (v0 + s_lo * (v1 - v0) < limit_k && v0 + s_hi * (v1 - v0) < limit_k) return true;
    }
    return false;
}

inline uint64_t mask_of(uint32_t low, uint32_t high) { return uint64_t{low} | uint64_t{high} << 32; }

void build_cell_bits(Terrain& tr) {
    CellBits& cb = tr.cell_bits;
    const int count = tr.triangle_count;
    int offset = 0;
    for (int l = 0; l < LIST_COUNT; ++l) {
        const int size = l == ALL_LIST ? count : tr.bin_counts[l];
        cb.list_offset[l] = offset;
        cb.list_words[l] = (size + 63) / 64;
        offset += cb.list_words[l];
    }
    cb.cell_words = offset;
    cb.words.assign(static_cast<size_t>(CELL_COUNT) * static_cast<size_t>(offset), 0);
    for (int l = 0; l < LIST_COUNT; ++l) {
        const int size = l == ALL_LIST ? count : tr.bin_counts[l];
        for (int k = 0; k < size && k < 64 * cb.list_words[l]; ++k) {
            const int t = l == ALL_LIST ? k : tr.bins[l][k];
            uint64_t m = mask_of(tr.cell_mask_low[t], tr.cell_mask_high[t]);
            while (m) {
                const int c = std::countr_zero(m);
                m &= m - 1;
                cb.words[static_cast<size_t>(c) * static_cast<size_t>(offset) + static_cast<size_t>(cb.list_offset[l] + k / 64)] |=
                    uint64_t{1} << (k % 64);
            }
        }
    }
}


// The float nearest v on its lower (float_below) or upper (float_above) side, so that a bound
// rounded to float never shrinks.
inline float float_below(double v) {
    if (!(v > -static_cast<double>(FLT_MAX))) return -HUGE_VALF;
    if (v > static_cast<double>(FLT_MAX)) return FLT_MAX;
    float f = static_cast<float>(v);
    if (static_cast<double>(f) > v) f = std::nextafter(f, -HUGE_VALF);
    return f;
}
inline float float_above(double v) { return -float_below(-v); }

inline int fine_index(double v, double origin, double inv, int n) {
    const double f = (v - origin) * inv;
    if (!(f > 0.0)) return 0;
    if (f >= static_cast<double>(n)) return n - 1;
    return static_cast<int>(f);
}

// How the fine grid lists a triangle: not at all (crossed nowhere), in every cell of its widened
// bounding box (BOX: a triangle no thinner than FINE_MIN_SINE over at most
// FINE_MAX_CELLS_PER_TRIANGLE cells), in the cells its widened projection touches, row by row
// (AREA: thinner or larger ones), or on the everywhere list.
enum : uint8_t { LIST_NONE, LIST_BOX, LIST_AREA, LIST_EVERYWHERE };

// An AREA triangle's accepted crossings. The exact test's sign tests in float flip the sign of
// an edge value only for points within 3u |corner - q| of the edge's line (u = 2^-24; each
// value is two rounded differences multiplied, subtracted), so what it accepts lies within
// that of every edge line: in the flat triangle with its edges pushed out, whose corners move out
// by 3u (L + d) / sin(half the corner's angle), L the longest edge and d the distance moved.
// With that sine above FINE_MIN_HALF_SINE this settles at d <= 6.1u L / sin: FINE_SIGN_RATE L /
// sin covers it with room, and FINE_AREA_RATE (1 + size) the float turns between the flat frame
// and terrain space (below 3.4e-6 of the L1 sizes, FlatFrameTurn's test) and the segment's float
// crossing point, as the top of the file reasons for the listed triangles. The angles are those
// of the float flat corners the exact test uses (a triangle turned flat can come out thinner).
// Below the sine floor the bound stops holding: such triangles are tried everywhere.
constexpr double FINE_MIN_HALF_SINE = 1e-4;
constexpr double FINE_SIGN_RATE = 1e-6;
constexpr double FINE_AREA_RATE = 1e-4;
// An AREA triangle over more than this many cells per cell of the grid's side is tried
// everywhere; so are those over the most cells once the AREA entries pass this many per triangle.
constexpr int FINE_MAX_AREA_CELLS_PER_AXIS = 8;
constexpr int FINE_AREA_ENTRIES_PER_TRIANGLE = 64;

// How far (terrain units) around the xz projection of its triangle an AREA triangle's accepted
// crossings can lie; 0 when no bound holds.
double area_reach(const TerrainTriangle& flat, double size, bool edge_tier_given) {
    const double ax = flat.corner[0].x, az = flat.corner[0].z;
    const double bx = flat.corner[1].x, bz = flat.corner[1].z;
    const double cx = flat.corner[2].x, cz = flat.corner[2].z;
    // Square roots, not hypot: hypot's last bit is the C library's.
    const double ab = std::sqrt((bx - ax) * (bx - ax) + (bz - az) * (bz - az));
    const double bc = std::sqrt((cx - bx) * (cx - bx) + (cz - bz) * (cz - bz));
    const double ca = std::sqrt((ax - cx) * (ax - cx) + (az - cz) * (az - cz));
    const double area2 = std::fabs((bx - ax) * (cz - az) - (bz - az) * (cx - ax));
    const double longest_pair = std::fmax(ab * bc, std::fmax(bc * ca, ca * ab));
    // sin(a / 2) >= sin(a) / 2, and the smallest of the three sines is at most the smallest
    // angle's.
    const double half_sine = area2 / (2.0 * longest_pair);
    if (!(half_sine >= FINE_MIN_HALF_SINE) || !std::isfinite(half_sine)) return 0.0;
    const double longest = std::fmax(ab, std::fmax(bc, ca));
    // The second tier's edges lie out by at most the slack over the edge's L2 length times its
    // L1 length in the flat xz plane (at most 1.5 times the slack relative to 1 + twice the
    // terrain-space size); the corners then move out by that over the half sine.
    const double edge_tier =
        edge_tier_given ? 1.5 * static_cast<double>(QUERY_EDGE_SLACK) * (1.0 + 2.0 * size) / half_sine : 0.0;
    return FINE_AREA_RATE * (1.0 + size) + FINE_SIGN_RATE * longest / half_sine + edge_tier;
}

// A triangle's xz projection and how far around it its cells reach (r, with pad for the
// rounding of the rows' clipping).
struct AreaTriangle {
    double x[3], z[3];
    double r;
};

AreaTriangle area_triangle(const TerrainTriangle& t, double reach, double size) {
    AreaTriangle a;
    for (int k = 0; k < 3; ++k) {
        a.x[k] = t.corner[k].x;
        a.z[k] = t.corner[k].z;
    }
    a.r = reach + 1e-9 * (1.0 + size);
    return a;
}

// Calls visit(i0, i1, j, lo_x, hi_x, lo_z, hi_z) for each row j of the fine grid that the
// projection widened by r (a square of half side r about each of its points) reaches: cells
// i0..i1 of the row hold every point of it in the row, and lo/hi bound those points. The rows
// are widened by a millionth of a cell against the rounding of their edges, the end rows reach
// out to infinity as fine_index clamps to them.
template <class Visit>
void for_area_rows(const FineGrid& g, const AreaTriangle& a, const Visit& visit) {
    const double lz = std::fmin(a.z[0], std::fmin(a.z[1], a.z[2])), hz = std::fmax(a.z[0], std::fmax(a.z[1], a.z[2]));
    const double r = a.r;
    const int j0 = fine_index(lz - r, g.z0, g.inv_cd, g.nz), j1 = fine_index(hz + r, g.z0, g.inv_cd, g.nz);
    const double wz = g.inv_cd > 0.0 ? 1.0 / g.inv_cd : 0.0;
    for (int j = j0; j <= j1; ++j) {
        const double row_lo = j == 0 || wz == 0.0 ? -HUGE_VAL : g.z0 + j * wz - 1e-6 * wz;
        const double row_hi = j == g.nz - 1 || wz == 0.0 ? HUGE_VAL : g.z0 + (j + 1) * wz + 1e-6 * wz;
        // The x extent of the triangle's part within the row widened by r, then widened by r.
        const double zl = row_lo - r, zh = row_hi + r;
        double xl = HUGE_VAL, xh = -HUGE_VAL;
        for (int k = 0; k < 3; ++k) {
            if (a.z[k] >= zl && a.z[k] <= zh) {
                xl = a.x[k] < xl ? a.x[k] : xl;
                xh = a.x[k] > xh ? a.x[k] : xh;
            }
            const int k1 = (k + 1) % 3;
            const double za = a.z[k], zb = a.z[k1];
            if (za == zb) continue;
            for (const double bound : {zl, zh}) {
                const double z_lo = za < zb ? za : zb, z_hi = za < zb ? zb : za;
            if (!std::isfinite(bound) || !(bound > z_lo && bound < z_hi)) continue;
                const double xi = a.x[k] + (bound - za) / (zb - za) * (a.x[k1] - a.x[k]);
                xl = xi < xl ? xi : xl;
                xh = xi > xh ? xi : xh;
            }
        }
        if (!(xl <= xh)) continue;
        xl -= r;
        xh += r;
        visit(fine_index(xl, g.x0, g.inv_cw, g.nx), fine_index(xh, g.x0, g.inv_cw, g.nx), j, xl, xh,
              std::fmax(lz - r, row_lo), std::fmin(hz + r, row_hi));
    }
}

void build_fine_grid(Terrain& tr) {
    FineGrid& g = tr.fine_grid;
    const int count = tr.triangle_count;
    for (int b = 0; b < TERRAIN_BINS; ++b)
        for (int k = 0; k < tr.bin_counts[b]; ++k) g.bin_of[tr.bins[b][k]] = static_cast<int8_t>(b);

    double min_x = 0, max_x = 0, min_z = 0, max_z = 0;
    if (count > 0) {
        min_x = max_x = tr.triangles[0].corner[0].x;
        min_z = max_z = tr.triangles[0].corner[0].z;
    }
    for (int t = 0; t < count; ++t) {
        for (const Vec3& c : tr.triangles[t].corner) {
            min_x = c.x < min_x ? c.x : min_x;
            max_x = c.x > max_x ? c.x : max_x;
            min_z = c.z < min_z ? c.z : min_z;
            max_z = c.z > max_z ? c.z : max_z;
        }
    }
    int n = 1;
    while (n < FINE_MAX_CELLS && n * n < count) ++n;
    g.nx = g.nz = n;
    g.query_max_cells = std::max(FINE_QUERY_MAX_CELLS, count / FINE_TRIANGLES_PER_QUERY_CELL);
    g.x0 = min_x;
    g.z0 = min_z;
    g.inv_cw = max_x > min_x ? n / (max_x - min_x) : 0.0;
    g.inv_cd = max_z > min_z ? n / (max_z - min_z) : 0.0;

    // Widened bounds, and how each triangle is listed (work lists of the load only).
    const size_t triangles = static_cast<size_t>(count);
    std::vector<int> cell_lo_x(triangles), cell_hi_x(triangles), cell_lo_z(triangles), cell_hi_z(triangles);
    std::vector<uint8_t> kind(triangles, LIST_NONE);
    std::vector<double> reach(triangles, 0.0);  // AREA: the widening r of its projection
    std::vector<std::pair<int, int>> area_cells;  // (cells, triangle) of the AREA triangles
    size_t area_total = 0;
    g.everywhere_count = 0;
    for (int t = 0; t < count; ++t) {
        double c[3][3];
        for (int k = 0; k < 3; ++k) {
            c[k][0] = tr.triangles[t].corner[k].x;
            c[k][1] = tr.triangles[t].corner[k].y;
            c[k][2] = tr.triangles[t].corner[k].z;
        }
        double size = 0, lx = c[0][0], hx = c[0][0], lz = c[0][2], hz = c[0][2];
        for (int k = 0; k < 3; ++k) {
            const double s = l1(c[k][0], c[k][1], c[k][2]);
            if (s > size) size = s;
            lx = c[k][0] < lx ? c[k][0] : lx;
            hx = c[k][0] > hx ? c[k][0] : hx;
            lz = c[k][2] < lz ? c[k][2] : lz;
            hz = c[k][2] > hz ? c[k][2] : hz;
        }
        const double m = FINE_MARGIN * (1.0 + size);
        g.lo_x[t] = lx - m;
        g.hi_x[t] = hx + m;
        g.lo_z[t] = lz - m;
        g.hi_z[t] = hz + m;

        // Sine of the smallest angle: twice the area over the two edges meeting there.
        const double u[3] = {c[1][0] - c[0][0], c[1][1] - c[0][1], c[1][2] - c[0][2]};
        const double v[3] = {c[2][0] - c[0][0], c[2][1] - c[0][1], c[2][2] - c[0][2]};
        const double w[3] = {c[2][0] - c[1][0], c[2][1] - c[1][1], c[2][2] - c[1][2]};
        const double x[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        const double area2 = std::sqrt(dot3(x, x));
        const double lu = std::sqrt(dot3(u, u)), lv = std::sqrt(dot3(v, v)), lw = std::sqrt(dot3(w, w));
        const double longest_pair = std::fmax(lu * lv, std::fmax(lu * lw, lv * lw));
        const bool thin = !(area2 > FINE_MIN_SINE * longest_pair) || !std::isfinite(area2);

        cell_lo_x[t] = fine_index(g.lo_x[t], g.x0, g.inv_cw, n);
        cell_hi_x[t] = fine_index(g.hi_x[t], g.x0, g.inv_cw, n);
        cell_lo_z[t] = fine_index(g.lo_z[t], g.z0, g.inv_cd, n);
        cell_hi_z[t] = fine_index(g.hi_z[t], g.z0, g.inv_cd, n);
        const int cells = (cell_hi_x[t] - cell_lo_x[t] + 1) * (cell_hi_z[t] - cell_lo_z[t] + 1);
        if (!thin && cells <= FINE_MAX_CELLS_PER_TRIANGLE) {
            kind[t] = LIST_BOX;
            continue;
        }
        // A zero-area triangle is crossed nowhere (triangle_has_area): it is neither listed nor
        // tried everywhere, so that a map of them costs the fine search nothing.
        if (!triangle_has_area(tr, t)) continue;
        kind[t] = LIST_EVERYWHERE;
        const double r = area_reach(tr.flat_triangles[t], size, tr.query_bounds[static_cast<size_t>(t)].edge_side != 0.0f);
        if (!(r > 0.0) || !std::isfinite(r)) continue;
        const AreaTriangle a = area_triangle(tr.triangles[t], r, size);
        int64_t area = 0;
        for_area_rows(g, a, [&](int i0, int i1, int, double, double, double, double) { area += i1 - i0 + 1; });
        if (area > static_cast<int64_t>(FINE_MAX_AREA_CELLS_PER_AXIS) * n) continue;
        kind[t] = LIST_AREA;
        reach[t] = r;
        g.lo_x[t] = lx - r;
        g.hi_x[t] = hx + r;
        g.lo_z[t] = lz - r;
        g.hi_z[t] = hz + r;
        area_cells.push_back({static_cast<int>(area), t});
        area_total += static_cast<size_t>(area);
    }
    // The memory of the AREA lists is bounded: past the budget, the triangles that reach the
    // most cells are tried everywhere instead.
    const size_t area_budget = static_cast<size_t>(FINE_AREA_ENTRIES_PER_TRIANGLE) * triangles;
    if (area_total > area_budget) {
        std::sort(area_cells.begin(), area_cells.end(),
                  [](const std::pair<int, int>& a, const std::pair<int, int>& b) { return a.first != b.first ? a.first > b.first : a.second < b.second; });
        for (const std::pair<int, int>& a : area_cells) {
            if (area_total <= area_budget) break;
            kind[static_cast<size_t>(a.second)] = LIST_EVERYWHERE;
            area_total -= static_cast<size_t>(a.first);
        }
    }

    // Count per cell, then fill (the entries sized to the count).
    const int cell_count = n * n;
    g.start.assign(static_cast<size_t>(cell_count) + 1, 0);
    g.everywhere.clear();
    size_t total = 0;
    for (int t = 0; t < count; ++t) {
        if (kind[t] == LIST_BOX)
            total += static_cast<size_t>((cell_hi_x[t] - cell_lo_x[t] + 1) * (cell_hi_z[t] - cell_lo_z[t] + 1));
        else if (kind[t] == LIST_EVERYWHERE)
            g.everywhere_count += 1;
    }
    total += area_total;
    g.entries.resize(total);
    g.everywhere.resize(static_cast<size_t>(g.everywhere_count));
    g.everywhere_count = 0;
    // Each AREA triangle's rows, with the bounds of its part within each row.
    auto area_rows_of = [&](int t, const auto& visit) {
        double size = 0;
        for (const Vec3& c : tr.triangles[t].corner) size = std::fmax(size, l1(c.x, c.y, c.z));
        for_area_rows(g, area_triangle(tr.triangles[t], reach[t], size), visit);
    };
    for (int t = 0; t < count; ++t) {
        if (kind[t] == LIST_AREA) {
            area_rows_of(t, [&](int i0, int i1, int j, double, double, double, double) {
                for (int i = i0; i <= i1; ++i) g.start[j * n + i + 1] += 1;
            });
            continue;
        }
        if (kind[t] != LIST_BOX) {
            // Its bounds prove nothing (see above): it is tried on every fine search.
            g.lo_x[t] = g.lo_z[t] = -HUGE_VAL;
            g.hi_x[t] = g.hi_z[t] = HUGE_VAL;
            if (kind[t] == LIST_EVERYWHERE) g.everywhere[g.everywhere_count++] = t;
            continue;
        }
        for (int j = cell_lo_z[t]; j <= cell_hi_z[t]; ++j)
            for (int i = cell_lo_x[t]; i <= cell_hi_x[t]; ++i) g.start[j * n + i + 1] += 1;
    }
    for (int i = 0; i < cell_count; ++i) g.start[i + 1] += g.start[i];
    std::vector<int32_t> fill(g.start.begin(), g.start.end() - 1);
    for (int t = 0; t < count; ++t) {
        if (kind[t] == LIST_AREA) {
            area_rows_of(t, [&](int i0, int i1, int j, double lo_x, double hi_x, double lo_z, double hi_z) {
                const TerrainFineEntry e{float_below(lo_x), float_above(hi_x), float_below(lo_z), float_above(hi_z), t};
                for (int i = i0; i <= i1; ++i) g.entries[fill[j * n + i]++] = e;
            });
            continue;
        }
        if (kind[t] != LIST_BOX) continue;
        for (int j = cell_lo_z[t]; j <= cell_hi_z[t]; ++j)
            for (int i = cell_lo_x[t]; i <= cell_hi_x[t]; ++i)
                g.entries[fill[j * n + i]++] = {float_below(g.lo_x[t]), float_above(g.hi_x[t]),
                                                float_below(g.lo_z[t]), float_above(g.hi_z[t]), t};
    }
    for (uint32_t& s : tr.scratch.seen_stamp) s = 0;
    tr.scratch.current_stamp = 0;
    for (TerrainNormalTurn& turn : tr.scratch.normal_turns) turn.ready = false;
}

// One end of the segment with its first turn's polar form, which is the same for every
// triangle: rotate_pair(x, z, -azimuth) computes r and theta from x and z alone.
// Made when the first candidate reaches the exact test; most queries have none.
struct TurnedEnd {
    Vec3 p;
    bool ready;
    bool zero;  // x and z both zero: rotate_pair leaves the pair as it is
    float r, theta;
};

inline void ready_end(TurnedEnd& e) {
    if (e.ready) return;
    e.ready = true;
    e.zero = e.p.x == 0.0f && e.p.z == 0.0f;
    if (!e.zero) {
        e.r = std::sqrt(e.p.x * e.p.x + e.p.z * e.p.z);
        e.theta = math_atan2(e.p.x, e.p.z);
    }
}

// rotate_azimuth_tilt(p, -azimuth, -tilt) with the first rotate_pair's polar form given.
inline Vec3 to_flat(const TurnedEnd& e, float azimuth, float tilt) {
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

// The ends turned into the flat frame of the last triangle tried; neighbours on one plane
// (level ground, a uniform slope) share azimuth and tilt bits and so the same turned ends.
struct FlatEnds {
    bool valid = false;
    uint32_t azimuth_bits = 0, tilt_bits = 0;
    Vec3 p0, p1;
};

// segment_hits_triangle for a triangle in range, with the ends' polar forms given.
inline int hits_triangle(const Terrain& tr, int t, TurnedEnd& e0, TurnedEnd& e1, FlatEnds& f,
                         Vec3& hit) {
    if (!triangle_has_area(tr, t)) return 0;
    ready_end(e0);
    ready_end(e1);
    const uint32_t az_bits = std::bit_cast<uint32_t>(tr.azimuth[t]);
    const uint32_t tilt_bits = std::bit_cast<uint32_t>(tr.tilt[t]);
    if (!f.valid || az_bits != f.azimuth_bits || tilt_bits != f.tilt_bits) {
        f.p0 = to_flat(e0, tr.azimuth[t], tr.tilt[t]);
        f.p1 = to_flat(e1, tr.azimuth[t], tr.tilt[t]);
        f.azimuth_bits = az_bits;
        f.tilt_bits = tilt_bits;
        f.valid = true;
    }
    const Vec3 p0 = f.p0, p1 = f.p1;
    const TerrainTriangle& flat = tr.flat_triangles[t];
    const float h = flat.corner[0].y;
    if (p0.y > h && p1.y > h) return 0;
    if (p0.y < h && p1.y < h) return 0;
    if (p0.y == p1.y) return 0;
    const float s = std::fabs(p0.y - h) / std::fabs(p0.y - p1.y);
    Vec3 q{p0.x + s * (p1.x - p0.x), h, p0.z + s * (p1.z - p0.z)};
    const Vec3 a = flat.corner[0], b = flat.corner[1], c = flat.corner[2];
    const float s_ab = (a.x - b.x) * (b.z - q.z) - (a.z - b.z) * (b.x - q.x);
    const float s_bc = (b.x - c.x) * (c.z - q.z) - (b.z - c.z) * (c.x - q.x);
    const float s_ca = (c.x - a.x) * (a.z - q.z) - (c.z - a.z) * (a.x - q.x);
    const int inside = flat_edge_test(tr.query_bounds[static_cast<size_t>(t)], s_ab, s_bc, s_ca);
    if (inside == 0) return 0;
    rotate_pair(q.z, q.y, tr.tilt[t]);
    rotate_pair(q.x, q.z, tr.azimuth[t]);
    hit = q;
    return inside;
}

}  // namespace

void terrain_build_query_bounds(Terrain& tr) {
    for (int t = 0; t < tr.triangle_count; ++t) {
        TriangleBounds& b = tr.query_bounds[t];
        // The program's own float sines: within 1 ulp of float, far inside the 1e-5 allowance,
        // and the same bits on every platform.
        float sin_tilt, cos_tilt, sin_az, cos_az;
        math_sincos(tr.tilt[t], sin_tilt, cos_tilt);
        math_sincos(tr.azimuth[t], sin_az, cos_az);
        b.n[0] = static_cast<double>(sin_tilt) * static_cast<double>(sin_az);
        b.n[1] = static_cast<double>(cos_tilt);
        b.n[2] = static_cast<double>(sin_tilt) * static_cast<double>(cos_az);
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

        // The second tier's slack per edge, in flat-frame edge-value units (the edge's L1
        // length in the flat xz plane times the distance slack), and the inside's sign from
        // the flat corners' area; none for a triangle too thin for that sign to be certain.
        {
            const TerrainTriangle& flat = tr.flat_triangles[t];
            double flat_size = 0.0;
            for (const Vec3& f : flat.corner) flat_size = std::fmax(flat_size, l1(f.x, f.y, f.z));
            const Vec3 &fa = flat.corner[0], &fb = flat.corner[1], &fc = flat.corner[2];
            const double area2 = (static_cast<double>(fa.x) - fb.x) * (static_cast<double>(fb.z) - fc.z) -
                                 (static_cast<double>(fa.z) - fb.z) * (static_cast<double>(fb.x) - fc.x);
            const Vec3* ends_of[3][2] = {{&fa, &fb}, {&fb, &fc}, {&fc, &fa}};
            double longest = 0.0;
            for (int k = 0; k < 3; ++k) {
                const double len = std::fabs(static_cast<double>(ends_of[k][0]->x) - ends_of[k][1]->x) +
                                   std::fabs(static_cast<double>(ends_of[k][0]->z) - ends_of[k][1]->z);
                longest = std::fmax(longest, len);
                b.edge_slack[k] = static_cast<float>(static_cast<double>(QUERY_EDGE_SLACK) * (1.0 + flat_size) * len);
            }
            const double slack = static_cast<double>(QUERY_EDGE_SLACK) * (1.0 + flat_size);
            const bool fat = std::fabs(area2) > QUERY_EDGE_MIN_FATNESS * longest * longest &&
                             std::fabs(area2) > QUERY_EDGE_MIN_HEIGHT * slack * longest && std::isfinite(area2);
            b.edge_side = !fat ? 0.0f : area2 > 0.0 ? 1.0f : -1.0f;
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
    build_cell_bits(tr);
    build_fine_grid(tr);
}

namespace {

// A new stamp for one search's marks of the triangles it has met; when the counter wraps, the
// old marks are cleared first.
inline uint32_t next_stamp(TerrainScratch& scratch) {
    if (++scratch.current_stamp == 0) {
        for (uint32_t& st : scratch.seen_stamp) st = 0;
        scratch.current_stamp = 1;
    }
    return scratch.current_stamp;
}

// Rank of each bin in the search order of a segment whose ends lie in octants c and d (-1: not
// searched; all 0 when every triangle is searched in index order): what query_candidate_lists
// says, tabled once for the 64 pairs.
struct BinRanks {
    int8_t rank[8][8][TERRAIN_BINS];
    BinRanks() {
        for (int c = 0; c < 8; ++c) {
            for (int d = 0; d < 8; ++d) {
                int lists[QUERY_MAX_LISTS];
                const int count = query_candidate_lists(c, d, lists);
                for (int8_t& r : rank[c][d]) r = count < 0 ? 0 : -1;
                for (int l = 0; l < count; ++l) rank[c][d][lists[l]] = static_cast<int8_t>(l);
            }
        }
    }
};
const BinRanks bin_ranks;

// The fine-grid search: every triangle listed in the cells under the segment's widened xz
// bounds, and the everywhere list, each once; nearest crossing, ties to the search order.
//
// When the search spans three or more columns (or rows) they are taken one at a time from
// p0's end, and the walk stops at the first column that only a crossing farther than the
// nearest found could come from. A crossing at parameter s lies in the widened bounds of its
// triangle (see the top of the file), so within the segment's margin m of a point of them in a
// cell that lists it; that cell's column is reached by the segment widened by m at some
// parameter no greater than s. Columns are met in order of that parameter, so when a column is
// first reached at s_in, every triangle not yet seen crosses at s_in or later: at least
// s_in * length from p0, less the float error of its crossing point (far below m).
// A query that wants no outputs stops at its first crossing.
int query_fine(const Terrain& tr, Vec3 p0, Vec3 p1, int c, int d, int ix0, int ix1, int iz0, int iz1, const double* d0, const double* d1,
               double ends_size, int32_t* tri_out, Vec3* hit_out) {
    const FineGrid& g = tr.fine_grid;
    const TriangleBounds* bounds = tr.query_bounds.data();
    // The order key of a candidate is its bin's rank, then its index.
    const int8_t* const rank = bin_ranks.rank[c][d];

    const double m = FINE_MARGIN * (1.0 + ends_size);
    const double sx0 = (d0[0] < d1[0] ? d0[0] : d1[0]) - m, sx1 = (d0[0] < d1[0] ? d1[0] : d0[0]) + m;
    const double sz0 = (d0[2] < d1[2] ? d0[2] : d1[2]) - m, sz1 = (d0[2] < d1[2] ? d1[2] : d0[2]) + m;
    // The same bounds in float for the entries' float bounds, widened by half the margin first
    // so that rounding cannot narrow them: m is far above a float's spacing at the segment's
    // coordinates (five ten-thousandths of their size, the spacing about a ten-millionth).
    const float fx0 = static_cast<float>(sx0 - 0.5 * m), fx1 = static_cast<float>(sx1 + 0.5 * m);
    const float fz0 = static_cast<float>(sz0 - 0.5 * m), fz1 = static_cast<float>(sz1 + 0.5 * m);
    const bool any_crossing = tri_out == nullptr && hit_out == nullptr;

    uint32_t* const seen_stamp = tr.scratch.seen_stamp.data();
    const uint32_t stamp = next_stamp(tr.scratch);
    TurnedEnd e0{p0, false, false, 0.0f, 0.0f}, e1{p1, false, false, 0.0f, 0.0f};
    FlatEnds flat_ends;
    // The segment's coarse cells, found when a candidate first needs them: those of its ends,
    // then the whole mask for a candidate that shares none of those.
    bool ends_ready = false, mask_ready = false;
    uint64_t end_cells = 0;
    uint32_t low = 0, high = 0;
    int best = -1;
    int best_key = 0;
    float best_dist = 0.0f;
    Vec3 best_point{};
    // The nearest crossing at an edge: the answer only when no strict crossing is found.
    int edge_best = -1;
    int edge_key = 0;
    float edge_dist = 0.0f;
    Vec3 edge_point{};
    auto consider = [&](int t) __attribute__((always_inline)) {
        if (seen_stamp[t] == stamp) return;
        seen_stamp[t] = stamp;
        const int r = rank[g.bin_of[t]];
        if (r < 0) return;
        if (surely_missed(bounds[t], d0, d1, ends_size)) return;
        // The plain query's candidates share a coarse cell with the segment; only those count.
        const uint32_t t_low = tr.cell_mask_low[t], t_high = tr.cell_mask_high[t];
        if (!ends_ready) {
            end_cells = segment_end_cells(tr, p0, p1);
            ends_ready = true;
        }
        if (((uint64_t{t_high} << 32 | t_low) & end_cells) == 0) {
            if (!mask_ready) {
                segment_cell_mask(tr, p0, p1, low, high);
                mask_ready = true;
            }
            if ((t_low & low) == 0 && (t_high & high) == 0) return;
        }
        Vec3 q;
        const int hit = hits_triangle(tr, t, e0, e1, flat_ends, q);
        if (hit == 0) return;
        const float dx = q.x - p0.x, dy = q.y - p0.y, dz = q.z - p0.z;
        const float dist = std::sqrt(dx * dx + dy * dy + dz * dz);
        const int key = r * TERRAIN_MAX_TRIANGLES + t;
        if (hit == 1) {
            if (best == -1 || dist < best_dist || (dist == best_dist && key < best_key)) {
                best = t;
                best_key = key;
                best_dist = dist;
                best_point = q;
            }
        } else if (edge_best == -1 || dist < edge_dist || (dist == edge_dist && key < edge_key)) {
            edge_best = t;
            edge_key = key;
            edge_dist = dist;
            edge_point = q;
        }
    };
    auto report = [&]() { return query_report(tr, {best, best_dist, best_point, edge_best, edge_dist, edge_point}, tri_out, hit_out); };
    // Screens a cell's entries by their bounds; false once a crossing ends the search.
    const TerrainFineEntry* const entries = g.entries.data();
    auto scan_cell = [&](int cell) __attribute__((always_inline)) {
        const TerrainFineEntry* e = entries + g.start[cell];
        const TerrainFineEntry* const e_end = entries + g.start[cell + 1];
        for (; e != e_end; ++e) {
            // One branch for the four tests: which of them fails is unpredictable.
            if ((e->hi_x < fx0) | (e->lo_x > fx1) | (e->hi_z < fz0) | (e->lo_z > fz1)) continue;
            consider(e->triangle);
            if (any_crossing && (best != -1 || edge_best != -1)) return false;
        }
        return true;
    };

    // Short segments (one or two cells along either axis) take their cells in any order.
    const int columns = ix1 - ix0 + 1, rows = iz1 - iz0 + 1;
    if (any_crossing || (columns < 3 && rows < 3)) {
        for (int j = iz0; j <= iz1; ++j)
            for (int i = ix0; i <= ix1; ++i)
                if (!scan_cell(j * g.nx + i)) return report();
    } else {
        // Major axis a (the one spanning more cells), minor axis b; coordinates 0 = x, 2 = z.
        const bool along_x = columns >= rows;
        const int a = along_x ? 0 : 2, b = along_x ? 2 : 0;
        const int a_lo = along_x ? ix0 : iz0, a_hi = along_x ? ix1 : iz1;
        const int b_lo = along_x ? iz0 : ix0, b_hi = along_x ? iz1 : ix1;
        const int a_n = along_x ? g.nx : g.nz, b_n = along_x ? g.nz : g.nx;
        const double a_origin = along_x ? g.x0 : g.z0, a_inv = along_x ? g.inv_cw : g.inv_cd;
        const double b_origin = along_x ? g.z0 : g.x0, b_inv = along_x ? g.inv_cd : g.inv_cw;
        const double da = d1[a] - d0[a], db = d1[b] - d0[b];
        const double ex = d1[0] - d0[0], ey = d1[1] - d0[1], ez = d1[2] - d0[2];
        const double length = std::sqrt(ex * ex + ey * ey + ez * ez);
        const int step = da < 0.0 ? -1 : 1;
        for (int c = step > 0 ? a_lo : a_hi; c >= a_lo && c <= a_hi; c += step) {
            // Where along the segment its widened bounds reach column c; the column's slab is
            // widened by a millionth of a cell against the rounding of its edges, and the end
            // columns reach out to infinity as fine_index clamps to them.
            double s_in = 0.0, s_out = 1.0;
            if (a_inv > 0.0 && da != 0.0) {
                const double w = 1.0 / a_inv;
                const double slab_lo = c == 0 ? -HUGE_VAL : a_origin + c * w - 1e-6 * w;
                const double slab_hi = c == a_n - 1 ? HUGE_VAL : a_origin + (c + 1) * w + 1e-6 * w;
                double enter = (slab_lo - m - d0[a]) / da, leave = (slab_hi + m - d0[a]) / da;
                if (da < 0.0) std::swap(enter, leave);
                s_in = enter > 0.0 ? enter : 0.0;
                s_out = leave < 1.0 ? leave : 1.0;
                if (!(s_in <= s_out)) {
                    s_in = 0.0;
                    s_out = 1.0;
                }
            }
            if (best != -1 && s_in * length - 2.0 * m > static_cast<double>(best_dist)) break;
            // The minor-axis cells the widened segment covers within the column.
            double lo = d0[b] + s_in * db, hi = d0[b] + s_out * db;
            if (lo > hi) std::swap(lo, hi);
            const double pad = m + 1e-9 * (1.0 + std::fabs(lo) + std::fabs(hi));
            int j0 = fine_index(lo - pad, b_origin, b_inv, b_n), j1 = fine_index(hi + pad, b_origin, b_inv, b_n);
            j0 = j0 < b_lo ? b_lo : j0;
            j1 = j1 > b_hi ? b_hi : j1;
            for (int j = j0; j <= j1; ++j) scan_cell(along_x ? j * g.nx + c : c * g.nx + j);
        }
    }
    for (int k = 0; k < g.everywhere_count; ++k) {
        consider(g.everywhere[k]);
        if (any_crossing && (best != -1 || edge_best != -1)) break;
    }
    return report();
}

}  // namespace

// Each query between two of the points takes its candidates from the fine cells under its own
// widened bounds (or, when it searches the coarse cells, can only accept a triangle listed
// there: see the top of the file), with a margin no larger than the one used here; it drops a
// triangle whose plane has both its ends beyond e on one side, and its e is no larger than the
// one used here (its ends are among the points, so their size is at most theirs). The plane
// distances are computed by the same operations on the same doubles as the query's.
bool terrain_points_clear(const Terrain& tr, const Vec3* points, int count) {
    constexpr int MAX_POINTS = 16;
    if (!tr.loaded || count < 1 || count > MAX_POINTS) return false;
    double p[MAX_POINTS][3];
    double size = 0.0;
    for (int i = 0; i < count; ++i) {
        const Vec3 q = points[i] - tr.origin;
        if (!query_ends_ok(q, q)) return false;
        p[i][0] = q.x;
        p[i][1] = q.y;
        p[i][2] = q.z;
        const double s = l1(p[i][0], p[i][1], p[i][2]);
        size = s > size ? s : size;
    }
    double lo_x = p[0][0], hi_x = p[0][0], lo_z = p[0][2], hi_z = p[0][2];
    for (int i = 1; i < count; ++i) {
        lo_x = p[i][0] < lo_x ? p[i][0] : lo_x;
        hi_x = p[i][0] > hi_x ? p[i][0] : hi_x;
        lo_z = p[i][2] < lo_z ? p[i][2] : lo_z;
        hi_z = p[i][2] > hi_z ? p[i][2] : hi_z;
    }
    const FineGrid& g = tr.fine_grid;
    const double m = FINE_MARGIN * (1.0 + size);
    const int ix0 = fine_index(lo_x - m, g.x0, g.inv_cw, g.nx), ix1 = fine_index(hi_x + m, g.x0, g.inv_cw, g.nx);
    const int iz0 = fine_index(lo_z - m, g.z0, g.inv_cd, g.nz), iz1 = fine_index(hi_z + m, g.z0, g.inv_cd, g.nz);
    // Points spread over many cells: not worth proving, the queries decide.
    if ((ix1 - ix0 + 1) * (iz1 - iz0 + 1) > FINE_QUERY_MAX_CELLS) return false;
    const float fx0 = static_cast<float>(lo_x - 1.5 * m), fx1 = static_cast<float>(hi_x + 1.5 * m);
    const float fz0 = static_cast<float>(lo_z - 1.5 * m), fz1 = static_cast<float>(hi_z + 1.5 * m);

    uint32_t* const seen_stamp = tr.scratch.seen_stamp.data();
    const uint32_t stamp = next_stamp(tr.scratch);
    const TriangleBounds* const bounds = tr.query_bounds.data();
    // Every point beyond e on one side of the triangle's plane (or the triangle crossed nowhere).
    // Neighbours on one plane (level ground, a uniform slope) share the points' distances from
    // it: the last plane's nearest and farthest are kept, and only e is compared again.
    const TriangleBounds* last = nullptr;
    double last_lo = 0.0, last_hi = 0.0;
    auto clear_of = [&](int t) {
        if (!triangle_has_area(tr, t)) return true;
        const TriangleBounds& b = bounds[t];
        const double lambda = size > b.size ? size : b.size;
        const double e = ERR_RATE * lambda + ERR_FLOOR;
        if (last == nullptr || b.h != last->h || b.n[0] != last->n[0] || b.n[1] != last->n[1] || b.n[2] != last->n[2]) {
            double lo = dot3(b.n, p[0]) - b.h, hi = lo;
            for (int i = 1; i < count; ++i) {
                const double d = dot3(b.n, p[i]) - b.h;
                lo = d < lo ? d : lo;
                hi = d > hi ? d : hi;
            }
            last = &b;
            last_lo = lo;
            last_hi = hi;
        }
        return last_lo > e || last_hi < -e;
    };
    const TerrainFineEntry* const entries = g.entries.data();
    for (int j = iz0; j <= iz1; ++j) {
        for (int i = ix0; i <= ix1; ++i) {
            const int cell = j * g.nx + i;
            for (int k = g.start[cell]; k < g.start[cell + 1]; ++k) {
                const TerrainFineEntry& e = entries[k];
                if (e.hi_x < fx0 || e.lo_x > fx1 || e.hi_z < fz0 || e.lo_z > fz1) continue;
                if (seen_stamp[e.triangle] == stamp) continue;
                seen_stamp[e.triangle] = stamp;
                if (!clear_of(e.triangle)) return false;
            }
        }
    }
    for (int k = 0; k < g.everywhere_count; ++k)
        if (!clear_of(g.everywhere[k])) return false;
    return true;
}

int terrain_query_segment(const Terrain& tr, Vec3 p0, Vec3 p1, int32_t* tri_out, Vec3* hit_out) {
    if (!tr.loaded) return 0;
    p0 -= tr.origin;
    p1 -= tr.origin;
    if (!query_ends_ok(p0, p1)) return 0;

    const int c = octant_of(p0), d = octant_of(p1);
    const double d0[3] = {p0.x, p0.y, p0.z};
    const double d1[3] = {p1.x, p1.y, p1.z};
    const double s0 = l1(d0[0], d0[1], d0[2]), s1 = l1(d1[0], d1[1], d1[2]);
    const double ends_size = s0 > s1 ? s0 : s1;

    // A short segment: the fine grid's few cells under it.
    const FineGrid& g = tr.fine_grid;
    {
        const double m = FINE_MARGIN * (1.0 + ends_size);
        const int ix0 = fine_index((d0[0] < d1[0] ? d0[0] : d1[0]) - m, g.x0, g.inv_cw, g.nx);
        const int ix1 = fine_index((d0[0] < d1[0] ? d1[0] : d0[0]) + m, g.x0, g.inv_cw, g.nx);
        const int iz0 = fine_index((d0[2] < d1[2] ? d0[2] : d1[2]) - m, g.z0, g.inv_cd, g.nz);
        const int iz1 = fine_index((d0[2] < d1[2] ? d1[2] : d0[2]) + m, g.z0, g.inv_cd, g.nz);
        if ((ix1 - ix0 + 1) * (iz1 - iz0 + 1) <= g.query_max_cells)
            return query_fine(tr, p0, p1, c, d, ix0, ix1, iz0, iz1, d0, d1, ends_size, tri_out, hit_out);
    }

    int lists[QUERY_MAX_LISTS];
    int list_count = query_candidate_lists(c, d, lists);

    QueryNearest n;
    uint32_t low, high;
    segment_cell_mask(tr, p0, p1, low, high);
    // The segment's cells; a short segment has one or two.
    int cells[CELL_COUNT];
    int cell_count = 0;
    for (uint64_t m = mask_of(low, high); m; m &= m - 1) cells[cell_count++] = std::countr_zero(m);

    if (list_count < 0) {
        lists[0] = ALL_LIST;
        list_count = 1;
    }
    const CellBits& cb = tr.cell_bits;
    const TriangleBounds* bounds = tr.query_bounds.data();
    const uint64_t* const words = cb.words.data();
    const size_t cell_words = static_cast<size_t>(cb.cell_words);
    for (int l = 0; l < list_count; ++l) {
        const int list = lists[l];
        const int32_t* entries = list == ALL_LIST ? nullptr : tr.bins[list].data();
        const int offset = cb.list_offset[list];
        for (int w = 0; w < cb.list_words[list]; ++w) {
            uint64_t bits = 0;
            for (int i = 0; i < cell_count; ++i) bits |= words[static_cast<size_t>(cells[i]) * cell_words + static_cast<size_t>(offset + w)];
            while (bits) {
                const int k = w * 64 + std::countr_zero(bits);
                bits &= bits - 1;
                const int t = entries ? entries[k] : k;
                if (surely_missed(bounds[t], d0, d1, ends_size)) continue;
                query_take_exact(tr, t, p0, p1, n);
                // Without outputs only whether anything is crossed matters.
                if ((n.best != -1 || n.edge_best != -1) && tri_out == nullptr && hit_out == nullptr) return 1;
            }
        }
    }
    return query_report(tr, n, tri_out, hit_out);
}
