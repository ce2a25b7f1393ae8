// The crowd at scale: a thousand boxes dropped in layers onto the plateau stay finite, stay on
// the ground where there is ground, and the frames allocate nothing; and the box step's cell
// search for neighbours gives the bytes the plain all-pairs search gives. This program replaces
// the global allocation functions to count them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "physics/box.h"
#include "physics/box_contacts.h"
#include "platform/shell/keyboard.h"
#include "terrain/terrain.h"
#include "fixtures/world.h"
#include "tests/scenario/world_fixture.h"
#include "tests/support/alloc_counter.h"

namespace {

bool finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Height of the topmost terrain surface under (x, z), if any.
bool ground_under(const Terrain& terrain, float x, float z, float& y) {
    Vec3 hit;
    if (!terrain_query_segment(terrain, {x, 1000.0f, z}, {x, -1000.0f, z}, nullptr, &hit)) return false;
    y = hit.y;
    return true;
}

// Ground that is continuous around (x, z): present within 0.75 in x and z, with no step of
// a unit or more (the drop-offs, where a probe beside a box sees another level).
bool continuous_ground(const Terrain& terrain, float x, float z, float& y) {
    if (!ground_under(terrain, x, z, y)) return false;
    for (float dx : {-0.75f, 0.75f}) {
        for (float dz : {-0.75f, 0.75f}) {
            float h;
            if (!ground_under(terrain, x + dx, z + dz, h) || std::fabs(h - y) >= 1.0f) return false;
        }
    }
    return true;
}

using Crowd = WorldTest;

TEST_F(Crowd, ThousandBoxesForTwoThousandFramesStayFiniteAboveGroundAndAllocateNothing) {
    start(2, 11u, 1000);
    ASSERT_EQ(live_box_count(*world), 1000);
    world_frame(*world);  // the first frame may still settle lazily made things of the libraries
    const long allocations = allocation_count();
    int below = 0, checked = 0;
    for (int f = 1; f < 2000; f++) {
        world_frame(*world);
        if (f % 50 != 0 && f != 1999) continue;
        for (int i = 0; i < world->pool.count; i++) {
            const Box& b = world->pool.boxes[i];
            ASSERT_EQ(b.in_use, 1) << "slot " << i << " frame " << f;
            ASSERT_TRUE(finite(b.centre)) << "slot " << i << " frame " << f;
            for (const Vec3& c : b.corner_pos) ASSERT_TRUE(finite(c)) << "slot " << i << " frame " << f;
            float ground;
            if (!continuous_ground(world->terrain, b.centre.x, b.centre.z, ground)) continue;
            checked++;
            // A box lying flat on the ground has its centre about 0.2 above it.
            if (b.centre.y < ground - 0.05f) {
                if (below < 5)
                    ADD_FAILURE() << "slot " << i << " frame " << f << ": centre y " << b.centre.y << ", ground "
                                  << ground;
                below++;
            }
        }
    }
    EXPECT_EQ(below, 0);
    EXPECT_GT(checked, 20000) << "most boxes should stay over continuous ground";
    EXPECT_EQ(allocation_count(), allocations);
}

// The neighbours through the cell index, in slot order, against every slot tested in turn:
// a crowd piling up (neighbours galore, cells changing every frame) with throws and steering.
TEST_F(Crowd, CellSearchGivesThePlainSearchsBytes) {
    std::vector<uint8_t> runs[2];
    for (int plain = 0; plain < 2; plain++) {
        start(2, 3u, 400);
        world->pool.contacts_use_cells = plain == 0;
        for (int f = 0; f < 300; f++) {
            if (f == 20) key_down(VK_UP);
            if (f == 60) key_up(VK_UP);
            if (f % 40 == 10) key_down(VK_RBUTTON);
            if (f % 40 == 14) key_up(VK_RBUTTON);
            world_frame(*world);
        }
        keys_clear();
        runs[plain] = live_box_bytes(*world);
    }
    ASSERT_EQ(runs[0].size(), runs[1].size());
    EXPECT_TRUE(runs[0] == runs[1]);
}

}  // namespace
