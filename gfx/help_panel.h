// The help panel: every key and mouse action with what it does (the rows of the table of
// controls, core/control_table.h), over a dark square in the middle of the picture, in the
// program's font; and the hint that names its key in the first seconds of a run.
#pragma once

#include <cstdint>

// Shown at the bottom of the picture during the first HELP_HINT_FRAMES frames of a run (three
// seconds at 25 frames per second); the frame decides, the scene pass draws it.
inline constexpr const char* HELP_HINT = "press H to see the keys";
inline constexpr int32_t HELP_HINT_FRAMES = 75;

inline constexpr const char* HELP_TITLE = "keys and mouse (H hides this list)";
inline constexpr int32_t HELP_PANEL_LEFT = 30;
inline constexpr int32_t HELP_PANEL_TOP = 70;
inline constexpr int32_t HELP_PANEL_RIGHT = 790;
inline constexpr int32_t HELP_ROW_HEIGHT = 24;     // pixels; the font is 20 tall, 12 wide
// Both columns fit in the panel while inputs stay within 25 characters and effects within 34.
inline constexpr int HELP_INPUT_MAX_CHARS = 25;
inline constexpr int HELP_EFFECT_MAX_CHARS = 34;
inline constexpr int32_t HELP_EFFECT_X = 370;      // where the second column starts
inline constexpr uint32_t HELP_BACKDROP_COLOUR = 0xC0000000u;  // black, alpha 192
inline constexpr uint32_t HELP_TITLE_COLOUR = 0xFFFFE080u;
inline constexpr uint32_t HELP_TEXT_COLOUR = 0xFFFFFFFFu;

// The panel's lower edge in pixels: half a row of margin round the title, a quarter row under
// it, the rows, half a row. At 24 pixels a row, 19 rows end at 580, inside the 600 of the picture.
constexpr int32_t help_panel_bottom(int rows) {
    return HELP_PANEL_TOP + HELP_ROW_HEIGHT / 2 + HELP_ROW_HEIGHT + HELP_ROW_HEIGHT / 4 +
           rows * HELP_ROW_HEIGHT + HELP_ROW_HEIGHT / 2;
}

// Draws the panel; called by the scene pass last, with lighting off and no texture bound. Leaves
// the camera's matrices and the fixed state as it found them.
struct CameraState;
void draw_help_panel(const CameraState& camera);
// The dark square under a panel (pixels of the picture), drawn with every transform the identity
// and the depth test off; the camera's matrices and the fixed state are put back after it.
void draw_panel_backdrop(const CameraState& camera, int32_t left, int32_t top, int32_t right, int32_t bottom);
