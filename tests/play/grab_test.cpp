// Grabbing boxes: which box a cursor picks from a known camera, and the pull that follows.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <vector>

#include "app/input_read.h"
#include "core/frame_clock.h"
#include "physics/box.h"
#include "gfx/render.h"
#include "physics/box_step.h"
#include "platform/shell/keyboard.h"
#include "play/controls.h"
#include "play/grab.h"
#include "play/particles.h"
#include "terrain/terrain.h"
#include "tests/support/test_world.h"

namespace {

constexpr float BOX_HALF_HEIGHT = 0.25f;  // a box as created lies flat, 0.5 tall

// Level ground at y = 0 over +-50, boxes lying on it 10 units ahead of an eye at their centres'
// height that looks along +z: box 0 straight ahead, box 1 three units to its right, box 2
// straight behind box 0.
class Grab : public ::testing::Test {
protected:
    void SetUp() override {
        fresh_world();
        const TerrainTriangle ground[2] = {
            {{{-50, 0, -50}, {-50, 0, 50}, {50, 0, 50}}},
            {{{-50, 0, -50}, {50, 0, 50}, {50, 0, -50}}},
        };
        world().terrain.loaded = 0;
        ASSERT_EQ(terrain_load_triangles(world().terrain, ground, 2), 1);
        ASSERT_EQ(box_pool_create(world().pool, BOX_POOL_SIZE), 1);
        ASSERT_EQ(box_create(world().pool, 0.0f, BOX_HALF_HEIGHT, 10.0f, 0.0f, 0), 0);
        ASSERT_EQ(box_create(world().pool, 3.0f, BOX_HALF_HEIGHT, 10.0f, 0.0f, 0), 1);
        ASSERT_EQ(box_create(world().pool, 0.0f, BOX_HALF_HEIGHT, 14.0f, 0.0f, 0), 2);
        world().camera = {{0.0f, BOX_HALF_HEIGHT, 0.0f}, 0.0f, 0.0f, 0.0f};
        grab_release(world());
        frame_clock = {};
        particles_clear(world());
        platform_input_override(true);
        snapshot({}, 0, 0);
        snapshot({}, 0, 0);
    }
    void TearDown() override {
        grab_release(world());
        platform_input_override(false);
        box_pool_free(world().pool);
        world().terrain.loaded = 0;
    }

