// What a frame shows, read back from the OpenGL device drawing offscreen: a small scene of its
// own (a flat green ground, three boxes of one known colour, one of them in the air so that its
// shadow falls clear of it) drawn by render_frame, and properties of the picture checked by
// region and colour statistics, never by exact pixels, so they hold on any rasteriser (Mesa's
// llvmpipe here). Where no offscreen GL context can be made, every case skips and says why.
//
// STAKOVIN_KEEP_PICTURES=DIR writes each picture as DIR/<test>-<n>.png for looking at them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "core/control_table.h"
#include "core/message.h"
#include "gfx/context.h"
#include "gfx/frame_view.h"
#include "gfx/help_panel.h"
#include "gfx/render.h"
#include "gfx/startup.h"
#include "gfx/stats_panel.h"
#include "physics/box.h"
#include "platform/file/data_folder.h"
#include "platform/image/texture.h"
#include "platform/mesh/mesh.h"
#include "platform/shell/window.h"
#include "play/particles.h"
#include "play/shadow.h"
#include "play/world.h"
#include "terrain/terrain.h"

namespace {

constexpr int W = SCREEN_WIDTH, H = SCREEN_HEIGHT;

// Known colours: the ground's texture green, the boxes' purple, so that a pixel tells what it
// shows whatever the light does to its brightness.
constexpr uint8_t GROUND_RGB[3] = {70, 170, 60};
constexpr uint8_t BOX_RGB[3] = {170, 50, 210};

struct Region {
    int left, top, right, bottom;  // pixels, right and bottom excluded
};

struct Picture {
    std::vector<uint8_t> rgba = std::vector<uint8_t>(static_cast<size_t>(W) * H * 4);
    const uint8_t* at(int x, int y) const { return &rgba[(static_cast<size_t>(y) * W + x) * 4]; }
    float luminance(int x, int y) const {
        const uint8_t* p = at(x, y);
        return 0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2];
    }
    template <class Pred>
    int count(Region r, Pred pred) const {
        int n = 0;
        for (int y = std::max(r.top, 0); y < std::min(r.bottom, H); y++)
            for (int x = std::max(r.left, 0); x < std::min(r.right, W); x++) n += pred(at(x, y)) ? 1 : 0;
        return n;
    }
    float mean_luminance(Region r) const {
        double sum = 0;
        int n = 0;
        for (int y = std::max(r.top, 0); y < std::min(r.bottom, H); y++)
            for (int x = std::max(r.left, 0); x < std::min(r.right, W); x++, n++) sum += luminance(x, y);
        return n > 0 ? static_cast<float>(sum / n) : 0.0f;
    }
    float median_luminance(Region r) const {
        std::vector<float> l;
        for (int y = std::max(r.top, 0); y < std::min(r.bottom, H); y++)
            for (int x = std::max(r.left, 0); x < std::min(r.right, W); x++) l.push_back(luminance(x, y));
        if (l.empty()) return 0.0f;
        std::nth_element(l.begin(), l.begin() + static_cast<std::ptrdiff_t>(l.size() / 2), l.end());
        return l[l.size() / 2];
    }
};

// What a pixel shows, told by its hue.
bool is_ground(const uint8_t* p) { return p[1] > p[0] + 40 && p[1] > p[2] + 40; }
bool is_box(const uint8_t* p) { return p[0] > p[1] + 30 && p[2] > p[1] + 30; }
bool is_black(const uint8_t* p) { return p[0] < 8 && p[1] < 8 && p[2] < 8; }
// The text line: white at alpha 180 over the black above the horizon, a light grey.
bool is_text(const uint8_t* p) {
    const int lo = std::min({p[0], p[1], p[2]}), hi = std::max({p[0], p[1], p[2]});
    return lo > 120 && hi - lo < 50;
}
// The panels' text, opaque white.
bool is_white(const uint8_t* p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; }
bool near_colour(const uint8_t* p, uint32_t argb) {
    const int c[3] = {static_cast<int>((argb >> 16) & 0xFF), static_cast<int>((argb >> 8) & 0xFF),
                      static_cast<int>(argb & 0xFF)};
    for (int i = 0; i < 3; i++)
        if (std::abs(p[i] - c[i]) > 40) return false;
    return true;
}

