// The frame render: camera matrices from the camera state, clear, scene pass, present and the
// reset of a lost device; and the screenshot of the last frame.
#pragma once

#include <cstdint>

#include "core/screen.h"
#include "gfx/frame_view.h"
#include "math/vec3.h"
#include "platform/device/device.h"

inline constexpr float CAMERA_FOV = ANGLE_70;  // vertical field of view
inline constexpr float CAMERA_ASPECT =
    static_cast<float>(SCREEN_WIDTH) / static_cast<float>(SCREEN_HEIGHT);  // 4:3
inline constexpr float CAMERA_NEAR = 0.1f;
inline constexpr float CAMERA_FAR = 120.0f;
inline constexpr uint32_t CLEAR_COLOUR = 0xFF000000u;

// Turns v by roll in (x, y), then pitch in (y, z), then yaw in (x, z).
void rotate_roll_pitch_yaw(Vec3& v, float roll, float pitch, float yaw);
// View (look-at from the camera's eye one unit ahead) and the fixed projection of the camera.
struct CameraState;

void camera_matrices(const CameraState& camera, GfxMatrix& view, GfxMatrix& projection);
// camera_matrices, set on the device.
void set_camera_matrices(const CameraState& camera);
// The ray through the centre of client pixel (x, y) of the picture drawn with view and
// projection: origin at the eye, dir of unit length. Picking boxes with the mouse uses it.
void cursor_ray(const GfxMatrix& view, const GfxMatrix& projection, int32_t x, int32_t y,
                Vec3& origin, Vec3& dir);

// One frame of world: camera matrices, clear, scene pass, present, lost-device reset, with what
// view says besides the world. While the device is lost and cannot be reset yet, a frame draws
// nothing and returns 1 (the run goes on); the reset is tried once the device says it may be. 0
// only when a reset failed (the failure already shown with show_message): the run must end.
struct World;
int render_frame(const World& world, const FrameView& view);

// Writes the last rendered frame (SCREEN_WIDTH x SCREEN_HEIGHT, top row first) as a PNG; 1 on
// success, 0 with the cause on stderr. Called by the shell at exit when a screenshot was asked for.
int save_screenshot(const char* path);
