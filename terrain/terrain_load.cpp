// Loading the terrain: the drawable mesh with its textures, and the collision table of
// triangles in terrain space (mesh file coordinates times the load's scale), checked before
// anything changes; the terrain index (terrain/index.cpp) then builds every table derived from
// the triangles. Also split_path and terrain_release.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "platform/image/texture.h"
#include "platform/mesh/mesh.h"
#include "terrain/index.h"
#include "terrain/terrain.h"

namespace {

// Copies n characters of src into a TERRAIN_PATH_MAX buffer, cut to fit and terminated;
// 1 when they fitted whole.
int copy_cut(char* dst, const char* src, size_t n) {
    const size_t room = static_cast<size_t>(TERRAIN_PATH_MAX) - 1;
    const size_t m = n < room ? n : room;
    std::memcpy(dst, src, m);
    dst[m] = '\0';
    return n <= room ? 1 : 0;
}

// Finite and within +-TERRAIN_MAX_COORD (a NaN fails too).
bool coord_ok(float v) { return std::fabs(v) <= TERRAIN_MAX_COORD; }
bool position_ok(float x, float y, float z) { return coord_ok(x) && coord_ok(y) && coord_ok(z); }

// The search structures, then the terrain goes live. The tables are sized for triangle_count
// already. False when memory runs out on the way (the tables are then dropped).
bool finish_load(Terrain& tr) {
    if (!terrain_build_index(tr)) return false;
    tr.origin = Vec3{0.0f, 0.0f, 0.0f};
    tr.loaded = 1;
    ++tr.generation;
    return true;
}

// The checks a mesh must pass before anything of the terrain changes; false after one message.
bool mesh_fits(const char* path, const Mesh& mesh, float scale) {
    const size_t index_count = mesh.indices.size();
    if (index_count % 3 != 0) {
        std::fprintf(stderr, "%s: the mesh has %zu indices, not three per face\n", path, index_count);
        return false;
    }
    const size_t faces = index_count / 3;
    if (faces > static_cast<size_t>(TERRAIN_MAX_TRIANGLES)) {
        std::fprintf(stderr, "%s: the mesh has %zu faces; a terrain holds at most %d\n", path, faces,
                     TERRAIN_MAX_TRIANGLES);
        return false;
    }
    const size_t vertex_count = mesh.vertices.size();
    for (size_t i = 0; i < index_count; ++i) {
        if (mesh.indices[i] >= vertex_count) {
            std::fprintf(stderr, "%s: face %zu names vertex %u, but the mesh has %zu vertices\n", path,
                         i / 3, static_cast<unsigned>(mesh.indices[i]), vertex_count);
            return false;
        }
    }
    for (size_t i = 0; i < vertex_count; ++i) {
        const MeshVertex& v = mesh.vertices[i];
        if (!position_ok(v.x * scale, v.y * scale, v.z * scale)) {
            std::fprintf(stderr, "%s: vertex %zu (%g, %g, %g) at scale %g is not finite or lies beyond +-%g\n",
                         path, i, v.x, v.y, v.z, scale, TERRAIN_MAX_COORD);
            return false;
        }
    }
    return true;
}

// textures[i] from the directory part of the mesh path followed by the material's file name
// (its '\' separators read as '/').
// Any failure leaves the entry empty and the load goes on.
void load_textures(const char* path, Terrain& tr, const Mesh& mesh, int max_side) {
    TextureLimit limit;
    if (max_side > 0) limit = {max_side, int64_t(max_side) * max_side};
    char dir[TERRAIN_PATH_MAX];
    const int dir_fits = split_path(path, nullptr, dir);
    for (uint32_t i = 0; i < tr.material_count; ++i) {
        const std::string& name = mesh.materials[i].texture_file;
        if (name.empty()) continue;
        if (!dir_fits) {
            std::fprintf(stderr, "%s: the folder part of this path is longer than %d characters; texture \"%s\" "
                         "of material %u not loaded\n", path, TERRAIN_PATH_MAX - 1, name.c_str(), i);
            continue;
        }
        // Maps written on Windows separate folders with '\' (doubled in text files): each run
        // of them becomes one '/', which every system reads.
        char name_here[TERRAIN_PATH_MAX];
        size_t used = 0;
        for (size_t k = 0; k < name.size() && used + 1 < sizeof name_here; ++k) {
            if (name[k] != '\\') {
                name_here[used++] = name[k];
            } else if (used == 0 || name_here[used - 1] != '/') {
                name_here[used++] = '/';
            }
        }
        name_here[used] = '\0';
        char texture_path[TERRAIN_PATH_MAX];
        const int n = std::snprintf(texture_path, sizeof texture_path, "%s%s", dir, name_here);
        if (n < 0 || n >= TERRAIN_PATH_MAX || name.size() >= sizeof name_here) {
            std::fprintf(stderr, "%s: texture path \"%s%s\" of material %u is longer than %d characters; "
                         "not loaded\n", path, dir, name.c_str(), i, TERRAIN_PATH_MAX - 1);
            continue;
        }
        try {
            tr.textures[i] = texture_load_file(texture_path, nullptr, limit);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s: %s\n", texture_path, e.what());
            tr.textures[i] = nullptr;
        }
    }
}

}  // namespace

