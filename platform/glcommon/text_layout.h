// Text laid out into quads from a glyph atlas, for the OpenGL and WebGL fonts: both draw the
// printable ASCII glyphs of one coverage atlas (platform/glyphs makes it, at run time on Linux
// and at build time for the browser) as one textured quad per inked character, in window pixels.
#pragma once

#include <cstdint>

#include "platform/device/device.h"

inline constexpr int GLC_FIRST_CHAR = 32;
inline constexpr int GLC_LAST_CHAR = 126;
inline constexpr int GLC_GLYPHS = GLC_LAST_CHAR - GLC_FIRST_CHAR + 1;

struct GlcGlyph {
    int x, y, w, h;   // in the atlas, pixels; w = 0 for a glyph with no ink (the space)
    int left, top;    // bitmap offset from the pen: right, and up from the baseline
    int advance;      // pixels
};

struct GlcTextFace {
    int atlas_width, atlas_height;
    int ascent;  // pixels from the cell's top to the baseline
    GlcGlyph glyphs[GLC_GLYPHS];
};

// One character's quad: window pixels (y down) and atlas coordinates (0..1, v down).
struct GlcQuad {
    float x0, y0, x1, y1;
    float u0, v0, u1, v1;
};

// Lays out count characters of text (up to the terminating zero when count is negative) from
// the top left of rect, calling emit(const GlcQuad&) for each character with ink. Characters
// outside 32..126 are drawn as '?'. Unless format holds GFX_DT_NOCLIP, the text stops before the
// first character whose advance would pass the rect's right edge (whole characters only).
template <typename Emit>
void glc_layout_text(const GlcTextFace& face, const char* text, int32_t count, const GfxRect& rect, uint32_t format,
                     Emit&& emit) {
    const float iw = 1.0f / static_cast<float>(face.atlas_width);
    const float ih = 1.0f / static_cast<float>(face.atlas_height);
    const bool clip = (format & GFX_DT_NOCLIP) == 0;
    int pen_x = rect.left;
    const int baseline = rect.top + face.ascent;
    for (int32_t i = 0; count < 0 ? text[i] != '\0' : i < count; i++) {
        int c = static_cast<unsigned char>(text[i]);
        if (c < GLC_FIRST_CHAR || c > GLC_LAST_CHAR) c = '?';
        const GlcGlyph& g = face.glyphs[c - GLC_FIRST_CHAR];
        if (clip && pen_x + g.advance > rect.right) break;
        if (g.w > 0) {
            GlcQuad q;
            q.x0 = static_cast<float>(pen_x + g.left);
            q.y0 = static_cast<float>(baseline - g.top);
            q.x1 = q.x0 + static_cast<float>(g.w);
            q.y1 = q.y0 + static_cast<float>(g.h);
            q.u0 = static_cast<float>(g.x) * iw;
            q.v0 = static_cast<float>(g.y) * ih;
            q.u1 = static_cast<float>(g.x + g.w) * iw;
            q.v1 = static_cast<float>(g.y + g.h) * ih;
            emit(q);
        }
        pen_x += g.advance;
    }
}
