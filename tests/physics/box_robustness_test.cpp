// Long random sessions stay finite; equal sessions give equal bits.

#include <cstring>
#include <vector>

#include "tests/physics/chaos.h"

using namespace physics_test;

namespace {

class BoxRobustness : public PhysicsWorld {
protected:
    void SetUp() override {
        PhysicsWorld::SetUp();
        load_terrain(hilly_terrain(24.0f, 10));
    }

    // Runs a session and checks every box after every frame.
    void run_checked(uint32_t seed, int frames) {
        // The seed is the session's only argument, so the seed and frame in a failure message are
        // enough to replay it.
        ChaosSession session(seed);
        session.rebuild();
        int most_live = 0;
        for (int f = 0; f < frames; f++) {
            session.frame();
            int live = 0;
            for (int i = 0; i < pool().count; i++) {
                const Box& b = pool().boxes[i];
                // Unused slots are passed over, so neither the finite check nor the live count
                // sees what they hold.
                if (b.in_use != 1) continue;
                live++;
                ASSERT_TRUE(box_finite(b)) << "seed " << seed << " frame " << f << " box " << i;
            }
            most_live = std::max(most_live, live);
        }
        // Guards against an empty pass: the pool must have been full after at least one frame, or
        // the session was too tame to prove much.
        EXPECT_EQ(most_live, BOX_POOL_SIZE);
    }
};

#ifdef STAKOVIN_LONG_SESSION
// The full-length session, built into its own program (see CMakeLists.txt).
TEST_F(BoxRobustness, LongRandomSessionStaysFinite) { run_checked(2024, 100000); }
#else
TEST_F(BoxRobustness, RandomSessionStaysFinite) { run_checked(7, 4000); }

TEST_F(BoxRobustness, EqualSessionsGiveIdenticalBits) {
    // Room for every slot, so unused boxes and padding bytes are compared too.
    std::vector<unsigned char> first(sizeof(Box) * BOX_POOL_SIZE);
    for (int run = 0; run < 2; run++) {
        // The second run must start from a new pool, or what the first left behind would make the
        // two differ.
        fresh_pool();
        ChaosSession session(99);
        session.rebuild();
        for (int f = 0; f < 1000; f++) session.frame();
        // The first run only records its final boxes; the second is held against them.
        if (run == 0) {
            std::memcpy(first.data(), pool().boxes, first.size());
        } else {
            EXPECT_EQ(std::memcmp(first.data(), pool().boxes, first.size()), 0);
        }
    }
}

#endif

}  // namespace
