// The glyph atlas the browser build draws its text from (tools/make_glyph_atlas): the same bytes
// on every run, every glyph inside the atlas and apart from the others, each glyph's pixels
// those FreeType renders for it, and the files written readable back as the atlas.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <stb/stb_image.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "platform/glyphs/glyph_atlas.h"

namespace {

// Height the atlas is rendered at; the 'M' advance is later held between a third of it and all of
// it, which in whole numbers means 7 to 19.
constexpr int PROGRAM_TEXT_HEIGHT = 20;

class GlyphAtlasTest : public ::testing::Test {
protected:
    // A skip or a failed assertion here keeps the test body from running, so the tests below can
    // index the atlas without checking that it was rendered.
    void SetUp() override {
        if (!std::filesystem::exists(ATLAS_FALLBACK_FACE)) GTEST_SKIP() << ATLAS_FALLBACK_FACE << " is not installed";
        std::string error;
        ASSERT_TRUE(glyph_atlas_render(ATLAS_FALLBACK_FACE, PROGRAM_TEXT_HEIGHT, atlas, error)) << error;
    }
    GlyphAtlas atlas;
};

TEST_F(GlyphAtlasTest, SameBytesEveryRun) {
    GlyphAtlas again;
    std::string error;
    ASSERT_TRUE(glyph_atlas_render(ATLAS_FALLBACK_FACE, PROGRAM_TEXT_HEIGHT, again, error)) << error;
    EXPECT_TRUE(again.alpha == atlas.alpha);
    EXPECT_EQ(glyph_atlas_metrics(again), glyph_atlas_metrics(atlas));
}

TEST_F(GlyphAtlasTest, GlyphsLieInsideTheAtlasAndApart) {
    EXPECT_EQ(atlas.width, ATLAS_WIDTH);
    // Clearing the lowest set bit leaves zero for a power of two: 128 & 127 is 0, while 96 & 95 is
    // 64.
    EXPECT_EQ(atlas.height & (atlas.height - 1), 0) << "height " << atlas.height << " is not a power of two";
    // Every pixel belongs to at most one glyph's rectangle: mark them and look for a second claim.
    std::vector<int> owner(atlas.alpha.size(), -1);
    for (int i = 0; i < ATLAS_GLYPHS; i++) {
        const AtlasGlyph& g = atlas.glyphs[i];
        const char c = char(ATLAS_FIRST_CHAR + i);
        if (c == ' ') {
            EXPECT_EQ(g.w * g.h, 0) << "the space has ink";
            continue;
        }
        ASSERT_GT(g.w * g.h, 0) << "'" << c << "' has no ink";
        // At least one pixel stays free between a glyph and each atlas edge: a 10-wide glyph in a
        // 256-wide atlas may start at 1 to 245. These are assertions because the loops below index
        // owner with these numbers.
        ASSERT_GE(g.x, 1) << c;
        ASSERT_GE(g.y, 1) << c;
        ASSERT_LE(g.x + g.w + 1, atlas.width) << c;
        ASSERT_LE(g.y + g.h + 1, atlas.height) << c;
        for (int y = g.y; y < g.y + g.h; y++) {
            for (int x = g.x; x < g.x + g.w; x++) {
                int& o = owner[size_t(y) * atlas.width + x];
                EXPECT_EQ(o, -1) << "'" << c << "' overlaps '" << char(ATLAS_FIRST_CHAR + o) << "' at " << x << "," << y;
                o = i;
            }
        }
    }
    // Coverage outside every rectangle would be drawn as a smudge beside some character.
    for (size_t p = 0; p < atlas.alpha.size(); p++) {
        if (owner[p] == -1) {
            ASSERT_EQ(atlas.alpha[p], 0) << "ink outside every glyph at pixel " << p;
        }
    }
}

TEST_F(GlyphAtlasTest, EachGlyphIsWhatFreeTypeRendersAtTheCellSize) {
    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face = nullptr;
    ASSERT_EQ(FT_New_Face(library, ATLAS_FALLBACK_FACE, 0, &face), 0);
    // A monospace face: every glyph advances alike, and the cell holds the ascent above the
    // baseline and what the lowest glyph reaches below it.
    const int advance = atlas.glyphs['M' - ATLAS_FIRST_CHAR].advance;
    EXPECT_GT(advance, PROGRAM_TEXT_HEIGHT / 3);
    EXPECT_LT(advance, PROGRAM_TEXT_HEIGHT);
    int lowest = 0, highest = 0;
    for (const char c : std::string("Ag|_,M~")) {
        const AtlasGlyph& g = atlas.glyphs[c - ATLAS_FIRST_CHAR];
        EXPECT_EQ(g.advance, advance) << c;
        // top counts the rows from the baseline up, so h - top is what hangs below: 12 rows with
        // top 9 leave 3. A glyph that ends above the baseline gives a negative number, which the
        // starting 0 outlasts.
        lowest = std::max(lowest, g.h - g.top);
        highest = std::max(highest, g.top);
    }
    EXPECT_LE(highest, atlas.ascent);
    EXPECT_LE(lowest, atlas.cell_height - atlas.ascent);
    // Rendered again on its own at the atlas's size (the 'M' fixes it: its advance is the em
    // scaled), each glyph's pixels are its rectangle's.
    bool sized = false;
    // Sizes are in 64ths of a point and at 72 dpi a point is one pixel, so this tries 1 to 40
    // pixels in steps of 1/64. The loop ends before another size is set, so the face stays at the
    // matching one for the comparisons below.
    for (int em64 = 64; em64 <= 64 * 40 && !sized; em64++) {
        FT_Set_Char_Size(face, 0, em64, 72, 72);
        ASSERT_EQ(FT_Load_Char(face, 'M', FT_LOAD_RENDER), 0);
        const AtlasGlyph& m = atlas.glyphs['M' - ATLAS_FIRST_CHAR];
        // The advance is in 64ths too; adding 32 before the shift rounds to the nearest pixel, so
        // 740 becomes 12.
        sized = int(face->glyph->bitmap.width) == m.w && int(face->glyph->bitmap.rows) == m.h &&
                face->glyph->bitmap_top == m.top && ((face->glyph->advance.x + 32) >> 6) == advance;
    }
    ASSERT_TRUE(sized) << "no size renders 'M' as the atlas has it";
    for (int i = 1; i < ATLAS_GLYPHS; i++) {
        const AtlasGlyph& g = atlas.glyphs[i];
        ASSERT_EQ(FT_Load_Char(face, FT_ULong(ATLAS_FIRST_CHAR + i), FT_LOAD_RENDER), 0);
        const FT_Bitmap& bm = face->glyph->bitmap;
        // Sizes are asserted first since the pixel loops read both buffers by g.w and g.h.
        ASSERT_EQ(int(bm.width), g.w) << char(ATLAS_FIRST_CHAR + i);
        ASSERT_EQ(int(bm.rows), g.h) << char(ATLAS_FIRST_CHAR + i);
        EXPECT_EQ(face->glyph->bitmap_left, g.left) << char(ATLAS_FIRST_CHAR + i);
        for (int y = 0; y < g.h; y++) {
            for (int x = 0; x < g.w; x++) {
                // The two images have different strides: rows in the atlas are atlas.width apart,
                // rows in FreeType's bitmap pitch bytes apart, which can exceed its width.
                ASSERT_EQ(atlas.alpha[size_t(g.y + y) * atlas.width + g.x + x], bm.buffer[y * bm.pitch + x])
                    << "'" << char(ATLAS_FIRST_CHAR + i) << "' at " << x << "," << y;
            }
        }
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

TEST_F(GlyphAtlasTest, WrittenFilesReadBackAsTheAtlas) {
    // The process id keeps test processes running at the same time out of each other's folder.
    const auto folder = std::filesystem::temp_directory_path() / ("glyph_atlas_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::string error;
    ASSERT_TRUE(glyph_atlas_write(atlas, folder.string(), "glyphs", error)) << error;

    int w = 0, h = 0, channels = 0;
    std::ifstream png(folder / "glyphs.png", std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(png)), std::istreambuf_iterator<char>());
    // The final 0 asks for the channels as stored, so the check for 1 tells that the file is plain
    // grey and one byte per pixel.
    unsigned char* pixels = stbi_load_from_memory(bytes.data(), int(bytes.size()), &w, &h, &channels, 0);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(channels, 1);
    ASSERT_EQ(w, atlas.width);
    ASSERT_EQ(h, atlas.height);
    EXPECT_EQ(std::memcmp(pixels, atlas.alpha.data(), atlas.alpha.size()), 0);
    stbi_image_free(pixels);

    std::ifstream text(folder / "glyphs.txt");
    std::string line;
    ASSERT_TRUE(std::getline(text, line));
    EXPECT_EQ(line, "stakovin glyph atlas 1");
    int glyph_lines = 0;
    while (std::getline(text, line)) {
        std::istringstream in(line);
        std::string key;
        in >> key;
        if (key != "glyph") continue;
        int code = 0;
        AtlasGlyph g{};
        in >> code >> g.x >> g.y >> g.w >> g.h >> g.left >> g.top >> g.advance;
        // Reaching the end of the line while reading the last number sets eof but not fail, so
        // fail means a missing or malformed field.
        ASSERT_FALSE(in.fail()) << line;
        // Checked before code is used as an index.
        ASSERT_GE(code, ATLAS_FIRST_CHAR);
        ASSERT_LE(code, ATLAS_LAST_CHAR);
        const AtlasGlyph& want = atlas.glyphs[code - ATLAS_FIRST_CHAR];
        EXPECT_EQ(std::make_tuple(g.x, g.y, g.w, g.h, g.left, g.top, g.advance),
                  std::make_tuple(want.x, want.y, want.w, want.h, want.left, want.top, want.advance))
            << line;
        glyph_lines++;
    }
    // Without this count a file holding no glyph lines would pass.
    EXPECT_EQ(glyph_lines, ATLAS_GLYPHS);
    std::filesystem::remove_all(folder);
}

// Uses no fixture, so it also runs where the face is not installed.
TEST(GlyphAtlas, RefusesWhatCannotBeRendered) {
    GlyphAtlas atlas;
    std::string error;
    EXPECT_FALSE(glyph_atlas_render("/nonexistent/face.ttf", PROGRAM_TEXT_HEIGHT, atlas, error));
    EXPECT_NE(error.find("/nonexistent/face.ttf"), std::string::npos) << error;
    EXPECT_FALSE(glyph_atlas_render(ATLAS_FALLBACK_FACE, 0, atlas, error));
}

}  // namespace
