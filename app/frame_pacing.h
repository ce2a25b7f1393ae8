// The writers of the frame clock (core/frame_clock.h), all on the platform's millisecond clock.
#pragma once

#include <cstdint>

#include "core/frame_clock.h"

// Milliseconds since the previous call; sets the mark.
int32_t ms_since_mark();
// Busy-waits until FRAME_MS after the last pacing mark, then sets the mark.
void wait_frame_pacing();
// Counts the frame; once a second fps takes the count of the window that ended.
void count_frame_rate();
