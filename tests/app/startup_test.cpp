// Start-up and shut-down: what they leave held (seen through the doubles' state, not their call
// list), their failures, the random seed and layout choice, and the exit status of whole runs
// (headless window, doubles for the subsystems).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/options.h"
#include "app/shell.h"
#include "core/random.h"
#include "physics/box.h"
#include "tests/app/shell_doubles.h"

namespace {

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override { reset_shell(); }
    void TearDown() override { reset_shell(); }

    // Everything made so far was released exactly once and nothing is held any more.
    static void expect_all_released_once() {
        for (const auto& [name, times] : doubles.made) {
            EXPECT_EQ(times, 1) << name;
            EXPECT_EQ(doubles.released[name], 1) << name;
        }
        EXPECT_FALSE(doubles.graphics || doubles.device || doubles.font || doubles.box_model ||
                     doubles.terrain || doubles.pool);
    }
};

TEST_F(StartupTest, StartUpHoldsWhatTheRunNeedsAndBuildsTheDrawnLayout) {
    startup_settings = {true, 1234, -1};
    Random expected;
    random_seed(expected, 1234);
    const int drawn = random_draw(expected) % 2;
    const int after = random_draw(expected);
    ASSERT_EQ(app_startup(shell_world()), 1);
    EXPECT_TRUE(doubles.device);
    EXPECT_TRUE(doubles.font);  // made on the device, so after it
    EXPECT_TRUE(doubles.box_model);
    EXPECT_TRUE(doubles.terrain);
    EXPECT_TRUE(doubles.pool);
    EXPECT_TRUE(doubles.particles_cleared);
    EXPECT_EQ(doubles.layout_built, drawn);
    EXPECT_TRUE(doubles.faults.empty()) << doubles.faults.front();
    EXPECT_EQ(random_draw(shell_world().random), after);
}

// A terrain still flagged loaded would make the load do nothing; start-up clears it first.
TEST_F(StartupTest, StartUpLoadsTheMapEvenWhenTheTerrainSaysLoaded) {
    doubles.terrain = true;
    ASSERT_EQ(app_startup(shell_world()), 1);
    EXPECT_TRUE(doubles.terrain);
    EXPECT_EQ(doubles.made["terrain"], 1);
}

TEST_F(StartupTest, GivenLayoutStillDrawsTheRandomNumber) {
    for (int layout : {0, 1}) {
        reset_shell();
        startup_settings = {true, 99, layout};
        Random expected;
        random_seed(expected, 99);
        (void)random_draw(expected);
        const int after = random_draw(expected);
        ASSERT_EQ(app_startup(shell_world()), 1);
        EXPECT_EQ(doubles.layout_built, layout);
        // The throws' headings that follow are the same whichever layout was asked for.
        EXPECT_EQ(random_draw(shell_world().random), after);
    }
}

TEST_F(StartupTest, FailedDeviceReleasesWhatItMadeAndLoadsNothingElse) {
    doubles.graphics_create_result = 0;
    EXPECT_EQ(app_startup(shell_world()), 0);
    EXPECT_EQ(doubles.made.size(), 1u);  // the graphics system only
    expect_all_released_once();
    EXPECT_EQ(doubles.layout_built, -1);
}

// What start-up made ends with the process: nothing is released, no layout is built.
TEST_F(StartupTest, FailedPoolStopsWithoutReleasingAnythingOrBuildingALayout) {
    doubles.box_pool_create_result = 0;
    EXPECT_EQ(app_startup(shell_world()), 0);
    EXPECT_TRUE(doubles.released.empty());
    EXPECT_EQ(doubles.layout_built, -1);
    EXPECT_TRUE(doubles.faults.empty()) << doubles.faults.front();
}

