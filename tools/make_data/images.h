// The generated images: encoders for the two file formats the program reads (24-bit BMP, and
// DDS with A8R8G8B8 pixels) and the procedural pictures of the world's textures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace make_data {

// 8-bit RGBA pixels, rows top first.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

// Uncompressed 24-bit BMP (40-byte info header, bottom-up rows, padded to 4 bytes); alpha dropped.
std::string encode_bmp24(const Image& image);
// DDS, one level, A8R8G8B8 (masks ff0000 / ff00 / ff / ff000000).
std::string encode_dds_argb(const Image& image);

Image make_grass_image();   // tiles: 256 x 256
Image make_rock_image();    // tiles: 256 x 256
Image make_dirt_image();    // tiles: 256 x 256
Image make_crate_image();   // 256 x 256 planks framed by a border: one box face
Image make_shadow_image();  // 64 x 64 black, alpha falling off softly to 0 at the inscribed circle

}  // namespace make_data
