#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "app/input_read.h"
#include "physics/box.h"
#include "physics/box_step.h"
#include "platform/shell/keyboard.h"
#include "play/controls.h"
#include "play/layouts.h"
#include "terrain/terrain.h"
#include "tests/physics/physics_fixture.h"
#include "tests/support/test_world.h"

namespace {

// The player's controls with a pool of 25 and the player's box placed by hand; keys and cursor
// come through the platform's input override and the frame's keyboard snapshot.
class Controls : public ::testing::Test {
protected:
    void SetUp() override {
        fresh_world();
        ASSERT_EQ(box_pool_create(world().pool, BOX_POOL_SIZE), 1);
        world().player_box = box_create(world().pool, 2.0f, 5.0f, -3.0f, 0.0f, 0);
        ASSERT_EQ(world().player_box, 0);
        world().camera = {};
        world().drag_last_x = 0;
        world().drag_last_y = 0;
        platform_input_override(true);
        snapshot({});
        snapshot({});  // previous and current both clear
    }
    void TearDown() override {
        platform_input_override(false);
        box_pool_free(world().pool);
    }

    // One frame's keyboard snapshot with exactly these keys down.
    static void snapshot(std::initializer_list<int> keys) {
        uint8_t state[256] = {};
        for (int k : keys) state[k] = KEY_DOWN_BIT;
        platform_input_set(state);
        read_keyboard(input);
    }
    static Box& player() { return world().pool.boxes[world().player_box]; }
    static int live_boxes() {
        int n = 0;
        for (int i = 0; i < world().pool.count; i++) n += world().pool.boxes[i].in_use == 1;
        return n;
    }
};

TEST_F(Controls, ArrowKeysSetSteeringBitsForOneFrame) {
    struct Case {
        std::vector<int> keys;
        uint16_t bits;
    };
    const Case cases[] = {
        {{}, 0},
        {{VK_UP, VK_RIGHT}, 9},
        {{VK_UP, VK_DOWN}, CONTROL_UP | CONTROL_DOWN},
        {{VK_LEFT}, CONTROL_LEFT},
        {{VK_UP, VK_DOWN, VK_LEFT, VK_RIGHT}, 15},
        {{VK_SHIFT, VK_F1}, 0},
    };
    for (const Case& c : cases) {
        player().control = 0xFFFF;  // whatever the last frame left is replaced
        uint8_t state[256] = {};
        for (int k : c.keys) state[k] = KEY_DOWN_BIT;
        platform_input_set(state);
        read_keyboard(input);
        player_control_update(world(), input);
        EXPECT_EQ(player().control, c.bits) << "case with " << c.keys.size() << " keys";
    }
}

// Numpad 0 and Space lift alike (Space for keyboards without a keypad), and together no more
// than one of them.
TEST_F(Controls, Numpad0AndSpaceLiftEveryFrameTheyAreHeld) {
    const std::vector<int> ways[] = {{VK_NUMPAD0}, {VK_SPACE}, {VK_NUMPAD0, VK_SPACE}};
    for (const std::vector<int>& keys : ways) {
        SCOPED_TRACE(keys.size() == 2 ? "both" : keys[0] == VK_SPACE ? "space" : "numpad 0");
        player().impulse = {};
        uint8_t state[256] = {};
        for (int k : keys) state[k] = KEY_DOWN_BIT;
        for (int frame = 1; frame <= 3; frame++) {
            platform_input_set(state);
            read_keyboard(input);
            player_control_update(world(), input);
        }
        EXPECT_FLOAT_EQ(player().impulse.y, 0.3f);
        snapshot({});
        player_control_update(world(), input);
        EXPECT_FLOAT_EQ(player().impulse.y, 0.3f);
        EXPECT_EQ(player().impulse.x, 0.0f);
        EXPECT_EQ(player().impulse.z, 0.0f);
    }
}

// Angle in degrees from the level plane up to v (negative below).
float elevation_deg(Vec3 v) { return std::atan2(v.y, std::hypot(v.x, v.z)) * 180.0f / 3.141592f; }

// How far (in degrees, 0..180) the level part of v turns from the level part of the view.
float off_view_deg(Vec3 v, Vec3 view) {
    const float a = std::atan2(v.x, v.z) - std::atan2(view.x, view.z);
    return std::fabs(std::remainder(a, 2.0f * 3.141592f)) * 180.0f / 3.141592f;
}

// The heading of a box lying flat, in degrees 0..360 from +z toward +x.
float heading_deg(const Box& b) {
    float degrees = std::atan2(b.axis_front.x, b.axis_front.z) * 180.0f / 3.141592f;
    if (degrees < 0.0f) degrees += 360.0f;
    return degrees;
}

// Whatever way the view points, a throw puts a new box ahead of the player's box along the
// view's level direction and above the line of sight, and sends it further that way, rising
// above the line of sight (so a throw looking down still clears the ground in front).
TEST_F(Controls, RightButtonThrowsAlongTheView) {
    struct Case {
        float yaw_deg, pitch_deg;
    };
    const Case cases[] = {{30, -20}, {0, 0}, {-120, 10}, {200, -45}, {95, -5}};
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "yaw " << k.yaw_deg << " pitch " << k.pitch_deg);
        box_pool_clear(world().pool);
        world().player_box = box_create(world().pool, 2.0f, 5.0f, -3.0f, 0.0f, 0);
        world().camera.yaw = k.yaw_deg * 3.141592f / 180.0f;
        world().camera.pitch = k.pitch_deg * 3.141592f / 180.0f;
        const Vec3 view = view_direction(world().camera);
        const Vec3 c = player().centre;

