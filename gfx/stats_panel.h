// The stats panel (F4): what the last box step did and what the last frame cost, over a dark
// square at the right of the picture, in the program's font, like the help panel.
#pragma once

#include <cstdint>

struct CameraState;
struct FrameView;

inline constexpr const char* STATS_TITLE = "stats (F4 hides them)";
inline constexpr int32_t STATS_PANEL_LEFT = 420;
inline constexpr int32_t STATS_PANEL_TOP = 70;
inline constexpr int32_t STATS_PANEL_RIGHT = 790;
inline constexpr int32_t STATS_VALUE_X = 700;  // where the values start

// Draws the panel from view.stats; called by the scene pass with lighting off and no texture
// bound, before the help panel (which covers it). Leaves the camera's matrices and the fixed
// state as it found them.
void draw_stats_panel(const CameraState& camera, const FrameView& view);
