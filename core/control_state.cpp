#include "core/control_state.h"

namespace {

// Every action is bound to a key, and all the keys of an action stand in one row: the lookups
// by action are then total and unambiguous.
constexpr bool every_action_bound_in_one_row() {
    int rows_binding[CONTROL_ACTION_COUNT] = {};
    for (const ControlRow& row : CONTROL_TABLE) {
        if (row.binding_count < 1 || row.binding_count > CONTROL_ROW_BINDINGS) return false;
        bool in_row[CONTROL_ACTION_COUNT] = {};
        for (int i = 0; i < row.binding_count; ++i) {
            const int a = static_cast<int>(row.bindings[i].action);
            if (a < 0 || a >= CONTROL_ACTION_COUNT || row.bindings[i].key <= 0) return false;
            // Counts a row once per action: lift has two keys in its row and still counts 1.
            if (!in_row[a]) ++rows_binding[a];
            in_row[a] = true;
        }
    }
    for (int n : rows_binding)
        if (n != 1) return false;
    return true;
}
static_assert(every_action_bound_in_one_row(),
              "each control action needs its keys in exactly one row of CONTROL_TABLE");

// Every key a control names, bound or modifier, is a key of the program's key table: the
// shells pass no other to the snapshot, and input scripts name no other.
constexpr bool every_key_in_the_key_table() {
    for (const ControlRow& row : CONTROL_TABLE) {
        if (row.modifier != 0 && !is_program_key(row.modifier)) return false;
        for (int i = 0; i < row.binding_count; ++i)
            if (!is_program_key(row.bindings[i].key)) return false;
    }
    return true;
}
static_assert(every_key_in_the_key_table(),
              "a key of CONTROL_TABLE is missing from the key table (platform/keys/keys.h)");

bool modifier_down(const InputSnapshot& in, const ControlRow& row) {
    return row.modifier == 0 || key_held(in, row.modifier);
}

}  // namespace

bool control_pressed(const InputSnapshot& in, ControlAction action) {
    const ControlRow& row = control_row(action);
    if (!modifier_down(in, row)) return false;
    for (int i = 0; i < row.binding_count; ++i)
        if (row.bindings[i].action == action && key_pressed(in, row.bindings[i].key)) return true;
    return false;
}

bool control_held(const InputSnapshot& in, ControlAction action) {
    const ControlRow& row = control_row(action);
    bool down = false;
    for (int i = 0; i < row.binding_count; ++i)
        if (row.bindings[i].action == action && key_held(in, row.bindings[i].key)) down = true;
    if (!down) return false;
    return row.kind == ControlKind::drag || modifier_down(in, row);
}
