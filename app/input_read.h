// Taking the per-frame input snapshot (core/input_snapshot.h) from the platform.
#pragma once

#include "core/input_snapshot.h"

// previous := current, then current := the platform's keyboard state, and the cursor.
void read_keyboard();
