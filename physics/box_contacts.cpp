// Box against box. The other box j is a flattened spheroid about its centre (symmetry axis
// along its axis_up); box i is sampled at its corners, face centres and centre. Box i moves
// at once; box j only collects impulse, taken in at its own next integration.

#include "physics/box_contacts.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>

#include "physics/box_terrain.h"

namespace {

// The faces of box i in test order: bottom, top, side+, side-, front, back.
const int box_faces[6][4] = {
    {0, 1, 2, 3}, {4, 5, 6, 7}, {0, 2, 4, 6}, {1, 3, 5, 7}, {0, 1, 4, 5}, {2, 3, 6, 7},
};

// The spheroid of box j as box i's samples see it: its axis angles, computed once per pair
// with the same operations scaled_distance and scale_along_axis use, so every value is the
// same bits; and the squared plain distance beyond which a sample cannot be inside.
struct Spheroid {
    Vec3 centre;
    float azimuth, tilt;
    float s;
    float radius;
    double reach_sq;         // of radius
    double centre_reach_sq;  // of the centre test's radius
    bool angles_ready;
};

// What box i's samples (corners, face centres, centre) are known to keep to while its contacts
// run: every sample lies within reach of the stored centre. The corners as they stand bound
// the face centres (their means, give or take the float roundings of the sum, under 1e-6 of the
// largest coordinate); the centre is at distance 0.
struct SampleReach {
    bool ready;
    double reach;
};

// The spheroid distance turns q - centre (keeping its length to within a few float roundings,
// well under 1e-5 of it) and stretches one component by s: it is at least min(1, s) times the
// plain length, less 1e-5. Beyond reach the exact test cannot find the sample inside.
double reach_squared(float radius, float s) {
    const double stretch = std::fabs(s) < 1.0f ? std::fabs(static_cast<double>(s)) : 1.0;
    if (!(stretch > 0.0)) return HUGE_VAL;  // no stretch to bound by: every sample is tested
    const double reach = static_cast<double>(radius) / (stretch * (1.0 - 1e-5));
    return reach * reach;
}

// True when q - centre (as the exact test computes it) is too long for q to be inside.
inline bool surely_outside(Vec3 q, Vec3 centre, double reach_sq) {
    const Vec3 d = q - centre;
    const double dx = d.x, dy = d.y, dz = d.z;
    return dx * dx + dy * dy + dz * dz > reach_sq;
}

void ready_angles(Spheroid& sp, Vec3 axis) {
    if (sp.angles_ready) return;
    sp.azimuth = angle_of(axis.x, axis.z);
    sp.tilt = angle_of(std::sqrt(axis.x * axis.x + axis.z * axis.z), axis.y);
    sp.angles_ready = true;
}

// Sets r.reach from box i's corners as they stand now.
void ready_sample_reach(SampleReach& r, const Box& bi) {
    if (r.ready) return;
    r.ready = true;
    const double cx = bi.centre.x, cy = bi.centre.y, cz = bi.centre.z;
    double far_sq = 0.0, largest = 0.0;
    bool broken = false;
    for (const Vec3& p : bi.corner_pos) {
        const double dx = p.x - cx, dy = p.y - cy, dz = p.z - cz;
        const double d_sq = dx * dx + dy * dy + dz * dz;
        broken = broken || !(d_sq < HUGE_VAL);
        far_sq = d_sq > far_sq ? d_sq : far_sq;
        const double m = std::fmax(std::fabs(static_cast<double>(p.x)),
                                   std::fmax(std::fabs(static_cast<double>(p.y)), std::fabs(static_cast<double>(p.z))));
        largest = m > largest ? m : largest;
    }
    r.reach = std::sqrt(far_sq) * (1.0 + 1e-9) + 1e-6 * largest + 1e-30;
    // A corner or centre that is not finite: no bound, and a NaN reach rules out nothing.
    if (broken) r.reach = NAN;
}

// True when no sample of box i can pass surely_outside against this spheroid: the stored
// centres are farther apart than the samples' reach plus the corner and face tests' reach, and
// than the centre test's reach, with room to spare for the float rounding of q - centre (a
// relative 2^-24 per component).
bool pair_surely_apart(const Box& bi, const Spheroid& sp, SampleReach& r) {
    ready_sample_reach(r, bi);
    const double dx = static_cast<double>(bi.centre.x) - sp.centre.x;
    const double dy = static_cast<double>(bi.centre.y) - sp.centre.y;
    const double dz = static_cast<double>(bi.centre.z) - sp.centre.z;
    // The distance's own double roundings (a few 1e-16 of it) are taken off first.
    const double apart = std::sqrt(dx * dx + dy * dy + dz * dz) * (1.0 - 1e-12);
    const double gap = apart - r.reach;
    return gap > 0.0 && gap * gap * (1.0 - 1e-5) > sp.reach_sq &&
           apart * apart * (1.0 - 1e-5) > sp.centre_reach_sq;
}

// scaled_distance with the axis angles given; turned gets q - centre turned so that the axis
// points along +y, which is also where push_direction starts.
float spheroid_distance(Vec3 q, const Spheroid& sp, Vec3& turned) {
    Vec3 d = q - sp.centre;
    rotate_pair(d.x, d.z, -sp.azimuth);
    rotate_pair(d.z, d.y, -sp.tilt);
    turned = d;
    const float sy = sp.s * d.y;
    return std::sqrt(d.x * d.x + sy * sy + d.z * d.z);
}

// Unit direction in which the spheroid pushes the point q: zero at its very centre
// (scale_along_axis, then normalised, with the axis angles given), from q as
// spheroid_distance turned it: the same two turns of the same values.
Vec3 push_direction(Vec3 turned, const Spheroid& sp) {
    Vec3 dir = turned;
    dir.y *= sp.s;
    rotate_pair(dir.z, dir.y, sp.tilt);
    rotate_pair(dir.x, dir.z, sp.azimuth);
    vec3_normalize(dir);
    return dir;
}

// The spheroid of each shape, as contact_pair needs it: the same operations on the same
// constants it used to repeat for every pair, done once.
struct ShapeSpheroid {
    float radius, s, centre_radius;
    double reach_sq, centre_reach_sq;
};
const std::array<ShapeSpheroid, BOX_SHAPE_COUNT> shape_spheroids = [] {
    std::array<ShapeSpheroid, BOX_SHAPE_COUNT> table{};
    for (int k = 0; k < BOX_SHAPE_COUNT; ++k) {
        const BoxShape& sh = box_shapes[k];
        const float m = (sh.length + sh.width) / 2.0f;
        ShapeSpheroid& t = table[static_cast<size_t>(k)];
        t.radius = 0.5f * m * CONTACT_RADIUS_SCALE;
        t.s = CONTACT_FLATTEN * m / sh.height;
        t.centre_radius = CENTRE_RADIUS_SCALE * t.radius;
        t.reach_sq = reach_squared(t.radius, t.s);
        t.centre_reach_sq = reach_squared(t.centre_radius, t.s);
    }
    return table;
}();

bool is_neighbour(const Box& i, const Box& j) {
    // 64-bit differences: far cells must not overflow the comparison.
    const int64_t dx = static_cast<int64_t>(j.cell_x) - i.cell_x;
    const int64_t dz = static_cast<int64_t>(j.cell_z) - i.cell_z;
    return dx >= -1 && dx <= 1 && dz >= -1 && dz <= 1;
}

// True when any of the three tests pushed. reach is box i's sample reach, made ready again
// when this call moves its corners.
bool contact_pair(Box& bi, Box& bj, SampleReach& reach) {
    const ShapeSpheroid& shape = shape_spheroids[static_cast<size_t>(bj.shape)];
    Spheroid sp;
    sp.centre = bj.centre;
    sp.radius = shape.radius;
    sp.s = shape.s;
    const float centre_radius = shape.centre_radius;
    sp.reach_sq = shape.reach_sq;
    sp.centre_reach_sq = shape.centre_reach_sq;
    sp.angles_ready = false;
    sp.azimuth = sp.tilt = 0.0f;
    const float radius = sp.radius;
    bool pushed = false;
    // No sample of box i can be inside: each test below would find it surely outside.
    if (pair_surely_apart(bi, sp, reach)) return false;

    for (int k = 0; k < 8; k++) {
        if (surely_outside(bi.corner_pos[k], sp.centre, sp.reach_sq)) continue;
        ready_angles(sp, bj.axis_up);
        Vec3 turned;
        const float d = spheroid_distance(bi.corner_pos[k], sp, turned);
        if (!(d < radius)) continue;
        const float f = 1.0f - d / radius;
        const Vec3 dir = push_direction(turned, sp);
        bi.corner_pos[k] += CORNER_PUSH * f * dir;
        bi.corner_vel[k] += CORNER_PUSH * f * dir;
        bj.impulse -= REACTION_PUSH * f * dir;
        pushed = true;
        reach.ready = false;  // the corners have moved
    }

    for (const auto& face : box_faces) {
        // Face centres from the corners as the corner test left them.
        const Vec3 q = (bi.corner_pos[face[0]] + bi.corner_pos[face[1]] +
                        bi.corner_pos[face[2]] + bi.corner_pos[face[3]]) * 0.25f;
        if (surely_outside(q, sp.centre, sp.reach_sq)) continue;
        ready_angles(sp, bj.axis_up);
        Vec3 turned;
        const float d = spheroid_distance(q, sp, turned);
        if (!(d < radius)) continue;
        const float f = 1.0f - d / radius;
        const Vec3 dir = push_direction(turned, sp);
        for (int c : face) bi.corner_vel[c] += FACE_PUSH * f * dir;
        bj.impulse -= REACTION_PUSH * f * dir;
        pushed = true;
    }

    // The stored centre: the corner test has moved corners but the centre waits for the
    // next full step.
    if (surely_outside(bi.centre, sp.centre, sp.centre_reach_sq)) return pushed;
    ready_angles(sp, bj.axis_up);
    Vec3 turned;
    const float d = spheroid_distance(bi.centre, sp, turned);
    if (!(d < centre_radius)) return pushed;
    const float f = 1.0f - d / centre_radius;
    const Vec3 delta = bi.mean_vel - bj.mean_vel;
    bi.impulse -= VELOCITY_SHARE * delta;
    bj.impulse += VELOCITY_SHARE * delta;
    const Vec3 dir = push_direction(turned, sp);
    bi.impulse += CENTRE_PUSH * f * dir;
    bj.impulse -= CENTRE_PUSH * f * dir;
    return true;
}

// The cell index: every live box listed under the hash of its contact cell, so that a box's
// neighbours come from the buckets of the nine cells around its own instead of from every
// slot. A bucket may hold boxes of other cells (hash collisions); the neighbour test that the
// plain search applies sorts them out, and the neighbours are then visited in slot order, as
// the plain search visits them.
constexpr int INDEX_BUCKETS = 2 * BOX_POOL_MAX;  // a power of two
constexpr int INDEX_BUCKET_SHIFT = 64 - 13;
static_assert(INDEX_BUCKETS == 1 << (64 - INDEX_BUCKET_SHIFT));
static_assert(BOX_POOL_MAX % 64 == 0);

}  // namespace

