// A texture held on the CPU side: 8-bit RGBA with a full mip chain, top row first.
// The graphics device uploads it on first use (gpu_data).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TextureLevel {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // width * height * 4 bytes, rows top first
};

struct Texture {
    std::vector<TextureLevel> levels;  // level 0 the image, then halves down to 1 x 1
    void* gpu_data = nullptr;          // owned by the graphics device; see texture_release
};

// Decodes an image file (BMP, DDS, PNG, TGA, JPEG) into RGBA with a complete mip chain, the
// way the textures of the program are asked for (A8R8G8B8, linear mip filter). Returns a new
// Texture, or nullptr after writing "<path>: <problem>" to stderr (kept in error_out too).
Texture* texture_load_file(const char* path, std::string* error_out = nullptr);

// Same for a file already in memory; name is used in messages.
Texture* texture_load_memory(const uint8_t* data, size_t size, const char* name, std::string* error_out = nullptr);

// Releases the texture and its GPU copy, then empties the reference; an empty one is skipped.
void texture_release(Texture*& texture);

extern void (*texture_gpu_release_hook)(Texture& texture);
