// The soak's own parts: the ground test on a terrain built here (hills, and a roof facing
// down over part of them), the finite test on boxes spoiled one field at a time, and the input
// generator, which must press every key and button of the table of controls.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/control_table.h"
#include "core/frame_clock.h"
#include "fixtures/heightfield.h"
#include "physics/box.h"
#include "platform/shell/keyboard.h"
#include "play/world.h"
#include "tools/soak/soak_checks.h"
#include "tools/soak/soak_input.h"

namespace {

// The roof: a square 4 x 4 centred on (0, 0), ROOF_HEIGHT above the ground's highest point
// there, wound to face down. Its diagonal, like some of the heightfield's, lies on x + z = 0:
// the points tested stay off it (a segment exactly along a shared edge meets neither
// triangle).
constexpr float ROOF_HEIGHT = 3.0f;

struct GroundFixture : ::testing::Test {
    WorldPtr world = world_create();
    SoakGround ground;
    float roof_y = 0.0f;

    void SetUp() override {
        ASSERT_NE(world, nullptr);
        std::vector<TerrainTriangle> tris = heightfield_triangles();
        float highest = -1e9f;
        for (float x = -2.0f; x <= 2.0f; x += 0.25f)
            for (float z = -2.0f; z <= 2.0f; z += 0.25f) highest = std::fmax(highest, heightfield_height(x, z));
        roof_y = highest + ROOF_HEIGHT;
        const Vec3 a = {-2, roof_y, -2}, b = {2, roof_y, -2}, c = {-2, roof_y, 2}, d = {2, roof_y, 2};
        // The heightfield's up-facing order is (v00, v01, v10); reversed here.
        tris.push_back(TerrainTriangle{{a, b, c}});
        tris.push_back(TerrainTriangle{{b, d, c}});
        ASSERT_EQ(terrain_load_triangles(world->terrain, tris.data(), static_cast<int>(tris.size())), 1);
        ASSERT_LT(world->terrain.face_normals.back().y, 0.0f);
        ASSERT_TRUE(soak_ground_prepare(ground, world->terrain));
    }

