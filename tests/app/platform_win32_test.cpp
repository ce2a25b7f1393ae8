// The Win32 shell's translation of its window's messages for the front-end, through the real
// window procedure of a headless window: every control's key reaches the program's snapshot
// from the messages of each physical key or button that gives it, presses are latched,
// auto-repeated key-downs (bit 30 of lParam: the key was down already) are not. Sent and posted
// messages leave the thread's key state alone, so whatever reads down was latched.
#include <gtest/gtest.h>

#include <vector>

#include "platform/win32/win32_input.h"
#include "platform/win32/win32_window.h"
#include "tests/app/every_control.h"

#ifndef MAPVK_VK_TO_VSC_EX
#define MAPVK_VK_TO_VSC_EX 4
#endif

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

// Both Shifts and both Ctrls send the same code; the other keys are one each.
int win32_source_count(int code) { return code == VK_SHIFT || code == VK_CONTROL ? 2 : 1; }

// The messages of a physical key or button going down or up, posted to the window as the
// system queues them: a key with its code in wParam and its scan code (from the system's own
// keyboard layout; the extended flag for the keys of the extended set) in lParam, a button with
// the cursor's place and the buttons and keys held.
void post_press(int code, int source, bool down, WPARAM held) {
    const HWND window = platform_win32_window();
    const ProgramKey* key = program_key(code);
    ASSERT_NE(key, nullptr);
    const LPARAM at = MAKELPARAM(10, 20);
    switch (key->button) {
        case KeyButton::LEFT:
            PostMessageA(window, down ? WM_LBUTTONDOWN : WM_LBUTTONUP, held | (down ? MK_LBUTTON : 0), at);
            return;
        case KeyButton::MIDDLE:
            PostMessageA(window, down ? WM_MBUTTONDOWN : WM_MBUTTONUP, held | (down ? MK_MBUTTON : 0), at);
            return;
        case KeyButton::RIGHT:
            PostMessageA(window, down ? WM_RBUTTONDOWN : WM_RBUTTONUP, held | (down ? MK_RBUTTON : 0), at);
            return;
        case KeyButton::NONE: break;
    }
    const UINT sided = code == VK_SHIFT     ? (source == 0 ? VK_LSHIFT : VK_RSHIFT)
                       : code == VK_CONTROL ? (source == 0 ? VK_LCONTROL : VK_RCONTROL)
                                            : static_cast<UINT>(code);
    UINT scan = MapVirtualKeyA(sided, MAPVK_VK_TO_VSC_EX);
    if (scan == 0) scan = MapVirtualKeyA(sided, MAPVK_VK_TO_VSC);
    // Wine's layout gives the keypad's 0 no scan code: it is 0x52 (Insert's, which has the
    // extended flag besides).
    if (scan == 0 && sided == VK_NUMPAD0) scan = 0x52;
    ASSERT_NE(scan & 0xFF, 0u) << "no scan code for virtual key " << sided;
    LPARAM lparam = 1 | (static_cast<LPARAM>(scan & 0xFF) << 16);
    if ((scan & 0xFF00) == 0xE000) lparam |= LPARAM{1} << 24;
    if (!down) lparam |= (LPARAM{1} << 30) | (LPARAM{1} << 31);  // was down, is going up
    PostMessageA(window, down ? WM_KEYDOWN : WM_KEYUP, static_cast<WPARAM>(code), lparam);
}

void run_messages() {
    PlatformMessage message;
    while (platform_peek_message(&message)) platform_dispatch_message(message);
}

// Each control of the table through the Win32 shell into the program's snapshot: its key's
// messages (with the row's modifier held), the loop's peek and dispatch, then read_keyboard;
// and the wheel, whole notches and parts of one.
TEST(Win32ShellTest, EveryControlReachesTheSnapshot) {
    platform_input_override(false);
    const PlatformWindowDesc desc = {"template", "test stakovin", 0, 0, 64, 48, default_proc, true};
    ASSERT_EQ(platform_create_window(desc), 1);
    InputSnapshot in = {};
    run_messages();
    read_keyboard(in);
    for (const ControlPress& press : every_control_press(win32_source_count)) {
        SCOPED_TRACE(press.name);
        const WPARAM held = press.modifier == VK_CONTROL ? MK_CONTROL : 0;
        if (press.modifier != 0) post_press(press.modifier, 0, true, 0);
        post_press(press.key, press.source, true, held);
        run_messages();
        read_keyboard(in);
        expect_control_reached(in, press);
        post_press(press.key, press.source, false, held);
        if (press.modifier != 0) post_press(press.modifier, 0, false, 0);
        run_messages();
        read_keyboard(in);
        expect_nothing_held(in);
    }
    const struct {
        std::vector<short> deltas;  // the frame's WM_MOUSEWHEEL messages
        int32_t notches;            // in its snapshot
    } turns[] = {{{WHEEL_DELTA}, 1}, {{-2 * WHEEL_DELTA}, -2}, {{WHEEL_DELTA / 2, WHEEL_DELTA / 2}, 1}, {{40}, 0}, {{80}, 1}};
    for (const auto& turn : turns) {
        for (const short delta : turn.deltas)
            PostMessageA(platform_win32_window(), WM_MOUSEWHEEL,
                         static_cast<WPARAM>(static_cast<uint16_t>(delta)) << 16, MAKELPARAM(10, 20));
        run_messages();
        read_keyboard(in);
        EXPECT_EQ(in.wheel, turn.notches) << turn.deltas[0];
    }
    platform_destroy_window();
}

}  // namespace
