// The comparison of two devices' pictures of the same run: what it lets pass (a text line of
// its own, edges a pixel apart) and what it catches (a missing box, a darker scene, another
// size).
#include <gtest/gtest.h>

#include "tests/gfx/conformance/program_picture_checks.h"

using namespace program_pictures;

namespace {

// A grey-green ground with a darker square (a box) at (x, y), 40 pixels a side.
Picture scene(int box_x, int box_y, int ground = 120) {
    Picture p;
    p.width = 800;
    p.height = 600;
    p.rgba.assign(800 * 600 * 4, 255);
    for (int y = 0; y < 600; y++) {
        for (int x = 0; x < 800; x++) {
            uint8_t* px = &p.rgba[(static_cast<size_t>(y) * 800 + x) * 4];
            const bool box = x >= box_x && x < box_x + 40 && y >= box_y && y < box_y + 40;
            px[0] = static_cast<uint8_t>(box ? 160 : ground - 40);
            px[1] = static_cast<uint8_t>(box ? 110 : ground);
            px[2] = static_cast<uint8_t>(box ? 60 : ground - 60);
        }
    }
    return p;
}

TEST(SameScene, PassesOnlyPicturesThatShowTheSameScene) {
    const Picture reference = scene(380, 280);
    Picture own_text = scene(380, 280);
    for (int y = 5; y < 30; y++)
        for (int x = 10; x < 300; x++) own_text.rgba[(static_cast<size_t>(y) * 800 + x) * 4] = 255;
    Picture taller = scene(380, 280);
    taller.height = 599;
    taller.rgba.resize(800 * 599 * 4);
    struct Case {
        const char* name;
        Picture other;
        bool same;
    } cases[] = {
        {"the same picture", scene(380, 280), true},
        {"a text line of its own", own_text, true},
        {"the box a pixel aside", scene(381, 280), true},
        {"a darker scene", scene(380, 280, 90), false},
        {"another size", taller, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string measured;
        const Failures failures = check_same_scene(reference, c.other, &measured);
        EXPECT_EQ(failures.empty(), c.same) << measured;
    }
}

// Many boxes missing (a device that drew none) is caught even where each one alone is small.
TEST(SameScene, CatchesBoxesLeftOut) {
    Picture reference = scene(0, 0);
    Picture without = scene(0, 0);
    for (int y = 100; y < 600; y++)
        for (int x = 0; x < 800; x++)
            if ((x / 40 + y / 40) % 4 == 0) reference.rgba[(static_cast<size_t>(y) * 800 + x) * 4 + 2] = 250;
    EXPECT_FALSE(check_same_scene(reference, without).empty());
}

}  // namespace
