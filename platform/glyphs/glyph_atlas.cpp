// The glyph atlas: fontconfig's face lookup and FreeType's rendering, shared by the OpenGL
// device's text and the atlas tool of the browser build.
#include "platform/glyphs/glyph_atlas.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>
#include <cstdio>
#include <cstring>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace {

// Translates the record's weight, on the scale where 400 is normal and 700 bold, to fontconfig's
// own constants, which are numbered differently. The cuts lie midway between hundreds, so 500
// falls in 450 to 549 and gives medium, while anything from 650 up is bold. Zero or less counts as
// regular, not light.
int fc_weight_of(int weight) {
    if (weight <= 0) return FC_WEIGHT_REGULAR;
    if (weight < 350) return FC_WEIGHT_LIGHT;
    if (weight < 450) return FC_WEIGHT_REGULAR;
    if (weight < 550) return FC_WEIGHT_MEDIUM;
    if (weight < 650) return FC_WEIGHT_DEMIBOLD;
    return FC_WEIGHT_BOLD;
}

}  // namespace

std::string glyph_atlas_match_face(int weight, bool italic) {
    std::string file;
    if (FcInit()) {
        FcPattern* pattern = FcPatternCreate();
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("monospace"));
        FcPatternAddInteger(pattern, FC_WEIGHT, fc_weight_of(weight));
        FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        // "monospace" is an alias, not a real family: the configuration's rules turn it into
        // installed names, and the default substitution fills the properties left unset. Both have
        // to run before the match, or it would compare against an incomplete pattern.
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(nullptr, pattern, &result);
        if (match != nullptr) {
            FcChar8* path = nullptr;
            // The path belongs to the match pattern, so it is copied into the string before the
            // pattern is destroyed.
            if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path != nullptr) {
                file = reinterpret_cast<const char*>(path);
            }
            FcPatternDestroy(match);
        }
        FcPatternDestroy(pattern);
        // The face is found once; fontconfig's configuration is not needed after that.
        FcFini();
    }
    return file.empty() ? std::string(ATLAS_FALLBACK_FACE) : file;
}

bool glyph_atlas_render(const std::string& face_path, int height, GlyphAtlas& atlas, std::string& error) {
    // Checked before FreeType is started, so there is nothing to release on this return. Both 512
    // and -512 pass; zero would give an em of no size.
    if (height == 0 || height > 512 || height < -512) {
        error = "height " + std::to_string(height) + " is 0 or beyond 512 either way";
        return false;
    }
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        error = "FreeType cannot start";
        return false;
    }
    FT_Face face = nullptr;
    if (FT_New_Face(library, face_path.c_str(), 0, &face) != 0) {
        FT_Done_FreeType(library);
        error = face_path + ": cannot be opened as a face";
        return false;
    }
    // A positive height is the cell height, ascent + descent as the face's Windows metrics give
    // them (its typographic ones when it has none), and the em is scaled to fit it; a negative
    // one is the em height.
    const double upem = face->units_per_EM ? face->units_per_EM : 2048.0;
    // FreeType gives the descender as negative below the baseline; negated, both values are
    // distances that can be added. The Windows descent further down is already positive and is
    // taken as it is.
    double ascent_units = face->ascender, descent_units = -face->descender;
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        os2 != nullptr && os2->usWinAscent + os2->usWinDescent > 0) {
        ascent_units = os2->usWinAscent;
        descent_units = os2->usWinDescent;
    }
    // For example, with 2048 units per em, ascent 1900 and descent 500, height 16 gives an em of
    // 16 * 2048 / 2400 = 13.65 pixels, while height -16 gives an em of exactly 16.
    const double em_px = height > 0 ? height * upem / (ascent_units + descent_units) : -height;
    // The size is in 64ths of a point, and at 72 dpi a point is one pixel, so 13.65 pixels go in
    // as 874. A width of 0 means the same as the height.
    FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(em_px * 64.0)), 72, 72);

    // The caller's atlas is first touched here, after the last failing return, so a failed call
    // leaves it as it was.
    atlas = GlyphAtlas{};
    const size_t slash = face_path.find_last_of('/');
    atlas.face = slash == std::string::npos ? face_path : face_path.substr(slash + 1);
    // A positive height is kept exactly, free of rounding. With the metrics above, -16 gives 2400
    // * 16 / 2048 = 18.75, so a cell of 19.
    atlas.cell_height =
        height > 0 ? height : static_cast<int>(std::lround((ascent_units + descent_units) * em_px / upem));
    atlas.ascent = static_cast<int>(std::lround(ascent_units * em_px / upem));
    atlas.width = ATLAS_WIDTH;

    // Shelves: each glyph right of the last with one pixel between, a new shelf when the row is
    // full; rendered once to learn the sizes, then copied in.
    std::vector<std::vector<uint8_t>> bitmaps(ATLAS_GLYPHS);
    // Starting at 1 leaves the empty border on the left and top; shelf is the height of the
    // tallest glyph in the current row.
    int pen_x = 1, pen_y = 1, shelf = 0;
    for (int i = 0; i < ATLAS_GLYPHS; i++) {
        AtlasGlyph& g = atlas.glyphs[i];
        // A character that fails to load keeps its zeroed entry: no ink and no advance.
        if (FT_Load_Char(face, static_cast<FT_ULong>(ATLAS_FIRST_CHAR + i), FT_LOAD_RENDER) != 0) continue;
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bm = slot->bitmap;
        // The advance is in 64ths of a pixel and is rounded to the nearest: 608 (9.5 pixels)
        // becomes 10, 607 becomes 9.
        g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
        g.left = slot->bitmap_left;
        g.top = slot->bitmap_top;
        g.w = static_cast<int>(bm.width);
        g.h = static_cast<int>(bm.rows);
        // A bitmap that is not 8-bit grey can't be copied as coverage bytes, so it is treated as
        // having no ink. The advance set above stays, so the text keeps its spacing.
        if (g.w == 0 || g.h == 0 || bm.pixel_mode != FT_PIXEL_MODE_GRAY) {
            g.w = g.h = 0;
            continue;
        }
        // The extra 1 keeps the last column empty: at pen_x 250 a glyph 5 wide fits, one 6 wide
        // starts a new shelf.
        if (pen_x + g.w + 1 > ATLAS_WIDTH) {
            pen_x = 1;
            pen_y += shelf + 1;
            shelf = 0;
        }
        g.x = pen_x;
        g.y = pen_y;
        pen_x += g.w + 1;
        if (g.h > shelf) shelf = g.h;
        auto& pixels = bitmaps[static_cast<size_t>(i)];
        pixels.resize(static_cast<size_t>(g.w) * g.h);
        // The next load overwrites the face's glyph slot, so the pixels are copied out now. They
        // go row by row because the pitch between FreeType's rows can differ from the width.
        for (int r = 0; r < g.h; r++) {
            std::memcpy(&pixels[static_cast<size_t>(r) * g.w], bm.buffer + static_cast<ptrdiff_t>(r) * bm.pitch,
                        static_cast<size_t>(g.w));
        }
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);

    // The needed height, with one empty row under the last shelf, is known only after packing:
    // pen_y 40 and shelf 12 need 53 rows, so 64.
    atlas.height = 1;
    while (atlas.height < pen_y + shelf + 1) atlas.height *= 2;
    // Zero filling makes the gaps between glyphs transparent; glyphs without ink have h = 0 and
    // copy nothing.
    atlas.alpha.assign(static_cast<size_t>(atlas.width) * atlas.height, 0);
    for (int i = 0; i < ATLAS_GLYPHS; i++) {
        const AtlasGlyph& g = atlas.glyphs[i];
        const auto& pixels = bitmaps[static_cast<size_t>(i)];
        for (int r = 0; r < g.h; r++) {
            std::memcpy(&atlas.alpha[static_cast<size_t>(g.y + r) * atlas.width + g.x],
                        &pixels[static_cast<size_t>(r) * g.w], static_cast<size_t>(g.w));
        }
    }
    return true;
}

