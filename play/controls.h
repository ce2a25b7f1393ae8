// The player's controls (steering, lift, throw) and the camera orbiting the player's box.
// Writer of camera: camera_orbit_update (eye, yaw, pitch) and build_scene_layout (angles).
#pragma once

#include <cstdint>

#include "math/vec3.h"

struct CameraState {
    Vec3 eye;     // world units
    float yaw;    // radians about +Y; 0 looks along +Z, positive toward +X
    float pitch;  // radians, positive looks up; never clamped
    float roll;   // radians about the view axis
};

extern CameraState camera;
extern int32_t drag_last_x;
extern int32_t drag_last_y;

inline constexpr float CAMERA_DISTANCE = 2.8f;
inline constexpr float MOUSE_TURN_PER_PIXEL = 0.5f * 3.141592f / 180.0f;  // 0.008726644

// (cos pitch sin yaw, sin pitch, cos pitch cos yaw)
Vec3 view_direction();

void player_control_update();
void throw_box();
void camera_orbit_update();
