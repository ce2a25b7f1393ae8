/*
 * Draws the help panel straight from the table of controls, so a row added there appears here by
 * itself.
 */
#include "gfx/help_panel.h"

#include "core/control_table.h"
#include "core/screen.h"
#include "gfx/overlay.h"

// With the table's 17 rows the edge is 70 + 12 + 30 + 17 * 24 + 12 = 532, within 600.
static_assert(help_panel_bottom(CONTROL_ROW_COUNT) <= SCREEN_HEIGHT,
              "the help panel's rows run off the picture: fewer rows or a smaller row height");

void draw_help_panel() {
    draw_backdrop(HELP_PANEL_LEFT, HELP_PANEL_TOP, HELP_PANEL_RIGHT, help_panel_bottom(CONTROL_ROW_COUNT));
    const int32_t x = HELP_PANEL_LEFT + PANEL_TEXT_INDENT;
    int32_t y = HELP_PANEL_TOP + PANEL_MARGIN;
    draw_text(HELP_TITLE, x, y, PANEL_TITLE_COLOUR, 0);
    y += PANEL_TITLE_HEIGHT;
    for (const ControlRow& row : CONTROL_TABLE) {
        draw_text(row.input, x, y, PANEL_TEXT_COLOUR, 0);
        draw_text(row.effect, HELP_EFFECT_X, y, PANEL_TEXT_COLOUR, 0);
        y += PANEL_ROW_HEIGHT;
    }
}
