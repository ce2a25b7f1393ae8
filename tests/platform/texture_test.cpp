/*
 * Builds small images in memory and checks the RGBA levels the texture loader makes of them.
 * expect_image carries most of the decoding tests: it loads the bytes and compares level 0 texel
 * by texel with a formula or table, row 0 at the top. BMP and DDS inputs come from the encoder
 * helpers, PNG, TGA and JPEG from stb_image_write through stb_written, and a few are assembled
 * byte by byte. The later tests check the mip chain, the refusal of broken or oversized images,
 * the release hook and two image files from disk if they are installed.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <stb/stb_image_write.h>

#include "platform/image/texture.h"
#include "tests/platform/image_encoder.h"

namespace {

using Rgba = std::array<uint8_t, 4>;

struct TextureDeleter {
    void operator()(Texture* t) const { texture_release(t); }
};
using TexturePtr = std::unique_ptr<Texture, TextureDeleter>;

TexturePtr load(const std::vector<uint8_t>& bytes, std::string* error = nullptr, const char* name = "image") {
    return TexturePtr(texture_load_memory(bytes.data(), bytes.size(), name, error));
}

// Rows lie one after another with 4 bytes per texel: in a level 3 wide, (2, 1) starts at byte (1 *
// 3 + 2) * 4 = 20. Nothing is range-checked, so callers first make sure of the level's size.
Rgba texel(const TextureLevel& level, int x, int y) {
    const uint8_t* p = &level.rgba[(size_t(y) * level.width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

// Comparing as text makes a failure readable: gtest prints uint8_t values as characters.
std::string show(const Rgba& c) {
    return "(" + std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]) + "," +
           std::to_string(c[3]) + ")";
}

// Loads the image and compares every texel of level 0 with expect(x, y).
void expect_image(const std::vector<uint8_t>& bytes, int width, int height,
                  const std::function<Rgba(int, int)>& expect) {
    std::string error;
    TexturePtr t = load(bytes, &error);
    ASSERT_TRUE(t) << error;
    ASSERT_FALSE(t->levels.empty());
    const TextureLevel& l0 = t->levels[0];
    ASSERT_EQ(l0.width, width);
    ASSERT_EQ(l0.height, height);
    ASSERT_EQ(l0.rgba.size(), size_t(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            EXPECT_EQ(show(texel(l0, x, y)), show(expect(x, y))) << "texel " << x << "," << y;
}

// Reference colours; the pixel at (x, y) shows colour (x + 2 y) mod n, so row order and
// column order both show in the result.
const uint32_t COLOURS[] = {0xff0000, 0x00ff00, 0x0000ff, 0xffffff, 0x102030, 0x000000, 0x808080, 0x7f3f1f};

Rgba rgb(uint32_t c, uint8_t a = 255) { return {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), a}; }

// pixel supplies the stored value and expect the RGBA that should come back for the same x and y,
// so bottom-up and top-down files are held to the same picture. The specs are filled in field
// order: width, height, bits, header size, compression, top_down, palette, masks.
TEST(Bmp, DecodesEveryDepthAndLayout) {
    struct Case {
        const char* what;
        BmpSpec spec;
        std::function<uint32_t(int, int)> pixel;
        std::function<Rgba(int, int)> expect;
    };
    auto index = [](int n) { return [n](int x, int y) { return uint32_t((x + 2 * y) % n); }; };
    auto palette_colour = [](int n) { return [n](int x, int y) { return rgb(COLOURS[(x + 2 * y) % n]); }; };
    auto colour = [](int x, int y) { return COLOURS[(x + 2 * y) % 8]; };
    auto expect_colour = [](int x, int y) { return rgb(COLOURS[(x + 2 * y) % 8]); };
    std::vector<uint32_t> palette(std::begin(COLOURS), std::end(COLOURS));
    std::vector<uint32_t> two(palette.begin(), palette.begin() + 2);
    // 16-bit values: 5 bits per channel, channel = (x + 2y) * 3 + c, expanded to 8 bits.
    auto five = [](int x, int y) {
        const uint32_t v = uint32_t(x + 2 * y) * 3;
        return (v % 32) << 10 | ((v + 1) % 32) << 5 | ((v + 2) % 32);
    };
    auto expect_five = [](int x, int y) {
        const uint32_t v = uint32_t(x + 2 * y) * 3;
        // Adding half of 31 before dividing rounds to the nearest value: 12 gives (3060 + 15) / 31
        // = 99, and 31 gives 255.
        auto e = [](uint32_t b) { return uint8_t((b * 255 + 15) / 31); };
        return Rgba{e(v % 32), e((v + 1) % 32), e((v + 2) % 32), 255};
    };
    auto six = [](int x, int y) {
        // Green has 6 bits and therefore its own modulus of 64 and divisor of 63. At (2, 1) v is
        // 20: red 20, green 27, blue 22, and green expands to (6885 + 31) / 63 = 109.
        const uint32_t v = uint32_t(x + 2 * y) * 5;
        return (v % 32) << 11 | ((v + 7) % 64) << 5 | ((v + 2) % 32);
    };
    auto expect_six = [](int x, int y) {
        const uint32_t v = uint32_t(x + 2 * y) * 5;
        return Rgba{uint8_t(((v % 32) * 255 + 15) / 31), uint8_t((((v + 7) % 64) * 255 + 31) / 63),
                    uint8_t((((v + 2) % 32) * 255 + 15) / 31), 255};
    };
    // The top byte differs from pixel to pixel, up to 2 * 40 + 1 = 81 in a 3 x 2 image. The plain
    // 32-bit case uses the same values but expects alpha 255, which shows that the byte is ignored
    // there.
    auto argb = [](int x, int y) { return uint32_t(x * 40 + y) << 24 | COLOURS[(x + 2 * y) % 8]; };
    auto expect_argb = [](int x, int y) { return rgb(COLOURS[(x + 2 * y) % 8], uint8_t(x * 40 + y)); };

    // BMP rows are padded to a multiple of 4 bytes, and several of these widths need it: 3 pixels
    // of 24 bits take 9 bytes and fill 12, 10 pixels of 1 bit take 2 and fill 4. A decoder that
    // took the rows as packed would shift those after the first.
    const Case cases[] = {
        {"1-bit, row of 10 padded", {10, 3, 1, 40, 0, false, two}, index(2), palette_colour(2)},
        {"4-bit, odd width", {3, 4, 4, 40, 0, false, palette}, index(8), palette_colour(8)},
        {"8-bit, 5 colours used", {5, 2, 8, 40, 0, false, {palette.begin(), palette.begin() + 5}}, index(5),
         palette_colour(5)},
        {"8-bit, top-down", {5, 2, 8, 40, 0, true, palette}, index(8), palette_colour(8)},
        {"24-bit, padded rows", {3, 2, 24, 40, 0, false, {}}, colour, expect_colour},
        {"24-bit, top-down, 108-byte header", {3, 3, 24, 108, 0, true, {}}, colour, expect_colour},
        {"32-bit plain: fourth byte ignored", {3, 2, 32, 40, 0, false, {}}, argb,
         [](int x, int y) { return rgb(COLOURS[(x + 2 * y) % 8]); }},
        {"32-bit bit fields with alpha, 124-byte header",
         {3, 2, 32, 124, 3, false, {}, {0xff0000, 0xff00, 0xff, 0xff000000}}, argb, expect_argb},
        {"16-bit 5-5-5", {3, 2, 16, 40, 0, false, {}}, five, expect_five},
        {"16-bit 5-6-5 bit fields after a 40-byte header", {3, 2, 16, 40, 3, false, {}, {0xf800, 0x07e0, 0x1f, 0}},
         six, expect_six},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expect_image(make_bmp(c.spec, c.pixel), c.spec.width, c.spec.height, c.expect);
    }
}

// A channel is cut out by its mask and stretched from its own width to 8 bits, rounded: in R5G6B5,
// 0x8410 holds 16, 32, 16, which gives 132, 130, 132, and in A4R4G4B4 each nibble is multiplied by
// 17, so 0x1234 has alpha 17 and red 34. Formats without alpha come out opaque, luminance is
// copied to red, green and blue, and alpha-only texels are black.
TEST(Dds, DecodesUncompressedFormatsByTheirMasks) {
    struct Case {
        const char* what;
        DdsFormat format;
        std::vector<uint32_t> pixels;  // 2 x 2, row by row
        std::vector<Rgba> expect;
    };
    const Case cases[] = {
        {"A8R8G8B8", DDS_A8R8G8B8, {0x80ff0000, 0x0000ff00, 0xff0000ff, 0x40102030},
         {{255, 0, 0, 128}, {0, 255, 0, 0}, {0, 0, 255, 255}, {16, 32, 48, 64}}},
        {"X8R8G8B8", DDS_X8R8G8B8, {0x00ff0000, 0x1200ff00, 0x000000ff, 0x00102030},
         {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {16, 32, 48, 255}}},
        {"X8R8G8B8, alpha mask without the alpha flag", DDS_X8R8G8B8_MASKED, {0x00ff0000, 0x1200ff00, 0x000000ff, 0x00102030},
         {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {16, 32, 48, 255}}},
        {"R5G6B5", DDS_R5G6B5, {0xf800, 0x07e0, 0x001f, 0x8410},
         {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {132, 130, 132, 255}}},
        {"A1R5G5B5", DDS_A1R5G5B5, {0xfc00, 0x03e0, 0x001f, 0x8000},
         {{255, 0, 0, 255}, {0, 255, 0, 0}, {0, 0, 255, 0}, {0, 0, 0, 255}}},
        {"A4R4G4B4", DDS_A4R4G4B4, {0xf0f0, 0x8f00, 0x000f, 0x1234},
         {{0, 255, 0, 255}, {255, 0, 0, 136}, {0, 0, 255, 0}, {34, 51, 68, 17}}},
        {"L8", DDS_L8, {0x00, 0x80, 0xff, 0x10}, {{0, 0, 0, 255}, {128, 128, 128, 255}, {255, 255, 255, 255}, {16, 16, 16, 255}}},
        {"A8L8", DDS_A8L8, {0x40c0, 0xff00, 0x00ff, 0x8001},
         {{192, 192, 192, 64}, {0, 0, 0, 255}, {255, 255, 255, 0}, {1, 1, 1, 128}}},
        {"A8", DDS_A8, {0x00, 0x80, 0xff, 0x10}, {{0, 0, 0, 0}, {0, 0, 0, 128}, {0, 0, 0, 255}, {0, 0, 0, 16}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expect_image(make_dds_pixels(c.format, 2, 2, 1, c.pixels), 2, 2,
                     [&](int x, int y) { return c.expect[size_t(y * 2 + x)]; });
    }
}

TEST(Dds, DecodesDxtBlocks) {
    // One 4x4 block; texel i takes 2-bit colour index i % 4, so each row shows all four colours.
    const uint32_t indices = 0xe4e4e4e4;
    const Rgba red{255, 0, 0, 255}, blue{0, 0, 255, 255};
    struct Case {
        const char* what;
        std::vector<uint8_t> block;
        const char* code;
        std::array<Rgba, 4> colour;         // of indices 0..3, i.e. of columns 0..3
        std::array<uint8_t, 4> alpha_row0;  // alpha of the first row's texels
        std::array<uint8_t, 4> alpha_rest;  // alpha of the other rows' texels
    };
    // Colour half of a block: two 5-6-5 colours, low byte first, then one index byte per row. Each
    // index byte is 0xe4, binary 11 10 01 00, read from the low bits: indices 0, 1, 2, 3 from left
    // to right.
    auto colours = [&](uint16_t c0, uint16_t c1) {
        std::vector<uint8_t> b = {uint8_t(c0), uint8_t(c0 >> 8), uint8_t(c1), uint8_t(c1 >> 8)};
        for (int i = 0; i < 4; ++i) b.push_back(uint8_t(indices >> (8 * i)));
        return b;
    };
    auto joined = [](std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // DXT3: explicit 4-bit alpha; texels 0..3 get 0, 15, 8, 3, the other rows 0.
    std::vector<uint8_t> dxt3 = {0xf0, 0x38, 0, 0, 0, 0, 0, 0};
    // DXT5: ramp from 255 to 0 in eight steps; texels 0..3 take steps 0, 1, 2, 7, the others 0.
    std::vector<uint8_t> dxt5 = {255, 0};
    // Three bits per texel, lowest first. Code 0 is 255 and code 1 is 0; codes 2 to 7 lie between,
    // so 2 gives 6/7 of 255 = 219 and 7 gives 1/7 = 36. The twelve other texels have code 0.
    const uint64_t alpha_bits = 0 | 1 << 3 | 2 << 6 | 7 << 9;
    for (int i = 0; i < 6; ++i) dxt5.push_back(uint8_t(alpha_bits >> (8 * i)));
    const Rgba third{170, 0, 85, 255}, two_thirds{85, 0, 170, 255};
    // In DXT1 the order of the two colours selects the mode: with the first value larger, indices
    // 2 and 3 are thirds between them, such as (170, 0, 85); otherwise index 2 is the average,
    // 127.5 rounded to 128, and index 3 is transparent black. DXT3 alpha is a nibble times 17, low
    // nibble first, so the bytes 0xf0, 0x38 give 0, 255, 136, 51.
    const Case cases[] = {
        {"DXT1 four colours", colours(0xf800, 0x001f), "DXT1", {red, blue, third, two_thirds},
         {255, 255, 255, 255}, {255, 255, 255, 255}},
        {"DXT1 three colours and transparent black", colours(0x001f, 0xf800), "DXT1",
         {blue, red, {128, 0, 128, 255}, {0, 0, 0, 0}}, {255, 255, 255, 0}, {255, 255, 255, 0}},
        {"DXT3", joined(dxt3, colours(0xf800, 0x001f)), "DXT3", {red, blue, third, two_thirds}, {0, 255, 136, 51},
         {0, 0, 0, 0}},
        {"DXT5", joined(dxt5, colours(0xf800, 0x001f)), "DXT5", {red, blue, third, two_thirds}, {255, 0, 219, 36},
         {255, 255, 255, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expect_image(make_dds_compressed(c.code, 4, 4, 1, c.block), 4, 4, [&](int x, int y) {
            Rgba e = c.colour[size_t(x)];
            e[3] = y == 0 ? c.alpha_row0[size_t(x)] : c.alpha_rest[size_t(x)];
            return e;
        });
    }
}

TEST(Dds, UsesTheFilesChainOnlyWhenComplete) {
    // 2x2 with its 1x1 level set apart from the average: kept as the file gives it.
    const std::vector<uint32_t> full = {0xff000000, 0xff000000, 0xff000000, 0xff000000, 0xff123456};
    // Four texels for level 0 and one for level 1. An averaged level would be black, so 0x123456
    // can come from the file alone.
    TexturePtr t = load(make_dds_pixels(DDS_A8R8G8B8, 2, 2, 2, full));
    ASSERT_TRUE(t);
    ASSERT_EQ(t->levels.size(), 2u);
    EXPECT_EQ(show(texel(t->levels[1], 0, 0)), show({0x12, 0x34, 0x56, 255}));
    // 4x4 declaring 2 of its 3 levels: level 0 only, chain built from it.
    std::vector<uint32_t> partial(16, 0xff204060);
    // The four white texels are the file's level 1; if they were used, the check below would see
    // white instead of 0x204060.
    partial.insert(partial.end(), 4, 0xffffffff);
    t = load(make_dds_pixels(DDS_A8R8G8B8, 4, 4, 2, partial));
    ASSERT_TRUE(t);
    ASSERT_EQ(t->levels.size(), 3u);
    EXPECT_EQ(show(texel(t->levels[1], 1, 1)), show({0x20, 0x40, 0x60, 255}));
    // Mip count 0 means one level.
    t = load(make_dds_pixels(DDS_A8R8G8B8, 2, 1, 0, {0xff0000ff, 0xff0000ff}));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->levels.size(), 2u);
}

// Collects what an stb writer emits. stb hands over the data in pieces through a callback with a
// void pointer, so append adds each piece to the vector behind that pointer. It has no capture,
// because only such a lambda converts to the plain function pointer stb takes. A writer returns 0
// on failure, which is reported here but does not stop the test.
std::vector<uint8_t> stb_written(const std::function<int(stbi_write_func*, void*)>& write) {
    std::vector<uint8_t> out;
    auto append = [](void* context, void* data, int size) {
        auto* v = static_cast<std::vector<uint8_t>*>(context);
        v->insert(v->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    };
    EXPECT_TRUE(write(append, &out));
    return out;
}

TEST(StbFormats, PngTgaAndJpegComeBackAsRgba) {
    const int w = 3, h = 2;
    std::vector<uint8_t> rgba, rgb_only, grey;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Alpha is 10 + 40x + y, between 10 and 91 here, so each texel has its own and none is
            // opaque: a decoder that drops alpha cannot pass. The three buffers describe the same
            // size with 4, 3 and 1 bytes per pixel.
            const Rgba c = rgb(COLOURS[(x + 2 * y) % 8], uint8_t(10 + 40 * x + y));
            rgba.insert(rgba.end(), c.begin(), c.end());
            rgb_only.insert(rgb_only.end(), c.begin(), c.begin() + 3);
            grey.push_back(uint8_t(30 * x + 100 * y));
        }
    auto expect_rgba = [&](int x, int y) { return rgb(COLOURS[(x + 2 * y) % 8], uint8_t(10 + 40 * x + y)); };
    auto expect_rgb = [&](int x, int y) { return rgb(COLOURS[(x + 2 * y) % 8]); };
    {
        SCOPED_TRACE("PNG with alpha");
        expect_image(stb_written([&](stbi_write_func* f, void* c) { return stbi_write_png_to_func(f, c, w, h, 4, rgba.data(), 0); }),
                     w, h, expect_rgba);
    }
    {
        SCOPED_TRACE("PNG without alpha");
        expect_image(stb_written([&](stbi_write_func* f, void* c) { return stbi_write_png_to_func(f, c, w, h, 3, rgb_only.data(), 0); }),
                     w, h, expect_rgb);
    }
    {
        SCOPED_TRACE("grey PNG");
        expect_image(stb_written([&](stbi_write_func* f, void* c) { return stbi_write_png_to_func(f, c, w, h, 1, grey.data(), 0); }),
                     w, h, [](int x, int y) { const uint8_t g = uint8_t(30 * x + 100 * y); return Rgba{g, g, g, 255}; });
    }
    {
        SCOPED_TRACE("PNG starting its data with an empty chunk");
        auto png = stb_written([&](stbi_write_func* f, void* c) { return stbi_write_png_to_func(f, c, w, h, 4, rgba.data(), 0); });
        const uint8_t empty_idat[12] = {0, 0, 0, 0, 'I', 'D', 'A', 'T', 0x35, 0xaf, 0x06, 0x1e};
        // 33 bytes are the 8-byte signature and the header chunk of 4 + 4 + 13 + 4. The inserted
        // chunk is whole in itself, with length 0, its name and its CRC, so the image is still
        // valid and must decode as before.
        png.insert(png.begin() + 33, empty_idat, empty_idat + 12);  // right after the header chunk
        expect_image(png, w, h, expect_rgba);
    }
    {
        SCOPED_TRACE("TGA");
        expect_image(stb_written([&](stbi_write_func* f, void* c) { return stbi_write_tga_to_func(f, c, w, h, 4, rgba.data()); }),
                     w, h, expect_rgba);
    }
    // JPEG is lossy: an even 16x16 field of one colour comes back within a few steps.
    std::vector<uint8_t> flat(16 * 16 * 3);
    for (size_t i = 0; i < flat.size(); i += 3) flat[i] = 200, flat[i + 1] = 100, flat[i + 2] = 50;
    TexturePtr t = load(stb_written([&](stbi_write_func* f, void* c) { return stbi_write_jpg_to_func(f, c, 16, 16, 3, flat.data(), 100); }));
    ASSERT_TRUE(t);
    const Rgba c = texel(t->levels[0], 7, 9);
    EXPECT_NEAR(c[0], 200, 3);
    EXPECT_NEAR(c[1], 100, 3);
    EXPECT_NEAR(c[2], 50, 3);
    EXPECT_EQ(c[3], 255);
}

std::vector<uint8_t> flat_jpeg() {
    std::vector<uint8_t> flat(16 * 16 * 3, 90);
    return stb_written([&](stbi_write_func* f, void* c) { return stbi_write_jpg_to_func(f, c, 16, 16, 3, flat.data(), 90); });
}

// Gives the offset of the 0xff byte, or jpeg.size() if the marker is absent. It looks at raw bytes
// and not at segments, so it returns the first pair that matches.
size_t find_marker(const std::vector<uint8_t>& jpeg, uint8_t marker) {
    for (size_t i = 0; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xff && jpeg[i + 1] == marker) return i;
    return jpeg.size();
}

TEST(StbFormats, JpegHuffmanTableTooLargeIsRefusedBeforeDecoding) {
    std::vector<uint8_t> jpeg = flat_jpeg();
    const size_t dht = find_marker(jpeg, 0xc4);
    ASSERT_LT(dht + 21, jpeg.size());
    // The counts of codes per length start after the marker (2), the length (2) and the table
    // number (1), hence dht + 5, and take 16 bytes.
    for (size_t i = dht + 5; i < dht + 21; ++i) jpeg[i] = 0xff;  // 16 x 255 codes in the first table
    std::string error;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(load(jpeg, &error, "big.jpg"));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(error, "big.jpg: damaged JPEG image (a Huffman table of more than 256 codes)");
    jpeg.insert(jpeg.begin(), 3, 0xff);  // fill bytes before the start marker are accepted too
    testing::internal::CaptureStderr();
    EXPECT_FALSE(load(jpeg, &error, "big.jpg"));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(error, "big.jpg: damaged JPEG image (a Huffman table of more than 256 codes)");

    // The same bytes inside an application segment (as in camera metadata) are not a table.
    std::vector<uint8_t> tagged = flat_jpeg();
    std::vector<uint8_t> app = {0xff, 0xe1, 0x00, 0x14, 0xff, 0xc4, 0x00, 0x40, 0x00};  // 18 bytes after the length
    app.insert(app.end(), 13, 0xff);
    // Behind the two-byte start marker, where an application segment may stand. A check that
    // scanned for 0xff 0xc4 instead of stepping over segments would refuse this image.
    tagged.insert(tagged.begin() + 2, app.begin(), app.end());
    TexturePtr t = load(tagged, &error);
    ASSERT_TRUE(t) << error;
    EXPECT_NEAR(texel(t->levels[0], 3, 3)[0], 90, 3);
}

// One 8x8 grey block whose coded data ends at the end-of-image marker in the middle of an AC
// coefficient's magnitude bits. The AC table gives code 0 to (run 0, size 1), so four short
// coefficients take 8 bits, and a 16-bit code to (run 0, size 15). The data: DC code 0 (size 0),
// four short coefficients "01", the 16-bit code, 7 padding bits; the 15 magnitude bits then ask
// for 8 bits more than the stream holds. A decoder that counts those bits below zero shifts by
// 32 or more on its next refill (undefined); a lenient one reads zeros past the end, as it does
// for any stream cut short.
std::vector<uint8_t> jpeg_cut_inside_a_coefficient() {
    std::vector<uint8_t> j = {0xff, 0xd8,                                           // start of image
                              0xff, 0xdb, 0x00, 0x43, 0x00};                        // quantisation table 0
    j.insert(j.end(), 64, 1);
    // Each segment length counts its own two bytes: the DC table is 2 + 1 + 16 counts + 1 symbol =
    // 20 (0x14), the AC table 2 + 1 + 16 + 16 = 35 (0x23). In the scan data, the 0x00 after each
    // 0xff is stuffing and carries no bits, so the stream is 0x2a, 0xff, 0xff, 0x00: 32 bits, of
    // which 1 + 8 + 16 are codes and short values and 7 are left for the 15 asked.
    const uint8_t rest[] = {
        0xff, 0xc0, 0x00, 0x0b, 8, 0x00, 0x08, 0x00, 0x08, 1, 1, 0x11, 0,            // 8x8, one component
        0xff, 0xc4, 0x00, 0x14, 0x00, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // DC table: "0" -> 0
        0x00,
        0xff, 0xc4, 0x00, 0x23, 0x10, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // AC table: one code of
        0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0f,                          // each length, 1 to 16
        0xff, 0xda, 0x00, 0x08, 1, 1, 0x00, 0, 63, 0,                                  // the scan
        0x2a, 0xff, 0x00, 0xff, 0x00, 0x00,  // 0 01010101 1111111111111110 0000000 (0xff stuffed)
        0xff, 0xd9};                   // end of image
    j.insert(j.end(), std::begin(rest), std::end(rest));
    return j;
}

TEST(StbFormats, JpegWhoseDataEndsInsideACoefficientDecodesWithZeroBits) {
    std::string error;
    testing::internal::CaptureStderr();
    TexturePtr t = load(jpeg_cut_inside_a_coefficient(), &error, "cut.jpg");
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(t) << error;
    EXPECT_EQ(t->levels[0].width, 8);
    EXPECT_EQ(t->levels[0].height, 8);
}

// An uncompressed 8x8 TGA cut after its first two rows. stb_image copies no row it cannot read
// whole, so the rest of its output is what the allocator gave it: heap bytes shown as texels,
// different from run to run. The decoder's memory comes zeroed, so the missing rows are black.
TEST(StbFormats, TgaCutShortShowsBlackNotWhatTheHeapHeld) {
    // An 18-byte header: type 2 is uncompressed true colour, both sides are 8, and 0x20 says the
    // top row comes first.
    std::vector<uint8_t> tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 8, 0, 24, 0x20};  // top row first
    for (int i = 0; i < 2 * 8; ++i) tga.insert(tga.end(), {0x30, 0x20, 0x10});            // blue, green, red
    for (size_t size : {192u, 256u, 4096u}) {  // leave freed blocks of the decoder's sizes full of 0x5a
        std::vector<void*> blocks;
        // The blocks are all taken before the first is freed, so they are eight different pieces
        // of memory. A decoder buffer that lands in one and is not cleared would show 0x5a, 90, in
        // the missing rows.
        for (int i = 0; i < 8; ++i) blocks.push_back(std::memset(std::malloc(size), 0x5a, size));
        for (void* b : blocks) std::free(b);
    }
    std::string error;
    TexturePtr t = load(tga, &error, "cut.tga");
    ASSERT_TRUE(t) << error;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(show(texel(t->levels[0], x, y)), y < 2 ? show(Rgba{0x10, 0x20, 0x30, 255}) : show(Rgba{0, 0, 0, 255}))
                << "texel " << x << "," << y;
}

// A side is halved and rounded down but not below 1, and the chain goes on until both sides are 1:
// 5 x 3 gives 2 x 1 and then 1 x 1.
TEST(Mips, ChainHalvesEachSideDownToOne) {
    struct Case {
        int width, height;
        std::vector<std::pair<int, int>> sizes;
    } cases[] = {
        {1, 1, {{1, 1}}},
        {4, 4, {{4, 4}, {2, 2}, {1, 1}}},
        {5, 3, {{5, 3}, {2, 1}, {1, 1}}},
        {16, 4, {{16, 4}, {8, 2}, {4, 1}, {2, 1}, {1, 1}}},
        {1, 6, {{1, 6}, {1, 3}, {1, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        TexturePtr t = load(make_dds_pixels(DDS_A8R8G8B8, c.width, c.height, 1,
                                            std::vector<uint32_t>(size_t(c.width * c.height), 0xff808080)));
        ASSERT_TRUE(t);
        ASSERT_EQ(t->levels.size(), c.sizes.size());
        for (size_t i = 0; i < c.sizes.size(); ++i) {
            EXPECT_EQ(t->levels[i].width, c.sizes[i].first);
            EXPECT_EQ(t->levels[i].height, c.sizes[i].second);
            EXPECT_EQ(t->levels[i].rgba.size(), size_t(c.sizes[i].first * c.sizes[i].second * 4));
            EXPECT_EQ(show(texel(t->levels[i], 0, 0)), show({128, 128, 128, 255}));
        }
    }
}

TEST(Mips, TexelsAverageTheAreaTheyCover) {
    // Even sides: the 2x2 average, rounded. 10, 20, 30, 41 -> 25.25 -> 25; alpha 0,0,255,255 -> 128.
    TexturePtr t = load(make_dds_pixels(DDS_A8R8G8B8, 2, 2, 1, {0x000a0000, 0x00140000, 0xff1e0000, 0xff290000}));
    ASSERT_TRUE(t);
    // Each channel is averaged by itself, without weighting by alpha: the two transparent texels
    // count fully. Weighted, the red would be (30 + 41) / 2, about 36.
    EXPECT_EQ(show(texel(t->levels[1], 0, 0)), show({25, 0, 0, 128}));
    // Odd side of 5 -> 2: weights 0.4, 0.4, 0.2 | 0.2, 0.4, 0.4.
    t = load(make_dds_pixels(DDS_L8, 5, 1, 1, {0, 100, 200, 50, 250}));
    ASSERT_TRUE(t);
    // Each new texel covers 5 / 2 = 2.5 old ones, so a whole one weighs 1 / 2.5 = 0.4 and the
    // shared middle one 0.5 / 2.5 = 0.2 on each side.
    EXPECT_EQ(texel(t->levels[1], 0, 0)[0], 80);   // 0.4*0 + 0.4*100 + 0.2*200
    EXPECT_EQ(texel(t->levels[1], 1, 0)[0], 160);  // 0.2*200 + 0.4*50 + 0.4*250
    EXPECT_EQ(texel(t->levels[2], 0, 0)[0], 120);  // (80 + 160) / 2
    // 3 -> 1 takes all three.
    t = load(make_dds_pixels(DDS_L8, 1, 3, 1, {0, 30, 90}));
    ASSERT_TRUE(t);
    EXPECT_EQ(texel(t->levels[1], 0, 0)[0], 40);
}

struct BrokenImage {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* message;
};

std::vector<uint8_t> cut(std::vector<uint8_t> v, size_t n) {
    v.resize(n);
    return v;
}

// Writes the value low byte first, as BMP and DDS store numbers. PNG stores them high byte first,
// so there 0x00000100 puts down 00 01 00 00 and is read as 65536.
std::vector<uint8_t> set32(std::vector<uint8_t> v, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) v.at(at + size_t(i)) = uint8_t(value >> (8 * i));
    return v;
}

TEST(ImagesBroken, EachGivesOneLineNamingFileAndProblem) {
    // Valid starting images; the cases damage copies of them. In the BMP, set32 hits the pixel
    // offset at 10, the info header size at 14, width at 18, height at 22, compression at 30 and
    // the colours used at 46; in the DDS, height at 12, width at 16, format flags at 80, bit count
    // at 88 and the four masks from 92.
    const auto bmp24 = make_bmp({3, 2, 24, 40, 0, false, {}}, [](int, int) { return 0x123456u; });
    const auto bmp8 = make_bmp({4, 2, 8, 40, 0, false, std::vector<uint32_t>(2, 0)}, [](int x, int) { return uint32_t(x % 2); });
    const auto dds = make_dds_pixels(DDS_A8R8G8B8, 4, 4, 1, std::vector<uint32_t>(16, 0));
    const auto png = stb_written([](stbi_write_func* f, void* c) {
        const uint8_t px[16] = {};
        return stbi_write_png_to_func(f, c, 2, 2, 4, px, 0);
    });
    // Some cuts are exact to the byte. A row of 3 pixels at 24 bits is 9 bytes plus 3 of padding,
    // so removing 4 bytes reaches the last pixel, where 3 would take padding alone. A DXT5 block
    // has 16 bytes and 8 x 8 needs four blocks, 64 bytes, so 48 is one block short.
    const BrokenImage cases[] = {
        {"empty", {}, "empty file"},
        {"unknown content", to_bytes_image("hello, not an image at all"), "not a BMP, DDS, PNG, TGA or JPEG image"},
        {"BMP cut in its header", cut(bmp24, 20), "BMP file too short for its headers"},
        {"BMP core header", set32(bmp24, 14, 12), "unsupported BMP info header of 12 bytes"},
        {"BMP zero width", set32(bmp24, 18, 0), "image size 0 x 2 is empty"},
        {"BMP absurd size", set32(set32(bmp24, 18, 100000), 22, 100000), "larger than accepted"},
        {"BMP too many pixels", set32(set32(bmp24, 18, 16384), 22, 16384), "larger than accepted"},
        {"BMP pixel data short", cut(bmp24, bmp24.size() - 4), "BMP pixel data shorter than 3 x 2 at 24 bits"},
        {"BMP pixel offset past the end", set32(bmp24, 10, 0xffffff00), "BMP pixel data shorter"},
        {"BMP run-length coded", set32(bmp8, 30, 1), "RLE-compressed BMP is not supported"},
        {"BMP odd bit depth", [&] { auto b = bmp24; b[28] = 7; return b; }(), "unsupported BMP bit depth 7"},
        {"BMP palette index beyond the palette", [&] { auto b = bmp8; b[read_offset(b)] = 5; return b; }(),
         "BMP pixel uses colour 5 of a palette of 2"},
        {"BMP palette beyond the file", set32(cut(bmp8, 60), 46, 200), "too short for its palette"},
        {"BMP empty bit field", make_bmp({3, 2, 16, 40, 3, false, {}, {0, 0x07e0, 0x1f, 0}}, [](int, int) { return 0u; }),
         "BMP bit fields with an empty colour mask"},
        {"DDS cut in its header", cut(dds, 100), "DDS file too short for its 128-byte header"},
        {"DDS pixel data short", cut(dds, dds.size() - 1), "DDS pixel data shorter than its 4 x 4 first level"},
        {"DDS zero height", set32(dds, 12, 0), "image size 4 x 0 is empty"},
        {"DDS absurd size", set32(set32(dds, 12, 0x7fffffff), 16, 0x7fffffff), "larger than accepted"},
        {"DDS unknown code", make_dds_compressed("ATI2", 4, 4, 1, std::vector<uint8_t>(16)), "unsupported DDS format 'ATI2'"},
        {"DDS odd bit count", set32(dds, 88, 12), "unsupported DDS bit count 12"},
        {"DDS without format flags", set32(dds, 80, 0), "neither RGB, luminance, alpha"},
        {"DDS without masks", set32(set32(set32(set32(dds, 92, 0), 96, 0), 100, 0), 104, 0), "no channel masks"},
        {"DXT data short", make_dds_compressed("DXT5", 8, 8, 1, std::vector<uint8_t>(48)), "DDS pixel data shorter"},
        {"PNG cut short", cut(png, png.size() / 2), "damaged PNG image"},
        {"PNG absurd size", set32(png, 16, 0x00000100), "damaged PNG image"},  // big-endian 65536
        {"PNG data chunk claiming 2 GiB of a small file",  // refused before a buffer of that size is asked for
         [&] {
             auto b = png;
             const uint8_t length[4] = {0x7f, 0xff, 0xff, 0x00};  // the first data chunk's, after the header chunk
             std::memcpy(b.data() + 33, length, 4);
             return b;
         }(),
         "damaged PNG image (a chunk runs past the end of the file)"},
        {"PNG chunk whose name holds a line break",
         [&] {
             auto b = png;
             // An unknown chunk with no data and a line break in its name. The error shows the
             // break as '?', which keeps the message on one line.
             const uint8_t chunk[12] = {0, 0, 0, 0, 'A', '\n', 'B', 'C', 0, 0, 0, 0};  // after the header chunk
             b.insert(b.begin() + 33, chunk, chunk + 12);
             return b;
         }(),
         "damaged PNG image (A?BC PNG chunk not known)"},
    };
    for (const BrokenImage& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        testing::internal::CaptureStderr();
        TexturePtr t = load(c.bytes, &error, "bad.img");
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(t);
        EXPECT_EQ(error.rfind("bad.img: ", 0), 0u) << error;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_EQ(printed, error + "\n");
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

// A caller's tighter limit refuses, from the header, an image of each decoder that is beyond
// it, before any pixel is decoded: the images are cut after their headers, so a decoder that
// reached their pixels would report damage instead. An image at the limit still loads whole.
TEST(TextureLimit, RefusesFromTheHeaderBeforeDecoding) {
    // The longest side accepted and the highest number of pixels, 64 * 48 = 3072. 64 x 48 meets
    // both exactly. 65 x 8 and 8 x 65 break the side limit with just 520 pixels; 64 x 49 breaks
    // the pixel limit with 3136.
    const TextureLimit small{64, 64 * 48};
    // Shared by the stb writers, which read w * h * 4 bytes: at most 64 * 49 * 4 = 12544 of the
    // 16640 here.
    const std::vector<uint8_t> pixels(65 * 64 * 4, 77);
    auto png = [&](int w, int h) {
        return stb_written([&](stbi_write_func* f, void* c) { return stbi_write_png_to_func(f, c, w, h, 4, pixels.data(), 0); });
    };
    auto tga = [&](int w, int h) {
        return stb_written([&](stbi_write_func* f, void* c) { return stbi_write_tga_to_func(f, c, w, h, 4, pixels.data()); });
    };
    auto jpg = [&](int w, int h) {
        return stb_written([&](stbi_write_func* f, void* c) { return stbi_write_jpg_to_func(f, c, w, h, 4, pixels.data(), 90); });
    };
    auto bmp = [](int w, int h) { return make_bmp({w, h, 24, 40, 0, false, {}}, [](int, int) { return 0x203040u; }); };
    auto dds = [](int w, int h) {
        return make_dds_pixels(DDS_A8R8G8B8, w, h, 1, std::vector<uint32_t>(size_t(w) * h, 0x11223344u));
    };
    auto dxt = [](int w, int h) {
        return make_dds_compressed("DXT1", w, h, 1, std::vector<uint8_t>(size_t((w + 3) / 4) * ((h + 3) / 4) * 8, 0x5a));
    };
    struct Case {
        const char* what;
        std::function<std::vector<uint8_t>(int, int)> make;
        size_t header;  // bytes that hold the size
    };
    // PNG: 8-byte signature and 25-byte header chunk; BMP: 14 + 40; DDS: 4 + 124. 0 marks JPEG,
    // whose position has to be searched for.
    const Case cases[] = {{"PNG", png, 33}, {"TGA", tga, 18}, {"JPEG", jpg, 0}, {"BMP", bmp, 54},
                          {"DDS", dds, 128}, {"DXT1", dxt, 128}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        const std::vector<uint8_t> whole = c.make(64, 48);
        testing::internal::CaptureStderr();
        TexturePtr fits(texture_load_memory(whole.data(), whole.size(), "fits", &error, small));
        testing::internal::GetCapturedStderr();
        ASSERT_TRUE(fits) << error;
        EXPECT_EQ(fits->levels[0].width, 64);
        EXPECT_EQ(fits->levels[0].height, 48);
        for (const auto& [w, h] : {std::pair{65, 8}, std::pair{8, 65}, std::pair{64, 49}}) {
            std::vector<uint8_t> bytes = c.make(w, h);
            // JPEG's size sits in its frame header, after the tables: cut just past it.
            size_t keep = c.header;
            if (keep == 0) {
                // 0xff 0xc0 starts the frame header. 19 bytes are the marker (2), the length (2),
                // depth, height, width and component count (6) and three components of 3 bytes.
                // The alpha in the source pixels is not written to a JPEG, hence three.
                for (size_t i = 0; i + 1 < bytes.size(); ++i)
                    if (bytes[i] == 0xff && bytes[i + 1] == 0xc0) keep = i + 19;  // three components
            }
            ASSERT_GT(keep, 0u);
            bytes.resize(keep);
            testing::internal::CaptureStderr();
            TexturePtr t(texture_load_memory(bytes.data(), bytes.size(), "big", &error, small));
            testing::internal::GetCapturedStderr();
            EXPECT_FALSE(t);
            EXPECT_EQ(error, "big: image size " + std::to_string(w) + " x " + std::to_string(h) + " is larger than accepted");
        }
    }
}

TEST(TextureFile, MissingFileIsReported) {
    std::string error;
    testing::internal::CaptureStderr();
    TexturePtr t(texture_load_file("/nonexistent/dir/none.bmp", &error));
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(t);
    EXPECT_EQ(error, "/nonexistent/dir/none.bmp: cannot open: No such file or directory");
}

TEST(TextureRelease, CallsTheDeviceHookAndEmptiesTheReference) {
    static int released = 0;
    texture_gpu_release_hook = [](Texture&) { ++released; };
    Texture* t = load(make_dds_pixels(DDS_L8, 1, 1, 1, {7})).release();
    ASSERT_NE(t, nullptr);
    texture_release(t);
    EXPECT_EQ(t, nullptr);
    EXPECT_EQ(released, 1);
    texture_release(t);
    EXPECT_EQ(released, 1);
    // The hook is global and would otherwise run for textures released by later tests.
    texture_gpu_release_hook = nullptr;
}

}  // namespace

namespace {

// Images shipped with Debian's assimp-testmodels, read in place. bottom.tga is uncompressed,
// 24-bit and stored bottom row first; its texels below were read straight from the file bytes.
TEST(RealImages, LoadTopRowFirstWithTheirChains) {
    const std::string dir = "/usr/share/assimp/models/X/";
    FILE* probe = std::fopen((dir + "bottom.tga").c_str(), "rb");
    if (!probe) GTEST_SKIP() << dir << " absent (package assimp-testmodels)";
    std::fclose(probe);
    std::string error;
    TexturePtr tga(texture_load_file((dir + "bottom.tga").c_str(), &error));
    ASSERT_TRUE(tga) << error;
    ASSERT_EQ(tga->levels.size(), 9u);  // 256 .. 1
    EXPECT_EQ(tga->levels[0].width, 256);
    // Rows 10 and 245 mirror each other in 256 rows (255 - 10 = 245), so an image left upside down
    // would swap these two values and fail.
    EXPECT_EQ(show(texel(tga->levels[0], 149, 10)), show({30, 30, 30, 255}));
    EXPECT_EQ(show(texel(tga->levels[0], 149, 245)), show({255, 255, 255, 255}));
    TexturePtr png(texture_load_file((dir + "test.png").c_str(), &error));
    ASSERT_TRUE(png) << error;
    ASSERT_EQ(png->levels.size(), 10u);  // 512 .. 1
    EXPECT_EQ(png->levels[0].height, 512);
    EXPECT_EQ(texel(png->levels[0], 300, 200)[3], 255);  // RGB file: opaque
}

}  // namespace
