// The overlay: what is drawn straight on the picture over the scene, placed in its pixels — text,
// the dark backdrop of a panel, and the measures the panels share. It draws through the device
// and the context's font and calls nothing else of gfx; the scene pass's 2D pass, the text line
// and the panels (gfx/help_panel.h, gfx/stats_panel.h) are built on it.
#pragma once

#include <cstdint>

// A panel: a dark backdrop, half a row of margin, its title, a quarter row under the title, its
// rows, half a row of margin. The font is 20 pixels tall and 12 wide.
inline constexpr int32_t PANEL_ROW_HEIGHT = 24;  // pixels
inline constexpr int32_t PANEL_MARGIN = PANEL_ROW_HEIGHT / 2;
inline constexpr int32_t PANEL_TITLE_HEIGHT = PANEL_ROW_HEIGHT + PANEL_ROW_HEIGHT / 4;
inline constexpr int32_t PANEL_TEXT_INDENT = 20;  // from the backdrop's left edge to the text
inline constexpr uint32_t PANEL_BACKDROP_COLOUR = 0xC0000000u;  // black, alpha 192
inline constexpr uint32_t PANEL_TITLE_COLOUR = 0xFFFFE080u;
inline constexpr uint32_t PANEL_TEXT_COLOUR = 0xFFFFFFFFu;

// The lower edge of a panel of `rows` rows whose backdrop starts at `top`.
constexpr int32_t panel_bottom(int32_t top, int rows) {
    return top + PANEL_MARGIN + PANEL_TITLE_HEIGHT + rows * PANEL_ROW_HEIGHT + PANEL_MARGIN;
}

// The 2D pass's state: every transform the identity (vertices are placed straight on the
// picture's -1..1 range), the depth test off, no face culled. Called once before everything the
// overlay draws, with lighting off, no texture bound and the scene's vertex format selected;
// overlay_end puts back the fixed depth test and cull mode. The transforms stay the identity:
// the frame render sets the camera's before each frame's scene.
void overlay_begin();
void overlay_end();
// The dark square under a panel, in pixels of the picture; between overlay_begin and overlay_end.
void draw_backdrop(int32_t left, int32_t top, int32_t right, int32_t bottom);
// Text in the rectangle (x, y)-(SCREEN_WIDTH, SCREEN_HEIGHT), top left; nothing when the font
// slot is empty. The device's text keeps its own state, so it may be drawn anywhere in a scene.
void draw_text(const char* text, int32_t x, int32_t y, uint32_t colour, int32_t font);
