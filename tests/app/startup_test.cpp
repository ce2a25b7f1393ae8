// Start-up and shut-down of the program's own subsystems (graphics, font, box model, terrain,
// pool, world) on the recording device: what a start-up holds, the order in which a failed step
// and the shut-down give it back (each platform object once), the causes they name, and whole
// runs through app_open and app_main with a headless window and their exit statuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "app/frame.h"
#include "app/options.h"
#include "app/shell.h"
#include "core/run_state.h"
#include "gfx/context.h"
#include "platform/file/data_folder.h"
#include "platform/rec/device_rec.h"
#include "platform/shell/window.h"
#include "play/world.h"

// Memory runs out for the allocations that can say so (new (std::nothrow)) while this is set.
// Within start-up only the box pool asks for its storage that way.
namespace {
bool nothrow_allocations_fail = false;
}  // namespace

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (nothrow_allocations_fail) return nullptr;
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}

namespace {

using Releases = std::vector<std::string>;

std::vector<std::string> shown_boxes;  // "caption: text" of each message box

int catch_box(const char* caption, const char* text) {
    shown_boxes.push_back(std::string(caption) + ": " + text);
    return 1;
}

std::string temp_path(const char* leaf) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir != nullptr ? dir : "/tmp") + "/stakovin_startup_test_" + std::to_string(::getpid()) +
           "_" + leaf;
}

std::string file_text(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// What the device was asked to give back from call `from` of its log on, in order.
Releases releases_since(uint32_t from) {
    Releases out;
    for (uint32_t i = from; i < rec_log.count; ++i) {
        switch (rec_log.calls[i].op) {
        case RecOp::mesh_gpu_release: out.push_back("mesh"); break;
        case RecOp::texture_gpu_release: out.push_back("texture"); break;
        case RecOp::font_release: out.push_back("font"); break;
        case RecOp::device_release: out.push_back("device"); break;
        case RecOp::system_release: out.push_back("system"); break;
        default: break;
        }
    }
    return out;
}

int32_t live_boxes(const World& world) {
    int32_t live = 0;
    for (int32_t i = 0; i < world.pool.count; ++i) live += world.pool.boxes[i].in_use == 1;
    return live;
}

// Nothing of a start-up is held any more, and nothing was given back twice.
void expect_nothing_held(const World& world) {
    EXPECT_EQ(rec_state.live_systems, 0);
    EXPECT_EQ(rec_state.live_devices, 0);
    EXPECT_EQ(rec_state.live_fonts, 0);
    EXPECT_EQ(rec_log.double_releases, 0u);
    EXPECT_EQ(graphics.system, nullptr);
    EXPECT_EQ(graphics.device, nullptr);
    for (const Texture* texture : graphics.texture_table) EXPECT_EQ(texture, nullptr);
    for (const GfxFont* font : graphics.fonts) EXPECT_EQ(font, nullptr);
    for (const Mesh* mesh : graphics.box_meshes) EXPECT_EQ(mesh, nullptr);
    EXPECT_FALSE(world.terrain.loaded);
    EXPECT_EQ(world.terrain.mesh, nullptr);
    EXPECT_EQ(world.pool.boxes, nullptr);
}

// What the graphics half gives back at the end, after the world's and the box model's: the
// font, the two textures, the device and the graphics system.
const Releases GRAPHICS_RELEASES = {"font", "texture", "texture", "device", "system"};

Releases concat(Releases a, const Releases& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// What the world's terrain gives back at the shut-down: its mesh, then its textures.
Releases terrain_releases(const World& world) {
    if (!world.terrain.loaded) return {};
    Releases out = {"mesh"};
    for (uint32_t i = 0; i < world.terrain.material_count; ++i)
        if (world.terrain.textures[i] != nullptr) out.push_back("texture");
    return out;
}

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        rec_reset();
        shown_boxes.clear();
        platform_set_message_box_sink(catch_box);
        startup_settings = {true, 7, -1};
        view_state = {};
        world = world_create();
        ASSERT_NE(world, nullptr);
    }
    void TearDown() override {
        nothrow_allocations_fail = false;
        app_shutdown(*world);  // what a failed check left held, so the next case starts clean
        world.reset();
        data_folder_set("./data/");
        platform_set_message_box_sink(nullptr);
        startup_settings = {false, 0, -1};
        view_state = {};
    }

    WorldPtr world;
};

