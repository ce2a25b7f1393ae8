// The keyboard snapshot: held and pressed as seen frame by frame.
#include <gtest/gtest.h>

#include <string>

#include "app/input_read.h"
#include "platform/shell/keyboard.h"
#include "tests/app/shell_doubles.h"

namespace {

struct SnapshotCase {
    const char* name;
    // Per snapshot, what happens to the key before it is taken: 'D' goes down, 'U' goes up,
    // 'B' goes down and up again, 'R' up and down again, '.' nothing.
    const char* before_each;
    const char* held;     // expected per snapshot: 'h' held, '.' not
    const char* pressed;  // expected per snapshot: 'p' pressed, '.' not
};

const SnapshotCase SNAPSHOT_CASES[] = {
    {"held_at_start_counts_as_pressed", "D...", "hhhh", "p..."},
    {"pressed_only_in_first_held_frame", ".D..U", ".hhh.", ".p..."},
    // A tap between two snapshots is down in the next one and up in the one after.
    {"down_and_up_between_snapshots_is_a_tap", ".B..", ".h..", ".p.."},
    {"up_and_down_again_while_held_stays_held", "D.R.", "hhhh", "p..."},
    {"tap_then_press_again", "B.B", "h.h", "p.p"},
    {"tap_right_after_release", "D.UB.", "hh.h.", "p..p."},
    {"release_and_press_again", "D.UD.", "hh.hh", "p..p."},
    {"down_again_while_held_is_no_new_press", "D.D.", "hhhh", "p..."},
};

TEST(InputSnapshotTest, HeldAndPressedFrameByFrame) {
    for (const SnapshotCase& c : SNAPSHOT_CASES) {
        SCOPED_TRACE(c.name);
        reset_shell();
        std::string held;
        std::string pressed;
        for (const char* step = c.before_each; *step != '\0'; ++step) {
            if (*step == 'D' || *step == 'B') platform_input_set_key(VK_RBUTTON, true);
            if (*step == 'U' || *step == 'B' || *step == 'R') platform_input_set_key(VK_RBUTTON, false);
            if (*step == 'R') platform_input_set_key(VK_RBUTTON, true);
            read_keyboard(input);
            held += key_held(input, VK_RBUTTON) ? 'h' : '.';
            pressed += key_pressed(input, VK_RBUTTON) ? 'p' : '.';
        }
        EXPECT_EQ(held, c.held);
        EXPECT_EQ(pressed, c.pressed);
    }
}

TEST(InputSnapshotTest, OnlyBitSevenCounts) {
    reset_shell();
    uint8_t keys[256] = {};
    keys[VK_F1] = 0x7F;  // every bit but the down bit
    keys[VK_F2] = 0x80;
    platform_input_set(keys);
    read_keyboard(input);
    EXPECT_FALSE(key_held(input, VK_F1));
    EXPECT_FALSE(key_pressed(input, VK_F1));
    EXPECT_TRUE(key_held(input, VK_F2));
    EXPECT_TRUE(key_pressed(input, VK_F2));
}

TEST(InputSnapshotTest, KeysAreIndependentAndCodesOutsideTheTableAreNeverDown) {
    reset_shell();
    platform_input_set_key(VK_UP, true);
    read_keyboard(input);
    platform_input_set_key(VK_RIGHT, true);
    read_keyboard(input);
    EXPECT_TRUE(key_held(input, VK_UP));
    EXPECT_FALSE(key_pressed(input, VK_UP));
    EXPECT_TRUE(key_pressed(input, VK_RIGHT));
    EXPECT_FALSE(key_held(input, -1));
    EXPECT_FALSE(key_pressed(input, 256));
}

}  // namespace
