// Saving and loading: a run saved at frame k, loaded into a new world and run on gives, frame
// for frame, the state of the run that was never interrupted, in each scene, with throws, a
// grab and a camera drag going on across the save.
#include <gtest/gtest.h>

#include <chrono>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/frame.h"
#include "app/input_read.h"
#include "app/state_file.h"
#include "core/frame_clock.h"
#include "fixtures/world.h"
#include "platform/keys/keys.h"
#include "platform/shell/keyboard.h"
#include "tests/scenario/world_fixture.h"

namespace {

std::string state_text(const World& world) {
    FILE* file = std::tmpfile();
    if (file == nullptr) return "";
    write_state(world, file);
    std::string text;
    std::rewind(file);
    char chunk[4096];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, got);
    std::fclose(file);
    return text;
}

// The player's input in frame f, the same in every run: a throw every 37 frames, the box under
// the middle of the picture grabbed in frames 30 to 89 and pulled about, the wheel turned in
// frame 20, a steer, time twice as fast from frame 95 and back in frame 140, and a camera drag
// in frames 120 to 129.
void input_at(int f) {
    keys_clear();
    cursor_at(400, 300);
    if (f == 20) platform_input_add_wheel(2);
    if (f == 95) key_down(VK_OEM_6);
    if (f == 140) key_down(VK_OEM_4);
    if (f % 37 == 5) key_down(VK_RBUTTON);
    if (f >= 30 && f < 90) {
        key_down(VK_MBUTTON);
        cursor_at(400 + (f - 30), 300 - (f - 30) / 2);
    }
    if (f >= 100 && f < 110) key_down(VK_LEFT);
    if (f >= 120 && f < 130) {
        key_down(VK_LBUTTON);
        cursor_at(400 + 5 * (f - 120), 300 + (f - 120));
    }
}

void run_frames(World& world, int from, int to) {
    for (int f = from; f < to; ++f) {
        input_at(f);
        world_frame(world);
    }
}

constexpr uint32_t SEED = 11;
constexpr int END = 160;

using SaveLoad = WorldTest;

TEST_F(SaveLoad, ALoadedRunGoesOnAsTheRunThatWasNeverStopped) {
    StateScratchPtr scratch = state_scratch_create();
    ASSERT_NE(scratch, nullptr);
    for (int layout = 0; layout <= 2; ++layout) {
        World& whole = start(layout, SEED);
        std::string at_save[2];
        const int saves[2] = {60, 125};  // inside the grab, inside the drag
        bool grabbed = false;
        int f = 0;
        for (int s = 0; s < 2; ++s) {
            run_frames(whole, f, saves[s]);
            f = saves[s];
            at_save[s] = state_text(whole);
            grabbed = grabbed || whole.grab.box >= 0;
        }
        run_frames(whole, f, END);
        const std::string expected = state_text(whole);
        EXPECT_TRUE(grabbed) << "layout " << layout << ": the grab never held a box";
        EXPECT_NE(whole.paused_frames, -1);

        for (int s = 0; s < 2; ++s) {
            SCOPED_TRACE("layout " + std::to_string(layout) + ", saved at " + std::to_string(saves[s]));
            World& loaded = start(layout, SEED + 1);  // another seed: the file must set it
            char error[256];
            ASSERT_EQ(state_parse(at_save[s].data(), at_save[s].size(), "save.json", *scratch,
                                  error, sizeof error), 1) << error;
            ASSERT_EQ(state_apply(*scratch, loaded, error, sizeof error), 1) << error;
            EXPECT_EQ(state_text(loaded), at_save[s]);
            EXPECT_EQ(loaded.frame_number, saves[s]);
            // The keys of the frame before, as the whole run had them when the save was made.
            input_at(saves[s] - 1);
            read_keyboard(input);
            run_frames(loaded, saves[s], END);
            EXPECT_EQ(state_text(loaded), expected);
        }
    }
}

// A run paused across the save keeps its pause and its count of still frames.
TEST_F(SaveLoad, APausedRunResumesWhereItStood) {
    StateScratchPtr scratch = state_scratch_create();
    ASSERT_NE(scratch, nullptr);
    auto tap = [](World& w, int key) {
        keys_clear();
        key_down(key);
        world_frame(w);
        keys_clear();
    };
    World& whole = start(1, SEED);
    world_frames(whole, 20);
    tap(whole, VK_P);
    world_frames(whole, 7);
    const std::string saved = state_text(whole);
    tap(whole, VK_P);
    world_frames(whole, 30);
    const std::string expected = state_text(whole);

    World& loaded = start(1, SEED);
    char error[256];
    ASSERT_EQ(state_parse(saved.data(), saved.size(), "save.json", *scratch, error, sizeof error), 1)
        << error;
    ASSERT_EQ(state_apply(*scratch, loaded, error, sizeof error), 1) << error;
    EXPECT_TRUE(loaded.paused);
    EXPECT_EQ(loaded.paused_frames, 8);
    keys_clear();
    read_keyboard(input);
    tap(loaded, VK_P);
    world_frames(loaded, 30);
    EXPECT_EQ(state_text(loaded), expected);
}

// F5 and F9 in the frame, in a folder of the test's own: F5 writes the next numbered file and
// says so on the message line; F9 puts the newest back, and the frames after it go on as they
// went after the save; a newest file that cannot be read is refused with its name and line,
// and the world goes on untouched.
TEST_F(SaveLoad, F5SavesTheNextNumberAndF9LoadsTheNewest) {
    namespace fs = std::filesystem;
    const fs::path home = fs::current_path();
    // A name of this run's own: the test also runs inside its program's whole run, which ctest
    // may start beside the single case.
    const fs::path folder =
        fs::temp_directory_path() /
        ("stakovin-snapshot-test-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::remove_all(folder);
    ASSERT_TRUE(fs::create_directory(folder));
    fs::current_path(folder);
    auto tap = [](World& w, int key) {
        keys_clear();
        key_down(key);
        world_frame(w);
        keys_clear();
    };
    World& world = start(0, SEED);
    run_frames(world, 0, 40);  // a throw and the grab under way
    std::ofstream(folder / "stakovin-0001.json") << "an earlier file of that name";
    tap(world, VK_F5);
    EXPECT_STREQ(frame_view(world).message, "saved stakovin-0002.json");
    world_frames(world, 39);
    const std::string at_80 = state_text(world);

    tap(world, VK_F9);
    EXPECT_STREQ(frame_view(world).message, "loaded stakovin-0002.json");
    EXPECT_EQ(world.frame_number, 41);  // frame 40 ran again from the saved state
    world_frames(world, 39);
    EXPECT_EQ(state_text(world), at_80);

    std::ofstream(folder / "stakovin-0003.json") << "{\n  \"frame\": 3,\n  \"version\": 7\n}\n";
    testing::internal::CaptureStderr();
    tap(world, VK_F9);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string message = frame_view(world).message;
    EXPECT_EQ(message, "stakovin-0003.json:3: version 7: this program reads version 2 only");
    EXPECT_NE(err.find(message), std::string::npos) << err;
    // The refused load left the world: the frame ran on from frame 80.
    EXPECT_EQ(world.frame_number, 81);

    fs::current_path(home);
    fs::remove_all(folder);
}

}  // namespace
