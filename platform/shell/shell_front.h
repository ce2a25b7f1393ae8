// The shell's front-end, shared by every window system: it implements platform/shell/window.h,
// keyboard.h and clock.h once. It owns the window procedure and the dispatch of messages, the
// default close handling, the queue of posted messages and the close request of a signal, the
// latch of taps between two keyboard reads, the wheel's notches and the parts of a notch, the
// input override, the foreground and time-source seams and the message-box sink. A shell (SDL,
// Win32, the browser) keeps only its window and the translation of its system's events into
// the calls below, and lends its window's operations while the window exists.
//
// Key repeats: a key held down makes the system send further key-down events (SDL_KEYDOWN with
// repeat set, WM_KEYDOWN with bit 30 of lParam set, a keydown with repeat set). A repeat is not
// a new press: the shell passes it with repeat = true and the tap latch ignores it, so a key
// released right after a repeat reads as up at the next read, as after any other release.
//
// Writers: the shell's event translation and its window's life (create / destroy); the signal
// handlers (shell_request_close only); tests and input scripts through the override.
#pragma once

#include <cstdint>

#include "platform/shell/clock.h"
#include "platform/shell/keyboard.h"
#include "platform/shell/window.h"

// What the shell's window does for the front-end while it exists. A null operation means the
// system offers none.
struct ShellWindow {
    // Fills 256 bytes by virtual-key code, bit 7 set while down; only the program's keys are
    // taken from it (keys.h), with bit 7 alone. Null: the front-end answers from the presses
    // and releases the shell noted (shell_key_down / _up).
    void (*read_keys)(uint8_t out[256]);
    // Cursor in client pixels of the main window; 1, or 0 when it cannot be told. Null: the
    // front-end answers from shell_cursor.
    int (*read_cursor)(int32_t* x, int32_t* y);
    // True while the window has the keyboard focus (never asked of a headless window).
    bool (*is_foreground)();
    // Takes one message of the system's queue, without blocking, noting its input on the way;
    // false when none waits. Null: the system's events come only through the shell's callbacks.
    bool (*poll)(PlatformMessage* out);
    // Hands the message the last poll took on along the system's own route (which comes back
    // through shell_handle); its result. Null: the front-end hands it to the window procedure.
    int32_t (*deliver)();
    // Takes the window off the screen (the default close handling); it lives on for the
    // graphics device until it is destroyed.
    void (*hide)();
    // platform_show_window and platform_pump_messages, for a window that is not headless /
    // for any window.
    void (*show)();
    void (*pump)();
};

// The shell's window came into being (window) or went away (nullptr). Without a window nothing
// is held, there is no cursor, the window is never the foreground, and no system message waits
// for its dispatch. headless: the window counts as the foreground and is never shown. The
// window's operations must outlive its attachment. Either way nothing noted before carries over:
// no key held or latched, no wheel turned.
void shell_attach(const ShellWindow* window, bool headless);

// A key or mouse button went down, by virtual-key code (keys.h). repeat: the system's
// auto-repeat of a key already down. A press (not a repeat) of a key the program reads is
// latched: the next platform_get_keyboard_state reports it down even when it is up again by
// then. Ignored while the override is on (the devices' presses are not the run's) and for codes
// outside 0..255.
void shell_key_down(int code, bool repeat);
// A key or button went up. Only the noted state of a window without read_keys follows it; a
// latched press stays latched.
void shell_key_up(int code);
// The mouse wheel turned by whole notches (positive away from the user); they add up until the
// next platform_take_wheel. Ignored while the override is on.
void shell_wheel(int32_t notches);
// The wheel turned by parts of a notch, SHELL_WHEEL_PARTS to a notch (a fine-grained wheel, a
// touchpad): the parts add up across calls and whole notches go on as by shell_wheel; what is
// left of a notch waits for the next turn (toward zero, so turning back undoes it). A new
// window, or the override switched, starts from no parts.
inline constexpr int32_t SHELL_WHEEL_PARTS = 120;
void shell_wheel_parts(int32_t parts);
// The cursor moved to (x, y), client pixels; read back when the window has no read_cursor.
void shell_cursor(int32_t x, int32_t y);

// A message the system handed to the shell's own window procedure (a dispatched or a sent
// one): it goes to the program's window procedure, and *default_asked tells whether that passed
// it to platform_default_window_proc, so the shell can give the system's default handling too.
int32_t shell_handle(const PlatformMessage& message, bool* default_asked);

// Removes the next message the front-end holds into out: posted messages first, in order, then
// a pending close request (once per request). false when there is neither.
bool shell_take_message(PlatformMessage* out);
// Asks the window to close, once: true for the first request since the signal handlers were
// installed, false while that one is still pending or delivered. Safe inside a signal handler
// and from another thread (the console's control thread on Windows).
bool shell_request_close();

// ---- implemented by each shell, window or not ----
// The system's millisecond clock (platform_time_ms without a time source).
uint32_t shell_system_time_ms();
// Shows the system's modal box, owned by the main window where there is one; the front-end has
// written caption and text to stderr already. Its answer (1 for OK); a shell that shows nothing
// (headless, no display) returns 1.
int shell_system_message_box(const char* caption, const char* text);
