// The main window as the program sees it.
#pragma once

#include <cstdint>

#include "core/screen.h"
#include "platform/shell/window.h"

inline constexpr const char* MAIN_WINDOW_CLASS = "template";
inline constexpr const char* MAIN_WINDOW_TITLE = "test stakovin";
inline constexpr int32_t MAIN_WINDOW_X = 20;
inline constexpr int32_t MAIN_WINDOW_Y = 20;

// What the window does when the system's session ends (log-off, shut-down): the run's whole end,
// outputs first, before the window answers (the shell's app_end_session). Null: nothing.
using EndSessionHandler = void (*)();

// Creates the main window (offscreen when headless), its client area SCREEN_WIDTH x
// SCREEN_HEIGHT, with main_window_proc as its procedure. 1, or 0 with the cause on stderr.
int create_main_window(bool headless, EndSessionHandler on_end_session = nullptr);
// The window destroyed: running := 0, result 1. The session ending: the window's end-session
// handler, result 0. Everything else: the default handling.
int32_t main_window_proc(const PlatformMessage& message);
