// Keyboard, mouse buttons and cursor as the shell reads them, and the override through which
// tests and input scripts supply them instead of the real devices.
// Writers: the shell's front-end (from the system's events, platform/shell/shell_front.h) or,
// while the override is on, its caller.
#pragma once

#include <cstdint>

#include "platform/keys/keys.h"

// Fills 256 bytes indexed by virtual-key code (keys.h); bit 7 set while the key or button is
// down, every other bit clear. Either Shift sets VK_SHIFT, either Ctrl VK_CONTROL; the keypad's
// 0 sets VK_NUMPAD0. Keys not in the key table (keys.h) stay 0. Returns 1.
// Taps are never lost: a key or button that went down since the previous read counts as down
// in this one even when it is up again already (it then reads as up in the next). A key held
// down is pressed once: the system's auto-repeat of it is no new press, so a key released
// right after a repeat reads as up in the next read, on every platform.
int platform_get_keyboard_state(uint8_t out[256]);
// Cursor position in client pixels of the main window (may lie outside it); 1, or 0 with
// (0, 0) when there is no window and no override.
int platform_get_cursor_pos(int32_t* x, int32_t* y);

// The mouse wheel's notches since the previous take (positive: turned away from the user),
// then none until it turns again. A notch is the system's unit of one click of the wheel.
int32_t platform_take_wheel();

// While on, the reads above return the values set below instead of the devices'. Turning
// it on clears the set values (no key down, cursor at 0, 0).
void platform_input_override(bool on);
bool platform_input_overridden();
void platform_input_set(const uint8_t keys[256]);
// A key set down and up again before the next read gives that read the tap, as a device does.
void platform_input_set_key(int code, bool down);
void platform_input_set_cursor(int32_t x, int32_t y);
// Wheel notches for the next platform_take_wheel, added to any not yet taken. Nothing while the
// override is off.
void platform_input_add_wheel(int32_t notches);