int split_path(const char* path, char* file_out, char* dir_out) {
    if (!path) path = "";
    const size_t len = std::strlen(path);
    size_t dir_len = 0;  // characters up to and including the last separator
    for (size_t i = len; i > 0; --i) {
        if (path[i - 1] == '/' || path[i - 1] == '\\') {
            dir_len = i;
            break;
        }
    }
    int fits = 1;
    if (file_out && !copy_cut(file_out, path + dir_len, len - dir_len)) fits = 0;
    if (dir_out && !copy_cut(dir_out, path, dir_len)) fits = 0;
    return fits;
}

int terrain_load(Terrain& tr, const char* path, float scale, int texture_max_side) {
    if (tr.loaded) return 0;
    if (!path) {
        std::fprintf(stderr, "terrain_load: no path given\n");
        return 0;
    }

    Mesh* mesh = nullptr;
    try {
        // Refused from its size or its Mesh headers when larger than a terrain takes.
        const MeshLimits limits{TERRAIN_MAX_FILE_BYTES, TERRAIN_MAX_VERTICES, TERRAIN_MAX_TRIANGLES, "a terrain"};
        mesh = mesh_load_x(path, nullptr, &limits);  // writes its own message on failure
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", path, e.what());
        mesh = nullptr;
    }
    if (!mesh) return 0;
    if (!mesh_fits(path, *mesh, scale)) {
        mesh_release(mesh);
        return 0;
    }
    if (!terrain_size_tables(tr, static_cast<int>(mesh->indices.size() / 3))) {
        std::fprintf(stderr, "%s: no memory for the tables of %zu faces\n", path, mesh->indices.size() / 3);
        mesh_release(mesh);
        return 0;
    }

    // From here only memory for the search lists can fail: the terrain is rebuilt whole.
    // Objects a release missed are freed.
    mesh_release(tr.mesh);
    for (Texture*& texture : tr.textures) texture_release(texture);
    tr.mesh = mesh;
    const size_t materials = mesh->materials.size();
    tr.material_count = materials > static_cast<size_t>(TERRAIN_MAX_MATERIALS)
                            ? static_cast<uint32_t>(TERRAIN_MAX_MATERIALS)
                            : static_cast<uint32_t>(materials);
    load_textures(path, tr, *mesh, texture_max_side);

    for (MeshVertex& v : mesh->vertices) {
        v.x *= scale;
        v.y *= scale;
        v.z *= scale;
    }
    for (int f = 0; f < tr.triangle_count; ++f) {
        for (int k = 0; k < 3; ++k) {
            const MeshVertex& v = mesh->vertices[mesh->indices[3 * static_cast<size_t>(f) + k]];
            tr.triangles[f].corner[k] = Vec3{v.x, v.y, v.z};
        }
    }
    if (!finish_load(tr)) {
        std::fprintf(stderr, "%s: no memory for the search lists of %d faces\n", path, tr.triangle_count);
        terrain_release(tr);
        return 0;
    }
    return 1;
}

int terrain_load_triangles(Terrain& tr, const TerrainTriangle* triangles, int count) {
    if (tr.loaded) return 0;
    if (count < 0 || count > TERRAIN_MAX_TRIANGLES || (count > 0 && !triangles)) {
        std::fprintf(stderr, "terrain_load_triangles: %d triangles given; a terrain holds 0 to %d\n", count,
                     TERRAIN_MAX_TRIANGLES);
        return 0;
    }
    for (int t = 0; t < count; ++t) {
        for (int k = 0; k < 3; ++k) {
            const Vec3 c = triangles[t].corner[k];
            if (!position_ok(c.x, c.y, c.z)) {
                std::fprintf(stderr, "terrain_load_triangles: corner %d of triangle %d is not finite or lies "
                             "beyond +-%g\n", k, t, TERRAIN_MAX_COORD);
                return 0;
            }
        }
    }
    if (!terrain_size_tables(tr, count)) {
        std::fprintf(stderr, "terrain_load_triangles: no memory for the tables of %d triangles\n", count);
        return 0;
    }
    mesh_release(tr.mesh);
    for (Texture*& texture : tr.textures) texture_release(texture);
    tr.material_count = 0;
    for (int t = 0; t < count; ++t) tr.triangles[t] = triangles[t];
    if (!finish_load(tr)) {
        std::fprintf(stderr, "terrain_load_triangles: no memory for the search lists of %d triangles\n", count);
        return 0;
    }
    return 1;
}

void terrain_release(Terrain& t) {
    mesh_release(t.mesh);
    for (uint32_t i = 0; i < t.material_count && i < TERRAIN_MAX_MATERIALS; i++) {
        texture_release(t.textures[i]);
    }
    t.loaded = 0;
}
