#include "platform/web/shell/web_input.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include "platform/shell/shell_front.h"

namespace {

// A turn of the wheel comes as a distance in pixels, lines or pages (WheelEvent.deltaMode);
// one notch is about 100 pixels (Chrome), 3 lines (Firefox) or a page.
constexpr double WHEEL_NOTCH_PIXELS = 100.0;
constexpr double WHEEL_NOTCH_LINES = 3.0;
constexpr double WHEEL_PARTS_LIMIT = 1000.0 * SHELL_WHEEL_PARTS;

// Canvas pixels of a place in the page's viewport (CSS pixels, as MouseEvent.clientX / Y and
// Touch.clientX / Y give it): its distance from the canvas's displayed corner, scaled to the
// drawing buffer's pixels (the page may show the canvas at another size than its own).
void canvas_pixels(double client_x, double client_y, int32_t* x, int32_t* y) {
    double cx = 0.0;
    double cy = 0.0;
    cx = EM_ASM_DOUBLE(
        {
            var canvas = document.getElementById('canvas');
            var r = canvas.getBoundingClientRect();
            return r.width > 0 ? ($0 - r.left) * canvas.width / r.width : $0;
        },
        client_x);
    cy = EM_ASM_DOUBLE(
        {
            var canvas = document.getElementById('canvas');
            var r = canvas.getBoundingClientRect();
            return r.height > 0 ? ($0 - r.top) * canvas.height / r.height : $0;
        },
        client_y);
    *x = static_cast<int32_t>(cx < 0.0 ? cx - 1.0 : cx);  // pixels left of the canvas stay negative
    *y = static_cast<int32_t>(cy < 0.0 ? cy - 1.0 : cy);
}

void cursor_of(const EmscriptenMouseEvent& event, int32_t* x, int32_t* y) {
    canvas_pixels(event.clientX, event.clientY, x, y);
}

// Parts of a notch, held within a thousand notches so that a wild delta stays a number.
void wheel_parts(double parts) {
    if (parts > WHEEL_PARTS_LIMIT) parts = WHEEL_PARTS_LIMIT;
    if (parts < -WHEEL_PARTS_LIMIT) parts = -WHEEL_PARTS_LIMIT;
    shell_wheel_parts(static_cast<int32_t>(parts < 0.0 ? parts - 0.5 : parts + 0.5));
}

EM_BOOL on_key_down(int, const EmscriptenKeyboardEvent* event, void*) {
    const int key = web_key_of_code(event->code);
    if (key < 0) return EM_FALSE;  // the browser keeps every other key (Tab, F5, F12, ...)
    shell_key_down(key, event->repeat != 0);
    return EM_TRUE;
}

EM_BOOL on_key_up(int, const EmscriptenKeyboardEvent* event, void*) {
    const int key = web_key_of_code(event->code);
    if (key < 0) return EM_FALSE;
    shell_key_up(key);
    return EM_TRUE;
}

EM_BOOL on_mouse_down(int, const EmscriptenMouseEvent* event, void*) {
    int32_t x = 0;
    int32_t y = 0;
    cursor_of(*event, &x, &y);
    shell_cursor(x, y);
    // A press gives the canvas the keyboard focus, as a click on a desktop window does.
    EM_ASM({
        var canvas = document.getElementById('canvas');
        if (canvas !== null && document.activeElement !== canvas) canvas.focus();
    });
    const int key = web_key_of_button(event->button);
    if (key < 0) return EM_FALSE;
    shell_key_down(key, false);
    return EM_TRUE;  // no text selection, no middle-button scrolling
}

EM_BOOL on_mouse_up(int, const EmscriptenMouseEvent* event, void*) {
    const int key = web_key_of_button(event->button);
    if (key >= 0) shell_key_up(key);
    return EM_FALSE;
}

EM_BOOL on_mouse_move(int, const EmscriptenMouseEvent* event, void*) {
    int32_t x = 0;
    int32_t y = 0;
    cursor_of(*event, &x, &y);
    shell_cursor(x, y);
    return EM_FALSE;
}

EM_BOOL on_wheel(int, const EmscriptenWheelEvent* event, void*) {
    const double per_notch = event->deltaMode == DOM_DELTA_PIXEL  ? WHEEL_NOTCH_PIXELS
                             : event->deltaMode == DOM_DELTA_LINE ? WHEEL_NOTCH_LINES
                                                                  : 1.0;
    // deltaY grows as the wheel turns toward the user; the front-end counts away from the user,
    // in parts of a notch, and adds the parts up.
    wheel_parts(-event->deltaY / per_notch * SHELL_WHEEL_PARTS);
    return EM_TRUE;  // the wheel zooms the camera: the page does not scroll under the canvas
}

// Focus lost: the keys held may be released where the page never hears it.
EM_BOOL on_blur(int, const EmscriptenFocusEvent*, void*) {
    for (const ProgramKey& key : PROGRAM_KEYS) shell_key_up(key.code);
    return EM_FALSE;
}

}  // namespace

int web_key_of_code(const char* code) { return program_key_of_dom_code(code); }

int web_key_of_button(int button) {
    // MouseEvent.button: 0 the main (left) button, 1 the middle one, 2 the secondary (right).
    switch (button) {
        case 0: return program_key_of_button(KeyButton::LEFT);
        case 1: return program_key_of_button(KeyButton::MIDDLE);
        case 2: return program_key_of_button(KeyButton::RIGHT);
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

// ---- the touch controls of the page (platform/web/touch.js) ----
// They reach the front-end as the keyboard and the mouse do, between two frames, so a run played
// with them reads, records and replays like any other.
extern "C" {

// The cursor at a place of the viewport (CSS pixels, as Touch.clientX / Y), mapped to the canvas
// as the mouse's is.
EMSCRIPTEN_KEEPALIVE void stakovin_touch_cursor(double client_x, double client_y) {
    int32_t x = 0;
    int32_t y = 0;
    canvas_pixels(client_x, client_y, &x, &y);
    shell_cursor(x, y);
}

// A mouse button by MouseEvent.button (0 left, 1 middle, 2 right) goes down or up; 1 when the
// program has such a button.
EMSCRIPTEN_KEEPALIVE int stakovin_touch_button(int button, int down) {
    const int key = web_key_of_button(button);
    if (key < 0) return 0;
    if (down != 0)
        shell_key_down(key, false);
    else
        shell_key_up(key);
    return 1;
}

// The wheel turned by notches (fractions welcome; positive away from the user, so nearer), as
// a fine-grained wheel's parts that add up in the front-end.
EMSCRIPTEN_KEEPALIVE void stakovin_touch_wheel(double notches) { wheel_parts(notches * SHELL_WHEEL_PARTS); }

}  // extern "C"
