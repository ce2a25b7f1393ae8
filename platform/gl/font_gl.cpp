// Text on the OpenGL device: the face found through fontconfig, its printable ASCII glyphs
// rasterised once by FreeType into one alpha texture (platform/glyphs, which also makes the
// browser build's atlases), and each text drawn as textured quads in window pixels with the
// device's own state saved and restored around it.
//
// The face asked for by name ("MS Gothic" in Shift-JIS) is not on Linux; it is a fixed-pitch
// gothic, so fontconfig is asked for "monospace" at the record's weight (medium: DejaVu Sans Mono
// Book on a stock Debian machine, the nearest weight it has). When fontconfig finds nothing
// usable, DejaVu Sans Mono is opened from its usual path.

#include <cstdio>
#include <string>

#include "platform/gl/gl_device.h"
#include "platform/glyphs/glyph_atlas.h"

struct GlFont final : GfxFont {
    GLuint texture;
    int atlas_width, atlas_height;
    int ascent;       // pixels from the cell's top to the baseline
    int cell_height;  // pixels
    AtlasGlyph glyphs[ATLAS_GLYPHS];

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
    font->ascent = atlas.ascent;
    font->cell_height = atlas.cell_height;
    font->atlas_width = atlas.width;
    font->atlas_height = atlas.height;
    for (int i = 0; i < ATLAS_GLYPHS; i++) font->glyphs[i] = atlas.glyphs[i];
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

    const float iw = 1.0f / static_cast<float>(font->atlas_width);
    const float ih = 1.0f / static_cast<float>(font->atlas_height);
    const bool clip = (format & GFX_DT_NOCLIP) == 0;
    int pen_x = rect->left;
    const int baseline = rect->top + font->ascent;
    glBegin(GL_QUADS);
    for (int32_t i = 0; count < 0 ? text[i] != '\0' : i < count; i++) {
        int c = static_cast<unsigned char>(text[i]);
        if (c < ATLAS_FIRST_CHAR || c > ATLAS_LAST_CHAR) c = '?';
        const AtlasGlyph& g = font->glyphs[c - ATLAS_FIRST_CHAR];
        // Clipped to the rectangle a whole character at a time.
        if (clip && pen_x + g.advance > rect->right) break;
        if (g.w > 0) {
            const float x0 = static_cast<float>(pen_x + g.left), y0 = static_cast<float>(baseline - g.top);
            const float x1 = x0 + g.w, y1 = y0 + g.h;
            const float u0 = g.x * iw, v0 = g.y * ih, u1 = (g.x + g.w) * iw, v1 = (g.y + g.h) * ih;
            glTexCoord2f(u0, v0); glVertex2f(x0, y0);
            glTexCoord2f(u1, v0); glVertex2f(x1, y0);
            glTexCoord2f(u1, v1); glVertex2f(x1, y1);
            glTexCoord2f(u0, v1); glVertex2f(x0, y1);
        }
        pen_x += g.advance;
    }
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
