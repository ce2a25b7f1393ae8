// The camera's orbit distance: the wheel and the zoom keys change it within its range, the home
// key puts the scene's camera back, and the crowd's scene starts far enough out to show it.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <vector>

#include "app/input_read.h"
#include "core/control_state.h"
#include "gfx/render.h"
#include "physics/box.h"
#include "platform/shell/keyboard.h"
#include "play/controls.h"
#include "terrain/terrain.h"
#include "play/layouts.h"
#include "tests/support/test_world.h"

namespace {

constexpr int CHAIN = 0, PINS = 1, CROWD = 2;

class Camera : public ::testing::Test {
protected:
    void SetUp() override {
        fresh_world();
        ASSERT_EQ(box_pool_create(world().pool, BOX_POOL_SIZE), 1);
        world().player_box = box_create(world().pool, 2.0f, 5.0f, -3.0f, 0.0f, 0);
        ASSERT_EQ(world().player_box, 0);
        platform_input_override(true);
        frame({}, 0);
        frame({}, 0);  // previous and current both clear
    }
    void TearDown() override {
        platform_input_override(false);
        box_pool_free(world().pool);
    }

    // One frame's snapshot (these keys down, the wheel turned by notches), then the camera's
    // update.
    static void frame(std::initializer_list<int> keys, int32_t notches) {
        uint8_t state[256] = {};
        for (int k : keys) state[k] = KEY_DOWN_BIT;
        platform_input_set(state);
        platform_input_add_wheel(notches);
        read_keyboard(input);
        camera_orbit_update(world(), input);
    }
    static float eye_distance() {
        const Vec3 d = world().camera.eye - world().pool.boxes[world().player_box].centre;
        return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    }
};

// Each way of zooming from the same start, against the wheel's own notches: the keys of both
// keyboards are one notch a press (held, they do not go on), and the eye follows the distance.
TEST_F(Camera, WheelAndZoomKeysMoveTheEyeANotchAtATime) {
    struct Case {
        const char* name;
        std::vector<std::vector<int>> frames;  // keys down in each frame, no wheel
        int32_t same_as_notches;               // the wheel turn it equals
    } cases[] = {
        {"+ of the main keyboard", {{VK_OEM_PLUS}}, 1},
        {"+ of the keypad", {{VK_ADD}}, 1},
        {"- of the main keyboard", {{VK_OEM_MINUS}}, -1},
        {"- of the keypad", {{VK_SUBTRACT}}, -1},
        {"+ held for three frames", {{VK_OEM_PLUS}, {VK_OEM_PLUS}, {VK_OEM_PLUS}}, 1},
        {"+ pressed twice", {{VK_ADD}, {}, {VK_ADD}}, 2},
        {"+ and - together", {{VK_OEM_PLUS, VK_SUBTRACT}}, 0},
    };
    const float start = world().camera_distance;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world().camera_distance = start;
        frame({}, c.same_as_notches);
        const float by_wheel = world().camera_distance;
        world().camera_distance = start;
        for (const std::vector<int>& keys : c.frames) {
            uint8_t state[256] = {};
            for (int k : keys) state[k] = KEY_DOWN_BIT;
            platform_input_set(state);
            read_keyboard(input);
            camera_orbit_update(world(), input);
        }
        frame({}, 0);
        EXPECT_EQ(world().camera_distance, by_wheel);
        EXPECT_NEAR(eye_distance(), by_wheel, 1e-4f);
    }

    // Away from the user is nearer, toward the user farther; each notch is the same factor.
    world().camera_distance = start;
    frame({}, 1);
    const float one_in = world().camera_distance;
    EXPECT_LT(one_in, start);
    frame({}, 1);
    EXPECT_NEAR(world().camera_distance / one_in, one_in / start, 1e-6f);
    frame({}, -3);
    EXPECT_GT(world().camera_distance, start);
}

