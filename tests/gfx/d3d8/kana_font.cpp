// The font file of kana_font.h, table by table (big-endian, each table 4-byte aligned). Units
// per em 1000, ascent 800 and descent 200, so a font asked for 20 pixels has 20-pixel cells.

#include "tests/gfx/d3d8/kana_font.h"

#include <string>
#include <utility>

namespace {

struct Bytes {
    std::vector<uint8_t> b;
    void u8(uint32_t v) { b.push_back(static_cast<uint8_t>(v)); }
    void u16(uint32_t v) {
        u8(v >> 8);
        u8(v);
    }
    void u32(uint32_t v) {
        u16(v >> 16);
        u16(v);
    }
    void s16(int v) { u16(static_cast<uint16_t>(static_cast<int16_t>(v))); }
};

constexpr uint32_t KANA = 0x3042;  // HIRAGANA LETTER A, the one character with a glyph
constexpr uint32_t UNITS = 1000, ASCENT = 800, DESCENT = 200, ADVANCE = 600;

Bytes head() {
    Bytes t;
    t.u32(0x00010000);
    t.u32(0x00010000);  // revision
    t.u32(0);           // checksum adjustment, unchecked
    t.u32(0x5F0F3CF5);
    t.u16(0x000B);  // baseline at 0, left side bearing at 0, integer scaling
    t.u16(UNITS);
    for (int i = 0; i < 4; i++) t.u32(0);  // created, modified
    t.s16(100), t.s16(0), t.s16(500), t.s16(700);
    t.u16(0);   // style
    t.u16(8);   // smallest readable size
    t.s16(2);   // direction hint
    t.s16(0);   // short offsets in loca
    t.s16(0);
    return t;
}

Bytes hhea() {
    Bytes t;
    t.u32(0x00010000);
    t.s16(ASCENT), t.s16(-static_cast<int>(DESCENT)), t.s16(0);
    t.u16(ADVANCE);
    t.s16(100), t.s16(100), t.s16(500);  // bearings, extent
    t.s16(1), t.s16(0), t.s16(0);        // caret
    for (int i = 0; i < 4; i++) t.s16(0);
    t.s16(0);
    t.u16(2);  // metrics for both glyphs
    return t;
}

Bytes maxp() {
    Bytes t;
    t.u32(0x00010000);
    t.u16(2);  // glyphs
    t.u16(4), t.u16(1), t.u16(0), t.u16(0), t.u16(2);
    for (int i = 0; i < 8; i++) t.u16(0);
    return t;
}

Bytes hmtx() {
    Bytes t;
    for (int g = 0; g < 2; g++) t.u16(ADVANCE), t.s16(100);
    return t;
}

// Both glyphs (the missing-glyph one and the kana's) are the same box.
Bytes glyf() {
    Bytes t;
    for (int g = 0; g < 2; g++) {
        t.s16(1);
        t.s16(100), t.s16(0), t.s16(500), t.s16(700);
        t.u16(3);  // last point of the contour
        t.u16(0);  // no instructions
        for (int i = 0; i < 4; i++) t.u8(0x01);  // on the curve, 16-bit deltas
        for (int dx : {100, 0, 400, 0}) t.s16(dx);
        for (int dy : {0, 700, 0, -700}) t.s16(dy);
    }
    return t;
}

Bytes loca(size_t glyf_size) {
    Bytes t;
    t.u16(0), t.u16(static_cast<uint32_t>(glyf_size / 4)), t.u16(static_cast<uint32_t>(glyf_size / 2));
    return t;
}

// Windows Unicode, format 4: the kana to glyph 1, and the closing segment.
Bytes cmap() {
    Bytes t;
    t.u16(0), t.u16(1);
    t.u16(3), t.u16(1), t.u32(12);
    t.u16(4), t.u16(32), t.u16(0);
    t.u16(4), t.u16(4), t.u16(1), t.u16(0);  // two segments
    t.u16(KANA), t.u16(0xFFFF);
    t.u16(0);
    t.u16(KANA), t.u16(0xFFFF);
    t.u16((1u - KANA) & 0xFFFFu), t.u16(1);
    t.u16(0), t.u16(0);
    return t;
}

Bytes name() {
    const std::pair<int, std::string> names[] = {
        {1, KANA_FONT_FACE}, {2, "Regular"}, {4, KANA_FONT_FACE}, {6, "KanaOnlyTest"}};
    Bytes t, strings;
    t.u16(0), t.u16(4), t.u16(6 + 12 * 4);
    for (const auto& [id, text] : names) {
        t.u16(3), t.u16(1), t.u16(0x409), t.u16(static_cast<uint32_t>(id));
        t.u16(static_cast<uint32_t>(text.size() * 2)), t.u16(static_cast<uint32_t>(strings.b.size()));
        for (char c : text) strings.u16(static_cast<uint8_t>(c));
    }
    t.b.insert(t.b.end(), strings.b.begin(), strings.b.end());
    return t;
}

Bytes post() {
    Bytes t;
    t.u32(0x00030000);
    t.u32(0);
    t.s16(-100), t.s16(50);
    t.u32(1);  // fixed pitch
    for (int i = 0; i < 4; i++) t.u32(0);
    return t;
}

// Version 1: the code pages the face claims are Japanese only.
Bytes os2() {
    Bytes t;
    t.u16(1);
    t.s16(ADVANCE);
    t.u16(400), t.u16(5), t.u16(0);
    for (int v : {650, 600, 0, 75, 650, 600, 0, 350, 50, 300}) t.s16(v);
    t.s16(0);
    for (int v : {2, 11, 6, 9, 0, 0, 0, 0, 0, 0}) t.u8(static_cast<uint32_t>(v));  // 9: monospaced
    t.u32(0), t.u32(1u << 17), t.u32(0), t.u32(0);  // Hiragana
    for (char c : std::string("TEST")) t.u8(static_cast<uint8_t>(c));
    t.u16(0x40);
    t.u16(KANA), t.u16(KANA);
    t.s16(ASCENT), t.s16(-static_cast<int>(DESCENT)), t.s16(0);
    t.u16(ASCENT), t.u16(DESCENT);
    t.u32(1u << 17), t.u32(0);  // JIS/Japan
    return t;
}

uint32_t checksum(const std::vector<uint8_t>& b) {
    uint32_t sum = 0;
    for (size_t i = 0; i < b.size(); i += 4) {
        uint32_t word = 0;
        for (size_t k = 0; k < 4; k++) word = (word << 8) | (i + k < b.size() ? b[i + k] : 0u);
        sum += word;
    }
    return sum;
}

}  // namespace

