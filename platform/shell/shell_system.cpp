// The contract's entry points for the clock and the message box: the test seams first, then
// the system's half that each shell implements (shell_front.h). Kept apart from the front-end's
// core (shell_front.cpp), which calls into no shell.
#include <cstdio>

#include "platform/shell/shell_front.h"

namespace {

PlatformTimeSource time_source = nullptr;
int (*message_box_sink)(const char*, const char*) = nullptr;

}  // namespace

int platform_message_box(const char* caption, const char* text) {
    if (message_box_sink != nullptr) return message_box_sink(caption, text);
    std::fprintf(stderr, "%s: %s\n", caption, text);
    // Some systems show the box from a forked process (SDL's X11 box): nothing buffered may be
    // written twice.
    std::fflush(nullptr);
    return shell_system_message_box(caption, text);
}

void platform_set_message_box_sink(int (*sink)(const char*, const char*)) { message_box_sink = sink; }

uint32_t platform_time_ms() { return time_source != nullptr ? time_source() : shell_system_time_ms(); }

void platform_set_time_source(PlatformTimeSource source) { time_source = source; }