TEST_F(StartupTest, StartUpHoldsWhatTheRunNeedsAndShutDownGivesItBackInReverse) {
    startup_settings.boxes = 30;
    ASSERT_EQ(app_startup(*world), 1);
    EXPECT_EQ(rec_state.live_systems, 1);
    EXPECT_EQ(rec_state.live_devices, 1);
    EXPECT_EQ(rec_state.live_fonts, 1);
    for (const Texture* texture : graphics.texture_table) EXPECT_NE(texture, nullptr);
    EXPECT_NE(graphics.box_meshes[0], nullptr);
    ASSERT_TRUE(world->terrain.loaded);
    EXPECT_EQ(world->pool.count, 30);
    EXPECT_TRUE(startup_settings.layout_built == 0 || startup_settings.layout_built == 1);
    EXPECT_GT(live_boxes(*world), 0);
    EXPECT_EQ(view_state.missing_file, nullptr);
    EXPECT_TRUE(shown_boxes.empty());

    // The world's terrain (its mesh, then its textures), the box model, then the graphics half.
    Releases expected = terrain_releases(*world);
    ASSERT_GT(expected.size(), 1u);  // the shipped map has textures
    expected = concat(expected, concat({"mesh"}, GRAPHICS_RELEASES));
    const uint32_t from = rec_log.count;
    app_shutdown(*world);
    EXPECT_EQ(releases_since(from), expected);
    expect_nothing_held(*world);

    const uint32_t again = rec_log.count;
    app_shutdown(*world);  // finds nothing left
    EXPECT_EQ(releases_since(again), Releases{});
    expect_nothing_held(*world);
}

