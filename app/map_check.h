// stakovin --check-map: loads a terrain with no window and no graphics device and reports
// whether the two scene layouts can be played on it.
#pragma once

#include <cstdio>

// Writes the report to out and returns the exit status: 0 when the map is usable (it loads and
// every box of both layouts has ground under all four bottom corners), 1 when not. Uneven ground
// and triangle edges under corners are reported as warnings; they do not make a map unusable.
int run_map_check(const char* path, float scale, FILE* out);
