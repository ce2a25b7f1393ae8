// The overlay's state, backdrops and text.

#include "gfx/overlay.h"

#include "core/screen.h"
#include "gfx/context.h"
#include "gfx/scene_vertex.h"

namespace {

// Pixel to the picture's -1..1 range, y up: with every transform the identity, vertices are
// placed straight on the picture.
float picture_x(int32_t x) { return 2.0f * static_cast<float>(x) / static_cast<float>(SCREEN_WIDTH) - 1.0f; }
// Pixel rows count downwards and the picture's y upwards, hence the flip: row 0 gives 1, row 300
// gives 0, row 600 gives -1.
float picture_y(int32_t y) { return 1.0f - 2.0f * static_cast<float>(y) / static_cast<float>(SCREEN_HEIGHT); }

}  // namespace

void overlay_begin() {
    GfxDevice* d = graphics.device;
    GfxMatrix identity;
    matrix_identity(&identity);
    device_set_transform(d, GFX_TS_WORLD, &identity);
    device_set_transform(d, GFX_TS_VIEW, &identity);
    device_set_transform(d, GFX_TS_PROJECTION, &identity);
    // Without the depth test the order of the calls decides what covers what, so a backdrop must
    // be drawn before its text.
    device_set_render_state(d, GFX_RS_ZENABLE, GFX_ZB_FALSE);
    device_set_render_state(d, GFX_RS_CULLMODE, GFX_CULL_NONE);
}

void overlay_end() {
    device_set_render_state(graphics.device, GFX_RS_CULLMODE, GFX_CULL_CCW);
    device_set_render_state(graphics.device, GFX_RS_ZENABLE, GFX_ZB_TRUE);
}

void draw_backdrop(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    const float l = picture_x(left), r = picture_x(right), t = picture_y(top), b = picture_y(bottom);
    const uint32_t c = PANEL_BACKDROP_COLOUR;
    const SceneVertex v[4] = {
        {l, t, 0.0f, c, 0.0f, 0.0f}, {r, t, 0.0f, c, 0.0f, 0.0f},
        {r, b, 0.0f, c, 0.0f, 0.0f}, {l, b, 0.0f, c, 0.0f, 0.0f},
    };
    // A fan of two triangles round the top left corner; the backdrop's alpha shows the scene
    // through only while blending is on, which is not set here.
    device_draw_primitive_up(graphics.device, GFX_PT_TRIANGLEFAN, 2, v, sizeof(SceneVertex));
}

void draw_text(const char* text, int32_t x, int32_t y, uint32_t colour, int32_t font) {
    if (font < 0 || font >= FONT_SLOTS || graphics.fonts[font] == nullptr) return;
    // The rectangle ends at the picture's corner, not at a panel's edge, so text too long for its
    // panel runs on past the backdrop.
    const GfxRect rect = {x, y, SCREEN_WIDTH, SCREEN_HEIGHT};
    text_font_draw(graphics.fonts[font], text, -1, &rect, 0, colour);
}
