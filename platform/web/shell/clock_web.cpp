// The page's monotonic clock (performance.now(), milliseconds since the page opened), cut to
// 32 bits.
#include "platform/shell/shell_front.h"

#include <emscripten.h>

uint32_t shell_system_time_ms() {
    return static_cast<uint32_t>(static_cast<uint64_t>(emscripten_get_now()));
}

// The page's clock reads finer than a millisecond already.
uint32_t platform_timer_begin_period(uint32_t) { return 0; }
uint32_t platform_timer_end_period(uint32_t) { return 0; }
