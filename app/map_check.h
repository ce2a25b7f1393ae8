// stakovin --check-map: loads a terrain into a world of its own (never the program's) with no
// window and no graphics device and reports whether the scene layouts (the chain, the pins and
// the crowd) can be played on it.
#pragma once

#include <cstdio>

// Writes the report to out and returns the exit status: 0 when the map is usable (it loads and
// every box of the layouts has ground under all four bottom corners), 1 when not. Uneven ground
// and triangle edges under corners are reported as warnings; they do not make a map unusable.
int run_map_check(const char* path, float scale, FILE* out);

// The same check for --map, before the run: only its warnings and the reasons the map is not
// usable, each line on out behind "stakovin: map check: ". Returns 0 when usable, 1 when not
// (the run goes on), MAP_NOT_LOADED when it does not load (the loader said why on stderr).
// texture_max_side as for terrain_load (0: the program's limits).
inline constexpr int MAP_NOT_LOADED = 2;
int report_map_problems(const char* path, float scale, FILE* out, int texture_max_side = 0);
