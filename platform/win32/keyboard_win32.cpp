// Keyboard, mouse buttons and cursor from the window system: GetKeyboardState (the thread's
// key state as of the messages handled so far) and GetCursorPos + ScreenToClient for the reads,
// the window's messages for the presses and the wheel.
#include "platform/win32/win32_input.h"

#include "platform/shell/shell_front.h"
#include "platform/win32/win32_window.h"

namespace {

// The key table's codes are Windows' virtual-key codes: the messages' wParam and the key
// state's index pass through unchanged. (Letters have no VK_ macro; their code is the
// capital's, as Windows has it.)
#define STK_WINDOWS_CODE(NAME, CODE, SCRIPT, SDL_1, SDL_2, DOM_1, DOM_2, BUTTON) \
    static_assert(CODE == VK_##NAME, "the key table's VK_" #NAME " is not Windows' code");
STK_KEY_TABLE(STK_WINDOWS_CODE)
#undef STK_WINDOWS_CODE

// One notch of WM_MOUSEWHEEL is the front-end's count of parts.
static_assert(WHEEL_DELTA == SHELL_WHEEL_PARTS);

}  // namespace

void platform_win32_read_keys(uint8_t out[256]) {
    // The front-end hands a cleared table, so a failed read leaves every key up. It takes bit 7
    // alone of the program's keys (Windows keeps toggle states in bit 0), so a recorded run
    // replays to the same snapshots as on the other platforms.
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

void platform_win32_note_message(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN: {
            const bool was_down = (lparam & (LPARAM{1} << 30)) != 0;
            shell_key_down(static_cast<int>(wparam & 0xFF), was_down);
            break;
        }
        case WM_LBUTTONDOWN: shell_key_down(program_key_of_button(KeyButton::LEFT), false); break;
        case WM_RBUTTONDOWN: shell_key_down(program_key_of_button(KeyButton::RIGHT), false); break;
        case WM_MBUTTONDOWN: shell_key_down(program_key_of_button(KeyButton::MIDDLE), false); break;
        // A fine-grained wheel or a touchpad sends parts of a notch (WHEEL_DELTA is one whole one).
        case WM_MOUSEWHEEL: shell_wheel_parts(GET_WHEEL_DELTA_WPARAM(wparam)); break;
        default: break;
    }
}
