#include "app/main_window.h"

#include "app/shell.h"
#include "core/run_state.h"

int create_main_window(bool headless) {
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
        app_end_session();
        return 0;
    }
    return platform_default_window_proc(message);
}
