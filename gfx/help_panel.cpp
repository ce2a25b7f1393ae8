/*
 * Draws the help panel in pixel coordinates: the dark square first, then the title and the rows of
 * CONTROL_TABLE over it. The square borrows the device's transforms, depth test and culling, and
 * puts them back before the text is drawn.
 */
#include "gfx/help_panel.h"

#include "core/control_table.h"
#include "core/screen.h"
#include "gfx/context.h"
#include "gfx/particle_draw.h"
#include "gfx/render.h"
#include "gfx/scene.h"

namespace {

// Pixel to the picture's -1..1 range, y up: with every transform the identity, vertices are
// placed straight on the picture.
float picture_x(int32_t x) { return 2.0f * static_cast<float>(x) / static_cast<float>(SCREEN_WIDTH) - 1.0f; }
// At height 600, pixel 0 gives 1, 300 gives 0 and 600 gives -1.
float picture_y(int32_t y) { return 1.0f - 2.0f * static_cast<float>(y) / static_cast<float>(SCREEN_HEIGHT); }

}  // namespace

void draw_panel_backdrop(const CameraState& camera, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    GfxDevice* d = graphics.device;
    GfxMatrix identity;
    matrix_identity(&identity);
    device_set_transform(d, GFX_TS_WORLD, &identity);
    device_set_transform(d, GFX_TS_VIEW, &identity);
    device_set_transform(d, GFX_TS_PROJECTION, &identity);
    // Without the depth test the square covers the scene whatever depths are stored.
    device_set_render_state(d, GFX_RS_ZENABLE, GFX_ZB_FALSE);
    device_set_render_state(d, GFX_RS_CULLMODE, GFX_CULL_NONE);
    const float l = picture_x(left), r = picture_x(right), t = picture_y(top), b = picture_y(bottom);
    const uint32_t c = HELP_BACKDROP_COLOUR;
    const SceneVertex v[4] = {
        {l, t, 0.0f, c, 0.0f, 0.0f}, {r, t, 0.0f, c, 0.0f, 0.0f},
        {r, b, 0.0f, c, 0.0f, 0.0f}, {l, b, 0.0f, c, 0.0f, 0.0f},
    };
    // The fan's two triangles share the first corner, so the corners must follow the outline in
    // order.
    device_draw_primitive_up(d, GFX_PT_TRIANGLEFAN, 2, v, sizeof(SceneVertex));
    // Written back as the values set_fixed_state uses, not read from the device: a change there is
    // needed here too.
    device_set_render_state(d, GFX_RS_CULLMODE, GFX_CULL_CCW);
    device_set_render_state(d, GFX_RS_ZENABLE, GFX_ZB_TRUE);
    set_camera_matrices(camera);
}

static_assert(help_panel_bottom(CONTROL_ROW_COUNT) <= SCREEN_HEIGHT,
              "the help panel's rows run off the picture: fewer rows or a smaller row height");

void draw_help_panel(const CameraState& camera) {
    // Half a row of margin round the title, a quarter row under it, the rows, half a row.
    const int32_t margin = HELP_ROW_HEIGHT / 2;
    const int32_t title_height = HELP_ROW_HEIGHT + HELP_ROW_HEIGHT / 4;
    const int32_t bottom = help_panel_bottom(CONTROL_ROW_COUNT);
    draw_panel_backdrop(camera, HELP_PANEL_LEFT, HELP_PANEL_TOP, HELP_PANEL_RIGHT, bottom);
    const int32_t x = HELP_PANEL_LEFT + 20;
    // Follows the same sum as help_panel_bottom: title at 82, first row at 112, seventeenth at
    // 496, bottom edge at 532.
    int32_t y = HELP_PANEL_TOP + margin;
    draw_text(HELP_TITLE, x, y, HELP_TITLE_COLOUR, 0);
    y += title_height;
    for (const ControlRow& row : CONTROL_TABLE) {
        draw_text(row.input, x, y, HELP_TEXT_COLOUR, 0);
        draw_text(row.effect, HELP_EFFECT_X, y, HELP_TEXT_COLOUR, 0);
        y += HELP_ROW_HEIGHT;
    }
}
