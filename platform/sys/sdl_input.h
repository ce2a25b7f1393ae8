// The SDL shell's own input side (platform/sys and its tests only): which SDL keys and buttons
// give the program's keys (the key table's SDL columns, platform/keys/keys.h), the reads of
// SDL's keyboard and mouse state, and the translation of SDL's events into the shell's
// front-end (platform/shell).
#pragma once

#include <cstdint>

union SDL_Event;

// The virtual-key code of an SDL scancode or mouse button, or -1 when the program reads none.
int platform_key_of_scancode(int scancode);
int platform_key_of_mouse_button(int button);
// The scancodes that give a virtual-key code (both Shifts give VK_SHIFT): their count, at most 2,
// into out.
int platform_sdl_scancodes_of(int code, int out[2]);

// SDL's keyboard and mouse state: the program's keys and buttons down (bit 7), and the cursor
// in client pixels as of the last event pump. Only while the video system runs.
void platform_sdl_read_keys(uint8_t out[256]);
int platform_sdl_read_cursor(int32_t* x, int32_t* y);

// Notes what an event says about keys, buttons and the wheel in the front-end, as it is taken from
// the queue: a key (SDL_KEYDOWN) or button (SDL_MOUSEBUTTONDOWN) going down, the wheel turned
// (SDL_MOUSEWHEEL, its notches as platform_sdl_wheel_notches reads them). A key-down that SDL marks as
// repeat is passed as a repeat, which the tap latch ignores.
void platform_sdl_note_event(const SDL_Event& event);
// The notches of an SDL_MOUSEWHEEL event, positive away from the user whatever the system's
// scrolling direction.
int32_t platform_sdl_wheel_notches(const SDL_Event& event);
