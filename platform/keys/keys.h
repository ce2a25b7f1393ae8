// The program's keys, in one table: every key and mouse button the program reads, with what
// names it on each side. Every list of keys is made from it: the VK_ constants below, the keys
// the shells pass to the snapshot (platform/shell), the SDL shell's scancodes, the browser
// shell's KeyboardEvent.code strings and mouse buttons, and the names of input scripts and
// recordings (app/input_script.cpp). The table of controls (core/control_table.h) binds only
// keys of this table; core checks that at compile time.
//
// Columns of STK_KEY_TABLE(X):
//   NAME    the constant: VK_<NAME>
//   CODE    the program's key code, the index of the 256-byte keyboard snapshot (bit 7 set
//           while down). It is the Windows virtual-key code: the Win32 shell's messages and key
//           state carry it as it is (both Shifts as VK_SHIFT, both Ctrls as VK_CONTROL), and
//           platform/win32 checks every NAME against windows.h's value.
//   SCRIPT  the key's word in input scripts and recordings: the file format, never renamed.
//           The table's order is the order a recording writes a frame's keys in.
//   SDL_1, SDL_2  the SDL scancodes that give the key (SDL_SCANCODE_<name>; UNKNOWN: none)
//   DOM_1, DOM_2  the KeyboardEvent.code values that give it ("": none)
//   BUTTON  the mouse button that gives it (NONE for a key)
// Writers: none; read by every layer and shell.
#pragma once

#include <cstdint>
#include <string_view>

// clang-format off
#define STK_KEY_TABLE(X)                                                                              \
    X(ESCAPE,    0x1B, "esc",         ESCAPE,       UNKNOWN, "Escape",         "",             NONE)   \
    X(F1,        0x70, "f1",          F1,           UNKNOWN, "F1",             "",             NONE)   \
    X(F2,        0x71, "f2",          F2,           UNKNOWN, "F2",             "",             NONE)   \
    X(UP,        0x26, "up",          UP,           UNKNOWN, "ArrowUp",        "",             NONE)   \
    X(DOWN,      0x28, "down",        DOWN,         UNKNOWN, "ArrowDown",      "",             NONE)   \
    X(LEFT,      0x25, "left",        LEFT,         UNKNOWN, "ArrowLeft",      "",             NONE)   \
    X(RIGHT,     0x27, "right",       RIGHT,        UNKNOWN, "ArrowRight",     "",             NONE)   \
    X(NUMPAD0,   0x60, "numpad0",     KP_0,         UNKNOWN, "Numpad0",        "",             NONE)   \
    X(SHIFT,     0x10, "shift",       LSHIFT,       RSHIFT,  "ShiftLeft",      "ShiftRight",   NONE)   \
    X(LBUTTON,   0x01, "lbutton",     UNKNOWN,      UNKNOWN, "",               "",             LEFT)   \
    X(RBUTTON,   0x02, "rbutton",     UNKNOWN,      UNKNOWN, "",               "",             RIGHT)  \
    X(F3,        0x72, "f3",          F3,           UNKNOWN, "F3",             "",             NONE)   \
    X(P,         0x50, "p",           P,            UNKNOWN, "KeyP",           "",             NONE)   \
    X(N,         0x4E, "n",           N,            UNKNOWN, "KeyN",           "",             NONE)   \
    X(H,         0x48, "h",           H,            UNKNOWN, "KeyH",           "",             NONE)   \
    X(CONTROL,   0x11, "ctrl",        LCTRL,        RCTRL,   "ControlLeft",    "ControlRight", NONE)   \
    X(MBUTTON,   0x04, "mbutton",     UNKNOWN,      UNKNOWN, "",               "",             MIDDLE) \
    X(F4,        0x73, "f4",          F4,           UNKNOWN, "F4",             "",             NONE)   \
    X(F5,        0x74, "f5",          F5,           UNKNOWN, "F5",             "",             NONE)   \
    X(F9,        0x78, "f9",          F9,           UNKNOWN, "F9",             "",             NONE)   \
    X(SPACE,     0x20, "space",       SPACE,        UNKNOWN, "Space",          "",             NONE)   \
    X(HOME,      0x24, "home",        HOME,         UNKNOWN, "Home",           "",             NONE)   \
    X(OEM_PLUS,  0xBB, "plus",        EQUALS,       UNKNOWN, "Equal",          "",             NONE)   \
    X(OEM_MINUS, 0xBD, "minus",       MINUS,        UNKNOWN, "Minus",          "",             NONE)   \
    X(ADD,       0x6B, "numpadplus",  KP_PLUS,      UNKNOWN, "NumpadAdd",      "",             NONE)   \
    X(SUBTRACT,  0x6D, "numpadminus", KP_MINUS,     UNKNOWN, "NumpadSubtract", "",             NONE)   \
    X(OEM_4,     0xDB, "lbracket",    LEFTBRACKET,  UNKNOWN, "BracketLeft",    "",             NONE)   \
    X(OEM_6,     0xDD, "rbracket",    RIGHTBRACKET, UNKNOWN, "BracketRight",   "",             NONE)
