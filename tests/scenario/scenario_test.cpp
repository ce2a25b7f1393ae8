#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/frame_pacing.h"
#include "app/input_read.h"
#include "app/map_check.h"
#include "physics/box.h"
#include "physics/box_step.h"
#include "platform/shell/keyboard.h"
#include "play/controls.h"
#include "play/layouts.h"
#include "terrain/terrain.h"
#include "fixtures/world.h"
#include "tests/scenario/world_fixture.h"

namespace {

constexpr uint32_t SEED = 20240611u;
constexpr int SETTLE_FRAMES = 150;
constexpr float STANDING = 0.9f;  // lowest-to-highest corner of a standing box is at least this
constexpr float LYING = 0.8f;     // and of a box lying on a face or an edge, less than this

class Scenario : public WorldTest {
protected:
    Box& box(int i) { return world->pool.boxes[i]; }

    // One right-button click: down for a frame, up for a frame.
    void click_throw() {
        key_down(VK_RBUTTON);
        world_frame(*world);
        key_up(VK_RBUTTON);
        world_frame(*world);
    }

    // A left-button drag by (dx, dy) pixels over three frames: press, move, release.
    void drag(int32_t dx, int32_t dy) {
        cursor_at(400, 300);
        key_down(VK_LBUTTON);
        world_frame(*world);
        cursor_at(400 + dx, 300 + dy);
        world_frame(*world);
        key_up(VK_LBUTTON);
        world_frame(*world);
    }
};

// The upright extent each layout row stands at, as the layout tables describe it.
float upright_extent(int layout, int row) {
    if (layout == 0 && (row == 9 || row == 10)) return 1.0f;
    return 1.2f;
}

class Settling : public Scenario, public ::testing::WithParamInterface<int> {};

TEST_P(Settling, EveryBoxComesToRestStandingWhereItWasDropped) {
    const int layout = GetParam();
    start(layout, SEED);
    std::vector<Vec3> dropped;
    for (int i = 0; i < world->pool.count; i++)
        if (box(i).in_use == 1) dropped.push_back(box(i).centre);
    ASSERT_EQ(world->player_box, 0);
    ASSERT_EQ(static_cast<int>(dropped.size()), layout == 0 ? 12 : 11);

    world_frames(*world, SETTLE_FRAMES);
    EXPECT_EQ(world->player_box, 0);
    EXPECT_EQ(live_box_count(*world), static_cast<int>(dropped.size()));
    for (int i = 0; i < static_cast<int>(dropped.size()); i++) {
        const Box& b = box(i);
        SCOPED_TRACE(::testing::Message() << "layout " << layout << " box " << i);
        // Squashed a little by gravity: 1.2 stands about 1.13 tall, 1.0 about 0.93.
        const float expect = upright_extent(layout, i) - 0.07f;
        EXPECT_NEAR(box_height(b), expect, 0.03f);
        EXPECT_LT(b.max_speed, RESTING_SPEED);
        EXPECT_NEAR(b.centre.x, dropped[i].x, 0.15f);
        EXPECT_NEAR(b.centre.z, dropped[i].z, 0.15f);
        // On the ground a little under the drop: 0.8 below the drop height for layout 0's
        // ground at 9.2, the same for layout 1's at 20.2, plus the box's half height.
        const float ground = layout == 0 ? 9.2f : 20.2f;
        EXPECT_NEAR(b.centre.y, ground + 0.5f * expect, 0.03f);
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, Settling, ::testing::Values(0, 1));

// Chain boxes (slots 1 to 11) lying after the throw; slots 1 to 5 are the straight run and the
// first box of the turn.
int chain_boxes_down(const World& world, int* straight_run_down) {
    int down = 0, straight = 0;
    for (int i = 1; i < 12; i++) {
        const bool lying = box_height(world.pool.boxes[i]) < LYING;
        down += lying;
        if (i <= 5) straight += lying;
    }
    if (straight_run_down) *straight_run_down = straight;
    return down;
}

TEST_F(Scenario, ThrowFromTheStartViewSetsOffTheChain) {
    // The thrown box's heading is the seed's draw, the same on every platform; this seed's
    // throw lands in the chain's path (many seeds' throws tumble beside it).
    constexpr uint32_t THROW_SEED = 5u;
    start(0, THROW_SEED);
    world_frames(*world, 100);
    for (int i = 1; i < 12; i++) ASSERT_GT(box_height(box(i)), STANDING) << "box " << i << " before the throw";
    click_throw();
    world_frames(*world, 300);
    int straight = 0;
    EXPECT_GE(chain_boxes_down(*world, &straight), 6) << "most of the chain lies";
    EXPECT_EQ(straight, 5);
    EXPECT_GT(box_height(box(0)), STANDING) << "the player's box is not part of the chain";
}

// Where the chain turns its boxes stand at 30 and 60 degrees, and whether the fall carries on
// round the turn depends on how the first box was hit: the thrown box's heading is a random
// whole degree. The straight run always goes; the rest goes in a fair share of throws.
TEST_F(Scenario, ChainRunsRoundItsTurnForAShareOfThrows) {
    int whole_chain = 0;
    for (int run = 0; run < 16; run++) {
        const uint32_t seed = 1 + static_cast<uint32_t>(run % 4);
        start(0, seed);
        world_frames(*world, 20 + 40 * (run / 4));  // thrown at different moments of the settling
        click_throw();
        world_frames(*world, 300);
        int straight = 0;
        const int down = chain_boxes_down(*world, &straight);
        EXPECT_GE(straight, 4) << "run " << run;
        whole_chain += down >= 10;
    }
    // Measured: 5 of these 16 throws lay the whole chain down; most others stop at the turn.
    EXPECT_GE(whole_chain, 3);
}

TEST_F(Scenario, AimedThrowKnocksDownThePins) {
    start(1, SEED);
    world_frames(*world, 100);
    // 40 pixels to the right turn the view from 160 to 180 degrees: straight at the apex.
    drag(40, 0);
    EXPECT_NEAR(world->camera.yaw, 180.0f * 3.141592f / 180.0f, 1e-5f);
    click_throw();
    world_frames(*world, 300);
    int down = 0;
    for (int i = 1; i < 11; i++) down += box_height(box(i)) < STANDING;
    EXPECT_GE(down, 5) << "pins knocked over";
}

class PoolFill : public Scenario, public ::testing::WithParamInterface<int> {};

TEST_P(PoolFill, ThrowsFillThePoolAndTheNextOneChangesNothing) {
    const int layout = GetParam();
    const int room = layout == 0 ? 13 : 14;
    start(layout, SEED);
    world_frames(*world, 20);
    for (int t = 0; t < room; t++) {
        click_throw();
        world_frames(*world, 8);  // let each box fly off before the next
    }
    ASSERT_EQ(live_box_count(*world), BOX_POOL_SIZE);

    // The same frames with and without a further click give the same pool.
    std::vector<Box> saved(world->pool.boxes, world->pool.boxes + world->pool.count);
    const int32_t frame = world->frame_number;
    const InputSnapshot saved_input = input;
    const CameraState saved_camera = world->camera;
    click_throw();
    world_frames(*world, 10);
    const std::vector<uint8_t> with_click = live_box_bytes(*world);

    std::memcpy(world->pool.boxes, saved.data(), sizeof(Box) * saved.size());
    world->frame_number = frame;
    input = saved_input;
    world->camera = saved_camera;
    world_frames(*world, 12);
    EXPECT_EQ(live_box_count(*world), BOX_POOL_SIZE);
    EXPECT_TRUE(with_click == live_box_bytes(*world));
}

INSTANTIATE_TEST_SUITE_P(Layouts, PoolFill, ::testing::Values(0, 1));

TEST_F(Scenario, Numpad0LiftsThePlayerBox) {
    start(0, SEED);
    world_frames(*world, 100);
    const float rest_y = box(0).centre.y;
    key_down(VK_NUMPAD0);
    world_frames(*world, 10);
    key_up(VK_NUMPAD0);
    EXPECT_GT(box(0).centre.y, rest_y + 1.0f);
    for (int i = 1; i < 12; i++) EXPECT_GT(box_height(box(i)), STANDING) << "box " << i;
}

// Each arrow held for a few frames turns the player's box as its steering row says: Up turns
// axis_front toward -axis_up (front corners down, back top up), Down the other way; Left turns
// axis_side toward -axis_up (side+ bottom down, side- top up), Right the other way. The layout
// boxes stand on their front face, so Up and Down topple them and Left and Right spin them.
TEST_F(Scenario, ArrowKeysTurnThePlayerBoxAsTheSteeringTableSays) {
    struct Case {
        int key;
        bool turns_front;  // else turns the side axis
        float sign;        // of the turned axis along the old axis_up
        bool topples;
    };
    const Case cases[] = {
        {VK_UP, true, -1.0f, true},
        {VK_DOWN, true, 1.0f, true},
        {VK_LEFT, false, -1.0f, false},
        {VK_RIGHT, false, 1.0f, false},
    };
    for (int layout : {0, 1}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << "layout " << layout << " key " << c.key);
            start(layout, SEED);
            world_frames(*world, 100);
            const Box before = box(0);
            key_down(c.key);
            world_frames(*world, 4);
            key_up(c.key);
            world_frames(*world, 150);
            const Box& after = box(0);
            const Vec3 turned = c.turns_front ? after.axis_front : after.axis_side;
            EXPECT_GT(c.sign * vec3_dot(turned, before.axis_up), 0.3f);
            EXPECT_EQ(box_height(after) < LYING, c.topples);
            EXPECT_LT(after.max_speed, RESTING_SPEED);
            for (int i = 1; i < live_box_count(*world); i++) EXPECT_GT(box_height(box(i)), STANDING) << "box " << i;
        }
    }
}

