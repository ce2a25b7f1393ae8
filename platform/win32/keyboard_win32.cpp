// Keyboard, mouse buttons and cursor from the window system: GetKeyboardState (the thread's
// key state as of the messages handled so far) and GetCursorPos + ScreenToClient.
#include "platform/sys/keyboard.h"

// After our own key table: windows.h defines the same VK_ names as macros of the same values.
#include <windows.h>

#include <cstring>

#include "platform/win32/win32_window.h"

namespace {

// Only keys the program reads are passed on, with bit 7 alone (Windows keeps toggle states in
// bit 0), so a recorded run replays to the same snapshots as on the other platforms.
constexpr int PROGRAM_KEYS[] = {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON, VK_SHIFT, VK_CONTROL,
                                VK_ESCAPE,  VK_LEFT,    VK_UP,      VK_RIGHT, VK_DOWN,
                                VK_H,       VK_N,       VK_P,       VK_NUMPAD0, VK_F1,
                                VK_F2,      VK_F3};

// Keys and buttons that went down since the last read, by virtual-key code: a tap shorter than
// a frame is reported down once instead of falling between two reads.
uint8_t went_down[256];

bool override_on = false;
uint8_t override_keys[256];
int32_t override_x = 0;
int32_t override_y = 0;

}  // namespace

int platform_get_keyboard_state(uint8_t out[256]) {
    if (override_on) {
        std::memcpy(out, override_keys, 256);
    } else {
        BYTE state[256] = {};
        std::memset(out, 0, 256);
        if (platform_win32_window() != nullptr) {
            GetKeyboardState(state);  // result ignored: a failed read leaves every key up
            for (int code : PROGRAM_KEYS) out[code] = state[code] & KEY_DOWN_BIT;
        }
    }
    for (int code = 0; code < 256; ++code) {
        if (went_down[code]) out[code] = KEY_DOWN_BIT;
        went_down[code] = 0;
    }
    return 1;
}

void platform_note_key_down(int code) {
    // While a script or a test supplies the input, the devices' presses are not the run's.
    if (override_on || code < 0 || code > 255) return;
    for (int key : PROGRAM_KEYS)
        if (key == code) went_down[code] = 1;
}

int platform_get_cursor_pos(int32_t* x, int32_t* y) {
    if (override_on) {
        *x = override_x;
        *y = override_y;
        return 1;
    }
    *x = 0;
    *y = 0;
    HWND window = platform_win32_window();
    if (window == nullptr) return 0;
    POINT p = {0, 0};
    GetCursorPos(&p);  // results ignored, as the program always did
    ScreenToClient(window, &p);
    *x = p.x;
    *y = p.y;
    return 1;
}

void platform_input_override(bool on) {
    override_on = on;
    std::memset(went_down, 0, sizeof went_down);  // taps of the other source do not carry over
    if (on) {
        std::memset(override_keys, 0, sizeof override_keys);
        override_x = 0;
        override_y = 0;
    }
}

bool platform_input_overridden() { return override_on; }

void platform_input_set(const uint8_t keys[256]) {
    for (int code = 0; code < 256; ++code)
        if ((keys[code] & KEY_DOWN_BIT) && !(override_keys[code] & KEY_DOWN_BIT)) went_down[code] = 1;
    std::memcpy(override_keys, keys, 256);
}

void platform_input_set_key(int code, bool down) {
    if (code < 0 || code > 255) return;
    if (down && !(override_keys[code] & KEY_DOWN_BIT)) went_down[code] = 1;
    override_keys[code] = down ? KEY_DOWN_BIT : 0;
}

void platform_input_set_cursor(int32_t x, int32_t y) {
    override_x = x;
    override_y = y;
}