    Vec3 on_ground(float x, float z, float above) const { return {x, heightfield_height(x, z) + above, z}; }
};

TEST_F(GroundFixture, DepthBelowTheGroundAboveAPoint) {
    constexpr float tolerance = 0.05f;
    // Below a surface by `down` straight down: the nearest surface is no farther, and on these
    // gentle hills not much nearer.
    struct Case {
        const char* what;
        Vec3 p;
        float down;  // 0: not below
    };
    const Case cases[] = {
        {"resting on open ground", on_ground(10.3f, -7.1f, 0.2f), 0.0f},
        {"within the tolerance", on_ground(10.3f, -7.1f, -0.02f), 0.0f},
        {"sunk into open ground", on_ground(10.3f, -7.1f, -0.7f), 0.7f},
        {"far below a hill", on_ground(-20.4f, 15.2f, -20.0f), 20.0f},
        {"between ground and roof", on_ground(0.65f, 0.4f, 1.0f), 0.0f},
        {"sunk into the ground under the roof", on_ground(0.65f, 0.4f, -0.5f), 0.5f},
        {"above the roof", {0.65f, roof_y + 1.0f, 0.4f}, 0.0f},
        {"below the map, no ground above", {40.0f, -50.0f, 3.0f}, 0.0f},
        {"below the map's last row, at its rim", on_ground(31.8f, 3.0f, -5.0f), 0.0f},
    };
    for (const Case& c : cases) {
        const float depth = soak_depth_below_ground(ground, c.p, tolerance);
        if (c.down == 0.0f) {
            EXPECT_EQ(depth, 0.0f) << c.what;
        } else {
            EXPECT_LE(depth, c.down * 1.001f) << c.what;
            EXPECT_GT(depth, c.down * 0.6f) << c.what;
        }
    }
}

// A plateau 5 high for x < 0 with a cliff down to the plain (y = 0) at x = 1: a point inside
// the cliff lies as deep as its distance to the cliff's face, not to the plateau's top.
TEST(SoakGround, InsideACliffTheFaceIsTheNearestSurface) {
    WorldPtr world = world_create();
    ASSERT_NE(world, nullptr);
    const float far = 20.0f;
    const Vec3 top_a = {-far, 5, -far}, top_b = {-far, 5, far}, rim_a = {0, 5, -far}, rim_b = {0, 5, far};
    const Vec3 foot_a = {1, 0, -far}, foot_b = {1, 0, far}, plain_a = {far, 0, -far}, plain_b = {far, 0, far};
    // Wound as the heightfield is, so that every normal points up.
    const TerrainTriangle tris[] = {
        {{top_a, top_b, rim_a}},   {{rim_a, top_b, rim_b}},  {{rim_a, rim_b, foot_a}},
        {{foot_a, rim_b, foot_b}}, {{foot_a, foot_b, plain_a}}, {{plain_a, foot_b, plain_b}},
    };
    ASSERT_EQ(terrain_load_triangles(world->terrain, tris, 6), 1);
    for (const Vec3& n : world->terrain.face_normals) ASSERT_GT(n.y, 0.0f);
    SoakGround ground;
    ASSERT_TRUE(soak_ground_prepare(ground, world->terrain));
    // The face's unit normal is (5, 1) / sqrt(26) in x, y; the point lies 5 / sqrt(26) behind it.
    const float depth = soak_depth_below_ground(ground, {-0.2f, 1.0f, 0.0f}, 0.05f);
    EXPECT_NEAR(depth, 5.0f / std::sqrt(26.0f), 1e-3f);
    EXPECT_EQ(soak_depth_below_ground(ground, {1.5f, 1.0f, 0.0f}, 0.05f), 0.0f);  // in the open

    // Over the map or beyond its edge, in the open or under the ground, at any height.
    struct Where {
        Vec3 p;
        bool on_map, in_open;
    };
    const Where wheres[] = {
        {{-5.0f, 7.0f, 3.0f}, true, true},     {{-5.0f, 2.0f, 3.0f}, true, false},
        {{5.0f, -30.0f, 3.0f}, true, false},   {{-25.0f, -30.0f, 3.0f}, false, true},
        {{5.0f, 0.0f, 25.0f}, false, true},    {{-0.2f, 1.0f, 0.0f}, true, false},
    };
    for (const Where& w : wheres) {
        EXPECT_EQ(soak_on_map(ground, w.p), w.on_map) << w.p.x << " " << w.p.y << " " << w.p.z;
        EXPECT_EQ(soak_in_open(ground, w.p), w.in_open) << w.p.x << " " << w.p.y << " " << w.p.z;
    }
}

// The centre and every corner of a box are tested; a corner below the ground counts as pushed
// there after the sweep only when its position at the last integration (corner_prev) was clear.
TEST_F(GroundFixture, EveryPointOfABoxAndWhereItWasAtTheSweep) {
    ASSERT_EQ(box_pool_create(world->pool, 1), 1);
    const Vec3 spot = on_ground(5.2f, 4.9f, 1.0f);
    ASSERT_EQ(box_create(world->pool, spot.x, spot.y, spot.z, 0.3f, 0), 0);
    Box& box = world->pool.boxes[0];
    for (int k = 0; k < 8; ++k) box.corner_prev[k] = box.corner_pos[k];
    const Box clear = box;
    SoakBoxBelow below = soak_box_below_ground(ground, box, 0.05f);
    EXPECT_EQ(below.points, 0);
    EXPECT_EQ(below.artefact_points + below.other_points, 0);

    // One corner pushed three metres down since the sweep, its swept position clear.
    box.corner_pos[6].y -= 3.0f;
    below = soak_box_below_ground(ground, box, 0.05f);
    EXPECT_EQ(below.points, 1);
    EXPECT_EQ(below.point, 6);
    EXPECT_EQ(below.artefact_points, 1);
    EXPECT_EQ(below.other_points, 0);
    EXPECT_EQ(below.artefact_deepest, below.deepest);
    // Another corner left in the ground by its sweep beside it: one point of each kind.
    box.corner_pos[1].y -= 1.0f;
    box.corner_prev[1] = box.corner_pos[1];
    below = soak_box_below_ground(ground, box, 0.05f);
    EXPECT_EQ(below.points, 2);
    EXPECT_EQ(below.artefact_points, 1);
    EXPECT_EQ(below.other_points, 1);
    EXPECT_GT(below.artefact_deepest, below.other_deepest);
    // The same corner already below the ground at the sweep: not a push.
    box.corner_prev[6] = box.corner_pos[6];
    EXPECT_EQ(soak_box_below_ground(ground, box, 0.05f).artefact_points, 0);

    // The whole box sunk far below, where its sweep left it: nine points, far down.
    box = clear;
    box.centre.y -= 30.0f;
    for (int k = 0; k < 8; ++k) {
        box.corner_pos[k].y -= 30.0f;
        box.corner_prev[k] = box.corner_pos[k];
    }
    below = soak_box_below_ground(ground, box, 0.05f);
    EXPECT_EQ(below.points, 9);
    EXPECT_GT(below.deepest, 20.0f);
    EXPECT_EQ(below.other_points, 9);
    box_pool_free(world->pool);
}

// The centre of a box lies between its corners: with every corner clear it is at most inside
// a ledge or a ridge narrower than the box, which the corners and edges hold, and not below
// the ground; with a corner below the ground it counts as before.
TEST_F(GroundFixture, TheCentreCountsOnlyWithACornerBelow) {
    ASSERT_EQ(box_pool_create(world->pool, 1), 1);
    const Vec3 spot = on_ground(5.2f, 4.9f, 1.0f);
    ASSERT_EQ(box_create(world->pool, spot.x, spot.y, spot.z, 0.3f, 0), 0);
    Box& box = world->pool.boxes[0];
    // A ridge between the corners: the centre 0.3 inside the ground there.
    box.centre = on_ground(spot.x, spot.z, -0.3f);
    ASSERT_GT(soak_depth_below_ground(ground, box.centre, 0.05f), 0.0f);
    SoakBoxBelow below = soak_box_below_ground(ground, box, 0.05f);
    EXPECT_EQ(below.points, 0);
    EXPECT_EQ(below.other_points, 0);
    // A corner sunk where its sweep left it: that corner and the centre.
    box.corner_pos[2].y -= 3.0f;
    box.corner_prev[2] = box.corner_pos[2];
    below = soak_box_below_ground(ground, box, 0.05f);
    EXPECT_EQ(below.points, 2);
    EXPECT_EQ(below.other_points, 2);
    EXPECT_EQ(below.point, 2);
    box_pool_free(world->pool);
}

// The map's rim (no terrain GROUND_REACH beside a point) holds at both ends of a corner's
// move: a corner under the ground that came from under it at the rim, crossing no surface, is
// no point below (its box comes in under the map from the edge), whereas one that came from
// the open, or from under the ground inside the map, is.
TEST_F(GroundFixture, TheRimRuleHoldsAtBothEndsOfACornersMove) {
    ASSERT_EQ(box_pool_create(world->pool, 1), 1);
    const Vec3 spot = on_ground(28.0f, 3.0f, 1.0f);
    ASSERT_EQ(box_create(world->pool, spot.x, spot.y, spot.z, 0.0f, 0), 0);
    Box& box = world->pool.boxes[0];
    for (int k = 0; k < 8; ++k) box.corner_prev[k] = box.corner_pos[k];
    ASSERT_EQ(soak_box_below_ground(ground, box, 0.05f).points, 0);
    const Vec3 inside = on_ground(28.0f, 3.0f, -1.5f);  // 4 from the edge at x = 32
    ASSERT_GT(soak_depth_below_ground(ground, inside, 0.05f), 1.0f);
    const struct Case {
        const char* what;
        Vec3 from, to;
        int points, rim_points;
    } cases[] = {
        {"from under the ground at the rim", on_ground(31.0f, 3.0f, -1.5f), inside, 0, 1},
        {"from the open above", on_ground(28.0f, 3.0f, 0.5f), inside, 1, 0},
        {"from under the ground inside the map", on_ground(27.0f, 3.0f, -1.5f), inside, 1, 0},
        {"staying under the ground at the rim", on_ground(31.5f, 3.0f, -1.5f), on_ground(31.2f, 3.0f, -1.6f), 0, 1},
    };
    const Box clear = box;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        box = clear;
        box.corner_prev[5] = c.from;
        box.corner_pos[5] = c.to;
        const SoakBoxBelow below = soak_box_below_ground(ground, box, 0.05f);
        EXPECT_EQ(below.points, c.points);
        EXPECT_EQ(below.rim_points, c.rim_points);
        EXPECT_EQ(below.other_points + below.artefact_points, c.points);
    }
    box_pool_free(world->pool);
}