// Each point where start-up fails: what it had made by then, and the release calls made after
// the failing step. The device and a named map unwind, in the reverse of start-up's order, the
// steps that were reached (a map whose load failed part-way among them) and nothing past them;
// the pool's failure leaves what was made to the end of the process.
TEST_F(StartupTest, FailedStartUpUnwindsExactlyTheStepsItReached) {
    struct FailureCase {
        const char* name;
        int graphics_ok, map_ok, pool_ok;
        const char* map_path;         // nullptr: the shipped map
        const char* failing_call;     // the logged call of the step that fails
        std::set<std::string> made;  // what is made by the failure, each once
        std::vector<std::string> releases;  // release calls logged after the failing step
    };
    const FailureCase cases[] = {
        {"device", 0, 1, 1, nullptr, "graphics_create", {"graphics"}, {"graphics_release"}},
        {"named_map", 1, 0, 1, "maps/hill.x", "terrain_load maps/hill.x",
         {"graphics", "font", "box model", "terrain"},
         {"terrain_release", "box_models_release", "font_release", "graphics_release"}},
        {"pool", 1, 1, 0, nullptr, "box_pool_create", {"graphics", "font", "box model", "terrain"}, {}},
    };
    const std::set<std::string> release_calls = {"box_pool_free", "terrain_release", "box_models_release",
                                                 "font_release", "graphics_release"};
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        reset_shell();
        doubles.graphics_create_result = c.graphics_ok;
        doubles.terrain_load_result = c.map_ok;
        doubles.box_pool_create_result = c.pool_ok;
        if (c.map_path != nullptr) startup_settings.map_path = c.map_path;
        testing::internal::CaptureStderr();
        EXPECT_EQ(app_startup(shell_world()), 0);
        const std::string err = testing::internal::GetCapturedStderr();
        if (c.map_path != nullptr) {
            EXPECT_NE(err.find(c.map_path), std::string::npos) << err;
        }

        std::set<std::string> made;
        for (const auto& [name, times] : doubles.made) {
            EXPECT_EQ(times, 1) << name;
            made.insert(name);
        }
        EXPECT_EQ(made, c.made);
        const auto failed = std::find_if(doubles.calls.begin(), doubles.calls.end(), [&](const std::string& call) {
            return call.rfind(c.failing_call, 0) == 0;
        });
        ASSERT_NE(failed, doubles.calls.end());
        std::vector<std::string> releases;
        std::copy_if(failed, doubles.calls.end(), std::back_inserter(releases),
                     [&](const std::string& call) { return release_calls.count(call) != 0; });
        EXPECT_EQ(releases, c.releases);
        if (!c.releases.empty()) {
            expect_all_released_once();
        }
        EXPECT_EQ(doubles.layout_built, -1);
        EXPECT_TRUE(doubles.faults.empty()) << doubles.faults.front();
    }
}

TEST_F(StartupTest, ShutDownReleasesWhatStartUpMadeExactlyOnceAndTheDeviceLast) {
    ASSERT_EQ(app_startup(shell_world()), 1);
    app_shutdown(shell_world());
    EXPECT_EQ(doubles.made.size(), 5u);  // graphics, font, box model, terrain, pool
    expect_all_released_once();
    EXPECT_TRUE(doubles.faults.empty()) << doubles.faults.front();
    app_shutdown(shell_world());  // a second one finds nothing left
    expect_all_released_once();
}

// Whole runs through app_main: a headless window, the doubles behind it.
struct RunCase {
    const char* name;
    std::vector<const char*> args;
    int graphics_ok, pool_ok, screenshot_ok;
    int expected_status;
    int frames;  // frames drawn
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
    const RunCase cases[] = {
        {"normal", {"--headless", "--frames", "2", "--layout", "1", "--screenshot", shot.c_str()},
         1, 1, 1, EXIT_NORMAL, 2},
        {"no_device", {"--headless", "--frames", "2"}, 0, 1, 1, EXIT_STARTUP_FAILED, 0},
        {"no_pool", {"--headless", "--frames", "2"}, 1, 0, 1, EXIT_STARTUP_FAILED, 0},
        {"screenshot_not_written", {"--headless", "--frames", "1", "--screenshot", shot.c_str()},
         1, 1, 0, EXIT_STARTUP_FAILED, 1},
        {"usage_error", {"--headless", "--frames", "-1"}, 1, 1, 1, EXIT_USAGE, 0},
        {"help", {"--help"}, 1, 1, 1, EXIT_NORMAL, 0},
        {"version", {"--version"}, 1, 1, 1, EXIT_NORMAL, 0},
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
        EXPECT_EQ(std::count(doubles.calls.begin(), doubles.calls.end(), "render_frame"), c.frames);
        // The screenshot is taken after the frames, while the device still exists.
        EXPECT_TRUE(doubles.faults.empty()) << doubles.faults.front();
        if (c.name == std::string("normal")) {
            EXPECT_EQ(doubles.layout_built, 1);
        }
        // A run that started, and a device that failed, leave nothing held.
        if (c.frames > 0 || !c.graphics_ok) expect_all_released_once();
        if (c.expected_status == EXIT_USAGE || c.name == std::string("help") || c.name == std::string("version")) {
            EXPECT_TRUE(doubles.calls.empty());  // nothing started
        }
    }
    std::remove(shot.c_str());
}

TEST_F(StartupTest, StateFileIsWrittenBeforeThePoolIsFreed) {
    const std::string state = temp_path("state.json");
    doubles.on_render = [] { doubles.world->pool.boxes[3].in_use = 1; };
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
