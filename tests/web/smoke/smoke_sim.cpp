#include "smoke_sim.h"

#include <cstring>
#include <memory>

#include "physics/box.h"
#include "physics/box_step.h"
#include "terrain/terrain.h"

namespace {

constexpr int SIDE = 13;        // vertices along each edge of the terrain
constexpr float HALF = 12.0f;   // the terrain spans [-HALF, HALF] in x and z
constexpr int TRIANGLES = 2 * (SIDE - 1) * (SIDE - 1);

// Heights from products and sums alone (no library maths), so the terrain itself is the same
// bits on every platform and any difference in the hashes comes from the step.
float bump(float x, float z) {
    const float u = x / HALF, v = z / HALF;
    return 1.5f * (1.0f - u * u) * (1.0f - v * v) - 0.8f * u * v + 0.25f * u;
}

TerrainTriangle triangles[TRIANGLES];

uint64_t fnv1a(uint64_t hash, const void* data, size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; i++) {
        hash ^= p[i];
        hash *= 0x100000001b3ull;
    }
    return hash;
}

constexpr uint64_t FNV_OFFSET = 0xcbf29ce484222325ull;

}  // namespace

bool smoke_run(int32_t frames, SmokeResult* result) {
    if (result == nullptr || frames < 0) return false;
    const float step = 2.0f * HALF / static_cast<float>(SIDE - 1);
    auto vertex = [&](int i, int j) {
        const float x = -HALF + static_cast<float>(i) * step;
        const float z = -HALF + static_cast<float>(j) * step;
        return Vec3{x, bump(x, z), z};
    };
    int n = 0;
    for (int j = 0; j + 1 < SIDE; ++j) {
        for (int i = 0; i + 1 < SIDE; ++i) {
            const Vec3 v00 = vertex(i, j), v10 = vertex(i + 1, j), v01 = vertex(i, j + 1), v11 = vertex(i + 1, j + 1);
            triangles[n++] = TerrainTriangle{{v00, v01, v10}};
            triangles[n++] = TerrainTriangle{{v10, v01, v11}};
        }
    }
    // A terrain and a pool of the run's own (the terrain's tables are megabytes: on the heap).
    std::unique_ptr<Terrain> terrain(new Terrain());
    BoxPool pool{};
    if (!terrain_load_triangles(*terrain, triangles, n)) return false;
    if (!box_pool_create(pool, BOX_POOL_SIZE)) {
        terrain_release(*terrain);
        return false;
    }
    // A 4 x 4 stack of boxes in two layers, turned a little each, so they land on each other
    // and on the slope and tumble.
    for (int k = 0; k < 16; ++k) {
        const float x = -3.0f + 2.0f * static_cast<float>(k % 4) + 0.1f * static_cast<float>(k);
        const float z = -3.0f + 2.0f * static_cast<float>((k / 4) % 4);
        const float y = 3.0f + 1.5f * static_cast<float>(k % 2);
        const int32_t b = box_create(pool, x, y, z, 0.3f * static_cast<float>(k), 0);
        if (k % 3 == 0) box_rotate(pool, b, 0.4f, 1);
    }
    for (int32_t f = 0; f < frames; ++f) boxes_step(pool, *terrain, f, nullptr, nullptr);

    const Terrain& t = *terrain;
    SmokeResult r{};
    r.terrain_hash = fnv1a(FNV_OFFSET, t.triangles.data(), sizeof(TerrainTriangle) * static_cast<size_t>(t.triangle_count));
    r.terrain_hash = fnv1a(r.terrain_hash, t.face_normals.data(), sizeof(Vec3) * static_cast<size_t>(t.triangle_count));
    r.boxes_hash = FNV_OFFSET;
    for (int32_t i = 0; i < pool.count; ++i) {
        const Box& b = pool.boxes[i];
        if (!b.in_use) continue;
        r.boxes_hash = fnv1a(r.boxes_hash, &b, sizeof b);
        r.live_boxes++;
    }
    r.frames = frames;
    box_pool_free(pool);
    terrain_release(*terrain);
    *result = r;
    return true;
}

bool smoke_load_map(const char* path, float scale, uint64_t* hash, int32_t* triangles, uint32_t* textures) {
    if (hash == nullptr || triangles == nullptr || textures == nullptr) return false;
    std::unique_ptr<Terrain> terrain(new Terrain());
    if (!terrain_load(*terrain, path, scale)) return false;
    const Terrain& t = *terrain;
    uint64_t h = fnv1a(FNV_OFFSET, t.triangles.data(), sizeof(TerrainTriangle) * static_cast<size_t>(t.triangle_count));
    *hash = fnv1a(h, t.face_normals.data(), sizeof(Vec3) * static_cast<size_t>(t.triangle_count));
    *triangles = t.triangle_count;
    *textures = 0;
    for (uint32_t m = 0; m < t.material_count; m++) {
        if (t.textures[m] != nullptr) ++*textures;
    }
    terrain_release(*terrain);
    return true;
}