        snapshot({});
        snapshot({VK_RBUTTON});
        player_control_update(world(), input);
        ASSERT_EQ(live_boxes(), 2);
        const Box& thrown = world().pool.boxes[1];
        const Vec3 offset = thrown.centre - c;
        EXPECT_LT(off_view_deg(offset, view), 0.01f);
        EXPECT_GT(std::hypot(offset.x, offset.z), 0.5f);
        EXPECT_GT(elevation_deg(offset), k.pitch_deg + 10.0f) << "starts above the line of sight";
        EXPECT_LT(off_view_deg(thrown.impulse, view), 0.01f) << "sent along the view";
        EXPECT_GT(std::hypot(thrown.impulse.x, thrown.impulse.z), 0.1f);
        EXPECT_GT(elevation_deg(thrown.impulse), k.pitch_deg + 10.0f) << "rising above the line of sight";
        // Lying flat, heading a whole number of degrees.
        EXPECT_EQ(thrown.axis_up.y, 1.0f);
        EXPECT_NEAR(heading_deg(thrown), std::round(heading_deg(thrown)), 1e-3f);
        // The player's box is left as it was.
        EXPECT_EQ(player().centre.x, c.x);
        EXPECT_EQ(player().impulse.x, 0.0f);
    }
}

// Worked by hand for level and 30-degree-down views (sin 30 = 0.5, cos 30 = 0.8660254): the new
// box starts 1.5 along the view and 0.8 up from the player's box, launched at 0.8 per step
// along the view plus 0.5 upward.
TEST_F(Controls, ThrowStartsWhereTheControlsSay) {
    struct Case {
        float yaw_deg, pitch_deg;
        Vec3 offset, launch;
    };
    const Case cases[] = {
        {0, 0, {0, 0.8f, 1.5f}, {0, 0.5f, 0.8f}},
        {90, 0, {1.5f, 0.8f, 0}, {0.8f, 0.5f, 0}},
        {180, -30, {0, 0.8f - 0.75f, -1.2990381f}, {0, 0.5f - 0.4f, -0.6928203f}},
        {-90, -30, {-1.2990381f, 0.8f - 0.75f, 0}, {-0.6928203f, 0.5f - 0.4f, 0}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "yaw " << k.yaw_deg << " pitch " << k.pitch_deg);
        box_pool_clear(world().pool);
        world().player_box = box_create(world().pool, 2.0f, 5.0f, -3.0f, 0.0f, 0);
        world().camera.yaw = k.yaw_deg * 3.141592653589793f / 180.0f;
        world().camera.pitch = k.pitch_deg * 3.141592653589793f / 180.0f;
        throw_box(world());
        const Box& thrown = world().pool.boxes[1];
        ASSERT_EQ(thrown.in_use, 1);
        EXPECT_NEAR(thrown.centre.x, 2.0f + k.offset.x, 1e-5f);
        EXPECT_NEAR(thrown.centre.y, 5.0f + k.offset.y, 1e-5f);
        EXPECT_NEAR(thrown.centre.z, -3.0f + k.offset.z, 1e-5f);
        EXPECT_NEAR(thrown.impulse.x, k.launch.x, 1e-6f);
        EXPECT_NEAR(thrown.impulse.y, k.launch.y, 1e-6f);
        EXPECT_NEAR(thrown.impulse.z, k.launch.z, 1e-6f);
    }
}

