// Start-up and shut-down order, their failures, the random seed and layout choice, and the
// exit status of whole runs (headless window, doubles for the subsystems).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/options.h"
#include "app/shell.h"
#include "physics/box.h"
#include "tests/app/shell_doubles.h"

namespace {

using Calls = std::vector<std::string>;

const Calls STARTUP_BEFORE_LAYOUT = {
    "graphics_create",
    "font_create 0 20",
    "box_model_load ./data/dobrik.x 0",
    "terrain_release 0",
    "terrain_load ./data/test_map0.x 0 8.000000",
    "particles_clear",
    "box_pool_create 25",
};

const Calls SHUTDOWN = {"box_pool_free", "terrain_release 0", "box_models_release",
                        "font_release", "graphics_release"};

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override { reset_shell(); }
    void TearDown() override { reset_shell(); }
};

TEST_F(StartupTest, StartsEverythingInOrderAndBuildsTheDrawnLayout) {
    startup_settings = {true, 1234, -1};
    std::srand(1234);
    const int drawn = std::rand() % 2;
    const int after = std::rand();
    ASSERT_EQ(app_startup(), 1);
    Calls expected = STARTUP_BEFORE_LAYOUT;
    expected.push_back("build_scene_layout " + std::to_string(drawn));
    EXPECT_EQ(doubles.calls, expected);
    EXPECT_EQ(std::rand(), after);
}

TEST_F(StartupTest, GivenLayoutStillDrawsTheRandomNumber) {
    for (int layout : {0, 1}) {
        reset_shell();
        startup_settings = {true, 99, layout};
        std::srand(99);
        std::rand();
        const int after = std::rand();
        ASSERT_EQ(app_startup(), 1);
        EXPECT_EQ(doubles.calls.back(), "build_scene_layout " + std::to_string(layout));
        // The throws' headings that follow are the same whichever layout was asked for.
        EXPECT_EQ(std::rand(), after);
    }
}

TEST_F(StartupTest, FailedDeviceIsReleasedAndStartupStops) {
    doubles.graphics_create_result = 0;
    EXPECT_EQ(app_startup(), 0);
    EXPECT_EQ(doubles.calls, (Calls{"graphics_create", "graphics_release"}));
}

TEST_F(StartupTest, FailedPoolStopsWithoutReleasingAnything) {
    doubles.box_pool_create_result = 0;
    EXPECT_EQ(app_startup(), 0);
    EXPECT_EQ(doubles.calls, STARTUP_BEFORE_LAYOUT);
}

TEST_F(StartupTest, ShutdownReleasesInOrder) {
    app_shutdown();
    EXPECT_EQ(doubles.calls, SHUTDOWN);
}

// Whole runs through app_main: a headless window, the doubles behind it.
struct RunCase {
    const char* name;
    std::vector<const char*> args;
    int graphics_ok, pool_ok, screenshot_ok;
    int expected_status;
    Calls expected_calls;  // empty: not checked
};

std::string temp_path(const char* leaf) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir != nullptr ? dir : "/tmp") + "/stakovin_app_test_" +
           std::to_string(::getpid()) + "_" + leaf;
}

int run_app(std::vector<const char*> args) {
    args.insert(args.begin(), "stakovin");
    return app_main(static_cast<int>(args.size()), const_cast<char**>(args.data()));
}

TEST_F(StartupTest, ExitStatusOfWholeRuns) {
    const std::string shot = temp_path("shot.png");
    Calls normal_run = STARTUP_BEFORE_LAYOUT;
    normal_run.push_back("build_scene_layout 1");
    for (int frame = 0; frame < 2; ++frame)
        for (const char* step : {"particles_update", "player_control_update", "boxes_step",
                                 "camera_orbit_update", "render_frame"})
            normal_run.push_back(step);
    normal_run.push_back("save_screenshot " + shot);
    normal_run.insert(normal_run.end(), SHUTDOWN.begin(), SHUTDOWN.end());

    Calls no_pool = STARTUP_BEFORE_LAYOUT;

    const RunCase cases[] = {
        {"normal", {"--headless", "--frames", "2", "--layout", "1", "--screenshot", shot.c_str()},
         1, 1, 1, EXIT_NORMAL, normal_run},
        {"no_device", {"--headless", "--frames", "2"}, 0, 1, 1, EXIT_STARTUP_FAILED,
         {"graphics_create", "graphics_release"}},
        {"no_pool", {"--headless", "--frames", "2"}, 1, 0, 1, EXIT_STARTUP_FAILED, no_pool},
        {"screenshot_not_written", {"--headless", "--frames", "1", "--screenshot", shot.c_str()},
         1, 1, 0, EXIT_STARTUP_FAILED, {}},
        {"usage_error", {"--headless", "--frames", "-1"}, 1, 1, 1, EXIT_USAGE, {}},
        {"help", {"--help"}, 1, 1, 1, EXIT_NORMAL, {}},
        {"version", {"--version"}, 1, 1, 1, EXIT_NORMAL, {}},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.name);
        reset_shell();
        doubles.graphics_create_result = c.graphics_ok;
        doubles.box_pool_create_result = c.pool_ok;
        doubles.save_screenshot_result = c.screenshot_ok;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int status = run_app(c.args);
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, c.expected_status);
        if (!c.expected_calls.empty()) {
            EXPECT_EQ(doubles.calls, c.expected_calls);
        }
        if (c.expected_status == EXIT_USAGE || c.name == std::string("help")) {
            EXPECT_TRUE(doubles.calls.empty());  // nothing started
        }
    }
    std::remove(shot.c_str());
}

TEST_F(StartupTest, StateFileIsWrittenBeforeThePoolIsFreed) {
    const std::string state = temp_path("state.json");
    doubles.on_render = [] { box_pool.boxes[3].in_use = 1; };
    testing::internal::CaptureStderr();
    const int status = run_app({"--headless", "--frames", "3", "--state", state.c_str()});
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(status, EXIT_NORMAL);
    std::ifstream file(state);
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_NE(text.str().find("\"frame\": 3,"), std::string::npos);
    EXPECT_NE(text.str().find("{\"slot\": 3, \"in_use\": 1,"), std::string::npos);
    EXPECT_NE(text.str().find("{\"slot\": 24, \"in_use\": 0,"), std::string::npos);
    std::remove(state.c_str());
}

TEST_F(StartupTest, UnreadableOrBadInputScriptIsAUsageErrorNamingTheFile) {
    const std::string script = temp_path("bad.txt");
    {
        std::ofstream out(script);
        out << "0 esc down\n# fine\n3 escape down\n";
    }
    struct {
        std::string path;
        std::string message;
    } cases[] = {
        {script, script + ":3: unknown key 'escape'"},
        {temp_path("missing.txt"), temp_path("missing.txt") + ": cannot open the input script"},
    };
    for (const auto& c : cases) {
        reset_shell();
        testing::internal::CaptureStderr();
        const int status = run_app({"--headless", "--input", c.path.c_str()});
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, EXIT_USAGE);
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        EXPECT_TRUE(doubles.calls.empty());
    }
    std::remove(script.c_str());
}

}  // namespace
