// The browser shell: the page's canvas stands in for the main window. Keyboard and mouse events
// of the page go into the shared input core as they arrive; the window procedure, the message
// queue and the foreground test behave as on the desktop. The canvas is the element with id
// "canvas" of the page (platform/web/index.html).
#include "platform/sys/window.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdio>
#include <cstring>

#include "platform/input_core/input_core.h"
#include "platform/web/shell/web_input.h"

namespace {

constexpr const char* CANVAS = "#canvas";

bool window_made = false;
PlatformWindowProc window_proc = nullptr;
int (*message_box_sink)(const char*, const char*) = nullptr;

// The canvas counts as the foreground while the page is shown, the document has the focus and
// the canvas is its focused element: as the desktop program stops without the foreground, the
// run stops while the reader looks elsewhere.
bool canvas_has_focus() {
    return EM_ASM_INT({
               var canvas = document.getElementById('canvas');
               return canvas !== null && !document.hidden && document.hasFocus() &&
                              document.activeElement === canvas
                          ? 1
                          : 0;
           }) != 0;
}

// The browser tells no key state outside its events: the core answers from what the events
// noted.
const InputCoreDevice WEB_DEVICE = {nullptr, nullptr, canvas_has_focus};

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
    // The drawing buffer is the client area; the page shows it at the same size.
    emscripten_set_canvas_element_size(CANVAS, desc.client_width, desc.client_height);
    EM_ASM(
        {
            var canvas = document.getElementById('canvas');
            canvas.style.width = $0 + 'px';
            canvas.style.height = $1 + 'px';
            document.title = UTF8ToString($2);
            if (!canvas.hasAttribute('tabindex')) canvas.setAttribute('tabindex', '0');
            canvas.focus();
        },
        desc.client_width, desc.client_height, desc.title);
    web_input_install(CANVAS);
    window_made = true;
    window_proc = desc.proc;
    input_core_attach(&WEB_DEVICE);
    platform_install_signal_handlers();
    return 1;
}

void platform_destroy_window() {
    if (!window_made) return;
    platform_remove_signal_handlers();
    input_core_attach(nullptr);
    web_input_remove(CANVAS);
    window_made = false;
    window_proc = nullptr;
}

bool platform_window_exists() { return window_made; }
// A page is always shown by a browser, headless or not; nothing in the program differs.
bool platform_headless() { return false; }

int platform_peek_message(PlatformMessage* out) {
    // Events reach the input core from the browser's own callbacks between two frames; only the
    // core's messages wait here.
    return input_core_take_message(out) ? 1 : 0;
}

// The canvas is on the page from the start.
void platform_show_window() {}

// The page's events arrive between the program's calls, never during them: nothing to answer.
void platform_pump_messages() {}

int32_t platform_dispatch_message(const PlatformMessage& message) {
    if (window_proc == nullptr) return platform_default_window_proc(message);
    return window_proc(message);
}

void platform_set_window_proc(PlatformWindowProc proc) { window_proc = proc; }

int32_t platform_default_window_proc(const PlatformMessage& message) {
    if (message.kind != PLATFORM_MSG_CLOSE) return 0;
    PlatformMessage destroy = {PLATFORM_MSG_DESTROY};
    return window_proc != nullptr ? window_proc(destroy) : 0;
}

int platform_message_box(const char* caption, const char* text) {
    if (message_box_sink != nullptr) return message_box_sink(caption, text);
    std::fprintf(stderr, "%s: %s\n", caption, text);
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

void platform_set_message_box_sink(int (*sink)(const char*, const char*)) { message_box_sink = sink; }