Region patch(int x, int y, int half) { return {x - half, y - half, x + half + 1, y + half + 1}; }
Region grown(Region r, int by) { return {r.left - by, r.top - by, r.right + by, r.bottom + by}; }
bool inside(Region r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

Texture* solid_texture(const uint8_t (&rgb)[3]) {
    auto* t = new Texture;
    TextureLevel level{4, 4, {}};
    for (int i = 0; i < 16; i++) level.rgba.insert(level.rgba.end(), {rgb[0], rgb[1], rgb[2], 255});
    t->levels.push_back(level);
    for (int side : {2, 1}) {
        TextureLevel smaller{side, side, {}};
        for (int i = 0; i < side * side; i++) smaller.rgba.insert(smaller.rgba.end(), {rgb[0], rgb[1], rgb[2], 255});
        t->levels.push_back(smaller);
    }
    return t;
}

// The ground: a 40 x 40 square at y = 0, drawn as one textured subset, its triangles the same
// square for the shadows' query. Wound clockwise seen from above: the visible side.
constexpr float GROUND_HALF = 20.0f;

Mesh* ground_mesh() {
    auto* m = new Mesh;
    const float a = GROUND_HALF;
    const float corners[4][2] = {{-a, a}, {a, a}, {a, -a}, {-a, -a}};
    for (const auto& c : corners) m->vertices.push_back({c[0], 0.0f, c[1], 0.0f, 1.0f, 0.0f, 0.5f, 0.5f});
    m->indices = {0, 1, 2, 0, 2, 3};
    m->face_material = {0, 0};
    m->materials.resize(1);
    m->subset_first = {0};
    m->subset_size = {2};
    m->subset_triangles = {0, 1};
    return m;
}

int swallow_message(const char* caption, const char* text) {
    std::fprintf(stderr, "message: %s: %s\n", caption, text);
    return 1;
}

// The boxes of the scene, slots in this order.
enum SceneBox { LEFT_BOX, RIGHT_BOX, RAISED_BOX, SCENE_BOXES };
const Vec3 BOX_CENTRES[SCENE_BOXES] = {{-2.5f, 0.25f, 0.0f}, {2.5f, 0.25f, 0.0f}, {0.0f, 1.5f, 3.0f}};

class ScenePicture : public ::testing::Test {
protected:
    static inline bool window_made = false;
    WorldPtr world;
    int pictures_kept = 0;

    static void SetUpTestSuite() {
        platform_set_message_box_sink(swallow_message);
        window_made = create_main_window(true) == 1;
    }
    static void TearDownTestSuite() {
        if (window_made) platform_destroy_window();
        platform_set_message_box_sink(nullptr);
    }

    void SetUp() override {
        if (!window_made) GTEST_SKIP() << "no offscreen window could be made here (see stderr)";
        graphics = GraphicsContext{};
        if (graphics_create() != 1) GTEST_SKIP() << "no OpenGL context could be made here (see stderr)";
        char path[DATA_FOLDER_MAX + 32];
        if (graphics.texture_table[SHADOW_TEXTURE] == nullptr || !data_file("dobrik.x", path, sizeof path) ||
            box_model_load(path, 0) != GFX_OK)
            GTEST_SKIP() << "the box model or the shadow texture is missing; run from the repository root";
        ASSERT_GE(font_create(0, 20), 0);
        texture_release(graphics.texture_table[0]);
        graphics.texture_table[0] = solid_texture(BOX_RGB);

        world = world_create();
        ASSERT_NE(world, nullptr);
        const float a = GROUND_HALF;
        const TerrainTriangle ground[2] = {{{{-a, 0, -a}, {-a, 0, a}, {a, 0, a}}}, {{{-a, 0, -a}, {a, 0, a}, {a, 0, -a}}}};
        ASSERT_EQ(terrain_load_triangles(world->terrain, ground, 2), 1);
        world->terrain.mesh = ground_mesh();
        world->terrain.textures[0] = solid_texture(GROUND_RGB);
        world->terrain.material_count = 1;
        ASSERT_EQ(box_pool_create(world->pool, BOX_POOL_SIZE), 1);
        for (const Vec3 c : BOX_CENTRES) ASSERT_GE(box_create(world->pool, c.x, c.y, c.z, 0.0f, 0), 0);
        // Above and behind the boxes, looking down on them: the horizon just under the top edge.
        world->camera = CameraState{{0.0f, 8.0f, -10.0f}, 0.0f, -0.6f, 0.0f};
    }

    void TearDown() override {
        world.reset();
        box_models_release();
        font_release();
        graphics_release();
    }

    // The shadows of this frame, as the box step leaves them.
    void cast_shadows() {
        particles_clear(*world);
        for (int i = 0; i < world->pool.count; i++)
            if (world->pool.boxes[i].in_use == 1) cast_box_shadow(*world, world->pool.boxes[i]);
    }

    Picture render(const FrameView& view) {
        Picture p;
        EXPECT_EQ(render_frame(*world, view), 1);
        EXPECT_EQ(device_read_frame(graphics.device, p.rgba.data(), W, H), GFX_OK);
        if (const char* dir = std::getenv("STAKOVIN_KEEP_PICTURES")) {
            const std::string name = std::string(dir) + "/" +
                                     ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-" +
                                     std::to_string(pictures_kept++) + ".png";
            picture_write_png(name.c_str(), p.rgba.data(), W, H);
        }
        return p;
    }

    // Where the camera puts a world point in the picture.
    void pixel_of(Vec3 v, int& x, int& y) const {
        GfxMatrix view, projection, vp;
        camera_matrices(world->camera, view, projection);
        matrix_multiply(&vp, &view, &projection);
        const GfxVector c = vector_transform_coord({v.x, v.y, v.z}, vp);
        x = static_cast<int>((c.x + 1.0f) * 0.5f * W);
        y = static_cast<int>((1.0f - c.y) * 0.5f * H);
    }
    // The rectangle round a box's eight projected corners.
    Region box_region(int slot) const {
        Region r = {W, H, -1, -1};
        for (const Vec3& c : world->pool.boxes[slot].corner_pos) {
            int x, y;
            pixel_of(c, x, y);
            r = {std::min(r.left, x), std::min(r.top, y), std::max(r.right, x + 1), std::max(r.bottom, y + 1)};
        }
        return r;
    }
    Region box_centre_patch(int slot) const {
        int x, y;
        pixel_of(world->pool.boxes[slot].centre, x, y);
        return patch(x, y, 2);
    }
};

// A view with the text line's speed and nothing else over the scene.
FrameView plain_view() {
    FrameView view = {};
    view.fps = 25;
    view.update_ms = 3;
    view.speed_shown = true;
    return view;
}

// Below the text line and away from the boxes, the picture is the lit ground; above the horizon
// the clear colour.
TEST_F(ScenePicture, TerrainFillsTheGroundUnderTheHorizon) {
    const Picture p = render(plain_view());
    const Region foreground = {0, 480, W, H};  // in front of the boxes
    const int area = (foreground.right - foreground.left) * (foreground.bottom - foreground.top);
    EXPECT_GT(p.count(foreground, is_ground), area * 99 / 100);
    EXPECT_GT(p.mean_luminance(foreground), 60.0f) << "the ground is lit";
    int hx, hy;
    pixel_of({0.0f, 0.0f, GROUND_HALF}, hx, hy);  // the far edge of the ground
    ASSERT_GT(hy, 40);
    EXPECT_EQ(p.count({0, 0, W, 5}, is_black), W * 5) << "the sky is cleared black";
    EXPECT_EQ(p.count({200, hy + 3, 600, hy + 13}, is_ground), 400 * 10) << "the ground reaches its far edge";
    EXPECT_EQ(p.count({200, hy - 13, 600, hy - 3}, is_black), 400 * 10) << "and the sky begins there";
}

// Each box shows its own colour where its centre projects, and the ground between them shows
// none of it: a box drawn elsewhere, or not at all, fails.
TEST_F(ScenePicture, BoxesShowWhereTheirCentresProject) {
    const Picture p = render(plain_view());
    for (int slot = 0; slot < SCENE_BOXES; slot++) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(p.count(box_centre_patch(slot), is_box), 25);
    }
    int x, y;
    pixel_of({0.0f, 0.0f, 0.0f}, x, y);  // between the two boxes on the ground
    EXPECT_EQ(p.count(patch(x, y, 4), is_box), 0);
    EXPECT_EQ(p.count({0, 480, W, H}, is_box), 0);
    // Moved, the box is drawn where it went and no longer where it was.
    const Region was = box_centre_patch(LEFT_BOX);
    Box& moved = world->pool.boxes[LEFT_BOX];
    const Vec3 by = {-2.5f, 0.0f, -2.0f};
    moved.centre = moved.centre + by;
    for (Vec3& c : moved.corner_pos) c = c + by;
    const Picture q = render(plain_view());
    EXPECT_EQ(q.count(box_centre_patch(LEFT_BOX), is_box), 25);
    EXPECT_EQ(q.count(was, is_box), 0);
}

