#include "play/controls.h"

#include <cmath>
#include <cstdlib>

#include "core/control_state.h"
#include "core/random.h"
#include "math/trig.h"
#include "physics/box.h"
#include "play/grab.h"
#include "play/layouts.h"
#include "play/world.h"
#include "terrain/terrain.h"

namespace {

constexpr float LIFT_PER_FRAME = 0.1f;       // added to the player box's impulse.y
constexpr float THROW_OFFSET = 1.5f;         // along the view, from the player box's centre
constexpr float THROW_RAISE = 0.8f;          // then this far up
constexpr float THROW_SPEED = 0.8f;          // along the view, per step
constexpr float THROW_UPWARD_SPEED = 0.5f;   // added to the launch velocity's y
constexpr float HEADING_STEP = ANGLE_1;  // a throw's heading: whole degrees
// A throw that meets the ground: the new box's centre is put this far back along the way from
// the crossing (world units: a little more than half the diagonal of the 1.0 x 0.5 x 1.2 box,
// 0.82), then each corner is lifted this far above the ground over it.
constexpr float THROW_BACK_OFF = 0.85f;
constexpr float THROW_CLEARANCE = 0.05f;
// How far above a corner the ground over it is sought (more than the throw's offset, raise and
// the box's height together), and how many times the box is lifted at most: one lift clears a
// box over ground that has one surface per column; an overhang may need another.
constexpr float THROW_GROUND_REACH = 4.0f;
constexpr int THROW_LIFTS = 4;
constexpr float THROW_STEP_BACK = 0.25f;  // world units along the way
// The least distance between a new box's centre and the player box's: twice the half diagonal
// of the box (0.82). A box made nearer overlaps the player's, and the contacts that push the
// two apart run after the box's terrain sweep, so they can press a corner into the ground.
constexpr float THROW_ROOM = 1.65f;

// The player's box, or null while there is none (no pool, or a layout that could not place it).
Box* player(World& world) {
    const BoxPool& pool = world.pool;
    if (pool.boxes == nullptr || world.player_box < 0 || world.player_box >= pool.count) return nullptr;
    return &pool.boxes[world.player_box];
}

// The lift that puts every corner of b (and its centre) at least THROW_CLEARANCE above the
// up-facing ground over it, within THROW_GROUND_REACH; 0 when none is over it. A point is
// below the ground when the first surface straight above it faces up.
float lift_above_ground(const Terrain& terrain, const Box& b) {
    float lift = 0.0f;
    for (int k = -1; k < 8; ++k) {
        const Vec3 p = k < 0 ? b.centre : b.corner_pos[k];
        int32_t t = -1;
        Vec3 hit;
        if (terrain_query_segment(terrain, p, {p.x, p.y + THROW_GROUND_REACH, p.z}, &t, &hit) != 1) continue;
        if (t < 0 || t >= terrain.triangle_count || !(terrain.face_normals[static_cast<size_t>(t)].y > 0.0f))
            continue;
        const float need = hit.y + THROW_CLEARANCE - p.y;
        if (need > lift) lift = need;
    }
    return lift;
}

// Moves a box that has just been made (no step has seen it) by delta.
void move_new_box(Box& b, Vec3 delta) {
    b.centre += delta;
    for (int k = 0; k < 8; ++k) {
        b.corner_pos[k] += delta;
        b.corner_prev[k] = b.corner_pos[k];
    }
    b.cell_x = box_cell_of(b.centre.x);
    b.cell_z = box_cell_of(b.centre.z);
}

// Whether a segment from b's centre to one of its corners crosses the terrain (a corner in a
// wall, where the ground over it may lie far above).
bool corner_in_ground(const Terrain& terrain, const Box& b) {
    for (const Vec3& p : b.corner_pos)
        if (terrain_query_segment(terrain, b.centre, p, nullptr, nullptr) == 1) return true;
    return false;
}

// Lifts b above the ground over it, a few times at most.
void lift_clear(const Terrain& terrain, Box& b) {
    float lift = lift_above_ground(terrain, b);
    for (int n = 0; n < THROW_LIFTS && lift > 0.0f; ++n) {
        move_new_box(b, {0.0f, lift, 0.0f});
        lift = lift_above_ground(terrain, b);
    }
}

// A thrown box b made at its spot, from the player box's centre `from`: when the way from
// `from` to the spot crosses the terrain, or the box there has a corner in the ground, it is
// moved to the nearest clear point of the way (THROW_BACK_OFF short of the crossing, then
// back THROW_STEP_BACK at a time while a corner is still in a wall, never behind `from`), each
// time lifted above the ground over it. A throw that meets no ground is left as made.
void clear_of_ground(const Terrain& terrain, Box& b, Vec3 from) {
    const Vec3 spot = b.centre;
    Vec3 hit;
    const bool way_blocked = terrain_query_segment(terrain, from, spot, nullptr, &hit) == 1;
    if (!way_blocked && lift_above_ground(terrain, b) == 0.0f && !corner_in_ground(terrain, b)) return;
    const Vec3 way = spot - from;
    const float length = vec3_length(way);
    float along = length;
    if (way_blocked) {
        along = vec3_length(hit - from) - THROW_BACK_OFF;
        if (along < 0.0f) along = 0.0f;
        move_new_box(b, (from + (along / length) * way) - b.centre);
    }
    lift_clear(terrain, b);
    while (along > 0.0f && corner_in_ground(terrain, b)) {
        along = along > THROW_STEP_BACK ? along - THROW_STEP_BACK : 0.0f;
        move_new_box(b, (from + (along / length) * way) - b.centre);
        lift_clear(terrain, b);
    }
    // A way that meets the ground within THROW_ROOM of the player's box (a throw down at its
    // feet, or into a wall beside it) leaves no room on it: the box is made THROW_ROOM straight
    // above the player's box instead, when nothing is in the way up there.
    if (vec3_length(b.centre - from) >= THROW_ROOM) return;
    const Vec3 above = {from.x, from.y + THROW_ROOM, from.z};
    if (terrain_query_segment(terrain, from, above, nullptr, nullptr) == 1) return;
    const Box on_the_way = b;
    move_new_box(b, above - b.centre);
    lift_clear(terrain, b);
    if (corner_in_ground(terrain, b) || lift_above_ground(terrain, b) > 0.0f) b = on_the_way;
}

}  // namespace

