#include "play/help.h"

const ControlHelp control_help[CONTROL_HELP_COUNT] = {
    {"arrow keys", "tip and roll your box"},
    {"Numpad 0 (held)", "lift your box"},
    {"right mouse button", "throw a new box along the view"},
    {"left mouse button + drag", "orbit the camera"},
    {"middle mouse button + drag", "grab a box and pull it about"},
    {"Ctrl + left mouse button + drag", "grab a box (touchpads)"},
    {"F1 / F2 / F3", "rebuild the chain scene / the pins scene / the crowd"},
    {"Shift (held)", "show the boxes as wireframes"},
    {"P / N", "pause and resume / one step while paused"},
    {"H", "show or hide the list of keys"},
    {"Esc", "quit"},
};

bool help_visible = false;
