// Stepping boxes allocates nothing on the heap: counted through the global allocation
// functions across a busy random session (throws, contacts, terrain hits, rebuilds).

#include "tests/physics/chaos.h"
#include "tests/support/alloc_counter.h"

namespace {

using namespace physics_test;

using BoxAllocation = PhysicsWorld;

TEST_F(BoxAllocation, PoolIsTheOneAllocation) {
    box_pool_free(pool());
    const long before = allocation_count();
    ASSERT_EQ(box_pool_create(pool(), BOX_POOL_SIZE), 1);
    EXPECT_EQ(allocation_count() - before, 1);
}

TEST_F(BoxAllocation, SteppingAllocatesNothing) {
    load_terrain(hilly_terrain(24.0f, 10));
    ChaosSession session(5);
    session.rebuild();
    for (int f = 0; f < 100; f++) session.frame();  // warm-up outside the count

    const long before = allocation_count();
    for (int f = 0; f < 1500; f++) session.frame();
    const long during = allocation_count() - before;
    EXPECT_EQ(during, 0);

    int live = 0;
    for (int i = 0; i < pool().count; i++) live += pool().boxes[i].in_use;
    EXPECT_GT(live, 5);  // the session really had boxes to step
}

}  // namespace
