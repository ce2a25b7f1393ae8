#include "play/controls.h"

#include <cmath>
#include <cstdlib>

#include "core/control_state.h"
#include "core/random.h"
#include "physics/box.h"
#include "play/grab.h"
#include "play/layouts.h"
#include "play/world.h"

namespace {

constexpr float LIFT_PER_FRAME = 0.1f;       // added to the player box's impulse.y
constexpr float THROW_OFFSET = 1.5f;         // along the view, from the player box's centre
constexpr float THROW_RAISE = 0.8f;          // then this far up
constexpr float THROW_SPEED = 0.8f;          // along the view, per step
constexpr float THROW_UPWARD_SPEED = 0.5f;   // added to the launch velocity's y
constexpr float HEADING_STEP = ANGLE_1;  // a throw's heading: whole degrees

// The player's box, or null while there is none (no pool, or a layout that could not place it).
Box* player(World& world) {
    const BoxPool& pool = world.pool;
    if (pool.boxes == nullptr || world.player_box < 0 || world.player_box >= pool.count) return nullptr;
    return &pool.boxes[world.player_box];
}

}  // namespace

Vec3 view_direction(const CameraState& camera) {
    const float cp = std::cos(camera.pitch);
    return {cp * std::sin(camera.yaw), std::sin(camera.pitch), cp * std::cos(camera.yaw)};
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
    const float cp = std::cos(camera.pitch);
    const float distance = world.camera_distance;
    camera.eye.x = c.x - distance * cp * std::sin(camera.yaw);
    camera.eye.y = c.y - distance * std::sin(camera.pitch);
    camera.eye.z = c.z - distance * cp * std::cos(camera.yaw);
}
