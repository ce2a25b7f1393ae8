/*
 * Tests a key's down bit by virtual-key code; codes outside 0..255 count as up, so neither array
 * is overrun.
 */
#include "core/input_snapshot.h"

bool key_held(const InputSnapshot& in, int code) {
    if (code < 0 || code > 255) return false;
    return (in.current[code] & KEY_DOWN_BIT) != 0;
}

bool key_pressed(const InputSnapshot& in, int code) {
    if (code < 0 || code > 255) return false;
    return (in.current[code] & KEY_DOWN_BIT) != 0 && (in.previous[code] & KEY_DOWN_BIT) == 0;
}
