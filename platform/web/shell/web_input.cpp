#include "platform/web/shell/web_input.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstring>

#include "platform/input_core/input_core.h"
#include "platform/keys/keys.h"

namespace {

struct CodeKey {
    const char* code;  // KeyboardEvent.code: the key's place, whatever the layout prints on it
    int key;
};

// Only the keys the program reads, as in the desktop shells.
constexpr CodeKey CODE_KEYS[] = {
    {"Escape", VK_ESCAPE},     {"F1", VK_F1},           {"F2", VK_F2},
    {"F3", VK_F3},             {"ArrowLeft", VK_LEFT},  {"ArrowUp", VK_UP},
    {"ArrowRight", VK_RIGHT},  {"ArrowDown", VK_DOWN},  {"Numpad0", VK_NUMPAD0},
    {"ShiftLeft", VK_SHIFT},   {"ShiftRight", VK_SHIFT}, {"ControlLeft", VK_CONTROL},
    {"ControlRight", VK_CONTROL}, {"KeyP", VK_P},        {"KeyN", VK_N},
    {"KeyH", VK_H},            {"Space", VK_SPACE},     {"Home", VK_HOME},
    {"F4", VK_F4},             {"F5", VK_F5},           {"F9", VK_F9},
    {"NumpadAdd", VK_ADD},     {"NumpadSubtract", VK_SUBTRACT},
    {"Equal", VK_OEM_PLUS},    {"Minus", VK_OEM_MINUS},
    {"BracketLeft", VK_OEM_4}, {"BracketRight", VK_OEM_6},
};

// A turn of the wheel comes as a distance in pixels, lines or pages (WheelEvent.deltaMode);
// one notch is about 100 pixels (Chrome), 3 lines (Firefox) or a page.
constexpr double WHEEL_NOTCH_PIXELS = 100.0;
constexpr double WHEEL_NOTCH_LINES = 3.0;

// The part of a notch not yet passed on, in notches.
double wheel_partial = 0.0;

// Canvas pixels of a mouse event: its place in the page less the canvas's, scaled from CSS
// pixels to the drawing buffer's (the same unless the page is zoomed).
void cursor_of(const EmscriptenMouseEvent& event, int32_t* x, int32_t* y) {
    double cx = 0.0;
    double cy = 0.0;
    cx = EM_ASM_DOUBLE(
        {
            var canvas = document.getElementById('canvas');
            var r = canvas.getBoundingClientRect();
            return r.width > 0 ? ($0 - r.left) * canvas.width / r.width : $0;
        },
        event.clientX);
    cy = EM_ASM_DOUBLE(
        {
            var canvas = document.getElementById('canvas');
            var r = canvas.getBoundingClientRect();
            return r.height > 0 ? ($0 - r.top) * canvas.height / r.height : $0;
        },
        event.clientY);
    *x = static_cast<int32_t>(cx < 0.0 ? cx - 1.0 : cx);  // pixels left of the canvas stay negative
    *y = static_cast<int32_t>(cy < 0.0 ? cy - 1.0 : cy);
}

EM_BOOL on_key_down(int, const EmscriptenKeyboardEvent* event, void*) {
    const int key = web_key_of_code(event->code);
    if (key < 0) return EM_FALSE;  // the browser keeps every other key (Tab, F5, F12, ...)
    input_core_key_down(key, event->repeat != 0);
    return EM_TRUE;
}

EM_BOOL on_key_up(int, const EmscriptenKeyboardEvent* event, void*) {
    const int key = web_key_of_code(event->code);
    if (key < 0) return EM_FALSE;
    input_core_key_up(key);
    return EM_TRUE;
}

EM_BOOL on_mouse_down(int, const EmscriptenMouseEvent* event, void*) {
    int32_t x = 0;
    int32_t y = 0;
    cursor_of(*event, &x, &y);
    input_core_cursor(x, y);
    // A press gives the canvas the keyboard focus, as a click on a desktop window does.
    EM_ASM({
        var canvas = document.getElementById('canvas');
        if (canvas !== null && document.activeElement !== canvas) canvas.focus();
    });
    const int key = web_key_of_button(event->button);
    if (key < 0) return EM_FALSE;
    input_core_key_down(key, false);
    return EM_TRUE;  // no text selection, no middle-button scrolling
}

EM_BOOL on_mouse_up(int, const EmscriptenMouseEvent* event, void*) {
    const int key = web_key_of_button(event->button);
    if (key >= 0) input_core_key_up(key);
    return EM_FALSE;
}

EM_BOOL on_mouse_move(int, const EmscriptenMouseEvent* event, void*) {
    int32_t x = 0;
    int32_t y = 0;
    cursor_of(*event, &x, &y);
    input_core_cursor(x, y);
    return EM_FALSE;
}

EM_BOOL on_wheel(int, const EmscriptenWheelEvent* event, void*) {
    const double per_notch = event->deltaMode == DOM_DELTA_PIXEL  ? WHEEL_NOTCH_PIXELS
                             : event->deltaMode == DOM_DELTA_LINE ? WHEEL_NOTCH_LINES
                                                                  : 1.0;
    // deltaY grows as the wheel turns toward the user; the core counts away from the user.
    wheel_partial -= event->deltaY / per_notch;
    if (wheel_partial > 1000.0) wheel_partial = 1000.0;  // a wild delta stays a number of notches
    if (wheel_partial < -1000.0) wheel_partial = -1000.0;
    const int32_t notches = static_cast<int32_t>(wheel_partial);  // whole notches, toward zero
    wheel_partial -= notches;
    if (notches != 0) input_core_wheel(notches);
    return EM_TRUE;  // the wheel zooms the camera: the page does not scroll under the canvas
}

// Focus lost: the keys held may be released where the page never hears it.
EM_BOOL on_blur(int, const EmscriptenFocusEvent*, void*) {
    for (const CodeKey& key : CODE_KEYS) input_core_key_up(key.key);
    for (int button = 0; button < 3; ++button) input_core_key_up(web_key_of_button(button));
    return EM_FALSE;
}

}  // namespace

