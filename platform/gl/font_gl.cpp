// Text on the OpenGL device: the face found through fontconfig, its printable ASCII glyphs
// rasterised once by FreeType into one alpha texture, and each text drawn as textured quads in
// window pixels with the device's own state saved and restored around it.
//
// The face asked for by name ("MS Gothic" in Shift-JIS) is not on Linux; it is a fixed-pitch
// gothic, so fontconfig is asked for "monospace" at the record's weight (medium: DejaVu Sans Mono
// Book on a stock Debian machine, the nearest weight it has). When fontconfig finds nothing
// usable, DejaVu Sans Mono is opened from its usual path.

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gl/gl_device.h"

namespace {

constexpr int FIRST_CHAR = 32;
constexpr int LAST_CHAR = 126;
constexpr int GLYPHS = LAST_CHAR - FIRST_CHAR + 1;
constexpr const char* FALLBACK_FACE = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

struct Glyph {
    int16_t x, y, w, h;     // in the atlas
    int16_t left, top;      // bitmap offset from the pen: right, and up from the baseline
    int16_t advance;        // pixels
};

int fc_weight_of(int32_t weight) {
    if (weight <= 0) return FC_WEIGHT_REGULAR;
    if (weight < 350) return FC_WEIGHT_LIGHT;
    if (weight < 450) return FC_WEIGHT_REGULAR;
    if (weight < 550) return FC_WEIGHT_MEDIUM;
    if (weight < 650) return FC_WEIGHT_DEMIBOLD;
    return FC_WEIGHT_BOLD;
}

std::string match_face(const GfxLogFont& lf) {
    std::string file;
    if (!FcInit()) return file;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("monospace"));
    FcPatternAddInteger(pattern, FC_WEIGHT, fc_weight_of(lf.weight));
    FcPatternAddInteger(pattern, FC_SLANT, lf.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    if (match != nullptr) {
        FcChar8* path = nullptr;
        if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path != nullptr) {
            file = reinterpret_cast<const char*>(path);
        }
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    // The face is found once; fontconfig's configuration is not needed after that.
    FcFini();
    return file;
}

}  // namespace

struct GlFont final : GfxFont {
    GLuint texture;
    int atlas_width, atlas_height;
    int ascent;       // pixels from the cell's top to the baseline
    int cell_height;  // pixels
    Glyph glyphs[GLYPHS];

    int32_t draw(const char* text, int32_t count, const GfxRect& rect, uint32_t format, uint32_t colour) override;
    // The device's context takes the texture with it.
    void device_gone() override;
};

int32_t GlDevice::create_font(const GfxLogFont& log_font, GfxFont** font_out) {
    const GfxLogFont* lf = &log_font;
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        std::fprintf(stderr, "font: FreeType cannot start\n");
        return GFX_ERR_NOT_AVAILABLE;
    }
    FT_Face face = nullptr;
    std::string file = match_face(*lf);
    if (file.empty() || FT_New_Face(library, file.c_str(), 0, &face) != 0) {
        if (!file.empty()) std::fprintf(stderr, "font: %s cannot be opened, trying %s\n", file.c_str(), FALLBACK_FACE);
        file = FALLBACK_FACE;
        if (FT_New_Face(library, file.c_str(), 0, &face) != 0) {
            std::fprintf(stderr, "font: %s: cannot be opened; no monospace face found\n", FALLBACK_FACE);
            FT_Done_FreeType(library);
            return GFX_ERR_NOT_AVAILABLE;
        }
    }

    // A positive height is the cell height (ascent + descent as the face's Windows metrics give
    // them), a negative one the em height.
    const double upem = face->units_per_EM ? face->units_per_EM : 2048.0;
    double ascent_units = face->ascender, descent_units = -face->descender;
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        os2 != nullptr && os2->usWinAscent + os2->usWinDescent > 0) {
        ascent_units = os2->usWinAscent;
        descent_units = os2->usWinDescent;
    }
    double em_px;
    if (lf->height > 0) {
        em_px = lf->height * upem / (ascent_units + descent_units);
    } else {
        em_px = -lf->height;
    }
    FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(em_px * 64.0)), 72, 72);

    auto* font = new GlFont{};
    font->ascent = static_cast<int>(std::lround(ascent_units * em_px / upem));
    font->cell_height = lf->height > 0 ? lf->height
                                       : static_cast<int>(std::lround((ascent_units + descent_units) * em_px / upem));

    // Shelf packing into a 256-wide atlas; glyphs are rendered once to find their sizes, then
    // copied in.
    const int width = 256;
    std::vector<std::vector<uint8_t>> bitmaps(GLYPHS);
    int pen_x = 1, pen_y = 1, shelf = 0;
    for (int i = 0; i < GLYPHS; i++) {
        Glyph& g = font->glyphs[i];
        g = Glyph{};
        if (FT_Load_Char(face, static_cast<FT_ULong>(FIRST_CHAR + i), FT_LOAD_RENDER) != 0) continue;
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bm = slot->bitmap;
        g.advance = static_cast<int16_t>((slot->advance.x + 32) >> 6);
        g.left = static_cast<int16_t>(slot->bitmap_left);
        g.top = static_cast<int16_t>(slot->bitmap_top);
        g.w = static_cast<int16_t>(bm.width);
        g.h = static_cast<int16_t>(bm.rows);
        if (g.w == 0 || g.h == 0 || bm.pixel_mode != FT_PIXEL_MODE_GRAY) {
            g.w = g.h = 0;
            continue;
        }
        if (pen_x + g.w + 1 > width) {
            pen_x = 1;
            pen_y += shelf + 1;
            shelf = 0;
        }
        g.x = static_cast<int16_t>(pen_x);
        g.y = static_cast<int16_t>(pen_y);
        pen_x += g.w + 1;
        if (g.h > shelf) shelf = g.h;
        auto& pixels = bitmaps[static_cast<size_t>(i)];
        pixels.resize(static_cast<size_t>(g.w) * g.h);
        for (int r = 0; r < g.h; r++) {
            std::memcpy(&pixels[static_cast<size_t>(r) * g.w], bm.buffer + static_cast<ptrdiff_t>(r) * bm.pitch,
                        static_cast<size_t>(g.w));
        }
    }
    int height = 1;
    while (height < pen_y + shelf + 1) height *= 2;
    std::vector<uint8_t> atlas(static_cast<size_t>(width) * height, 0);
    for (int i = 0; i < GLYPHS; i++) {
        const Glyph& g = font->glyphs[i];
        const auto& pixels = bitmaps[static_cast<size_t>(i)];
        for (int r = 0; r < g.h; r++) {
            std::memcpy(&atlas[static_cast<size_t>(g.y + r) * width + g.x], &pixels[static_cast<size_t>(r) * g.w],
                        static_cast<size_t>(g.w));
        }
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);

    font->atlas_width = width;
    font->atlas_height = height;
    glPushAttrib(GL_TEXTURE_BIT);
    glGenTextures(1, &font->texture);
    glBindTexture(GL_TEXTURE_2D, font->texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA8, width, height, 0, GL_ALPHA, GL_UNSIGNED_BYTE, atlas.data());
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
        if (c < FIRST_CHAR || c > LAST_CHAR) c = '?';
        const Glyph& g = font->glyphs[c - FIRST_CHAR];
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
