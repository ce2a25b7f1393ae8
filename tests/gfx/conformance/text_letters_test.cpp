// The check that the rate's characters look as the characters of its string do, on pictures
// made here: a text line of made-up letter shapes in fixed cells, spelling "25fps / 3ms" or
// spelling it wrong.
#include <gtest/gtest.h>

#include <string>

#include "tests/gfx/conformance/program_picture_checks.h"

using namespace program_pictures;

namespace {

// A shape per character: 6 x 12 pixels of ink, one bit a pixel, each row from its left. Only
// their differences matter here.
const uint8_t* shape_of(char c) {
    static const uint8_t f[12] = {0x0E, 0x10, 0x10, 0x3E, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10};
    static const uint8_t p[12] = {0, 0, 0, 0x3C, 0x22, 0x22, 0x22, 0x3C, 0x20, 0x20, 0x20, 0x20};
    static const uint8_t s[12] = {0, 0, 0, 0x1E, 0x20, 0x20, 0x1C, 0x02, 0x02, 0x3C, 0, 0};
    static const uint8_t m[12] = {0, 0, 0, 0x36, 0x2A, 0x2A, 0x2A, 0x2A, 0x2A, 0x2A, 0, 0};
    static const uint8_t slash[12] = {0x02, 0x02, 0x04, 0x04, 0x08, 0x08, 0x10, 0x10, 0x20, 0x20, 0, 0};
    static const uint8_t two[12] = {0x1C, 0x22, 0x02, 0x04, 0x08, 0x10, 0x20, 0x3E, 0, 0, 0, 0};
    static const uint8_t three[12] = {0x1C, 0x22, 0x02, 0x0C, 0x02, 0x02, 0x22, 0x1C, 0, 0, 0, 0};
    static const uint8_t five[12] = {0x3E, 0x20, 0x3C, 0x02, 0x02, 0x02, 0x22, 0x1C, 0, 0, 0, 0};
    switch (c) {
        case 'f': return f;
        case 'p': return p;
        case 's': return s;
        case 'm': return m;
        case '/': return slash;
        case '2': return two;
        case '3': return three;
        default: return five;
    }
}

// The text drawn from (10, 10) in 9-pixel cells, light grey over a dark ground.
Shot text_line(const std::string& text) {
    Shot shot;
    Picture& p = shot.picture;
    p.width = 800;
    p.height = 600;
    p.rgba.assign(800 * 600 * 4, 255);
    for (size_t i = 0; i < p.rgba.size(); i += 4) p.rgba[i] = p.rgba[i + 1] = p.rgba[i + 2] = 30;
    for (size_t k = 0; k < text.size(); k++) {
        if (text[k] == ' ') continue;
        const uint8_t* rows = shape_of(text[k]);
        for (int y = 0; y < 12; y++) {
            for (int x = 0; x < 6; x++) {
                if (!((rows[y] >> (5 - x)) & 1)) continue;
                uint8_t* px = &p.rgba[(static_cast<size_t>(12 + y) * 800 + 10 + 9 * k + x) * 4];
                px[0] = px[1] = px[2] = 200;
            }
        }
    }
    return shot;
}

TEST(TextLetters, FollowTheStringOrNameWhatDiffers) {
    struct Case {
        const char* text;
        const char* failure;  // null: passes
    };
    const Case cases[] = {
        {"25fps / 3ms", nullptr},
        {"25fps / 3mm", "look alike"},               // the last letter drawn as the one before it
        {"25fpm / 3ms", "looks like no character"},  // the 's' of "fps" drawn as another letter
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        const Failures f = check_text_letters_follow_the_string(text_line(k.text));
        if (k.failure == nullptr) {
            EXPECT_TRUE(f.empty()) << f.front();
        } else {
            std::string said;
            for (const std::string& line : f) said += line + "\n";
            EXPECT_NE(said.find(k.failure), std::string::npos) << said;
        }
    }
}

}  // namespace
