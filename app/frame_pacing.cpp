#include "app/frame_pacing.h"

#include "platform/shell/clock.h"

int32_t ms_since_mark() {
    const uint32_t now = platform_time_ms();
    const uint32_t elapsed = now - frame_clock.work_mark;  // unsigned: right across a wrap
    frame_clock.work_mark = now;
    return static_cast<int32_t>(elapsed);
}

void wait_frame_pacing() {
    // Busy wait, no sleep: a sleep's granularity would blur the 40 ms step. The sum and the
    // comparison wrap as unsigned 32-bit values, like the clock.
    while (frame_clock.pace_mark + FRAME_MS > platform_time_ms()) {
    }
    frame_clock.pace_mark = platform_time_ms();
}

void count_frame_rate() {
    frame_clock.fps_frames += 1;
    if (frame_clock.fps_window_start + 1000u > platform_time_ms()) return;
    frame_clock.fps = frame_clock.fps_frames;
    frame_clock.fps_frames = 0;
    frame_clock.fps_window_start = platform_time_ms();
}

bool frame_due(uint32_t now, uint32_t& mark) {
    const uint32_t since = now - mark;  // unsigned: right across a wrap
    if (since < FRAME_MS) return false;
    mark = since >= 2u * FRAME_MS ? now : mark + FRAME_MS;
    return true;
}
