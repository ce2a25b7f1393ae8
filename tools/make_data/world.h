// The terrain of test_map0.x: a height field over a 43 x 43 vertex grid, drawn and collided at
// scale 8. World units below are file coordinates times TERRAIN_SCALE.
//
// Its shape serves the two scene layouts: the chain stands on a level plateau in the south-east
// (ground CHAIN_GROUND) that falls off in a cliff to a trench on its east side and slopes down
// into a diagonal valley to the north and west; the pins stand on a high mesa in the north-west
// (ground PINS_GROUND) backed by hills, with cliffs on its south and east sides. Raised ground
// along the world's edge keeps most boxes in.
#pragma once

#include "tools/make_data/gen_mesh.h"

namespace make_data {

inline constexpr float TERRAIN_SCALE = 8.0f;   // the program loads the terrain at this scale
// 42 x 42 cells of 64/42 world units, the grid shifted off the origin and the level cells split
// along the (i, j)-(i + 1, j + 1) diagonal: so placed, no triangle edge passes within 0.04 of a
// layout box's corner (a 44-vertex grid over [-32, 32] would put z = -16 under the chain's turn,
// and the query has no tolerance for a corner falling exactly down an edge).
inline constexpr int GRID_VERTICES = 43;
inline constexpr float GRID_SPAN = 64.0f;       // world units in x and in z
inline constexpr float GRID_START_X = -32.87f;  // world x of the first vertex column
inline constexpr float GRID_START_Z = -32.56f;  // world z of the first vertex row

inline constexpr float CHAIN_GROUND = 9.2f;    // layout 0 drops its boxes with centres at 10.0
inline constexpr float PINS_GROUND = 20.2f;    // layout 1 drops its boxes with centres at 21.0

// Level rectangles (world units), exactly at their ground height inside.
struct LevelArea {
    float x_min, x_max, z_min, z_max, height;
};
inline constexpr LevelArea CHAIN_PLATEAU = {3.0f, 17.5f, -29.5f, -10.5f, CHAIN_GROUND};
inline constexpr LevelArea PINS_MESA = {-22.0f, -6.0f, 8.0f, 28.0f, PINS_GROUND};

enum TerrainMaterial : uint32_t { MATERIAL_GRASS = 0, MATERIAL_ROCK = 1, MATERIAL_DIRT = 2 };

// Height of the terrain's shape at a world point (before the grid samples it).
float terrain_height(float x, float z);

// The terrain mesh in file coordinates: faces wound so that (c1 - c0) x (c2 - c1) points up;
// grass on gentle ground, dirt on the valley floor, rock (with its own flat-shaded vertices and
// wall-projected texture coordinates) on steep faces.
GenMesh build_terrain_mesh();

}  // namespace make_data