std::vector<uint8_t> kana_only_font() {
    const Bytes glyphs = glyf();
    // In the order of their tags, as the directory wants them.
    const std::pair<const char*, Bytes> tables[] = {
        {"OS/2", os2()}, {"cmap", cmap()},   {"glyf", glyphs},           {"head", head()}, {"hhea", hhea()},
        {"hmtx", hmtx()}, {"loca", loca(glyphs.b.size())}, {"maxp", maxp()}, {"name", name()}, {"post", post()}};
    const uint32_t count = sizeof tables / sizeof tables[0];
    Bytes file;
    file.u32(0x00010000);
    file.u16(count), file.u16(128), file.u16(3), file.u16(count * 16 - 128);
    uint32_t offset = 12 + 16 * count;
    for (const auto& [tag, table] : tables) {
        for (int i = 0; i < 4; i++) file.u8(static_cast<uint8_t>(tag[i]));
        file.u32(checksum(table.b));
        file.u32(offset);
        file.u32(static_cast<uint32_t>(table.b.size()));
        offset += (static_cast<uint32_t>(table.b.size()) + 3) & ~3u;
    }
    for (const auto& [tag, table] : tables) {
        file.b.insert(file.b.end(), table.b.begin(), table.b.end());
        while (file.b.size() % 4 != 0) file.u8(0);
    }
    return file.b;
}
