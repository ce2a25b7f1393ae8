/*
 * Draws textures in memory pixel by pixel and packs them into complete BMP or DDS file contents.
 * The make functions share one path: blank sizes the Image, nested loops mix noise into float
 * colours on a 0 to 255 scale, and set_pixel rounds and clamps them into bytes. The encoders then
 * read only the Image's size and its rgba rows, so any picture can go to either format. No state
 * is kept between calls: a colour depends on its coordinates and the seed numbers alone. Each
 * noise layer has a seed of its own, which keeps the layers from repeating one another's pattern.
 */
#include "tools/make_data/images.h"

#include <algorithm>
#include <cmath>

#include "tools/make_data/noise.h"

namespace make_data {

namespace {

// Low byte first, built with shifts, so the output is little-endian whatever the host's byte
// order. 0x0102 goes out as 02 01.
void put_u16(std::string& out, uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}
void put_u32(std::string& out, uint32_t v) {
    put_u16(out, v & 0xFFFF);
    put_u16(out, v >> 16);
}

// The negated test sends NaN to 0 along with negatives, so the cast below only sees values that
// fit a byte. Adding 0.5 rounds to nearest: 77.6 becomes 78.
uint8_t to_byte(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    return static_cast<uint8_t>(v + 0.5f);
}

// Starts as transparent black. The size_t cast comes first so that the product is not computed in
// int.
Image blank(int w, int h) {
    Image im;
    im.width = w;
    im.height = h;
    im.rgba.assign(static_cast<size_t>(w) * h * 4, 0);
    return im;
}

// Does no bounds check: x must be in [0, width) and y in [0, height).
void set_pixel(Image& im, int x, int y, float r, float g, float b, float a = 255.0f) {
    uint8_t* p = &im.rgba[(static_cast<size_t>(y) * im.width + x) * 4];
    p[0] = to_byte(r);
    p[1] = to_byte(g);
    p[2] = to_byte(b);
    p[3] = to_byte(a);
}

constexpr int TILE = 256;
constexpr float LATTICE = 8.0f;  // noise cells across a tile at the lowest octave

}  // namespace

// Needs rgba to hold exactly width * height * 4 bytes. The sizes in the header are worked out
// before any pixel is written, so they must agree with what the loop below appends.
std::string encode_bmp24(const Image& im) {
    // Rounds up to a multiple of 4: a width of 5 gives 15 bytes of colour and a 16-byte row, while
    // 256 gives 768 and needs no padding.
    const uint32_t row_bytes = (static_cast<uint32_t>(im.width) * 3 + 3) & ~3u;
    const uint32_t pixel_bytes = row_bytes * static_cast<uint32_t>(im.height);
    std::string out;
    out.reserve(54 + pixel_bytes);
    out += "BM";
    // File size, a reserved zero, then the offset of the pixels: 14 bytes of file header plus 40
    // of info header make 54.
    put_u32(out, 54 + pixel_bytes);
    put_u32(out, 0);
    put_u32(out, 54);
    put_u32(out, 40);
    put_u32(out, static_cast<uint32_t>(im.width));
    put_u32(out, static_cast<uint32_t>(im.height));  // positive: bottom row first
    put_u16(out, 1);
    put_u16(out, 24);
    put_u32(out, 0);  // no compression
    put_u32(out, pixel_bytes);
    put_u32(out, 2835);  // 72 dpi
    put_u32(out, 2835);
    // Zero palette entries, since 24-bit pixels carry their colour directly.
    put_u32(out, 0);
    put_u32(out, 0);
    for (int y = im.height - 1; y >= 0; y--) {
        const uint8_t* row = &im.rgba[static_cast<size_t>(y) * im.width * 4];
        for (int x = 0; x < im.width; x++) {
            // BMP stores blue first, so the red and blue of the RGBA source change places.
            out += static_cast<char>(row[4 * x + 2]);
            out += static_cast<char>(row[4 * x + 1]);
            out += static_cast<char>(row[4 * x + 0]);
        }
        for (uint32_t pad = static_cast<uint32_t>(im.width) * 3; pad < row_bytes; pad++) out += '\0';
    }
    return out;
}

std::string encode_dds_argb(const Image& im) {
    constexpr uint32_t DDSD_CAPS = 0x1, DDSD_HEIGHT = 0x2, DDSD_WIDTH = 0x4, DDSD_PITCH = 0x8;
    constexpr uint32_t DDSD_PIXELFORMAT = 0x1000;
    constexpr uint32_t DDPF_ALPHAPIXELS = 0x1, DDPF_RGB = 0x40;
    constexpr uint32_t DDSCAPS_TEXTURE = 0x1000;
    std::string out = "DDS ";
    // Header size, not counting the four magic bytes: the pixels start at byte 128. The fields
    // below are positional, so adding or dropping one shifts all that follow.
    put_u32(out, 124);
    put_u32(out, DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PITCH | DDSD_PIXELFORMAT);
    put_u32(out, static_cast<uint32_t>(im.height));
    put_u32(out, static_cast<uint32_t>(im.width));
    put_u32(out, static_cast<uint32_t>(im.width) * 4);  // pitch
    put_u32(out, 0);                                    // depth
    put_u32(out, 0);                                    // mip levels: the one image
    for (int i = 0; i < 11; i++) put_u32(out, 0);
    put_u32(out, 32);  // pixel format record
    put_u32(out, DDPF_ALPHAPIXELS | DDPF_RGB);
    // No four-character code, because the format is given by the 32-bit pixel size and the red,
    // green, blue and alpha masks that follow.
    put_u32(out, 0);
    put_u32(out, 32);
    put_u32(out, 0x00FF0000u);
    put_u32(out, 0x0000FF00u);
    put_u32(out, 0x000000FFu);
    put_u32(out, 0xFF000000u);
    put_u32(out, DDSCAPS_TEXTURE);
    for (int i = 0; i < 4; i++) put_u32(out, 0);  // caps 2-4, reserved
    // Rows go out in the order they are stored, top first and unpadded, so one pass over the whole
    // array is enough.
    for (size_t p = 0; p < im.rgba.size(); p += 4) {
        out += static_cast<char>(im.rgba[p + 2]);  // B G R A in memory
        out += static_cast<char>(im.rgba[p + 1]);
        out += static_cast<char>(im.rgba[p + 0]);
        out += static_cast<char>(im.rgba[p + 3]);
    }
    return out;
}

Image make_grass_image() {
    Image im = blank(TILE, TILE);
    const int period = static_cast<int>(LATTICE);
    for (int y = 0; y < TILE; y++) {
        for (int x = 0; x < TILE; x++) {
            // One pixel is 1/32 of a noise cell, so 256 pixels span 8 cells. Noise sampled at fx,
            // fy with period 8 therefore meets itself at the opposite edge.
            const float fx = static_cast<float>(x) * LATTICE / TILE;
            const float fy = static_cast<float>(y) * LATTICE / TILE;
            const float patch = fractal_noise(fx, fy, 11u, 4, period);        // lighter and darker patches
            const float blades = hash_unit(x, y, 12u);                         // single-pixel speckle
            // Cells 4 pixels wide and 16 tall, which stretches the streaks vertically.
            const float streak = value_noise(fx * 8.0f, fy * 2.0f, 13u, period * 8);  // blade direction
            const float light = 0.72f + 0.5f * (patch - 0.5f) + 0.18f * (blades - 0.5f) + 0.1f * (streak - 0.5f);
            // At half frequency the tile spans 4 cells, hence period / 2. The offset of 3 only
            // shifts the pattern. Dryness peaks at 0.6, where red rises by 36 but green by 6,
            // turning the grass yellowish.
            const float dry = 0.6f * smoothstep(0.64f, 0.85f, fractal_noise(fx * 0.5f + 3.0f, fy * 0.5f, 14u, 2, period / 2));
            set_pixel(im, x, y, (78.0f + 60.0f * dry) * light * 1.2f, (132.0f + 10.0f * dry) * light * 1.2f,
                      (46.0f + 10.0f * dry) * light * 1.2f);
        }
    }
    return im;
}

Image make_rock_image() {
    Image im = blank(TILE, TILE);
    const int period = static_cast<int>(LATTICE);
    for (int y = 0; y < TILE; y++) {
        for (int x = 0; x < TILE; x++) {
            const float fx = static_cast<float>(x) * LATTICE / TILE;
            const float fy = static_cast<float>(y) * LATTICE / TILE;
            const float body = fractal_noise(fx, fy, 21u, 5, period);
            // Cracks: where a second noise crosses its middle value.
            const float c = fractal_noise(fx * 0.5f, fy * 0.5f, 22u, 4, period / 2);
            // 1 where c is exactly 0.5, falling to 0 once c is 0.035 away, which leaves thin lines
            // along the noise's middle contour.
            const float crack = 1.0f - smoothstep(0.0f, 0.035f, std::fabs(c - 0.5f));
            // Strata: bands across the picture, broken up by noise.
            const float band = value_noise(fy * 3.0f + 2.0f * body, 0.5f, 23u, period * 3);
            const float grit = hash_unit(x, y, 24u);
            float light = 0.55f + 0.6f * (body - 0.5f) + 0.15f * (band - 0.5f) + 0.1f * (grit - 0.5f);
            light *= 1.0f - 0.45f * crack;
            set_pixel(im, x, y, 190.0f * light, 182.0f * light, 170.0f * light);
        }
    }
    return im;
}

Image make_dirt_image() {
    Image im = blank(TILE, TILE);
    const int period = static_cast<int>(LATTICE);
    for (int y = 0; y < TILE; y++) {
        for (int x = 0; x < TILE; x++) {
            const float fx = static_cast<float>(x) * LATTICE / TILE;
            const float fy = static_cast<float>(y) * LATTICE / TILE;
            const float body = fractal_noise(fx, fy, 31u, 4, period);
            // Pebbles: round spots in cells of 16 pixels, one per cell where the hash allows.
            const int cx = x / 16, cy = y / 16;
            // These hashes take the cell's indexes, not the pixel's, so all pixels of a cell agree
            // on one pebble. The seeds must differ: with one seed for both px and py, every centre
            // would lie on its cell's diagonal.
            const float px = 16.0f * static_cast<float>(cx) + 3.0f + 10.0f * hash_unit(cx, cy, 32u);
            const float py = 16.0f * static_cast<float>(cy) + 3.0f + 10.0f * hash_unit(cx, cy, 33u);
            const float radius = 1.5f + 2.5f * hash_unit(cx, cy, 34u);
            const float dx = static_cast<float>(x) - px, dy = static_cast<float>(y) - py;
            const bool has_pebble = hash_unit(cx, cy, 35u) < 0.3f;
            // Solid up to one pixel inside the radius, then fading out: with radius 3, full at
            // distance 2 and gone at 3.
            const float pebble = has_pebble ? 1.0f - smoothstep(radius - 1.0f, radius, std::sqrt(dx * dx + dy * dy)) : 0.0f;
            const float grit = hash_unit(x, y, 36u);
            const float light = 0.75f + 0.45f * (body - 0.5f) + 0.15f * (grit - 0.5f);
            const float r = mix(150.0f * light, 150.0f + 40.0f * (grit - 0.5f), pebble);
            const float g = mix(112.0f * light, 136.0f + 40.0f * (grit - 0.5f), pebble);
            const float b = mix(74.0f * light, 116.0f + 40.0f * (grit - 0.5f), pebble);
            set_pixel(im, x, y, r, g, b);
        }
    }
    return im;
}

Image make_crate_image() {
    Image im = blank(TILE, TILE);
    constexpr int BORDER = 22;                   // frame width, pixels
    constexpr int PLANKS = 4;                    // horizontal planks inside the frame
    // (256 - 44) / 4 = 53 pixels.
    constexpr float PLANK_H = (TILE - 2.0f * BORDER) / PLANKS;
    for (int y = 0; y < TILE; y++) {
        for (int x = 0; x < TILE; x++) {
            const float fx = static_cast<float>(x), fy = static_cast<float>(y);
            // Distance to the nearest side of the picture, 0 on the outermost pixels.
            const int edge = std::min(std::min(x, y), std::min(TILE - 1 - x, TILE - 1 - y));
            float r, g, b;
            if (edge < BORDER) {
                // The frame: darker boards with grain running along each side, a bevel line
                // where it meets the planks and a thin dark outline outside.
                // Left and right boards run up and down, top and bottom ones across.
                const bool vertical = std::min(x, TILE - 1 - x) < std::min(y, TILE - 1 - y);
                const float along = vertical ? fy : fx, across = vertical ? fx : fy;
                // Noise cells are 50 pixels long but about 3 across, which draws the grain out
                // along the board. No period is passed, as this picture is not tiled.
                const float grain = fractal_noise(along * 0.02f, across * 0.35f, 41u, 3);
                const float light = 0.75f + 0.5f * (grain - 0.5f);
                r = 122.0f * light;
                g = 80.0f * light;
                b = 42.0f * light;
                if (edge < 2) r *= 0.45f, g *= 0.45f, b *= 0.45f;
                if (edge >= BORDER - 3) r *= 0.6f, g *= 0.6f, b *= 0.6f;  // shadow under the frame's lip
                // Nails at the frame's corners and middles.
                const float nx = x < TILE / 2 ? BORDER * 0.5f : TILE - BORDER * 0.5f;
                const float ny = y < TILE / 2 ? BORDER * 0.5f : TILE - BORDER * 0.5f;
                const float ddx = fx - nx, ddy = fy - ny;
                if (ddx * ddx + ddy * ddy < 9.0f) r = g = b = 60.0f;
            } else {
                const float inner_y = fy - BORDER;
                // Row 80 has inner_y 58, so it is plank 1 at in_plank 5. The min keeps the index
                // on the last plank should the division reach 4.
                const int plank = std::min(PLANKS - 1, static_cast<int>(inner_y / PLANK_H));
                const float in_plank = inner_y - static_cast<float>(plank) * PLANK_H;
                const float tone = 0.9f + 0.2f * hash_unit(plank, 0, 42u);
                // Shifting the noise by plank number stops the grain from running on across a gap.
                const float grain = fractal_noise(fx * 0.015f + 7.0f * static_cast<float>(plank), fy * 0.3f, 43u, 4);
                const float rings = value_noise(fx * 0.04f, fy * 0.04f + 13.0f * static_cast<float>(plank), 44u);
                float light = tone * (0.8f + 0.45f * (grain - 0.5f) + 0.15f * (rings - 0.5f));
                if (in_plank < 2.0f || in_plank > PLANK_H - 2.0f) light *= 0.4f;  // gap between planks
                r = 196.0f * light;
                g = 146.0f * light;
                b = 86.0f * light;
            }
            set_pixel(im, x, y, r, g, b);
        }
    }
    return im;
}

Image make_shadow_image() {
    constexpr int SIZE = 64;
    constexpr float MAX_ALPHA = 200.0f;
    Image im = blank(SIZE, SIZE);
    for (int y = 0; y < SIZE; y++) {
        for (int x = 0; x < SIZE; x++) {
            // Measured at pixel centres, so the ends mirror each other: x = 0 gives -0.984 and x =
            // 63 gives 0.984.
            const float dx = (static_cast<float>(x) + 0.5f) / (SIZE * 0.5f) - 1.0f;
            const float dy = (static_cast<float>(y) + 0.5f) / (SIZE * 0.5f) - 1.0f;
            const float r2 = dx * dx + dy * dy;
            // The square makes the fade flatten out as it reaches the rim; r2 = 0.5 gives 0.25, an
            // alpha of 50. Without the test it would grow again past the rim and darken the
            // corners.
            const float fall = r2 < 1.0f ? (1.0f - r2) * (1.0f - r2) : 0.0f;
            set_pixel(im, x, y, 0.0f, 0.0f, 0.0f, MAX_ALPHA * fall);
        }
    }
    return im;
}

}  // namespace make_data
