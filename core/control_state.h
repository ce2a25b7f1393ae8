// The controls of the table (core/control_table.h) read from a frame's input snapshot.
#pragma once

#include "core/control_table.h"
#include "core/input_snapshot.h"

// From this frame's input snapshot. Pressed: one of the action's keys went down since the
// previous snapshot, with its row's modifier down. Held: one of its keys is down with its row's
// modifier, except that a drag goes on while its key is held, whatever became of the modifier.
bool control_pressed(const InputSnapshot& in, ControlAction action);
bool control_held(const InputSnapshot& in, ControlAction action);
