/*
 * Lays out a fixed table of counters and timings from the frame's view as label and value pairs.
 * The backdrop is drawn first, then the title and rows over it, with one y position moving down
 * the panel. Row height and colours are shared with the help panel.
 */
#include "gfx/stats_panel.h"

#include <cstdio>

#include "gfx/frame_view.h"
#include "gfx/help_panel.h"
#include "gfx/scene.h"

namespace {

// Must match the initialiser below: a larger number would leave rows with a null label.
constexpr int STATS_ROWS = 10;

}  // namespace

void draw_stats_panel(const CameraState& camera, const FrameView& view) {
    const StatsView& s = view.stats;
    struct Row {
        const char* label;
        // Chooses which of the two numbers is printed; the other is just a zero filler.
        bool is_ms;
        int32_t count;
        float ms;
    };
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
    // The help panel's measures: half a row of margin, the title, the rows, half a row.
    const int32_t margin = HELP_ROW_HEIGHT / 2;
    const int32_t title_height = HELP_ROW_HEIGHT + HELP_ROW_HEIGHT / 4;
    // Mirrors the steps of y below, plus the closing margin, so the backdrop ends half a row under
    // the last line.
    const int32_t bottom = STATS_PANEL_TOP + margin + title_height + STATS_ROWS * HELP_ROW_HEIGHT + margin;
    draw_panel_backdrop(camera, STATS_PANEL_LEFT, STATS_PANEL_TOP, STATS_PANEL_RIGHT, bottom);
    const int32_t x = STATS_PANEL_LEFT + 20;
    int32_t y = STATS_PANEL_TOP + margin;
    draw_text(STATS_TITLE, x, y, HELP_TITLE_COLOUR, 0);
    y += title_height;
    char value[32];
    for (const Row& row : rows) {
        if (row.is_ms)
            std::snprintf(value, sizeof value, "%.2f", static_cast<double>(row.ms));
        else
            std::snprintf(value, sizeof value, "%d", static_cast<int>(row.count));
        draw_text(row.label, x, y, HELP_TEXT_COLOUR, 0);
        draw_text(value, STATS_VALUE_X, y, HELP_TEXT_COLOUR, 0);
        y += HELP_ROW_HEIGHT;
    }
}
