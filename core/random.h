// The simulation's random numbers: a generator that is part of the World, the same on every
// platform. It is the multiply-add generator of the Windows C runtime's rand(): a 32-bit state,
// seeding sets it, each draw makes it state * 214013 + 2531011 (mod 2^32) and returns bits 16 to
// 30 of the new state, 0..RANDOM_MAX. Its whole position is the state, so saving and restoring
// it (state files, snapshots) is a copy.
// Writers: the app's start-up (random_seed) and state loading; the scenes and the throw draw.
#pragma once

#include <cstdint>

inline constexpr int RANDOM_MAX = 32767;

struct Random {
    uint32_t state = 1;  // before any seeding, as the C runtime's generator starts
    uint32_t seed = 1;   // the last seed given, which recordings name
    uint64_t draws = 0;  // draws since that seeding: a report of how far it went, never read back
};

inline void random_seed(Random& random, uint32_t seed) { random = {seed, seed, 0}; }

inline int random_draw(Random& random) {
    random.state = random.state * 214013u + 2531011u;  // unsigned: wraps mod 2^32
    ++random.draws;
    return static_cast<int>((random.state >> 16) & 0x7FFFu);
}
