// One frame: camera matrices, clear, the scene pass between begin and end, present, and the
// reset of a lost device. Also the screenshot of the last frame.

#include "gfx/render.h"

#include <cstdio>
#include <cstdlib>

#include "core/message.h"
#include "gfx/context.h"
#include "gfx/scene.h"
#include "math/trig.h"
#include "play/controls.h"
#include "play/world.h"

void rotate_roll_pitch_yaw(Vec3& v, float roll, float pitch, float yaw) {
    rotate_pair(v.x, v.y, roll);
    rotate_pair(v.y, v.z, pitch);
    rotate_pair(v.x, v.z, yaw);
}

void camera_matrices(const CameraState& camera, GfxMatrix& view, GfxMatrix& projection) {
    Vec3 forward = {0.0f, 0.0f, 1.0f};
    rotate_roll_pitch_yaw(forward, camera.roll, camera.pitch, camera.yaw);
    const Vec3 at = camera.eye + forward;
    Vec3 up = {0.0f, 1.0f, 0.0f};
    rotate_roll_pitch_yaw(up, camera.roll, camera.pitch, camera.yaw);

    const GfxVector eye_v = {camera.eye.x, camera.eye.y, camera.eye.z};
    const GfxVector at_v = {at.x, at.y, at.z};
    const GfxVector up_v = {up.x, up.y, up.z};
    matrix_look_at_lh(&view, &eye_v, &at_v, &up_v);
    // The grab's ray goes through the projection (cursor_ray), so its scale decides where a
    // grabbed box is pulled: 1 / tan(fov / 2) from the program's own sine and cosine.
    float s, c;
    math_sincos(CAMERA_FOV * 0.5f, s, c);
    matrix_perspective_scale_lh(&projection, c / s, CAMERA_ASPECT, CAMERA_NEAR, CAMERA_FAR);
}

void set_camera_matrices(const CameraState& camera) {
    GfxMatrix view, projection;
    camera_matrices(camera, view, projection);
    device_set_transform(graphics.device, GFX_TS_VIEW, &view);
    device_set_transform(graphics.device, GFX_TS_PROJECTION, &projection);
}

void cursor_ray(const GfxMatrix& view, const GfxMatrix& projection, int32_t x, int32_t y,
                Vec3& origin, Vec3& dir) {
    // The pixel's centre in the picture's -1..1 range (y up), through the projection's two
    // scales to a view-space direction at depth 1.
    const float nx = 2.0f * (static_cast<float>(x) + 0.5f) / static_cast<float>(SCREEN_WIDTH) - 1.0f;
    const float ny = 1.0f - 2.0f * (static_cast<float>(y) + 0.5f) / static_cast<float>(SCREEN_HEIGHT);
    const float vx = nx / projection.m[0];
    const float vy = ny / projection.m[5];
    // The view's columns are the camera's right, up and forward axes in world space.
    const float* m = view.m;
    const Vec3 right = {m[0], m[4], m[8]};
    const Vec3 upward = {m[1], m[5], m[9]};
    const Vec3 forward = {m[2], m[6], m[10]};
    dir = vx * right + vy * upward + forward;
    vec3_normalize(dir);
    // The translation row is minus the eye seen along those axes: turned back, it is the eye.
    origin = -(m[12] * right + m[13] * upward + m[14] * forward);
}

namespace {

// The reset of a lost device that says it may be reset, with the creation parameters; the state
// set at start-up is put back by the device itself. 1, and the device draws again (or, lost once
// more before the reset could run, waits on); 0 when the reset failed, shown as the program's
// error: the run must end.
int reset_lost_device() {
    const int32_t r = device_reset(graphics.device, &graphics.present_params);
    if (r == GFX_ERR_DEVICE_LOST) return 1;
    if (r < 0) {
        show_message("D3D ERROR", "reset failed");
        return 0;
    }
    graphics.device_lost = false;
    return 1;
}

}  // namespace

int render_frame(const World& world, const FrameView& view) {
    if (graphics.device == nullptr) return 1;
    // A lost device draws nothing: the frames (and the simulation) go on until it may be reset.
    if (graphics.device_lost) {
        if (device_test_cooperative_level(graphics.device) == GFX_ERR_DEVICE_LOST) return 1;
        if (!reset_lost_device()) return 0;
        if (graphics.device_lost) return 1;
    }
    set_camera_matrices(world.camera);
    device_clear(graphics.device, 0, nullptr, GFX_CLEAR_TARGET | GFX_CLEAR_ZBUFFER, CLEAR_COLOUR,
                 1.0f, 0);
    device_begin_scene(graphics.device);
    draw_scene_pass(world, view);
    device_end_scene(graphics.device);
    const GfxRect dest = {0, 0, SCREEN_WIDTH, SCREEN_HEIGHT};
    const int32_t r = device_present(graphics.device, nullptr, &dest, nullptr, nullptr);
    if (r == GFX_ERR_DEVICE_LOST || r == GFX_ERR_DEVICE_NOT_RESET) {
        graphics.device_lost = true;
        // Where the device may be reset already, at once: the next frame draws again.
        if (device_test_cooperative_level(graphics.device) != GFX_ERR_DEVICE_LOST) return reset_lost_device();
    }
    return 1;
}

int save_screenshot(const char* path) {
    if (graphics.device == nullptr) {
        std::fprintf(stderr, "%s: no graphics device, no picture to save\n", path ? path : "screenshot");
        return 0;
    }
    const uint32_t w = SCREEN_WIDTH, h = SCREEN_HEIGHT;
    // Once, at exit: the one allocation of the picture.
    auto* rgba = static_cast<uint8_t*>(std::malloc(size_t{w} * h * 4));
    if (rgba == nullptr) {
        std::fprintf(stderr, "%s: out of memory for the picture\n", path ? path : "screenshot");
        return 0;
    }
    int ok = 0;
    if (device_read_frame(graphics.device, rgba, w, h) < 0) {
        std::fprintf(stderr, "%s: the frame could not be read back\n", path ? path : "screenshot");
    } else {
        ok = picture_write_png(path, rgba, w, h);
    }
    std::free(rgba);
    return ok;
}
