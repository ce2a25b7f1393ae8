// Virtual-key codes of the keyboard snapshot (256 entries, bit 7 set while down). Mouse
// buttons share the table under their own codes.
#pragma once

inline constexpr int VK_LBUTTON = 0x01;
inline constexpr int VK_RBUTTON = 0x02;
inline constexpr int VK_MBUTTON = 0x04;
inline constexpr int VK_SHIFT = 0x10;
inline constexpr int VK_CONTROL = 0x11;
inline constexpr int VK_ESCAPE = 0x1B;
inline constexpr int VK_SPACE = 0x20;
inline constexpr int VK_HOME = 0x24;
inline constexpr int VK_LEFT = 0x25;
inline constexpr int VK_UP = 0x26;
inline constexpr int VK_RIGHT = 0x27;
inline constexpr int VK_DOWN = 0x28;
inline constexpr int VK_H = 0x48;  // letters have their capital's code
inline constexpr int VK_N = 0x4E;
inline constexpr int VK_P = 0x50;
inline constexpr int VK_NUMPAD0 = 0x60;
inline constexpr int VK_ADD = 0x6B;       // the keypad's +
inline constexpr int VK_SUBTRACT = 0x6D;  // the keypad's -
inline constexpr int VK_F1 = 0x70;
inline constexpr int VK_F2 = 0x71;
inline constexpr int VK_F3 = 0x72;
inline constexpr int VK_F4 = 0x73;
inline constexpr int VK_F5 = 0x74;
inline constexpr int VK_F9 = 0x78;
// The main keyboard's keys by their place on a US layout: = and + share one key, - and _ one,
// [ and { one, ] and } one.
inline constexpr int VK_OEM_PLUS = 0xBB;
inline constexpr int VK_OEM_MINUS = 0xBD;
inline constexpr int VK_OEM_4 = 0xDB;  // [
inline constexpr int VK_OEM_6 = 0xDD;  // ]

inline constexpr unsigned char KEY_DOWN_BIT = 0x80;
