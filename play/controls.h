// The player's controls (steering, lift, throw) and the camera orbiting the player's box.
// The camera and its drag anchor are part of the World. Writers: camera_orbit_update (eye, yaw,
// pitch, drag anchor) and build_scene_layout (angles).
#pragma once

#include <cstdint>

#include "math/vec3.h"

struct CameraState {
    Vec3 eye;     // world units
    float yaw;    // radians about +Y; 0 looks along +Z, positive toward +X
    float pitch;  // radians, positive looks up; never clamped
    float roll;   // radians about the view axis
};

struct World;

inline constexpr float CAMERA_DISTANCE = 2.8f;
inline constexpr float MOUSE_TURN_PER_PIXEL = ANGLE_HALF;

// (cos pitch sin yaw, sin pitch, cos pitch cos yaw), unit length; roll plays no part.
Vec3 view_direction(const CameraState& camera);

// Once per frame before the box step: the arrow keys become the player box's steering bits
// (rewritten every frame), Numpad-0 held adds 0.1 to its impulse.y, a right-button press throws.
// Writes the player box's control and impulse. Does nothing while there is no player box.
void player_control_update(World& world);
// A new box 1.5 along the view and 0.8 above the player box's centre, heading random_draw() % 360
// whole degrees, launched with 0.8 along the view plus 0.5 upward. A full pool: nothing.
void throw_box(World& world);
// Once per frame after the box step: a left-button drag turns yaw and pitch by 0.5 degree per
// pixel (from the second frame of a press on), then the eye is put CAMERA_DISTANCE behind the
// player box's centre along the view.
void camera_orbit_update(World& world);