// clang-format on
// Letters have their capital's code. The main keyboard's keys go by their place on a US layout:
// OEM_PLUS is the key of = and +, OEM_MINUS that of - and _, OEM_4 that of [ and {, OEM_6 that
// of ] and }. ADD and SUBTRACT are the keypad's + and -.

#define STK_KEY_CONSTANT(NAME, CODE, SCRIPT, SDL_1, SDL_2, DOM_1, DOM_2, BUTTON) \
    inline constexpr int VK_##NAME = CODE;
STK_KEY_TABLE(STK_KEY_CONSTANT)
#undef STK_KEY_CONSTANT

inline constexpr unsigned char KEY_DOWN_BIT = 0x80;

// The mouse buttons by what the user sees; each shell knows its system's numbers for them.
enum class KeyButton : uint8_t { NONE, LEFT, MIDDLE, RIGHT };

struct ProgramKey {
    int code;
    const char* script;
    const char* dom[2];  // "" where there is none
    KeyButton button;
};

#define STK_KEY_ROW(NAME, CODE, SCRIPT, SDL_1, SDL_2, DOM_1, DOM_2, BUTTON) \
    {CODE, SCRIPT, {DOM_1, DOM_2}, KeyButton::BUTTON},
inline constexpr ProgramKey PROGRAM_KEYS[] = {STK_KEY_TABLE(STK_KEY_ROW)};
#undef STK_KEY_ROW
inline constexpr int PROGRAM_KEY_COUNT = static_cast<int>(sizeof PROGRAM_KEYS / sizeof PROGRAM_KEYS[0]);

// The row of a key code, or nullptr when the program reads no such key.
constexpr const ProgramKey* program_key(int code) {
    for (const ProgramKey& key : PROGRAM_KEYS)
        if (key.code == code) return &key;
    return nullptr;
}
// A loop of its own, not program_key(code) != nullptr: gcc's undefined-behaviour checks make a
// pointer comparison no constant expression, and the control table's static_assert uses this.
constexpr bool is_program_key(int code) {
    for (const ProgramKey& key : PROGRAM_KEYS)
        if (key.code == code) return true;
    return false;
}

// The code of a mouse button, or -1 for KeyButton::NONE.
constexpr int program_key_of_button(KeyButton button) {
    if (button == KeyButton::NONE) return -1;
    for (const ProgramKey& key : PROGRAM_KEYS)
        if (key.button == button) return key.code;
    return -1;
}

// The code of a KeyboardEvent.code, or -1.
constexpr int program_key_of_dom_code(std::string_view code) {
    if (code.empty()) return -1;
    for (const ProgramKey& key : PROGRAM_KEYS)
        if (code == key.dom[0] || code == key.dom[1]) return key.code;
    return -1;
}

namespace keys_detail {
// Every code fits the snapshot, belongs to one row, and has a script name and exactly one
// source: a mouse button, or at least one key on SDL and in the browser.
constexpr bool table_is_sound() {
    for (int i = 0; i < PROGRAM_KEY_COUNT; ++i) {
        const ProgramKey& key = PROGRAM_KEYS[i];
        if (key.code <= 0 || key.code > 255 || key.script == nullptr || key.script[0] == '\0') return false;
        const bool has_dom = key.dom[0][0] != '\0';
        if (has_dom == (key.button != KeyButton::NONE)) return false;
        for (int j = 0; j < i; ++j) {
            if (PROGRAM_KEYS[j].code == key.code) return false;
            if (std::string_view(PROGRAM_KEYS[j].script) == key.script) return false;
            if (key.button != KeyButton::NONE && PROGRAM_KEYS[j].button == key.button) return false;
        }
    }
    return true;
}
}  // namespace keys_detail
static_assert(keys_detail::table_is_sound(), "STK_KEY_TABLE: a code, script name or source is missing or twice");
