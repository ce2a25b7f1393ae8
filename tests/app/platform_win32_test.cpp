// The Win32 shell's translation of its window's messages into the core, through the real window
// procedure of a headless window: presses are latched, auto-repeated key-downs (bit 30 of
// lParam: the key was down already) are not. Sent messages leave the thread's key state alone,
// so whatever reads down was latched.
#include <gtest/gtest.h>

#include "platform/win32/win32_input.h"
#include "platform/win32/win32_window.h"

namespace {

int32_t default_proc(const PlatformMessage& message) { return platform_default_window_proc(message); }

constexpr LPARAM FIRST_PRESS = 1;                           // repeat count 1
constexpr LPARAM REPEAT = 1 | (LPARAM{1} << 30);           // the key was down already
constexpr LPARAM ALT_FIRST_PRESS = FIRST_PRESS | (LPARAM{1} << 29);  // context code: Alt held
constexpr LPARAM ALT_REPEAT = REPEAT | (LPARAM{1} << 29);

struct Win32MessageCase {
    const char* name;
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
    int code;      // the key the message is about
    bool latched;  // read as down afterwards
};

const Win32MessageCase CASES[] = {
    {"key_press", WM_KEYDOWN, VK_P, FIRST_PRESS, VK_P, true},
    {"key_repeat", WM_KEYDOWN, VK_P, REPEAT, VK_P, false},
    {"system_key_press", WM_SYSKEYDOWN, VK_N, ALT_FIRST_PRESS, VK_N, true},
    {"system_key_repeat", WM_SYSKEYDOWN, VK_N, ALT_REPEAT, VK_N, false},
    {"button_press", WM_MBUTTONDOWN, 0, 0, VK_MBUTTON, true},
    {"key_the_program_does_not_read", WM_KEYDOWN, 0x41, FIRST_PRESS, 0x41, false},
};

TEST(Win32ShellTest, KeyPressesAreLatchedAndRepeatsAreNot) {
    platform_input_override(false);
    const PlatformWindowDesc desc = {"template", "test stakovin", 0, 0, 64, 48, default_proc, true};
    ASSERT_EQ(platform_create_window(desc), 1);
    PlatformMessage message;
    uint8_t keys[256];
    for (const Win32MessageCase& c : CASES) {
        SCOPED_TRACE(c.name);
        while (platform_peek_message(&message)) platform_dispatch_message(message);
        platform_get_keyboard_state(keys);
        ASSERT_EQ(keys[c.code], 0);
        SendMessageA(platform_win32_window(), c.message, c.wparam, c.lparam);
        platform_get_keyboard_state(keys);
        EXPECT_EQ(keys[c.code] == KEY_DOWN_BIT, c.latched);
    }
    platform_destroy_window();
}

// WM_MOUSEWHEEL's delta in notches away from the user; parts of a notch (a fine wheel, a
// touchpad) add up to whole ones.
TEST(Win32ShellTest, WheelMessagesAreNotchesAndPartsAddUp) {
    platform_input_override(false);
    const PlatformWindowDesc desc = {"template", "test stakovin", 0, 0, 64, 48, default_proc, true};
    ASSERT_EQ(platform_create_window(desc), 1);
    PlatformMessage message;
    while (platform_peek_message(&message)) platform_dispatch_message(message);
    platform_take_wheel();
    const struct {
        short delta;
        int32_t notches;  // taken after the message
    } steps[] = {{WHEEL_DELTA, 1}, {-3 * WHEEL_DELTA, -3}, {WHEEL_DELTA / 2, 0}, {WHEEL_DELTA / 2, 1}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.delta);
        const WPARAM wparam = static_cast<WPARAM>(static_cast<uint16_t>(s.delta)) << 16;
        SendMessageA(platform_win32_window(), WM_MOUSEWHEEL, wparam, 0);
        EXPECT_EQ(platform_take_wheel(), s.notches);
    }
    platform_destroy_window();
}

}  // namespace
