// The stats panel (F4): what the last box step did and what the last frame cost, over a dark
// square at the right of the picture, in the program's font, laid out as every panel is
// (gfx/overlay.h).
#pragma once

#include <cstdint>

struct FrameView;

inline constexpr const char* STATS_TITLE = "stats (F4 hides them)";
inline constexpr int32_t STATS_PANEL_LEFT = 420;
inline constexpr int32_t STATS_PANEL_TOP = 70;
inline constexpr int32_t STATS_PANEL_RIGHT = 790;
inline constexpr int32_t STATS_VALUE_X = 700;  // where the values start
inline constexpr int STATS_ROWS = 10;

// Draws the panel from view.stats in the scene pass's 2D pass (gfx/overlay.h), before the help
// panel (which covers it).
void draw_stats_panel(const FrameView& view);
