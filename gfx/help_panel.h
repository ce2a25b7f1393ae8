// The help panel: every key and mouse action with what it does (the rows of the table of
// controls, core/control_table.h), over a dark square in the middle of the picture, in the
// program's font; and the hint that names its key in the first seconds of a run.
#pragma once

#include <cstdint>

#include "gfx/overlay.h"

// Shown at the bottom of the picture during the first HELP_HINT_FRAMES frames of a run (three
// seconds at 25 frames per second); the frame decides, the scene pass draws it.
inline constexpr const char* HELP_HINT = "press H to see the keys";
inline constexpr int32_t HELP_HINT_FRAMES = 75;

inline constexpr const char* HELP_TITLE = "keys and mouse (H hides this list)";
inline constexpr int32_t HELP_PANEL_LEFT = 30;
inline constexpr int32_t HELP_PANEL_TOP = 70;
inline constexpr int32_t HELP_PANEL_RIGHT = 790;
// Both columns fit in the panel while inputs stay within 25 characters and effects within 34.
inline constexpr int HELP_INPUT_MAX_CHARS = 25;
inline constexpr int HELP_EFFECT_MAX_CHARS = 34;
inline constexpr int32_t HELP_EFFECT_X = 370;      // where the second column starts

// The panel's lower edge in pixels. At 24 pixels a row, 19 rows end at 580, inside the 600 of
// the picture.
constexpr int32_t help_panel_bottom(int rows) { return panel_bottom(HELP_PANEL_TOP, rows); }

// Draws the panel in the scene pass's 2D pass (gfx/overlay.h), last, over the stats panel.
void draw_help_panel();
