// The terrain index: every table a load builds from the triangle table, built here in one
// fixed order, each step from the tables before it. The face normals; the octant bins; the
// cell masks on the 8 x 8 grid; the flat frames (the turn that levels each triangle, and the
// triangle so turned); the fast query's per-triangle bounds, from the frames; its candidate
// bitsets per coarse cell, from the bins and masks; its fine grid, from all of these; then the
// query scratch is cleared. Built once per load; the queries only read these tables. Operation
// orders below are part of the contract: the masks and frames feed exact comparisons, so a
// reordered sum changes answers.
#include "terrain/index.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "math/trig.h"
#include "math/vec3.h"
#include "terrain/flat_frame.h"
#include "terrain/grid.h"
#include "terrain/terrain.h"

namespace {

// Empties every table (their memory goes back): what a load that ran out of memory leaves.
void drop_tables(Terrain& tr) {
    Terrain empty{};
    std::swap(tr.triangles, empty.triangles);
    std::swap(tr.face_normals, empty.face_normals);
    for (int b = 0; b < TERRAIN_BINS; ++b) {
        std::swap(tr.bins[b], empty.bins[b]);
        tr.bin_counts[b] = 0;
    }
    std::swap(tr.cell_mask_low, empty.cell_mask_low);
    std::swap(tr.cell_mask_high, empty.cell_mask_high);
    std::swap(tr.tilt, empty.tilt);
    std::swap(tr.azimuth, empty.azimuth);
    std::swap(tr.flat_triangles, empty.flat_triangles);
    std::swap(tr.query_bounds, empty.query_bounds);
    std::swap(tr.cell_bits, empty.cell_bits);
    std::swap(tr.fine_grid, empty.fine_grid);
    std::swap(tr.scratch.seen_stamp, empty.scratch.seen_stamp);
    std::swap(tr.scratch.normal_turns, empty.scratch.normal_turns);
    tr.triangle_count = 0;
}

void build_face_normals(Terrain& tr) {
    for (int f = 0; f < tr.triangle_count; ++f) {
        const Vec3* c = tr.triangles[f].corner;
        // e1 = c1 - c0, e2 = c2 - c1: the normal faces the side from which the corners run
        // clockwise (the drawn front face); a zero-area triangle keeps the zero vector.
        Vec3 e1 = c[1] - c[0];
        Vec3 e2 = c[2] - c[1];
        vec3_cross(e1, e2, tr.face_normals[f]);
        vec3_normalize(tr.face_normals[f]);
    }
}

// --- octant bins ---

int bin_of_triangle(const TerrainTriangle& tri) {
    const Vec3* c = tri.corner;
    const int o0 = octant_of(c[0]), o1 = octant_of(c[1]), o2 = octant_of(c[2]);
    if (o0 == o1 && o1 == o2) return o0;
    if (o0 <= 3 && o1 <= 3 && o2 <= 3) return BIN_UPPER;
    if (o0 >= 4 && o1 >= 4 && o2 >= 4) return BIN_LOWER;
    return BIN_MIXED;
}

void build_bins(Terrain& tr) {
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

// --- cell masks ---

void build_cell_masks(Terrain& tr) {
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

// --- flat frames ---

void build_flat_frames(Terrain& tr) {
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
}

// --- the fast query's per-triangle bounds (terrain/query_fast.cpp reads them) ---
// From the triangle and its flat frame: the plane and edge functions in double that the early
// rejections evaluate, and the exact test's edge slacks (terrain/flat_frame.h).

void build_query_bounds(Terrain& tr) {
    for (int t = 0; t < tr.triangle_count; ++t) {
        TerrainTriangleBounds& b = tr.query_bounds[t];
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
}

// --- the fast query's candidate bitsets per coarse cell ---

void build_cell_bits(Terrain& tr) {
    TerrainCellBits& cb = tr.cell_bits;
    const int count = tr.triangle_count;
    int offset = 0;
    for (int l = 0; l < TERRAIN_LIST_COUNT; ++l) {
        const int size = l == TERRAIN_ALL_LIST ? count : tr.bin_counts[l];
        cb.list_offset[l] = offset;
        cb.list_words[l] = (size + 63) / 64;
        offset += cb.list_words[l];
    }
    cb.cell_words = offset;
    cb.words.assign(static_cast<size_t>(TERRAIN_GRID_CELL_COUNT) * static_cast<size_t>(offset), 0);
    for (int l = 0; l < TERRAIN_LIST_COUNT; ++l) {
        const int size = l == TERRAIN_ALL_LIST ? count : tr.bin_counts[l];
        for (int k = 0; k < size && k < 64 * cb.list_words[l]; ++k) {
            const int t = l == TERRAIN_ALL_LIST ? k : tr.bins[l][k];
            uint64_t m = cell_mask_of(tr.cell_mask_low[t], tr.cell_mask_high[t]);
            while (m) {
                const int c = std::countr_zero(m);
                m &= m - 1;
                cb.words[static_cast<size_t>(c) * static_cast<size_t>(offset) + static_cast<size_t>(cb.list_offset[l] + k / 64)] |=
                    uint64_t{1} << (k % 64);
            }
        }
    }
}

// --- the fast query's fine grid ---
// A fine cell lists the triangles whose accepted crossings can lie in it: by their xz bounds
// widened by FINE_MARGIN (terrain/grid.h), or, for thin or large ones, by the cells their
// widened projection reaches; the few beyond any bound go on the everywhere list. Why those
// widenings hold every crossing the exact test accepts: the top of terrain/query_fast.cpp.

constexpr int FINE_MAX_CELLS_PER_TRIANGLE = 64;
// On a large map a coarse cell lists count / 64 triangles of a bin, a fine cell a few (about
// eight with their margins): the fine grid stays the cheaper search up to count / 512 cells.
constexpr int FINE_TRIANGLES_PER_QUERY_CELL = 512;
constexpr double FINE_MIN_SINE = 5e-2;         // thinner triangles go on the everywhere list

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
// crossing point, as the top of terrain/query_fast.cpp reasons for the listed triangles. The angles are those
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
void for_area_rows(const TerrainFineGrid& g, const AreaTriangle& a, const Visit& visit) {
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
    TerrainFineGrid& g = tr.fine_grid;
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
}

// The queries' marks of the triangles they have met, and the box step's cached normal turns,
// are those of this terrain's tables from here on.
void clear_scratch(Terrain& tr) {
    for (uint32_t& s : tr.scratch.seen_stamp) s = 0;
    tr.scratch.current_stamp = 0;
    for (TerrainNormalTurn& turn : tr.scratch.normal_turns) turn.ready = false;
}

}  // namespace

bool terrain_size_tables(Terrain& tr, int count) {
    if (count < 0) count = 0;
    const size_t n = static_cast<size_t>(count);
    try {
        tr.triangles.resize(n);
        tr.face_normals.resize(n);
        tr.cell_mask_low.resize(n);
        tr.cell_mask_high.resize(n);
        tr.tilt.resize(n);
        tr.azimuth.resize(n);
        tr.flat_triangles.resize(n);
        tr.query_bounds.resize(n);
        TerrainFineGrid& g = tr.fine_grid;
        g.lo_x.resize(n);
        g.hi_x.resize(n);
        g.lo_z.resize(n);
        g.hi_z.resize(n);
        g.bin_of.resize(n);
        tr.scratch.seen_stamp.resize(n);
        tr.scratch.normal_turns.resize(n);
    } catch (const std::bad_alloc&) {
        drop_tables(tr);
        return false;
    }
    tr.triangle_count = count;
    return true;
}

bool terrain_build_index(Terrain& tr) {
    build_face_normals(tr);
    try {
        build_bins(tr);
        build_cell_masks(tr);
        build_flat_frames(tr);
        build_query_bounds(tr);
        build_cell_bits(tr);
        build_fine_grid(tr);
    } catch (const std::bad_alloc&) {
        drop_tables(tr);
        return false;
    }
    clear_scratch(tr);
    return true;
}
