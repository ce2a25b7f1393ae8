// Stand-ins for every subsystem the shell drives: each call is logged in order, with its
// arguments, so tests see exactly what start-up, a frame and shut-down call and when. Hooks let
// a test act in the middle of a frame (press a key, post a message, raise a signal).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct ShellDoubles {
    std::vector<std::string> calls;
    int graphics_create_result = 1;
    int box_pool_create_result = 1;
    int save_screenshot_result = 1;
    int render_result = 1;  // 0: the device was lost for good
    std::function<void()> on_player_control;  // inside the frame's update, after the snapshot
    std::function<void()> on_boxes_step;
    std::function<void()> on_render;
};

extern ShellDoubles doubles;

// Clears the log and the hooks, frees the double's box pool, zeroes camera and player box.
void reset_doubles();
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
