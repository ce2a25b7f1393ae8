// What the scene pass draws over the scene from the frame's view: the help panel and its hint,
// "paused", the rate of time, the message line, and the glow of the box the mouse holds; and nothing it was not told to draw.
#include <cstring>
#include <string>
#include <vector>

#include "app/input_read.h"
#include "core/control_table.h"
#include "gfx/help_panel.h"
#include "gfx/render.h"
#include "gfx/scene.h"
#include "gfx/stats_panel.h"
#include "play/grab.h"
#include "tests/gfx/gfx_fixture.h"

namespace {

// A view with the text line's player speed and nothing over the scene.
FrameView plain_view() {
    FrameView view = {};
    view.speed_shown = true;
    return view;
}

class Overlay : public GfxTest {
protected:
    void SetUp() override {
        GfxTest::SetUp();
        grab_release(world());
    }
    void TearDown() override {
        grab_release(world());
        GfxTest::TearDown();
    }
    // The texts of the log as "text @x,y".
    std::vector<std::string> texts() {
        std::vector<std::string> out;
        for (const RecCall* c : calls_of(RecOp::font_draw))
            out.push_back(std::string(c->text) + " @" + std::to_string(c->rect.left) + "," +
                          std::to_string(c->rect.top));
        return out;
    }
};

TEST_F(Overlay, HelpPanelListsEveryControlInTwoColumnsOverADarkSquare) {
    create_all();
    make_pool_with_boxes({{0, 1, 0}});
    FrameView shown = plain_view();
    shown.help_visible = true;
    shown.help_hint = true;  // the panel stands in for its hint
    render_frame(world(), shown);

    std::vector<std::string> expected = {"0fps / 0ms @10,10", "0.000000 @300,10",
                                         std::string(HELP_TITLE) + " @50,82"};
    int y = 82 + 30;
    for (const ControlRow& c : CONTROL_TABLE) {
        expected.push_back(std::string(c.input) + " @50," + std::to_string(y));
        expected.push_back(std::string(c.effect) + " @370," + std::to_string(y));
        y += PANEL_ROW_HEIGHT;
    }
    EXPECT_EQ(texts(), expected);
    // The panel's square: drawn straight on the picture, over the scene, before its texts.
    const RecCall& square = rec_log.calls[rec_find(RecOp::draw_primitive_up)];
    EXPECT_EQ(square.a, GFX_PT_TRIANGLEFAN);
    EXPECT_EQ(square.vertices[0].colour, PANEL_BACKDROP_COLOUR);
    EXPECT_FLOAT_EQ(square.vertices[0].x, 30.0f / 400.0f - 1.0f);
    EXPECT_FLOAT_EQ(square.vertices[0].y, 1.0f - 70.0f / 300.0f);
    EXPECT_LT(&square, calls_of(RecOp::font_draw)[2]);
    // The square holds the last row and ends inside the picture.
    const float last_row_bottom = 1.0f - 2.0f * static_cast<float>(y) / 600.0f;
    EXPECT_LE(square.vertices[2].y, last_row_bottom);
    EXPECT_GE(square.vertices[2].y, -1.0f);
    // The fixed state is back for the next frame's drawing.
    EXPECT_EQ(rec_state.render_state[GFX_RS_CULLMODE], GFX_CULL_CCW);
    EXPECT_EQ(rec_state.render_state[GFX_RS_ZENABLE], GFX_ZB_TRUE);
}

TEST_F(Overlay, EveryHelpRowFitsThePanel) {
    // The font is 12 pixels wide: each column ends inside the panel.
    for (const ControlRow& c : CONTROL_TABLE) {
        SCOPED_TRACE(c.input);
        EXPECT_LE(static_cast<int>(std::strlen(c.input)), HELP_INPUT_MAX_CHARS);
        EXPECT_LE(static_cast<int>(std::strlen(c.effect)), HELP_EFFECT_MAX_CHARS);
    }
    EXPECT_LE(50 + 12 * HELP_INPUT_MAX_CHARS, HELP_EFFECT_X);
    EXPECT_LE(HELP_EFFECT_X + 12 * HELP_EFFECT_MAX_CHARS, HELP_PANEL_RIGHT);
}

TEST_F(Overlay, HintPausedWordRateMessageAndNothingElse) {
    struct {
        const char* name;
        bool hint, paused;
        int32_t time_rate;
        const char* message;
        std::vector<std::string> extra;  // after the text line
    } cases[] = {
        {"hint", true, false, 0, nullptr, {"press H to see the keys @10,570"}},
        {"nothing", false, false, 0, nullptr, {}},
        {"paused", false, true, 0, nullptr, {"paused @500,10"}},
        {"paused with the hint", true, true, 0, nullptr, {"paused @500,10", "press H to see the keys @10,570"}},
        {"fast", false, false, 2, nullptr, {"time x4 @600,10"}},
        {"slow and paused", false, true, -1, nullptr, {"paused @500,10", "time x1/2 @600,10"}},
        {"slowest", false, false, -2, nullptr, {"time x1/4 @600,10"}},
        {"a message", false, false, 1, "pool full (25 boxes)",
         {"time x2 @600,10", "pool full (25 boxes) @10,36"}},
    };
    create_all();
    make_pool_with_boxes({{0, 1, 0}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FrameView view = plain_view();
        view.help_hint = c.hint;
        view.paused = c.paused;
        view.time_rate = c.time_rate;
        view.message = c.message;
        rec_clear_log();
        draw_scene_pass(world(), view);
        std::vector<std::string> expected = {"0fps / 0ms @10,10", "0.000000 @300,10"};
        expected.insert(expected.end(), c.extra.begin(), c.extra.end());
        EXPECT_EQ(texts(), expected);
    }
}

TEST_F(Overlay, HeldBoxIsDrawnWithTheGlowAndTheMaterialPutBack) {
    create_all();
    make_pool_with_boxes({{0, 1, 0}, {3, 1, 0}, {6, 1, 0}});
    world().grab.box = 1;
    draw_boxes(world());
    const std::vector<std::string> expected = {
        "world", "texture boxtex", "subset box 0", "subset box 1",
        "set_material",
        "world", "texture boxtex", "subset box 0", "subset box 1",
        "set_material",
        "world", "texture boxtex", "subset box 0", "subset box 1",
    };
    EXPECT_EQ(described_log(), expected);
    EXPECT_EQ(rec_state.material.emissive.r, 0.0f);  // the scene's own material again
    grab_release(world());
    rec_clear_log();
    draw_boxes(world());
    EXPECT_EQ(rec_count(RecOp::set_material), 0u);
}

// F4's panel: the figures of the view in their rows over a dark square at the right, the ms to
// two decimals; and the line that names a missing data file under the text line. Neither is
// drawn unless the view asks.
TEST_F(Overlay, StatsPanelAndMissingFileLine) {
    create_all();
    make_pool_with_boxes({{0, 1, 0}});
    FrameView view = plain_view();
    view.stats = {25, 12, 5, 7, 31, 9, 56, 0.25f, 3.5f, 4.0f};
    const std::vector<std::string> values = {"25", "12", "5", "7", "31", "9", "56", "0.25", "3.50", "4.00"};

    rec_clear_log();
    draw_scene_pass(world(), view);
    EXPECT_EQ(texts().size(), 2u);  // the text line alone

    view.stats_visible = true;
    view.missing_file = "somewhere/test_map0.x";
    rec_clear_log();
    draw_scene_pass(world(), view);
    const std::vector<std::string> drawn = texts();
    ASSERT_EQ(drawn.size(), 2u + 1u + 1u + 2u * values.size());
    EXPECT_EQ(drawn[2], "missing: somewhere/test_map0.x @10," + std::to_string(MISSING_FILE_Y));
    // Laid out as the help panel: half a row of margin, the title, a quarter row, the rows.
    const int title_y = STATS_PANEL_TOP + PANEL_ROW_HEIGHT / 2;
    EXPECT_EQ(drawn[3], std::string(STATS_TITLE) + " @" + std::to_string(STATS_PANEL_LEFT + 20) + "," +
                            std::to_string(title_y));
    int y = title_y + PANEL_ROW_HEIGHT + PANEL_ROW_HEIGHT / 4;
    for (size_t r = 0; r < values.size(); ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(drawn[5 + 2 * r], values[r] + " @" + std::to_string(STATS_VALUE_X) + "," + std::to_string(y));
        y += PANEL_ROW_HEIGHT;
    }
    const RecCall& square = rec_log.calls[rec_find(RecOp::draw_primitive_up)];
    EXPECT_FLOAT_EQ(square.vertices[0].x, 2.0f * STATS_PANEL_LEFT / 800.0f - 1.0f);
    EXPECT_EQ(rec_state.render_state[GFX_RS_ZENABLE], GFX_ZB_TRUE);
}

// The stats panel is hidden and shown by the key of its row, which the title names.
TEST_F(Overlay, StatsTitleNamesItsKey) {
    const std::string key = control_row(ControlAction::stats).input;
    EXPECT_NE(std::string(STATS_TITLE).find(key + " hides"), std::string::npos) << STATS_TITLE;
}

// The hint names the key of the help row, whatever that key is.
TEST_F(Overlay, HintNamesTheHelpKeyOfTheTable) {
    const std::string key = control_row(ControlAction::help).input;
    EXPECT_NE(std::string(HELP_HINT).find("press " + key + " "), std::string::npos) << HELP_HINT;
    EXPECT_NE(std::string(HELP_TITLE).find(key + " hides"), std::string::npos) << HELP_TITLE;
}

// The picture follows the view alone: keys down in the snapshot (Shift, H, P) draw nothing of
// their own, and the frame's flags do not leak in.
TEST_F(Overlay, KeysDownDrawNothingTheViewDoesNotSay) {
    create_all();
    make_pool_with_boxes({{0, 1, 0}});
    for (int key : {control_key(ControlAction::wireframes), control_key(ControlAction::help),
                    control_key(ControlAction::pause)})
        platform_input_set_key(key, true);
    read_keyboard(input);
    read_keyboard(input);
    FrameView view = plain_view();
    view.fps = 7;
    view.update_ms = 2;
    view.player_speed = 0.5f;
    draw_scene_pass(world(), view);
    EXPECT_EQ(rec_count(RecOp::draw_mesh_subset), 2u);      // the box as its mesh
    EXPECT_EQ(rec_count(RecOp::draw_primitive_up), 0u);     // no wireframe, no panel
    EXPECT_EQ(texts(), (std::vector<std::string>{"7fps / 2ms @10,10", "0.500000 @300,10"}));

    // No player box to show: the speed is left out.
    view.speed_shown = false;
    rec_clear_log();
    draw_scene_pass(world(), view);
    EXPECT_EQ(texts(), (std::vector<std::string>{"7fps / 2ms @10,10"}));
}

}  // namespace