std::string glyph_atlas_metrics(const GlyphAtlas& atlas) {
    std::string text = "stakovin glyph atlas 1\n";
    char line[160];
    // The face name has no bounded length, so it is appended directly instead of going through the
    // fixed line buffer, which would cut it.
    text += "face " + atlas.face + "\n";
    std::snprintf(line, sizeof line, "atlas %d %d\ncell %d\nascent %d\nglyphs %d %d\n", atlas.width, atlas.height,
                  atlas.cell_height, atlas.ascent, ATLAS_FIRST_CHAR, ATLAS_LAST_CHAR);
    text += line;
    for (int i = 0; i < ATLAS_GLYPHS; i++) {
        const AtlasGlyph& g = atlas.glyphs[i];
        std::snprintf(line, sizeof line, "glyph %d %d %d %d %d %d %d %d\n", ATLAS_FIRST_CHAR + i, g.x, g.y, g.w, g.h,
                      g.left, g.top, g.advance);
        text += line;
    }
    return text;
}

bool glyph_atlas_write(const GlyphAtlas& atlas, const std::string& folder, const std::string& name, std::string& error) {
    const std::string base = (folder.empty() ? std::string(".") : folder) + "/" + name;
    // A default-constructed atlas has zero sizes that agree with its empty vector, hence the
    // separate test for empty. The size has to match because the PNG writer reads width * height
    // bytes.
    if (atlas.alpha.size() != static_cast<size_t>(atlas.width) * atlas.height || atlas.alpha.empty()) {
        error = "the atlas has no pixels";
        return false;
    }
    if (!stbi_write_png((base + ".png").c_str(), atlas.width, atlas.height, 1, atlas.alpha.data(), atlas.width)) {
        error = base + ".png: cannot be written";
        return false;
    }
    const std::string text = glyph_atlas_metrics(atlas);
    std::FILE* f = std::fopen((base + ".txt").c_str(), "wb");
    // Closing counts as part of the write: buffered text may reach the disk only then, and a full
    // disk can show up there first.
    if (f == nullptr || std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fclose(f) != 0) {
        error = base + ".txt: cannot be written";
        return false;
    }
    return true;
}