TEST_F(Controls, RightButtonThrowsOneBoxPerPress) {
    snapshot({VK_RBUTTON});
    player_control_update(world(), input);
    EXPECT_EQ(live_boxes(), 2);
    // Held: no further boxes. Released and pressed again: one more.
    for (int frame = 0; frame < 5; frame++) {
        snapshot({VK_RBUTTON});
        player_control_update(world(), input);
    }
    EXPECT_EQ(live_boxes(), 2);
    snapshot({});
    snapshot({VK_RBUTTON});
    player_control_update(world(), input);
    EXPECT_EQ(live_boxes(), 3);
}

// A throw's heading is a whole degree drawn from the world's generator, one draw per throw:
// the same seed throws the same way, other seeds turn the box every way round.
TEST_F(Controls, ThrowHeadingsAreWholeDegreesFromOneDrawEach) {
    auto throw_one = []() {
        box_pool_clear(world().pool);
        world().player_box = box_create(world().pool, 0.0f, 5.0f, 0.0f, 0.0f, 0);
        throw_box(world());
        return world().pool.boxes[1];
    };
    for (unsigned seed : {1u, 7u, 12345u}) {
        random_seed(world().random, seed);
        Random expected = world().random;
        const Box thrown = throw_one();
        ASSERT_EQ(thrown.in_use, 1);
        // The heading is that draw's whole degrees, and the generator has moved on by one draw.
        const int degrees = random_draw(expected) % 360;
        EXPECT_NEAR(heading_deg(thrown), static_cast<float>(degrees), 1e-3f) << "seed " << seed;
        EXPECT_EQ(world().random.state, expected.state) << "seed " << seed;
        // The same seed throws the same way.
        random_seed(world().random, seed);
        const Box again = throw_one();
        EXPECT_EQ(std::memcmp(&thrown.axis_front, &again.axis_front, sizeof(Vec3)), 0) << "seed " << seed;
    }
    // Throw after throw: whole degrees all round the circle.
    random_seed(world().random, 99);
    int sectors[8] = {};
    std::vector<int> seen;
    for (int n = 0; n < 200; n++) {
        const Box thrown = throw_one();
        ASSERT_EQ(thrown.in_use, 1);
        const float h = heading_deg(thrown);
        ASSERT_NEAR(h, std::round(h), 1e-3f) << "throw " << n;
        const int whole = static_cast<int>(std::round(h)) % 360;
        sectors[whole / 45]++;
        if (std::find(seen.begin(), seen.end(), whole) == seen.end()) seen.push_back(whole);
    }
    for (int s = 0; s < 8; s++) EXPECT_GT(sectors[s], 5) << "headings " << 45 * s << " to " << 45 * s + 45;
    EXPECT_GT(seen.size(), 100u);  // about 150 distinct of 200 uniform draws
}

