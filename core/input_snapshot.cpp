/*
 * Answers key queries by comparing the snapshot's two arrays; a code outside 0..255 reads as up.
 */
#include "core/input_snapshot.h"

InputSnapshot input = {};

bool key_held(int code) {
    if (code < 0 || code > 255) return false;
    return (input.current[code] & KEY_DOWN_BIT) != 0;
}

bool key_pressed(int code) {
    if (code < 0 || code > 255) return false;
    return (input.current[code] & KEY_DOWN_BIT) != 0 && (input.previous[code] & KEY_DOWN_BIT) == 0;
}
