// The World of the running test, for tests that drive play, gfx or the frame on a world of
// their own: made (empty: no pool, no terrain, nothing live) at first use, and made anew by
// fresh_world, which a fixture's SetUp calls so that no test sees another's state.
#pragma once

#include "play/world.h"

inline WorldPtr& test_world_slot() {
    static WorldPtr world;
    return world;
}

inline World& world() {
    WorldPtr& w = test_world_slot();
    if (w == nullptr) w = world_create();
    return *w;
}

// Releases the old world (pool, terrain) and starts an empty one.
inline World& fresh_world() {
    WorldPtr& w = test_world_slot();
    w = world_create();
    return *w;
}
