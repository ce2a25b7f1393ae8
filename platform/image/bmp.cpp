/*
 * Decodes an uncompressed BMP held in memory into 8-bit RGBA rows, top row first. The headers are
 * validated first, then the channel masks or the palette are read, then the extent of the pixel
 * data is checked, and only after that is the output sized and filled. This order matters because
 * the pixel loop does no bounds checks on the file data itself. Each failure puts its cause in
 * error and returns false.
 */
#include <cstring>

#include "platform/image/image_decode.h"

namespace image {
namespace {

constexpr size_t FILE_HEADER = 14;
enum : uint32_t { BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3, BI_ALPHABITFIELDS = 6 };

}  // namespace

bool decode_bmp(const uint8_t* data, size_t size, const TextureLimit& limit, TextureLevel& out, std::string& error) {
    // Eighteen bytes reach just past the info header's size field at offset 14; the full header is
    // checked once that size is known.
    if (size < FILE_HEADER + 4 || data[0] != 'B' || data[1] != 'M') {
        error = "BMP file too short for its headers";
        return false;
    }
    const uint32_t pixel_offset = read_u32(data + 10);
    const uint32_t info_size = read_u32(data + 14);
    if (info_size != 40 && info_size != 52 && info_size != 56 && info_size != 108 && info_size != 124) {
        error = "unsupported BMP info header of " + std::to_string(info_size) + " bytes";
        return false;
    }
    if (size < FILE_HEADER + info_size) {
        error = "BMP file too short for its headers";
        return false;
    }
    const uint8_t* info = data + FILE_HEADER;
    // Read as signed 32-bit but held in 64, so that negating a height of -2147483648 can't
    // overflow. A negative height means the rows are stored top first.
    const int64_t width = int32_t(read_u32(info + 4));
    const int64_t raw_height = int32_t(read_u32(info + 8));
    const unsigned bits = read_u16(info + 14);
    const uint32_t compression = read_u32(info + 16);
    uint32_t colours_used = read_u32(info + 32);
    const bool top_down = raw_height < 0;
    const int64_t height = top_down ? -raw_height : raw_height;
    if (!check_size(width, height, limit, error)) return false;

    if (compression == BI_RLE8 || compression == BI_RLE4) {
        error = "RLE-compressed BMP is not supported";
        return false;
    }
    if (compression != BI_RGB && compression != BI_BITFIELDS && compression != BI_ALPHABITFIELDS) {
        error = "unsupported BMP compression " + std::to_string(compression);
        return false;
    }
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        error = "unsupported BMP bit depth " + std::to_string(bits);
        return false;
    }
    if (compression != BI_RGB && bits != 16 && bits != 32) {
        error = "BMP bit fields with " + std::to_string(bits) + " bits per pixel";
        return false;
    }

    // Channel masks: from the header (52 bytes and up), else right after a 40-byte header.
    uint32_t masks[4] = {0, 0, 0, 0};
    size_t palette_at = FILE_HEADER + info_size;
    if (compression != BI_RGB) {
        const size_t mask_count = compression == BI_ALPHABITFIELDS ? 4 : 3;
        // Offset 40 serves both layouts: the masks lie inside a longer header, or directly after a
        // 40-byte one, where they also push the palette position along.
        const uint8_t* at = info + 40;
        if (info_size == 40) {
            if (size < palette_at + 4 * mask_count) {
                error = "BMP file too short for its bit fields";
                return false;
            }
            palette_at += 4 * mask_count;
        }
        // A 52-byte header holds three masks, 56 bytes and up hold four. Without a fourth, the
        // alpha mask stays zero and the pixels come out opaque.
        const size_t in_header = info_size == 40 ? mask_count : info_size >= 56 ? 4 : 3;
        for (size_t i = 0; i < in_header; ++i) masks[i] = read_u32(at + 4 * i);
        if (!masks[0] || !masks[1] || !masks[2]) {
            error = "BMP bit fields with an empty colour mask";
            return false;
        }
    } else if (bits == 16) {
        // Plain 16-bit pixels are five bits each of red, green and blue, with the top bit ignored.
        masks[0] = 0x7c00;
        masks[1] = 0x03e0;
        masks[2] = 0x001f;
    }

