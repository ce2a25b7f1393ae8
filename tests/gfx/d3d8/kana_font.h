// A TrueType font made in memory for the Direct3D 8 font tests: one fixed-pitch face, "Kana Only
// Test", that claims the Japanese code page and has a glyph (a plain box) for one kana only and
// none for any Latin character: the kind of face GDI may pick for a Japanese request whose face
// is missing, and that draws every letter as the same empty box.
#pragma once

#include <cstdint>
#include <vector>

inline constexpr const char* KANA_FONT_FACE = "Kana Only Test";

// The font file's bytes, ready for AddFontMemResourceEx.
std::vector<uint8_t> kana_only_font();
