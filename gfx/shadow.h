// Blob shadows: each box casts one along the light onto the terrain as a one-frame particle.
#pragma once

#include "physics/box.h"

inline constexpr float SHADOW_RAY_LENGTH = 5.0f;

void cast_box_shadow(const Box& box);
