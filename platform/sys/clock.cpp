// The monotonic clock of the system, in milliseconds since boot, cut to 32 bits.
#include "platform/shell/shell_front.h"

#include <ctime>

uint32_t shell_system_time_ms() {
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u +
                        static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);  // wraps like the system timer it stands in for
}

// The monotonic clock already reads to the millisecond.
uint32_t platform_timer_begin_period(uint32_t) { return 0; }
uint32_t platform_timer_end_period(uint32_t) { return 0; }
