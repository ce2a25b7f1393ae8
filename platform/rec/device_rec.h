// The recording graphics device: a back end of the device front-end
// (platform/device/device_backend.h) without any GPU. It keeps every call that passes the
// front-end's checks (state changes, transforms, draws with their first vertices, texts,
// creations and releases; refused calls are not logged) in a log that unit tests read. Tests also steer it through
// rec_control: make the graphics object or chosen creation attempts fail, make a present report
// a lost device (for a number of frames), make the reset fail or succeed, make font creation
// fail.
//
// Writers: the device functions append to rec_log and update rec_state; tests write rec_control
// and call rec_reset between cases. Recording allocates nothing once the log exists, so tests can
// count heap allocations across frames.
#pragma once

#include <cstdint>

#include "platform/device/device.h"

enum class RecOp : uint8_t {
    system_create,        // result: 0 or GFX_ERR_NOT_AVAILABLE
    system_release,
    create_device,        // a = device type, b = behaviour flags; result
    device_release,
    render_state,         // a = state, b = value
    texture_stage_state,  // a = stage, b = type, c = value
    set_light,            // a = index (rec_state.light holds the record)
    light_enable,         // a = index, b = enable
    set_material,         // (rec_state.material holds the record)
    set_transform,        // a = which, matrix
    clear,                // a = flags, b = colour, depth in value_f, c = stencil
    begin_scene,
    end_scene,
    present,              // result
    reset,                // result, a = bindings still held when it was called (must be 0)
    set_texture,          // a = stage, object = texture (may be null)
    set_vertex_shader,    // a = fvf
    draw_primitive_up,    // a = primitive type, b = primitive count, c = stride, vertices
    draw_mesh_subset,     // object = mesh, a = subset
    read_frame,
    font_create,          // object = font (null on failure), result
    font_draw,            // object = font, text, rect, b = format, c = colour
    font_release,         // object = font
    mesh_gpu_release,     // object = mesh: the release hook ran for it
    texture_gpu_release,  // object = texture
    cooperative_level,    // result
    unbind_all,           // a = bindings held before it
};

const char* rec_op_name(RecOp op);

// A vertex of the 0x142 format as drawn.
struct RecVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

inline constexpr int REC_VERTICES_KEPT = 4;
inline constexpr int REC_TEXT_KEPT = 64;

struct RecCall {
    RecOp op;
    uint32_t a, b, c;
    float value_f;
    int32_t result;
    const void* object;
    GfxMatrix matrix;
    uint32_t vertex_count;                  // vertices drawn; the first REC_VERTICES_KEPT are kept
    RecVertex vertices[REC_VERTICES_KEPT];
    GfxRect rect;
    char text[REC_TEXT_KEPT];               // cut to fit, always terminated
};

struct RecLog {
    RecCall* calls;
    uint32_t count;
    uint32_t capacity;
    uint32_t dropped;          // calls that did not fit
    uint32_t double_releases;  // releases of an object already released (must stay 0)
};

extern RecLog rec_log;

struct RecControl {
    bool fail_system;            // graphics_system_create returns null
    uint32_t failing_attempts;   // bit k set: the k-th creation attempt (from 0) fails
    int32_t next_present_result; // returned by the next present, then back to GFX_OK
    // After a present that reports the device lost (or not reset), the cooperative level answers
    // GFX_ERR_DEVICE_LOST this many times, then GFX_ERR_DEVICE_NOT_RESET until a reset succeeds:
    // a loss that lasts that many frames.
    uint32_t lost_checks;
    int32_t reset_result;        // returned by every reset
    bool fail_font;              // text_font_create fails with GFX_ERR_INVALID_CALL
    // A present that reports the loss takes the device's GPU copies with it, as a browser takes
    // a WebGL context's objects: the reset after it makes them again.
    bool loss_takes_copies;
    const void* failing_upload;  // a texture or mesh whose copy cannot be made
    uint32_t display_format;     // format the display mode reports
};

extern RecControl rec_control;

// The device's current state as the calls left it: a copy of the front-end's mirror (light 0
// only), and before any device the state a device with a depth buffer starts in.
struct RecState {
    uint32_t render_state[256];
    uint32_t stage_state[32];
    Texture* texture;
    uint32_t fvf;
    GfxMatrix world, view, projection;
    GfxLight light;
    int32_t light_enabled;
    GfxMaterial material;
    GfxLogFont log_font;         // of the last font created
    int32_t in_scene;
    uint32_t creation_attempts;  // create_device calls so far
    int32_t live_systems, live_devices, live_fonts;
    // What the device holds through its bindings, as a driver does: the texture bound on stage
    // 0, the mesh whose buffers a draw left bound, the font whose vertex buffer its text left
    // bound. Only binding another object or unbind_all lets go of one.
    const void* bound_texture;
    const void* bound_mesh;
    const void* bound_font;
    int32_t lost;  // a present reported the loss and no reset has succeeded since
    uint32_t copies_made;  // GPU copies of textures and meshes made so far
};

extern RecState rec_state;

// Clears the log, the control and the state; the log holds `capacity` calls (made once and
// reused while the capacity does not change).
void rec_reset(uint32_t capacity = 16384);
// Clears the log only.
void rec_clear_log();

// Index of the first call with op at or after `from`, or -1.
int32_t rec_find(RecOp op, uint32_t from = 0);
// Number of calls with op.
uint32_t rec_count(RecOp op);
