// Keyboard, mouse buttons and cursor from the window system: GetKeyboardState (the thread's
// key state as of the messages handled so far) and GetCursorPos + ScreenToClient for the reads,
// the window's messages for the presses. The latch and the override are the shared core's.
#include "platform/win32/win32_input.h"

#include "platform/input_core/input_core.h"
#include "platform/win32/win32_window.h"

void platform_win32_read_keys(uint8_t out[256]) {
    // The core hands a cleared table, so a failed read leaves every key up. It takes bit 7 alone of the program's keys
    // (Windows keeps toggle states in bit 0), so a recorded run replays to the same snapshots
    // as on the other platforms.
    GetKeyboardState(out);
}

int platform_win32_read_cursor(int32_t* x, int32_t* y) {
    POINT p = {0, 0};
    // Neither call's failure is reported: a cursor that cannot be read (another desktop has the
    // input) gives the screen's origin in client pixels, and the read still answers 1, so every
    // frame has a cursor to work with.
    GetCursorPos(&p);
    ScreenToClient(platform_win32_window(), &p);
    *x = p.x;
    *y = p.y;
    return 1;
}

int32_t platform_win32_wheel_notches(int delta) {
    // A fine-grained wheel or a touchpad sends parts of a notch (WHEEL_DELTA is one whole one);
    // the parts add up here until they make whole notches.
    static int partial = 0;
    partial += delta;
    const int32_t notches = partial / WHEEL_DELTA;
    partial -= notches * WHEEL_DELTA;
    return notches;
}

void platform_win32_note_message(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN: {
            const bool was_down = (lparam & (LPARAM{1} << 30)) != 0;
            input_core_key_down(static_cast<int>(wparam & 0xFF), was_down);
            break;
        }
        case WM_LBUTTONDOWN: input_core_key_down(VK_LBUTTON, false); break;
        case WM_RBUTTONDOWN: input_core_key_down(VK_RBUTTON, false); break;
        case WM_MBUTTONDOWN: input_core_key_down(VK_MBUTTON, false); break;
        case WM_MOUSEWHEEL: input_core_wheel(platform_win32_wheel_notches(GET_WHEEL_DELTA_WPARAM(wparam))); break;
        default: break;
    }
}