TEST(SoakFinite, EveryFieldOfABoxAndTheCamera) {
    BoxPool pool;
    ASSERT_EQ(box_pool_create(pool, 1), 1);
    ASSERT_EQ(box_create(pool, 1.0f, 2.0f, 3.0f, 0.5f, 0), 0);
    const Box clean = pool.boxes[0];
    EXPECT_EQ(soak_non_finite_in_box(clean), 0);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Spoil {
        const char* field;
        float* (*at)(Box&);
    };
    const Spoil spoils[] = {
        {"centre", [](Box& b) { return &b.centre.y; }},
        {"axis_front", [](Box& b) { return &b.axis_front.x; }},
        {"axis_up", [](Box& b) { return &b.axis_up.z; }},
        {"axis_side", [](Box& b) { return &b.axis_side.y; }},
        {"impulse", [](Box& b) { return &b.impulse.x; }},
        {"corner_pos", [](Box& b) { return &b.corner_pos[7].z; }},
        {"corner_vel", [](Box& b) { return &b.corner_vel[3].y; }},
        {"corner_prev", [](Box& b) { return &b.corner_prev[0].x; }},
        {"mean_vel", [](Box& b) { return &b.mean_vel.z; }},
        {"max_speed", [](Box& b) { return &b.max_speed; }},
    };
    for (const Spoil& s : spoils) {
        for (float bad : {nan, inf, -inf}) {
            Box box = clean;
            *s.at(box) = bad;
            EXPECT_EQ(soak_non_finite_in_box(box), 1) << s.field << " = " << bad;
        }
    }
    box_pool_free(pool);

    WorldPtr world = world_create();
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(soak_non_finite_in_camera(*world), 0);
    world->camera.pitch = nan;
    world->camera_distance = inf;
    EXPECT_EQ(soak_non_finite_in_camera(*world), 2);
}

