// Helpers shared by the terrain tests: empty the slot the way the shut-down does, and load a
// terrain of a few triangles written out in the test.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "platform/image/texture.h"
#include "platform/mesh/mesh.h"
#include "terrain/terrain.h"

inline void unload_terrain() { terrain_release(0); }

inline TerrainTriangle tri(Vec3 a, Vec3 b, Vec3 c) { return TerrainTriangle{{a, b, c}}; }

inline void load_triangles(const std::vector<TerrainTriangle>& tris) {
    unload_terrain();
    ASSERT_EQ(terrain_load_triangles(0, tris.data(), static_cast<int>(tris.size())), 1);
}

// Every test starts and ends with an empty slot.
class TerrainTest : public ::testing::Test {
protected:
    void SetUp() override { unload_terrain(); }
    void TearDown() override { unload_terrain(); }
};
