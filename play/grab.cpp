#include "play/grab.h"

#include <cmath>
#include <initializer_list>

#include "core/control_state.h"
#include "physics/box.h"
#include "play/controls.h"
#include "play/world.h"
#include "terrain/terrain.h"

namespace {

// The six faces of a box by corner number (bottom 0-3, top k + 4 above k; front 0 1 4 5, back
// 2 3 6 7, side+ 0 2 4 6, side- 1 3 5 7), each going round its edge.
constexpr int BOX_FACES[6][4] = {
    {0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5},
};

constexpr float PICK_RANGE = 120.0f;  // the camera's far plane: nothing beyond it is seen
// The pull's target is raised until every corner of the box, moved there, lies at least
// GRAB_CLEARANCE above the up-facing ground over it. That ground is sought from the corner up
// to GRAB_GROUND_REACH above the higher of the corner and the box's centre now (world units:
// more than half the box's diagonal), so a slope under the box stops the pull and a cliff
// beside it is a wall, which the corner sweeps hold, not a ledge to climb.
constexpr float GRAB_CLEARANCE = 0.05f;
constexpr float GRAB_GROUND_REACH = 1.0f;

// Distance along the ray to triangle abc from either side, or -1 (Moeller and Trumbore).
float ray_triangle(Vec3 origin, Vec3 dir, Vec3 a, Vec3 b, Vec3 c) {
    const Vec3 e1 = b - a, e2 = c - a;
    Vec3 p;
    vec3_cross(dir, e2, p);
    const float det = vec3_dot(e1, p);
    if (std::fabs(det) < 1e-12f) return -1.0f;
    const float inv = 1.0f / det;
    const Vec3 s = origin - a;
    const float u = vec3_dot(s, p) * inv;
    if (u < 0.0f || u > 1.0f) return -1.0f;
    Vec3 q;
    vec3_cross(s, e1, q);
    const float v = vec3_dot(dir, q) * inv;
    if (v < 0.0f || u + v > 1.0f) return -1.0f;
    const float t = vec3_dot(e2, q) * inv;
    return t >= 0.0f ? t : -1.0f;
}

// How far b must be raised above b moved by delta so that neither its centre nor a corner is
// under the ground.
float lift_over_ground(const Terrain& terrain, const Box& b, Vec3 delta) {
    float lift = 0.0f;
    for (int k = -1; k < 8; ++k) {
        const Vec3 q = (k < 0 ? b.centre : b.corner_pos[k]) + delta;
        const float top = std::fmax(q.y, b.centre.y) + GRAB_GROUND_REACH;
        int32_t t = -1;
        Vec3 hit;
        if (terrain_query_segment(terrain, q, {q.x, top, q.z}, &t, &hit) != 1) continue;
        if (t < 0 || t >= terrain.triangle_count || !(terrain.face_normals[static_cast<size_t>(t)].y > 0.0f))
            continue;
        lift = std::fmax(lift, hit.y + GRAB_CLEARANCE - q.y);
    }
    return lift;
}

}  // namespace

int32_t pick_box(const World& world, Vec3 origin, Vec3 dir, float* distance_out) {
    const BoxPool& pool = world.pool;
    float nearest = PICK_RANGE;
    Vec3 hit;
    if (terrain_query_segment(world.terrain, origin, origin + PICK_RANGE * dir, nullptr, &hit))
        nearest = vec3_length(hit - origin);
    int32_t picked = -1;
    for (int32_t i = 0; i < pool.count; ++i) {
        const Box& b = pool.boxes[i];
        if (b.in_use != 1) continue;
        for (const auto& face : BOX_FACES) {
            const Vec3* p = b.corner_pos;
            const float t0 = ray_triangle(origin, dir, p[face[0]], p[face[1]], p[face[2]]);
            const float t1 = ray_triangle(origin, dir, p[face[0]], p[face[2]], p[face[3]]);
            for (float t : {t0, t1}) {
                if (t >= 0.0f && t < nearest) {
                    nearest = t;
                    picked = i;
                }
            }
        }
    }
    if (picked >= 0 && distance_out != nullptr) *distance_out = nearest;
    return picked;
}

void grab_pull(World& world, int32_t index, Vec3 offset, Vec3 target) {
    const BoxPool& pool = world.pool;
    if (pool.boxes == nullptr || index < 0 || index >= pool.count) return;
    Box& b = pool.boxes[index];
    if (b.in_use != 1) return;
    // The target limited to where the box, moved by the whole pull, stays on the ground.
    const float lift = lift_over_ground(world.terrain, b, target - (b.centre + offset));
    if (lift > 0.0f) target.y += lift;
    Vec3 wanted = GRAB_STIFFNESS * (target - (b.centre + offset));
    const float speed = vec3_length(wanted);
    if (speed > GRAB_MAX_SPEED) wanted *= GRAB_MAX_SPEED / speed;
    // The centre's motion this step does not cross the ground either: the part of it into the
    // first surface met (a ridge between the corners, which their sweeps never see) is dropped.
    int32_t t = -1;
    if (terrain_query_segment(world.terrain, b.centre, b.centre + wanted, &t, nullptr) == 1 && t >= 0 &&
        t < world.terrain.triangle_count) {
        const Vec3 n = world.terrain.face_normals[static_cast<size_t>(t)];
        const float into = vec3_dot(wanted, n);
        if (into < 0.0f) wanted -= into * n;
    }
    // The velocity the corners move with at the next integration: their own plus the impulse.
    Vec3 now = b.corner_vel[0];
    for (int k = 1; k < 8; ++k) now += b.corner_vel[k];
    now = now * 0.125f + b.impulse;
    // Set on the velocities rather than added as an impulse: a resting box that skips a step
    // keeps them, and the next frame's change is measured from them, so nothing piles up.
    const Vec3 change = wanted - now;
    for (Vec3& v : b.corner_vel) v += change;
}

void grab_release(World& world) { world.grab.box = -1; }

// The left button is the orbit's: while it holds a box the view stays put.
bool grab_holds_left_button(const World& world) {
    return world.grab.box >= 0 && world.grab.button == control_key(ControlAction::orbit);
}

bool grab_wants_ray(const World& world, const InputSnapshot& in) {
    return world.grab.box >= 0 || control_pressed(in, ControlAction::grab) ||
           control_pressed(in, ControlAction::grab_by_left);
}

void grab_update(World& world, const InputSnapshot& in, Vec3 origin, Vec3 dir) {
    GrabState& grab = world.grab;
    const BoxPool& pool = world.pool;
    if (grab.box >= 0 && (!key_held(in, grab.button) || grab.box >= pool.count ||
                          pool.boxes[grab.box].in_use != 1))
        grab_release(world);
    // The button that started the grab holds it; the modifier counts at the press only.
    int32_t button = 0;
    if (control_pressed(in, ControlAction::grab))
        button = control_key(ControlAction::grab);
    else if (control_pressed(in, ControlAction::grab_by_left))
        button = control_key(ControlAction::grab_by_left);
    if (grab.box < 0 && button == 0) return;
    if (grab.box < 0) {
        float distance = 0.0f;
        const int32_t picked = pick_box(world, origin, dir, &distance);
        if (picked < 0) return;
        grab.box = picked;
        grab.button = button;
        grab.distance = distance;
        grab.offset = origin + distance * dir - pool.boxes[picked].centre;
    }
    grab.target = origin + grab.distance * dir;
    grab_pull(world, grab.box, grab.offset, grab.target);
}
