#include "tools/make_data/world.h"

#include <cmath>

#include "tools/make_data/noise.h"

namespace make_data {

namespace {

constexpr uint32_t SEED_VALLEY = 0x5EED0001u;
constexpr float VALLEY_FLOOR = 1.6f;
constexpr float TRENCH_FLOOR = 3.0f;
constexpr float TEXTURE_REPEAT = 5.0f;     // world units per texture repeat
constexpr float STEEP_NORMAL_Y = 0.8f;     // steeper than this (about 37 degrees) is rock
constexpr float WALL_NORMAL_Y = 0.6f;      // steeper than this (about 53 degrees) is a wall
constexpr float DIRT_BELOW = 2.6f;         // gentle ground lower than this is the valley's dirt

float distance2(float a, float b) { return std::sqrt(a * a + b * b); }

// Everything but the two level areas: the diagonal valley along x = z and its flanks, rising
// toward the mesa side (north-west) and the plateau side (south-east).
float surrounding_height(float x, float z) {
    const float d = (z - x) * 0.70710678f;  // > 0 toward the mesa, < 0 toward the plateau
    float h = VALLEY_FLOOR + 1.2f * (fractal_noise(x * 0.15f, z * 0.15f, SEED_VALLEY, 3) - 0.5f);
    if (d > 0.0f) {
        h += 7.0f * smoothstep(3.0f, 15.0f, d);
    } else {
        h += 5.6f * smoothstep(3.0f, 12.0f, -d);
    }
    return h;
}

// The chain's plateau: level inside; a cliff on the east into a trench; slopes down to the
// surroundings on the other sides.
float with_plateau(float x, float z, float around) {
    const LevelArea& a = CHAIN_PLATEAU;
    const float east = std::fmax(0.0f, x - a.x_max);
    const float west = std::fmax(0.0f, a.x_min - x);
    const float north = std::fmax(0.0f, z - a.z_max);
    const float south = std::fmax(0.0f, a.z_min - z);
    const float slope_r = std::sqrt(west * west + north * north + south * south);
    const float top = mix(a.height, TRENCH_FLOOR, smoothstep(0.0f, 1.6f, east));
    return mix(top, around, smoothstep(0.0f, 7.0f, slope_r));
}

// The pins' mesa: level inside; cliffs on the south and east down to the surroundings; rising
// hills behind it to the west and north.
float with_mesa(float x, float z, float around) {
    const LevelArea& a = PINS_MESA;
    const float east = std::fmax(0.0f, x - a.x_max);
    const float south = std::fmax(0.0f, a.z_min - z);
    const float west = std::fmax(0.0f, a.x_min - x);
    const float north = std::fmax(0.0f, z - a.z_max);
    const float cliff_r = distance2(east, south);
    const float hill_r = distance2(west, north);
    const float top = a.height + 3.5f * smoothstep(0.0f, 5.0f, hill_r);
    return mix(top, around, smoothstep(0.0f, 1.7f, cliff_r));
}

}  // namespace

float terrain_height(float x, float z) {
    float h = surrounding_height(x, z);
    // Only one of the two areas reaches any point: their zones of influence do not overlap.
    if (x > -8.0f && z < 0.0f) h = with_plateau(x, z, h);
    if (x < -2.0f && z > 4.0f) h = with_mesa(x, z, h);
    // The raised edge; zero everywhere within 28 units of the centre lines.
    const float edge = std::fmax(std::fabs(x), std::fabs(z));
    h += 6.0f * smoothstep(28.0f, 31.9f, edge);
    return h;
}

namespace {

struct Vec3f {
    float x, y, z;
};

Vec3f cross(Vec3f a, Vec3f b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Vec3f sub(Vec3f a, Vec3f b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3f unit(Vec3f v) {
    const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (len == 0.0f) return {0.0f, 1.0f, 0.0f};
    return {v.x / len, v.y / len, v.z / len};
}

GenMaterial material(const char* name, const char* texture) {
    GenMaterial m;
    m.name = name;
    m.diffuse[0] = m.diffuse[1] = m.diffuse[2] = m.diffuse[3] = 1.0f;
    m.power = 8.0f;
    m.specular[0] = m.specular[1] = m.specular[2] = 0.1f;
    m.emissive[0] = m.emissive[1] = m.emissive[2] = 0.0f;
    m.texture_file = texture;
    return m;
}

}  // namespace

GenMesh build_terrain_mesh() {
    constexpr int N = GRID_VERTICES;

    // Grid coordinates as the file gives them, and the world points they load as.
    float file_x[N], file_z[N];
    for (int i = 0; i < N; i++) {
        const double step = static_cast<double>(GRID_SPAN) / (N - 1);
        file_x[i] = file_value(static_cast<float>((GRID_START_X + step * i) / TERRAIN_SCALE));
        file_z[i] = file_value(static_cast<float>((GRID_START_Z + step * i) / TERRAIN_SCALE));
    }
    std::vector<Vec3f> world(static_cast<size_t>(N) * N);  // [j * N + i], i along x, j along z
    std::vector<float> file_height(world.size());
    for (int j = 0; j < N; j++) {
        for (int i = 0; i < N; i++) {
            const float xw = file_x[i] * TERRAIN_SCALE;
            const float zw = file_z[j] * TERRAIN_SCALE;
            const float fy = file_value(terrain_height(xw, zw) / TERRAIN_SCALE);
            file_height[j * N + i] = fy;
            world[j * N + i] = {xw, fy * TERRAIN_SCALE, zw};
        }
    }

    // Two triangles per cell, split along the diagonal whose ends differ less in height so that
    // ridges and valleys follow the shape; level cells along a-d. Corners: a (i, j), b (i + 1, j), c (i, j + 1),
    // d (i + 1, j + 1); every triangle is wound so that (c1 - c0) x (c2 - c1) points up.
    std::vector<uint32_t> tri;
    tri.reserve(static_cast<size_t>(6) * (N - 1) * (N - 1));
    for (int j = 0; j < N - 1; j++) {
        for (int i = 0; i < N - 1; i++) {
            const uint32_t a = static_cast<uint32_t>(j * N + i), b = a + 1;
            const uint32_t c = a + static_cast<uint32_t>(N), d = c + 1;
            const float ad = std::fabs(world[a].y - world[d].y);
            const float bc = std::fabs(world[b].y - world[c].y);
            if (ad <= bc) {
                tri.insert(tri.end(), {a, c, d, a, d, b});
            } else {
                tri.insert(tri.end(), {a, c, b, b, c, d});
            }
        }
    }
    const size_t faces = tri.size() / 3;

    GenMesh mesh;
    mesh.name = "terrain";
    mesh.materials = {material("grass", "grass.bmp"), material("rock", "rock.bmp"),
                      material("dirt", "dirt.bmp")};
    mesh.face_material.resize(faces);
    std::vector<Vec3f> face_normal(faces);
    std::vector<Vec3f> vertex_normal(world.size(), Vec3f{0.0f, 0.0f, 0.0f});
    for (size_t f = 0; f < faces; f++) {
        const Vec3f p0 = world[tri[3 * f]], p1 = world[tri[3 * f + 1]], p2 = world[tri[3 * f + 2]];
        const Vec3f n = cross(sub(p1, p0), sub(p2, p1));  // area-weighted, pointing up
        face_normal[f] = unit(n);
        for (int k = 0; k < 3; k++) {
            Vec3f& vn = vertex_normal[tri[3 * f + k]];
            vn = {vn.x + n.x, vn.y + n.y, vn.z + n.z};
        }
        const float mean_y = (p0.y + p1.y + p2.y) / 3.0f;
        if (face_normal[f].y < STEEP_NORMAL_Y) {
            mesh.face_material[f] = MATERIAL_ROCK;
        } else if (mean_y < DIRT_BELOW) {
            mesh.face_material[f] = MATERIAL_DIRT;
        } else {
            mesh.face_material[f] = MATERIAL_GRASS;
        }
    }

    // Grid vertices: smooth normals, texture laid over the ground from above.
    mesh.vertices.reserve(world.size() + faces);
    for (size_t v = 0; v < world.size(); v++) {
        const Vec3f n = unit(vertex_normal[v]);
        const Vec3f& p = world[v];
        mesh.vertices.push_back({p.x / TERRAIN_SCALE, file_height[v], p.z / TERRAIN_SCALE,
                                 file_value(n.x), file_value(n.y), file_value(n.z),
                                 file_value(p.x / TEXTURE_REPEAT), file_value(-p.z / TEXTURE_REPEAT)});
    }
    // Walls get their own corners: flat-shaded, with the texture hung on the wall so that
    // cliffs are not smeared by a projection from above.
    mesh.indices = tri;
    for (size_t f = 0; f < faces; f++) {
        const Vec3f n = face_normal[f];
        if (n.y >= WALL_NORMAL_Y) continue;
        const bool faces_x = std::fabs(n.x) >= std::fabs(n.z);
        for (int k = 0; k < 3; k++) {
            const uint32_t src = tri[3 * f + k];
            const Vec3f& p = world[src];
            GenVertex v = mesh.vertices[src];
            v.nx = file_value(n.x);
            v.ny = file_value(n.y);
            v.nz = file_value(n.z);
            v.u = file_value((faces_x ? p.z : p.x) / TEXTURE_REPEAT);
            v.v = file_value(-p.y / TEXTURE_REPEAT);
            mesh.indices[3 * f + k] = static_cast<uint32_t>(mesh.vertices.size());
            mesh.vertices.push_back(v);
        }
    }
    return mesh;
}

}  // namespace make_data
