#include "platform/sys/window.h"

#include <SDL.h>
#include <dlfcn.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "platform/sys/keyboard.h"
#include "platform/sys/sdl_window.h"

namespace {

SDL_Window* main_sdl_window = nullptr;
PlatformWindowProc window_proc = nullptr;
bool headless_run = false;
bool (*foreground_source)() = nullptr;
int (*message_box_sink)(const char*, const char*) = nullptr;

constexpr int POSTED_CAPACITY = 16;
int32_t posted[POSTED_CAPACITY];
int posted_first = 0;
int posted_count = 0;

// Written by the signal handler; the close request goes out once, from the message poll.
volatile sig_atomic_t signal_received = 0;
bool signal_delivered = false;
bool signals_installed = false;
struct sigaction previous_int_action;
struct sigaction previous_term_action;

void on_terminate_signal(int number) {
    if (signal_received) {
        // The first request has not ended the run yet: give the user a way out.
        signal(number, SIG_DFL);
        raise(number);
        return;
    }
    signal_received = 1;
}

int32_t message_from_event(const SDL_Event& event) {
    if (event.type == SDL_QUIT) return PLATFORM_MSG_QUIT;
    if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE &&
        main_sdl_window != nullptr && event.window.windowID == SDL_GetWindowID(main_sdl_window))
        return PLATFORM_MSG_CLOSE;
    return PLATFORM_MSG_OTHER;
}

// SDL unloads the GL library with the last GL window (and D-Bus when the video system stops),
// and the driver's vendor libraries go with it. Loading them again for a later window gains
// nothing, and a library unloaded before exit leaves its allocations looking leaked to leak
// checkers. Only libraries SDL already loaded are kept (RTLD_NOLOAD); nothing new is loaded.
void keep_system_libraries_loaded() {
    for (const char* name :
         {"libEGL.so.1", "libGL.so.1", "libGLX.so.0", "libOpenGL.so.0", "libdbus-1.so.3"})
        dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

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
    keep_system_libraries_loaded();
    SDL_StopTextInput();
    main_sdl_window = window;
    window_proc = desc.proc;
    headless_run = desc.headless;
    platform_install_signal_handlers();
    return 1;
}

void platform_destroy_window() {
    if (main_sdl_window == nullptr) return;
    platform_remove_signal_handlers();
    SDL_DestroyWindow(main_sdl_window);
    main_sdl_window = nullptr;
    window_proc = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
    headless_run = false;
}

bool platform_window_exists() { return main_sdl_window != nullptr; }
bool platform_headless() { return headless_run; }
SDL_Window* platform_sdl_window() { return main_sdl_window; }

int platform_peek_message(PlatformMessage* out) {
    if (posted_count > 0) {
        out->kind = posted[posted_first];
        posted_first = (posted_first + 1) % POSTED_CAPACITY;
        --posted_count;
        return 1;
    }
    if (signal_received && !signal_delivered) {
        signal_delivered = true;
        out->kind = PLATFORM_MSG_CLOSE;
        return 1;
    }
    if (main_sdl_window == nullptr) return 0;
    SDL_Event event;
    if (SDL_PollEvent(&event) == 0) return 0;
    // Key and button presses are noted as they arrive, so a tap ended before the next frame's
    // snapshot still reaches it.
    if (event.type == SDL_KEYDOWN && event.key.repeat == 0)
        platform_note_key_down(platform_key_of_scancode(event.key.keysym.scancode));
    else if (event.type == SDL_MOUSEBUTTONDOWN)
        platform_note_key_down(platform_key_of_mouse_button(event.button.button));
    out->kind = message_from_event(event);
    return 1;
}

int32_t platform_dispatch_message(const PlatformMessage& message) {
    if (window_proc == nullptr) return platform_default_window_proc(message);
    return window_proc(message);
}

void platform_set_window_proc(PlatformWindowProc proc) { window_proc = proc; }

int32_t platform_default_window_proc(const PlatformMessage& message) {
    if (message.kind != PLATFORM_MSG_CLOSE) return 0;
    // The window leaves the screen at once; the SDL window itself lives until
    // platform_destroy_window so that the graphics device can still release its objects.
    if (main_sdl_window != nullptr) SDL_HideWindow(main_sdl_window);
    PlatformMessage destroy = {PLATFORM_MSG_DESTROY};
    return window_proc != nullptr ? window_proc(destroy) : 0;
}

void platform_post_message(int32_t kind) {
    if (posted_count == POSTED_CAPACITY) return;
    posted[(posted_first + posted_count) % POSTED_CAPACITY] = kind;
    ++posted_count;
}

bool platform_is_foreground() {
    if (foreground_source != nullptr) return foreground_source();
    if (main_sdl_window == nullptr) return false;
    // The offscreen driver never reports focus.
    if (headless_run) return true;
    return (SDL_GetWindowFlags(main_sdl_window) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

void platform_set_foreground_source(bool (*source)()) { foreground_source = source; }

int platform_message_box(const char* caption, const char* text) {
    if (message_box_sink != nullptr) return message_box_sink(caption, text);
    std::fprintf(stderr, "%s: %s\n", caption, text);
    // SDL's X11 box runs in a forked process: nothing buffered may be written twice.
    std::fflush(nullptr);
    if (display_available())
        SDL_ShowSimpleMessageBox(0, caption, text, main_sdl_window);  // failure: stderr has it
    return 1;
}

void platform_set_message_box_sink(int (*sink)(const char*, const char*)) {
    message_box_sink = sink;
}

void platform_install_signal_handlers() {
    if (signals_installed) return;
    struct sigaction action = {};
    action.sa_handler = on_terminate_signal;
    action.sa_flags = SA_RESTART;  // reads and writes in progress carry on
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &previous_int_action);
    sigaction(SIGTERM, &action, &previous_term_action);
    signal_received = 0;
    signal_delivered = false;
    signals_installed = true;
}

void platform_remove_signal_handlers() {
    if (!signals_installed) return;
    sigaction(SIGINT, &previous_int_action, nullptr);
    sigaction(SIGTERM, &previous_term_action, nullptr);
    signals_installed = false;
}
