// The page's keyboard and mouse events, translated for the shell's front-end (virtual-key codes
// of the key table's KeyboardEvent.code and button columns, platform/keys/keys.h; the cursor
// in canvas pixels; the wheel in parts of a notch).
#pragma once

// Registers the callbacks: keys on the canvas (while it has the focus), buttons pressed on the
// canvas, and moves and releases on the whole document so that a drag that leaves the canvas
// keeps the pointer; the wheel over the canvas, which then does not scroll the page. The
// browser's own action of a key the program reads (help on F1, find on F3, scrolling on the
// arrows and Space) and the context menu of the right button are suppressed.
void web_input_install(const char* canvas_selector);
void web_input_remove(const char* canvas_selector);

// The page's touch controls call the exports at the end of web_input.cpp: stakovin_touch_cursor
// (a place of the viewport), stakovin_touch_button (a mouse button) and stakovin_touch_wheel
// (notches), beside stakovin_page_key for keys (app/web_main.cpp). They reach the front-end
// exactly as the keyboard's and the mouse's events do.

// The program's key of a KeyboardEvent.code ("ArrowLeft", "Numpad0", "KeyP", ...), or -1.
int web_key_of_code(const char* code);
// The program's button code of a MouseEvent.button (0 left, 1 middle, 2 right), or -1.
int web_key_of_button(int button);
