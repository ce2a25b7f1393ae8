#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "app/input.h"
#include "physics/box.h"
#include "platform/sys/keyboard.h"
#include "play/controls.h"
#include "play/layouts.h"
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
        read_keyboard();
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
        read_keyboard();
        player_control_update(world());
        EXPECT_EQ(player().control, c.bits) << "case with " << c.keys.size() << " keys";
    }
}

TEST_F(Controls, Numpad0LiftsEveryFrameItIsHeld) {
    for (int frame = 1; frame <= 3; frame++) {
        snapshot({VK_NUMPAD0});
        player_control_update(world());
    }
    EXPECT_FLOAT_EQ(player().impulse.y, 0.3f);
    snapshot({});
    player_control_update(world());
    EXPECT_FLOAT_EQ(player().impulse.y, 0.3f);
    EXPECT_EQ(player().impulse.x, 0.0f);
    EXPECT_EQ(player().impulse.z, 0.0f);
}

TEST_F(Controls, RightButtonThrowsOneBoxPerPress) {
    world().camera.yaw = 30.0f * 3.141592f / 180.0f;
    world().camera.pitch = -20.0f * 3.141592f / 180.0f;
    const Vec3 d = view_direction(world().camera);
    const Vec3 c = player().centre;

    snapshot({VK_RBUTTON});
    player_control_update(world());
    ASSERT_EQ(live_boxes(), 2);
    const Box& thrown = world().pool.boxes[1];
    EXPECT_FLOAT_EQ(thrown.centre.x, c.x + 1.5f * d.x);
    EXPECT_FLOAT_EQ(thrown.centre.y, c.y + 1.5f * d.y + 0.8f);
    EXPECT_FLOAT_EQ(thrown.centre.z, c.z + 1.5f * d.z);
    EXPECT_FLOAT_EQ(thrown.impulse.x, 0.8f * d.x);
    EXPECT_FLOAT_EQ(thrown.impulse.y, 0.8f * d.y + 0.5f);
    EXPECT_FLOAT_EQ(thrown.impulse.z, 0.8f * d.z);
    // Lying flat, heading a whole number of degrees.
    EXPECT_EQ(thrown.axis_up.y, 1.0f);
    float degrees = std::atan2(thrown.axis_front.x, thrown.axis_front.z) * 180.0f / 3.141592f;
    if (degrees < 0.0f) degrees += 360.0f;
    EXPECT_NEAR(degrees, std::round(degrees), 1e-3f);

    // Held: no further boxes. Released and pressed again: one more.
    for (int frame = 0; frame < 5; frame++) {
        snapshot({VK_RBUTTON});
        player_control_update(world());
    }
    EXPECT_EQ(live_boxes(), 2);
    snapshot({});
    snapshot({VK_RBUTTON});
    player_control_update(world());
    EXPECT_EQ(live_boxes(), 3);
}

TEST_F(Controls, ThrowHeadingComesFromRandModulo360) {
    for (unsigned seed : {1u, 7u, 12345u}) {
        box_pool_clear(world().pool);
        world().player_box = box_create(world().pool, 0.0f, 5.0f, 0.0f, 0.0f, 0);
        std::srand(seed);
        const float heading = static_cast<float>(std::rand() % 360) * 0.017453289f;
        std::srand(seed);
        throw_box(world());
        const Box& thrown = world().pool.boxes[1];
        ASSERT_EQ(thrown.in_use, 1);
        EXPECT_FLOAT_EQ(thrown.axis_front.x, std::sin(heading)) << "seed " << seed;
        EXPECT_FLOAT_EQ(thrown.axis_front.z, std::cos(heading)) << "seed " << seed;
    }
}

TEST_F(Controls, ThrowIntoAFullPoolChangesNothing) {
    while (box_create(world().pool, 0.0f, 0.0f, 0.0f, 0.0f, 0) != -1) {
    }
    std::vector<Box> before(world().pool.boxes, world().pool.boxes + world().pool.count);
    snapshot({VK_RBUTTON});
    player_control_update(world());
    EXPECT_EQ(std::memcmp(before.data(), world().pool.boxes, sizeof(Box) * before.size()), 0);
}

TEST_F(Controls, DragTurnsFromTheSecondFrameOfAPress) {
    // The cursor's last recorded position is far away: the first frame only records.
    world().drag_last_x = 500;
    world().drag_last_y = -400;
    platform_input_set_cursor(100, 300);
    platform_input_set_key(VK_LBUTTON, true);
    read_keyboard();
    camera_orbit_update(world());
    EXPECT_EQ(world().camera.yaw, 0.0f);
    EXPECT_EQ(world().camera.pitch, 0.0f);
    EXPECT_EQ(world().drag_last_x, 100);
    EXPECT_EQ(world().drag_last_y, 300);

    // Held: 180 pixels up raises the view by a quarter turn, 40 right turns it 20 degrees right.
    platform_input_set_cursor(140, 120);
    read_keyboard();
    camera_orbit_update(world());
    EXPECT_NEAR(world().camera.pitch, 1.5707959f, 2e-7f);
    EXPECT_FLOAT_EQ(world().camera.yaw, 40.0f * 0.008726644f);
    EXPECT_EQ(world().drag_last_x, 140);
    EXPECT_EQ(world().drag_last_y, 120);

    // No limit: further up turns the view over the top.
    platform_input_set_cursor(140, -60);
    read_keyboard();
    camera_orbit_update(world());
    EXPECT_NEAR(world().camera.pitch, 3.1415918f, 1e-6f);

    // Released: the cursor moves, nothing turns, the last drag position stays.
    platform_input_set_key(VK_LBUTTON, false);
    platform_input_set_cursor(0, 0);
    read_keyboard();
    const float yaw = world().camera.yaw, pitch = world().camera.pitch;
    camera_orbit_update(world());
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
        camera_orbit_update(world());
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
    player_control_update(world());
    camera_orbit_update(world());
    EXPECT_EQ(world().camera.eye.x, 1.0f);
    EXPECT_EQ(world().pool.count, 0);
}

}  // namespace
