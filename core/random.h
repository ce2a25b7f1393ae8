// The simulation's random numbers: the C library's rand(), seeded and drawn only through here,
// so that the generator's position is known as the seed and the count of draws since seeding.
// A state file keeps both; random_restore puts the generator back where it was by seeding it
// again and drawing as many times. Draws give exactly what std::rand() gives.
// Writers: the app's start-up (random_seed) and state loading (random_restore); the scenes and
// the throw draw.
#pragma once

#include <cstdint>

struct RandomPosition {
    uint32_t seed;   // the last seed given
    uint64_t draws;  // rand() calls since that seeding
};

void random_seed(uint32_t seed);
// std::rand(), counted.
int random_draw();
RandomPosition random_position();
// Seeds with position.seed and draws position.draws times (a rare event: a loaded state).
void random_restore(RandomPosition position);
