/*
 * Builds BMP and DDS files in memory, byte by byte, with integers stored low byte first whatever
 * the host. A BMP comes from a spec and a function giving each pixel's raw value. The two DDS
 * makers share one header builder and then append their data: uncompressed pixels are described by
 * a row of masks, compressed blocks by a four-character code. Values are not converted or checked
 * against the format, so callers can also describe files whose parts disagree.
 */
#include "tests/platform/image_encoder.h"

#include <cstring>

namespace {

void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// One DDS pixel format as the header states it: its flags, the bits per pixel and the mask of each
// channel, 0 for a channel the format lacks.
struct DdsLayout {
    uint32_t flags, bits, r, g, b, a;
};

// Indexed directly by DdsFormat, so the rows must stay in the order of that enum.
const DdsLayout DDS_LAYOUTS[] = {
    {0x41, 32, 0xff0000, 0xff00, 0xff, 0xff000000},  // A8R8G8B8: RGB | ALPHAPIXELS
    {0x40, 32, 0xff0000, 0xff00, 0xff, 0},           // X8R8G8B8
    {0x40, 16, 0xf800, 0x07e0, 0x1f, 0},             // R5G6B5
    {0x41, 16, 0x7c00, 0x03e0, 0x1f, 0x8000},        // A1R5G5B5
    {0x41, 16, 0x0f00, 0x00f0, 0x0f, 0xf000},        // A4R4G4B4
    {0x20000, 8, 0xff, 0, 0, 0},                     // L8: LUMINANCE
    {0x20001, 16, 0xff, 0, 0, 0xff00},               // A8L8: LUMINANCE | ALPHAPIXELS
    {0x2, 8, 0, 0, 0, 0xff},                         // A8: ALPHA
    {0x40, 32, 0xff0000, 0xff00, 0xff, 0xff000000},  // X8R8G8B8 with a stray alpha mask
};

// Writes 128 bytes: the 4-byte magic and a header of 124, which includes the 32-byte pixel format.
// Pitch, depth and the capability words stay 0, so the mip count is the sole sign of a chain.
std::vector<uint8_t> dds_header(int width, int height, uint32_t mips, uint32_t pf_flags, uint32_t code, uint32_t bits,
                                uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    std::vector<uint8_t> out = {'D', 'D', 'S', ' '};
    put32(out, 124);
    put32(out, 0);  // the "which fields are valid" flags, which readers must not rely on
    put32(out, uint32_t(height));
    put32(out, uint32_t(width));
    put32(out, 0);
    put32(out, 0);
    put32(out, mips);
    for (int i = 0; i < 11; ++i) put32(out, 0);
    put32(out, 32);
    put32(out, pf_flags);
    put32(out, code);
    put32(out, bits);
    put32(out, r);
    put32(out, g);
    put32(out, b);
    put32(out, a);
    for (int i = 0; i < 5; ++i) put32(out, 0);
    return out;
}

}  // namespace

