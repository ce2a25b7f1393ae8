#include "app/input_read.h"

#include <cstring>

#include "platform/shell/keyboard.h"

InputSnapshot input = {};

void read_keyboard(InputSnapshot& in) {
    std::memcpy(in.previous, in.current, sizeof in.current);
    platform_get_keyboard_state(in.current);
    // An unreadable cursor reads (0, 0) and is marked so: the camera then turns nothing.
    in.cursor_valid = platform_get_cursor_pos(&in.cursor_x, &in.cursor_y) != 0;
    in.wheel = platform_take_wheel();
}

void repeat_keyboard(InputSnapshot& in) {
    std::memcpy(in.previous, in.current, sizeof in.current);
    in.wheel = 0;
}
