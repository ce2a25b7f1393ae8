// The shells' shared core on its own, with no window system: the tap latch and key repeats,
// what a device's reads pass on, the override against noted presses, and the order of posted
// messages and close requests. Built alike on Linux and for Windows.
#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/input_core/input_core.h"

// After our own key table: windows.h defines the same VK_ names as macros of the same values.
#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

// A device that can be asked nothing: the core answers from the noted events (as a shell
// without key-state queries does).
const InputCoreDevice NOTED_DEVICE = {nullptr, nullptr, nullptr};

class InputCoreTest : public ::testing::Test {
protected:
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    static void clear() {
        input_core_attach(nullptr);
        platform_set_foreground_source(nullptr);
        platform_input_override(false);
        uint8_t keys[256];
        platform_get_keyboard_state(keys);  // drops what an earlier test latched
        PlatformMessage message;
        while (input_core_take_message(&message)) {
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

TEST_F(InputCoreTest, TapLatchCountsPressesAndIgnoresRepeats) {
    for (const LatchCase& c : LATCH_CASES) {
        SCOPED_TRACE(c.name);
        clear();
        input_core_attach(&NOTED_DEVICE);
        std::string seen;
        for (const char* events : c.before_each) {
            for (const char* e = events; *e != '\0'; ++e) {
                if (*e == 'U')
                    input_core_key_up(VK_P);
                else
                    input_core_key_down(VK_P, *e == 'r');
            }
            seen += down(VK_P) ? 'd' : '.';
        }
        EXPECT_EQ(seen, c.down);
    }
}

TEST_F(InputCoreTest, PressesOfKeysTheProgramDoesNotReadAndBadCodesAreDropped) {
    input_core_attach(&NOTED_DEVICE);
    for (int code : {0x41 /* A */, 0x14 /* Caps Lock */, -1, 256}) {
        input_core_key_down(code, false);
        input_core_key_up(code);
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

TEST_F(InputCoreTest, DeviceReadsPassBitSevenOfTheProgramsKeysOnly) {
    const InputCoreDevice device = {every_bit_set, cursor_unknown, not_focused};
    input_core_attach(&device);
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
    input_core_attach(nullptr);
    platform_get_keyboard_state(keys);
    EXPECT_EQ(keys[VK_SHIFT], 0);
    EXPECT_EQ(platform_get_cursor_pos(&x, &y), 0);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_FALSE(platform_is_foreground());
}

TEST_F(InputCoreTest, NotedStateFollowsDownUpAndCursor) {
    input_core_attach(&NOTED_DEVICE);
    input_core_key_down(VK_SHIFT, false);
    input_core_cursor(-3, 700);
    EXPECT_TRUE(down(VK_SHIFT));
    EXPECT_TRUE(down(VK_SHIFT));  // held, not only latched
    int32_t x = 0;
    int32_t y = 0;
    EXPECT_EQ(platform_get_cursor_pos(&x, &y), 1);
    EXPECT_EQ(x, -3);
    EXPECT_EQ(y, 700);
    input_core_key_up(VK_SHIFT);
    EXPECT_FALSE(down(VK_SHIFT));
    // A new window starts with nothing noted.
    input_core_key_down(VK_SHIFT, false);
    EXPECT_TRUE(down(VK_SHIFT));
    input_core_attach(&NOTED_DEVICE);
    EXPECT_FALSE(down(VK_SHIFT));
}

TEST_F(InputCoreTest, OverrideOwnsTheRunDevicePressesAreNotLatched) {
    input_core_attach(&NOTED_DEVICE);
    platform_input_override(true);
    input_core_key_down(VK_ESCAPE, false);
    input_core_key_up(VK_ESCAPE);
    EXPECT_FALSE(down(VK_ESCAPE));
    // A tap of the override does not outlive it.
    platform_input_set_key(VK_ESCAPE, true);
    platform_input_set_key(VK_ESCAPE, false);
    platform_input_override(false);
    EXPECT_FALSE(down(VK_ESCAPE));
}

// The wheel's notches add up between two takes and are taken once; while the override is on,
// only its own turns count, and neither source's turns outlive a switch.
TEST_F(InputCoreTest, WheelNotchesAddUpUntilTakenFromTheSourceOfTheRun) {
    input_core_attach(&NOTED_DEVICE);
    platform_take_wheel();
    EXPECT_EQ(platform_take_wheel(), 0);
    input_core_wheel(2);
    input_core_wheel(-5);
    EXPECT_EQ(platform_take_wheel(), -3);
    EXPECT_EQ(platform_take_wheel(), 0);
    platform_input_add_wheel(4);  // no override: the test's turn is not the run's
    EXPECT_EQ(platform_take_wheel(), 0);

    input_core_wheel(7);  // left untaken when the override comes on
    platform_input_override(true);
    input_core_wheel(1);  // the devices' turns are not the run's
    EXPECT_EQ(platform_take_wheel(), 0);
    platform_input_add_wheel(3);
    platform_input_add_wheel(1);
    EXPECT_EQ(platform_take_wheel(), 4);
    platform_input_add_wheel(9);
    platform_input_override(false);
    EXPECT_EQ(platform_take_wheel(), 0);

    // A wild count stays a count: no overflow, the sign kept.
    for (int i = 0; i < 4; ++i) input_core_wheel(INT32_MAX);
    EXPECT_GT(platform_take_wheel(), 0);
    for (int i = 0; i < 4; ++i) input_core_wheel(INT32_MIN);
    EXPECT_LT(platform_take_wheel(), 0);
}

TEST_F(InputCoreTest, PostedMessagesGoBeforeTheOneCloseRequest) {
    platform_install_signal_handlers();
    EXPECT_TRUE(input_core_request_close());
    EXPECT_FALSE(input_core_request_close());  // one request, however often asked
    platform_post_message(PLATFORM_MSG_QUIT);
    platform_post_message(PLATFORM_MSG_OTHER);
    std::vector<int32_t> kinds;
    PlatformMessage message;
    while (input_core_take_message(&message)) kinds.push_back(message.kind);
    EXPECT_EQ(kinds, (std::vector<int32_t>{PLATFORM_MSG_QUIT, PLATFORM_MSG_OTHER, PLATFORM_MSG_CLOSE}));
    EXPECT_FALSE(input_core_request_close());  // delivered, still the same request
    EXPECT_FALSE(input_core_take_message(&message));
    platform_remove_signal_handlers();

    // Installing again starts a new run of requests.
    platform_install_signal_handlers();
    std::raise(SIGINT);
    ASSERT_TRUE(input_core_take_message(&message));
    EXPECT_EQ(message.kind, PLATFORM_MSG_CLOSE);
    EXPECT_FALSE(input_core_take_message(&message));
    platform_remove_signal_handlers();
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

TEST_F(InputCoreTest, ConsoleCloseWaitsForTheRunsEndAndBreakOnlyAsks) {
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
        for (DWORD waited = 0; waited < DEADLINE_MS && !input_core_take_message(&message); ++waited) Sleep(1);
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

TEST(InputCoreDeathTest, SecondSignalEndsTheProcess) {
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
