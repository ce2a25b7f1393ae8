// Helpers shared by the terrain tests: the terrain of the running test (TerrainTest makes a new
// one for each test; tests outside it share one made at first use), emptied the way the
// shut-down does, and loaded with a few triangles written out in the test.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <vector>

#include "platform/image/texture.h"
#include "platform/mesh/mesh.h"
#include "terrain/terrain.h"

inline std::unique_ptr<Terrain>& terrain_slot() {
    static std::unique_ptr<Terrain> terrain;
    return terrain;
}

// Zero-filled (nothing loaded) when made.
inline Terrain& terrain() {
    std::unique_ptr<Terrain>& t = terrain_slot();
    if (t == nullptr) t.reset(new Terrain());
    return *t;
}

// A new, empty terrain for what follows; the old one's mesh and textures released.
inline void fresh_terrain() {
    std::unique_ptr<Terrain>& t = terrain_slot();
    if (t != nullptr) terrain_release(*t);
    t.reset(new Terrain());
}

inline void unload_terrain() { terrain_release(terrain()); }

inline TerrainTriangle tri(Vec3 a, Vec3 b, Vec3 c) { return TerrainTriangle{{a, b, c}}; }

inline void load_triangles(const std::vector<TerrainTriangle>& tris) {
    unload_terrain();
    ASSERT_EQ(terrain_load_triangles(terrain(), tris.data(), static_cast<int>(tris.size())), 1);
}

// Every test starts with a terrain of its own and ends with it released.
class TerrainTest : public ::testing::Test {
protected:
    void SetUp() override { fresh_terrain(); }
    void TearDown() override { unload_terrain(); }
};