// The raised box's shadow, cast along the light, darkens the ground where the light meets it,
// and only there: the same frame without its shadows is lighter at that point and the same
// elsewhere.
TEST_F(ScenePicture, ShadowsDarkenTheGroundWhereTheLightMeetsIt) {
    const Picture unshadowed = render(plain_view());
    cast_shadows();
    const Picture shadowed = render(plain_view());

    const Vec3 c = world->pool.boxes[RAISED_BOX].centre;
    const float reach = c.y / -SCENE_LIGHT_DIRECTION.y;  // along the light down to y = 0
    int sx, sy;
    pixel_of(c + reach * SCENE_LIGHT_DIRECTION, sx, sy);
    const Region under = patch(sx, sy, 3);
    ASSERT_EQ(unshadowed.count(under, is_ground), 49) << "the shadow's place is open ground";
    EXPECT_LT(shadowed.mean_luminance(under), 0.85f * unshadowed.mean_luminance(under));
    EXPECT_EQ(shadowed.count(under, is_ground), 49) << "a shadow darkens the ground, it does not hide it";
    int fx, fy;
    pixel_of({-8.0f, 0.0f, 6.0f}, fx, fy);  // open ground, no box near
    const Region far = patch(fx, fy, 3);
    EXPECT_NEAR(shadowed.mean_luminance(far), unshadowed.mean_luminance(far), 2.0f);
}

