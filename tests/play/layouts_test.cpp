#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/input_read.h"
#include "fixtures/world.h"
#include "gfx/render.h"
#include "physics/box.h"
#include "platform/shell/keyboard.h"
#include "play/controls.h"
#include "play/layouts.h"
#include "terrain/terrain.h"
#include "tests/support/test_world.h"

namespace {

constexpr float DEG = 3.141592f / 180.0f;
constexpr int CHAIN = 0, PINS = 1, CROWD = 2;

class Layouts : public ::testing::Test {
protected:
    void SetUp() override {
        fresh_world();
        ASSERT_EQ(box_pool_create(world().pool, BOX_POOL_SIZE), 1);
    }
    void TearDown() override { box_pool_free(world().pool); }

    static int live_boxes() {
        int n = 0;
        for (int i = 0; i < world().pool.count; i++) n += world().pool.boxes[i].in_use == 1;
        return n;
    }
};

// A freshly placed box as it stands. A turned box's axis fields still hold its heading, so all
// of this comes from the corners: the four lowest make the footprint.
struct Stance {
    float upright;        // lowest to highest corner
    float bottom;         // height of the lowest corner
    float bottom_spread;  // highest minus lowest of the four lowest corners: 0 when square on
    Vec3 foot[4];         // the four lowest corners
    Vec3 thin;            // level unit direction of the footprint's shorter side
    float thin_extent, broad_extent;
};

Stance stance_of(const Box& b) {
    Stance s{};
    int order[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    std::sort(order, order + 8, [&](int p, int q) { return b.corner_pos[p].y < b.corner_pos[q].y; });
    s.bottom = b.corner_pos[order[0]].y;
    s.upright = b.corner_pos[order[7]].y - s.bottom;
    s.bottom_spread = b.corner_pos[order[3]].y - s.bottom;
    for (int k = 0; k < 4; k++) s.foot[k] = b.corner_pos[order[k]];
    // The footprint's sides meet at foot[0]: the two nearest other foot corners.
    Vec3 side[3];
    for (int k = 1; k < 4; k++) side[k - 1] = s.foot[k] - s.foot[0];
    std::sort(side, side + 3, [](Vec3 p, Vec3 q) { return vec3_length(p) < vec3_length(q); });
    s.thin_extent = vec3_length(side[0]);
    s.broad_extent = vec3_length(side[1]);
    s.thin = Vec3{side[0].x, 0.0f, side[0].z} * (1.0f / std::hypot(side[0].x, side[0].z));
    return s;
}

float dot_xz(Vec3 a, Vec3 b) { return a.x * b.x + a.z * b.z; }

// The clear gap between two level footprints (rectangles in x and z): the largest separation
// along any of their sides' directions; negative when they overlap.
float footprint_gap(const Stance& a, const Stance& b) {
    float gap = -1e30f;
    for (const Stance* s : {&a, &b}) {
        for (int k = 1; k < 4; k++) {
            Vec3 axis = s->foot[k] - s->foot[0];
            axis.y = 0.0f;
            const float len = std::hypot(axis.x, axis.z);
            if (len < 1e-4f) continue;
            axis = axis * (1.0f / len);
            float a_lo = 1e30f, a_hi = -1e30f, b_lo = 1e30f, b_hi = -1e30f;
            for (const Vec3& p : a.foot) {
                a_lo = std::fmin(a_lo, dot_xz(p, axis));
                a_hi = std::fmax(a_hi, dot_xz(p, axis));
            }
            for (const Vec3& p : b.foot) {
                b_lo = std::fmin(b_lo, dot_xz(p, axis));
                b_hi = std::fmax(b_hi, dot_xz(p, axis));
            }
            gap = std::fmax(gap, std::fmax(b_lo - a_hi, a_lo - b_hi));
        }
    }
    return gap;
}

// The live boxes in slot order.
std::vector<const Box*> live() {
    std::vector<const Box*> out;
    for (int i = 0; i < world().pool.count; i++)
        if (world().pool.boxes[i].in_use == 1) out.push_back(&world().pool.boxes[i]);
    return out;
}

// Height of the world's terrain under (x, z), or NaN off the terrain.
float ground_under(float x, float z) {
    Vec3 hit;
    if (terrain_query_segment(world().terrain, {x, 200.0f, z}, {x, -200.0f, z}, nullptr, &hit) != 1) return NAN;
    return hit.y;
}

// On screen in the camera's picture: ahead of the eye and inside the field of view.
bool on_screen(Vec3 p) {
    const Vec3 f = view_direction(world().camera);
    Vec3 right, up;
    vec3_cross(Vec3{0, 1, 0}, f, right);
    vec3_normalize(right);
    vec3_cross(f, right, up);
    const Vec3 rel = p - world().camera.eye;
    const float ahead = vec3_dot(rel, f);
    if (ahead < CAMERA_NEAR) return false;
    const float half_tan = std::tan(0.5f * CAMERA_FOV);
    return std::fabs(vec3_dot(rel, up)) < half_tan * ahead &&
           std::fabs(vec3_dot(rel, right)) < half_tan * CAMERA_ASPECT * ahead;
}

// The layouts on the shipped terrain, started as the program starts a run, each in a world of
// its own (world_start copies the collision tables of the terrain loaded once for the program).
class LayoutScenes : public ::testing::TestWithParam<int> {
protected:
    static void SetUpTestSuite() {
        const char* problem = nullptr;
        load_ok = world_load(&problem);
        if (!load_ok) load_problem = problem;
    }
    void SetUp() override {
        ASSERT_TRUE(load_ok) << load_problem;
        test_world_slot() = world_start(GetParam(), 1u);
        ASSERT_NE(test_world_slot(), nullptr);
        ASSERT_EQ(world().terrain.loaded, 1);
        camera_orbit_update(world(), input);  // the eye, as the first frame puts it
    }
    void TearDown() override {
        keys_clear();
        platform_input_override(false);
        box_pool_free(world().pool);
    }
    static inline bool load_ok = false;
    static inline const char* load_problem = "";
};

// Every box stands on end, square on level ground, dropped from a little above it (not into
// it, not from high enough to bounce over), clear of every other box.
TEST_P(LayoutScenes, BoxesStandClearOfEachOtherOnLevelGround) {
    const std::vector<const Box*> boxes = live();
    ASSERT_EQ(static_cast<int>(boxes.size()), GetParam() == CHAIN ? 12 : 11);
    ASSERT_EQ(world().player_box, 0);
    std::vector<Stance> stances;
    for (size_t i = 0; i < boxes.size(); i++) {
        SCOPED_TRACE(::testing::Message() << "box " << i);
        const Stance s = stance_of(*boxes[i]);
        stances.push_back(s);
        EXPECT_GT(s.upright, 0.99f) << "on end";
        EXPECT_LT(s.bottom_spread, 1e-4f) << "square on its base";
        const float centre_ground = ground_under(boxes[i]->centre.x, boxes[i]->centre.z);
        ASSERT_TRUE(std::isfinite(centre_ground));
        for (const Vec3& p : s.foot) EXPECT_NEAR(ground_under(p.x, p.z), centre_ground, 0.01f) << "level";
        // Probes half a box beyond each foot corner: room to rock without finding a slope.
        for (const Vec3& p : s.foot) {
            const Vec3 out = p + (p - boxes[i]->centre) * 0.5f;
            EXPECT_NEAR(ground_under(out.x, out.z), centre_ground, 0.01f) << "level around";
        }
        EXPECT_GT(s.bottom - centre_ground, 0.0f) << "dropped from above";
        EXPECT_LT(s.bottom - centre_ground, 0.5f) << "from a little above";
    }
    for (size_t i = 0; i < stances.size(); i++)
        for (size_t j = i + 1; j < stances.size(); j++)
            EXPECT_GT(footprint_gap(stances[i], stances[j]), 0.05f) << "boxes " << i << " and " << j;
}

// At the start the camera looks at the player's box from behind (its centre on the line of
// sight), down on the scene, and shows every box of the layout; the targets lie ahead of the
// player's box, off the direct line by no more than a turn of the view, and further than the
// player's box can reach by falling over.
TEST_P(LayoutScenes, CameraLooksAtThePlayersBoxWithTheTargetsAhead) {
    const std::vector<const Box*> boxes = live();
    ASSERT_GE(boxes.size(), 2u);
    const Box& player = world().pool.boxes[world().player_box];
    const Vec3 view = view_direction(world().camera);
    const Vec3 to_player = player.centre - world().camera.eye;
    Vec3 across;
    vec3_cross(to_player, view, across);
    EXPECT_LT(vec3_length(across), 1e-4f) << "the player's box on the line of sight";
    EXPECT_GT(vec3_dot(to_player, view), 0.0f);
    EXPECT_LT(view.y, -0.2f) << "looking down on it";
    EXPECT_EQ(world().camera.roll, 0.0f);

    const Stance player_stance = stance_of(player);
    Vec3 level_view{view.x, 0.0f, view.z};
    vec3_normalize(level_view);
    for (size_t i = 0; i < boxes.size(); i++) {
        SCOPED_TRACE(::testing::Message() << "box " << i);
        EXPECT_TRUE(on_screen(boxes[i]->centre));
        if (boxes[i] == &player) continue;
        Vec3 to_target = boxes[i]->centre - player.centre;
        to_target.y = 0.0f;
        const float distance = vec3_length(to_target);
        EXPECT_GT(distance, player_stance.upright + 1.0f) << "out of the player's box's fall";
        EXPECT_GT(dot_xz(to_target, level_view), 0.0f) << "ahead";
    }
    // The first target (the nearest): straight ahead for the chain, a deliberate turn of the view
    // (between 10 and 30 degrees) away for the pins.
    const Box* nearest = boxes[1];
    for (const Box* b : boxes)
        if (b != &player && vec3_length(b->centre - player.centre) < vec3_length(nearest->centre - player.centre))
            nearest = b;
    Vec3 to_nearest = nearest->centre - player.centre;
    to_nearest.y = 0.0f;
    vec3_normalize(to_nearest);
    const float off = std::acos(std::fmin(1.0f, dot_xz(to_nearest, level_view))) / DEG;
    if (GetParam() == CHAIN) {
        EXPECT_LT(off, 5.0f);
    } else {
        EXPECT_GT(off, 10.0f);
        EXPECT_LT(off, 30.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(ChainAndPins, LayoutScenes, ::testing::Values(CHAIN, PINS),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == CHAIN ? std::string("Chain") : std::string("Pins");
                         });

// The chain (every box after the player's, in slot order): each box's broad face looks toward
// the next, so a push on it tips it that way, and the gap is short enough for its top to land
// on the next box above that box's middle: one falling topples the next all the way along.
TEST_F(Layouts, ChainSpacingLetsEachBoxToppleTheNext) {
    build_scene_layout(world(), CHAIN);
    const std::vector<const Box*> boxes = live();
    ASSERT_EQ(boxes.size(), 12u);
    for (size_t i = 1; i + 1 < boxes.size(); i++) {
        SCOPED_TRACE(::testing::Message() << "box " << i << " onto " << i + 1);
        const Stance s = stance_of(*boxes[i]), next = stance_of(*boxes[i + 1]);
        Vec3 to_next = boxes[i + 1]->centre - boxes[i]->centre;
        to_next.y = 0.0f;
        vec3_normalize(to_next);
        // The fall direction: the footprint's short side, turned toward the next box.
        const Vec3 fall = dot_xz(s.thin, to_next) < 0.0f ? s.thin * -1.0f : s.thin;
        EXPECT_LT(std::acos(std::fmin(1.0f, dot_xz(fall, to_next))) / DEG, 35.0f) << "broad face toward the next";
        EXPECT_LT(s.thin_extent, s.broad_extent);
        // Falling about its front bottom edge, its top sweeps out to its height from that edge.
        float near_side = 1e30f;
        for (const Vec3& p : next.foot) near_side = std::fmin(near_side, dot_xz(p - boxes[i]->centre, fall));
        const float gap = near_side - 0.5f * s.thin_extent;
        EXPECT_GT(gap, 0.05f) << "not touching";
        ASSERT_LT(gap, s.upright);
        const float strike_height = std::sqrt(s.upright * s.upright - gap * gap);
        EXPECT_GT(strike_height, 0.5f * next.upright) << "strikes above the middle of the next";
    }
}

// The pins: ten on end in rows of 1, 2, 3 and 4, each row square across the line from the
// player's box through the apex and centred on it, evenly spaced in every row; every pin shows
// its broad face to the throw.
TEST_F(Layouts, PinsStandInRowsOfOneToFourAcrossTheLineOfThrow) {
    build_scene_layout(world(), PINS);
    const std::vector<const Box*> boxes = live();
    ASSERT_EQ(boxes.size(), 11u);
    const Vec3 from = boxes[0]->centre;
    // Pins by distance from the player's box: the apex first.
    std::vector<const Box*> pins(boxes.begin() + 1, boxes.end());
    auto along = [&](const Box* b, Vec3 dir) { return dot_xz(b->centre - from, dir); };
    Vec3 line = pins[0]->centre - from;
    for (const Box* b : pins)
        if (vec3_length(b->centre - from) < vec3_length(line)) line = b->centre - from;
    line.y = 0.0f;
    vec3_normalize(line);
    const Vec3 across{line.z, 0.0f, -line.x};
    std::sort(pins.begin(), pins.end(), [&](const Box* a, const Box* b) { return along(a, line) < along(b, line); });
    size_t first = 0;
    float last_row = -1.0f;
    for (size_t row = 1; row <= 4; row++) {
        SCOPED_TRACE(::testing::Message() << "row " << row);
        ASSERT_LE(first + row, pins.size());
        std::vector<float> offsets;
        const float depth = along(pins[first], line);
        EXPECT_GT(depth, last_row + 0.6f) << "behind the row before";
        for (size_t k = first; k < first + row; k++) {
            EXPECT_NEAR(along(pins[k], line), depth, 1e-4f) << "square across the line";
            EXPECT_GT(std::fabs(dot_xz(stance_of(*pins[k]).thin, line)), std::cos(10.0f * DEG)) << "broad face to the throw";
            offsets.push_back(along(pins[k], across));
        }
        std::sort(offsets.begin(), offsets.end());
        float sum = 0.0f;
        for (float o : offsets) sum += o;
        EXPECT_NEAR(sum / static_cast<float>(row), 0.0f, 1e-4f) << "centred on the line";
        for (size_t k = 2; k < offsets.size(); k++)
            EXPECT_NEAR(offsets[k] - offsets[k - 1], offsets[1] - offsets[0], 1e-4f) << "evenly spaced";
        last_row = depth;
        first += row;
    }
    EXPECT_EQ(first, pins.size());
}

TEST_F(Layouts, PlayerBoxOfTheChainFacesDownWithItsTopTowardTheCamera) {
    // Up tips the box toward the camera because its front axis points down after the turn.
    build_scene_layout(world(), CHAIN);
    const Box& b = world().pool.boxes[world().player_box];
    const Vec3 front = (b.corner_pos[0] + b.corner_pos[1]) - (b.corner_pos[2] + b.corner_pos[3]);
    EXPECT_LT(front.y, -2.0f);
    const Vec3 up = b.corner_pos[4] - b.corner_pos[0];
    Vec3 view = view_direction(world().camera);
    view.y = 0.0f;
    vec3_normalize(view);
    EXPECT_LT(dot_xz(up, view), -0.4f);
}

TEST_F(Layouts, RebuildThrowsAwayEveryBoxAndRepeatsThePlacement) {
    build_scene_layout(world(), CHAIN);
    std::vector<Box> first(world().pool.boxes, world().pool.boxes + world().pool.count);
    const CameraState first_camera = world().camera;
    // Disturb everything a run can disturb: thrown boxes, moved corners, the camera.
    for (int i = 0; i < 13; i++) ASSERT_NE(box_create(world().pool, 1.0f * i, 3.0f, 0.0f, 0.3f, 0), -1);
    world().pool.boxes[0].corner_pos[3].y += 2.0f;
    world().pool.boxes[0].corner_vel[5].x = 1.0f;
    world().pool.boxes[2].impulse = {0.1f, 0.2f, 0.3f};
    world().camera.yaw = 2.0f;
    world().camera.pitch = 7.0f;
    world().camera.roll = 1.0f;

    build_scene_layout(world(), PINS);
    build_scene_layout(world(), CHAIN);
    EXPECT_EQ(live_boxes(), 12);
    EXPECT_EQ(std::memcmp(first.data(), world().pool.boxes, 12 * sizeof(Box)), 0);
    EXPECT_EQ(world().camera.yaw, first_camera.yaw);
    EXPECT_EQ(world().camera.pitch, first_camera.pitch);
    EXPECT_EQ(world().camera.roll, first_camera.roll);
}

TEST_F(Layouts, AnyValueOtherThanZeroOrTwoBuildsThePins) {
    build_scene_layout(world(), PINS);
    const std::vector<uint8_t> pins = live_box_bytes(world());
    const CameraState pins_camera = world().camera;
    build_scene_layout(world(), CHAIN);
    ASSERT_NE(live_box_bytes(world()), pins);
    for (int layout : {5, -1, 3}) {
        build_scene_layout(world(), layout);
        EXPECT_EQ(live_box_bytes(world()), pins) << layout;
        EXPECT_EQ(world().camera.yaw, pins_camera.yaw) << layout;
    }
}

// The crowd fills whatever pool there is: the player's box of the chain in slot 0, then layers
// of flat boxes over the plateau, none closer than 1.2 to the player's spot, none overlapping
// another of its layer, headings in whole degrees from rand().
TEST_F(Layouts, CrowdFillsEveryPoolAroundThePlayersBox) {
    build_scene_layout(world(), CHAIN);
    const Box chain_player = world().pool.boxes[world().player_box];
    const CameraState chain_camera = world().camera;
    for (int32_t count : {1, 2, 25, 300, BOX_POOL_MAX}) {
        SCOPED_TRACE(count);
        ASSERT_EQ(box_pool_create(world().pool, count), 1);
        std::srand(5);
        build_scene_layout(world(), CROWD);
        EXPECT_EQ(live_boxes(), count);
        EXPECT_EQ(world().player_box, 0);
        const Box& p = world().pool.boxes[0];
        EXPECT_EQ(std::memcmp(&p, &chain_player, sizeof(Box)), 0) << "the chain's player box";
        // Turned as the chain's, looking down steeper, from farther out; home is where it stands.
        EXPECT_EQ(world().camera.yaw, chain_camera.yaw);
        EXPECT_LT(world().camera.pitch, chain_camera.pitch);
        EXPECT_GT(world().camera_distance, CAMERA_DISTANCE);
        EXPECT_EQ(world().camera_home.pitch, world().camera.pitch);
        EXPECT_EQ(world().camera_home.distance, world().camera_distance);
        for (int i = 1; i < count; i++) {
            const Box& b = world().pool.boxes[i];
            ASSERT_GE(std::hypot(b.centre.x - p.centre.x, b.centre.z - p.centre.z), 1.2f) << i;
            // Over the level plateau, lying flat.
            ASSERT_TRUE(b.centre.x > 3.5f && b.centre.x < 16.5f && b.centre.z > -27.0f && b.centre.z < -11.0f) << i;
            ASSERT_NEAR(stance_of(b).upright, 0.5f, 1e-4f) << i;
            if (i > 1 && b.centre.y == world().pool.boxes[i - 1].centre.y) {
                ASSERT_GE(std::hypot(b.centre.x - world().pool.boxes[i - 1].centre.x,
                                     b.centre.z - world().pool.boxes[i - 1].centre.z), 1.3f) << i;
            }
        }
    }
    // The headings come from the generator: another seed turns the boxes differently.
    ASSERT_EQ(box_pool_create(world().pool, 50), 1);
    std::srand(5);
    build_scene_layout(world(), CROWD);
    std::vector<Box> first(world().pool.boxes, world().pool.boxes + 50);
    std::srand(6);
    build_scene_layout(world(), CROWD);
    int turned = 0;
    for (int i = 1; i < 50; i++) turned += first[i].axis_front.x != world().pool.boxes[i].axis_front.x;
    EXPECT_GT(turned, 40);
}

}  // namespace
