// Frame clock against a clock the test drives: pacing, the frame-rate window, the update-time
// mark, all with 32-bit wraparound.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/frame_pacing.h"
#include "tests/app/shell_doubles.h"

namespace {

class FrameClockTest : public ::testing::Test {
protected:
    void SetUp() override { reset_shell(); }
};

struct PacingCase {
    const char* name;
    uint32_t pace_mark;
    uint32_t now;             // first reading; every reading advances 1 ms
    uint32_t expected_mark;   // the reading taken after the wait
};

// A frame waits until pace_mark + 40 (unsigned sum) is no longer greater than the clock.
const PacingCase PACING_CASES[] = {
    // Start: pace_mark 0 and a clock far past 40: no wait, one reading in the loop.
    {"first_frame_does_not_wait", 0, 5000000, 5000001},
    {"waits_to_40_ms_after_mark", 1000, 1010, 1041},
    {"late_frame_does_not_wait", 1000, 1100, 1101},
    // Mark before the clock wrapped, clock after it: the sum wraps too, the wait is still 40.
    {"clock_wrapped_since_mark", 0xFFFFFFF0u, 0x00000002u, 0x00000019u},
    // Mark within 40 ms of the wrap and the clock not yet wrapped: the wrapped sum is smaller
    // than the clock, so this one frame goes unpaced.
    {"sum_wraps_before_clock", 0xFFFFFFF0u, 0xFFFFFFF5u, 0xFFFFFFF6u},
};

TEST_F(FrameClockTest, PacingWaitsFortyMillisecondsFromTheLastMark) {
    for (const PacingCase& c : PACING_CASES) {
        SCOPED_TRACE(c.name);
        frame_clock.pace_mark = c.pace_mark;
        fake_clock = {c.now, 1, 0};
        wait_frame_pacing();
        EXPECT_EQ(frame_clock.pace_mark, c.expected_mark);
    }
}

// Callbacks at the display's rate (60 Hz, one every 16 or 17 ms) pace the frames to 40 ms on
// average: 25 frames in every second, none due twice in one callback, none in a burst after a
// stall, and right across the clock's wrap.
TEST(FrameDue, CallbacksAtTheDisplayRateGiveTwentyFiveFramesASecond) {
    for (const uint32_t start : {1000u, 0xFFFFF000u}) {
        SCOPED_TRACE(start);
        uint32_t mark = start;
        int frames = 0;
        uint32_t last_frame = start;
        uint32_t longest_gap = 0;
        for (int tick = 1; tick <= 600; ++tick) {  // ten seconds of callbacks
            const uint32_t now = start + static_cast<uint32_t>(tick * 1000 / 60);
            if (!frame_due(now, mark)) continue;
            ++frames;
            longest_gap = std::max(longest_gap, now - last_frame);
            last_frame = now;
        }
        EXPECT_EQ(frames, 250);
        EXPECT_LE(longest_gap, 50u);  // never more than one callback late
    }
}

TEST(FrameDue, AStallRunsOneFrameAndStartsAfresh) {
    uint32_t mark = 1000;
    EXPECT_FALSE(frame_due(1039, mark));
    EXPECT_EQ(mark, 1000u);
    EXPECT_TRUE(frame_due(1045, mark));
    EXPECT_EQ(mark, 1040u);  // the next is due 40 ms after the last was due, not after 1045
    // Half a second without callbacks (a hidden page): one frame, then 40 ms from now.
    EXPECT_TRUE(frame_due(1600, mark));
    EXPECT_EQ(mark, 1600u);
    EXPECT_FALSE(frame_due(1620, mark));
    // A mark ahead of the clock (set from another reading): the frame runs and the mark comes
    // back to the clock.
    mark = 5000;
    EXPECT_TRUE(frame_due(1700, mark));
    EXPECT_EQ(mark, 1700u);
}

TEST_F(FrameClockTest, FirstCountClosesAWindowAtOnceThenOncePerSecond) {
    fake_clock = {100000, 0, 0};
    count_frame_rate();
    EXPECT_EQ(frame_clock.fps, 1);
    EXPECT_EQ(frame_clock.fps_frames, 0);
    EXPECT_EQ(frame_clock.fps_window_start, 100000u);

    // 24 frames 40 ms apart stay inside the window: the shown rate stays 1.
    for (int frame = 1; frame <= 24; ++frame) {
        fake_clock.now = 100000 + 40 * frame;
        count_frame_rate();
    }
    EXPECT_EQ(frame_clock.fps, 1);
    EXPECT_EQ(frame_clock.fps_frames, 24);
    // The 25th frame reaches start + 1000 and closes the window with all 25 counted.
    fake_clock.now = 101000;
    count_frame_rate();
    EXPECT_EQ(frame_clock.fps, 25);
    EXPECT_EQ(frame_clock.fps_frames, 0);
    EXPECT_EQ(frame_clock.fps_window_start, 101000u);
}

TEST_F(FrameClockTest, FrameRateWindowAcrossTheWrap) {
    // Window opened 100 ms before the wrap: the clock wraps, and 900 ms later it closes.
    frame_clock.fps_window_start = 0xFFFFFF9Cu;  // -100
    fake_clock = {0x00000320u, 0, 0};             // +800: 900 ms in
    count_frame_rate();
    EXPECT_EQ(frame_clock.fps, 0);
    EXPECT_EQ(frame_clock.fps_frames, 1);
    fake_clock.now = 0x00000384u;                 // +900: 1000 ms in
    count_frame_rate();
    EXPECT_EQ(frame_clock.fps, 2);
}

TEST_F(FrameClockTest, MsSinceMarkIsTheUnsignedDifference) {
    struct {
        uint32_t mark, now;
        int32_t expected;
    } cases[] = {{1000, 1007, 7}, {0xFFFFFFF0u, 0x10u, 32}, {5, 5, 0}};
    for (const auto& c : cases) {
        frame_clock.work_mark = c.mark;
        fake_clock = {c.now, 1, 0};
        EXPECT_EQ(ms_since_mark(), c.expected);
        EXPECT_EQ(frame_clock.work_mark, c.now);
    }
}

}  // namespace
