/*
 * Builds X model files in memory, as text or as binary tokens, and can repack a finished file into
 * deflate chunks. The binary writer appends to a single byte vector that begins with a 16-byte
 * header, and its chained calls must come in file order because nothing is patched later. The mesh
 * builders drive that writer or format text directly, and x_compress takes the bytes of either
 * form.
 */
#include "tests/platform/x_encoder.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {

// Shifting instead of copying memory fixes the order as low byte first on any host: 0x1234 becomes
// 34 12.
void put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

}  // namespace

std::vector<uint8_t> to_bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// The header's last four characters announce the float width, so they must agree with what
// floats() emits. Both strings are exactly 16 bytes, the length x_compress copies unchanged apart
// from the format tag.
XBinaryWriter::XBinaryWriter(bool double_floats) : double_floats_(double_floats) {
    const std::string header = double_floats ? "xof 0303bin 0064" : "xof 0303bin 0032";
    bytes_.assign(header.begin(), header.end());
}

void XBinaryWriter::name(const std::string& text) {
    put16(bytes_, 1);
    put32(bytes_, uint32_t(text.size()));
    bytes_.insert(bytes_.end(), text.begin(), text.end());
}

// An empty object_name writes no name record at all, rather than one of length zero. Token 10
// opens a body that the caller must close with end(); nesting isn't tracked, so a missing or extra
// end() goes unnoticed.
XBinaryWriter& XBinaryWriter::object(const std::string& type, const std::string& object_name) {
    name(type);
    if (!object_name.empty()) name(object_name);
    put16(bytes_, 10);
    return *this;
}

XBinaryWriter& XBinaryWriter::end() {
    put16(bytes_, 11);
    return *this;
}

XBinaryWriter& XBinaryWriter::ints(const std::vector<uint32_t>& values) {
    put16(bytes_, 6);
    put32(bytes_, uint32_t(values.size()));
    for (uint32_t v : values) put32(bytes_, v);
    return *this;
}

// The count is in values, not bytes, whichever width is used.
XBinaryWriter& XBinaryWriter::floats(const std::vector<double>& values) {
    put16(bytes_, 7);
    put32(bytes_, uint32_t(values.size()));
    for (double v : values) {
        if (double_floats_) {
            uint64_t bits;
            std::memcpy(&bits, &v, 8);
            // Low word first keeps the whole double little-endian: 1.0 has bits
            // 0x3FF0000000000000, written as 00 00 00 00 00 00 F0 3F.
            put32(bytes_, uint32_t(bits));
            put32(bytes_, uint32_t(bits >> 32));
        } else {
            const float f = float(v);
            uint32_t bits;
            std::memcpy(&bits, &f, 4);
            put32(bytes_, bits);
        }
    }
    return *this;
}

XBinaryWriter& XBinaryWriter::string(const std::string& text) {
    put16(bytes_, 2);
    put32(bytes_, uint32_t(text.size()));
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    // Token 20 follows the text and is not included in the length.
    put16(bytes_, 20);
    return *this;
}

// Differs from object() in having no type name before token 10. It closes itself, so no end()
// belongs to it.
XBinaryWriter& XBinaryWriter::reference(const std::string& target) {
    put16(bytes_, 10);
    name(target);
    put16(bytes_, 11);
    return *this;
}

XBinaryWriter& XBinaryWriter::guid() {
    put16(bytes_, 5);
    // Gives the fixed pattern 00, 11, 22 up to FF. No length is written, as the size is always 16.
    for (int i = 0; i < 16; ++i) bytes_.push_back(uint8_t(0x11 * i));
    return *this;
}

