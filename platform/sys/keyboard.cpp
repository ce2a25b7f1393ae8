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
};

bool override_on = false;
uint8_t override_keys[256];
int32_t override_x = 0;
int32_t override_y = 0;

bool video_running() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

}  // namespace

int platform_get_keyboard_state(uint8_t out[256]) {
    if (override_on) {
        std::memcpy(out, override_keys, 256);
        return 1;
    }
    std::memset(out, 0, 256);
    if (!video_running()) return 1;
    int count = 0;
    const Uint8* scancodes = SDL_GetKeyboardState(&count);
    for (const ScancodeKey& key : SCANCODE_KEYS)
        if (key.scancode < count && scancodes[key.scancode]) out[key.code] = KEY_DOWN_BIT;
    const Uint32 buttons = SDL_GetMouseState(nullptr, nullptr);
    if (buttons & SDL_BUTTON(SDL_BUTTON_LEFT)) out[VK_LBUTTON] = KEY_DOWN_BIT;
    if (buttons & SDL_BUTTON(SDL_BUTTON_RIGHT)) out[VK_RBUTTON] = KEY_DOWN_BIT;
    return 1;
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
    if (on) {
        std::memset(override_keys, 0, sizeof override_keys);
        override_x = 0;
        override_y = 0;
    }
}

bool platform_input_overridden() { return override_on; }

void platform_input_set(const uint8_t keys[256]) { std::memcpy(override_keys, keys, 256); }

void platform_input_set_key(int code, bool down) {
    if (code < 0 || code > 255) return;
    override_keys[code] = down ? KEY_DOWN_BIT : 0;
}

void platform_input_set_cursor(int32_t x, int32_t y) {
    override_x = x;
    override_y = y;
}
