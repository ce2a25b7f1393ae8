// The glyph atlas of the program's text: the printable ASCII glyphs of a face rendered by
// FreeType and packed in shelves in a 256-wide coverage image, one empty pixel around each. The
// OpenGL device (platform/gl/font_gl.cpp) makes one when a font is created; the browser build,
// which has no FreeType or fontconfig, gets them made at build time by tools/make_glyph_atlas.
// The face is the one fontconfig gives for "monospace" at the asked weight (medium: DejaVu Sans
// Mono Book on a stock Debian machine, the nearest weight it has).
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
    int cell_height = 0;         // pixels: ascent + descent, the height a line of text takes
    int ascent = 0;              // pixels from the cell's top to the baseline
    int width = 0, height = 0;   // of the atlas; height a power of two
    std::vector<uint8_t> alpha;  // width * height coverage, row by row from the top
    AtlasGlyph glyphs[ATLAS_GLYPHS] = {};
};

// The face fontconfig picks for "monospace" at the given weight (400 normal, 500 medium, 700
// bold; 0 normal) and slant, or the fallback path when it picks none.
std::string glyph_atlas_match_face(int weight, bool italic = false);

// Renders the atlas from the face file at a height as a font record gives it: positive, the cell
// height (ascent + descent of the face's Windows metrics, as the program's text asks); negative,
// the em height. At most 512 pixels either way. False with the cause in error.
bool glyph_atlas_render(const std::string& face_path, int height, GlyphAtlas& atlas, std::string& error);

// The metrics as text: a header line, the face, the sizes, then one line per glyph
// ("glyph CODE x y w h left top advance").
std::string glyph_atlas_metrics(const GlyphAtlas& atlas);

// Writes name.png (8-bit grey: the coverage) and name.txt (the metrics) into folder.
bool glyph_atlas_write(const GlyphAtlas& atlas, const std::string& folder, const std::string& name, std::string& error);
