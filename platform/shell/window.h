// The one main window and its message queue, the foreground test and the message box: the
// stand-in for the window system. SDL stays inside platform/; this header is plain C++.
//
// Model: one window, registered with one window procedure. platform_peek_message removes one
// waiting message without ever blocking; platform_dispatch_message hands it to the window
// procedure, which passes what it does not handle to platform_default_window_proc. A close
// request (the window's close button, Alt+F4, SIGINT, SIGTERM) arrives as PLATFORM_MSG_CLOSE;
// its default handling takes the window off the screen and sends PLATFORM_MSG_DESTROY to the
// window procedure. A bare quit request of the system (PLATFORM_MSG_QUIT) has no default effect.
// The user's session ending (log-off, shut-down) arrives as PLATFORM_MSG_END_SESSION where the
// system ends the process as soon as the window has answered it (Windows, WM_ENDSESSION): the
// window procedure ends the run before it returns. It has no default effect.
//
// Implemented once by the shell's front-end (platform/shell/shell_front.cpp: dispatch, the
// default handling, posted messages, signals, the foreground seam, the window's handle;
// shell_system.cpp: the message box and its seam), with each platform's shell (platform/sys with
// SDL, platform/win32, platform/web/shell) making the window and translating its system's
// events. Writers: those; the program's shell drives it.
#pragma once

#include <cstdint>

enum PlatformMessageKind : int32_t {
    PLATFORM_MSG_CLOSE = 1,  // the user asked the window to close
    PLATFORM_MSG_DESTROY,    // the window is going away; sent by the default close handling
    PLATFORM_MSG_QUIT,       // the system's generic quit request; no default effect
    PLATFORM_MSG_OTHER,      // anything else the window received (input, expose, focus ...)
    PLATFORM_MSG_END_SESSION,  // the session ends: the process ends once this is answered
};

struct PlatformMessage {
    int32_t kind;
};

using PlatformWindowProc = int32_t (*)(const PlatformMessage& message);

struct PlatformWindowDesc {
    const char* class_name;  // X11 WM_CLASS (name and class), Wayland app id
    const char* title;
    int32_t x, y;            // top-left corner of the client area, screen pixels
    int32_t client_width;    // exact client size in pixels; the window cannot be resized
    int32_t client_height;
    PlatformWindowProc proc;
    bool headless;           // offscreen video driver: nothing on screen, always foreground
};

// Starts the video system and creates the window, shown (on Windows: hidden until
// platform_show_window), with OpenGL support (a graphics
// device creates its context on it later). Installs the SIGINT / SIGTERM handlers. 1 on
// success; 0 with the cause on stderr and nothing left behind.
int platform_create_window(const PlatformWindowDesc& desc);
// Destroys the window and stops the video system. Call after the graphics device is released.
// Safe without a window and when called twice.
void platform_destroy_window();
bool platform_window_exists();
bool platform_headless();
// The system's own handle of the main window, for the graphics device that draws on it: the
// SDL_Window* of the SDL shell, the HWND of the Win32 shell. Null without a window, and in the
// browser, whose device finds the page's canvas by its selector.
void* platform_window_handle();

// Removes one waiting message into out: 1, or 0 at once when none is waiting. Messages posted
// with platform_post_message come first, then a pending signal, then the system's events.
int platform_peek_message(PlatformMessage* out);
// Hands the message to the window procedure (the default handling when there is none).
int32_t platform_dispatch_message(const PlatformMessage& message);
// Sets the window procedure; platform_create_window sets it from its desc, platform_destroy_window
// clears it. Tests set it to run the message path with no window.
void platform_set_window_proc(PlatformWindowProc proc);
int32_t platform_default_window_proc(const PlatformMessage& message);
// Start-up has made what the window is drawn with: a shell that held the window back at its
// creation shows it now. On Windows the graphics system's start (seconds under Wine, in one
// call) runs before this, while the window is not yet on the screen, so the system never sees
// a window that does not answer. Headless windows stay hidden; SDL and the browser show theirs
// at creation and do nothing here.
void platform_show_window();
// Answers what the system asks of the window while the program is busy outside its message
// loop (start-up), so that the system never takes the window for hung: messages sent from other
// threads and programs, painting, the system's posted messages. Input waits in the queue for
// the loop, untouched; a close request among what is answered (the taskbar's close, a sent
// WM_CLOSE on Windows) becomes a pending close request that the loop's first peek delivers.
// Never blocks; does nothing without a window. SDL pumps its events into its own queue (and
// answers the window manager's pings); the browser has nothing to do (its page runs between
// the program's calls).
void platform_pump_messages();
// Queues a message for the window (at most 16 wait; further ones are dropped). For tests and
// for the signal path.
void platform_post_message(int32_t kind);

// True while the window has the keyboard focus; a headless window always counts.
bool platform_is_foreground();
// Tests: a function that answers the foreground question instead; nullptr restores the window's.
void platform_set_foreground_source(bool (*source)());

// A modal box with an OK button owned by the window; returns 1 (OK) when it is closed. Caption
// and text are always written to stderr as well; headless or with no display the box is skipped.
int platform_message_box(const char* caption, const char* text);
// Tests: a function that receives the box instead (nothing shown, nothing on stderr); its result
// is returned. nullptr restores the real box.
void platform_set_message_box_sink(int (*sink)(const char* caption, const char* text));

// SIGINT and SIGTERM become a close request of the window; on Windows so do a console's
// Ctrl+Break and close button, logoff and shut-down (Ctrl+C arrives as SIGINT). A second signal
// or Ctrl+Break after the first ends the process the default way. Windows ends the process as
// soon as the handler of a console's close, logoff or shut-down returns: that handler (on the
// thread Windows starts for it) waits until the run has shut down, which
// platform_remove_signal_handlers tells it (the run's end calls it through
// platform_destroy_window, after the outputs are written), at most 4.5 s.
// Done by platform_create_window; callable alone (tests).
void platform_install_signal_handlers();
void platform_remove_signal_handlers();
