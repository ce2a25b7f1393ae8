// For the Win32 shell and its tests only: the Win32 side of the main window. The graphics
// device gets the window from the shell contract (platform_window_handle).
#pragma once

#include <windows.h>

#include "platform/shell/window.h"

// The main window, or null before platform_create_window / after platform_destroy_window.
HWND platform_win32_window();