TEST_F(Scenario, InLayout0UpTipsThePlayerBoxTowardTheCameraAndDownTowardTheChain) {
    for (int key : {VK_UP, VK_DOWN}) {
        start(0, SEED);
        world_frames(*world, 100);
        const Vec3 start = box(0).centre;
        const Vec3 view = view_direction(world->camera);
        key_down(key);
        world_frames(*world, 4);
        key_up(key);
        world_frames(*world, 150);
        const float along_view = (box(0).centre.x - start.x) * view.x + (box(0).centre.z - start.z) * view.z;
        if (key == VK_UP) {
            EXPECT_LT(along_view, -0.4f);
        } else {
            EXPECT_GT(along_view, 0.4f);
        }
    }
}

// F1 / F2 throw the scene away and build it afresh. The box step rests a box on alternate frames
// by the parity of frame number plus slot, so the rebuilt scene repeats start-up frame for frame
// when rebuilt on an even frame, and on an odd one repeats a start-up whose first frame is odd.
TEST_F(Scenario, RebuildRepeatsTheStartUpWhateverCameBefore) {
    struct Case {
        int layout;
        int key;
        int frames_before;  // of play in the other layout, a throw and a drag among them
    };
    const Case cases[] = {{0, VK_F1, 38}, {0, VK_F1, 37}, {1, VK_F2, 64}, {1, VK_F2, 91}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "layout " << c.layout << " after " << c.frames_before);
        const int parity = c.frames_before % 2;
        start(c.layout, SEED);
        world->frame_number = parity;
        world_frames(*world, 80);
        const std::vector<uint8_t> reference = live_box_bytes(*world);
        const CameraState reference_camera = world->camera;

        start(1 - c.layout, SEED);
        world_frames(*world, 5);
        click_throw();
        drag(-30, 25);
        key_down(VK_UP);
        world_frames(*world, c.frames_before - 10);
        key_up(VK_UP);
        ASSERT_EQ(world->frame_number, c.frames_before);
        key_down(c.key);
        world_frame(*world);  // the rebuild happens at the start of this frame
        key_up(c.key);
        world_frames(*world, 79);
        EXPECT_EQ(world->player_box, 0);
        EXPECT_EQ(live_box_count(*world), c.layout == 0 ? 12 : 11);
        EXPECT_TRUE(live_box_bytes(*world) == reference);
        EXPECT_EQ(std::memcmp(&world->camera, &reference_camera, sizeof world->camera), 0);
    }
}

