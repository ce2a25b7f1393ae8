/*
 * Keeps two keyboard states, this frame's and the previous one, so that a new press can be told
 * from a held key; codes outside 0-255 read as up.
 */
#include "app/input.h"

#include <cstring>

#include "platform/sys/keyboard.h"

InputSnapshot input = {};

void read_keyboard() {
    std::memcpy(input.previous, input.current, sizeof input.current);
    platform_get_keyboard_state(input.current);
}

bool key_held(int code) {
    if (code < 0 || code > 255) return false;
    return (input.current[code] & KEY_DOWN_BIT) != 0;
}

bool key_pressed(int code) {
    if (code < 0 || code > 255) return false;
    return (input.current[code] & KEY_DOWN_BIT) != 0 && (input.previous[code] & KEY_DOWN_BIT) == 0;
}
