// The fast terrain query and terrain_points_clear: the same candidates in the same order as
// the plain query, the same exact test (exact_flat_test, terrain/flat_frame.h), but a candidate
// is dropped early when a cheap test in double precision proves the exact test would reject
// it. The answers (result, triangle, crossing-point bits, ties) are therefore those of
// terrain_query_segment_reference. It reads the tables the index built for it (bounds, cell
// bitsets, fine grid: terrain/index.cpp) and writes only the query scratch; below is why those
// tables may drop what they drop.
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
// cells their projection reaches, widened by the bound of the index's AREA lists (which
// grows as their smallest angle shrinks); only the few beyond any bound are tried on every
// query. The candidates so found are examined in any order;
// the nearest crossing wins and, at equal distance, the one first in the plain search order,
// which is exactly what the plain query's strict comparison in search order keeps.
#include <bit>
#include <cmath>
#include <cstdint>

#include "terrain/flat_frame.h"
#include "terrain/grid.h"
#include "terrain/terrain.h"

namespace {

// The early rejections' allowance for the float turns, relative to the L1 sizes in play (the
// top of the file).
constexpr double ERR_RATE = 1e-5;
constexpr double ERR_FLOOR = 1e-12;  // absolute: covers the float underflow of tiny values

using TriangleBounds = TerrainTriangleBounds;
using FineGrid = TerrainFineGrid;
// Candidate enumeration without a mask test per triangle (TerrainCellBits): OR-ing the bitsets
// of the segment's cells gives exactly the triangles whose mask shares a cell with the
// segment's, in list order.
using CellBits = TerrainCellBits;
constexpr int ALL_LIST = TERRAIN_ALL_LIST;
constexpr int CELL_COUNT = TERRAIN_GRID_CELL_COUNT;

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
        // The second tier accepts a flat value above -edge_slack (flat_frame.h): the
        // double value is then above -edge_slack less the bound.
        const double limit_k = limit - 1.000001 * static_cast<double>(b.edge_slack[k]);
        const double v0 = dot3(b.g[k], p0) - b.o[k];
        const double v1 = dot3(b.g[k], p1) - b.o[k];
        // The edge value is affine along the segment: its ends on [s_lo, s_hi] bound it.
        if (v0 + s_lo * (v1 - v0) < limit_k && v0 + s_hi * (v1 - v0) < limit_k) return true;
    }
    return false;
}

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
    FlatFrameSegment segment(p0, p1);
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
        const int hit = exact_flat_test(tr, t, segment, &q);
        if (hit == 0) return;
        const float dist = query_distance(p0, q);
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
    for (uint64_t m = cell_mask_of(low, high); m; m &= m - 1) cells[cell_count++] = std::countr_zero(m);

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
