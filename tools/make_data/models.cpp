/*
 * Builds the box mesh, gathers it with the terrain and the pictures as named byte strings, and
 * writes these to disk. Control runs from write_data_files through make_all_data to the mesh
 * builders, image makers and encoders. All contents exist in memory before the first file is
 * opened, so only the writing step can leave a partly filled folder.
 */
#include "tools/make_data/models.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/make_data/images.h"
#include "tools/make_data/world.h"

namespace make_data {

namespace {

struct V3 {
    float x, y, z;
};

V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
V3 scaled(V3 v, float s) { return {v.x * s, v.y * s, v.z * s}; }
// Half extent on the axis the vector lies along, ignoring its sign. The vector must have exactly
// one nonzero component.
float along(V3 axis, V3 half) { return axis.x != 0.0f ? half.x : axis.y != 0.0f ? half.y : half.z; }

constexpr float MODEL_SCALE = 0.6f;  // the drawing's scale of the box model

}  // namespace

GenMesh build_box_mesh() {
    // Rounded to file values first: 0.833333, 0.416667 and 1. Each vertex coordinate below is plus
    // or minus one of these, so it survives writing and reading unchanged.
    const V3 half = {file_value(0.5f / MODEL_SCALE), file_value(0.25f / MODEL_SCALE),
                     file_value(0.6f / MODEL_SCALE)};
    // Outward normal and the texture's downward direction on that face; the texture's rightward
    // direction is down x normal, which makes the picture read unmirrored from outside.
    struct Face {
        V3 normal, down;
    };
    const Face faces[6] = {
        {{0, 0, 1}, {0, -1, 0}},  {{0, 0, -1}, {0, -1, 0}}, {{1, 0, 0}, {0, -1, 0}},
        {{-1, 0, 0}, {0, -1, 0}}, {{0, 1, 0}, {0, 0, -1}},  {{0, -1, 0}, {0, 0, 1}},
    };
    GenMesh mesh;
    mesh.name = "dobrik";
    GenMaterial wood;
    wood.name = "wood";
    wood.diffuse[0] = wood.diffuse[1] = wood.diffuse[2] = wood.diffuse[3] = 1.0f;
    wood.power = 3.0f;
    wood.specular[0] = wood.specular[1] = wood.specular[2] = 0.15f;
    wood.emissive[0] = wood.emissive[1] = wood.emissive[2] = 0.0f;
    wood.texture_file = "dobrik.bmp";
    mesh.materials.push_back(wood);

    // Corners are not shared between faces, since normals and texture coordinates differ: 24
    // vertices and 12 triangles in all.
    for (const Face& f : faces) {
        const V3 right = cross(f.down, f.normal);
        const V3 c = scaled(f.normal, along(f.normal, half));
        const V3 r = scaled(right, along(right, half));
        const V3 d = scaled(f.down, along(f.down, half));
        const uint32_t base = static_cast<uint32_t>(mesh.vertices.size());
        const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (const auto& t : uv) {
            // Maps texture 0 and 1 to -1 and +1 half extents. On the +Z face, right is -X, so the
            // picture's top left corner lands at (0.833333, 0.416667, 1).
            const float su = 2.0f * t[0] - 1.0f, sv = 2.0f * t[1] - 1.0f;
            mesh.vertices.push_back({c.x + su * r.x + sv * d.x, c.y + su * r.y + sv * d.y,
                                     c.z + su * r.z + sv * d.z, f.normal.x, f.normal.y, f.normal.z,
                                     t[0], t[1]});
        }
        mesh.indices.insert(mesh.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
        // One entry per triangle, both naming the single material at index 0.
        mesh.face_material.insert(mesh.face_material.end(), {0u, 0u});
    }
    return mesh;
}

// The texture names here must match the texture_file strings in the meshes' materials. The shadow
// goes out as DDS because its shape is held in alpha, which the BMP encoder drops.
std::vector<DataFile> make_all_data() {
    std::vector<DataFile> files;
    files.push_back({"test_map0.x", write_x_text(build_terrain_mesh(), "world")});
    files.push_back({"grass.bmp", encode_bmp24(make_grass_image())});
    files.push_back({"rock.bmp", encode_bmp24(make_rock_image())});
    files.push_back({"dirt.bmp", encode_bmp24(make_dirt_image())});
    files.push_back({"dobrik.x", write_x_text(build_box_mesh(), "box")});
    files.push_back({"dobrik.bmp", encode_bmp24(make_crate_image())});
    files.push_back({"shadow.dds", encode_dds_argb(make_shadow_image())});
    return files;
}

int write_data_files(const std::string& dir, std::string* error) {
    for (const DataFile& f : make_all_data()) {
        std::string path = dir;
        // An empty dir gives a bare file name, which lands in the current directory.
        if (!path.empty() && path.back() != '/') path += '/';
        path += f.name;
        // Binary mode keeps newline bytes inside the images from being translated. An existing
        // file is truncated.
        std::FILE* out = std::fopen(path.c_str(), "wb");
        if (out == nullptr) {
            if (error) *error = path + ": cannot open for writing: " + std::strerror(errno);
            return 0;
        }
        const size_t written = std::fwrite(f.bytes.data(), 1, f.bytes.size(), out);
        // Closed even after a short write, and its result checked because buffered bytes may only
        // reach the disk here. A failure ends the run, leaving the files already written in place.
        const bool closed = std::fclose(out) == 0;
        if (written != f.bytes.size() || !closed) {
            if (error) *error = path + ": write failed: " + std::strerror(errno);
            return 0;
        }
    }
    return 1;
}

}  // namespace make_data
