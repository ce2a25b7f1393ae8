// The records several layers read, defined once; and the message box.

#include <cstdarg>
#include <cstdio>

#include "core/frame_clock.h"
#include "core/message.h"
#include "core/run_state.h"
#include "platform/shell/window.h"

FrameClock frame_clock = {};
int32_t running = 0;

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
