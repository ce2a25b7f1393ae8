// The real program, headless, twice with the same seed and input script: the state files it
// writes at exit are the same byte for byte, and the same as this process's own run of the
// simulation from the same start-up and input.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "app/state_file.h"
#include "physics/box.h"
#include "platform/shell/keyboard.h"
#include "fixtures/world.h"

namespace {

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

constexpr int FRAMES = 90;
constexpr uint32_t SEED = 4242u;

// Settle, turn the view a little, throw at the chain, lift the player's box for a moment.
const char* SCRIPT =
    "# scenario: drag, throw, lift\n"
    "20 cursor 300 200\n"
    "20 lbutton down\n"
    "21 cursor 290 210\n"
    "22 lbutton up\n"
    "30 rbutton down\n"
    "31 rbutton up\n"
    "60 numpad0 down\n"
    "63 numpad0 up\n";

class Program : public ::testing::Test {
protected:
    void SetUp() override {
        char dir_pattern[] = "/tmp/stakovin_run_XXXXXX";
        ASSERT_NE(mkdtemp(dir_pattern), nullptr);
        dir = dir_pattern;
        std::ofstream(dir + "/input.txt") << SCRIPT;
    }
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }

    // Runs the program; its exit status, or -1 when it did not exit normally. What this test
    // compares is the state; leaks (in a sanitizer build) are the program tests' business.
    int run(const std::string& state) {
        const std::string cmd = std::string("ASAN_OPTIONS=detect_leaks=0 '") + STAKOVIN_BINARY + "' --headless --frames " +
                                std::to_string(FRAMES) + " --seed " + std::to_string(SEED) +
                                " --layout 0 --input '" + dir + "/input.txt' --state '" + state + "'";
        const int status = std::system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string dir;
};

TEST_F(Program, SameSeedAndScriptGiveTheSameStateFile) {
    ASSERT_EQ(run(dir + "/a.json"), 0);
    ASSERT_EQ(run(dir + "/b.json"), 0);
    const std::string a = read_file(dir + "/a.json");
    ASSERT_FALSE(a.empty());
    EXPECT_TRUE(a == read_file(dir + "/b.json"));

    // The same run in this process, from the same start-up pieces and the same input.
    const char* problem = nullptr;
    ASSERT_TRUE(world_load(&problem)) << problem;
    WorldPtr world = world_start(0, SEED);
    ASSERT_NE(world, nullptr);
    for (int frame = 0; frame < FRAMES; frame++) {
        if (frame == 20) {
            cursor_at(300, 200);
            key_down(VK_LBUTTON);
        }
        if (frame == 21) cursor_at(290, 210);
        if (frame == 22) key_up(VK_LBUTTON);
        if (frame == 30) key_down(VK_RBUTTON);
        if (frame == 31) key_up(VK_RBUTTON);
        if (frame == 60) key_down(VK_NUMPAD0);
        if (frame == 63) key_up(VK_NUMPAD0);
        world_frame(*world);
    }
    EXPECT_EQ(live_box_count(*world), 13);
    const std::string mine = dir + "/in_process.json";
    FILE* out = std::fopen(mine.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    write_state(*world, out);
    std::fclose(out);
    EXPECT_TRUE(read_file(mine) == a) << "the program's state differs from the in-process run";
    keys_clear();
    platform_input_override(false);
}

}  // namespace
