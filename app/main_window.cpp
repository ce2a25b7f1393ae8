/*
 * Creates the program's one main window and answers its messages: destruction ends the run through
 * the shared running flag, the session's end goes to the handler kept here.
 */
#include "app/main_window.h"

#include "core/run_state.h"

namespace {

EndSessionHandler end_session_handler = nullptr;  // the window's, given at its creation

}  // namespace

int create_main_window(bool headless, EndSessionHandler on_end_session) {
    // Kept before the window is created, so the procedure has it from its first message on.
    end_session_handler = on_end_session;
    const PlatformWindowDesc desc = {MAIN_WINDOW_CLASS, MAIN_WINDOW_TITLE, MAIN_WINDOW_X,
                                     MAIN_WINDOW_Y,     SCREEN_WIDTH,      SCREEN_HEIGHT,
                                     main_window_proc, headless};
    return platform_create_window(desc);
}

int32_t main_window_proc(const PlatformMessage& message) {
    if (message.kind == PLATFORM_MSG_DESTROY) {
        running = 0;
        return 1;
    }
    if (message.kind == PLATFORM_MSG_END_SESSION) {
        if (end_session_handler != nullptr) end_session_handler();
        return 0;
    }
    return platform_default_window_proc(message);
}
