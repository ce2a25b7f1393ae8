// The frame sequence and the message loop, against logging doubles of the subsystems and a
// clock, foreground and message queue under the test's control.
#include <gtest/gtest.h>

#include <csignal>
#include <initializer_list>
#include <iterator>
#include <cstring>
#include <string>
#include <vector>

#include "app/frame.h"
#include "app/frame_pacing.h"
#include "app/input_read.h"
#include "app/main_window.h"
#include "core/control_state.h"
#include "core/run_state.h"
#include "app/shell.h"
#include "gfx/help_panel.h"
#include "physics/box.h"
#include "platform/shell/keyboard.h"
#include "platform/shell/window.h"
#include "play/layouts.h"
#include "tests/app/shell_doubles.h"

namespace {

using Calls = std::vector<std::string>;

const Calls ONE_FRAME = {"particles_update", "player_control_update", "boxes_step",
                         "camera_orbit_update", "render_frame"};

Calls repeat(const Calls& calls, int times) {
    Calls all;
    for (int i = 0; i < times; ++i) all.insert(all.end(), calls.begin(), calls.end());
    return all;
}

class LoopTest : public ::testing::Test {
protected:
    void SetUp() override { reset_shell(); }
    void TearDown() override {
        platform_remove_signal_handlers();
        reset_shell();
    }
};

TEST_F(LoopTest, FrameRunsItsStepsInOrderAndTimesOnlyTheUpdateWork) {
    fake_clock = {50000, 1, 0};
    doubles.on_boxes_step = [] { fake_clock.now += 7; };
    doubles.on_render = [] { fake_clock.now += 100; };  // drawing is not update work
    run_frame(shell_world());
    EXPECT_EQ(doubles.calls, ONE_FRAME);
    // Marked before the particles, read after the camera: 7 ms of stepping plus the 1 ms the
    // mark's own reading advanced the clock.
    EXPECT_EQ(frame_clock.update_ms, 8);
    EXPECT_EQ(shell_world().frame_number, 1);
    EXPECT_EQ(frame_clock.fps, 1);
}

TEST_F(LoopTest, EscapeLetsItsFrameFinishThenEndsTheLoop) {
    fake_clock = {1000000, 1, 0};
    int render_frame_number = -1;
    doubles.on_player_control = [] {
        if (shell_world().frame_number == 2) platform_input_set_key(VK_ESCAPE, true);
    };
    doubles.on_render = [&] { render_frame_number = shell_world().frame_number; };
    uint32_t mark_before_last = 0;
    doubles.on_boxes_step = [&] { mark_before_last = frame_clock.pace_mark; };
    run_message_loop(shell_world());
    // Set during frame 2's controls, so frame 3 sees Esc pressed and is the last.
    EXPECT_EQ(doubles.calls, repeat(ONE_FRAME, 4));
    EXPECT_EQ(running, 0);
    EXPECT_EQ(render_frame_number, 3);           // the Esc frame was drawn
    EXPECT_EQ(shell_world().frame_number, 4);      // and counted
    EXPECT_EQ(frame_clock.fps_frames, 3);        // counted into the open fps window
    EXPECT_GE(frame_clock.pace_mark - mark_before_last, FRAME_MS);  // and paced
}

TEST_F(LoopTest, ADeviceLostForGoodEndsTheLoopAfterItsFrame) {
    doubles.on_render = [] { doubles.render_result = shell_world().frame_number == 1 ? 0 : 1; };
    run_message_loop(shell_world());
    EXPECT_EQ(doubles.calls, repeat(ONE_FRAME, 2));
    EXPECT_EQ(running, 0);
    EXPECT_EQ(shell_world().frame_number, 2);  // the frame itself completes
}

TEST_F(LoopTest, EscapeHeldAtStartEndsAfterTheFirstFrame) {
    platform_input_set_key(VK_ESCAPE, true);
    run_message_loop(shell_world());
    EXPECT_EQ(doubles.calls, ONE_FRAME);
    EXPECT_EQ(shell_world().frame_number, 1);
}

TEST_F(LoopTest, LayoutKeysRebuildBeforeTheUpdateWork) {
    struct {
        const char* name;
        bool f1, f2;
        Calls expected;
    } cases[] = {
        {"f1", true, false, {"build_scene_layout 0"}},
        {"f2", false, true, {"build_scene_layout 1"}},
        // Layout 1 is built last and stands.
        {"f1_and_f2", true, true, {"build_scene_layout 0", "build_scene_layout 1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset_shell();
        platform_input_set_key(VK_F1, c.f1);
        platform_input_set_key(VK_F2, c.f2);
        frame_update(shell_world());
        Calls expected = c.expected;
        expected.insert(expected.end(), ONE_FRAME.begin(), ONE_FRAME.end() - 1);
        EXPECT_EQ(doubles.calls, expected);
        // Still held in the next frame: no second rebuild.
        doubles.calls.clear();
        frame_update(shell_world());
        EXPECT_EQ(doubles.calls, Calls(ONE_FRAME.begin(), ONE_FRAME.end() - 1));
    }
}

// Foreground answers taken from a pattern ('F' yes, 'B' no); when it runs out the window is
// asked to close, and the answer stays no.
const char* foreground_pattern = "";
int foreground_polls = 0;

bool patterned_foreground() {
    const size_t poll = static_cast<size_t>(foreground_polls++);
    const size_t length = std::strlen(foreground_pattern);
    if (poll < length) return foreground_pattern[poll] == 'F';
    if (poll == length) platform_post_message(PLATFORM_MSG_CLOSE);
    return false;
}

TEST_F(LoopTest, FramesRunOnlyWhileTheWindowIsInTheForeground) {
    struct {
        const char* pattern;
        int frames;
    } cases[] = {{"", 0}, {"BBBBBBBB", 0}, {"FF", 2}, {"FFBBBBBBBBBBFB", 3}, {"BBBFFF", 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        reset_shell();
        platform_set_foreground_source(patterned_foreground);
        foreground_pattern = c.pattern;
        foreground_polls = 0;
        fake_clock = {200000, 1, 0};
        run_message_loop(shell_world());
        EXPECT_EQ(shell_world().frame_number, c.frames);
        EXPECT_EQ(doubles.calls, repeat(ONE_FRAME, c.frames));
        // While in the background nothing reads the clock: the frame clock stands still.
        if (c.frames == 0) {
            EXPECT_EQ(fake_clock.readings, 0);
        }
        EXPECT_EQ(running, 0);
    }
}

TEST_F(LoopTest, CloseEndsTheLoopAfterTheFrameInWhichItArrived) {
    doubles.on_render = [] {
        if (shell_world().frame_number == 2) platform_post_message(PLATFORM_MSG_CLOSE);
    };
    run_message_loop(shell_world());
    EXPECT_EQ(shell_world().frame_number, 3);
    EXPECT_EQ(running, 0);
}

TEST_F(LoopTest, BareQuitRequestIsIgnored) {
    doubles.on_render = [] {
        if (shell_world().frame_number == 0) platform_post_message(PLATFORM_MSG_QUIT);
        if (shell_world().frame_number == 0) platform_post_message(PLATFORM_MSG_OTHER);
        if (shell_world().frame_number == 4) platform_input_set_key(VK_ESCAPE, true);
    };
    run_message_loop(shell_world());
    EXPECT_EQ(shell_world().frame_number, 6);
}

TEST_F(LoopTest, TerminationSignalsCloseTheWindow) {
    for (int signal_number : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal_number);
        reset_shell();
        platform_install_signal_handlers();
        doubles.on_render = [signal_number] {
            if (shell_world().frame_number == 1) std::raise(signal_number);
        };
        run_message_loop(shell_world());
        EXPECT_EQ(shell_world().frame_number, 2);
        EXPECT_EQ(doubles.calls, repeat(ONE_FRAME, 2));
        platform_remove_signal_handlers();
    }
}

TEST_F(LoopTest, FrameLimitEndsTheRunLikeEscape) {
    for (int limit : {0, 1, 5}) {
        SCOPED_TRACE(limit);
        reset_shell();
        frame_settings.frame_limit = limit;
        run_message_loop(shell_world());
        EXPECT_EQ(shell_world().frame_number, limit);
        EXPECT_EQ(doubles.calls, repeat(ONE_FRAME, limit));
    }
}

TEST_F(LoopTest, UnpacedFramesNeverWait) {
    frame_settings.pace = false;
    frame_settings.frame_limit = 3;
    fake_clock = {10, 0, 0};  // a clock that stands still would hold a paced frame forever
    run_message_loop(shell_world());
    EXPECT_EQ(shell_world().frame_number, 3);
    EXPECT_EQ(frame_clock.pace_mark, 0u);
}

TEST_F(LoopTest, FrameNumberWrapsInsteadOfOverflowing) {
    shell_world().frame_number = INT32_MAX;
    frame_settings.pace = false;
    run_frame(shell_world());
    EXPECT_EQ(shell_world().frame_number, INT32_MIN);
}

// P pauses: the frames go on (camera, picture) but the simulation stands; each N runs one frame
// of it; P again resumes. The box step counts only the frames that ran, so a pause and its
// steps leave the simulation's frames exactly as a run without them.
TEST_F(LoopTest, PauseStopsTheSimulationAndEachNStepsOneFrame) {
    frame_settings.pace = false;
    const char* taps = "..P..N.NP.";  // the key tapped before each frame's snapshot
    Calls expected;
    const Calls paused_frame = {"camera_orbit_update", "render_frame"};
    for (int frame = 0; taps[frame] != '\0'; ++frame) {
        const char tap = taps[frame];
        if (tap != '.') {
            const int code = tap == 'P' ? VK_P : VK_N;
            platform_input_set_key(code, true);  // down and up before the snapshot: a tap
            platform_input_set_key(code, false);
        }
        doubles.calls.clear();
        run_frame(shell_world());
        const bool runs = frame < 2 || frame == 5 || frame == 7 || frame >= 8;
        SCOPED_TRACE(frame);
        EXPECT_EQ(frame_calls(), runs ? ONE_FRAME : paused_frame);
    }
    EXPECT_EQ(doubles.step_frames, (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(shell_world().frame_number, 10);
}

// [ and ] step the rate through 1/4, 1/2, 1, 2 and 4 simulated frames per drawn frame and stop
// at either end; pause and step go on as at the normal rate. However many frames a drawn frame
// simulates, each is the whole update (particles, controls, box step, camera), and the box step
// is handed one simulated frame after another with no gap and no repeat.
TEST_F(LoopTest, RateKeysStepThroughTheRatesAndTheSimulatedFramesFollowOn) {
    frame_settings.pace = false;
    const struct {
        char tap;  // before the frame's snapshot: '[', ']', 'P', 'N' or '.' for none
        int steps;
        int32_t rate;
    } frames[] = {
        // A key tapped in two frames running reads as held: a frame between two taps.
        {']', 2, 1},  {'.', 2, 1},  {']', 4, 2},  {'.', 4, 2},  {']', 4, 2},  {'[', 2, 1},
        {'.', 2, 1},  {'[', 1, 0},  {'.', 1, 0},  {'[', 1, -1}, {'.', 0, -1}, {'.', 1, -1},
        {'.', 0, -1}, {'[', 1, -2}, {'.', 0, -2}, {'.', 0, -2}, {'.', 0, -2}, {'.', 1, -2},
        {'[', 0, -2}, {'.', 0, -2}, {'.', 0, -2}, {'.', 1, -2}, {']', 1, -1}, {'.', 0, -1},
        {']', 1, 0},  {'.', 1, 0},  {']', 2, 1},  {'P', 0, 1},  {'N', 1, 1},  {'.', 0, 1},
        {'P', 2, 1},
    };
    const Calls simulated = {"particles_update", "player_control_update", "boxes_step",
                             "camera_orbit_update"};
    int total = 0;
    for (size_t frame = 0; frame < std::size(frames); ++frame) {
        SCOPED_TRACE(frame);
        const auto& f = frames[frame];
        const int code = f.tap == '[' ? VK_OEM_4 : f.tap == ']' ? VK_OEM_6 : f.tap == 'P' ? VK_P : VK_N;
        if (f.tap != '.') {
            platform_input_set_key(code, true);
            platform_input_set_key(code, false);
        }
        doubles.calls.clear();
        run_frame(shell_world());
        Calls expected = f.steps == 0 ? Calls{"camera_orbit_update"} : repeat(simulated, f.steps);
        expected.push_back("render_frame");
        EXPECT_EQ(frame_calls(), expected);
        EXPECT_EQ(doubles.views.back().time_rate, f.rate);
        total += f.steps;
    }
    std::vector<int32_t> in_order(static_cast<size_t>(total));
    for (int i = 0; i < total; ++i) in_order[static_cast<size_t>(i)] = i;
    EXPECT_EQ(doubles.step_frames, in_order);
}

// The snapshot is read once a drawn frame: its further simulated frames see the keys still held
// but nothing pressed and no wheel, so a press acts once; slow motion keeps a press made in a
// drawn frame it does not simulate for its next simulated frame.
TEST_F(LoopTest, APressActsOnTheFirstSimulatedFrameOnly) {
    frame_settings.pace = false;
    struct Seen {
        bool thrown, steered;
        int32_t wheel;
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> seen;
    doubles.on_player_control = [&seen] {
        seen.push_back({control_pressed(input, ControlAction::throw_box), control_held(input, ControlAction::steer_up),
                        input.wheel});
    };
    World& world = shell_world();

    world.time_rate = 2;
    platform_input_set_key(VK_RBUTTON, true);
    platform_input_set_key(VK_RBUTTON, false);
    platform_input_set_key(VK_UP, true);
    platform_input_add_wheel(3);
    run_frame(world);
    EXPECT_EQ(seen, (std::vector<Seen>{{true, true, 3}, {false, true, 0}, {false, true, 0}, {false, true, 0}}));
    seen.clear();
    run_frame(world);  // the arrow still held
    EXPECT_EQ(seen, (std::vector<Seen>(4, Seen{false, true, 0})));

    // A quarter: frames 0 and 4 of the group simulate; a tap in frame 1 acts in frame 4, once.
    world.time_rate = -2;
    world.slow_wait = 0;
    platform_input_set_key(VK_UP, false);
    const char* simulates = "1...1...";
    for (int frame = 0; simulates[frame] != '\0'; ++frame) {
        SCOPED_TRACE(frame);
        if (frame == 1) {
            platform_input_set_key(VK_RBUTTON, true);
            platform_input_set_key(VK_RBUTTON, false);
        }
        seen.clear();
        run_frame(world);
        std::vector<Seen> expected;
        if (simulates[frame] == '1') expected.push_back({frame == 4, false, 0});
        EXPECT_EQ(seen, expected);
    }
}

// A throw into a full pool leaves its message on the text line for two seconds of drawn frames
// (paused ones too), a second refusal starts them again; then it goes.
TEST_F(LoopTest, AFullPoolsMessageStaysTwoSeconds) {
    frame_settings.pace = false;
    World& world = shell_world();
    ASSERT_EQ(box_pool_create(world.pool, 7), 1);
    const int refused_at[] = {0, 30};
    const int last = 30 + MESSAGE_FRAMES + 5;
    for (int frame = 0; frame < last; ++frame) {
        SCOPED_TRACE(frame);
        doubles.throw_into_full_pool = frame == refused_at[0] || frame == refused_at[1];
        if (frame == 40) {
            platform_input_set_key(VK_P, true);  // paused from here: the message still counts down
            platform_input_set_key(VK_P, false);
        }
        run_frame(world);
        const FrameView& v = doubles.views.back();
        const bool shown = frame < 30 + MESSAGE_FRAMES;
        ASSERT_EQ(v.message != nullptr, shown);
        if (shown) {
            EXPECT_STREQ(v.message, "pool full (7 boxes)");
        }
    }
}

// The stats key shows and hides the stats panel, apart from the help panel.
TEST_F(LoopTest, StatsKeyTogglesThePanelInTheView) {
    frame_settings.pace = false;
    World& world = shell_world();
    ASSERT_EQ(box_pool_create(world.pool, 2), 1);
    const bool expected[] = {false, true, true, false};
    const bool tap[] = {false, true, false, true};
    for (int frame = 0; frame < 4; ++frame) {
        SCOPED_TRACE(frame);
        if (tap[frame]) {
            platform_input_set_key(control_key(ControlAction::stats), true);
            platform_input_set_key(control_key(ControlAction::stats), false);
        }
        run_frame(world);
        ASSERT_FALSE(doubles.views.empty());
        EXPECT_EQ(doubles.views.back().stats_visible, expected[frame]);
        EXPECT_FALSE(doubles.views.back().help_visible);
    }
}

// What each frame hands the render: its keys (the help key toggles the panel, the wireframe key
// shows wireframes while held, the pause key pauses), the clock's text-line values, the player
// box's speed, and the hint for the first seconds only.
TEST_F(LoopTest, EachFrameHandsTheRenderItsView) {
    frame_settings.pace = false;
    World& world = shell_world();
    ASSERT_EQ(box_pool_create(world.pool, 2), 1);
    world.player_box = 1;
    world.pool.boxes[1].max_speed = 0.25f;
    struct {
        std::initializer_list<ControlAction> taps;  // tapped before the frame's snapshot
        std::initializer_list<ControlAction> held;  // down through the frame's snapshot
        bool help, wireframes, paused;
    } frames[] = {
        {{}, {}, false, false, false},
        {{ControlAction::help}, {}, true, false, false},
        {{}, {ControlAction::wireframes}, true, true, false},
        {{ControlAction::pause}, {}, true, false, true},
        {{ControlAction::help}, {}, false, false, true},
        {{ControlAction::pause}, {ControlAction::wireframes}, false, true, false},
    };
    int frame = 0;
    for (const auto& f : frames) {
        SCOPED_TRACE(frame);
        for (ControlAction a : f.taps) {
            platform_input_set_key(control_key(a), true);
            platform_input_set_key(control_key(a), false);
        }
        for (ControlAction a : f.held) platform_input_set_key(control_key(a), true);
        run_frame(world);
        for (ControlAction a : f.held) platform_input_set_key(control_key(a), false);
        ASSERT_EQ(doubles.views.size(), static_cast<size_t>(frame + 1));
        const FrameView& v = doubles.views.back();
        EXPECT_EQ(v.help_visible, f.help);
        EXPECT_EQ(v.wireframes, f.wireframes);
        EXPECT_EQ(v.paused, f.paused);
        EXPECT_TRUE(v.speed_shown);
        EXPECT_EQ(v.player_speed, 0.25f);
        EXPECT_TRUE(v.help_hint);
        ++frame;
    }

    // The text line's values are the clock's as the render sees them; the hint goes at its
    // frame; no player box, no speed.
    doubles.on_render = [] {};
    frame_clock.fps = 24;
    shell_world().frame_number = HELP_HINT_FRAMES - 1;
    world.player_box = 2;  // outside the pool
    FrameView v = frame_view(world);
    EXPECT_EQ(v.fps, 24);
    EXPECT_EQ(v.update_ms, frame_clock.update_ms);
    EXPECT_TRUE(v.help_hint);
    EXPECT_FALSE(v.speed_shown);
    shell_world().frame_number = HELP_HINT_FRAMES;
    EXPECT_FALSE(frame_view(world).help_hint);
}

}  // namespace
