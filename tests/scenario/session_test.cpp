// Long runs of the whole simulation: random play stays finite and allocates nothing after
// start-up, and the same seed and input give the same state byte for byte. This program
// replaces the global allocation functions to count them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "app/frame_pacing.h"
#include "physics/box.h"
#include "platform/shell/keyboard.h"
#include "play/controls.h"
#include "play/layouts.h"
#include "play/particles.h"
#include "fixtures/world.h"
#include "tests/scenario/world_fixture.h"
#include "tests/support/alloc_counter.h"

namespace {

// A small deterministic generator for the scripted player (not rand(): the program's own
// draws of rand() must stay the program's).
struct Dice {
    uint64_t state;
    uint32_t next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(state >> 33);
    }
    bool chance(uint32_t one_in) { return next() % one_in == 0; }
};

const int STEER_KEYS[] = {VK_UP, VK_DOWN, VK_LEFT, VK_RIGHT, VK_NUMPAD0, VK_SHIFT};

// One frame of a restless player: arrows and lift pressed and let go, clicks, drags with the
// cursor wandering, now and then a rebuild.
void random_input(Dice& dice, int32_t& cx, int32_t& cy) {
    for (int key : STEER_KEYS) {
        if (dice.chance(12)) key_down(key);
        if (dice.chance(6)) key_up(key);
    }
    if (dice.chance(3)) key_up(VK_NUMPAD0);  // lifts short, or the box flies off for good
    dice.chance(20) ? key_down(VK_RBUTTON) : key_up(VK_RBUTTON);
    if (dice.chance(40)) key_down(VK_LBUTTON);
    if (dice.chance(30)) key_up(VK_LBUTTON);
    cx += static_cast<int32_t>(dice.next() % 41) - 20;
    cy += static_cast<int32_t>(dice.next() % 41) - 20;
    cursor_at(cx, cy);
    key_up(VK_F1);
    key_up(VK_F2);
    if (dice.chance(700)) key_down(VK_F1);
    if (dice.chance(700)) key_down(VK_F2);
}

bool finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

using Session = WorldTest;

TEST_F(Session, TenThousandRandomFramesStayFiniteAndAllocateNothing) {
    start(0, 777u);
    Dice dice{0x5EEDull};
    int32_t cx = 400, cy = 300;
    int most_boxes = 0;
    const long allocations_before = allocation_count();
    for (int frame = 0; frame < 10000; frame++) {
        random_input(dice, cx, cy);
        world_frame(*world);
        most_boxes = std::max(most_boxes, live_box_count(*world));
        for (int i = 0; i < world->pool.count; i++) {
            const Box& b = world->pool.boxes[i];
            if (b.in_use != 1) continue;
            bool ok = finite(b.centre) && finite(b.axis_front) && finite(b.axis_up) && finite(b.impulse) &&
                      std::isfinite(b.max_speed);
            for (int k = 0; k < 8; k++) ok = ok && finite(b.corner_pos[k]) && finite(b.corner_vel[k]);
            ASSERT_TRUE(ok) << "box " << i << " at frame " << frame;
        }
        ASSERT_TRUE(finite(world->camera.eye) && std::isfinite(world->camera.yaw) && std::isfinite(world->camera.pitch))
            << "camera at frame " << frame;
        for (const Particle& p : world->particles.slots) {
            if (p.life == 0) continue;
            ASSERT_TRUE(finite(p.position) && finite(p.axis_u)) << "particle at frame " << frame;
        }
    }
    EXPECT_EQ(allocation_count(), allocations_before);
    EXPECT_EQ(most_boxes, BOX_POOL_SIZE) << "the random clicks should fill the pool at some point";
}

// The same seed and the same input give the same boxes, byte for byte, in a fresh world.
TEST_F(Session, SameSeedAndInputGiveTheSameState) {
    auto run = [this](uint32_t seed) {
        start(1, seed);
        Dice dice{42ull};
        int32_t cx = 400, cy = 300;
        for (int frame = 0; frame < 600; frame++) {
            random_input(dice, cx, cy);
            world_frame(*world);
        }
        std::vector<uint8_t> pool(reinterpret_cast<const uint8_t*>(world->pool.boxes),
                                  reinterpret_cast<const uint8_t*>(world->pool.boxes + world->pool.count));
        const uint8_t* cam = reinterpret_cast<const uint8_t*>(&world->camera);
        pool.insert(pool.end(), cam, cam + sizeof world->camera);
        keys_clear();
        return pool;
    };
    const std::vector<uint8_t> first = run(99u);
    const std::vector<uint8_t> second = run(99u);
    EXPECT_TRUE(first == second);
    // And the seed matters: the throws' headings come from it.
    EXPECT_FALSE(run(100u) == first);
}

}  // namespace