struct BoxContactIndex {
    const Box* boxes;           // the pool the index was built for
    int32_t count;
    int32_t head[INDEX_BUCKETS];
    int32_t next[BOX_POOL_MAX];
    int32_t prev[BOX_POOL_MAX];
    int32_t bucket[BOX_POOL_MAX];  // -1: not listed (a free slot)
    int32_t cell_x[BOX_POOL_MAX];  // the cell it is listed under
    int32_t cell_z[BOX_POOL_MAX];
    int32_t found[BOX_POOL_MAX];   // one search's neighbours
    uint64_t found_bits[BOX_POOL_MAX / 64];  // the same as a set of slots; zero between searches
};

namespace {

using CellIndex = BoxContactIndex;

int32_t bucket_of(int64_t cx, int64_t cz) {
    const uint64_t h = static_cast<uint64_t>(cx) * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(cz) * 0xC2B2AE3D27D4EB4Full;
    return static_cast<int32_t>(h >> INDEX_BUCKET_SHIFT);
}

void index_unlink(CellIndex& x, int32_t i) {
    const int32_t b = x.bucket[i];
    if (b < 0) return;
    if (x.prev[i] >= 0) x.next[x.prev[i]] = x.next[i];
    else x.head[b] = x.next[i];
    if (x.next[i] >= 0) x.prev[x.next[i]] = x.prev[i];
    x.bucket[i] = -1;
}

// Lists slot i as its record now stands: under its cell when live, nowhere when free.
void index_sync(CellIndex& x, const BoxPool& pool, int32_t i) {
    const Box& b = pool.boxes[i];
    const bool live = b.in_use == 1;
    if (live && x.bucket[i] >= 0 && x.cell_x[i] == b.cell_x && x.cell_z[i] == b.cell_z) return;
    if (!live && x.bucket[i] < 0) return;
    index_unlink(x, i);
    if (!live) return;
    const int32_t k = bucket_of(b.cell_x, b.cell_z);
    x.bucket[i] = k;
    x.cell_x[i] = b.cell_x;
    x.cell_z[i] = b.cell_z;
    x.prev[i] = -1;
    x.next[i] = x.head[k];
    if (x.head[k] >= 0) x.prev[x.head[k]] = i;
    x.head[k] = i;
}

}  // namespace

