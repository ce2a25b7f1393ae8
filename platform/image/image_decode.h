// The decoders behind texture_load_memory. Each fills RGBA levels (rows top first) or returns
// false with the problem (no file name) in error; each refuses a header size beyond limit before
// it takes any pixel memory. Only platform/image uses this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/image/texture.h"

namespace image {

bool decode_bmp(const uint8_t* data, size_t size, const TextureLimit& limit, TextureLevel& out, std::string& error);

// One level, or the complete chain when the file holds it.
bool decode_dds(const uint8_t* data, size_t size, const TextureLimit& limit, std::vector<TextureLevel>& levels,
                std::string& error);

// PNG, TGA, JPEG.
bool decode_stb(const uint8_t* data, size_t size, const TextureLimit& limit, TextureLevel& out, std::string& error);

// Refuses sizes outside 1..limit.max_side or above limit.max_pixels.
bool check_size(int64_t width, int64_t height, const TextureLimit& limit, std::string& error);

// The bits of pixel under mask, scaled to 0..255 (rounded). mask must not be 0.
inline uint8_t expand_channel(uint32_t pixel, uint32_t mask) {
    int shift = 0;
    while (!((mask >> shift) & 1u)) ++shift;
    const uint64_t top = mask >> shift;
    const uint64_t value = (pixel & mask) >> shift;
    return uint8_t((value * 255 + top / 2) / top);
}

inline uint16_t read_u16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t read_u32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

}  // namespace image
