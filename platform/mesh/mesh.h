// A drawable triangle mesh held on the CPU side, as loaded from a DirectX .x file.
// The graphics device makes its own GPU copy on first draw (see gpu_data); the loader and
// everything that reads vertices, indices and materials work without a graphics context.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// 32-byte vertex: position, normal, texture coordinates (v = 0 is the image's top row).
struct MeshVertex {
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};
static_assert(sizeof(MeshVertex) == 32, "MeshVertex must stay 32 bytes");

struct MeshColour {
    float r, g, b, a;
};

// One material record of the file. texture_file is the name as the file gives it (may be
// empty); callers resolve it against the mesh file's folder.
struct MeshMaterial {
    MeshColour diffuse;   // faceColor
    float power;
    MeshColour specular;  // a = 1
    MeshColour emissive;  // a = 1
    std::string texture_file;
};

struct Mesh {
    std::vector<MeshVertex> vertices;       // at most 65535 (16-bit indices)
    std::vector<uint16_t> indices;          // three per triangle, triangle order
    std::vector<uint32_t> face_material;    // material (= subset) of each triangle
    std::vector<MeshMaterial> materials;    // at least one: a file without materials gets a default
    // Triangles sorted by material, file order within a material: subset i is the triangles
    // subset_start[i] .. subset_start[i] + subset_count[i] - 1 of a draw list the device builds.
    // Kept here so draws need no per-frame work.
    std::vector<uint32_t> subset_first;     // per material: index into subset_triangles
    std::vector<uint32_t> subset_size;      // per material: triangle count
    std::vector<uint32_t> subset_triangles; // triangle indices grouped by material

    void* gpu_data = nullptr;               // owned by the graphics device; see mesh_release
};

// Loads every mesh of an .x file (text, binary, compressed; 32/64-bit floats) into one Mesh:
// frame transforms applied, polygons fanned, vertices duplicated where normals or texture
// coordinates demand it, faces kept in file order. Returns a new Mesh, or nullptr after writing
// one line "<path>: <problem>" to stderr (also kept for error_out when given).
Mesh* mesh_load_x(const char* path, std::string* error_out = nullptr);

// Parses .x data already in memory; name is used in error messages. Same result as above.
Mesh* mesh_load_x_memory(const uint8_t* data, size_t size, const char* name, std::string* error_out = nullptr);

// Rebuilds subset_first / subset_size / subset_triangles from face_material.
void mesh_build_subsets(Mesh& mesh);

// Releases the mesh and its GPU copy (through the hook the device installs), then empties the
// reference. An empty reference is skipped.
void mesh_release(Mesh*& mesh);

// Installed by the graphics device: frees whatever it keeps in gpu_data. Null when no device.
extern void (*mesh_gpu_release_hook)(Mesh& mesh);