// Each step that fails start-up: the steps before it are given back in the reverse of
// start-up's order and nothing of the run is left; the cause is named.
TEST_F(StartupTest, AFailedStepGivesBackTheStepsBeforeItInReverseAndNamesItsCause) {
    const std::string missing_map = temp_path("missing.x");
    const std::string broken_map = temp_path("broken.x");
    std::ofstream(broken_map) << "xof 0303txt 0032\nMesh {\n 3;\n";
    struct {
        const char* name;
        std::function<void()> arrange;
        const char* box;        // the message box shown, or nullptr
        std::string in_stderr;  // the message on stderr, or ""
        Releases releases;      // what the device gave back, in order
    } cases[] = {
        {"no_graphics_system", [] { rec_control.fail_system = true; }, "D3D ERROR: create D3D failed", "", {}},
        {"no_device", [] { rec_control.failing_attempts = 0b111; }, "D3D ERROR: create device failed", "",
         {"system"}},
        {"named_map_missing", [&] { startup_settings.map_path = missing_map.c_str(); }, nullptr,
         "stakovin: the map " + missing_map + " cannot be used", concat({"mesh"}, GRAPHICS_RELEASES)},
        {"named_map_broken", [&] { startup_settings.map_path = broken_map.c_str(); }, nullptr,
         "stakovin: the map " + broken_map + " cannot be used", concat({"mesh"}, GRAPHICS_RELEASES)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        c.arrange();
        testing::internal::CaptureStderr();
        EXPECT_EQ(app_startup(*world), 0);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(releases_since(0), c.releases);
        expect_nothing_held(*world);
        EXPECT_EQ(shown_boxes, c.box != nullptr ? std::vector<std::string>{c.box} : std::vector<std::string>{});
        EXPECT_NE(err.find(c.in_stderr), std::string::npos) << err;
    }
    std::remove(broken_map.c_str());
}

// Without memory for the pool, start-up stops with what it made still held (it ends with the
// process) and builds no layout; a shut-down after it gives everything back once.
TEST_F(StartupTest, APoolWithoutMemoryStopsStartUpHoldingWhatItMade) {
    nothrow_allocations_fail = true;
    EXPECT_EQ(app_startup(*world), 0);
    nothrow_allocations_fail = false;
    EXPECT_EQ(releases_since(0), Releases{});
    EXPECT_EQ(rec_state.live_devices, 1);
    EXPECT_EQ(rec_state.live_fonts, 1);
    EXPECT_TRUE(world->terrain.loaded);
    EXPECT_EQ(world->pool.boxes, nullptr);
    EXPECT_EQ(live_boxes(*world), 0);

    app_shutdown(*world);
    expect_nothing_held(*world);
}

// What start-up goes on without: a font the device refuses, and the shipped files (the text
// line then names the missing terrain). The shut-down gives back only what was made, in the
// same order.
TEST_F(StartupTest, NoFontOrNoShippedDataIsNoStartUpFailure) {
    const std::string empty_folder = temp_path("no_data/");
    std::error_code ec;
    std::filesystem::create_directories(empty_folder, ec);
    ASSERT_FALSE(ec) << ec.message();
    struct {
        const char* name;
        std::function<void()> arrange;
        bool font, data;
    } cases[] = {
        {"no_font", [] { rec_control.fail_font = true; }, false, true},
        {"no_data", [&] { ASSERT_TRUE(data_folder_set(empty_folder.c_str())); }, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        c.arrange();
        testing::internal::CaptureStderr();
        ASSERT_EQ(app_startup(*world), 1);
        testing::internal::GetCapturedStderr();
        EXPECT_GT(live_boxes(*world), 0);
        EXPECT_EQ(rec_state.live_fonts, c.font ? 1 : 0);
        EXPECT_EQ(world->terrain.loaded, c.data);
        if (c.data) {
            EXPECT_EQ(view_state.missing_file, nullptr);
        } else {
            ASSERT_NE(view_state.missing_file, nullptr);
            EXPECT_EQ(std::string(view_state.missing_file), empty_folder + "test_map0.x");
        }
        Releases expected = terrain_releases(*world);
        if (c.data) expected.push_back("mesh");  // the box model
        if (c.font) expected.push_back("font");
        if (c.data) expected = concat(expected, {"texture", "texture"});
        expected = concat(expected, {"device", "system"});
        const uint32_t from = rec_log.count;
        app_shutdown(*world);
        EXPECT_EQ(releases_since(from), expected);
        expect_nothing_held(*world);
    }
    std::filesystem::remove(empty_folder, ec);
}

// Start-up draws its choice of layout whether or not one is given, so the numbers that follow
// (the throws' headings) are the same for a seed whichever layout the run starts with.
TEST_F(StartupTest, TheGeneratorGoesOnAlikeWhicheverLayoutIsGiven) {
    Random after[3];
    const int32_t layouts[3] = {-1, 0, 1};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(layouts[i]);
        TearDown();
        SetUp();
        startup_settings = {true, 99, layouts[i]};
        ASSERT_EQ(app_startup(*world), 1);
        after[i] = world->random;
        if (layouts[i] >= 0) {
            EXPECT_EQ(startup_settings.layout_built, layouts[i]);
        } else {
            EXPECT_TRUE(startup_settings.layout_built == 0 || startup_settings.layout_built == 1);
        }
        app_shutdown(*world);
    }
    for (int i = 1; i < 3; ++i) {
        EXPECT_EQ(after[i].state, after[0].state);
        EXPECT_EQ(after[i].seed, 99u);
        EXPECT_GT(after[i].draws, 0u);
    }
}

int run_app(std::vector<const char*> args) {
    args.insert(args.begin(), "stakovin");
    return app_main(static_cast<int>(args.size()), const_cast<char**>(args.data()));
}

// app_open takes the command line into the run it opens: its window, pool, layout, seed, frame
// limit and pacing; app_close ends it with everything given back.
TEST_F(StartupTest, TheRunOpensWithTheOptionsGiven) {
    struct {
        std::vector<const char*> args;
        int32_t boxes, layout;
        uint32_t seed;
        int32_t frame_limit;
        bool pace;
    } cases[] = {
        {{"--headless", "--frames", "5", "--layout", "1", "--seed", "1234", "--boxes", "40"}, 40, 1, 1234, 5, false},
        {{"--headless", "--frames", "0", "--layout", "2", "--seed", "9", "--realtime"}, BOX_POOL_SIZE, 2, 9, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[3]);
        TearDown();
        SetUp();
        std::vector<const char*> args = c.args;
        args.insert(args.begin(), "stakovin");
        AppRun run;
        testing::internal::CaptureStderr();
        const int status = app_open(static_cast<int>(args.size()), const_cast<char**>(args.data()), run);
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_EQ(status, EXIT_NORMAL) << err;
        ASSERT_TRUE(run.open);
        EXPECT_TRUE(platform_window_exists());
        EXPECT_TRUE(platform_headless());
        EXPECT_EQ(run.world->pool.count, c.boxes);
        EXPECT_EQ(startup_settings.layout_built, c.layout);
        EXPECT_EQ(run.world->random.seed, c.seed);
        EXPECT_GT(live_boxes(*run.world), 0);
        EXPECT_EQ(frame_settings.frame_limit, c.frame_limit);
        EXPECT_EQ(frame_settings.pace, c.pace);
        EXPECT_EQ(running, c.frame_limit == 0 ? 0 : 1);
        EXPECT_EQ(rec_state.live_devices, 1);

        EXPECT_EQ(app_close(run), EXIT_NORMAL);
        EXPECT_FALSE(run.open);
        EXPECT_FALSE(platform_window_exists());
        expect_nothing_held(*run.world);
    }
}

// Whole runs: their exit status, the frames presented, whether anything started, and that a
// run ends with no window and nothing of the device held.
TEST_F(StartupTest, ExitStatusOfWholeRuns) {
    const std::string shot = temp_path("shot.png");
    const std::string script = temp_path("bad.txt");
    const std::string missing_script = temp_path("missing.txt");
    std::ofstream(script) << "0 esc down\n# fine\n3 escape down\n";
    struct {
        const char* name;
        std::vector<const char*> args;
        std::function<void()> arrange;
        int status;
        uint32_t presents;
        bool started;          // the graphics system was asked for
        std::string message;  // on stderr or in a box
    } cases[] = {
        {"normal", {"--headless", "--frames", "2", "--seed", "3", "--screenshot", shot.c_str()}, [] {},
         EXIT_NORMAL, 2, true, ""},
        {"no_device", {"--headless", "--frames", "2"}, [] { rec_control.fail_system = true; },
         EXIT_STARTUP_FAILED, 0, true, "create D3D failed"},
        {"usage_error", {"--headless", "--frames", "-1"}, [] {}, EXIT_USAGE, 0, false, "'-1'"},
        {"help", {"--help"}, [] {}, EXIT_NORMAL, 0, false, ""},
        {"version", {"--version"}, [] {}, EXIT_NORMAL, 0, false, ""},
        {"output_not_writable", {"--headless", "--frames", "1", "--screenshot", "/nonexistent-dir/shot.png"}, [] {},
         EXIT_STARTUP_FAILED, 0, false, "/nonexistent-dir/shot.png"},
        {"named_map_missing", {"--headless", "--frames", "1", "--map", "/nonexistent-dir/hill.x"}, [] {},
         EXIT_STARTUP_FAILED, 0, false, "the map /nonexistent-dir/hill.x cannot be used"},
        {"bad_input_script", {"--headless", "--input", script.c_str()}, [] {}, EXIT_USAGE, 0, false,
         script + ":3: unknown key 'escape'"},
        {"missing_input_script", {"--headless", "--input", missing_script.c_str()}, [] {}, EXIT_USAGE, 0, false,
         missing_script + ": cannot open the input script"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        c.arrange();
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int status = run_app(c.args);
        testing::internal::GetCapturedStdout();
        std::string messages = testing::internal::GetCapturedStderr();
        for (const std::string& box : shown_boxes) messages += box + "\n";
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(rec_count(RecOp::present), c.presents);
        EXPECT_EQ(rec_count(RecOp::system_create) > 0, c.started);
        EXPECT_NE(messages.find(c.message), std::string::npos) << messages;
        EXPECT_FALSE(platform_window_exists());
        EXPECT_EQ(rec_state.live_systems, 0);
        EXPECT_EQ(rec_state.live_devices, 0);
        EXPECT_EQ(rec_state.live_fonts, 0);
        EXPECT_EQ(rec_log.double_releases, 0u);
        EXPECT_EQ(rec_log.dropped, 0u);
        // The last frame's picture, read back while the device still existed, put in place.
        if (c.name == std::string("normal")) {
            EXPECT_EQ(file_text(shot).substr(1, 3), "PNG");
        }
    }
    std::remove(shot.c_str());
    std::remove(script.c_str());
}

// The state file is written at the end of the run from the world as the last frame left it,
// before the shut-down frees the pool.
TEST_F(StartupTest, StateFileIsWrittenBeforeThePoolIsFreed) {
    const std::string state = temp_path("state.json");
    testing::internal::CaptureStderr();
    const int status = run_app({"--headless", "--frames", "3", "--seed", "5", "--layout", "0", "--state", state.c_str()});
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(status, EXIT_NORMAL);
    const std::string text = file_text(state);
    EXPECT_NE(text.find("\"frame\": 3,"), std::string::npos);
    EXPECT_NE(text.find("\"in_use\": 1,"), std::string::npos);
    EXPECT_NE(text.find("{\"slot\": 24, \"in_use\": "), std::string::npos);
    std::remove(state.c_str());
}

}  // namespace