// With the wireframe view the boxes are lines in the four edge colours, inside the boxes' own
// rectangles, and no box face is drawn; without it there are no such lines.
TEST_F(ScenePicture, WireframesShowWithTheViewAndNotWithout) {
    const uint32_t colours[] = {0xFF00FFFFu, 0xFFFF0000u, 0xFFFFFF00u, 0xFFFFFFFFu};  // cyan red yellow white
    const char* names[] = {"cyan", "red", "yellow", "white"};
    const Region scene = {0, 40, W, H};  // below the text line
    FrameView view = plain_view();
    view.wireframes = true;
    const Picture wire = render(view);
    const Picture plain = render(plain_view());
    for (int k = 0; k < 4; k++) {
        SCOPED_TRACE(names[k]);
        auto is_line = [&](const uint8_t* p) { return near_colour(p, colours[k]); };
        EXPECT_GE(wire.count(scene, is_line), 10);
        int outside = 0;
        for (int y = scene.top; y < scene.bottom; y++)
            for (int x = scene.left; x < scene.right; x++) {
                if (!is_line(wire.at(x, y))) continue;
                bool in_a_box = false;
                for (int slot = 0; slot < SCENE_BOXES; slot++) in_a_box |= inside(grown(box_region(slot), 3), x, y);
                outside += in_a_box ? 0 : 1;
            }
        EXPECT_EQ(outside, 0) << "line pixels away from every box";
        if (k == 0 || k == 2) {
            EXPECT_EQ(plain.count(scene, is_line), 0) << "edge lines without the wireframe view";
        }
    }
    for (int slot = 0; slot < SCENE_BOXES; slot++) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(wire.count(grown(box_region(slot), 3), is_box), 0) << "a box face drawn with its wireframe";
    }
}

