// The millisecond clock: unsigned 32-bit, wrapping after about 49.7 days; only differences
// between readings mean anything. Every reading of the program goes through platform_time_ms.
#pragma once

#include <cstdint>

using PlatformTimeSource = uint32_t (*)();

// Milliseconds of the system's monotonic clock (time since boot, or since the page opened in
// the browser), cut to 32 bits; the time source's readings instead while one is set.
uint32_t platform_time_ms();
// Tests: a function that supplies the readings instead; nullptr restores the system clock.
void platform_set_time_source(PlatformTimeSource source);

// Raise / restore the clock's resolution to the given period: Windows' multimedia timer
// (timeBeginPeriod's answer). Elsewhere the clock already reads to the millisecond, so these
// only keep the start-up and shut-down order and return 0.
uint32_t platform_timer_begin_period(uint32_t period_ms);
uint32_t platform_timer_end_period(uint32_t period_ms);
