// The Win32 shell's own input side (platform/win32 and its tests only): the reads of the
// thread's key state and the cursor, and the translation of window messages into the shared
// front-end (platform/shell).
#pragma once

#include <cstdint>

// Our key table before windows.h, which defines the same VK_ names as macros of the same values.
#include "platform/shell/keyboard.h"

#include <windows.h>

// The thread's key state (GetKeyboardState) as of the messages handled so far, and the cursor
// in client pixels of the main window. Only while the window exists.
void platform_win32_read_keys(uint8_t out[256]);
int platform_win32_read_cursor(int32_t* x, int32_t* y);

// Notes what a message of the main window says about keys, buttons and the wheel in the front-end,
// before the window procedure handles it: a key (WM_KEYDOWN, WM_SYSKEYDOWN) or button
// (WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN) going down, the wheel turned (WM_MOUSEWHEEL:
// its delta in parts of a notch, which the front-end adds up to whole ones). A key-down with bit 30 of lParam set (the key was
// down already: the system's auto-repeat) is passed as a repeat, which the tap latch ignores.
void platform_win32_note_message(UINT message, WPARAM wparam, LPARAM lparam);
