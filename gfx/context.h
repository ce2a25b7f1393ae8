// The graphics context: graphics object, device, present parameters, texture table, the
// font and box models. Written by the device start-up and shut-down only (gfx/device.cpp);
// the scene pass reads it.
#pragma once

#include <cstdint>

#include "gfx/frame_view.h"
#include "platform/device/device.h"

struct Texture;
struct Mesh;

inline constexpr int TEXTURE_SLOTS = 2;
inline constexpr int FONT_SLOTS = 1;
inline constexpr int MODEL_SLOTS = 3;

struct GraphicsContext {
    GfxSystem* d3d;                               // the platform graphics object
    GfxDevice* device;                            // the device
    GfxPresentParams present_params;              // filled once at creation, reused by a reset
    bool device_lost;                             // a present found it lost: no drawing until reset
    Texture* texture_table[TEXTURE_SLOTS];        // 0 box texture, 1 shadow texture
    GfxFont* fonts[FONT_SLOTS];
    Mesh* box_meshes[MODEL_SLOTS];
    uint32_t box_material_counts[MODEL_SLOTS];
};

extern GraphicsContext graphics;

// Start-up and shut-down of the graphics half (gfx/device.cpp). Each returns as the device's
// family does: graphics_create 1 / 0 (the failure already shown with show_message); font_create
// and box_model_load the platform's result code (negative on failure, the slot stays empty).
int graphics_create();
void graphics_release();
int font_create(int slot, int height);
void font_release();
// The one material of terrain and boxes, set at start-up; highlighted adds the glow of a box
// held by the mouse (the scene pass sets it around that box and back after).
void set_scene_material(bool highlighted);
int box_model_load(const char* path, int slot);
void box_models_release();
// One frame of world: camera matrices, clear, scene pass, present, lost-device reset
// (gfx/render.cpp), with what view says besides the world. While the device is lost and cannot
// be reset yet, a frame draws nothing and returns 1 (the run goes on); the reset is tried once
// the device says it may be. 0 only when a reset failed (the failure already shown with
// show_message): the run must end.
struct World;
int render_frame(const World& world, const FrameView& view);

// Writes the last rendered frame (SCREEN_WIDTH x SCREEN_HEIGHT, top row first) as a PNG; 1 on success, 0 with the
// cause on stderr. Called by the shell at exit when a screenshot was asked for.
int save_screenshot(const char* path);
