// For other platform/ code only (the OpenGL device): the SDL side of the main window.
//
// The window is created with SDL_WINDOW_OPENGL after these GL attributes were set: 8-bit red,
// green and blue, 24-bit depth, double buffering. A device sets the context attributes
// (version, profile) itself before SDL_GL_CreateContext, releases its context in
// graphics_release, and must be done with the window before platform_destroy_window.
#pragma once

#include "platform/shell/window.h"

struct SDL_Window;

// The main window, or nullptr before platform_create_window / after platform_destroy_window.
SDL_Window* platform_sdl_window();
