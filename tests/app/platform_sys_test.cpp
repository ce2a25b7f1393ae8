// platform/sys on its own: the input override, the clock seam, the message box without a
// display, the headless window's messages, and the signal path.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "platform/sys/clock.h"
#include "platform/sys/keyboard.h"
#include "platform/sys/window.h"

namespace {

// The override is process-wide, so the test ends by switching it off; left on, it would feed these
// keys to later tests.
TEST(PlatformInputTest, OverrideSuppliesKeysAndCursorAndStartsClear) {
    platform_input_override(true);
    uint8_t keys[256];
    // Filled with 0xFF so that a zero can only come from the call writing that entry, for all 256
    // codes.
    std::memset(keys, 0xFF, sizeof keys);
    platform_get_keyboard_state(keys);
    for (uint8_t k : keys) ASSERT_EQ(k, 0);

    uint8_t set[256] = {};
    set[VK_SHIFT] = KEY_DOWN_BIT;
    platform_input_set(set);
    platform_input_set_key(VK_NUMPAD0, true);
    // Shift is released before anything has read it: the first read still shows it down, the
    // second shows 0, while the held VK_NUMPAD0 stays down in both.
    platform_input_set_key(VK_SHIFT, false);
    platform_input_set_key(300, true);  // no such code: ignored
    platform_input_set_cursor(-5, 900);
    platform_get_keyboard_state(keys);
    EXPECT_EQ(keys[VK_NUMPAD0], KEY_DOWN_BIT);
    EXPECT_EQ(keys[VK_SHIFT], KEY_DOWN_BIT);  // down and up since the last read: a tap
    platform_get_keyboard_state(keys);
    EXPECT_EQ(keys[VK_NUMPAD0], KEY_DOWN_BIT);
    EXPECT_EQ(keys[VK_SHIFT], 0);
    int32_t x = 0;
    int32_t y = 0;
    EXPECT_EQ(platform_get_cursor_pos(&x, &y), 1);
    EXPECT_EQ(x, -5);
    EXPECT_EQ(y, 900);

    // Turning it on again starts from nothing pressed.
    platform_input_override(true);
    platform_get_keyboard_state(keys);
    // VK_NUMPAD0 was never released, so this zero comes from the second override call and not from
    // a key-up.
    EXPECT_EQ(keys[VK_NUMPAD0], 0);
    platform_input_override(false);
    EXPECT_FALSE(platform_input_overridden());
    // No window, no override: nothing down, no cursor.
    platform_get_keyboard_state(keys);
    EXPECT_EQ(keys[VK_NUMPAD0], 0);
    EXPECT_EQ(platform_get_cursor_pos(&x, &y), 0);
}

uint32_t fixed_time() { return 0xFFFFFFFEu; }

TEST(PlatformClockTest, SourceCanBeReplacedAndRestored) {
    platform_set_time_source(fixed_time);
    EXPECT_EQ(platform_time_ms(), 0xFFFFFFFEu);
    // Null brings back the built-in source; without this, time would stand still for later tests
    // in the process.
    platform_set_time_source(nullptr);
    const uint32_t first = platform_time_ms();
    const uint32_t second = platform_time_ms();
    // Holds across the 32-bit wrap: from 0xFFFFFFFE to 3 is 5. One step backwards would give
    // 0xFFFFFFFF and fail.
    EXPECT_LT(second - first, 1000u);  // monotonic, as unsigned differences go
    EXPECT_EQ(platform_timer_begin_period(1), 0u);
    EXPECT_EQ(platform_timer_end_period(1), 0u);
}

std::vector<int32_t> received;
// Records before forwarding, so a message that the default procedure sends while handling this one
// lands after it in the list.
int32_t record_proc(const PlatformMessage& message) {
    received.push_back(message.kind);
    return platform_default_window_proc(message);
}

// platform/sys with none of the seams the shell tests of this program set (the fake clock, the
// input override, the foreground answer, the message box sink, the program's window procedure)
// and nothing waiting in the queue: those tests leave theirs behind, and these must not depend
// on which of them ran before.
class PlatformSysTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform_set_time_source(nullptr);
        platform_set_foreground_source(nullptr);
        platform_set_message_box_sink(nullptr);
        platform_set_window_proc(nullptr);
        platform_input_override(false);
        PlatformMessage message;
        while (platform_peek_message(&message)) {  // posted messages and a pending close request
        }
    }
};