// Every key and button the table of controls binds is pressed by the generator in a long run
// of input (no frames are run: the generator only reads the world), and the override ends up
// holding exactly what the generator says it holds.
TEST(SoakInput, PressesEveryKeyOfTheTableOfControls) {
    WorldPtr world = world_create();
    ASSERT_NE(world, nullptr);
    platform_input_override(true);
    SoakInput in{};
    soak_input_start(in, 7, -1);
    for (int frame = 0; frame < 400000; ++frame) {
        world->paused = (frame / 1000) % 5 == 4;  // now and then paused: steps and resumes
        soak_input_frame(in, *world);
    }
    for (const ControlRow& row : CONTROL_TABLE)
        for (int i = 0; i < row.binding_count; ++i) {
            const int code = row.bindings[i].key;
            // Esc is pressed only in the run's last frame, which this run does not name.
            if (code == VK_ESCAPE) continue;
            EXPECT_GT(in.counts.presses[code], 0) << row.input << " (key 0x" << std::hex << code << ")";
        }
    EXPECT_GT(in.counts.wheel_turns, 0);
    EXPECT_GT(in.counts.cursor_jumps, 0);
    uint8_t keys[256];
    platform_get_keyboard_state(keys);  // the taps of the last frame read as down once more
    platform_get_keyboard_state(keys);
    for (int code = 0; code < 256; ++code)
        EXPECT_EQ((keys[code] & KEY_DOWN_BIT) != 0, in.down[code]) << "key 0x" << std::hex << code;
    platform_input_override(false);
}

// A run of known length presses every key of the table, however short.
TEST(SoakInput, ARunOfKnownLengthPressesEveryKeyOfTheTable) {
    WorldPtr world = world_create();
    ASSERT_NE(world, nullptr);
    platform_input_override(true);
    for (int32_t frames : {200, 3000}) {
        SCOPED_TRACE(frames);
        SoakInput in{};
        soak_input_start(in, 11, frames - 1);
        for (world->frame_number = 0; world->frame_number < frames; ++world->frame_number)
            soak_input_frame(in, *world);
        for (const ControlRow& row : CONTROL_TABLE)
            for (int i = 0; i < row.binding_count; ++i) {
                const int code = row.bindings[i].key;
                EXPECT_GT(in.counts.presses[code], 0) << row.input << " (key 0x" << std::hex << code << ")";
            }
    }
    world->frame_number = 0;
    platform_input_override(false);
}

// Esc goes down in the frame the generator was told is the run's last, and in no other.
TEST(SoakInput, QuitsInTheLastFrameOnly) {
    WorldPtr world = world_create();
    ASSERT_NE(world, nullptr);
    platform_input_override(true);
    SoakInput in{};
    soak_input_start(in, 3, 40);
    for (world->frame_number = 0; world->frame_number < 40; ++world->frame_number)
        soak_input_frame(in, *world);
    EXPECT_EQ(in.counts.presses[VK_ESCAPE], 0);
    soak_input_frame(in, *world);
    EXPECT_EQ(in.counts.presses[VK_ESCAPE], 1);
    world->frame_number = 0;
    platform_input_override(false);
}

}  // namespace