float scaled_distance(Vec3 q, Vec3 centre, Vec3 axis, float s) {
    Vec3 d = q - centre;
    // Turn d so that the axis points along +y (a zero axis is +y), then stretch y by s.
    const float azimuth = angle_of(axis.x, axis.z);
    const float tilt = angle_of(std::sqrt(axis.x * axis.x + axis.z * axis.z), axis.y);
    rotate_pair(d.x, d.z, -azimuth);
    rotate_pair(d.z, d.y, -tilt);
    const float sy = s * d.y;
    return std::sqrt(d.x * d.x + sy * sy + d.z * d.z);
}

void box_contacts(BoxPool& pool, int i, PairCounts* counts) {
    if (i < 0 || i >= pool.count) return;
    Box& bi = pool.boxes[i];
    int32_t tested = 0, touching = 0;
    SampleReach reach{false, 0.0};
    for (int32_t j = 0; j < pool.count; j++) {
        if (j == i) continue;
        Box& bj = pool.boxes[j];
        if (bj.in_use != 1 || !is_neighbour(bi, bj)) continue;
        tested += 1;
        touching += contact_pair(bi, bj, reach) ? 1 : 0;
    }
    if (counts != nullptr) {
        counts->tested += tested;
        counts->touching += touching;
    }
}

