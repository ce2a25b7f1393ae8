// The frame clock: 40 ms pacing, the frame-rate counter and the update-time measure. All times
// are unsigned 32-bit milliseconds that wrap; only differences count. None of it reaches the
// simulation: the frame number is the World's.
// Writers: the app only (app/frame_pacing.h: ms_since_mark, wait_frame_pacing,
// count_frame_rate). Drawing reads fps and update_ms.
#pragma once

#include <cstdint>

struct FrameClock {
    uint32_t pace_mark;         // when the last pacing wait ended
    int32_t fps_frames;         // frames in the current frame-rate window
    uint32_t fps_window_start;  // when that window began
    int32_t fps;                // frames of the last completed window
    uint32_t work_mark;         // last reading of ms_since_mark
    int32_t update_ms;          // this frame's update work, ms
};

extern FrameClock frame_clock;

inline constexpr uint32_t FRAME_MS = 40;
