/*
 * Lays out the stats panel from top to bottom: a table of labelled values is filled from the
 * frame's view, the backdrop and title are drawn, then one line per table row.
 */
#include "gfx/stats_panel.h"

#include <cstdio>

#include "gfx/frame_view.h"
#include "gfx/overlay.h"

void draw_stats_panel(const FrameView& view) {
    const StatsView& s = view.stats;
    // is_ms selects which of the two values is printed; the other is just a zero filler.
    struct Row {
        const char* label;
        bool is_ms;
        int32_t count;
        float ms;
    };
    // Table order is screen order. STATS_ROWS also sets the backdrop's height, so a row added here
    // needs the constant raised with it.
    const Row rows[STATS_ROWS] = {
        {"pool size", false, s.pool_size, 0.0f},
        {"live boxes", false, s.live, 0.0f},
        {"resting", false, s.resting, 0.0f},
        {"awake", false, s.awake, 0.0f},
        {"box pairs tested", false, s.pairs_tested, 0.0f},
        {"box pairs in contact", false, s.pairs_touching, 0.0f},
        {"corner sweeps", false, s.corner_sweeps, 0.0f},
        {"step, ms", true, 0, s.step_ms},
        {"drawing, ms", true, 0, s.draw_ms},
        {"whole frame, ms", true, 0, s.frame_ms},
    };
    // Drawn before any text, which would otherwise be covered.
    draw_backdrop(STATS_PANEL_LEFT, STATS_PANEL_TOP, STATS_PANEL_RIGHT, panel_bottom(STATS_PANEL_TOP, STATS_ROWS));
    const int32_t x = STATS_PANEL_LEFT + PANEL_TEXT_INDENT;
    int32_t y = STATS_PANEL_TOP + PANEL_MARGIN;
    draw_text(STATS_TITLE, x, y, PANEL_TITLE_COLOUR, 0);
    y += PANEL_TITLE_HEIGHT;
    char value[32];
    for (const Row& row : rows) {
        if (row.is_ms)
            std::snprintf(value, sizeof value, "%.2f", static_cast<double>(row.ms));
        else
            std::snprintf(value, sizeof value, "%d", static_cast<int>(row.count));
        draw_text(row.label, x, y, PANEL_TEXT_COLOUR, 0);
        draw_text(value, STATS_VALUE_X, y, PANEL_TEXT_COLOUR, 0);
        y += PANEL_ROW_HEIGHT;
    }
}
