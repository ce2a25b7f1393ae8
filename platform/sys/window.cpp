// The SDL shell's window: the video system and one SDL window, its events taken from SDL's queue
// and translated (keyboard.cpp), the focus and SDL's message box. Dispatch, the default close
// handling and everything else of the contract are the front-end's (platform/shell).
#include <SDL.h>
#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/shell/shell_front.h"
#include "platform/sys/sdl_input.h"

namespace {

SDL_Window* main_sdl_window = nullptr;
bool headless_run = false;

int32_t message_from_event(const SDL_Event& event) {
    if (event.type == SDL_QUIT) return PLATFORM_MSG_QUIT;
    if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE &&
        main_sdl_window != nullptr && event.window.windowID == SDL_GetWindowID(main_sdl_window))
        return PLATFORM_MSG_CLOSE;
    return PLATFORM_MSG_OTHER;
}

// The shared libraries loaded when the video system was started: every one loaded since came
// in with it (SDL's own back ends, D-Bus, the GL library and the driver behind it: Mesa's EGL,
// GLX, DRI and gallium parts and the LLVM of llvmpipe, whatever their names on this machine).
std::vector<std::string> libraries_before_video;

int collect_library(dl_phdr_info* info, size_t, void* out) {
    if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0')
        static_cast<std::vector<std::string>*>(out)->push_back(info->dlpi_name);
    return 0;
}

std::vector<std::string> loaded_libraries() {
    std::vector<std::string> names;
    dl_iterate_phdr(collect_library, &names);
    return names;
}

// SDL unloads the GL library with the last GL window, and D-Bus when the video system stops;
// the driver goes with them. Loading them again for a later window gains nothing, and a library
// unloaded before exit leaves what it still held looking leaked to leak checkers. So, just
// before the video system stops, what it brought in stays loaded for the rest of the process
// (RTLD_NOLOAD: nothing new is loaded).
void keep_video_libraries_loaded() {
    for (const std::string& name : loaded_libraries()) {
        if (std::find(libraries_before_video.begin(), libraries_before_video.end(), name) ==
            libraries_before_video.end())
            dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    }
}

bool window_has_focus() { return (SDL_GetWindowFlags(main_sdl_window) & SDL_WINDOW_INPUT_FOCUS) != 0; }

bool poll_event(PlatformMessage* out) {
    SDL_Event event;
    if (SDL_PollEvent(&event) == 0) return false;
    // Key and button presses are noted as they arrive, so a tap ended before the next frame's
    // snapshot still reaches it.
    platform_sdl_note_event(event);
    out->kind = message_from_event(event);
    return true;
}

void hide_window() { SDL_HideWindow(main_sdl_window); }

// The system's events move into SDL's queue, where the loop's polls find them in order; X11's
// window manager pings are answered here.
void pump_events() { SDL_PumpEvents(); }

// Lent to the front-end while the window exists (the video system runs). Shown at creation:
// the GL context is made on a shown window, and the start-up's pumps answer the window manager.
const ShellWindow SDL_SHELL_WINDOW = {platform_sdl_read_keys, platform_sdl_read_cursor,
                                      window_has_focus, poll_event, nullptr, hide_window,
                                      nullptr, pump_events};

bool display_available() {
    if (headless_run) return false;
    if (main_sdl_window != nullptr) return true;
    return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
}

}  // namespace

int platform_create_window(const PlatformWindowDesc& desc) {
    if (main_sdl_window != nullptr) {
        std::fprintf(stderr, "window: the main window exists already\n");
        return 0;
    }
    // SDL reads the X11 class and the Wayland app id from these when the video system starts.
    setenv("SDL_VIDEO_X11_WMCLASS", desc.class_name, 1);
    setenv("SDL_VIDEO_WAYLAND_WMCLASS", desc.class_name, 1);
    SDL_SetHint(SDL_HINT_APP_NAME, desc.class_name);
    // Our own handlers turn SIGINT / SIGTERM into a close request; SDL's would only post a quit.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (desc.headless)
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    else
        SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    libraries_before_video = loaded_libraries();

    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "window: cannot start the video system: %s%s\n", SDL_GetError(),
                     desc.headless ? "" : " (--headless runs without a display)");
        return 0;
    }
    // With no display SDL falls back to a driver with no screen, where the window would never
    // get the focus and the run would wait for it forever.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!desc.headless && driver != nullptr &&
        (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
        std::fprintf(stderr, "window: no display to open the window on (--headless runs without one)\n");
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return 0;
    }
    // The pixel format the OpenGL device's context gets; the device sets the context's own
    // attributes (version, profile) before it makes the context on the window it is handed.
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);

    // Not resizable: SDL gives the window fixed size hints, so there is no maximise either.
    SDL_Window* window = SDL_CreateWindow(desc.title, desc.x, desc.y, desc.client_width,
                                          desc.client_height, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    if (window == nullptr) {
        std::fprintf(stderr, "window: cannot create the %dx%d window \"%s\": %s\n",
                     desc.client_width, desc.client_height, desc.title, SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return 0;
    }
    SDL_StopTextInput();
    main_sdl_window = window;
    headless_run = desc.headless;
    platform_set_window_proc(desc.proc);
    shell_attach(&SDL_SHELL_WINDOW, desc.headless, window);
    platform_install_signal_handlers();
    return 1;
}

void platform_destroy_window() {
    if (main_sdl_window == nullptr) return;
    platform_remove_signal_handlers();
    shell_attach(nullptr, false);
    platform_set_window_proc(nullptr);
    keep_video_libraries_loaded();
    SDL_DestroyWindow(main_sdl_window);
    main_sdl_window = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
    headless_run = false;
}

int shell_system_message_box(const char* caption, const char* text) {
    if (display_available())
        SDL_ShowSimpleMessageBox(0, caption, text, main_sdl_window);  // failure: stderr has it
    return 1;
}
