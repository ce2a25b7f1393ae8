#include "terrain/terrain.h"

Terrain terrain_table[TERRAIN_SLOTS];

int terrain_load(const char*, int, float) { return 0; }
int terrain_query_segment(int, Vec3, Vec3, int32_t*, Vec3*) { return 0; }
