// The state file: its exact text for a small pool, and floats that read back bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "app/frame_pacing.h"
#include "app/state_file.h"
#include "physics/box.h"
#include "play/controls.h"
#include "play/layouts.h"
#include "tests/app/shell_doubles.h"

namespace {

std::string state_text() {
    char* buffer = nullptr;
    size_t size = 0;
    FILE* memory = open_memstream(&buffer, &size);
    write_state(shell_world(), memory);
    std::fclose(memory);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

TEST(StateFileTest, ExactTextOfATwoSlotPool) {
    reset_shell();
    box_pool_create(shell_world().pool, 2);
    frame_clock.frame_number = 31;
    shell_world().player_box = 1;
    shell_world().camera = {{0.1f, -2.5f, 3.0f}, 1.5707963f, -0.5235987f, 0.0f};
    Box& box = shell_world().pool.boxes[1];
    box.in_use = 1;
    box.centre = {1.0f, 0.25f, -16.0f};
    box.axis_front = {0.0f, 0.0f, 1.0f};
    box.axis_up = {0.0f, 1.0f, 0.0f};
    box.axis_side = {1.0f, 0.0f, 0.0f};
    box.max_speed = 0.0485f;
    for (int k = 0; k < 8; ++k) box.corner_pos[k] = {static_cast<float>(k), 0.5f, -1e-7f};
    shell_world().pool.boxes[0].max_speed = std::numeric_limits<float>::quiet_NaN();
    shell_world().pool.boxes[0].centre.y = -std::numeric_limits<float>::infinity();

    const std::string zero8 =
        "[[0, 0, 0], [0, 0, 0], [0, 0, 0], [0, 0, 0], [0, 0, 0], [0, 0, 0], [0, 0, 0], [0, 0, 0]]";
    const std::string expected =
        "{\n"
        "  \"frame\": 31,\n"
        "  \"player_box\": 1,\n"
        "  \"camera\": {\"eye\": [0.100000001, -2.5, 3], \"yaw\": 1.57079625, "
        "\"pitch\": -0.523598671, \"roll\": 0},\n"
        "  \"boxes\": [\n"
        "    {\"slot\": 0, \"in_use\": 0, \"centre\": [0, null, 0], \"axis_front\": [0, 0, 0], "
        "\"axis_up\": [0, 0, 0], \"axis_side\": [0, 0, 0], \"max_speed\": null,\n"
        "     \"corners\": " + zero8 + "},\n"
        "    {\"slot\": 1, \"in_use\": 1, \"centre\": [1, 0.25, -16], \"axis_front\": [0, 0, 1], "
        "\"axis_up\": [0, 1, 0], \"axis_side\": [1, 0, 0], \"max_speed\": 0.0485000014,\n"
        "     \"corners\": [[0, 0.5, -1.00000001e-07], [1, 0.5, -1.00000001e-07], "
        "[2, 0.5, -1.00000001e-07], [3, 0.5, -1.00000001e-07], [4, 0.5, -1.00000001e-07], "
        "[5, 0.5, -1.00000001e-07], [6, 0.5, -1.00000001e-07], [7, 0.5, -1.00000001e-07]]}\n"
        "  ]\n"
        "}\n";
    EXPECT_EQ(state_text(), expected);
    reset_shell();
}

TEST(StateFileTest, NoPoolGivesAnEmptyList) {
    reset_shell();
    EXPECT_NE(state_text().find("\"boxes\": []\n}\n"), std::string::npos);
}

TEST(StateFileTest, NineDigitsGiveBackTheSameFloat) {
    reset_shell();
    const float values[] = {0.1f, 1.0f / 3.0f, 16777217.0f, 3.4028235e38f, 1.17549435e-38f,
                            1.4e-45f, -0.0485000014f, 8.000001f, 123456.79f};
    for (float value : values) {
        shell_world().camera.yaw = value;
        const std::string text = state_text();
        const size_t at = text.find("\"yaw\": ") + 7;
        const float back = std::strtof(text.c_str() + at, nullptr);
        uint32_t a = 0;
        uint32_t b = 0;
        std::memcpy(&a, &value, 4);
        std::memcpy(&b, &back, 4);
        EXPECT_EQ(a, b) << text.substr(at, 20);
    }
}

TEST(StateFileTest, UnwritablePathIsReported) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(write_state_file(shell_world(), "/nonexistent-dir/state.json"), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("/nonexistent-dir/state.json: cannot write the state file"),
              std::string::npos);
}

}  // namespace
