// The fixture of the tests that run the shipped world: loaded before each test (a load failure
// fails the test with its message); afterwards no key held, the platform's own input back and
// the box pool freed, so the next test starts clean.
#pragma once

#include <gtest/gtest.h>

#include "physics/box.h"
#include "platform/sys/keyboard.h"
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
        box_pool_free();
    }
};
