// A drawable triangle mesh held on the CPU side, as loaded from a DirectX .x file.
// The loader (platform/mesh) writes everything but gpu_data; the graphics device makes its own
// GPU copy on first draw (gpu_data); the terrain and box code read vertices, indices and
// materials. Loading needs no graphics context.
#pragma once

#include <cstddef>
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

// One material record of the file. texture_file is the name exactly as the file gives it (may
// be empty). Files written on Windows use backslashes, written doubled in the text encoding
// (".\\test.png" in the file is kept as those 12 characters); callers resolve the name against
// the mesh file's folder.
struct MeshMaterial {
    MeshColour diffuse;   // faceColor
    float power;
    MeshColour specular;  // a = 1
    MeshColour emissive;  // a = 1
    std::string texture_file;
};

struct Mesh {
    std::vector<MeshVertex> vertices;       // at most 65535 (16-bit indices)
    std::vector<uint16_t> indices;          // three per triangle; triangles sorted by material
    std::vector<uint32_t> face_material;    // material (= subset) of each triangle
    std::vector<MeshMaterial> materials;    // at least one: a file without materials gets a default
    // Triangles grouped by material, file order within a material: subset i is the triangles
    // subset_triangles[subset_first[i] .. subset_first[i] + subset_size[i] - 1].
    // Kept here so draws need no per-frame work.
    std::vector<uint32_t> subset_first;     // per material: index into subset_triangles
    std::vector<uint32_t> subset_size;      // per material: triangle count
    std::vector<uint32_t> subset_triangles; // triangle indices grouped by material

    void* gpu_data = nullptr;               // owned by the graphics device; see mesh_release
};

// What a caller will take at most from one file, for a caller with limits of its own below the
// loader's (the terrain). The file's size (from the file system, before it is read, and its
// decompressed size) and each Mesh object's declared vertex and face counts (summed over the
// file, every Mesh object counted, placed or not) are checked before the lists are read, so an
// oversized file is refused without being parsed whole; the triangles the faces make are
// checked as they come. holder names the caller in the messages ("a terrain").
struct MeshLimits {
    size_t max_file_bytes;
    uint32_t max_vertices;
    uint32_t max_triangles;
    const char* holder;
};

// Loads every mesh of an .x file (text, binary, compressed; 32/64-bit floats) into one Mesh.
// - Frames: each FrameTransformMatrix (row vectors) is accumulated down the hierarchy and
//   applied to the positions of the frame's meshes; normals go through its upper 3x3 and are
//   renormalised. An identity transform leaves the file's values bit for bit.
// - Meshes are concatenated in file order, each mesh's material indices offset by the materials
//   before it. A mesh or frame that a frame names by reference ({ name }) is placed there, with
//   that frame's transform, and not again where it was written at the top level.
// - A face of n >= 3 indices becomes the fan (v0,v1,v2), (v0,v2,v3), ...; fewer is an error.
// - MeshNormals (its own face list, same shape as the mesh's): normals are normalised; a
//   position used with different normals is copied, copies appended after the mesh's own
//   vertices. Without MeshNormals the normals stay (0, 0, 0).
// - MeshTextureCoords: one (u, v) per vertex; without it (0, 0).
// - MeshMaterialList: one material per face, every triangle of a face inherits it; a list with
//   a single index applies it to all faces. Materials inline or by reference.
// - A mesh without a material list uses mesh_default_material(); all such meshes share one
//   such entry, made where the first of them falls in the order.
// - Only the first MeshNormals / MeshTextureCoords / MeshMaterialList of a mesh counts; other
//   objects (VertexDuplicationIndices, skinning, animation, unknown ones) are skipped.
// - Triangles are then sorted by material (stable): mesh_sort_by_material.
// - Refused: more than 65535 vertices, more than 2M triangles, a file without triangles, and
//   whatever goes beyond limits when they are given.
// Returns a new Mesh with the subsets built, or nullptr after writing one line
// "<path>: <problem>" to stderr (also kept in error_out when given).
Mesh* mesh_load_x(const char* path, std::string* error_out = nullptr, const MeshLimits* limits = nullptr);

// Parses .x data already in memory; name is used in error messages. Same result as above.
Mesh* mesh_load_x_memory(const uint8_t* data, size_t size, const char* name, std::string* error_out = nullptr,
                         const MeshLimits* limits = nullptr);

// The material of meshes without a material list: white opaque diffuse, power 0, black
// specular and emissive, no texture.
MeshMaterial mesh_default_material();

// Orders the triangles by material, keeping file order within a material (a stable sort), so
// that each material's triangles form one contiguous subset that a single draw covers. Triangle
// t of the result is face t of the mesh for everyone who tables faces: the terrain's triangle
// table follows this order, and the terrain query's answers (which triangle wins a tie)
// depend on it.
void mesh_sort_by_material(Mesh& mesh);

// Rebuilds subset_first / subset_size / subset_triangles from face_material.
void mesh_build_subsets(Mesh& mesh);

// Releases the mesh and its GPU copy (through the hook the device installs), then empties the
// reference. An empty reference is skipped.
void mesh_release(Mesh*& mesh);

// Installed by the graphics device: frees whatever it keeps in gpu_data. Null when no device.
extern void (*mesh_gpu_release_hook)(Mesh& mesh);
