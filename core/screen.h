// The picture: the main window's client area and the back buffer are this size, in pixels.
#pragma once

#include <cstdint>

inline constexpr int32_t SCREEN_WIDTH = 800;
inline constexpr int32_t SCREEN_HEIGHT = 600;
