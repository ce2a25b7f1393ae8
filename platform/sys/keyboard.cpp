#include "platform/sys/keyboard.h"

#include <SDL.h>

#include <cstring>

namespace {

struct ScancodeKey {
    SDL_Scancode scancode;
    int code;
};

// Only keys the program reads have a code, so a recorded run replays to the same snapshots.
constexpr ScancodeKey SCANCODE_KEYS[] = {
    {SDL_SCANCODE_ESCAPE, VK_ESCAPE}, {SDL_SCANCODE_F1, VK_F1},
    {SDL_SCANCODE_F2, VK_F2},         {SDL_SCANCODE_LEFT, VK_LEFT},
    {SDL_SCANCODE_UP, VK_UP},         {SDL_SCANCODE_RIGHT, VK_RIGHT},
    {SDL_SCANCODE_DOWN, VK_DOWN},     {SDL_SCANCODE_KP_0, VK_NUMPAD0},
    {SDL_SCANCODE_LSHIFT, VK_SHIFT},  {SDL_SCANCODE_RSHIFT, VK_SHIFT},
    {SDL_SCANCODE_F3, VK_F3},
    {SDL_SCANCODE_LCTRL, VK_CONTROL}, {SDL_SCANCODE_RCTRL, VK_CONTROL},
    {SDL_SCANCODE_P, VK_P},           {SDL_SCANCODE_N, VK_N},
    {SDL_SCANCODE_H, VK_H},
};

struct ButtonKey {
    int button;
    int code;
};

constexpr ButtonKey BUTTON_KEYS[] = {
    {SDL_BUTTON_LEFT, VK_LBUTTON},
    {SDL_BUTTON_RIGHT, VK_RBUTTON},
    {SDL_BUTTON_MIDDLE, VK_MBUTTON},
};

// Keys and buttons that went down since the last read, by virtual-key code: a tap shorter than
// a frame is reported down once instead of falling between two reads.
uint8_t went_down[256];

bool override_on = false;
uint8_t override_keys[256];
int32_t override_x = 0;
int32_t override_y = 0;

bool video_running() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

}  // namespace

int platform_get_keyboard_state(uint8_t out[256]) {
    if (override_on) {
        std::memcpy(out, override_keys, 256);
    } else {
        std::memset(out, 0, 256);
        if (video_running()) {
            int count = 0;
            const Uint8* scancodes = SDL_GetKeyboardState(&count);
            for (const ScancodeKey& key : SCANCODE_KEYS)
                if (key.scancode < count && scancodes[key.scancode]) out[key.code] = KEY_DOWN_BIT;
            const Uint32 buttons = SDL_GetMouseState(nullptr, nullptr);
            for (const ButtonKey& button : BUTTON_KEYS)
                if (buttons & SDL_BUTTON(button.button)) out[button.code] = KEY_DOWN_BIT;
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
    went_down[code] = 1;
}

int platform_key_of_scancode(int scancode) {
    for (const ScancodeKey& key : SCANCODE_KEYS)
        if (key.scancode == scancode) return key.code;
    return -1;
}

int platform_key_of_mouse_button(int button) {
    for (const ButtonKey& key : BUTTON_KEYS)
        if (key.button == button) return key.code;
    return -1;
}

int platform_get_cursor_pos(int32_t* x, int32_t* y) {
    if (override_on) {
        *x = override_x;
        *y = override_y;
        return 1;
    }
    *x = 0;
    *y = 0;
    if (!video_running()) return 0;
    // Follows the window's mouse events, so it changes only while messages are pumped, never
    // in the middle of a frame.
    int mouse_x = 0;
    int mouse_y = 0;
    SDL_GetMouseState(&mouse_x, &mouse_y);
    *x = mouse_x;
    *y = mouse_y;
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
