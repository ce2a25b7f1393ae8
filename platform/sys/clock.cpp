/*
 * Readings come from the installed source while one is set, otherwise from CLOCK_MONOTONIC; the
 * pointer is a plain global without synchronisation.
 */
#include "platform/sys/clock.h"

#include <ctime>

namespace {

PlatformTimeSource time_source = nullptr;

uint32_t monotonic_ms() {
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Widened before multiplying so the product cannot overflow 32 bits; 2 s and 345678901 ns give
    // 2000 + 345 = 2345, the fraction dropped.
    const uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u +
                        static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);  // wraps like the system timer it stands in for
}

}  // namespace

uint32_t platform_time_ms() { return time_source != nullptr ? time_source() : monotonic_ms(); }

void platform_set_time_source(PlatformTimeSource source) { time_source = source; }

uint32_t platform_timer_begin_period(uint32_t) { return 0; }
uint32_t platform_timer_end_period(uint32_t) { return 0; }
