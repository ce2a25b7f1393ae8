// The fixture of the tests that run the shipped world: loaded before each test (a load failure
// fails the test with its message); each test starts its own world with start(); afterwards no
// key held, the platform's own input back and the world gone, so the next test starts clean.
#pragma once

#include <gtest/gtest.h>

#include "physics/box.h"
#include "platform/shell/keyboard.h"
#include "fixtures/world.h"

class WorldTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* problem = nullptr;
        ASSERT_TRUE(world_load(&problem)) << problem;
    }
    void TearDown() override {
        keys_clear();
        platform_input_override(false);
        world.reset();
    }
    // A new world for this test (world_start), replacing the one before.
    World& start(int layout, uint32_t seed, int32_t pool_size = BOX_POOL_SIZE) {
        world = world_start(layout, seed, pool_size);
        EXPECT_NE(world, nullptr);
        return *world;
    }

    WorldPtr world;
};
