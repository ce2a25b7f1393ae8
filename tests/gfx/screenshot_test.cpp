// Pictures of the real program: each layout run headless for 100 frames from its start-up camera,
// once plainly and once with Shift held, with the last frame and the simulation state written
// out. The checks themselves are the ones every device's program gets
// (tests/gfx/conformance/program_picture_checks.h); here they run on the OpenGL program.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <unistd.h>

#include "tests/gfx/conformance/program_picture_checks.h"

#ifndef STAKOVIN_BINARY
#error "STAKOVIN_BINARY must name the program under test"
#endif

namespace {

using namespace program_pictures;

struct ProgramRun {
    bool ok = false;
    std::string failure;
    Shot shot;
};

ProgramRun run_program(int layout, bool shift) {
    ProgramRun r;
    // Named by process, so concurrent test runs (normal and sanitizer builds) do not collide.
    const std::string base = std::string(::testing::TempDir()) + "stk_shot_" + std::to_string(getpid()) + "_" +
                             std::to_string(layout) + (shift ? "_shift" : "_plain");
    std::string input_arg;
    if (shift) {
        std::ofstream script(base + ".input");
        script << "# Shift held from the first frame\n0 shift down\n";
        input_arg = " --input '" + base + ".input'";
    }
    const std::string cmd = std::string("'") + STAKOVIN_BINARY + "' --headless --frames 100 --layout " +
                            std::to_string(layout) + " --seed 7" + input_arg + " --screenshot '" + base +
                            ".png' --state '" + base + ".json'";
    const int status = std::system(cmd.c_str());
    if (status != 0) {
        r.failure = "`" + cmd + "` ended with status " + std::to_string(status);
        return r;
    }
    if (!read_picture(base + ".png", r.shot.picture)) {
        r.failure = base + ".png: unreadable";
        return r;
    }
    if (!read_state(base + ".json", r.shot.state)) {
        r.failure = base + ".json: unreadable";
        return r;
    }
    // Kept only when STAKOVIN_KEEP_SHOTS is set, for looking at them.
    if (std::getenv("STAKOVIN_KEEP_SHOTS") == nullptr) {
        for (const char* ext : {".png", ".json", ".input"}) std::remove((base + ext).c_str());
    }
    r.ok = true;
    return r;
}

// Runs are cached: each picture is made once for the whole program.
const ProgramRun& cached_run(int layout, bool shift) {
    static ProgramRun runs[2][2];
    static bool made[2][2] = {};
    if (!made[layout][shift]) {
        runs[layout][shift] = run_program(layout, shift);
        made[layout][shift] = true;
    }
    return runs[layout][shift];
}

class Screenshot : public ::testing::TestWithParam<int> {
protected:
    const Shot* plain = nullptr;
    const Shot* shift = nullptr;

    void SetUp() override {
        std::ifstream probe("./data/test_map0.x");
        if (!probe) GTEST_SKIP() << "./data/test_map0.x is missing; run from the repository root";
        const ProgramRun& p = cached_run(GetParam(), false);
        const ProgramRun& s = cached_run(GetParam(), true);
        ASSERT_TRUE(p.ok) << p.failure;
        ASSERT_TRUE(s.ok) << s.failure;
        EXPECT_EQ(p.shot.state.frame, 100);
        plain = &p.shot;
        shift = &s.shot;
    }
};

// Each check's failures, one a line: the test names what it found wrong.
std::string lines(const Failures& failures) {
    std::string out;
    for (const std::string& f : failures) out += f + "\n";
    return out;
}

TEST_P(Screenshot, ChecksOfOnePicture) {
    for (const PlainCheck& check : PLAIN_CHECKS) {
        SCOPED_TRACE(check.name);
        const Failures f = check.run(*plain);
        EXPECT_TRUE(f.empty()) << lines(f);
    }
}

TEST_P(Screenshot, BoxesAreDrawnWhereTheCameraProjectsThem) {
    const Failures f = check_boxes_drawn_where_projected(*plain, *shift);
    EXPECT_TRUE(f.empty()) << lines(f);
}

TEST_P(Screenshot, ShadowsDarkenTheGroundBesideTheBoxes) {
    const Failures f = check_shadows_darken_the_ground(*shift, "./data/test_map0.x");
    EXPECT_TRUE(f.empty()) << lines(f);
}

TEST_P(Screenshot, ShiftShowsLinesInFourColoursAndNoBoxFaces) {
    const Failures f = check_shift_shows_lines_and_no_faces(*plain, *shift);
    EXPECT_TRUE(f.empty()) << lines(f);
}

// The glyph check on this device's own picture with the rate's text redrawn as a font that
// draws every character as the same box would: the same count of characters, one shape.
TEST_P(Screenshot, TextOfIdenticalBoxesFailsTheGlyphCheck) {
    Shot boxes = *plain;
    Picture& p = boxes.picture;
    for (int y = 8; y < 34; y++) {
        for (int x = 8; x < 150; x++) {
            uint8_t* q = &p.rgba[(static_cast<size_t>(y) * p.width + x) * 4];
            q[0] = q[1] = q[2] = 40;
        }
    }
    for (int c = 0; c < 10; c++) {
        for (int y = 12; y < 26; y++) {
            for (int x = 10 + 11 * c; x < 18 + 11 * c; x++) {
                uint8_t* q = &p.rgba[(static_cast<size_t>(y) * p.width + x) * 4];
                q[0] = q[1] = q[2] = 220;
            }
        }
    }
    EXPECT_TRUE(check_text_line_at_the_top_left(boxes).empty()) << "the boxes still count as text";
    const Failures f = check_text_glyphs_differ(boxes);
    ASSERT_EQ(f.size(), 1u) << lines(f);
    EXPECT_NE(f[0].find("shapes"), std::string::npos) << f[0];
}

INSTANTIATE_TEST_SUITE_P(Layout, Screenshot, ::testing::Values(0, 1));

}  // namespace
