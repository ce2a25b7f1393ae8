// Pictures of the real program: each layout run headless for 100 frames from its start-up camera,
// once plainly and once with Shift held, with the last frame and the simulation state written
// out. Box positions come from the state file and are projected with the camera matrices the
// program uses; the pictures are then checked where those projections land.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "gfx/render.h"
#include "platform/device/device.h"
#include "platform/image/texture.h"
#include "play/shadow.h"
#include "terrain/terrain.h"

#ifndef STAKOVIN_BINARY
#error "STAKOVIN_BINARY must name the program under test"
#endif

namespace {

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    const uint8_t* at(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
    float luminance(int x, int y) const {
        const uint8_t* p = at(x, y);
        return 0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2];
    }
};

struct BoxState {
    int in_use;
    Vec3 centre;
};

struct RunState {
    int player_box = -1;
    Vec3 eye{};
    float yaw = 0, pitch = 0, roll = 0;
    std::vector<BoxState> boxes;
};

// The numbers after `key` in the JSON text, from position `from`.
std::vector<float> numbers_after(const std::string& text, const std::string& key, size_t& from, size_t count) {
    std::vector<float> out;
    size_t p = text.find("\"" + key + "\"", from);
    if (p == std::string::npos) return out;
    p += key.size() + 2;
    while (out.size() < count && p < text.size()) {
        const char c = text[p];
        if ((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.') {
            char* end = nullptr;
            out.push_back(std::strtof(text.c_str() + p, &end));
            p = static_cast<size_t>(end - text.c_str());
        } else {
            p++;
        }
    }
    from = p;
    return out;
}

bool read_state(const std::string& path, RunState& s) {
    std::ifstream f(path);
    if (!f) return false;
    std::stringstream ss;
    ss << f.rdbuf();
    const std::string text = ss.str();
    size_t at = 0;
    auto pb = numbers_after(text, "player_box", at, 1);
    auto eye = numbers_after(text, "eye", at, 3);
    auto yaw = numbers_after(text, "yaw", at, 1);
    auto pitch = numbers_after(text, "pitch", at, 1);
    auto roll = numbers_after(text, "roll", at, 1);
    if (pb.size() != 1 || eye.size() != 3 || yaw.empty() || pitch.empty() || roll.empty()) return false;
    s.player_box = static_cast<int>(pb[0]);
    s.eye = {eye[0], eye[1], eye[2]};
    s.yaw = yaw[0];
    s.pitch = pitch[0];
    s.roll = roll[0];
    for (;;) {
        size_t probe = at;
        auto in_use = numbers_after(text, "in_use", probe, 1);
        if (in_use.empty()) break;
        auto centre = numbers_after(text, "centre", probe, 3);
        if (centre.size() != 3) return false;
        s.boxes.push_back({static_cast<int>(in_use[0]), {centre[0], centre[1], centre[2]}});
        at = probe;
    }
    return !s.boxes.empty();
}

bool read_picture(const std::string& path, Picture& out) {
    Texture* t = texture_load_file(path.c_str());
    if (t == nullptr) return false;
    out.width = t->levels[0].width;
    out.height = t->levels[0].height;
    out.rgba = t->levels[0].rgba;
    texture_release(t);
    return true;
}

// The program's camera matrices, rebuilt from the state: world point -> picture pixel.
struct Projector {
    GfxMatrix view_projection;

    explicit Projector(const RunState& s) {
        Vec3 forward = {0, 0, 1}, up = {0, 1, 0};
        rotate_roll_pitch_yaw(forward, s.roll, s.pitch, s.yaw);
        rotate_roll_pitch_yaw(up, s.roll, s.pitch, s.yaw);
        const GfxVector eye = {s.eye.x, s.eye.y, s.eye.z};
        const GfxVector at = {s.eye.x + forward.x, s.eye.y + forward.y, s.eye.z + forward.z};
        const GfxVector upv = {up.x, up.y, up.z};
        GfxMatrix view, projection;
        matrix_look_at_lh(&view, &eye, &at, &upv);
        matrix_perspective_fov_lh(&projection, CAMERA_FOV, CAMERA_ASPECT, CAMERA_NEAR, CAMERA_FAR);
        matrix_multiply(&view_projection, &view, &projection);
    }

    // False when the point is behind the eye.
    bool pixel(Vec3 p, float& x, float& y) const {
        const float* m = view_projection.m;
        const float w = p.x * m[3] + p.y * m[7] + p.z * m[11] + m[15];
        if (w <= CAMERA_NEAR) return false;
        const GfxVector c = vector_transform_coord({p.x, p.y, p.z}, view_projection);
        x = (c.x + 1.0f) * 0.5f * SCREEN_WIDTH;
        y = (1.0f - c.y) * 0.5f * SCREEN_HEIGHT;
        return true;
    }
};

struct ProgramRun {
    bool ok = false;
    std::string failure;
    Picture picture;
    RunState state;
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
    if (!read_picture(base + ".png", r.picture)) {
        r.failure = base + ".png: unreadable";
        return r;
    }
    if (!read_state(base + ".json", r.state)) {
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

// Median luminance of the 5 x 5 pixels around (cx, cy): a one-pixel line crossing it does not
// count.
float patch_luminance(const Picture& p, int cx, int cy) {
    float v[25];
    int n = 0;
    for (int y = cy - 2; y <= cy + 2; y++) {
        for (int x = cx - 2; x <= cx + 2; x++) {
            if (x >= 0 && y >= 0 && x < p.width && y < p.height) v[n++] = p.luminance(x, y);
        }
    }
    std::sort(v, v + n);
    return n ? v[n / 2] : 0.0f;
}

float patch_difference(const Picture& a, const Picture& b, int cx, int cy) {
    float sum = 0.0f;
    int n = 0;
    for (int y = cy - 2; y <= cy + 2; y++) {
        for (int x = cx - 2; x <= cx + 2; x++) {
            if (x < 0 || y < 0 || x >= a.width || y >= a.height) continue;
            for (int c = 0; c < 3; c++) sum += std::fabs(float(a.at(x, y)[c]) - float(b.at(x, y)[c]));
            n++;
        }
    }
    return n ? sum / n : 0.0f;
}

int count_colour(const Picture& p, int r, int g, int b, int x0 = 0, int y0 = 0, int x1 = -1, int y1 = -1) {
    if (x1 < 0) x1 = p.width;
    if (y1 < 0) y1 = p.height;
    int n = 0;
    for (int y = y0; y < y1; y++) {
        for (int x = x0; x < x1; x++) {
            const uint8_t* q = p.at(x, y);
            n += std::abs(q[0] - r) < 40 && std::abs(q[1] - g) < 40 && std::abs(q[2] - b) < 40;
        }
    }
    return n;
}

class Screenshot : public ::testing::TestWithParam<int> {
protected:
    const ProgramRun* plain = nullptr;
    const ProgramRun* shift = nullptr;

    void SetUp() override {
        std::ifstream probe("./data/test_map0.x");
        if (!probe) GTEST_SKIP() << "./data/test_map0.x is missing; run from the repository root";
        plain = &cached_run(GetParam(), false);
        shift = &cached_run(GetParam(), true);
        ASSERT_TRUE(plain->ok) << plain->failure;
        ASSERT_TRUE(shift->ok) << shift->failure;
        ASSERT_EQ(plain->picture.width, 800);
        ASSERT_EQ(plain->picture.height, 600);
        ASSERT_EQ(plain->state.boxes.size(), shift->state.boxes.size());
    }
};

TEST_P(Screenshot, TerrainIsTexturedAndLit) {
    const Picture& p = plain->picture;
    // The lower half looks at the ground: hardly a black pixel, many colours, visible contrast.
    int black = 0;
    double sum = 0, sum2 = 0;
    std::vector<bool> seen(1 << 15, false);
    int distinct = 0;
    const int n = p.width * (p.height / 2);
    for (int y = p.height / 2; y < p.height; y++) {
        for (int x = 0; x < p.width; x++) {
            const uint8_t* q = p.at(x, y);
            black += q[0] < 8 && q[1] < 8 && q[2] < 8;
            const float l = p.luminance(x, y);
            sum += l;
            sum2 += l * l;
            const int key = (q[0] >> 3) << 10 | (q[1] >> 3) << 5 | (q[2] >> 3);
            if (!seen[static_cast<size_t>(key)]) {
                seen[static_cast<size_t>(key)] = true;
                distinct++;
            }
        }
    }
    const double mean = sum / n, deviation = std::sqrt(sum2 / n - mean * mean);
    EXPECT_LT(black, n / 100);
    EXPECT_GT(mean, 30.0);
    EXPECT_GT(distinct, 60);  // a flat colour would give one
    EXPECT_GT(deviation, 5.0);
}

TEST_P(Screenshot, BoxesAreDrawnWhereTheCameraProjectsThemAndThePlayerBoxInTheMiddle) {
    const RunState& s = plain->state;
    const Projector projector(s);
    ASSERT_GE(s.player_box, 0);
    ASSERT_LT(s.player_box, static_cast<int>(s.boxes.size()));
    float px, py;
    ASSERT_TRUE(projector.pixel(s.boxes[static_cast<size_t>(s.player_box)].centre, px, py));
    EXPECT_NEAR(px, 400.0f, 80.0f);
    EXPECT_NEAR(py, 300.0f, 80.0f);

    // Where a box's centre projects, the plain picture shows its faces and the Shift picture,
    // which draws no faces, shows something else.
    int checked = 0, differing = 0;
    for (size_t i = 0; i < s.boxes.size(); i++) {
        if (s.boxes[i].in_use != 1) continue;
        float x, y;
        if (!projector.pixel(s.boxes[i].centre, x, y)) continue;
        if (x < 5 || y < 40 || x > 795 || y > 595) continue;  // off the picture or under the text
        checked++;
        const float d = patch_difference(plain->picture, shift->picture, static_cast<int>(x), static_cast<int>(y));
        differing += d > 20.0f;
        if (static_cast<int>(i) == s.player_box) {
            EXPECT_GT(d, 20.0f) << "player box at " << x << "," << y;
        }
    }
    EXPECT_GE(checked, 5);
    EXPECT_GE(differing * 10, checked * 9) << differing << " of " << checked << " boxes seen";
}

TEST_P(Screenshot, ShadowsDarkenTheGroundBesideTheBoxes) {
    // The shadow of each box, found as the program finds it, projected into the Shift picture
    // (no box faces there to hide it): its middle is darker than the ground around it.
    std::unique_ptr<Terrain> terrain(new Terrain());
    ASSERT_EQ(terrain_load(*terrain, "./data/test_map0.x", 8.0f), 1);
    const Vec3 light = SCENE_LIGHT_DIRECTION;
    const Projector projector(shift->state);
    int shadows = 0, darker = 0;
    for (const BoxState& b : shift->state.boxes) {
        if (b.in_use != 1) continue;
        int32_t tri;
        Vec3 g;
        if (!terrain_query_segment(*terrain, b.centre, b.centre + 5.0f * light, &tri, &g)) continue;
        float x, y;
        if (!projector.pixel(g, x, y) || x < 20 || y < 40 || x > 780 || y > 580) continue;
        // The ground 2.5 units away on either side, where no shadow of this box reaches.
        float ring = 0;
        int ring_n = 0;
        const Vec3 offsets[4] = {{2.5f, 0, 0}, {-2.5f, 0, 0}, {0, 0, 2.5f}, {0, 0, -2.5f}};
        for (Vec3 o : offsets) {
            float rx, ry;
            if (!projector.pixel(g + o, rx, ry) || rx < 0 || ry < 40 || rx >= 800 || ry >= 600) continue;
            ring += patch_luminance(shift->picture, static_cast<int>(rx), static_cast<int>(ry));
            ring_n++;
        }
        if (ring_n == 0) continue;
        const float inside = patch_luminance(shift->picture, static_cast<int>(x), static_cast<int>(y));
        shadows++;
        darker += inside < 0.85f * ring / static_cast<float>(ring_n);
    }
    terrain_release(*terrain);
    ASSERT_GE(shadows, 3);
    // Packed boxes put shadows and lines into each other's rings: most, not all, must show.
    EXPECT_GE(darker * 3, shadows * 2) << darker << " of " << shadows << " shadows darker than their ground";
}

TEST_P(Screenshot, TextLineIsAtTheTopLeft) {
    const Picture& p = plain->picture;
    // The text is white at alpha 180: light grey pixels at the rate (10, 10) and the speed
    // (300, 10); none in the rows above it.
    auto grey_text = [&](int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; y++) {
            for (int x = x0; x < x1; x++) {
                const uint8_t* q = p.at(x, y);
                const int lo = std::min({q[0], q[1], q[2]}), hi = std::max({q[0], q[1], q[2]});
                n += lo > 140 && hi - lo < 50;
            }
        }
        return n;
    };
    EXPECT_GT(grey_text(10, 10, 140, 32), 30);
    EXPECT_GT(grey_text(300, 10, 400, 32), 30);
    EXPECT_LT(grey_text(0, 0, 800, 9), 5);
    EXPECT_LT(grey_text(150, 10, 290, 32), 5);  // between the two texts
}

TEST_P(Screenshot, ShiftShowsLinesInFourColoursAndNoBoxFaces) {
    const Picture& b = shift->picture;
    EXPECT_GT(count_colour(b, 0, 255, 255), 10) << "cyan";
    EXPECT_GT(count_colour(b, 255, 0, 0), 10) << "red";
    EXPECT_GT(count_colour(b, 255, 255, 0), 10) << "yellow";
    EXPECT_GT(count_colour(b, 255, 255, 255, 0, 40), 10) << "white";
    // The plain picture has no line colours: its boxes are textured faces.
    EXPECT_EQ(count_colour(plain->picture, 0, 255, 255), 0);
    // The same simulation ran under both pictures: Shift changes only the drawing.
    for (size_t i = 0; i < plain->state.boxes.size(); i++) {
        EXPECT_EQ(plain->state.boxes[i].centre.x, shift->state.boxes[i].centre.x);
        EXPECT_EQ(plain->state.boxes[i].centre.y, shift->state.boxes[i].centre.y);
    }
}

INSTANTIATE_TEST_SUITE_P(Layout, Screenshot, ::testing::Values(0, 1));

}  // namespace
