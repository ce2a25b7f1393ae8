// The graphics context: the graphics system, the device, the present parameters, the texture
// table, the font and the box models. Written by start-up and shut-down only (gfx/startup.h);
// the frame render and the scene pass read it.
#pragma once

#include <cstdint>

#include "platform/device/device.h"

struct Texture;
struct Mesh;

inline constexpr int TEXTURE_SLOTS = 2;
inline constexpr int FONT_SLOTS = 1;
inline constexpr int MODEL_SLOTS = 3;

struct GraphicsContext {
    GfxSystem* system;                            // the platform's graphics system
    GfxDevice* device;                            // the device
    GfxPresentParams present_params;              // filled once at creation, reused by a reset
    bool device_lost;                             // a present found it lost: no drawing until reset
    Texture* texture_table[TEXTURE_SLOTS];        // 0 box texture, 1 shadow texture
    GfxFont* fonts[FONT_SLOTS];
    Mesh* box_meshes[MODEL_SLOTS];
    uint32_t box_material_counts[MODEL_SLOTS];
};

extern GraphicsContext graphics;
