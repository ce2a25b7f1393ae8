// Writers for .x test inputs the loader must read: the binary token encoding and MSZIP
// compression. Used by the loader tests and by the fuzzer's seed writer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Builds a binary .x file token by token ("xof 0303bin 0032" or "... 0064").
class XBinaryWriter {
public:
    explicit XBinaryWriter(bool double_floats = false);

    XBinaryWriter& object(const std::string& type, const std::string& name = "");  // type [name] {
    XBinaryWriter& end();                                                            // }
    XBinaryWriter& ints(const std::vector<uint32_t>& values);                        // INTEGER_LIST
    XBinaryWriter& floats(const std::vector<double>& values);                        // FLOAT_LIST
    XBinaryWriter& string(const std::string& text);                                  // STRING + ';'
    XBinaryWriter& reference(const std::string& name);                               // { name }
    XBinaryWriter& guid();                                                           // a class id
    XBinaryWriter& template_block(const std::string& name);  // a small template to be skipped
    XBinaryWriter& token(uint16_t id);                       // any bare token
    XBinaryWriter& u32(uint32_t value);                      // raw bytes, for broken inputs

    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    void name(const std::string& text);
    std::vector<uint8_t> bytes_;
    bool double_floats_;
};

// Compresses a whole "txt " or "bin " .x file into "tzip" / "bzip": the body is cut into chunks
// of chunk_size bytes (at most 32768), each deflated with the output before it as history.
std::vector<uint8_t> x_compress(const std::vector<uint8_t>& file, size_t chunk_size);

std::vector<uint8_t> to_bytes(const std::string& text);

// A small binary model touching every object the loader reads (template, material with texture,
// frame transform, mesh, normals, texture coordinates, material list by reference): the binary
// twin of the loader tests' text sample, and a fuzz seed.
std::vector<uint8_t> binary_sample_mesh(bool double_floats);

// A map: one mesh of positions (x, y, z in turn) and triangles (three vertex numbers each), with
// one material whose texture is the file named texture beside the map (none when empty), and
// texture coordinates u = x, v = z. Written as text (positions with nine significant digits,
// so they load to the bit) or binary (32- or 64-bit floats, which can hold values the text
// form cannot: NaN, infinities).
struct XMap {
    std::vector<float> positions;
    std::vector<uint32_t> triangles;
    std::string texture;
};
std::vector<uint8_t> x_map_text(const XMap& map);
std::vector<uint8_t> x_map_binary(const XMap& map, bool double_floats = false);
