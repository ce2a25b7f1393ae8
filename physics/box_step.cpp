// One step of every live box, in slot order: links, face-flip repair, integration with the
// corner sweeps, edge sweep, re-derivation of centre and axes; then contacts with the
// neighbours, the blob shadow and the steering bits. One call is one frame (25 per second);
// velocities are world units per step.

#include "physics/box_step.h"

#include <array>
#include <cmath>

#include "math/invariant.h"
#include "math/trig.h"
#include "physics/box_contacts.h"
#include "physics/box_terrain.h"
#include "terrain/terrain.h"

namespace {

enum LinkLength { LINK_W, LINK_L, LINK_H, LINK_LH, LINK_WH, LINK_WL };

struct BoxLink {
    int a;
    int b;
    LinkLength length;
};

// The rest length of each of the twelve edges, in BOX_EDGES order.
constexpr LinkLength edge_lengths[BOX_EDGE_COUNT] = {
    LINK_W, LINK_W, LINK_L, LINK_L, LINK_W, LINK_W, LINK_L, LINK_L, LINK_H, LINK_H, LINK_H, LINK_H,
};
// The face diagonals, two per face. No body diagonals.
constexpr BoxLink face_diagonals[12] = {
    {0, 6, LINK_LH}, {4, 2, LINK_LH}, {1, 7, LINK_LH}, {5, 3, LINK_LH},
    {0, 5, LINK_WH}, {1, 4, LINK_WH}, {2, 7, LINK_WH}, {3, 6, LINK_WH},
    {0, 3, LINK_WL}, {1, 2, LINK_WL}, {4, 7, LINK_WL}, {5, 6, LINK_WL},
};

// The twelve edges first, then the face diagonals. Order matters: each link sees the corners
// as the previous one left them.
constexpr std::array<BoxLink, 24> make_box_links() {
    std::array<BoxLink, 24> links{};
    for (int i = 0; i < BOX_EDGE_COUNT; i++) links[i] = {BOX_EDGES[i][0], BOX_EDGES[i][1], edge_lengths[i]};
    for (int i = 0; i < 12; i++) links[BOX_EDGE_COUNT + i] = face_diagonals[i];
    return links;
}
constexpr std::array<BoxLink, 24> box_links = make_box_links();

// Triangles of the front and back faces; with an intact box their normals equal axis_front.
// A box whose top and bottom have passed through each other is put right by the swap.
struct FlipRow {
    int a, b, c;
    int swap_a, swap_b;
};
const FlipRow flip_rows[4] = {
    {0, 4, 1, 0, 4},
    {5, 1, 4, 5, 1},
    {2, 6, 3, 2, 6},
    {7, 3, 6, 7, 3},
};

// Steering: corners whose velocity loses v, corners that gain it, in bit order.
struct SteerRow {
    uint16_t bit;
    int lose[2];
    int gain[2];
};
const SteerRow steer_rows[4] = {
    {CONTROL_UP, {0, 1}, {6, 7}},
    {CONTROL_DOWN, {2, 3}, {4, 5}},
    {CONTROL_LEFT, {0, 2}, {5, 7}},
    {CONTROL_RIGHT, {1, 3}, {4, 6}},
};

// The corner moves with the velocity it had before damping and gravity act on it, so a free
// fall reaches -0.02 * (1 + 0.98 + ... + 0.98^(n-1)) after n steps. The sweep sees the whole
// move from corner_prev, including what links and contacts did to the corner since.
void integrate(const Terrain& terrain, Box& b) {
    b.max_speed = 0.0f;
    b.mean_vel = {0.0f, 0.0f, 0.0f};
    // Each corner's move, from corner_prev to where the loop below takes it (the same sums): a
    // box clear of every triangle near these sixteen points sweeps nothing, so its sweeps,
    // which would all find nothing, are left out. A sweep moves only its own corner.
    Vec3 moves[16];
    for (int k = 0; k < 8; k++) {
        moves[k] = b.corner_prev[k];
        moves[8 + k] = b.corner_pos[k] + (b.corner_vel[k] + b.impulse);
    }
    const bool clear = terrain_points_clear(terrain, moves, 16);
    for (int k = 0; k < 8; k++) {
        b.corner_vel[k] += b.impulse;
        b.corner_pos[k] += b.corner_vel[k];
        b.corner_vel[k] *= DAMPING;
        b.corner_vel[k].y -= GRAVITY;
        if (!clear) corner_sweep(terrain, b, k);
        b.corner_prev[k] = b.corner_pos[k];
        float speed = vec3_length(b.corner_vel[k]);
        if (speed > b.max_speed) b.max_speed = speed;
        b.mean_vel += b.corner_vel[k];
    }
    b.mean_vel *= 0.125f;
    b.impulse = {0.0f, 0.0f, 0.0f};
    for (const Vec3& p : b.corner_pos) STK_INVARIANT(vec3_finite(p));
}

void rederive(Box& b) {
    const Vec3* p = b.corner_pos;
    Vec3 sum = p[0];
    for (int k = 1; k < 8; k++) sum += p[k];
    b.centre = sum * 0.125f;
    b.axis_front = 0.25f * (p[0] + p[1] + p[4] + p[5]) - 0.25f * (p[2] + p[3] + p[6] + p[7]);
    vec3_normalize(b.axis_front);
    b.axis_up = 0.25f * (p[4] + p[5] + p[6] + p[7]) - 0.25f * (p[0] + p[1] + p[2] + p[3]);
    vec3_normalize(b.axis_up);
    vec3_cross(b.axis_front, b.axis_up, b.axis_side);
    STK_INVARIANT(vec3_unit(b.axis_front, 1e-4f) && vec3_unit(b.axis_up, 1e-4f));
    b.cell_x = box_cell_of(b.centre.x);
    b.cell_z = box_cell_of(b.centre.z);
}

void steer(Box& b) {
    const Vec3 v = STEER_FACTOR * b.axis_up;
    for (const SteerRow& row : steer_rows) {
        if ((b.control & row.bit) == 0) continue;
        b.corner_vel[row.lose[0]] -= v;
        b.corner_vel[row.lose[1]] -= v;
        b.corner_vel[row.gain[0]] += v;
        b.corner_vel[row.gain[1]] += v;
    }
}

}  // namespace

