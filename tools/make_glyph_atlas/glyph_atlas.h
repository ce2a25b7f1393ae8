// The glyph atlas of the program's text, made at build time for the browser build, which has no
// FreeType or fontconfig: the printable ASCII glyphs of the face the Linux build draws with
// (fontconfig's "monospace" of medium weight, DejaVu Sans Mono Book on a stock Debian machine),
// rendered by FreeType at the same size and packed the same way as the OpenGL device does it
// (platform/gl/font_gl.cpp): shelves in a 256-wide alpha atlas, one empty pixel around each.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline constexpr int ATLAS_FIRST_CHAR = 32;
inline constexpr int ATLAS_LAST_CHAR = 126;
inline constexpr int ATLAS_GLYPHS = ATLAS_LAST_CHAR - ATLAS_FIRST_CHAR + 1;
inline constexpr int ATLAS_WIDTH = 256;
inline constexpr const char* ATLAS_FALLBACK_FACE = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

struct AtlasGlyph {
    int x, y, w, h;   // in the atlas, pixels; w = h = 0 for a glyph with no ink (the space)
    int left, top;    // bitmap offset from the pen: right, and up from the baseline
    int advance;      // pixels
};

struct GlyphAtlas {
    std::string face;            // the face file's name, without its folder
    int cell_height = 0;         // pixels: the font's height as the program asks for it
    int ascent = 0;              // pixels from the cell's top to the baseline
    int width = 0, height = 0;   // of the atlas; height a power of two
    std::vector<uint8_t> alpha;  // width * height coverage, row by row from the top
    AtlasGlyph glyphs[ATLAS_GLYPHS] = {};
};

// The face fontconfig picks for "monospace" at the given weight (400 normal, 500 medium), or
// the fallback path when it picks none.
std::string glyph_atlas_match_face(int weight);

// Renders the atlas from the face file at a positive cell height (as the program's text asks:
// ascent + descent of the face's Windows metrics). False with the cause in error.
bool glyph_atlas_render(const std::string& face_path, int cell_height, GlyphAtlas& atlas, std::string& error);

// The metrics as text: a header line, the face, the sizes, then one line per glyph
// ("glyph CODE x y w h left top advance").
std::string glyph_atlas_metrics(const GlyphAtlas& atlas);

// Writes name.png (8-bit grey: the coverage) and name.txt (the metrics) into folder.
bool glyph_atlas_write(const GlyphAtlas& atlas, const std::string& folder, const std::string& name, std::string& error);
