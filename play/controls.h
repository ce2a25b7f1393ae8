// The player's controls (steering, lift, throw) and the camera orbiting the player's box.
// The camera, its orbit distance, its home and its drag anchor are part of the World. Writers:
// camera_orbit_update (eye, yaw, pitch, distance, drag anchor) and build_scene_layout (angles,
// distance and home).
#pragma once

#include <cstdint>

#include "math/vec3.h"

struct InputSnapshot;
struct World;

inline constexpr float CAMERA_DISTANCE = 2.8f;  // the chain's and the pins' orbit, world units
// The orbit's distance stays within these (world units); each notch of the wheel, or press of a
// zoom key, divides (nearer) or multiplies (farther) it by CAMERA_ZOOM_PER_NOTCH.
inline constexpr float CAMERA_DISTANCE_MIN = 1.0f;
inline constexpr float CAMERA_DISTANCE_MAX = 60.0f;
inline constexpr float CAMERA_ZOOM_PER_NOTCH = 1.15f;

struct CameraState {
    Vec3 eye;     // world units
    float yaw;    // radians about +Y; 0 looks along +Z, positive toward +X
    float pitch;  // radians, positive looks up; never clamped
    float roll;   // radians about the view axis
};

// Where the home key puts the camera back: the scene's angles and orbit distance
// (build_scene_layout sets them with the camera).
struct CameraHome {
    float yaw;
    float pitch;
    float distance;  // world units
};
inline constexpr float MOUSE_TURN_PER_PIXEL = ANGLE_HALF;

// (cos pitch sin yaw, sin pitch, cos pitch cos yaw), unit length; roll plays no part.
Vec3 view_direction(const CameraState& camera);

// Once per frame before the box step: the arrow keys become the player box's steering bits
// (rewritten every frame), Numpad-0 held adds 0.1 to its impulse.y, a right-button press throws.
// Writes the player box's control and impulse. Does nothing while there is no player box.
// True when a throw was asked for and the pool was full (so nothing was thrown).
bool player_control_update(World& world, const InputSnapshot& in);
// A new box 1.5 along the view and 0.8 above the player box's centre, heading random_draw(world.random) % 360
// whole degrees, launched with 0.8 along the view plus 0.5 upward. A full pool: nothing.
// When the way from the player box's centre to that spot crosses the terrain, or the box there
// would have a corner under the ground, it is made instead at the nearest clear point of the
// way and lifted above the ground over it (or, when that point lies within two half diagonals
// of the player box's centre, that far straight above it); heading, draw and launch stay the same.
enum class ThrowResult { thrown, no_player, pool_full };
ThrowResult throw_box(World& world);
// Once per frame after the box step: the home key puts the distance and angles back to the
// scene's; the wheel's notches (away from the user: nearer) and the zoom keys' presses change
// the distance by CAMERA_ZOOM_PER_NOTCH each, within CAMERA_DISTANCE_MIN..MAX; a left-button
// drag turns yaw and pitch by 0.5 degree per pixel (from the second frame of a press on); then
// the eye is put the world's camera_distance behind the player box's centre along the view.
void camera_orbit_update(World& world, const InputSnapshot& in);
// The distance after notches of zoom (positive: nearer), clamped to the orbit's range.
float camera_zoomed_distance(float distance, int32_t notches);
