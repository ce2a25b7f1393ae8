// Keyboard, mouse buttons and cursor from SDL: its keyboard and mouse state for the reads, its
// events for the presses and the wheel. The scancodes are the key table's (keys.h).
#include "platform/shell/shell_front.h"
#include "platform/sys/sdl_input.h"

#include <SDL.h>

namespace {

struct ScancodeKey {
    SDL_Scancode scancodes[2];  // SDL_SCANCODE_UNKNOWN: none
    int code;
};

#define STK_SDL_ROW(NAME, CODE, SCRIPT, SDL_1, SDL_2, DOM_1, DOM_2, BUTTON) \
    {{SDL_SCANCODE_##SDL_1, SDL_SCANCODE_##SDL_2}, CODE},
constexpr ScancodeKey SCANCODE_KEYS[] = {STK_KEY_TABLE(STK_SDL_ROW)};
#undef STK_SDL_ROW

KeyButton key_button_of(int sdl_button) {
    switch (sdl_button) {
        case SDL_BUTTON_LEFT: return KeyButton::LEFT;
        case SDL_BUTTON_MIDDLE: return KeyButton::MIDDLE;
        case SDL_BUTTON_RIGHT: return KeyButton::RIGHT;
        default: return KeyButton::NONE;
    }
}

}  // namespace

void platform_sdl_read_keys(uint8_t out[256]) {
    int count = 0;
    const Uint8* state = SDL_GetKeyboardState(&count);
    for (const ScancodeKey& key : SCANCODE_KEYS)
        for (SDL_Scancode scancode : key.scancodes)
            if (scancode != SDL_SCANCODE_UNKNOWN && scancode < count && state[scancode])
                out[key.code] = KEY_DOWN_BIT;
    const Uint32 buttons = SDL_GetMouseState(nullptr, nullptr);
    for (int button : {SDL_BUTTON_LEFT, SDL_BUTTON_MIDDLE, SDL_BUTTON_RIGHT})
        if (buttons & SDL_BUTTON(button)) out[platform_key_of_mouse_button(button)] = KEY_DOWN_BIT;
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
        shell_key_down(platform_key_of_scancode(event.key.keysym.scancode), event.key.repeat != 0);
    else if (event.type == SDL_MOUSEBUTTONDOWN)
        shell_key_down(platform_key_of_mouse_button(event.button.button), false);
    else if (event.type == SDL_MOUSEWHEEL)
        shell_wheel(platform_sdl_wheel_notches(event));
}

int32_t platform_sdl_wheel_notches(const SDL_Event& event) {
    // A system set to "natural" scrolling reports the wheel flipped: turned back to the user's
    // sense, so away from the user always zooms in.
    const int32_t y = event.wheel.y;
    return event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -y : y;
}

int platform_key_of_scancode(int scancode) {
    if (scancode == SDL_SCANCODE_UNKNOWN) return -1;
    for (const ScancodeKey& key : SCANCODE_KEYS)
        for (SDL_Scancode s : key.scancodes)
            if (s == scancode) return key.code;
    return -1;
}

int platform_key_of_mouse_button(int button) { return program_key_of_button(key_button_of(button)); }

int platform_sdl_scancodes_of(int code, int out[2]) {
    int count = 0;
    for (const ScancodeKey& key : SCANCODE_KEYS)
        if (key.code == code)
            for (SDL_Scancode s : key.scancodes)
                if (s != SDL_SCANCODE_UNKNOWN) out[count++] = s;
    return count;
}
