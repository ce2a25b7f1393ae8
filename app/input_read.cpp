#include "app/input_read.h"

#include <cstring>

#include "platform/sys/keyboard.h"

InputSnapshot input = {};

void read_keyboard() {
    std::memcpy(input.previous, input.current, sizeof input.current);
    platform_get_keyboard_state(input.current);
    // An unreadable cursor reads (0, 0) and is marked so: the camera then turns nothing.
    input.cursor_valid = platform_get_cursor_pos(&input.cursor_x, &input.cursor_y) != 0;
    input.wheel = platform_take_wheel();
}

void repeat_keyboard() {
    std::memcpy(input.previous, input.current, sizeof input.current);
    input.wheel = 0;
}