int web_key_of_code(const char* code) {
    for (const CodeKey& key : CODE_KEYS)
        if (std::strcmp(key.code, code) == 0) return key.key;
    return -1;
}

int web_key_of_button(int button) {
    switch (button) {
        case 0: return VK_LBUTTON;
        case 1: return VK_MBUTTON;
        case 2: return VK_RBUTTON;
        default: return -1;
    }
}

void web_input_install(const char* canvas) {
    emscripten_set_keydown_callback(canvas, nullptr, EM_TRUE, on_key_down);
    emscripten_set_keyup_callback(canvas, nullptr, EM_TRUE, on_key_up);
    emscripten_set_mousedown_callback(canvas, nullptr, EM_TRUE, on_mouse_down);
    emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_TRUE, on_mouse_up);
    emscripten_set_mousemove_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_TRUE, on_mouse_move);
    emscripten_set_blur_callback(canvas, nullptr, EM_TRUE, on_blur);
    emscripten_set_wheel_callback(canvas, nullptr, EM_TRUE, on_wheel);
    // The right button throws a box: no context menu over the canvas.
    EM_ASM({
        var canvas = document.getElementById('canvas');
        canvas.oncontextmenu = function(e) { e.preventDefault(); };
    });
}

void web_input_remove(const char* canvas) {
    emscripten_set_keydown_callback(canvas, nullptr, EM_TRUE, nullptr);
    emscripten_set_keyup_callback(canvas, nullptr, EM_TRUE, nullptr);
    emscripten_set_mousedown_callback(canvas, nullptr, EM_TRUE, nullptr);
    emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_TRUE, nullptr);
    emscripten_set_mousemove_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_TRUE, nullptr);
    emscripten_set_blur_callback(canvas, nullptr, EM_TRUE, nullptr);
    emscripten_set_wheel_callback(canvas, nullptr, EM_TRUE, nullptr);
    EM_ASM({
        var canvas = document.getElementById('canvas');
        if (canvas !== null) canvas.oncontextmenu = null;
    });
}
