// Box against box. The other box j is a flattened spheroid about its centre (symmetry axis
// along its axis_up); box i is sampled at its corners, face centres and centre. Box i moves
// at once; box j only collects impulse, taken in at its own next integration.

#include "physics/box_contacts.h"

#include <cmath>
#include <cstdlib>

#include "physics/box_terrain.h"

namespace {

// The faces of box i in test order: bottom, top, side+, side-, front, back.
const int box_faces[6][4] = {
    {0, 1, 2, 3}, {4, 5, 6, 7}, {0, 2, 4, 6}, {1, 3, 5, 7}, {0, 1, 4, 5}, {2, 3, 6, 7},
};

// Unit direction in which the spheroid of j pushes the point q: zero at its very centre.
Vec3 push_direction(Vec3 q, const Box& j, float s) {
    Vec3 dir = q - j.centre;
    scale_along_axis(dir, j.axis_up, s);
    vec3_normalize(dir);
    return dir;
}

bool is_neighbour(const Box& i, const Box& j) {
    // 64-bit differences: far cells must not overflow the comparison.
    const int64_t dx = static_cast<int64_t>(j.cell_x) - i.cell_x;
    const int64_t dz = static_cast<int64_t>(j.cell_z) - i.cell_z;
    return dx >= -1 && dx <= 1 && dz >= -1 && dz <= 1;
}

void contact_pair(Box& bi, Box& bj) {
    const BoxShape& sh = box_shapes[bj.shape];
    const float m = (sh.length + sh.width) / 2.0f;
    const float radius = 0.5f * m * CONTACT_RADIUS_SCALE;
    const float s = CONTACT_FLATTEN * m / sh.height;

    for (int k = 0; k < 8; k++) {
        const float d = scaled_distance(bi.corner_pos[k], bj.centre, bj.axis_up, s);
        if (!(d < radius)) continue;
        const float f = 1.0f - d / radius;
        const Vec3 dir = push_direction(bi.corner_pos[k], bj, s);
        bi.corner_pos[k] += CORNER_PUSH * f * dir;
        bi.corner_vel[k] += CORNER_PUSH * f * dir;
        bj.impulse -= REACTION_PUSH * f * dir;
    }

    for (const auto& face : box_faces) {
        // Face centres from the corners as the corner test left them.
        const Vec3 q = (bi.corner_pos[face[0]] + bi.corner_pos[face[1]] +
                        bi.corner_pos[face[2]] + bi.corner_pos[face[3]]) * 0.25f;
        const float d = scaled_distance(q, bj.centre, bj.axis_up, s);
        if (!(d < radius)) continue;
        const float f = 1.0f - d / radius;
        const Vec3 dir = push_direction(q, bj, s);
        for (int c : face) bi.corner_vel[c] += FACE_PUSH * f * dir;
        bj.impulse -= REACTION_PUSH * f * dir;
    }

    // The stored centre: the corner test has moved corners but the centre waits for the
    // next full step.
    const float centre_radius = CENTRE_RADIUS_SCALE * radius;
    const float d = scaled_distance(bi.centre, bj.centre, bj.axis_up, s);
    if (!(d < centre_radius)) return;
    const float f = 1.0f - d / centre_radius;
    const Vec3 delta = bi.mean_vel - bj.mean_vel;
    bi.impulse -= VELOCITY_SHARE * delta;
    bj.impulse += VELOCITY_SHARE * delta;
    const Vec3 dir = push_direction(bi.centre, bj, s);
    bi.impulse += CENTRE_PUSH * f * dir;
    bj.impulse -= CENTRE_PUSH * f * dir;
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

void box_contacts(int i) {
    if (i < 0 || i >= box_pool.count) return;
    Box& bi = box_pool.boxes[i];
    for (int32_t j = 0; j < box_pool.count; j++) {
        if (j == i) continue;
        Box& bj = box_pool.boxes[j];
        if (bj.in_use != 1 || !is_neighbour(bi, bj)) continue;
        contact_pair(bi, bj);
    }
}
