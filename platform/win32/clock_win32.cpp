// The multimedia timer: milliseconds since Windows started, unsigned 32-bit, wrapping after
// about 49.7 days. Its resolution is whatever the period was raised to (1 ms by the shell).
#include "platform/shell/shell_front.h"

#include <windows.h>
#include <mmsystem.h>

uint32_t shell_system_time_ms() { return timeGetTime(); }

uint32_t platform_timer_begin_period(uint32_t period_ms) { return timeBeginPeriod(period_ms); }
uint32_t platform_timer_end_period(uint32_t period_ms) { return timeEndPeriod(period_ms); }
