// The world's generator: the numbers of the Windows C runtime's rand() for the same seed, on
// every platform, with its whole position in one value.
#include <gtest/gtest.h>

#include "core/random.h"

namespace {

TEST(Random, DrawsTheWindowsRuntimeSequence) {
    // The first draws of the Windows C runtime's rand() after srand(1), and without any srand.
    const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
    Random seeded;
    random_seed(seeded, 1);
    Random unseeded;
    for (int e : expected) {
        EXPECT_EQ(random_draw(seeded), e);
        EXPECT_EQ(random_draw(unseeded), e);
    }
    EXPECT_EQ(seeded.draws, 10u);
    EXPECT_EQ(seeded.seed, 1u);
}

TEST(Random, DrawsStayInRangeAndCoverIt) {
    Random r;
    random_seed(r, 0xDEADBEEFu);
    int lowest = RANDOM_MAX, highest = 0;
    int parity[2] = {};
    for (int i = 0; i < 200000; ++i) {
        const int n = random_draw(r);
        ASSERT_GE(n, 0);
        ASSERT_LE(n, RANDOM_MAX);
        lowest = n < lowest ? n : lowest;
        highest = n > highest ? n : highest;
        ++parity[n % 2];
    }
    EXPECT_EQ(lowest, 0);
    EXPECT_EQ(highest, RANDOM_MAX);
    // rand() % 2 picks the start-up scene: both come up about as often.
    EXPECT_NEAR(parity[0], 100000, 2000);
}

// A copy is the whole position: it goes on with exactly the numbers the original goes on with,
// and drawing from one leaves the other where it was.
TEST(Random, ACopyGoesOnExactlyAndAlone) {
    Random a;
    random_seed(a, 123456789u);
    for (int i = 0; i < 1000; ++i) (void)random_draw(a);
    Random b = a;
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(random_draw(a), random_draw(b)) << "draw " << i;
    const Random before = b;
    (void)random_draw(a);
    EXPECT_EQ(b.state, before.state);
    EXPECT_NE(a.state, b.state);
}

}  // namespace
