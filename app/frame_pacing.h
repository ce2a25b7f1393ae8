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

// Pacing from a callback the system calls at its own rate (the browser's animation frames, at
// the display's refresh): true when a frame is due at `now`, FRAME_MS after the previous one,
// and then moves the mark on by FRAME_MS, so frames keep an average of FRAME_MS even when the
// callbacks do not divide it. A mark more than one frame behind (a stall, a hidden page) is
// moved to `now` instead: the frames missed are not run in a burst.
bool frame_due(uint32_t now, uint32_t& mark);
