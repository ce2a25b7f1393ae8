// The shells' front-end on its own, with no window system: the tap latch and key repeats, what
// a window's reads pass on, the override against noted presses, the wheel's notches and parts,
// the order of posted messages and close requests, dispatch along the system's route and the
// default close, the message box and the clock. A window of plain functions stands in for a
// shell's, and the system's clock and box are this file's. Built alike on Linux and for Windows.
#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/shell/shell_front.h"

// After our own key table: windows.h defines the same VK_ names as macros of the same values.
#if defined(_WIN32)
#include <windows.h>
#endif

// The system's side every shell implements, here a clock that reads what the test set and a box
// that counts its showings.
uint32_t system_clock_reading = 0;
int system_boxes_shown = 0;
uint32_t shell_system_time_ms() { return system_clock_reading; }
int shell_system_message_box(const char*, const char*) {
    ++system_boxes_shown;
    return 7;
}

namespace {

// A device that can be asked nothing: the core answers from the noted events (as a shell
// without key-state queries does).
const ShellWindow NOTED_DEVICE = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

class ShellFrontTest : public ::testing::Test {
protected:
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    static void clear() {
        shell_attach(nullptr, false);
        platform_set_foreground_source(nullptr);
        platform_set_window_proc(nullptr);
        platform_input_override(false);
        uint8_t keys[256];
        platform_get_keyboard_state(keys);  // drops what an earlier test latched
        PlatformMessage message;
        while (shell_take_message(&message)) {
        }
    }
    static bool down(int code) {
        uint8_t keys[256];
        platform_get_keyboard_state(keys);
        return keys[code] == KEY_DOWN_BIT;
    }
};

struct LatchCase {
    const char* name;
    // Per read, the events of one key before it: 'D' press, 'r' auto-repeat, 'U' release.
    std::vector<const char*> before_each;
    const char* down;  // expected per read: 'd' down, '.' up
};

const LatchCase LATCH_CASES[] = {
    {"press_and_release_between_reads_is_a_tap", {"DU", ""}, "d."},
    {"held_with_repeats_stays_down", {"D", "r", "rr", "U"}, "ddd."},
    // The repeat is no press: the release right after it shows at once.
    {"release_right_after_a_repeat_reads_up", {"D", "rU", ""}, "d.."},
    {"repeat_and_release_alone_are_no_tap", {"rU"}, "."},
    {"press_again_after_release_is_a_new_tap", {"D", "U", "DU", ""}, "d.d."},
};

TEST_F(ShellFrontTest, TapLatchCountsPressesAndIgnoresRepeats) {
    for (const LatchCase& c : LATCH_CASES) {
        SCOPED_TRACE(c.name);
        clear();
        shell_attach(&NOTED_DEVICE, false);
        std::string seen;
        for (const char* events : c.before_each) {
            for (const char* e = events; *e != '\0'; ++e) {
                if (*e == 'U')
                    shell_key_up(VK_P);
                else
                    shell_key_down(VK_P, *e == 'r');
            }
            seen += down(VK_P) ? 'd' : '.';
        }
        EXPECT_EQ(seen, c.down);
    }
}

// A window made after another (a page's next run) starts from nothing: a tap, a held key or a
// turn of the wheel noted for the old one is not the new one's.
TEST_F(ShellFrontTest, ANewWindowInheritsNoPressHeldKeyOrWheel) {
    shell_attach(&NOTED_DEVICE, false);
    shell_key_down(VK_ESCAPE, false);
    shell_key_up(VK_ESCAPE);  // a tap, latched for the next read
    shell_key_down(VK_UP, false);
    shell_wheel(2);
    shell_attach(nullptr, false);
    shell_attach(&NOTED_DEVICE, false);
    EXPECT_FALSE(down(VK_ESCAPE));
    EXPECT_FALSE(down(VK_UP));
    EXPECT_EQ(platform_take_wheel(), 0);
}

TEST_F(ShellFrontTest, PressesOfKeysTheProgramDoesNotReadAndBadCodesAreDropped) {
    shell_attach(&NOTED_DEVICE, false);
    for (int code : {0x41 /* A */, 0x14 /* Caps Lock */, -1, 256}) {
        shell_key_down(code, false);
        shell_key_up(code);
    }
    uint8_t keys[256];
    platform_get_keyboard_state(keys);
    for (int code = 0; code < 256; ++code) EXPECT_EQ(keys[code], 0) << "code " << code;
}

void every_bit_set(uint8_t out[256]) { std::memset(out, 0xFF, 256); }
int cursor_unknown(int32_t* x, int32_t* y) {
    *x = 12;  // garbage the core must not pass on when the read fails
    *y = 34;
    return 0;
}
bool focused() { return true; }
bool not_focused() { return false; }

TEST_F(ShellFrontTest, DeviceReadsPassBitSevenOfTheProgramsKeysOnly) {
    const ShellWindow device = {every_bit_set, cursor_unknown, not_focused, nullptr, nullptr, nullptr, nullptr, nullptr};
    shell_attach(&device, false);
    uint8_t keys[256];
    platform_get_keyboard_state(keys);
    for (int code : {VK_LBUTTON, VK_SHIFT, VK_NUMPAD0, VK_F3, VK_SPACE, VK_HOME, VK_ADD, VK_SUBTRACT,
                     VK_OEM_PLUS, VK_OEM_MINUS, VK_OEM_4, VK_OEM_6})
        EXPECT_EQ(keys[code], KEY_DOWN_BIT) << "code " << code;
    for (int code : {0x00, 0x14, 0x41, 0xA0, 0xFF}) EXPECT_EQ(keys[code], 0) << "code " << code;
    int32_t x = -1;
    int32_t y = -1;
    EXPECT_EQ(platform_get_cursor_pos(&x, &y), 0);
    EXPECT_FALSE(platform_is_foreground());
    platform_set_foreground_source(focused);  // the test hook wins over the device
    EXPECT_TRUE(platform_is_foreground());

    // The window gone: nothing held, no cursor, never the foreground.
    platform_set_foreground_source(nullptr);
    shell_attach(nullptr, false);
    platform_get_keyboard_state(keys);
    EXPECT_EQ(keys[VK_SHIFT], 0);
    EXPECT_EQ(platform_get_cursor_pos(&x, &y), 0);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_FALSE(platform_is_foreground());
}

TEST_F(ShellFrontTest, NotedStateFollowsDownUpAndCursor) {
    shell_attach(&NOTED_DEVICE, false);
    shell_key_down(VK_SHIFT, false);
    shell_cursor(-3, 700);
    EXPECT_TRUE(down(VK_SHIFT));
    EXPECT_TRUE(down(VK_SHIFT));  // held, not only latched
    int32_t x = 0;
    int32_t y = 0;
    EXPECT_EQ(platform_get_cursor_pos(&x, &y), 1);
    EXPECT_EQ(x, -3);
    EXPECT_EQ(y, 700);
    shell_key_up(VK_SHIFT);
    EXPECT_FALSE(down(VK_SHIFT));
    // A new window starts with nothing noted.
    shell_key_down(VK_SHIFT, false);
    EXPECT_TRUE(down(VK_SHIFT));
    shell_attach(&NOTED_DEVICE, false);
    EXPECT_FALSE(down(VK_SHIFT));
}

TEST_F(ShellFrontTest, OverrideOwnsTheRunDevicePressesAreNotLatched) {
    shell_attach(&NOTED_DEVICE, false);
    platform_input_override(true);
    shell_key_down(VK_ESCAPE, false);
    shell_key_up(VK_ESCAPE);
    EXPECT_FALSE(down(VK_ESCAPE));
    // A tap of the override does not outlive it.
    platform_input_set_key(VK_ESCAPE, true);
    platform_input_set_key(VK_ESCAPE, false);
    platform_input_override(false);
    EXPECT_FALSE(down(VK_ESCAPE));
}

// The wheel's notches add up between two takes and are taken once; while the override is on,
// only its own turns count, and neither source's turns outlive a switch.
TEST_F(ShellFrontTest, WheelNotchesAddUpUntilTakenFromTheSourceOfTheRun) {
    shell_attach(&NOTED_DEVICE, false);
    platform_take_wheel();
    EXPECT_EQ(platform_take_wheel(), 0);
    shell_wheel(2);
    shell_wheel(-5);
    EXPECT_EQ(platform_take_wheel(), -3);
    EXPECT_EQ(platform_take_wheel(), 0);
    platform_input_add_wheel(4);  // no override: the test's turn is not the run's
    EXPECT_EQ(platform_take_wheel(), 0);

    shell_wheel(7);  // left untaken when the override comes on
    platform_input_override(true);
    shell_wheel(1);  // the devices' turns are not the run's
    EXPECT_EQ(platform_take_wheel(), 0);
    platform_input_add_wheel(3);
    platform_input_add_wheel(1);
    EXPECT_EQ(platform_take_wheel(), 4);
    platform_input_add_wheel(9);
    platform_input_override(false);
    EXPECT_EQ(platform_take_wheel(), 0);

    // A wild count stays a count: no overflow, the sign kept.
    for (int i = 0; i < 4; ++i) shell_wheel(INT32_MAX);
    EXPECT_GT(platform_take_wheel(), 0);
    for (int i = 0; i < 4; ++i) shell_wheel(INT32_MIN);
    EXPECT_LT(platform_take_wheel(), 0);
}

TEST_F(ShellFrontTest, PostedMessagesGoBeforeTheOneCloseRequest) {
    platform_install_signal_handlers();
    EXPECT_TRUE(shell_request_close());
    EXPECT_FALSE(shell_request_close());  // one request, however often asked
    platform_post_message(PLATFORM_MSG_QUIT);
    platform_post_message(PLATFORM_MSG_OTHER);
    std::vector<int32_t> kinds;
    PlatformMessage message;
    while (shell_take_message(&message)) kinds.push_back(message.kind);
    EXPECT_EQ(kinds, (std::vector<int32_t>{PLATFORM_MSG_QUIT, PLATFORM_MSG_OTHER, PLATFORM_MSG_CLOSE}));
    EXPECT_FALSE(shell_request_close());  // delivered, still the same request
    EXPECT_FALSE(shell_take_message(&message));
    platform_remove_signal_handlers();

    // Installing again starts a new run of requests.
    platform_install_signal_handlers();
    std::raise(SIGINT);
    ASSERT_TRUE(shell_take_message(&message));
    EXPECT_EQ(message.kind, PLATFORM_MSG_CLOSE);
    EXPECT_FALSE(shell_take_message(&message));
    platform_remove_signal_handlers();
}

// Parts of a notch add up across turns into whole notches, toward zero, whatever the sizes of
// the parts; a new window or a switch of the override starts from no parts.
TEST_F(ShellFrontTest, WheelPartsAddUpToWholeNotches) {
    const struct {
        const char* name;
        std::vector<int32_t> parts;  // one turn each
        std::vector<int32_t> taken;  // platform_take_wheel after each
    } cases[] = {
        {"whole_notches", {SHELL_WHEEL_PARTS, -3 * SHELL_WHEEL_PARTS}, {1, -3}},
        {"halves", {SHELL_WHEEL_PARTS / 2, SHELL_WHEEL_PARTS / 2, SHELL_WHEEL_PARTS / 2}, {0, 1, 0}},
        {"thirds", {40, 40, 40, 40}, {0, 0, 1, 0}},
        {"back_and_forth_undoes_a_part", {100, -100, 100}, {0, 0, 0}},
        {"a_notch_and_a_half_leaves_half", {180, 60}, {1, 1}},
        {"toward_the_user", {-60, -60, -60}, {0, -1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        shell_attach(&NOTED_DEVICE, false);
        platform_take_wheel();
        std::vector<int32_t> taken;
        for (int32_t parts : c.parts) {
            shell_wheel_parts(parts);
            taken.push_back(platform_take_wheel());
        }
        EXPECT_EQ(taken, c.taken);
    }
    // A wild turn stays a count of notches: no overflow, the sign kept.
    for (int i = 0; i < 4; ++i) shell_wheel_parts(INT32_MAX);
    EXPECT_GT(platform_take_wheel(), 0);
    for (int i = 0; i < 4; ++i) shell_wheel_parts(INT32_MIN);
    EXPECT_LT(platform_take_wheel(), 0);
    // Half a notch left over does not reach the next window, nor outlive the override.
    shell_wheel_parts(SHELL_WHEEL_PARTS / 2);
    shell_attach(&NOTED_DEVICE, false);
    shell_wheel_parts(SHELL_WHEEL_PARTS / 2);
    EXPECT_EQ(platform_take_wheel(), 0);
    platform_input_override(true);
    shell_wheel_parts(SHELL_WHEEL_PARTS);  // the devices' turns are not the run's
    platform_input_override(false);
    shell_wheel_parts(SHELL_WHEEL_PARTS / 2);
    EXPECT_EQ(platform_take_wheel(), 0);
}

// A window whose operations log what the front-end asks of it, with a system queue of one
// message kind at a time.
std::vector<std::string> window_log;
int32_t queued_kind = 0;  // 0: the system's queue is empty
bool fake_poll(PlatformMessage* out) {
    if (queued_kind == 0) return false;
    out->kind = queued_kind;
    queued_kind = 0;
    window_log.push_back("poll");
    return true;
}
int32_t fake_deliver() {
    window_log.push_back("deliver");
    return 42;
}
void fake_hide() { window_log.push_back("hide"); }
void fake_show() { window_log.push_back("show"); }
void fake_pump() { window_log.push_back("pump"); }
const ShellWindow LOGGING_WINDOW = {nullptr, nullptr, not_focused, fake_poll, fake_deliver,
                                    fake_hide,  fake_show, fake_pump};

std::vector<int32_t> procedure_got;
int32_t passing_proc(const PlatformMessage& message) {
    procedure_got.push_back(message.kind);
    return platform_default_window_proc(message);
}
int32_t keeping_proc(const PlatformMessage& message) {
    procedure_got.push_back(message.kind);
    return 5;
}

class ShellFrontMessageTest : public ShellFrontTest {
protected:
    void SetUp() override {
        ShellFrontTest::SetUp();
        window_log.clear();
        procedure_got.clear();
        queued_kind = 0;
        platform_set_window_proc(passing_proc);
    }
};

// A message the poll took from the system goes the system's way (which comes back through
// shell_handle); the front-end's own messages, and any once the window is gone, go straight to
// the procedure.
TEST_F(ShellFrontMessageTest, SystemMessagesGoTheSystemsWayAndOwnOnesStraight) {
    shell_attach(&LOGGING_WINDOW, false);
    PlatformMessage message;
    queued_kind = PLATFORM_MSG_OTHER;
    ASSERT_EQ(platform_peek_message(&message), 1);
    EXPECT_EQ(platform_dispatch_message(message), 42);
    EXPECT_EQ(window_log, (std::vector<std::string>{"poll", "deliver"}));
    EXPECT_TRUE(procedure_got.empty());

    // Posted first, and then dispatched straight, although the system's queue holds one too.
    platform_post_message(PLATFORM_MSG_QUIT);
    queued_kind = PLATFORM_MSG_QUIT;
    window_log.clear();
    ASSERT_EQ(platform_peek_message(&message), 1);
    EXPECT_EQ(message.kind, PLATFORM_MSG_QUIT);
    platform_dispatch_message(message);
    EXPECT_TRUE(window_log.empty());
    EXPECT_EQ(procedure_got, (std::vector<int32_t>{PLATFORM_MSG_QUIT}));

    // Taken from the system, then the window goes: nothing is delivered to a window that is gone.
    ASSERT_EQ(platform_peek_message(&message), 1);
    shell_attach(nullptr, false);
    window_log.clear();
    procedure_got.clear();
    platform_dispatch_message(message);
    EXPECT_TRUE(window_log.empty());
    EXPECT_EQ(procedure_got, (std::vector<int32_t>{PLATFORM_MSG_QUIT}));
    EXPECT_EQ(platform_peek_message(&message), 0);
}

// The close request's default handling takes the window off the screen and sends the destroy
// message; shell_handle tells the shell which messages the procedure passed on, so it can add
// the system's own default handling.
TEST_F(ShellFrontMessageTest, DefaultCloseHidesAndDestroysAndHandleTellsWhatWasPassedOn) {
    shell_attach(&LOGGING_WINDOW, false);
    bool default_asked = false;
    shell_handle(PlatformMessage{PLATFORM_MSG_CLOSE}, &default_asked);
    EXPECT_TRUE(default_asked);
    EXPECT_EQ(window_log, (std::vector<std::string>{"hide"}));
    EXPECT_EQ(procedure_got, (std::vector<int32_t>{PLATFORM_MSG_CLOSE, PLATFORM_MSG_DESTROY}));

    platform_set_window_proc(keeping_proc);
    EXPECT_EQ(shell_handle(PlatformMessage{PLATFORM_MSG_OTHER}, &default_asked), 5);
    EXPECT_FALSE(default_asked);

    // No procedure: the default handling alone, and no window to hide.
    platform_set_window_proc(nullptr);
    shell_attach(nullptr, false);
    window_log.clear();
    EXPECT_EQ(platform_dispatch_message(PlatformMessage{PLATFORM_MSG_CLOSE}), 0);
    EXPECT_TRUE(window_log.empty());
}

TEST_F(ShellFrontMessageTest, HeadlessWindowIsTheForegroundAndIsNeverShown) {
    const struct {
        bool headless;
        bool foreground;
        std::vector<std::string> log;
    } cases[] = {
        {false, false, {"show", "pump"}},
        {true, true, {"pump"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.headless ? "headless" : "on screen");
        window_log.clear();
        shell_attach(&LOGGING_WINDOW, c.headless);
        EXPECT_EQ(platform_window_exists(), true);
        EXPECT_EQ(platform_headless(), c.headless);
        EXPECT_EQ(platform_is_foreground(), c.foreground);
        platform_show_window();
        platform_pump_messages();
        EXPECT_EQ(window_log, c.log);
    }
    shell_attach(nullptr, false);
    window_log.clear();
    platform_show_window();
    platform_pump_messages();
    EXPECT_TRUE(window_log.empty());
    EXPECT_FALSE(platform_window_exists());
    EXPECT_FALSE(platform_headless());
}

std::string sunk;
int sink_box(const char* caption, const char* text) {
    sunk = std::string(caption) + "|" + text;
    return 3;
}
uint32_t test_time() { return 0xFFFFFFF0u; }

TEST_F(ShellFrontTest, MessageBoxSinkAndTimeSourceStandInForTheSystems) {
    system_boxes_shown = 0;
    platform_set_message_box_sink(sink_box);
    EXPECT_EQ(platform_message_box("D3D", "lost"), 3);
    EXPECT_EQ(sunk, "D3D|lost");
    EXPECT_EQ(system_boxes_shown, 0);
    platform_set_message_box_sink(nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(platform_message_box("D3D", "reset failed"), 7);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "D3D: reset failed\n");
    EXPECT_EQ(system_boxes_shown, 1);

    system_clock_reading = 1234;
    EXPECT_EQ(platform_time_ms(), 1234u);
    platform_set_time_source(test_time);
    EXPECT_EQ(platform_time_ms(), 0xFFFFFFF0u);
    platform_set_time_source(nullptr);
    EXPECT_EQ(platform_time_ms(), 1234u);
}

#if defined(_WIN32)
// The console's control events as Windows delivers them: on a thread of their own that runs
// kernel32's CtrlRoutine, which calls the installed handlers. Windows ends the process when the
// handler of a close, logoff or shut-down returns, so that handler must hold on until the run
// has shut down (which platform_remove_signal_handlers tells it); Ctrl+Break only asks.
DWORD run_control_routine(DWORD event, HANDLE* thread) {
    const FARPROC routine = GetProcAddress(GetModuleHandleA("kernel32.dll"), "CtrlRoutine");
    if (routine == nullptr) return GetLastError();
    *thread = CreateThread(nullptr, 0,
                           reinterpret_cast<LPTHREAD_START_ROUTINE>(reinterpret_cast<void (*)()>(routine)),
                           reinterpret_cast<void*>(static_cast<uintptr_t>(event)), 0, nullptr);
    return *thread != nullptr ? 0 : GetLastError();
}

TEST_F(ShellFrontTest, ConsoleCloseWaitsForTheRunsEndAndBreakOnlyAsks) {
    constexpr DWORD DEADLINE_MS = 20000;  // far beyond any machine's start of a thread
    const struct {
        const char* name;
        DWORD event;
        bool waits_for_the_end;
    } cases[] = {
        {"close", CTRL_CLOSE_EVENT, true},
        {"logoff", CTRL_LOGOFF_EVENT, true},
        {"shutdown", CTRL_SHUTDOWN_EVENT, true},
        {"break", CTRL_BREAK_EVENT, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform_install_signal_handlers();
        HANDLE thread = nullptr;
        ASSERT_EQ(run_control_routine(c.event, &thread), 0u);
        // The close request reaches the loop's poll while the handler runs.
        PlatformMessage message = {0};
        for (DWORD waited = 0; waited < DEADLINE_MS && !shell_take_message(&message); ++waited) Sleep(1);
        EXPECT_EQ(message.kind, PLATFORM_MSG_CLOSE);
        if (c.waits_for_the_end) {
            // Still held while the run is shutting down: returning would end the process now.
            EXPECT_EQ(WaitForSingleObject(thread, 300), static_cast<DWORD>(WAIT_TIMEOUT));
            platform_remove_signal_handlers();  // the run's end, after its outputs
            EXPECT_EQ(WaitForSingleObject(thread, DEADLINE_MS), WAIT_OBJECT_0);
        } else {
            EXPECT_EQ(WaitForSingleObject(thread, DEADLINE_MS), WAIT_OBJECT_0);
            platform_remove_signal_handlers();
        }
        // (Had no handler of ours taken the event, the default one would have ended this process.)
        CloseHandle(thread);
    }
}
#endif

TEST(ShellFrontDeathTest, SecondSignalEndsTheProcess) {
    auto two_signals = [] {
        platform_install_signal_handlers();
        std::raise(SIGTERM);
        std::raise(SIGTERM);
        std::_Exit(0);  // survived: the test fails on the status
    };
#if defined(_WIN32)
    EXPECT_EXIT(two_signals(), ::testing::ExitedWithCode(3), "");
#else
    EXPECT_EXIT(two_signals(), ::testing::KilledBySignal(SIGTERM), "");
#endif
}

}  // namespace
