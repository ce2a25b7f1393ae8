/*
 * Defines the constant table of control descriptions and the global flag for showing it, which
 * starts off.
 */
#include "play/help.h"

// The row count must match CONTROL_HELP_COUNT: a twelfth row would not compile, and a missing one
// would leave null strings at the end.
const ControlHelp control_help[CONTROL_HELP_COUNT] = {
    {"arrow keys", "tip and roll your box"},
    {"Numpad 0 (held)", "lift your box"},
    {"right mouse button", "throw a new box along the view"},
    {"left mouse button + drag", "orbit the camera"},
    {"middle button + drag", "grab a box and pull it about"},
    {"Ctrl + left button + drag", "grab a box (for touchpads)"},
    {"F1 / F2 / F3", "chain / pins / crowd scene"},
    {"Shift (held)", "show the boxes as wireframes"},
    {"P / N", "pause, resume / step while paused"},
    {"H", "show or hide the list of keys"},
    {"Esc", "quit"},
};

bool help_visible = false;