void box_apply_link(Box& box, int a, int b, float rest_length) {
    const Vec3 d = box.corner_pos[a] - box.corner_pos[b];
    const float e = vec3_length(d) - rest_length;
    Vec3 n = d;
    vec3_normalize(n);
    box.corner_pos[a] -= LINK_POS_FACTOR * e * n;
    box.corner_pos[b] += LINK_POS_FACTOR * e * n;
    box.corner_vel[a] -= LINK_VEL_FACTOR * e * n;
    box.corner_vel[b] += LINK_VEL_FACTOR * e * n;
}

void box_apply_links(Box& box) {
    const BoxShape& sh = box_shapes[box.shape];
    const float w = sh.width, l = sh.length, h = sh.height;
    const float rest[6] = {
        w, l, h, std::sqrt(l * l + h * h), std::sqrt(w * w + h * h), std::sqrt(w * w + l * l),
    };
    for (const BoxLink& link : box_links) box_apply_link(box, link.a, link.b, rest[link.length]);
}

void box_repair_flips(Box& box) {
    for (const FlipRow& row : flip_rows) {
        Vec3 n = triangle_normal(box.corner_pos[row.a], box.corner_pos[row.b],
                                 box.corner_pos[row.c]);
        vec3_normalize(n);
        if (angle_between(box.axis_front, n) >= FLIP_ANGLE) {
            const Vec3 t = box.corner_pos[row.swap_a];
            box.corner_pos[row.swap_a] = box.corner_pos[row.swap_b];
            box.corner_pos[row.swap_b] = t;
        }
    }
}

float angle_between(Vec3 a, Vec3 b) {
    float d = vec3_dot(a, b);
    // Rounding can carry the dot of two unit vectors past +-1, where acos has no value. A NaN
    // (a vector that is already broken) counts as perpendicular, like a zero normal does.
    if (d != d) d = 0.0f;
    if (d > 1.0f) d = 1.0f;
    if (d < -1.0f) d = -1.0f;
    return math_acos(d);
}

Vec3 triangle_normal(Vec3 a, Vec3 b, Vec3 c) {
    Vec3 n;
    vec3_cross(a - b, c - b, n);
    return n;
}

void boxes_step(BoxPool& pool, const Terrain& terrain, int32_t frame_number, BoxHook after_contacts,
                void* hook_context, StepStats* stats) {
    box_contacts_sync(pool);
    int32_t live = 0, resting = 0, integrated = 0;
    PairCounts pairs;
    PairCounts* const pair_counts = stats != nullptr ? &pairs : nullptr;
    for (int32_t i = 0; i < pool.count; i++) {
        Box& b = pool.boxes[i];
        if (b.in_use != 1) continue;
        live += 1;
        if (b.max_speed < RESTING_SPEED) resting += 1;
        // Unsigned, so a frame number near its limit wraps instead of overflowing.
        const bool odd = ((static_cast<uint32_t>(frame_number) +
                           static_cast<uint32_t>(i)) & 1u) != 0;
        // A resting box runs its full step every other frame, even and odd slots alternating.
        if (!(b.max_speed < RESTING_SPEED && odd)) {
            box_apply_links(b);
            if (!odd) box_repair_flips(b);
            integrate(terrain, b);
            edge_sweep(terrain, b);
            rederive(b);
            integrated += 1;
        }
        box_contacts_indexed(pool, i, pair_counts);
        // The shadow cast sits here, between this box's contacts and its steering, exactly where
        // the step has always cast it: it reads this box as the contacts left it.
        if (after_contacts != nullptr) after_contacts(hook_context, b);
        steer(b);
    }
    if (stats != nullptr) {
        stats->pool_size = pool.count;
        stats->live = live;
        stats->resting = resting;
        stats->awake = live - resting;
        stats->pairs = pairs;
        stats->corner_sweeps = 8 * integrated;
    }
}
