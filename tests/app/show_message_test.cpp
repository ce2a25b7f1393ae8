// show_message: the text that reaches the box.
#include <gtest/gtest.h>

#include <string>

#include "core/message.h"
#include "platform/shell/window.h"

namespace {

std::string shown_caption;
std::string shown_text;

int capture_box(const char* caption, const char* text) {
    shown_caption = caption;
    shown_text = text;
    return 1;
}

class ShowMessageTest : public ::testing::Test {
protected:
    void SetUp() override {
        shown_caption.clear();
        shown_text.clear();
        platform_set_message_box_sink(capture_box);
    }
    void TearDown() override { platform_set_message_box_sink(nullptr); }
};

TEST_F(ShowMessageTest, CaptionFirstThenTheExpandedFormat) {
    EXPECT_EQ(show_message("D3D ERROR", "reset failed"), 1);
    EXPECT_EQ(shown_caption, "D3D ERROR");
    EXPECT_EQ(shown_text, "reset failed");

    show_message("D3D", "%dfps / %dms", 25, 3);
    EXPECT_EQ(shown_text, "25fps / 3ms");
}

TEST_F(ShowMessageTest, FormatWithoutPercentIsShownUnchanged) {
    // Characters that mean something to a format only after a '%' pass through untouched.
    show_message("D3D", "REF MODE: d s f {} 100");
    EXPECT_EQ(shown_text, "REF MODE: d s f {} 100");
    show_message("D3D", "path C:\\data\\dobrik.x");
    EXPECT_EQ(shown_text, "path C:\\data\\dobrik.x");
}

TEST_F(ShowMessageTest, TextIsCutToTheBufferNeverPastIt) {
    const std::string long_plain(400, 'x');
    show_message("D3D", "%s", long_plain.c_str());
    EXPECT_EQ(shown_text, std::string(SHOW_MESSAGE_BUFFER - 1, 'x'));

    // Plain text with no '%' is cut the same way (called through a pointer: the text is the
    // format itself, which the compiler would rightly question in real code).
    int (*show)(const char*, const char*, ...) = show_message;
    show("D3D", long_plain.c_str());
    EXPECT_EQ(shown_text, std::string(SHOW_MESSAGE_BUFFER - 1, 'x'));

    const std::string exactly(SHOW_MESSAGE_BUFFER - 1, 'y');
    show_message("D3D", "%s", exactly.c_str());
    EXPECT_EQ(shown_text, exactly);
}

}  // namespace
