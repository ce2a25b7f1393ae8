// Every control of the table of controls, as a shell's test drives it: one press per binding and
// per physical key that gives its code (both Shifts, both Ctrls), with the row's modifier held
// too, and what the program's input snapshot must then hold. A shell's test sends its system's
// events for the press, takes the snapshot the program takes (read_keyboard), and checks it here.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/input_read.h"
#include "core/control_state.h"

struct ControlPress {
    std::string name;  // for the failure's trace: the row's words, the action, the source
    ControlAction action;
    int key;       // the binding's virtual-key code
    int source;    // which of the physical keys that give key: 0, or 1 for the right-hand one
    int modifier;  // the row's modifier, held with it; 0 for none
};

// source_count: how many physical keys of the shell's system give a code (at least 1).
inline std::vector<ControlPress> every_control_press(int (*source_count)(int code)) {
    std::vector<ControlPress> presses;
    for (const ControlRow& row : CONTROL_TABLE) {
        for (int b = 0; b < row.binding_count; ++b) {
            const ControlBinding& binding = row.bindings[b];
            const int sources = source_count(binding.key);
            EXPECT_GE(sources, 1) << row.input << ": key " << binding.key << " has no source";
            for (int source = 0; source < sources; ++source)
                presses.push_back({std::string(row.input) + ", binding " + std::to_string(b) +
                                       ", source " + std::to_string(source),
                                   binding.action, binding.key, source, row.modifier});
        }
    }
    return presses;
}

// The snapshot taken while the press is held: exactly its key and modifier down, and its
// control reads pressed and held.
inline void expect_control_reached(const InputSnapshot& in, const ControlPress& press) {
    for (int code = 0; code < 256; ++code) {
        const bool expected = code == press.key || (press.modifier != 0 && code == press.modifier);
        EXPECT_EQ(in.current[code], expected ? KEY_DOWN_BIT : 0) << "code " << code;
    }
    EXPECT_TRUE(control_pressed(in, press.action));
    EXPECT_TRUE(control_held(in, press.action));
}

// The snapshot after the press was released: nothing down.
inline void expect_nothing_held(const InputSnapshot& in) {
    for (int code = 0; code < 256; ++code) EXPECT_EQ(in.current[code], 0) << "code " << code;
}