Vec3 view_direction(const CameraState& camera) {
    float sp, cp, sy, cy;
    math_sincos(camera.pitch, sp, cp);
    math_sincos(camera.yaw, sy, cy);
    return {cp * sy, sp, cp * cy};
}

bool player_control_update(World& world, const InputSnapshot& in) {
    Box* b = player(world);
    if (b == nullptr) return false;
    b->control = 0;
    if (control_held(in, ControlAction::steer_up)) b->control |= CONTROL_UP;
    if (control_held(in, ControlAction::steer_down)) b->control |= CONTROL_DOWN;
    if (control_held(in, ControlAction::steer_left)) b->control |= CONTROL_LEFT;
    if (control_held(in, ControlAction::steer_right)) b->control |= CONTROL_RIGHT;
    if (control_held(in, ControlAction::lift)) b->impulse.y += LIFT_PER_FRAME;
    return control_pressed(in, ControlAction::throw_box) && throw_box(world) == ThrowResult::pool_full;
}

ThrowResult throw_box(World& world) {
    const Box* b = player(world);
    if (b == nullptr) return ThrowResult::no_player;
    const Vec3 d = view_direction(world.camera);
    const Vec3 c = b->centre;
    const float heading = static_cast<float>(random_draw(world.random) % 360) * HEADING_STEP;
    const int32_t index = box_create(world.pool, c.x + THROW_OFFSET * d.x, c.y + THROW_OFFSET * d.y + THROW_RAISE,
                                     c.z + THROW_OFFSET * d.z, heading, 0);
    if (index == -1) return ThrowResult::pool_full;  // nothing thrown
    clear_of_ground(world.terrain, world.pool.boxes[index], c);
    world.pool.boxes[index].impulse = {THROW_SPEED * d.x, THROW_SPEED * d.y + THROW_UPWARD_SPEED,
                                     THROW_SPEED * d.z};
    return ThrowResult::thrown;
}

float camera_zoomed_distance(float distance, int32_t notches) {
    // More notches than it takes to cross the whole range change nothing more; the factor is
    // applied a notch at a time (no pow, whose last bit differs between C libraries).
    const int32_t limit = 64;
    int32_t n = notches < -limit ? -limit : notches > limit ? limit : notches;
    for (; n > 0; --n) distance /= CAMERA_ZOOM_PER_NOTCH;
    for (; n < 0; ++n) distance *= CAMERA_ZOOM_PER_NOTCH;
    if (distance < CAMERA_DISTANCE_MIN) distance = CAMERA_DISTANCE_MIN;
    if (distance > CAMERA_DISTANCE_MAX) distance = CAMERA_DISTANCE_MAX;
    return distance;
}

void camera_orbit_update(World& world, const InputSnapshot& in) {
    CameraState& camera = world.camera;
    if (control_pressed(in, ControlAction::camera_home)) {
        world.camera_distance = world.camera_home.distance;
        camera.yaw = world.camera_home.yaw;
        camera.pitch = world.camera_home.pitch;
        camera.roll = 0.0f;
    }
    const int32_t notches = in.wheel + (control_pressed(in, ControlAction::zoom_in) ? 1 : 0) -
                            (control_pressed(in, ControlAction::zoom_out) ? 1 : 0);
    if (notches != 0) world.camera_distance = camera_zoomed_distance(world.camera_distance, notches);
    if (control_held(in, ControlAction::orbit)) {
        const int32_t x = in.cursor_x, y = in.cursor_y;
        // An unreadable cursor turns nothing and keeps the last drag position.
        if (in.cursor_valid) {
            // Only a button also held in the previous frame drags, so a new press never jumps.
            // While the left button holds a grabbed box (with Ctrl) it does not turn the view.
            if ((in.previous[control_key(ControlAction::orbit)] & KEY_DOWN_BIT) &&
                !grab_holds_left_button(world)) {
                camera.yaw += static_cast<float>(int64_t{x} - world.drag_last_x) * MOUSE_TURN_PER_PIXEL;
                camera.pitch -= static_cast<float>(int64_t{y} - world.drag_last_y) * MOUSE_TURN_PER_PIXEL;
            }
            world.drag_last_x = x;
            world.drag_last_y = y;
        }
    }

    const Box* b = player(world);
    if (b == nullptr) return;
    const Vec3 c = b->centre;
    float sp, cp, sy, cy;
    math_sincos(camera.pitch, sp, cp);
    math_sincos(camera.yaw, sy, cy);
    const float distance = world.camera_distance;
    camera.eye.x = c.x - distance * cp * sy;
    camera.eye.y = c.y - distance * sp;
    camera.eye.z = c.z - distance * cp * cy;
}
