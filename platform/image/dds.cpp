/*
 * Turns a DDS file held in memory into RGBA levels. decode_dds checks the header and the image
 * size, read_layout reduces the pixel format to a Layout, and level_bytes turns that into the byte
 * counts that decide how many levels the data can supply. Each level then goes through decode_dxt
 * for 4x4 blocks or decode_pixels for plain pixels described by masks. Those two read without
 * bounds checks of their own, so the comparison with the available bytes has to come first.
 */
#include <cstring>

#include "platform/image/image_decode.h"

namespace image {
namespace {

constexpr size_t HEADER = 4 + 124;  // magic, then the header
enum : uint32_t {
    PF_ALPHAPIXELS = 0x1,
    PF_ALPHA = 0x2,
    PF_FOURCC = 0x4,
    PF_RGB = 0x40,
    PF_LUMINANCE = 0x20000,
};

constexpr uint32_t fourcc(const char* s) {
    return uint32_t(uint8_t(s[0])) | (uint32_t(uint8_t(s[1])) << 8) | (uint32_t(uint8_t(s[2])) << 16) |
           (uint32_t(uint8_t(s[3])) << 24);
}

// After read_layout succeeds exactly one of block_bytes and bytes_per_pixel is non-zero, and
// block_bytes picks the decoder. A mask of 0 means the channel is absent.
struct Layout {
    int block_bytes = 0;  // DXT: bytes per 4x4 block; 0 for uncompressed
    uint32_t dxt = 0;     // 1, 3 or 5
    unsigned bytes_per_pixel = 0;
    uint32_t mask[4] = {0, 0, 0, 0};  // r, g, b, a
    bool luminance = false;
};

// Partial blocks count as whole ones: a 5 x 5 DXT1 level takes 2 * 2 * 8 = 32 bytes and a 1 x 1
// level still takes 8. Uncompressed rows are taken as packed, with no padding.
uint64_t level_bytes(const Layout& f, uint64_t w, uint64_t h) {
    if (f.block_bytes) return ((w + 3) / 4) * ((h + 3) / 4) * uint64_t(f.block_bytes);
    return w * h * f.bytes_per_pixel;
}

// 5-6-5 colour to 8-bit channels.
void unpack_565(uint16_t c, int out[3]) {
    out[0] = expand_channel(c, 0xf800);
    out[1] = expand_channel(c, 0x07e0);
    out[2] = expand_channel(c, 0x001f);
}

void decode_colour_block(const uint8_t* b, bool dxt1, uint8_t rgba[16][4]) {
    const uint16_t c0 = read_u16(b), c1 = read_u16(b + 2);
    int p[4][4];
    unpack_565(c0, p[0]);
    unpack_565(c1, p[1]);
    p[0][3] = p[1][3] = p[2][3] = p[3][3] = 255;
    for (int c = 0; c < 3; ++c) {
        // For DXT1 the order of the raw 16-bit values selects the palette; the other formats have
        // four colours whatever the order. Channels of 255 and 0 give 170 and 85 in between.
        if (!dxt1 || c0 > c1) {
            p[2][c] = (2 * p[0][c] + p[1][c] + 1) / 3;
            p[3][c] = (p[0][c] + 2 * p[1][c] + 1) / 3;
        } else {
            // Three colours and transparent black.
            p[2][c] = (p[0][c] + p[1][c] + 1) / 2;
            p[3][c] = 0;
        }
    }
    if (dxt1 && c0 <= c1) p[3][3] = 0;
    const uint32_t bits = read_u32(b + 4);
    for (int i = 0; i < 16; ++i) {
        const int* s = p[(bits >> (2 * i)) & 3];
        for (int c = 0; c < 4; ++c) rgba[i][c] = uint8_t(s[c]);
    }
}

void decode_dxt(const Layout& f, const uint8_t* src, int width, int height, uint8_t* dst) {
    const int bw = (width + 3) / 4, bh = (height + 3) / 4;
    for (int by = 0; by < bh; ++by) {
        for (int bx = 0; bx < bw; ++bx, src += f.block_bytes) {
            uint8_t texel[16][4];
            // DXT3 and DXT5 blocks keep 8 bytes of alpha ahead of the colour. Colour is decoded
            // first because it also writes alpha, which the branches below then replace.
            decode_colour_block(src + (f.dxt == 1 ? 0 : 8), f.dxt == 1, texel);
            if (f.dxt == 3) {
                // Two texels share a byte, low nibble first; times 17 stretches 0..15 to exactly
                // 0..255.
                for (int i = 0; i < 16; ++i) texel[i][3] = uint8_t(((src[i / 2] >> (4 * (i & 1))) & 15) * 17);
            } else if (f.dxt == 5) {
                int a[8];
                a[0] = src[0];
                a[1] = src[1];
                // The order of the two end values picks six steps between them, or four steps plus
                // fixed 0 and 255. With 255 and 0 the first step is (6 * 255 + 3) / 7 = 219.
                if (a[0] > a[1]) {
                    for (int i = 1; i < 7; ++i) a[i + 1] = ((7 - i) * a[0] + i * a[1] + 3) / 7;
                } else {
                    for (int i = 1; i < 5; ++i) a[i + 1] = ((5 - i) * a[0] + i * a[1] + 2) / 5;
                    a[6] = 0;
                    a[7] = 255;
                }
                uint64_t bits = 0;
                // 3-bit indices cross byte borders, so the six bytes are joined into one 48-bit
                // number first.
                for (int i = 0; i < 6; ++i) bits |= uint64_t(src[2 + i]) << (8 * i);
                for (int i = 0; i < 16; ++i) texel[i][3] = uint8_t(a[(bits >> (3 * i)) & 7]);
            }
            for (int i = 0; i < 16; ++i) {
                const int x = bx * 4 + (i & 3), y = by * 4 + (i >> 2);
                // Blocks on the right and bottom edges can reach past the level; a 2 x 2 level
                // keeps 4 of the 16 texels.
                if (x < width && y < height) std::memcpy(dst + (size_t(y) * width + x) * 4, texel[i], 4);
            }
        }
    }
}

void decode_pixels(const Layout& f, const uint8_t* src, int width, int height, uint8_t* dst) {
    const size_t count = size_t(width) * height;
    for (size_t i = 0; i < count; ++i, src += f.bytes_per_pixel, dst += 4) {
        uint32_t pixel = 0;
        for (unsigned k = 0; k < f.bytes_per_pixel; ++k) pixel |= uint32_t(src[k]) << (8 * k);
        if (f.luminance) {
            // expand_channel would not find a set bit in a mask of 0, so absent channels get their
            // value here.
            dst[0] = dst[1] = dst[2] = f.mask[0] ? expand_channel(pixel, f.mask[0]) : 0;
        } else {
            for (int c = 0; c < 3; ++c) dst[c] = f.mask[c] ? expand_channel(pixel, f.mask[c]) : 0;
        }
        dst[3] = f.mask[3] ? expand_channel(pixel, f.mask[3]) : 255;
    }
}

bool read_layout(const uint8_t* pf, Layout& f, std::string& error) {
    const uint32_t flags = read_u32(pf + 4);
    const uint32_t code = read_u32(pf + 8);
    const uint32_t bit_count = read_u32(pf + 12);
    if (flags & PF_FOURCC) {
        if (code == fourcc("DXT1")) f.dxt = 1, f.block_bytes = 8;
        else if (code == fourcc("DXT3")) f.dxt = 3, f.block_bytes = 16;
        else if (code == fourcc("DXT5")) f.dxt = 5, f.block_bytes = 16;
        else {
            std::string name;
            for (int i = 0; i < 4; ++i) {
                const char c = char(code >> (8 * i));
                name += (c >= ' ' && c < 0x7f) ? c : '?';
            }
            error = "unsupported DDS format '" + name + "'";
            return false;
        }
        return true;
    }
    if (!(flags & (PF_RGB | PF_LUMINANCE | PF_ALPHA))) {
        error = "DDS pixel format is neither RGB, luminance, alpha nor a known four-character code";
        return false;
    }
    if (bit_count != 8 && bit_count != 16 && bit_count != 24 && bit_count != 32) {
        error = "unsupported DDS bit count " + std::to_string(bit_count);
        return false;
    }
    f.bytes_per_pixel = bit_count / 8;
    for (int i = 0; i < 4; ++i) f.mask[i] = read_u32(pf + 16 + 4 * i);
    f.luminance = (flags & PF_LUMINANCE) != 0;
    if (!(flags & (PF_ALPHAPIXELS | PF_ALPHA))) f.mask[3] = 0;  // e.g. X8R8G8B8 keeps x bits
    if (flags & PF_ALPHA && !(flags & (PF_RGB | PF_LUMINANCE))) f.mask[0] = f.mask[1] = f.mask[2] = 0;
    // Mask bits above the pixel could never be set and would make the channel too dark. 32-bit
    // pixels are left out since shifting 1u by 32 is undefined.
    if (f.bytes_per_pixel < 4) {
        const uint32_t fits = (1u << bit_count) - 1;
        for (uint32_t& m : f.mask) m &= fits;
    }
    const bool has_colour = f.luminance ? f.mask[0] != 0 : (f.mask[0] | f.mask[1] | f.mask[2]) != 0;
    if (!has_colour && !f.mask[3]) {
        error = "DDS pixel format has no channel masks";
        return false;
    }
    return true;
}

}  // namespace

bool decode_dds(const uint8_t* data, size_t size, const TextureLimit& limit, std::vector<TextureLevel>& levels,
                std::string& error) {
    if (size < HEADER || std::memcmp(data, "DDS ", 4) != 0) {
        error = "DDS file too short for its 128-byte header";
        return false;
    }
    // Held in 64 bits so that a field above 0x7fffffff stays positive and check_size sees it as
    // too large.
    const int64_t height = read_u32(data + 12);
    const int64_t width = read_u32(data + 16);
    const uint32_t mip_field = read_u32(data + 28);
    if (!check_size(width, height, limit, error)) return false;
    Layout f;
    if (!read_layout(data + 76, f, error)) return false;

    // Levels run until both sides have shifted to 0: 8 x 2 is followed by 4 x 1, 2 x 1 and 1 x 1,
    // so the count is 4.
    int full_chain = 1;
    while ((width >> full_chain) > 0 || (height >> full_chain) > 0) ++full_chain;
    const uint32_t mips = mip_field == 0 ? 1 : mip_field;
    uint64_t chain_bytes = 0;
    for (int i = 0; i < full_chain; ++i) {
        const int64_t w = width >> i ? width >> i : 1, h = height >> i ? height >> i : 1;
        chain_bytes += level_bytes(f, uint64_t(w), uint64_t(h));
    }
    const uint64_t available = size - HEADER;
    const uint64_t first = level_bytes(f, uint64_t(width), uint64_t(height));
    if (available < first) {
        error = "DDS pixel data shorter than its " + std::to_string(width) + " x " + std::to_string(height) +
                " first level";
        return false;
    }
    // The file's own chain is used only when complete; otherwise the caller builds one.
    const int count = mips >= uint32_t(full_chain) && available >= chain_bytes ? full_chain : 1;
    levels.resize(size_t(count));
    const uint8_t* src = data + HEADER;
    for (int i = 0; i < count; ++i) {
        TextureLevel& level = levels[size_t(i)];
        level.width = int(width >> i ? width >> i : 1);
        level.height = int(height >> i ? height >> i : 1);
        level.rgba.assign(size_t(level.width) * level.height * 4, 0);
        if (f.block_bytes) decode_dxt(f, src, level.width, level.height, level.rgba.data());
        else decode_pixels(f, src, level.width, level.height, level.rgba.data());
        src += level_bytes(f, uint64_t(level.width), uint64_t(level.height));
    }
    return true;
}

}  // namespace image