    static void snapshot(std::initializer_list<int> keys, int32_t x, int32_t y) {
        uint8_t state[256] = {};
        for (int k : keys) state[k] = KEY_DOWN_BIT;
        platform_input_set(state);
        platform_input_set_cursor(x, y);
        read_keyboard(input);
    }
    static int32_t pick_at(int32_t x, int32_t y) {
        GfxMatrix view, projection;
        camera_matrices(world().camera, view, projection);
        Vec3 origin, dir;
        cursor_ray(view, projection, x, y, origin, dir);
        return pick_box(world(), origin, dir, nullptr);
    }
    // The grab of this frame, with the ray under the snapshot's cursor, as the frame does it.
    static void update_grab() {
        GfxMatrix view, projection;
        camera_matrices(world().camera, view, projection);
        Vec3 origin, dir;
        cursor_ray(view, projection, input.cursor_x, input.cursor_y, origin, dir);
        grab_update(world(), input, origin, dir);
    }
    static void step_boxes() {
        boxes_step(world().pool, world().terrain, world().frame_number, nullptr);
        ++world().frame_number;
    }
    static Box& box(int i) { return world().pool.boxes[i]; }
};

// The screen column of box 1: x = 3 at depth 10 through the 70-degree, 4:3 projection.
int32_t column_of_box_1() {
    const float scale = 1.0f / std::tan(CAMERA_FOV / 2.0f) / CAMERA_ASPECT;
    return static_cast<int32_t>((0.3f * scale + 1.0f) * 400.0f);
}

TEST_F(Grab, CursorPicksTheNearestBoxUnderItAndNothingOnGroundOrSky) {
    struct {
        const char* where;
        int32_t x, y;
        int32_t box;
    } cases[] = {
        {"centre: box 0 hides box 2", 400, 300, 0},
        {"right: box 1", column_of_box_1(), 300, 1},
        {"just beside box 0 (its edge at depth 9.4 is 23 pixels off the centre)", 440, 300, -1},
        {"below: empty ground", 400, 500, -1},
        {"above: sky", 400, 100, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        EXPECT_EQ(pick_at(c.x, c.y), c.box);
    }
    // With box 0 gone, the ray at the centre reaches box 2.
    box(0).in_use = 0;
    EXPECT_EQ(pick_at(400, 300), 2);
}

TEST_F(Grab, BoxHiddenBehindTheTerrainIsNotPicked) {
    // A ridge between the eye and box 0, higher than the line of sight.
    const TerrainTriangle ridge[3] = {
        {{{-50, 0, -50}, {-50, 0, 50}, {50, 0, 50}}},
        {{{-50, 0, -50}, {50, 0, 50}, {50, 0, -50}}},
        {{{-1, 0, 5}, {0, 3, 5}, {1, 0, 5}}},
    };
    world().terrain.loaded = 0;
    ASSERT_EQ(terrain_load_triangles(world().terrain, ridge, 3), 1);
    EXPECT_EQ(pick_at(400, 300), -1);
    EXPECT_EQ(pick_at(column_of_box_1(), 300), 1);
}

TEST_F(Grab, RayGoesBackThroughTheCursorPixel) {
    world().camera = {{4.0f, 7.0f, -2.0f}, 0.7f, -0.4f, 0.0f};
    GfxMatrix view, projection, both;
    camera_matrices(world().camera, view, projection);
    matrix_multiply(&both, &view, &projection);
    for (const auto& [x, y] : {std::pair{0, 0}, {799, 599}, {123, 456}, {400, 300}}) {
        Vec3 origin, dir;
        cursor_ray(view, projection, x, y, origin, dir);
        EXPECT_NEAR(origin.x, 4.0f, 1e-4f);
        EXPECT_NEAR(origin.y, 7.0f, 1e-4f);
        EXPECT_NEAR(origin.z, -2.0f, 1e-4f);
        const Vec3 p = origin + 20.0f * dir;
        const GfxVector s = vector_transform_coord({p.x, p.y, p.z}, both);
        EXPECT_NEAR((s.x + 1.0f) * 400.0f, x + 0.5f, 1e-2f);
        EXPECT_NEAR((1.0f - s.y) * 300.0f, y + 0.5f, 1e-2f);
    }
}

TEST_F(Grab, MiddleButtonOrCtrlLeftHoldsTheBoxUntilReleased) {
    struct {
        const char* how;
        std::initializer_list<int> held;
        int32_t box;
        bool by_left_button;
    } cases[] = {
        {"middle button", {VK_MBUTTON}, 0, false},
        {"Ctrl + left button", {VK_CONTROL, VK_LBUTTON}, 0, true},
        {"left button alone orbits", {VK_LBUTTON}, -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        snapshot({}, 400, 300);
        snapshot(c.held, 400, 300);
        update_grab();
        EXPECT_EQ(world().grab.box, c.box);
        EXPECT_EQ(grab_holds_left_button(world()), c.by_left_button);
        snapshot(c.held, 400, 200);  // dragged upward: the target rises, same distance
        update_grab();
        EXPECT_EQ(world().grab.box, c.box);
        snapshot({}, 400, 200);
        update_grab();
        EXPECT_EQ(world().grab.box, -1);
    }
    // A press on empty ground holds nothing.
    snapshot({VK_MBUTTON}, 400, 500);
    update_grab();
    EXPECT_EQ(world().grab.box, -1);
}

TEST_F(Grab, PullReachesTheTargetAndStops) {
    const Vec3 target = {1.0f, 3.0f, 9.0f};
    for (int frame = 0; frame < 80; ++frame) {
        grab_pull(world(), 0, {0.0f, 0.0f, 0.0f}, target);
        step_boxes();
    }
    const Vec3 before = box(0).centre;
    EXPECT_LT(vec3_length(before - target), 0.1f);
    for (int frame = 0; frame < 4; ++frame) {
        grab_pull(world(), 0, {0.0f, 0.0f, 0.0f}, target);
        step_boxes();
    }
    EXPECT_LT(vec3_length(box(0).centre - before), 0.02f);  // holding still, not orbiting it
}

TEST_F(Grab, SpeedLimitHoldsAndReleaseKeepsTheVelocity) {
    // Lifted clear of the ground first, then pulled toward a point far along +z.
    for (int frame = 0; frame < 30; ++frame) {
        grab_pull(world(), 0, {0.0f, 0.0f, 0.0f}, {0.0f, 3.0f, 10.0f});
        step_boxes();
    }
    const Vec3 far = {0.0f, 3.0f, 45.0f};
    Vec3 last = box(0).centre;
    float fastest = 0.0f;
    for (int frame = 0; frame < 20; ++frame) {
        grab_pull(world(), 0, {0.0f, 0.0f, 0.0f}, far);
        step_boxes();
        fastest = std::fmax(fastest, vec3_length(box(0).centre - last));
        last = box(0).centre;
    }
    EXPECT_LE(fastest, GRAB_MAX_SPEED + 1e-4f);
    EXPECT_GT(fastest, 0.9f * GRAB_MAX_SPEED);
    // Let go: the next step carries the box on at the speed it had, less one step's damping.
    const Vec3 before = box(0).centre;
    step_boxes();
    const Vec3 moved = box(0).centre - before;
    EXPECT_NEAR(moved.z, GRAB_MAX_SPEED, 0.03f);
}

// A box pulled toward points under a slope (below it, into it from the side, far down) comes
// down onto the slope and stops there: no corner, and not the centre, ever goes under it. A
// target above the ground is reached as before.
TEST(GrabGround, PullStopsAtTheGroundUnderTheBox) {
    const float rise = std::tan(25.0f * 3.141592f / 180.0f);  // a 25-degree slope up along +z
    auto height = [rise](float, float z) { return rise * z; };
    const TerrainTriangle slope[2] = {
        {{{-30, height(0, -30), -30}, {-30, height(0, 30), 30}, {30, height(0, -30), -30}}},
        {{{30, height(0, -30), -30}, {-30, height(0, 30), 30}, {30, height(0, 30), 30}}},
    };
    auto under_ground = [&](Vec3 p) { return height(p.x, p.z) - p.y > 0.05f; };
    struct Case {
        const char* what;
        Vec3 target_below;  // from the ground under the box's start
    };
    const Case cases[] = {
        {"straight down into it", {0.0f, -1.5f, 0.0f}},
        {"down and uphill", {0.0f, -1.0f, 2.0f}},
        {"far below", {1.0f, -12.0f, -1.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh_world();
        ASSERT_EQ(terrain_load_triangles(world().terrain, slope, 2), 1);
        ASSERT_EQ(box_pool_create(world().pool, 2), 1);
        const Vec3 start = {0.3f, height(0, 1.0f) + 1.2f, 1.0f};
        ASSERT_EQ(box_create(world().pool, start.x, start.y, start.z, 0.4f, 0), 0);
        const Vec3 target = Vec3{start.x, height(0, start.z), start.z} + c.target_below;
        for (int frame = 0; frame < 120; ++frame) {
            grab_pull(world(), 0, {0.0f, 0.0f, 0.0f}, target);
            boxes_step(world().pool, world().terrain, frame, nullptr);
            const Box& b = world().pool.boxes[0];
            ASSERT_FALSE(under_ground(b.centre)) << "frame " << frame;
            for (int k = 0; k < 8; ++k) ASSERT_FALSE(under_ground(b.corner_pos[k])) << "corner " << k << " frame " << frame;
        }
        // Held on the slope, near the ground over the target.
        const Box& b = world().pool.boxes[0];
        float lowest = 1e9f;
        for (const Vec3& p : b.corner_pos) lowest = std::fmin(lowest, p.y - height(p.x, p.z));
        EXPECT_LT(lowest, 0.2f);
        box_pool_free(world().pool);
    }
}

}  // namespace

namespace {

// A ridge along x, narrower than a box and higher than half its height: flat ground at 0 for
// |z| >= 0.2, rising to 0.8 at z = 0 (world units).
float ridge_height(float, float z) { return std::fmax(0.0f, 0.8f - 4.0f * std::fabs(z)); }

std::vector<TerrainTriangle> ridge_ground() {
    std::vector<TerrainTriangle> t;
    const float xs[2] = {-20.0f, 20.0f};
    const float zs[5] = {-20.0f, -0.2f, 0.0f, 0.2f, 20.0f};
    for (int j = 0; j < 4; ++j) {
        const Vec3 a{xs[0], ridge_height(0, zs[j]), zs[j]}, b{xs[0], ridge_height(0, zs[j + 1]), zs[j + 1]};
        const Vec3 c{xs[1], ridge_height(0, zs[j]), zs[j]}, d{xs[1], ridge_height(0, zs[j + 1]), zs[j + 1]};
        t.push_back({{a, b, c}});
        t.push_back({{c, b, d}});
    }
    return t;
}

}  // namespace

// A box held over a ridge narrower than itself and pulled at a point far below: its corners go
// down on both sides of the ridge, which no corner sweep meets, and the pull would drag the
// box's centre down through the crest. The pull stops at the ground under the centre: the
// centre never goes under the ridge, whichever way the box lies across it.
TEST(GrabGround, PullOverANarrowRidgeKeepsTheCentreAboveIt) {
    const std::vector<TerrainTriangle> ground = ridge_ground();
    const struct {
        const char* what;
        float heading;  // radians: 0 puts the box's length across the ridge
        Vec3 target;
    } cases[] = {
        {"across the ridge, straight down", 0.0f, {0.0f, -6.0f, 0.0f}},
        {"along the ridge, straight down", 1.5707963f, {0.0f, -6.0f, 0.0f}},
        {"slanted, down and aside", 0.6f, {1.5f, -4.0f, 0.1f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fresh_world();
        ASSERT_EQ(terrain_load_triangles(world().terrain, ground.data(), static_cast<int>(ground.size())), 1);
        ASSERT_EQ(box_pool_create(world().pool, 2), 1);
        ASSERT_EQ(box_create(world().pool, 0.0f, 2.0f, 0.0f, c.heading, 0), 0);
        float lowest_gap = 1e9f;
        for (int frame = 0; frame < 100; ++frame) {
            grab_pull(world(), 0, {0.0f, 0.0f, 0.0f}, c.target);
            boxes_step(world().pool, world().terrain, frame, nullptr);
            const Box& b = world().pool.boxes[0];
            const float gap = b.centre.y - ridge_height(b.centre.x, b.centre.z);
            lowest_gap = std::fmin(lowest_gap, gap);
            ASSERT_GT(gap, -0.05f) << "the centre under the ridge at frame " << frame;
        }
        EXPECT_LT(lowest_gap, 1.0f) << "pulled down onto the ridge";
        box_pool_free(world().pool);
    }
}