// On level ground, thrown from a box lying on it: the box flies away from the camera and comes
// to rest on the ground in front of the player's box, along the view, whichever way it looks.
class ControlsOnGround : public Controls {
protected:
    void SetUp() override {
        Controls::SetUp();
        const std::vector<TerrainTriangle> ground = physics_test::level_ground(40.0f, 0.0f);
        ASSERT_EQ(terrain_load_triangles(world().terrain, ground.data(), static_cast<int>(ground.size())), 1);
    }
    void TearDown() override {
        terrain_release(world().terrain);
        Controls::TearDown();
    }
};

TEST_F(ControlsOnGround, ThrownBoxLandsInFrontAlongTheView) {
    for (float yaw_deg : {0.0f, 75.0f, -140.0f}) {
        SCOPED_TRACE(::testing::Message() << "yaw " << yaw_deg);
        box_pool_clear(world().pool);
        world().player_box = box_create(world().pool, 0.0f, 0.25f, 0.0f, 0.0f, 0);
        world().camera.yaw = yaw_deg * 3.141592f / 180.0f;
        world().camera.pitch = -20.0f * 3.141592f / 180.0f;
        camera_orbit_update(world(), input);
        const Vec3 view = view_direction(world().camera), eye = world().camera.eye;
        std::srand(3);
        snapshot({});
        snapshot({VK_RBUTTON});
        player_control_update(world(), input);
        ASSERT_EQ(live_boxes(), 2);

        float last_distance = 0.0f;
        for (int frame = 0; frame < 300; frame++) {
            boxes_step(world().pool, world().terrain, frame, nullptr);
            const Vec3 from_eye = world().pool.boxes[1].centre - eye;
            const float distance = std::hypot(from_eye.x, from_eye.z);
            if (frame < 20) {  // in flight
                EXPECT_GT(distance, last_distance) << "frame " << frame;
            }
            last_distance = distance;
        }
        const Box& thrown = world().pool.boxes[1];
        const Vec3 c = player().centre;
        EXPECT_LT(thrown.max_speed, RESTING_SPEED) << "at rest";
        EXPECT_LT(physics_test::vertical_extent(thrown), 0.6f) << "lying on the ground";
        EXPECT_LT(thrown.centre.y, 0.5f);
        const Vec3 landed = thrown.centre - c;
        const float ahead = landed.x * view.x + landed.z * view.z;
        const float across = std::fabs(landed.x * view.z - landed.z * view.x);
        EXPECT_GT(ahead, 1.5f) << "in front of the player's box";
        EXPECT_LT(across, 0.3f * ahead) << "along the view";
        EXPECT_LT(physics_test::horizontal_distance(c, Vec3{0, 0, 0}), 0.05f) << "the player's box stays";
    }
}

// A throw into a full pool changes no box and says so (for the message of the frame); a throw
// with room does not, nor does a frame without a throw into a full pool.
TEST_F(Controls, ThrowIntoAFullPoolChangesNothingAndSaysSo) {
    snapshot({VK_RBUTTON});
    EXPECT_FALSE(player_control_update(world(), input));
    snapshot({});
    while (box_create(world().pool, 0.0f, 0.0f, 0.0f, 0.0f, 0) != -1) {
    }
    EXPECT_FALSE(player_control_update(world(), input));
    std::vector<Box> before(world().pool.boxes, world().pool.boxes + world().pool.count);
    snapshot({VK_RBUTTON});
    EXPECT_TRUE(player_control_update(world(), input));
    EXPECT_EQ(std::memcmp(before.data(), world().pool.boxes, sizeof(Box) * before.size()), 0);
    EXPECT_EQ(throw_box(world()), ThrowResult::pool_full);
}

