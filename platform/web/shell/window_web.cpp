// The browser shell: the page's canvas stands in for the main window. Keyboard and mouse events
// of the page go to the front-end (platform/shell) as they arrive, from the browser's own
// callbacks between two frames, so there is no system queue to poll: the window procedure, the
// front-end's message queue and the foreground test behave as on the desktop. The canvas is the
// element with id "canvas" of the page (platform/web/index.html).
#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdio>
#include <cstring>

#include "platform/shell/shell_front.h"
#include "platform/web/shell/web_input.h"

namespace {

constexpr const char* CANVAS = "#canvas";

bool window_made = false;

// The canvas counts as the foreground while the page is shown, the document has the focus and
// the canvas is its focused element, or one of the page's own controls of the run (an element
// inside one marked data-run-controls, whose buttons press the program's keys): as the desktop
// program stops without the foreground, the run stops while the reader looks elsewhere.
bool canvas_has_focus() {
    return EM_ASM_INT({
               var canvas = document.getElementById('canvas');
               var active = document.activeElement;
               var ours = active === canvas ||
                          (active !== null && active.closest && active.closest('[data-run-controls]') !== null);
               return canvas !== null && !document.hidden && document.hasFocus() && ours ? 1 : 0;
           }) != 0;
}

// The browser tells no key state outside its events: the front-end answers from what the events
// noted. The canvas is on the page from the start, and the page's events arrive between the
// program's calls, never during them: nothing to show, hide or pump.
const ShellWindow WEB_SHELL_WINDOW = {nullptr, nullptr, canvas_has_focus, nullptr,
                                      nullptr, nullptr, nullptr, nullptr};

}  // namespace

int platform_create_window(const PlatformWindowDesc& desc) {
    if (window_made) {
        std::fprintf(stderr, "window: the main window exists already\n");
        return 0;
    }
    const int present = EM_ASM_INT({ return document.getElementById('canvas') !== null ? 1 : 0; });
    if (present == 0) {
        std::fprintf(stderr, "window: the page has no canvas with id \"canvas\"\n");
        return 0;
    }
    // The drawing buffer is the client area; the page's style sizes its display (the cursor is
    // scaled back to client pixels, web_input.cpp).
    emscripten_set_canvas_element_size(CANVAS, desc.client_width, desc.client_height);
    EM_ASM(
        {
            var canvas = document.getElementById('canvas');
            document.title = UTF8ToString($0);
            if (!canvas.hasAttribute('tabindex')) canvas.setAttribute('tabindex', '0');
            canvas.focus();
        },
        desc.title);
    web_input_install(CANVAS);
    window_made = true;
    platform_set_window_proc(desc.proc);
    // A page is always shown by a browser, headless or not; nothing in the program differs.
    shell_attach(&WEB_SHELL_WINDOW, false);
    platform_install_signal_handlers();
    return 1;
}

void platform_destroy_window() {
    if (!window_made) return;
    platform_remove_signal_handlers();
    shell_attach(nullptr, false);
    platform_set_window_proc(nullptr);
    web_input_remove(CANVAS);
    window_made = false;
}

int shell_system_message_box(const char* caption, const char* text) {
    // Shown on the page's status line too (the page has no modal box of its own that would not
    // stop every frame behind it).
    EM_ASM(
        {
            if (typeof window.stakovinMessage === 'function')
                window.stakovinMessage(UTF8ToString($0), UTF8ToString($1));
        },
        caption, text);
    return 1;
}

