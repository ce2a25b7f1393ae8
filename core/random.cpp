/*
 * Updates position alongside each srand and rand call made here.
 */
#include "core/random.h"

#include <cstdlib>

namespace {

RandomPosition position = {1, 0};  // the C library's generator before any srand()

}  // namespace

void random_seed(uint32_t seed) {
    std::srand(seed);
    position = {seed, 0};
}

int random_draw() {
    ++position.draws;
    return std::rand();
}

RandomPosition random_position() { return position; }

void random_restore(RandomPosition to) {
    std::srand(to.seed);
    // For {7, 3}, three values are discarded and the next draw is the fourth.
    for (uint64_t i = 0; i < to.draws; ++i) (void)std::rand();
    position = to;
}