// The map report builds its own world: a run in progress keeps its boxes, camera, terrain and
// particles to the byte, and the report still covers every scene (the crowd's boxes included).
TEST_F(Scenario, MapCheckLeavesTheRunningWorldAlone) {
    start(0, SEED);
    world_frames(*world, 30);
    const std::vector<uint8_t> boxes = live_box_bytes(*world);
    const CameraState camera = world->camera;
    const int32_t player = world->player_box;
    std::unique_ptr<World> before(new World());
    std::memcpy(before->particles.slots, world->particles.slots, sizeof before->particles.slots);
    before->terrain.triangles = world->terrain.triangles;

    FILE* report = std::tmpfile();
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(run_map_check("./data/test_map0.x", 8.0f, report), 0);
    std::rewind(report);
    std::string text;
    char chunk[4096];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, report)) > 0;) text.append(chunk, n);
    std::fclose(report);

    EXPECT_NE(text.find("layout 1 box 10"), std::string::npos) << text;
    EXPECT_NE(text.find("layout 2 box 24"), std::string::npos) << text;
    EXPECT_TRUE(live_box_bytes(*world) == boxes);
    EXPECT_EQ(std::memcmp(&world->camera, &camera, sizeof camera), 0);
    EXPECT_EQ(world->player_box, player);
    EXPECT_EQ(world->terrain.loaded, 1);
    EXPECT_EQ(std::memcmp(before->particles.slots, world->particles.slots, sizeof before->particles.slots), 0);
    ASSERT_EQ(before->terrain.triangles.size(), world->terrain.triangles.size());
    EXPECT_EQ(std::memcmp(before->terrain.triangles.data(), world->terrain.triangles.data(),
                          sizeof(TerrainTriangle) * world->terrain.triangles.size()),
              0);
}

}  // namespace

