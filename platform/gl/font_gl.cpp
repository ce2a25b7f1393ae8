// Text on the OpenGL device: the face found through fontconfig, its printable ASCII glyphs
// rasterised once by FreeType into one alpha texture (platform/glyphs, which also makes the
// browser build's atlases), and each text laid out into quads as the WebGL font lays it out
// (platform/glcommon/text_layout.h), drawn in window pixels with the device's own state saved and
// restored around it.
//
// The face asked for by name ("MS Gothic" in Shift-JIS) is not on Linux; it is a fixed-pitch
// gothic, so fontconfig is asked for "monospace" at the record's weight (medium: DejaVu Sans Mono
// Book on a stock Debian machine, the nearest weight it has). When fontconfig finds nothing
// usable, DejaVu Sans Mono is opened from its usual path.

#include <cstdio>
#include <string>

#include "platform/gl/gl_device.h"
#include "platform/glcommon/text_layout.h"
#include "platform/glyphs/glyph_atlas.h"

static_assert(ATLAS_FIRST_CHAR == GLC_FIRST_CHAR && ATLAS_LAST_CHAR == GLC_LAST_CHAR, "one character range");

struct GlFont final : GfxFont {
    GLuint texture;
    int cell_height;  // pixels
    GlcTextFace face;

    int32_t draw(const char* text, int32_t count, const GfxRect& rect, uint32_t format, uint32_t colour) override;
    // The device's context takes the texture with it.
    void device_gone() override;
};

int32_t GlDevice::create_font(const GfxLogFont& log_font, GfxFont** font_out) {
    GlyphAtlas atlas;
    std::string error;
    const std::string file = glyph_atlas_match_face(log_font.weight, log_font.italic != 0);
    if (!glyph_atlas_render(file, log_font.height, atlas, error)) {
        if (file == ATLAS_FALLBACK_FACE) {
            std::fprintf(stderr, "font: %s; no monospace face found\n", error.c_str());
            return GFX_ERR_NOT_AVAILABLE;
        }
        std::fprintf(stderr, "font: %s, trying %s\n", error.c_str(), ATLAS_FALLBACK_FACE);
        if (!glyph_atlas_render(ATLAS_FALLBACK_FACE, log_font.height, atlas, error)) {
            std::fprintf(stderr, "font: %s; no monospace face found\n", error.c_str());
            return GFX_ERR_NOT_AVAILABLE;
        }
    }

    auto* font = new GlFont{};
    font->cell_height = atlas.cell_height;
    font->face.ascent = atlas.ascent;
    font->face.atlas_width = atlas.width;
    font->face.atlas_height = atlas.height;
    for (int i = 0; i < ATLAS_GLYPHS; i++) {
        const AtlasGlyph& g = atlas.glyphs[i];
        font->face.glyphs[i] = GlcGlyph{g.x, g.y, g.w, g.h, g.left, g.top, g.advance};
    }
    glPushAttrib(GL_TEXTURE_BIT);
    glGenTextures(1, &font->texture);
    glBindTexture(GL_TEXTURE_2D, font->texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA8, atlas.width, atlas.height, 0, GL_ALPHA, GL_UNSIGNED_BYTE,
                 atlas.alpha.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPopAttrib();
    *font_out = font;
    return GFX_OK;
}

int32_t GlFont::draw(const char* text, int32_t count, const GfxRect& r, uint32_t format, uint32_t colour) {
    const GfxRect* rect = &r;
    const GlFont* font = this;
    const GfxDevice* d = device;
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // Window pixels, y down; with the zero-to-one depth range z = 0 stays inside the clip volume.
    glOrtho(0.0, static_cast<double>(d->params.back_buffer_width), static_cast<double>(d->params.back_buffer_height),
            0.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.0f);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, font->texture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glColor4ub(static_cast<GLubyte>(colour >> 16), static_cast<GLubyte>(colour >> 8), static_cast<GLubyte>(colour),
               static_cast<GLubyte>(colour >> 24));

    glBegin(GL_QUADS);
    glc_layout_text(font->face, text, count, *rect, format, [](const GlcQuad& q) {
        glTexCoord2f(q.u0, q.v0); glVertex2f(q.x0, q.y0);
        glTexCoord2f(q.u1, q.v0); glVertex2f(q.x1, q.y0);
        glTexCoord2f(q.u1, q.v1); glVertex2f(q.x1, q.y1);
        glTexCoord2f(q.u0, q.v1); glVertex2f(q.x0, q.y1);
    });
    glEnd();

    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopAttrib();
    return font->cell_height;
}

void GlFont::device_gone() {
    if (texture) glDeleteTextures(1, &texture);
    texture = 0;
}