XBinaryWriter& XBinaryWriter::template_block(const std::string& template_name) {
    put16(bytes_, 31);
    name(template_name);
    put16(bytes_, 10);
    guid();
    put16(bytes_, 41);  // DWORD
    name("count");
    put16(bytes_, 20);
    put16(bytes_, 52);  // array
    put16(bytes_, 42);  // FLOAT
    name("values");
    put16(bytes_, 14);
    // Repeats the name of the first member, tying the array's size to that earlier value.
    name("count");
    put16(bytes_, 15);
    put16(bytes_, 20);
    put16(bytes_, 14);
    put16(bytes_, 18);
    put16(bytes_, 18);
    put16(bytes_, 18);
    put16(bytes_, 15);
    put16(bytes_, 11);
    return *this;
}

// Writes a bare id with no payload or check, so together with u32() a caller can assemble records
// by hand.
XBinaryWriter& XBinaryWriter::token(uint16_t id) {
    put16(bytes_, id);
    return *this;
}

XBinaryWriter& XBinaryWriter::u32(uint32_t value) {
    put32(bytes_, value);
    return *this;
}

// The 16-byte header stays uncompressed, followed by the total original size, header included. A
// 16-byte input therefore yields 20 bytes and no chunks. The 32768 limit keeps each chunk's length
// within its 16-bit field.
std::vector<uint8_t> x_compress(const std::vector<uint8_t>& file, size_t chunk_size) {
    if (file.size() < 16 || chunk_size == 0 || chunk_size > 32768) throw std::invalid_argument("x_compress");
    std::vector<uint8_t> out(file.begin(), file.begin() + 16);
    const bool binary = std::memcmp(&file[8], "bin ", 4) == 0;
    std::memcpy(&out[8], binary ? "bzip" : "tzip", 4);
    put32(out, uint32_t(file.size()));
    for (size_t pos = 16; pos < file.size(); pos += chunk_size) {
        const size_t n = std::min(chunk_size, file.size() - pos);
        z_stream z{};
        // Negative window bits select raw deflate, without the zlib header and checksum.
        deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
        if (pos > 16) {
            // Each chunk is a separate stream but may refer back to earlier plain data, so chunks
            // must be unpacked in order. With 40000 bytes after the header and chunks of 32768,
            // the second holds 7232 bytes and gets 32768 bytes of history. The header never counts
            // as history.
            const size_t history = std::min<size_t>(pos - 16, 32768);
            deflateSetDictionary(&z, &file[pos - history], uInt(history));
        }
        std::vector<uint8_t> packed(deflateBound(&z, uLong(n)) + 16);
        z.next_in = const_cast<Bytef*>(&file[pos]);
        z.avail_in = uInt(n);
        z.next_out = packed.data();
        z.avail_out = uInt(packed.size());
        deflate(&z, Z_FINISH);
        packed.resize(packed.size() - z.avail_out);
        deflateEnd(&z);
        put16(out, uint16_t(n));
        // The stored size covers the two bytes C and K as well as the deflate data.
        put16(out, uint16_t(packed.size() + 2));
        out.push_back('C');
        out.push_back('K');
        out.insert(out.end(), packed.begin(), packed.end());
    }
    return out;
}

std::vector<uint8_t> binary_sample_mesh(bool doubles) {
    XBinaryWriter w(doubles);
    w.template_block("Foo");
    w.object("Material", "m0").floats({0.1, 0.2, 0.3, 1, 7.5, 0.1, 0.1, 0.1, 0, 0, 0.7});
    w.object("TextureFilename").string("t.bmp").end().end();
    w.object("Frame", "f");
    w.object("FrameTransformMatrix").floats({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5, 0.25, 0, 1}).end();
    w.object("Mesh", "m").guid().ints({4}).floats({0.1, 0, 0, 1, 0, 0.3, 1, 1, 0, 0, 1, 0.7});
    // Two faces, each led by its corner count: a triangle 0,1,2 and a quad 0,1,2,3. The normals
    // below repeat this 3 and 4 layout with their own indices.
    w.ints({2, 3, 0, 1, 2, 4, 0, 1, 2, 3});
    w.object("MeshNormals").ints({2}).floats({0, 0, 1, 0, 1, 0.3}).ints({2, 3, 0, 0, 0, 4, 1, 1, 0, 0}).end();
    w.object("MeshTextureCoords").ints({4}).floats({0, 0, 1, 0, 1, 1, 0.3, 1}).end();
    w.object("MeshMaterialList").ints({1, 1, 0}).reference("m0").end();
    // Closes Mesh, then Frame.
    w.end().end();
    return w.bytes();
}

