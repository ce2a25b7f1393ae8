// Reads the container of a DirectX .x file into a tree of generic data objects; mesh.cpp gives
// the objects their meaning. Handles the 16-byte header, the text and binary encodings, MSZIP
// compression and 32/64-bit floats. Templates are skipped: a data object is kept as its type
// identifier, name, flat list of member values (separators dropped, nested structures
// flattened) and its child objects, inline or by reference to an earlier named object.
// Written by the mesh loader; read only by platform/mesh.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace xfile {

// Limits that keep a hostile file from exhausting the stack, memory or time.
constexpr int MAX_DEPTH = 64;                             // nested data objects
constexpr size_t MAX_INFLATED_SIZE = 64u * 1024 * 1024;   // decompressed bytes, header included
constexpr size_t MSZIP_CHUNK_MAX = 32768;                 // decompressed bytes per chunk

// What the reader of a file will take at most, checked while the file is parsed so that a file
// beyond them is refused from its size or a Mesh object's header, before its lists are read.
// The vertex and triangle counts are summed over every Mesh object of the file, placed or not;
// a Mesh's triangles are counted from its faces as they come (a face of n indices is n - 2).
struct ParseLimits {
    size_t max_bytes = SIZE_MAX;               // the data after decompression, header included
    uint32_t max_mesh_vertices = UINT32_MAX;
    uint32_t max_mesh_triangles = UINT32_MAX;
    const char* holder = nullptr;              // who holds at most that many ("a terrain"), for messages
};

enum class ValueKind : uint8_t { Integer, Float, String };

// One member value. Text numbers without a fraction or sign that fit 32 bits are integers;
// everything else is a float (both convert to float on request). A string's u is an index
// into its node's strings.
struct Value {
    union {
        uint32_t u;
        float f;
    };
    ValueKind kind;
    uint32_t where;  // text: line number; binary: byte offset in the file (decompressed)
};

struct Child {
    uint32_t node;   // index into Document::nodes
    bool reference;  // written as { name } rather than inline
};

struct Node {
    std::string type;  // template identifier as written (Mesh, Frame, ...)
    std::string name;  // may be empty
    uint32_t where = 0;
    std::vector<Value> values;
    std::vector<std::string> strings;
    std::vector<Child> children;
};

struct Document {
    bool binary = false;      // positions are byte offsets rather than line numbers
    bool compressed = false;  // byte offsets count in the decompressed data
    std::vector<Node> nodes;
    std::vector<uint32_t> top;  // top-level data objects in file order
};

// Parses size bytes of an .x file. On failure returns false with the problem in error (no file
// name; a position where one is known). Never throws for bad input.
// A file beyond limits is refused with the limit it breaks.
bool parse(const uint8_t* data, size_t size, Document& doc, std::string& error, const ParseLimits& limits = {});

// "line 12" or "byte 345" (or "byte 345 of the decompressed data").
std::string describe_where(const Document& doc, uint32_t where);

// A name or identifier made safe for a one-line message: control bytes replaced, shortened.
std::string printable(const std::string& text);

// Case-insensitive identifier comparison (exporters differ in spelling, e.g. TextureFileName).
bool same_identifier(const std::string& a, const char* b);

}  // namespace xfile
