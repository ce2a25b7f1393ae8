#include "app/main_window.h"

#include <cstdarg>
#include <cstdio>

int32_t running = 0;

int create_main_window(bool headless) {
    const PlatformWindowDesc desc = {MAIN_WINDOW_CLASS,  MAIN_WINDOW_TITLE, MAIN_WINDOW_X,
                                     MAIN_WINDOW_Y,      MAIN_WINDOW_WIDTH, MAIN_WINDOW_HEIGHT,
                                     main_window_proc, headless};
    return platform_create_window(desc);
}

int32_t main_window_proc(const PlatformMessage& message) {
    if (message.kind == PLATFORM_MSG_DESTROY) {
        running = 0;
        return 1;
    }
    return platform_default_window_proc(message);
}

int show_message(const char* caption, const char* format, ...) {
    char text[SHOW_MESSAGE_BUFFER];
    const char* scan = format;
    while (*scan != '\0' && *scan != '%' && *scan != '\\') ++scan;
    if (*scan != '\0') {
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);  // cuts, never writes past the buffer
        va_end(args);
    } else {
        std::snprintf(text, sizeof text, "%s", format);
    }
    return platform_message_box(caption, text);
}
