// The multimedia timer: milliseconds since Windows started, unsigned 32-bit, wrapping after
// about 49.7 days. Its resolution is whatever the period was raised to (1 ms by the shell).
#include "platform/sys/clock.h"

#include <windows.h>
#include <mmsystem.h>

namespace {

PlatformTimeSource time_source = nullptr;

}  // namespace

uint32_t platform_time_ms() { return time_source != nullptr ? time_source() : timeGetTime(); }

void platform_set_time_source(PlatformTimeSource source) { time_source = source; }

uint32_t platform_timer_begin_period(uint32_t period_ms) { return timeBeginPeriod(period_ms); }
uint32_t platform_timer_end_period(uint32_t period_ms) { return timeEndPeriod(period_ms); }