std::vector<uint8_t> x_map_text(const XMap& map) {
    const size_t vertices = map.positions.size() / 3, faces = map.triangles.size() / 3;
    std::string s = "xof 0303txt 0032\n";
    if (!map.texture.empty())
        s += "Material m { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; TextureFilename { \"" + map.texture + "\"; } }\n";
    s += "Mesh map {\n" + std::to_string(vertices) + ";\n";
    char line[128];
    for (size_t i = 0; i < vertices; ++i) {
        const float* p = &map.positions[3 * i];
        // Nine significant digits let a float survive the trip through text exactly. The last
        // entry ends in a second semicolon where the others have a comma.
        std::snprintf(line, sizeof line, "%.9g;%.9g;%.9g;%s\n", double(p[0]), double(p[1]), double(p[2]),
                      i + 1 == vertices ? ";" : ",");
        s += line;
    }
    s += std::to_string(faces) + ";\n";
    for (size_t f = 0; f < faces; ++f) {
        const uint32_t* t = &map.triangles[3 * f];
        std::snprintf(line, sizeof line, "3;%u,%u,%u;%s\n", t[0], t[1], t[2], f + 1 == faces ? ";" : ",");
        s += line;
    }
    if (!map.texture.empty()) {
        s += "MeshTextureCoords {\n" + std::to_string(vertices) + ";\n";
        for (size_t i = 0; i < vertices; ++i) {
            const float* p = &map.positions[3 * i];
            // Texture coordinates are simply the x and z of each position, as in x_map_binary.
            std::snprintf(line, sizeof line, "%.9g;%.9g;%s\n", double(p[0]), double(p[2]), i + 1 == vertices ? ";" : ",");
            s += line;
        }
        s += "}\nMeshMaterialList { 1; 1; 0;; { m } }\n";
    }
    s += "}\n";
    return to_bytes(s);
}

// Carries the same content as x_map_text. The vertex count is rounded down but all positions are
// written, so their number must be a multiple of three.
std::vector<uint8_t> x_map_binary(const XMap& map, bool double_floats) {
    const size_t vertices = map.positions.size() / 3, faces = map.triangles.size() / 3;
    XBinaryWriter w(double_floats);
    if (!map.texture.empty()) {
        w.object("Material", "m").floats({1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0});
        w.object("TextureFilename").string(map.texture).end().end();
    }
    std::vector<double> xyz(map.positions.begin(), map.positions.end());
    w.object("Mesh", "map").ints({uint32_t(vertices)}).floats(xyz);
    std::vector<uint32_t> face_list;
    // One slot for the face count plus four per triangle: two triangles need 9.
    face_list.reserve(1 + 4 * faces);
    face_list.push_back(uint32_t(faces));
    for (size_t f = 0; f < faces; ++f) {
        face_list.push_back(3);
        face_list.insert(face_list.end(), &map.triangles[3 * f], &map.triangles[3 * f] + 3);
    }
    w.ints(face_list);
    if (!map.texture.empty()) {
        std::vector<double> uv;
        uv.reserve(2 * vertices);
        for (size_t i = 0; i < vertices; ++i) {
            uv.push_back(map.positions[3 * i]);
            uv.push_back(map.positions[3 * i + 2]);
        }
        w.object("MeshTextureCoords").ints({uint32_t(vertices)}).floats(uv).end();
        w.object("MeshMaterialList").ints({1, 1, 0}).reference("m").end();
    }
    w.end();
    return w.bytes();
}
