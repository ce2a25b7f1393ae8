// Writers of small BMP and DDS images for the decoder tests and the fuzzer's seeds.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct BmpSpec {
    int width = 1;
    int height = 1;
    int bits = 24;
    uint32_t info_size = 40;        // 40, 52, 56, 108 or 124
    uint32_t compression = 0;       // 0 plain, 3 bit fields
    bool top_down = false;
    std::vector<uint32_t> palette;  // 0xRRGGBB, for 1/4/8 bits
    std::array<uint32_t, 4> masks{};  // r, g, b, a with bit fields
};

// pixel(x, y): palette index, 16-bit value, 0xRRGGBB (24 bits) or a 32-bit value as stored.
std::vector<uint8_t> make_bmp(const BmpSpec& spec, const std::function<uint32_t(int, int)>& pixel);

uint32_t read_offset(const std::vector<uint8_t>& bmp);  // where the pixel rows start

// DDS_X8R8G8B8_MASKED: an X8R8G8B8 file that fills in the alpha mask without the ALPHAPIXELS flag.
enum DdsFormat {
    DDS_A8R8G8B8, DDS_X8R8G8B8, DDS_R5G6B5, DDS_A1R5G5B5, DDS_A4R4G4B4, DDS_L8, DDS_A8L8, DDS_A8,
    DDS_X8R8G8B8_MASKED
};

// Header with the given mip count (the validity flags left 0), then the pixel values as stored
// (1, 2 or 4 bytes each), all levels in a row.
std::vector<uint8_t> make_dds_pixels(DdsFormat format, int width, int height, uint32_t mips,
                                     const std::vector<uint32_t>& pixels);

// Header with four-character code, then the block bytes.
std::vector<uint8_t> make_dds_compressed(const char* code, int width, int height, uint32_t mips,
                                         const std::vector<uint8_t>& blocks);

std::vector<uint8_t> to_bytes_image(const std::string& text);
