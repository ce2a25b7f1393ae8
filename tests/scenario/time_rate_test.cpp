// Slow and fast motion on the shipped world: a run at any rate passes through the states of the
// normal run, byte for byte, with the input of each drawn frame acting on its first simulated
// frame; and the other keys that act on the world (Space's lift, a throw into a full pool).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "app/frame.h"
#include "fixtures/world.h"
#include "platform/shell/keyboard.h"
#include "play/controls.h"
#include "tests/scenario/world_fixture.h"

namespace {

constexpr uint32_t SEED = 4711u;

// What a run does to the keys, in frames of its own (drawn frames for a run at another rate).
struct Input {
    int throw_at;           // the right button tapped before this frame's snapshot
    int steer_from, steer_to;  // the up arrow held from the first of these frames to before the second
};

void apply(const Input& in, int frame) {
    if (frame == in.throw_at) {
        key_down(VK_RBUTTON);
        key_up(VK_RBUTTON);
    }
    if (frame == in.steer_from) key_down(VK_UP);
    if (frame == in.steer_to) key_up(VK_UP);
}

class TimeRate : public WorldTest {
protected:
    // The live boxes after each of count frames at the normal rate.
    std::vector<std::vector<uint8_t>> normal_run(int layout, const Input& in, int count) {
        World& w = start(layout, SEED);
        std::vector<std::vector<uint8_t>> states;
        for (int frame = 0; frame < count; ++frame) {
            apply(in, frame);
            world_frame(w);
            states.push_back(live_box_bytes(w));
        }
        return states;
    }
};

// Fast: k simulated frames a drawn frame, the input of drawn frame d acting at simulated frame
// k d (a held key held through all k). Slow: one simulated frame every k-th drawn frame, input
// given in those frames, and a tap in a frame between them (acting at the next simulated one).
TEST_F(TimeRate, EveryRatePassesThroughTheNormalRunsStates) {
    struct Case {
        int layout;
        int32_t rate;  // simulated frames per drawn frame, as a power of two
    } cases[] = {{0, 1}, {0, 2}, {1, 2}, {2, 2}, {0, -1}, {0, -2}, {1, -2}};
    constexpr int SIMULATED = 96;  // the normal run's frames
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "layout " << c.layout << " rate 2^" << c.rate);
        const int k = 1 << (c.rate < 0 ? -c.rate : c.rate);
        // In simulated frames: a throw at 24 (for slow motion tapped a frame after the 23rd's
        // drawn frame), the arrow held from 32 to 56.
        const Input normal = {24, 32, 56};
        const Input drawn = c.rate > 0 ? Input{24 / k, 32 / k, 56 / k} : Input{23 * k + 1, 32 * k, 56 * k};
        const auto expected = normal_run(c.layout, normal, SIMULATED);
        keys_clear();

        World& w = start(c.layout, SEED);
        const int placed = live_box_count(w);
        w.time_rate = c.rate;
        const int drawn_frames = c.rate > 0 ? SIMULATED / k : (SIMULATED - 1) * k + 1;
        int mismatches = 0;
        for (int frame = 0; frame < drawn_frames; ++frame) {
            apply(drawn, frame);
            world_frame(w);
            // Simulated so far: k per drawn frame fast; slow, one at each k-th drawn frame from 0.
            const int simulated = c.rate > 0 ? k * (frame + 1) : frame / k + 1;
            if (live_box_bytes(w) != expected[static_cast<size_t>(simulated - 1)] && ++mismatches <= 3)
                ADD_FAILURE() << "drawn frame " << frame << " differs from simulated frame " << simulated - 1;
        }
        EXPECT_EQ(mismatches, 0);
        // The throw took place (the states would agree trivially without it).
        EXPECT_EQ(live_box_count(w), c.layout == 2 ? BOX_POOL_SIZE : placed + 1);
        keys_clear();
    }
}

// In slow motion the camera answers in every drawn frame, once per press: a zoom key tapped in
// a frame that simulates nothing zooms there, and not again in the next simulated frame.
TEST_F(TimeRate, SlowMotionZoomsOncePerPress) {
    World& w = start(0, SEED);
    w.time_rate = -2;
    world_frame(w);  // simulates; the next three wait
    key_down(VK_ADD);
    key_up(VK_ADD);
    world_frame(w);
    const float one_notch = camera_zoomed_distance(CAMERA_DISTANCE, 1);
    EXPECT_EQ(w.camera_distance, one_notch);
    world_frames(w, 4);  // through the next simulated frame
    EXPECT_EQ(w.camera_distance, one_notch);
}

// Space lifts the player's box exactly as Numpad 0 does; without either it stays down.
TEST_F(TimeRate, SpaceLiftsAsNumpad0Does) {
    std::vector<uint8_t> lifted[2];
    float height[3] = {};
    const int keys[] = {VK_NUMPAD0, VK_SPACE, 0};
    for (int i = 0; i < 3; ++i) {
        World& w = start(0, SEED);
        world_frames(w, 10);
        if (keys[i] != 0) key_down(keys[i]);
        world_frames(w, 20);
        keys_clear();
        world_frames(w, 5);
        if (i < 2) lifted[i] = live_box_bytes(w);
        height[i] = w.pool.boxes[w.player_box].centre.y;
    }
    EXPECT_EQ(lifted[0], lifted[1]);
    EXPECT_GT(height[0], height[2] + 0.5f);
}

// A throw into a full pool changes nothing in the world (the run goes on as without the throw,
// but for the generator's draw of its heading, taken as before) and leaves its message.
TEST_F(TimeRate, AThrowIntoAFullPoolChangesNothingButTheMessage) {
    // The chain is twelve boxes: a pool of twelve is full.
    constexpr int32_t FULL = 12;
    World& quiet = start(0, SEED, FULL);
    ASSERT_EQ(live_box_count(quiet), FULL);
    world_frames(quiet, 40);
    const std::vector<uint8_t> expected = live_box_bytes(quiet);

    World& w = start(0, SEED, FULL);
    world_frames(w, 20);
    EXPECT_EQ(frame_view(w).message, nullptr);
    key_down(VK_RBUTTON);
    world_frame(w);
    key_up(VK_RBUTTON);
    ASSERT_NE(frame_view(w).message, nullptr);
    EXPECT_STREQ(frame_view(w).message, "pool full (12 boxes)");
    world_frames(w, 19);
    EXPECT_EQ(live_box_bytes(w), expected);
    world_frames(w, MESSAGE_FRAMES - 20);
    EXPECT_NE(frame_view(w).message, nullptr);
    world_frame(w);
    EXPECT_EQ(frame_view(w).message, nullptr);
}

}  // namespace