TEST_F(Camera, DistanceStaysWithinItsRange) {
    struct Case {
        const char* name;
        std::vector<int32_t> notches;  // one wheel turn a frame
        float distance;                // where it ends
    } cases[] = {
        {"far in at once", {1000}, CAMERA_DISTANCE_MIN},
        {"far out at once", {-1000}, CAMERA_DISTANCE_MAX},
        {"notch by notch in", std::vector<int32_t>(40, 1), CAMERA_DISTANCE_MIN},
        {"notch by notch out", std::vector<int32_t>(40, -1), CAMERA_DISTANCE_MAX},
        {"the script's widest turn", {-1000000}, CAMERA_DISTANCE_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world().camera_distance = CAMERA_DISTANCE;
        for (int32_t n : c.notches) frame({}, n);
        EXPECT_EQ(world().camera_distance, c.distance);
        EXPECT_NEAR(eye_distance(), c.distance, 1e-4f * c.distance);
    }
    // From the edge, one notch back leaves it.
    world().camera_distance = CAMERA_DISTANCE_MAX;
    frame({}, 1);
    EXPECT_LT(world().camera_distance, CAMERA_DISTANCE_MAX);
    EXPECT_GT(world().camera_distance, CAMERA_DISTANCE_MIN);
}

// Home gives back the scene's distance and angles after a zoom and a drag, on every scene; the
// chain and the pins keep today's orbit, the crowd starts farther out.
TEST_F(Camera, HomePutsTheScenesCameraBack) {
    for (int layout : {CHAIN, PINS, CROWD}) {
        SCOPED_TRACE(layout);
        build_scene_layout(world(), layout);
        frame({}, 0);
        const CameraState home = world().camera;
        const float home_distance = world().camera_distance;
        if (layout == CROWD)
            EXPECT_GT(home_distance, CAMERA_DISTANCE);
        else
            EXPECT_EQ(home_distance, CAMERA_DISTANCE);

        frame({}, -5);
        platform_input_set_cursor(100, 100);
        frame({VK_LBUTTON}, 0);
        platform_input_set_cursor(160, 130);
        frame({VK_LBUTTON}, 0);
        ASSERT_NE(world().camera.yaw, home.yaw);
        ASSERT_NE(world().camera_distance, home_distance);

        frame({VK_HOME}, 0);
        EXPECT_EQ(world().camera_distance, home_distance);
        EXPECT_EQ(world().camera.yaw, home.yaw);
        EXPECT_EQ(world().camera.pitch, home.pitch);
        EXPECT_EQ(world().camera.roll, home.roll);
        EXPECT_EQ(world().camera.eye.x, home.eye.x);
        EXPECT_EQ(world().camera.eye.y, home.eye.y);
        EXPECT_EQ(world().camera.eye.z, home.eye.z);
        // Home and a wheel turn in one frame: back home, then the turn.
        frame({}, 0);
        frame({VK_HOME}, 1);
        EXPECT_LT(world().camera_distance, home_distance);
    }
}

// Where a point lands in the picture: true when inside it and in front of the eye.
bool in_picture(const CameraState& camera, Vec3 p) {
    GfxMatrix view, projection, both;
    camera_matrices(camera, view, projection);
    matrix_multiply(&both, &view, &projection);
    const GfxVector eye_space = vector_transform_coord({p.x, p.y, p.z}, view);
    if (eye_space.z <= 0.0f) return false;
    const GfxVector q = vector_transform_coord({p.x, p.y, p.z}, both);
    return std::fabs(q.x) <= 1.0f && std::fabs(q.y) <= 1.0f;
}

// The crowd's scene opens on the whole crowd (each box's centre inside the picture, and no hill
// between the eye and it), which the chain's orbit distance does not show, for the default pool
// and a larger one.
TEST_F(Camera, TheCrowdStartsInThePicture) {
    // The shipped map, whose hills south of the plateau a camera too far out stands in.
    ASSERT_TRUE(terrain_load(world().terrain, "./data/test_map0.x", 8.0f));
    for (int32_t pool_size : {BOX_POOL_SIZE, 100}) {
        SCOPED_TRACE(pool_size);
        box_pool_free(world().pool);
        ASSERT_EQ(box_pool_create(world().pool, pool_size), 1);
        build_scene_layout(world(), CROWD);
        frame({}, 0);
        auto boxes_outside = [] {
            int outside = 0;
            for (int i = 0; i < world().pool.count; ++i)
                if (world().pool.boxes[i].in_use == 1 && !in_picture(world().camera, world().pool.boxes[i].centre))
                    ++outside;
            return outside;
        };
        EXPECT_EQ(boxes_outside(), 0);
        // The sight line to where each box will lie (the ground under its centre, the boxes start
        // in the air), a little above it and stopped short of it.
        auto boxes_behind_terrain = [] {
            int hidden = 0;
            const Vec3 eye = world().camera.eye;
            for (int i = 0; i < world().pool.count; ++i) {
                const Box& b = world().pool.boxes[i];
                if (b.in_use != 1) continue;
                Vec3 landing;
                if (terrain_query_segment(world().terrain, b.centre, b.centre - Vec3{0.0f, 50.0f, 0.0f}, nullptr,
                                          &landing) == 0) {
                    ++hidden;  // no ground under it
                    continue;
                }
                const Vec3 seen = landing + Vec3{0.0f, 0.3f, 0.0f};
                Vec3 hit;
                if (terrain_query_segment(world().terrain, eye, eye + 0.95f * (seen - eye), nullptr, &hit)) ++hidden;
            }
            return hidden;
        };
        EXPECT_EQ(boxes_behind_terrain(), 0);
        // Nor is the eye inside a hill (where the sight lines start under the ground).
        const Vec3 eye = world().camera.eye;
        Vec3 ground;
        EXPECT_EQ(terrain_query_segment(world().terrain, eye + Vec3{0.0f, 200.0f, 0.0f}, eye, nullptr, &ground), 0)
            << "the eye is under the ground at " << ground.y;
        world().camera_distance = CAMERA_DISTANCE;
        frame({}, 0);
        EXPECT_GT(boxes_outside(), 0) << "the chain's orbit shows the crowd already";
    }
}

}  // namespace
