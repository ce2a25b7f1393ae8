// A mesh as the generator builds it, in the coordinates the .x file will hold, and its writer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace make_data {

struct GenVertex {
    float x, y, z;     // file coordinates
    float nx, ny, nz;  // unit normal
    float u, v;        // texture coordinates, v = 0 the image's top row
};

struct GenMaterial {
    std::string name;
    float diffuse[4];
    float power;
    float specular[3];
    float emissive[3];
    std::string texture_file;  // beside the mesh file; empty for none
};

struct GenMesh {
    std::string name;
    std::vector<GenVertex> vertices;
    std::vector<uint32_t> indices;         // three per triangle
    std::vector<uint32_t> face_material;   // one per triangle
    std::vector<GenMaterial> materials;
};

// The value a float takes after being written with six decimals and read back: the generator
// keeps its meshes in these values so that what it checks is what the loader will see.
float file_value(float v);

// Text .x (version 0303, 32-bit floats): one Frame with an identity transform holding one Mesh
// with MeshNormals (same faces), MeshTextureCoords and an inline MeshMaterialList.
std::string write_x_text(const GenMesh& mesh, const char* frame_name);

}  // namespace make_data
