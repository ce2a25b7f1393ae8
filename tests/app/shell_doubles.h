// Stand-ins for every subsystem the shell drives: each call is logged in order, with its
// arguments, so tests see what a frame calls and when; hooks let a test act in the middle of a
// frame (press a key, post a message, raise a signal). The start-up and shut-down doubles also
// keep what each subsystem would hold and note broken preconditions as faults: a font needs a
// device, a layout needs the pool, a font, mesh or terrain still held when the device goes is a
// fault, and so is a screenshot with no device. The world is the real one (play/world.cpp),
// its storage made and freed through the pool and terrain doubles. Start-up itself is tested on
// the real subsystems (startup_test.cpp).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gfx/frame_view.h"
#include "play/world.h"

struct ShellDoubles {
    std::vector<std::string> calls;
    std::function<void(const std::string&)> on_call;  // each call as it is logged, before it acts
    int render_result = 1;  // 0: the device was lost for good
    std::function<void()> on_player_control;  // inside the frame's update, after the snapshot
    bool throw_into_full_pool = false;  // what player_control_update answers: a throw found the pool full
    std::function<void()> on_boxes_step;
    std::vector<int32_t> step_frames;  // the frame number each boxes_step was given
    std::function<void()> on_render;
    std::vector<FrameView> views;  // what each render_frame was asked to show

    // What the subsystems hold.
    bool graphics = false, device = false, font = false, box_model = false, terrain = false,
         pool = false;
    std::vector<std::string> faults;  // broken preconditions, in words
};

extern ShellDoubles doubles;

// Clears the log and the hooks and starts a new, empty shell_world.
void reset_doubles();
// The world the tests hand to app_startup, run_message_loop, frame_update and the like.
World& shell_world();
// The calls of the log that are frame steps (update work and render), in order.
std::vector<std::string> frame_calls();

// A clock under the test's control: every reading returns now and then advances it by step.
struct FakeClock {
    uint32_t now = 0;
    uint32_t step = 1;
    int readings = 0;
};
extern FakeClock fake_clock;
uint32_t fake_time();

// Resets the frame clock, the input snapshot, running, the frame settings, the start-up
// settings, the platform seams (fake clock, input override on, foreground yes) and the doubles.
void reset_shell();
