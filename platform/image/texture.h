// A texture held on the CPU side: 8-bit RGBA with a full mip chain, top row first.
// The image decoders (platform/image) write it; the graphics device uploads it on first use
// (gpu_data) and frees that copy through texture_gpu_release_hook.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Images larger than this are refused before any pixel memory is taken.
constexpr int TEXTURE_MAX_SIDE = 16384;
constexpr int64_t TEXTURE_MAX_PIXELS = int64_t(1) << 24;  // level 0, e.g. 4096 x 4096

// The largest image a load accepts, read from the file's header before anything is decoded.
// The program loads with the default; a caller that wants only small images (a fuzzer, which
// would spend its time decoding large ones) passes a tighter one. Sides and pixels of level 0.
struct TextureLimit {
    int max_side = TEXTURE_MAX_SIDE;
    int64_t max_pixels = TEXTURE_MAX_PIXELS;
};

struct TextureLevel {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // width * height * 4 bytes, rows top first
};

struct Texture {
    std::vector<TextureLevel> levels;  // level 0 the image, then halves down to 1 x 1
    void* gpu_data = nullptr;          // owned by the graphics device; see texture_release
};

// Decodes an image file into RGBA with a complete mip chain, the way the textures of the
// program are asked for (A8R8G8B8, all levels, linear filters). Formats, told by content:
// - BMP: 1/4/8-bit palettised, 16-bit (5-5-5 or bit fields), 24-bit, 32-bit (bit fields with an
//   alpha mask give alpha; plain 32-bit is opaque); 40/52/56/108/124-byte info headers;
//   bottom-up or top-down rows. RLE compression is refused.
// - DDS: A8R8G8B8, X8R8G8B8, R5G6B5, A1R5G5B5, A4R4G4B4, L8, A8L8, A8 and any other layout
//   its masks describe (8/16/24/32 bits), DXT1/DXT3/DXT5. A mip count of 0 means 1; the
//   header's field-validity flags are ignored. When the file holds the complete chain its
//   levels are used as they are; otherwise level 0 is decoded and the chain built from it.
// - PNG, TGA, JPEG through stb_image.
// Alpha is 255 wherever the file has none. An image whose header gives a size beyond limit is
// refused before its pixels are decoded. Returns a new Texture, or nullptr after writing
// "<path>: <problem>" to stderr (kept in error_out too).
Texture* texture_load_file(const char* path, std::string* error_out = nullptr, TextureLimit limit = {});

// Same for a file already in memory; name is used in messages.
Texture* texture_load_memory(const uint8_t* data, size_t size, const char* name, std::string* error_out = nullptr,
                             TextureLimit limit = {});

// Replaces levels 1.. with a chain built from level 0 down to 1 x 1: each level halves each
// side (rounding down, at least 1) and each texel is the area-weighted average of the part of
// the level above it covers (the 2 x 2 average for even sides; odd sides give fractional
// weights). Level 0 must hold width * height * 4 bytes.
void texture_build_mips(Texture& texture);

// Releases the texture and its GPU copy, then empties the reference; an empty one is skipped.
void texture_release(Texture*& texture);

// Installed by the graphics device: frees whatever it keeps in gpu_data. Null when no device.
extern void (*texture_gpu_release_hook)(Texture& texture);
