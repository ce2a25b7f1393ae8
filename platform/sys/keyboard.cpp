// Keyboard, mouse buttons and cursor from SDL: its keyboard and mouse state for the reads, its
// events for the presses. The latch and the override are the shared core's.
#include "platform/input_core/input_core.h"
#include "platform/sys/sdl_input.h"

#include <SDL.h>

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
    {SDL_SCANCODE_F3, VK_F3},         {SDL_SCANCODE_F4, VK_F4},
    {SDL_SCANCODE_F5, VK_F5},
    {SDL_SCANCODE_F9, VK_F9},
    {SDL_SCANCODE_LCTRL, VK_CONTROL}, {SDL_SCANCODE_RCTRL, VK_CONTROL},
    {SDL_SCANCODE_P, VK_P},           {SDL_SCANCODE_N, VK_N},
    {SDL_SCANCODE_H, VK_H},
    {SDL_SCANCODE_SPACE, VK_SPACE},   {SDL_SCANCODE_HOME, VK_HOME},
    {SDL_SCANCODE_KP_PLUS, VK_ADD},   {SDL_SCANCODE_KP_MINUS, VK_SUBTRACT},
    {SDL_SCANCODE_EQUALS, VK_OEM_PLUS}, {SDL_SCANCODE_MINUS, VK_OEM_MINUS},
    {SDL_SCANCODE_LEFTBRACKET, VK_OEM_4}, {SDL_SCANCODE_RIGHTBRACKET, VK_OEM_6},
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

}  // namespace

void platform_sdl_read_keys(uint8_t out[256]) {
    int count = 0;
    const Uint8* scancodes = SDL_GetKeyboardState(&count);
    for (const ScancodeKey& key : SCANCODE_KEYS)
        if (key.scancode < count && scancodes[key.scancode]) out[key.code] = KEY_DOWN_BIT;
    const Uint32 buttons = SDL_GetMouseState(nullptr, nullptr);
    for (const ButtonKey& button : BUTTON_KEYS)
        if (buttons & SDL_BUTTON(button.button)) out[button.code] = KEY_DOWN_BIT;
}

int platform_sdl_read_cursor(int32_t* x, int32_t* y) {
    // Follows the window's mouse events, so it changes only while messages are pumped, never
    // in the middle of a frame.
    int mouse_x = 0;
    int mouse_y = 0;
    SDL_GetMouseState(&mouse_x, &mouse_y);
    *x = mouse_x;
    *y = mouse_y;
    return 1;
}

void platform_sdl_note_event(const SDL_Event& event) {
    if (event.type == SDL_KEYDOWN)
        input_core_key_down(platform_key_of_scancode(event.key.keysym.scancode), event.key.repeat != 0);
    else if (event.type == SDL_MOUSEBUTTONDOWN)
        input_core_key_down(platform_key_of_mouse_button(event.button.button), false);
    else if (event.type == SDL_MOUSEWHEEL)
        input_core_wheel(platform_sdl_wheel_notches(event));
}

int32_t platform_sdl_wheel_notches(const SDL_Event& event) {
    // A system set to "natural" scrolling reports the wheel flipped: turned back to the user's
    // sense, so away from the user always zooms in.
    const int32_t y = event.wheel.y;
    return event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -y : y;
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