// Corner sweeps on the shipped map that pass (within rounding) through an edge shared by two
// triangles, taken from long random runs where the corner sank below the ground for frames:
// the corner's step from its last position to the next, which the strict test of each
// triangle's own flat frame put just outside both. Each must be found crossing the ground, by
// the fast query and the plain one alike, near the shared edge's point.
TEST_F(Scenario, SweepsThroughASharedEdgeOfTheShippedMapCrossIt) {
    const World& w = start(0, 1);
    const struct {
        Vec3 from, to;
    } sweeps[] = {
        // The crease near (-3.9, 7.14, -28.0): a resting box's corner.
        {{-3.91765857f, 7.19728136f, -27.9807758f}, {-3.91326261f, 7.13841057f, -27.9748993f}},
    };
    for (const auto& s : sweeps) {
        int32_t t = -1, t_ref = -1;
        Vec3 hit{}, hit_ref{};
        ASSERT_EQ(terrain_query_segment(w.terrain, s.from, s.to, &t, &hit), 1) << s.from.x;
        ASSERT_EQ(terrain_query_segment_reference(w.terrain, s.from, s.to, &t_ref, &hit_ref), 1);
        EXPECT_EQ(t, t_ref);
        EXPECT_EQ(std::memcmp(&hit, &hit_ref, sizeof hit), 0);
        EXPECT_GT(w.terrain.face_normals[static_cast<size_t>(t)].y, 0.9f) << "the ground, not a wall";
        EXPECT_LE(hit.y, s.from.y);
        EXPECT_GE(hit.y, s.to.y);
    }
}
