// The main window as the program sees it, the running flag and the message box.
// Linked into the simulation library because the graphics code reports device failures with
// show_message and clears running when a lost device cannot be reset.
// Writers of running: run_message_loop (sets 1), main_window_proc (window destroyed), the
// frame (Esc, frame limit) and the frame render (failed reset).
#pragma once

#include <cstdint>

#include "platform/sys/window.h"

inline constexpr const char* MAIN_WINDOW_CLASS = "template";
inline constexpr const char* MAIN_WINDOW_TITLE = "test stakovin";
inline constexpr int32_t MAIN_WINDOW_X = 20;
inline constexpr int32_t MAIN_WINDOW_Y = 20;
inline constexpr int32_t MAIN_WINDOW_WIDTH = 800;   // client area = the back buffer
inline constexpr int32_t MAIN_WINDOW_HEIGHT = 600;
inline constexpr int SHOW_MESSAGE_BUFFER = 256;     // bytes, terminating zero included

extern int32_t running;  // 1 while the message loop runs

// Creates the main window (offscreen when headless) with main_window_proc as its procedure.
// 1, or 0 with the cause on stderr.
int create_main_window(bool headless);
// The window destroyed: running := 0, result 1. Everything else: the default handling.
int32_t main_window_proc(const PlatformMessage& message);

// printf-style text in a modal OK box owned by the main window; caption first. A format with
// neither '%' nor '\' is shown unchanged. The text is cut to 255 characters. Returns the box's
// result (1, OK).
int show_message(const char* caption, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