    uint8_t palette[256][4] = {};
    uint32_t palette_size = 0;
    if (bits <= 8) {
        const uint32_t most = 1u << bits;
        // Zero means a full palette, and a larger count is capped: 300 colours at 4 bits become
        // 16, which also keeps the index within the 256 entries.
        palette_size = colours_used == 0 || colours_used > most ? most : colours_used;
        // The first test keeps the subtraction from wrapping below zero. Entries are four bytes,
        // stored blue, green, red, with the fourth byte ignored.
        if (size < palette_at || (size - palette_at) / 4 < palette_size) {
            error = "BMP file too short for its palette of " + std::to_string(palette_size) + " colours";
            return false;
        }
        for (uint32_t i = 0; i < palette_size; ++i) {
            const uint8_t* e = data + palette_at + 4 * i;
            palette[i][0] = e[2];
            palette[i][1] = e[1];
            palette[i][2] = e[0];
            palette[i][3] = 255;
        }
    }

    // Rows are padded to four bytes: 5 pixels at 24 bits are 120 bits, so the stride is 16 while
    // the last row needs only 15. Two such rows need 16 + 15 = 31 bytes.
    const uint64_t stride = (uint64_t(width) * bits + 31) / 32 * 4;
    const uint64_t last_row = (uint64_t(width) * bits + 7) / 8;  // the final row's padding may be missing
    if (pixel_offset > size || size - pixel_offset < stride * uint64_t(height - 1) + last_row) {
        error = "BMP pixel data shorter than " + std::to_string(width) + " x " + std::to_string(height) + " at " +
                std::to_string(bits) + " bits";
        return false;
    }

    out.width = int(width);
    out.height = int(height);
    out.rgba.assign(size_t(width * height * 4), 0);
    for (int64_t y = 0; y < height; ++y) {
        // Bottom-up files store the lowest row first, so with height 3 output row 0 comes from
        // stored row 2.
        const uint8_t* row = data + pixel_offset + stride * uint64_t(top_down ? y : height - 1 - y);
        uint8_t* dst = out.rgba.data() + size_t(y * width * 4);
        for (int64_t x = 0; x < width; ++x, dst += 4) {
            if (bits <= 8) {
                const unsigned per_byte = 8 / bits;
                // The leftmost pixel sits in the highest bits. At 4 bits, x = 0 shifts by 4 and x
                // = 1 by 0; at 1 bit, x = 10 reads byte 1 shifted by 5.
                const unsigned shift = 8 - bits * (1 + unsigned(x % per_byte));
                const unsigned index = (row[x / per_byte] >> shift) & ((1u << bits) - 1);
                // A short palette can leave indices without a colour. By this point out is already
                // sized and perhaps partly filled, so its contents mean nothing after this
                // failure.
                if (index >= palette_size) {
                    error = "BMP pixel uses colour " + std::to_string(index) + " of a palette of " +
                            std::to_string(palette_size);
                    return false;
                }
                std::memcpy(dst, palette[index], 4);
            } else if (bits == 24) {
                const uint8_t* p = row + 3 * x;
                dst[0] = p[2];
                dst[1] = p[1];
                dst[2] = p[0];
                dst[3] = 255;
            } else if (bits == 32 && compression == BI_RGB) {
                const uint8_t* p = row + 4 * x;
                dst[0] = p[2];
                dst[1] = p[1];
                dst[2] = p[0];
                dst[3] = 255;  // the fourth byte of plain 32-bit BMP is unused
            } else {
                // Reached by 16-bit pixels of either kind and by 32-bit ones with bit fields; the
                // masks pick out the channels in red, green, blue order.
                const uint32_t pixel = bits == 16 ? read_u16(row + 2 * x) : read_u32(row + 4 * x);
                for (int c = 0; c < 3; ++c) dst[c] = expand_channel(pixel, masks[c]);
                dst[3] = masks[3] ? expand_channel(pixel, masks[3]) : 255;
            }
        }
    }
    return true;
}

}  // namespace image