TEST_F(Controls, DragTurnsFromTheSecondFrameOfAPress) {
    // The cursor's last recorded position is far away: the first frame only records.
    world().drag_last_x = 500;
    world().drag_last_y = -400;
    platform_input_set_cursor(100, 300);
    platform_input_set_key(VK_LBUTTON, true);
    read_keyboard(input);
    camera_orbit_update(world(), input);
    EXPECT_EQ(world().camera.yaw, 0.0f);
    EXPECT_EQ(world().camera.pitch, 0.0f);
    EXPECT_EQ(world().drag_last_x, 100);
    EXPECT_EQ(world().drag_last_y, 300);

    // Held: 180 pixels up raises the view by a quarter turn, 40 right turns it 20 degrees right.
    platform_input_set_cursor(140, 120);
    read_keyboard(input);
    camera_orbit_update(world(), input);
    EXPECT_NEAR(world().camera.pitch, 1.5707959f, 2e-7f);
    EXPECT_FLOAT_EQ(world().camera.yaw, 40.0f * 0.008726644f);
    EXPECT_EQ(world().drag_last_x, 140);
    EXPECT_EQ(world().drag_last_y, 120);

    // No limit: further up turns the view over the top.
    platform_input_set_cursor(140, -60);
    read_keyboard(input);
    camera_orbit_update(world(), input);
    EXPECT_NEAR(world().camera.pitch, 3.1415918f, 1e-6f);

    // Released: the cursor moves, nothing turns, the last drag position stays.
    platform_input_set_key(VK_LBUTTON, false);
    platform_input_set_cursor(0, 0);
    read_keyboard(input);
    const float yaw = world().camera.yaw, pitch = world().camera.pitch;
    camera_orbit_update(world(), input);
    EXPECT_EQ(world().camera.yaw, yaw);
    EXPECT_EQ(world().camera.pitch, pitch);
    EXPECT_EQ(world().drag_last_x, 140);
}

TEST_F(Controls, EyeSitsBehindThePlayerBoxAlongTheView) {
    struct Case {
        float yaw, pitch;
        Vec3 offset;  // eye - player box centre
    };
    const float deg = 3.141592f / 180.0f;
    const Case cases[] = {
        {0.0f, 0.0f, {0.0f, 0.0f, -2.8f}},
        {0.0f, -30.0f * deg, {0.0f, 1.4f, -2.4248711f}},
        {90.0f * deg, 0.0f, {-2.8f, 0.0f, 0.0f}},
        {0.0f, 90.0f * deg, {0.0f, -2.8f, 0.0f}},
    };
    const Vec3 c = player().centre;
    for (const Case& k : cases) {
        world().camera.yaw = k.yaw;
        world().camera.pitch = k.pitch;
        camera_orbit_update(world(), input);
        SCOPED_TRACE(::testing::Message() << "yaw " << k.yaw << " pitch " << k.pitch);
        EXPECT_NEAR(world().camera.eye.x - c.x, k.offset.x, 1e-5f);
        EXPECT_NEAR(world().camera.eye.y - c.y, k.offset.y, 1e-5f);
        EXPECT_NEAR(world().camera.eye.z - c.z, k.offset.z, 1e-5f);
        // The box centre is on the line of sight.
        const Vec3 d = view_direction(world().camera);
        EXPECT_NEAR(c.x - world().camera.eye.x, 2.8f * d.x, 1e-5f);
        EXPECT_NEAR(c.y - world().camera.eye.y, 2.8f * d.y, 1e-5f);
        EXPECT_NEAR(c.z - world().camera.eye.z, 2.8f * d.z, 1e-5f);
    }
}

TEST_F(Controls, NothingHappensWithoutAPlayerBox) {
    box_pool_free(world().pool);
    world().camera.eye = {1.0f, 2.0f, 3.0f};
    snapshot({VK_UP, VK_NUMPAD0, VK_RBUTTON});
    player_control_update(world(), input);
    camera_orbit_update(world(), input);
    EXPECT_EQ(world().camera.eye.x, 1.0f);
    EXPECT_EQ(world().pool.count, 0);
}

}  // namespace
