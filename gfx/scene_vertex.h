// The one vertex drawn from memory: particle squares, box wireframe lines and the overlay's
// backdrops. Position, ARGB colour (alpha on top), texture coordinates: the device's
// fixed-function format XYZ | DIFFUSE | TEX1.
#pragma once

#include <cstdint>

#include "platform/device/device.h"

struct SceneVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(SceneVertex) == 24, "SceneVertex is a 24-byte hardware format");

inline constexpr uint32_t SCENE_VERTEX_FORMAT = GFX_FVF_XYZ | GFX_FVF_DIFFUSE | GFX_FVF_TEX1;
static_assert(SCENE_VERTEX_FORMAT == 0x142, "the scene's vertex format is the family's 0x142");
