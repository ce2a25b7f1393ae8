// Start-up under a real Win32 window (headless), its subsystems the doubles: the window answers
// the system between the steps of start-up, and a close asked for meanwhile ends the run only
// once start-up is done, through the loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "app/frame.h"
#include "app/main_window.h"
#include "app/shell.h"
#include "core/run_state.h"
#include "platform/win32/win32_window.h"
#include "tests/app/shell_doubles.h"

namespace {

// Long enough for any machine to answer a message that the window can answer at all.
constexpr DWORD ANSWER_DEADLINE_MS = 20000;

// The steps of start-up that take long: each begins with this call of the doubles.
const char* const LONG_STEPS[] = {"graphics_create", "font_create", "box_model_load", "terrain_load",
                                  "build_scene_layout"};

const char* long_step_of(const std::string& call) {
    for (const char* step : LONG_STEPS)
        if (call.rfind(step, 0) == 0) return step;
    return nullptr;
}

// A message sent to the window from a thread of its own, as another program or the system
// does; answered sets the event.
struct SentMessage {
    HWND hwnd;
    UINT message;
    WPARAM wparam;
    HANDLE answered;
    HANDLE thread;
};

DWORD WINAPI send_from_thread(void* context) {
    auto* sent = static_cast<SentMessage*>(context);
    DWORD_PTR result = 0;
    if (SendMessageTimeoutA(sent->hwnd, sent->message, sent->wparam, 0, SMTO_NORMAL, ANSWER_DEADLINE_MS,
                            &result) != 0)
        SetEvent(sent->answered);
    return 0;
}

// Starts the sender and returns once its message waits in the window thread's queue, so the
// step that called this is known to have been running while the message waited.
bool send_and_wait_until_queued(SentMessage& sent) {
    sent.answered = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    sent.thread = CreateThread(nullptr, 0, send_from_thread, &sent, 0, nullptr);
    if (sent.answered == nullptr || sent.thread == nullptr) return false;
    for (DWORD waited = 0; waited < ANSWER_DEADLINE_MS; waited += 1) {
        if (HIWORD(GetQueueStatus(QS_SENDMESSAGE)) & QS_SENDMESSAGE) return true;
        Sleep(1);
    }
    return false;
}

void finish(SentMessage& sent) {
    if (sent.thread != nullptr) {
        WaitForSingleObject(sent.thread, ANSWER_DEADLINE_MS);
        CloseHandle(sent.thread);
    }
    if (sent.answered != nullptr) CloseHandle(sent.answered);
}

class Win32StartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_shell();
        ASSERT_EQ(create_main_window(true), 1);
    }
    void TearDown() override {
        doubles.on_call = nullptr;
        platform_destroy_window();
        reset_shell();
    }
};

// A message sent while one long step runs is answered before the next step begins (and the
// last step's before start-up returns): the window never stays silent for more than a step.
TEST_F(Win32StartupTest, WindowAnswersBetweenTheStepsOfStartUp) {
    std::vector<SentMessage> sent;
    sent.reserve(std::size(LONG_STEPS));
    std::vector<std::string> steps, not_queued, unanswered;
    auto answered_by_now = [&] {
        if (!sent.empty() && WaitForSingleObject(sent.back().answered, ANSWER_DEADLINE_MS) != WAIT_OBJECT_0)
            unanswered.push_back(steps.back());
    };
    doubles.on_call = [&](const std::string& call) {
        const char* step = long_step_of(call);
        if (step == nullptr) return;
        answered_by_now();
        steps.push_back(step);
        sent.push_back({platform_win32_window(), WM_NULL, 0, nullptr, nullptr});
        if (!send_and_wait_until_queued(sent.back())) not_queued.push_back(step);
    };
    ASSERT_EQ(app_startup(shell_world()), 1);
    doubles.on_call = nullptr;
    answered_by_now();
    EXPECT_EQ(steps.size(), std::size(LONG_STEPS));
    EXPECT_TRUE(not_queued.empty()) << not_queued.front();
    EXPECT_TRUE(unanswered.empty()) << "sent during " << unanswered.front() << ", not answered before what follows";
    for (SentMessage& s : sent) finish(s);
    app_shutdown(shell_world());
    EXPECT_TRUE(doubles.faults.empty()) << doubles.faults.front();
}

// A window on the screen is one the system expects answers from: it appears only once the
// device exists, the step that takes seconds in one call (the graphics system's start).
TEST_F(Win32StartupTest, WindowAppearsOnceTheDeviceIsMade) {
    platform_destroy_window();
    ASSERT_EQ(create_main_window(false), 1);
    std::vector<std::pair<std::string, bool>> seen;  // each long step, with the window visible
    doubles.on_call = [&](const std::string& call) {
        if (const char* step = long_step_of(call)) seen.emplace_back(step, IsWindowVisible(platform_win32_window()) != 0);
    };
    ASSERT_EQ(app_startup(shell_world()), 1);
    doubles.on_call = nullptr;
    ASSERT_EQ(seen.size(), std::size(LONG_STEPS));
    for (const auto& [step, visible] : seen) EXPECT_EQ(visible, step != std::string("graphics_create")) << step;
    app_shutdown(shell_world());
}

// Every way the system asks the window to close, during start-up: start-up goes on to its end
// untouched, and the loop then ends the run before its first frame, the way a close does.
TEST_F(Win32StartupTest, CloseAskedDuringStartUpEndsTheRunAfterIt) {
    struct CloseCase {
        const char* name;
        bool sent;  // from another thread, as the task manager's "end task"; else posted
        UINT message;
        WPARAM wparam;
    };
    const CloseCase cases[] = {
        {"sent_close", true, WM_CLOSE, 0},
        {"posted_close", false, WM_CLOSE, 0},
        {"taskbar_close", false, WM_SYSCOMMAND, SC_CLOSE},
    };
    for (const CloseCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (!platform_window_exists()) {
            reset_shell();
            ASSERT_EQ(create_main_window(true), 1);
        }
        SentMessage sent = {platform_win32_window(), c.message, c.wparam, nullptr, nullptr};
        bool window_alive_at_the_end = false;
        doubles.on_call = [&](const std::string& call) {
            if (call.rfind("terrain_load", 0) == 0) {
                if (c.sent)
                    send_and_wait_until_queued(sent);
                else
                    PostMessageA(platform_win32_window(), c.message, c.wparam, 0);
            }
            if (call.rfind("build_scene_layout", 0) == 0)
                window_alive_at_the_end = platform_window_exists() && IsWindow(platform_win32_window());
        };
        running = 1;
        ASSERT_EQ(app_startup(shell_world()), 1);
        doubles.on_call = nullptr;
        EXPECT_TRUE(window_alive_at_the_end);
        EXPECT_EQ(running, 1);
        if (c.sent) {
            EXPECT_EQ(WaitForSingleObject(sent.answered, ANSWER_DEADLINE_MS), WAIT_OBJECT_0);
            finish(sent);
        }
        frame_settings.frame_limit = 3;  // a close that was lost ends the run here instead
        run_message_loop(shell_world());
        EXPECT_EQ(std::count(doubles.calls.begin(), doubles.calls.end(), "render_frame"), 0);
        app_shutdown(shell_world());
        EXPECT_TRUE(doubles.faults.empty()) << doubles.faults.front();
        platform_destroy_window();
    }
}

}  // namespace
