// The platform-neutral half of the shell, shared by every window system: the queue of posted
// messages, the close request of a signal, the latch of taps between two keyboard reads, the
// input override and the foreground hook. It implements those parts of platform/sys/window.h and
// platform/sys/keyboard.h; a shell (SDL, Win32, ...) only translates its system's events into
// the entry points below and lends its device reads while its window exists.
//
// Key repeats: a key held down makes the system send further key-down events (SDL_KEYDOWN with
// repeat set, WM_KEYDOWN with bit 30 of lParam set). A repeat is not a new press: the shell
// passes it with repeat = true and the tap latch ignores it, so a key released right after a
// repeat reads as up at the next read, as after any other release.
//
// Writers: the shell's event translation and its window's life (create / destroy); the signal
// handlers (input_core_request_close only); tests and input scripts through the override.
#pragma once

#include <cstdint>

#include "platform/sys/keyboard.h"
#include "platform/sys/window.h"

// What the shell's system can be asked directly while its window exists. A null read means the
// system offers none: the core answers from what the shell noted (input_core_key_down / _up,
// input_core_cursor).
struct InputCoreDevice {
    // Fills 256 bytes by virtual-key code, bit 7 set while down; only the program's keys are
    // taken from it (keys.h), with bit 7 alone.
    void (*read_keys)(uint8_t out[256]);
    // Cursor in client pixels of the main window; 1, or 0 when it cannot be told.
    int (*read_cursor)(int32_t* x, int32_t* y);
    // True while the window has the keyboard focus.
    bool (*is_foreground)();
};

// The shell's window came into being (device) or went away (nullptr). Without a device nothing
// is held, there is no cursor and the window is never the foreground. The device must outlive
// its attachment.
void input_core_attach(const InputCoreDevice* device);

// A key or mouse button went down, by virtual-key code (keys.h). repeat: the system's
// auto-repeat of a key already down. A press (not a repeat) of a key the program reads is
// latched: the next platform_get_keyboard_state reports it down even when it is up again by
// then. Ignored while the override is on (the devices' presses are not the run's) and for codes
// outside 0..255.
void input_core_key_down(int code, bool repeat);
// A key or button went up. Only the noted state of a device without read_keys follows it; a
// latched press stays latched.
void input_core_key_up(int code);
// The mouse wheel turned by notches (positive away from the user); they add up until the next
// platform_take_wheel. Ignored while the override is on.
void input_core_wheel(int32_t notches);
// The cursor moved to (x, y), client pixels; read back when the device has no read_cursor.
void input_core_cursor(int32_t x, int32_t y);

// Removes the next message the core holds into out: posted messages first, in order, then a
// pending close request (once per request). false when there is neither; the shell then polls
// its system.
bool input_core_take_message(PlatformMessage* out);
// Asks the window to close, once: true for the first request since the signal handlers were
// installed, false while that one is still pending or delivered. Safe inside a signal handler
// and from another thread (the console's control thread on Windows).
bool input_core_request_close();
