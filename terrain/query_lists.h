// Internal to the terrain query: which candidate lists a segment searches, shared by the plain
// query and the accelerated one so both keep one search order.
#pragma once

#include <cmath>

#include "terrain/terrain.h"

inline constexpr int QUERY_MAX_LISTS = 6;

// Fills lists_out with the bins to search, in search order, for a segment whose ends lie in
// octants c and d; returns how many. Returns -1 when the ends lie in different halves and
// different quadrants: then every triangle is a candidate, in index order.
int query_candidate_lists(int c, int d, int lists_out[QUERY_MAX_LISTS]);

// Both ends finite and within +-TERRAIN_QUERY_MAX_COORD (a NaN fails too).
inline bool query_ends_ok(Vec3 p0, Vec3 p1) {
    const float m = TERRAIN_QUERY_MAX_COORD;
    return std::fabs(p0.x) <= m && std::fabs(p0.y) <= m && std::fabs(p0.z) <= m && std::fabs(p1.x) <= m &&
           std::fabs(p1.y) <= m && std::fabs(p1.z) <= m;
}
