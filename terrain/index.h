// Internal to the terrain: the terrain index, every table a load derives from the triangle
// table (face normals, octant bins, cell masks, flat frames, and the fast query's bounds,
// coarse-cell bitsets and fine grid), sized and built here and nowhere else
// (terrain/index.cpp). The load calls these two; the queries only read what they built.
#pragma once

#include "terrain/terrain.h"

// Sizes every per-triangle table for count triangles (the fast query's too, and the scratch);
// false when memory runs out (then the tables are empty and triangle_count 0).
bool terrain_size_tables(Terrain& tr, int count);

// Builds every table from triangles[0..triangle_count) in their fixed order, each from those
// before it, and clears the query scratch. The per-triangle tables are sized already; the bins
// and grids size their own lists. False when memory runs out on the way: the tables are then
// dropped (empty, triangle_count 0).
bool terrain_build_index(Terrain& tr);