class HeadlessWindowTest : public PlatformSysTest {
protected:
    void SetUp() override {
        PlatformSysTest::SetUp();
        received.clear();
        const PlatformWindowDesc desc = {"template", "test stakovin", 20, 20, 800, 600,
                                         record_proc, true};
        ASSERT_EQ(platform_create_window(desc), 1);
        PlatformMessage message;
        while (platform_peek_message(&message)) {
        }
        received.clear();
    }
    void TearDown() override {
        platform_destroy_window();
        platform_destroy_window();  // a second call finds nothing to do
        EXPECT_FALSE(platform_window_exists());
    }
};

TEST_F(HeadlessWindowTest, IsForegroundAndHasNothingWaiting) {
    EXPECT_TRUE(platform_window_exists());
    EXPECT_TRUE(platform_headless());
    EXPECT_TRUE(platform_is_foreground());
    PlatformMessage message;
    EXPECT_EQ(platform_peek_message(&message), 0);
    const PlatformWindowDesc again = {"template", "second", 0, 0, 10, 10, record_proc, true};
    testing::internal::CaptureStderr();
    // One window at a time: while the fixture's is open, a second create returns 0.
    EXPECT_EQ(platform_create_window(again), 0);
    testing::internal::GetCapturedStderr();
}

TEST_F(HeadlessWindowTest, CloseIsHandledByDestroyQuitByNothing) {
    // QUIT goes first because handling CLOSE destroys the window.
    platform_post_message(PLATFORM_MSG_QUIT);
    platform_post_message(PLATFORM_MSG_CLOSE);
    PlatformMessage message;
    ASSERT_EQ(platform_peek_message(&message), 1);
    EXPECT_EQ(platform_dispatch_message(message), 0);
    EXPECT_EQ(received, std::vector<int32_t>{PLATFORM_MSG_QUIT});
    ASSERT_EQ(platform_peek_message(&message), 1);
    platform_dispatch_message(message);
    // DESTROY was never posted: it reaches record_proc inside the dispatch of CLOSE, with no
    // further peek.
    EXPECT_EQ(received, (std::vector<int32_t>{PLATFORM_MSG_QUIT, PLATFORM_MSG_CLOSE,
                                              PLATFORM_MSG_DESTROY}));
}

TEST_F(HeadlessWindowTest, SignalBecomesOneCloseRequest) {
    // raise returns only after the handler has run, so the request is there for the next peek.
    // Without the window's handler, SIGTERM would end the test process.
    std::raise(SIGTERM);
    PlatformMessage message;
    ASSERT_EQ(platform_peek_message(&message), 1);
    EXPECT_EQ(message.kind, PLATFORM_MSG_CLOSE);
    EXPECT_EQ(platform_peek_message(&message), 0);
}

TEST_F(HeadlessWindowTest, MessageBoxGoesToStderrAndReturnsAtOnce) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(platform_message_box("D3D ERROR", "create device failed"), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "D3D ERROR: create device failed\n");
}

using PlatformWindowTest = PlatformSysTest;

TEST_F(PlatformWindowTest, PostedMessagesWaitInOrderAndOverflowIsDropped) {
    for (int i = 0; i < 20; ++i) platform_post_message(i % 2 ? PLATFORM_MSG_QUIT : PLATFORM_MSG_OTHER);
    PlatformMessage message;
    int count = 0;
    while (platform_peek_message(&message)) {
        EXPECT_EQ(message.kind, count % 2 ? PLATFORM_MSG_QUIT : PLATFORM_MSG_OTHER);
        ++count;
    }
    EXPECT_EQ(count, 16);
    EXPECT_FALSE(platform_is_foreground());  // no window
}

}  // namespace
