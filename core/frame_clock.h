// The frame clock: 40 ms pacing, the frame-rate counter, the update-time measure and the frame
// number. All times are unsigned 32-bit milliseconds that wrap; only differences count.
// Writers: the app only (app/frame_pacing.h: ms_since_mark, wait_frame_pacing,
// count_frame_rate; the frame: frame_number). Drawing reads fps and update_ms; the frame hands
// the simulated frames, frame_number minus the world's paused_frames, to the box step (the
// frame number itself in a run that is never paused).
#pragma once

#include <cstdint>

struct FrameClock {
    uint32_t pace_mark;         // when the last pacing wait ended
    int32_t fps_frames;         // frames in the current frame-rate window
    uint32_t fps_window_start;  // when that window began
    int32_t fps;                // frames of the last completed window
    uint32_t work_mark;         // last reading of ms_since_mark
    int32_t update_ms;          // this frame's update work, ms
    int32_t frame_number;       // frames completed since start
};

extern FrameClock frame_clock;

inline constexpr uint32_t FRAME_MS = 40;