std::vector<uint8_t> to_bytes_image(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// Reads back the pixel data's offset that make_bmp stores at bytes 10-13; the vector must hold at
// least 14 bytes. The casts keep the top byte's shift out of signed arithmetic.
uint32_t read_offset(const std::vector<uint8_t>& bmp) {
    return uint32_t(bmp[10]) | uint32_t(bmp[11]) << 8 | uint32_t(bmp[12]) << 16 | uint32_t(bmp[13]) << 24;
}

std::vector<uint8_t> make_bmp(const BmpSpec& s, const std::function<uint32_t(int, int)>& pixel) {
    const size_t extra_masks = s.info_size == 40 ? (s.compression == 3 ? 3 : s.compression == 6 ? 4 : 0) : 0;
    // The same bits <= 8 test decides below whether palette entries are written. The two must
    // agree, or the offset would miss the first pixel row.
    const size_t palette_bytes = s.bits <= 8 ? 4 * s.palette.size() : 0;
    const uint32_t offset = uint32_t(14 + s.info_size + 4 * extra_masks + palette_bytes);
    // Rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32
    // = 4 words, so 16 bytes for 15 of data.
    const size_t stride = (size_t(s.width) * s.bits + 31) / 32 * 4;
    std::vector<uint8_t> out = {'B', 'M'};
    put32(out, uint32_t(offset + stride * s.height));
    put32(out, 0);
    put32(out, offset);
    put32(out, s.info_size);
    put32(out, uint32_t(s.width));
    // A negative height is how a BMP says that its first stored row is the top one.
    put32(out, uint32_t(s.top_down ? -s.height : s.height));
    put16(out, 1);
    put16(out, uint32_t(s.bits));
    put32(out, s.compression);
    put32(out, uint32_t(stride * s.height));
    put32(out, 2835);
    put32(out, 2835);
    put32(out, s.bits <= 8 ? uint32_t(s.palette.size()) : 0);
    put32(out, 0);
    // Masks inside the larger headers (r, g, b from 52 bytes, a from 56), else after a 40-byte one.
    if (s.info_size >= 52)
        for (size_t i = 0; i < (s.info_size >= 56 ? 4u : 3u); ++i) put32(out, s.masks[i]);
    // Fills a larger header with zeros up to its stated size. It has to come before the loose
    // masks and palette, which start right after the header.
    out.resize(14 + s.info_size, 0);
    for (size_t i = 0; i < extra_masks; ++i) put32(out, s.masks[i]);
    for (uint32_t c : s.bits <= 8 ? s.palette : std::vector<uint32_t>{}) {
        out.push_back(uint8_t(c));
        out.push_back(uint8_t(c >> 8));
        out.push_back(uint8_t(c >> 16));
        out.push_back(0);
    }
    for (int row = 0; row < s.height; ++row) {
        // pixel always gets y counted from the top; a bottom-up image of height 3 asks for rows 2,
        // 1, 0.
        const int y = s.top_down ? row : s.height - 1 - row;
        std::vector<uint8_t> bytes(stride, 0);
        for (int x = 0; x < s.width; ++x) {
            const uint32_t v = pixel(x, y);
            if (s.bits <= 8) {
                const int per_byte = 8 / s.bits;
                // The leftmost pixel takes the highest bits: at 4 bits, x = 0 shifts by 4 and x =
                // 1 by 0. A value too wide for its bits would spill into the pixel to its left.
                bytes[size_t(x / per_byte)] |= uint8_t(v << (8 - s.bits * (1 + x % per_byte)));
            } else {
                const int n = s.bits / 8;
                for (int k = 0; k < n; ++k) bytes[size_t(x * n + k)] = uint8_t(v >> (8 * k));
            }
        }
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

std::vector<uint8_t> make_dds_pixels(DdsFormat format, int width, int height, uint32_t mips,
                                     const std::vector<uint32_t>& pixels) {
    const DdsLayout& l = DDS_LAYOUTS[format];
    std::vector<uint8_t> out = dds_header(width, height, mips, l.flags, 0, l.bits, l.r, l.g, l.b, l.a);
    // Writes the pixels as one run, largest level first if the caller orders them so; their number
    // is not compared with the sizes in the header.
    for (uint32_t p : pixels)
        for (uint32_t k = 0; k < l.bits / 8; ++k) out.push_back(uint8_t(p >> (8 * k)));
    return out;
}

std::vector<uint8_t> make_dds_compressed(const char* code, int width, int height, uint32_t mips,
                                         const std::vector<uint8_t>& blocks) {
    uint32_t c = 0;
    // Copies exactly four characters, so code needs at least that many. On a little-endian host
    // put32 writes them out again in the same order.
    std::memcpy(&c, code, 4);
    std::vector<uint8_t> out = dds_header(width, height, mips, 0x4, c, 0, 0, 0, 0, 0);
    out.insert(out.end(), blocks.begin(), blocks.end());
    return out;
}
