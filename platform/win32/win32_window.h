// For other platform/ code only (the Direct3D 8 device): the Win32 side of the main window.
#pragma once

#include <windows.h>

#include "platform/shell/window.h"

// The main window, or null before platform_create_window / after platform_destroy_window.
HWND platform_win32_window();
