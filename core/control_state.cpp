#include "core/control_state.h"

namespace {

// Every action is bound to exactly one key, and a row holds what it says it holds: the lookups
// by action are then total and unambiguous.
constexpr bool every_action_bound_once() {
    int bound[CONTROL_ACTION_COUNT] = {};
    for (const ControlRow& row : CONTROL_TABLE) {
        if (row.binding_count < 1 || row.binding_count > CONTROL_ROW_BINDINGS) return false;
        for (int i = 0; i < row.binding_count; ++i) {
            const int a = static_cast<int>(row.bindings[i].action);
            if (a < 0 || a >= CONTROL_ACTION_COUNT || row.bindings[i].key <= 0) return false;
            ++bound[a];
        }
    }
    for (int n : bound)
        if (n != 1) return false;
    return true;
}
static_assert(every_action_bound_once(),
              "each control action needs exactly one key in CONTROL_TABLE");

bool modifier_down(const ControlRow& row) { return row.modifier == 0 || key_held(row.modifier); }

}  // namespace

bool control_pressed(ControlAction action) {
    const ControlRow& row = control_row(action);
    return key_pressed(control_key(action)) && modifier_down(row);
}

bool control_held(ControlAction action) {
    const ControlRow& row = control_row(action);
    if (!key_held(control_key(action))) return false;
    return row.kind == ControlKind::drag || modifier_down(row);
}
