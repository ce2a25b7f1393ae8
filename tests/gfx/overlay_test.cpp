// What the scene pass draws over the scene: the help panel and its hint, "paused", and the glow
// of the box the mouse holds.
#include <cstring>
#include <string>
#include <vector>

#include "gfx/help_panel.h"
#include "gfx/render.h"
#include "gfx/scene.h"
#include "play/grab.h"
#include "play/help.h"
#include "tests/gfx/gfx_fixture.h"

namespace {

class Overlay : public GfxTest {
protected:
    void SetUp() override {
        GfxTest::SetUp();
        help_visible = false;
        world().paused = false;
        grab_release(world());
    }
    void TearDown() override {
        help_visible = false;
        world().paused = false;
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
    frame_clock.frame_number = 1000;
    help_visible = true;
    render_frame(world());

    std::vector<std::string> expected = {"0fps / 0ms @10,10", "0.000000 @300,10",
                                         std::string(HELP_TITLE) + " @50,83"};
    int y = 83 + 32;
    for (const ControlHelp& c : control_help) {
        expected.push_back(std::string(c.input) + " @50," + std::to_string(y));
        expected.push_back(std::string(c.effect) + " @370," + std::to_string(y));
        y += HELP_ROW_HEIGHT;
    }
    EXPECT_EQ(texts(), expected);
    // The panel's square: drawn straight on the picture, over the scene, before its texts.
    const RecCall& square = rec_log.calls[rec_find(RecOp::draw_primitive_up)];
    EXPECT_EQ(square.a, GFX_PT_TRIANGLEFAN);
    EXPECT_EQ(square.vertices[0].colour, HELP_BACKDROP_COLOUR);
    EXPECT_FLOAT_EQ(square.vertices[0].x, 30.0f / 400.0f - 1.0f);
    EXPECT_FLOAT_EQ(square.vertices[0].y, 1.0f - 70.0f / 300.0f);
    EXPECT_LT(&square, calls_of(RecOp::font_draw)[2]);
    // The fixed state and the camera are as they were for the next frame's drawing.
    EXPECT_EQ(rec_state.render_state[GFX_RS_CULLMODE], GFX_CULL_CCW);
    EXPECT_EQ(rec_state.render_state[GFX_RS_ZENABLE], GFX_ZB_TRUE);
    GfxMatrix view, projection;
    camera_matrices(world().camera, view, projection);
    EXPECT_EQ(std::memcmp(&rec_state.view, &view, sizeof view), 0);
    EXPECT_EQ(std::memcmp(&rec_state.projection, &projection, sizeof projection), 0);
}

TEST_F(Overlay, EveryHelpRowFitsThePanel) {
    // The font is 12 pixels wide: each column ends inside the panel.
    for (const ControlHelp& c : control_help) {
        SCOPED_TRACE(c.input);
        EXPECT_LE(static_cast<int>(std::strlen(c.input)), HELP_INPUT_MAX_CHARS);
        EXPECT_LE(static_cast<int>(std::strlen(c.effect)), HELP_EFFECT_MAX_CHARS);
    }
    EXPECT_LE(50 + 12 * HELP_INPUT_MAX_CHARS, HELP_EFFECT_X);
    EXPECT_LE(HELP_EFFECT_X + 12 * HELP_EFFECT_MAX_CHARS, HELP_PANEL_RIGHT);
}

TEST_F(Overlay, HintForTheFirstSecondsPausedWordAndNothingElse) {
    struct {
        int32_t frame;
        bool paused, help;
        std::vector<std::string> extra;  // after the text line
    } cases[] = {
        {0, false, false, {"press H to see the keys @10,570"}},
        {HELP_HINT_FRAMES - 1, false, false, {"press H to see the keys @10,570"}},
        {HELP_HINT_FRAMES, false, false, {}},
        {HELP_HINT_FRAMES, true, false, {"paused @500,10"}},
        {3, true, false, {"paused @500,10", "press H to see the keys @10,570"}},
    };
    create_all();
    make_pool_with_boxes({{0, 1, 0}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame);
        frame_clock.frame_number = c.frame;
        world().paused = c.paused;
        help_visible = c.help;
        rec_clear_log();
        draw_scene_pass(world());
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

}  // namespace