size_t box_contact_index_bytes() { return sizeof(BoxContactIndex); }
size_t box_contact_index_alignment() { return alignof(BoxContactIndex); }

void box_contacts_sync(BoxPool& pool) {
    if (pool.contact_index == nullptr) return;  // box_contacts_indexed takes the plain search
    CellIndex& x = *pool.contact_index;
    if (pool.count > BOX_POOL_MAX) return;  // box_contacts_indexed falls back to the plain search
    if (x.boxes != pool.boxes || x.count != pool.count) {
        for (int32_t& h : x.head) h = -1;
        for (int32_t& b : x.bucket) b = -1;
        x.boxes = pool.boxes;
        x.count = pool.count;
    }
    for (int32_t i = 0; i < pool.count; i++) index_sync(x, pool, i);
}

void box_contacts_indexed(BoxPool& pool, int i, PairCounts* counts) {
    CellIndex* index = pool.contact_index;
    if (index == nullptr || !pool.contacts_use_cells || index->boxes != pool.boxes ||
        index->count != pool.count) {
        box_contacts(pool, i, counts);
        return;
    }
    CellIndex& x = *index;
    if (i < 0 || i >= pool.count) return;
    // Box i has just been re-derived; the lower slots were brought up to date by their own
    // calls and the higher ones have not moved since box_contacts_sync.
    index_sync(x, pool, i);
    Box& bi = pool.boxes[i];
    // The nine cells' buckets. Two of them may be one bucket: walking it twice finds the same
    // slots, which the set below holds once, so that rare case is not worth a search per bucket.
    int32_t buckets[9];
    int bucket_count = 0;
    for (int64_t dz = -1; dz <= 1; dz++)
        for (int64_t dx = -1; dx <= 1; dx++)
            buckets[bucket_count++] = bucket_of(int64_t{bi.cell_x} + dx, int64_t{bi.cell_z} + dz);
    // The neighbours as a set of slots, read back in slot order (each slot is listed once).
    int word_lo = BOX_POOL_MAX / 64, word_hi = -1;
    for (int q = 0; q < bucket_count; q++) {
        for (int32_t j = x.head[buckets[q]]; j >= 0; j = x.next[j]) {
            if (j == i) continue;
            const Box& bj = pool.boxes[j];
            if (bj.in_use != 1 || !is_neighbour(bi, bj)) continue;
            const int w = j >> 6;
            x.found_bits[w] |= uint64_t{1} << (j & 63);
            word_lo = w < word_lo ? w : word_lo;
            word_hi = w > word_hi ? w : word_hi;
        }
    }
    int n = 0;
    for (int w = word_lo; w <= word_hi; w++) {
        for (uint64_t bits = x.found_bits[w]; bits != 0; bits &= bits - 1)
            x.found[n++] = w * 64 + std::countr_zero(bits);
        x.found_bits[w] = 0;
    }
    int32_t touching = 0;
    SampleReach reach{false, 0.0};
    for (int q = 0; q < n; q++) touching += contact_pair(bi, pool.boxes[x.found[q]], reach) ? 1 : 0;
    if (counts != nullptr) {
        counts->tested += n;
        counts->touching += touching;
    }
}