// The text line at the top left: the rate and update time from (10, 10), the player box's
// speed from (300, 10) while there is a player box, nothing between or above them.
TEST_F(ScenePicture, TextLineIsAtTheTopLeft) {
    const Region rate = {8, 8, 150, 34}, gap = {170, 0, 290, 40}, speed = {298, 8, 420, 34};
    const Region above = {0, 0, W, 6};
    const Picture p = render(plain_view());
    EXPECT_GE(p.count(rate, is_text), 30);
    EXPECT_GE(p.count(speed, is_text), 30);
    EXPECT_EQ(p.count(gap, is_text), 0);
    EXPECT_EQ(p.count(above, is_text), 0);
    FrameView no_player = plain_view();
    no_player.speed_shown = false;
    const Picture q = render(no_player);
    EXPECT_GE(q.count(rate, is_text), 30);
    EXPECT_EQ(q.count(speed, is_text), 0);
}

// A panel asked for by the view darkens its square of the picture, lists its rows in white
// inside it, and leaves nothing behind: the next frame without it is the frame before it.
TEST_F(ScenePicture, PanelsShowWhenAskedAndLeaveNothingBehind) {
    struct Case {
        const char* name;
        bool FrameView::*flag;
        Region square;
        int least_text;  // white pixels of its rows
    };
    const Case cases[] = {
        {"help", &FrameView::help_visible,
         {HELP_PANEL_LEFT, HELP_PANEL_TOP, HELP_PANEL_RIGHT, help_panel_bottom(CONTROL_ROW_COUNT)}, 2000},
        {"stats", &FrameView::stats_visible,
         {STATS_PANEL_LEFT, STATS_PANEL_TOP, STATS_PANEL_RIGHT, panel_bottom(STATS_PANEL_TOP, STATS_ROWS)}, 500},
    };
    cast_shadows();
    const Picture before = render(plain_view());
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        FrameView view = plain_view();
        view.*k.flag = true;
        const Picture shown = render(view);
        const Region inner = grown(k.square, -2);
        EXPECT_LT(shown.median_luminance(inner), 0.4f * before.median_luminance(inner));
        EXPECT_GE(shown.count(inner, is_white), k.least_text);
        EXPECT_LT(before.count(inner, is_white), 20);
        // Outside its square, below the text line, the picture is as it was.
        const Region below_square = {0, k.square.bottom + 2, W, H};
        EXPECT_NEAR(shown.mean_luminance(below_square), before.mean_luminance(below_square), 0.5f);

        const Picture after = render(plain_view());
        int differ = 0;
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++)
                for (int c = 0; c < 3; c++)
                    if (std::abs(after.at(x, y)[c] - before.at(x, y)[c]) > 8) {
                        differ++;
                        break;
                    }
        EXPECT_LT(differ, 50) << "pixels of the frame after the panel unlike the frame before it";
    }
}

// The box the mouse holds glows warm; its neighbours look as they did.
TEST_F(ScenePicture, HeldBoxGlowsAndOnlyIt) {
    const Picture free = render(plain_view());
    world->grab.box = RIGHT_BOX;
    const Picture held = render(plain_view());
    world->grab.box = -1;
    auto warmer = [&](Region r) {
        int n = 0;
        for (int y = r.top; y < r.bottom; y++)
            for (int x = r.left; x < r.right; x++) n += held.at(x, y)[0] >= free.at(x, y)[0] + 20 ? 1 : 0;
        return n;
    };
    const Region right = box_region(RIGHT_BOX), left = box_region(LEFT_BOX);
    const int right_area = (right.right - right.left) * (right.bottom - right.top);
    EXPECT_GT(warmer(right), right_area / 10) << "pixels of the held box that grew redder";
    EXPECT_EQ(warmer(left), 0);
    EXPECT_EQ(warmer(box_region(RAISED_BOX)), 0);
}

}  // namespace
