// Box against terrain: each corner's motion of this step swept against the terrain
// and answered with bounce, damping and a short slide; then the twelve edges, which get a
// push along the normal of any triangle they cut.

#include "physics/box_terrain.h"

#include <cmath>
#include <cstring>

#include "terrain/terrain.h"

namespace {

bool same_bits(Vec3 a, Vec3 b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// scale_along_axis(v, n, s) for the normal n of triangle t (as face_normal gives it). The turn
// that brings the normal onto +y is computed once per triangle and kept in the terrain's
// scratch with the normal's bits it came from (other normals recompute it).
void scale_along_normal(const Terrain& tr, Vec3& v, int32_t t, Vec3 n, float s) {
    if (t < 0 || static_cast<size_t>(t) >= tr.scratch.normal_turns.size()) {
        scale_along_axis(v, n, s);
        return;
    }
    TerrainNormalTurn& turn = tr.scratch.normal_turns[t];
    if (!turn.ready || !same_bits(turn.normal, n)) {
        turn.normal = n;
        turn.azimuth = angle_of(n.x, n.z);
        turn.tilt = angle_of(std::sqrt(n.x * n.x + n.z * n.z), n.y);
        turn.ready = true;
    }
    rotate_pair(v.x, v.z, -turn.azimuth);
    rotate_pair(v.z, v.y, -turn.tilt);
    v.y *= s;
    rotate_pair(v.z, v.y, turn.tilt);
    rotate_pair(v.x, v.z, turn.azimuth);
}

Vec3 face_normal(const Terrain& tr, int32_t t) {
    // The query only names triangles of the table; anything else is no surface at all.
    if (t < 0 || t >= tr.triangle_count || static_cast<size_t>(t) >= tr.face_normals.size()) return {0.0f, 0.0f, 0.0f};
    return tr.face_normals[t];
}

}  // namespace

void scale_along_axis(Vec3& v, Vec3 axis, float s) {
    // Turn v so that the axis points along +y, scale y, turn back (a zero axis is +y).
    const float azimuth = angle_of(axis.x, axis.z);
    const float tilt = angle_of(std::sqrt(axis.x * axis.x + axis.z * axis.z), axis.y);
    rotate_pair(v.x, v.z, -azimuth);
    rotate_pair(v.z, v.y, -tilt);
    v.y *= s;
    rotate_pair(v.z, v.y, tilt);
    rotate_pair(v.x, v.z, azimuth);
}

void corner_sweep(const Terrain& terrain, Box& box, int k) {
    int32_t t = -1;
    Vec3 p;
    if (terrain_query_segment(terrain, box.corner_prev[k], box.corner_pos[k], &t, &p) != 1)
        return;
    const Vec3 n = face_normal(terrain, t);
    // How far the corner went past the surface along its path.
    const float depth = vec3_length(p - box.corner_pos[k]);
    box.corner_pos[k] = p + SURFACE_OFFSET * n;
    scale_along_normal(terrain, box.corner_vel[k], t, n, BOUNCE_FACTOR);
    box.corner_vel[k] *= CONTACT_DAMPING;
    Vec3 dir = box.corner_vel[k];
    vec3_normalize(dir);
    // Slide a share of the depth along the new velocity, unless that re-enters the terrain.
    const Vec3 saved = box.corner_pos[k];
    box.corner_pos[k] += dir * depth * SLIDE_SHARE;
    if (terrain_query_segment(terrain, saved, box.corner_pos[k], nullptr, nullptr) == 1)
        box.corner_pos[k] = saved;
}

void edge_sweep(const Terrain& terrain, Box& box) {
    // No triangle near the box has corners on both sides of its plane: no edge crosses one.
    if (terrain_points_clear(terrain, box.corner_pos, 8)) return;
    for (const auto& edge : BOX_EDGES) {
        const int a = edge[0], b = edge[1];
        int32_t t = -1;
        if (terrain_query_segment(terrain, box.corner_pos[a], box.corner_pos[b], &t,
                                  nullptr) != 1)
            continue;
        Vec3 push = EDGE_PUSH * face_normal(terrain, t);
        box.corner_vel[a] += push;
        box.corner_vel[b] += push;
        // The reverse query reports the crossing nearest to b, possibly another triangle.
        if (terrain_query_segment(terrain, box.corner_pos[b], box.corner_pos[a], &t,
                                  nullptr) != 1)
            continue;
        push = EDGE_PUSH * face_normal(terrain, t);
        box.corner_vel[a] += push;
        box.corner_vel[b] += push;
    }
}
