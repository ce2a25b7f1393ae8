// Throws against the ground: a throw that meets no ground makes exactly the box it always
// made; a throw into a slope, a wall or the ground below makes its box clear of the ground, on
// the way from the player's box, with the same heading, draw and launch.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "core/random.h"
#include "fixtures/world.h"
#include "math/invariant.h"
#include "physics/box.h"
#include "physics/box_step.h"
#include "play/controls.h"
#include "terrain/terrain.h"
#include "tests/physics/physics_fixture.h"
#include "tests/support/test_world.h"

namespace {

constexpr float DEG = 3.141592f / 180.0f;

// The throw as it was before it looked at the ground: one draw, the box at the offset spot,
// the launch in its impulse.
void throw_without_ground(World& w) {
    const Box& b = w.pool.boxes[w.player_box];
    const Vec3 d = view_direction(w.camera);
    const Vec3 c = b.centre;
    const float heading = static_cast<float>(random_draw(w.random) % 360) * ANGLE_1;
    const int32_t index =
        box_create(w.pool, c.x + 1.5f * d.x, c.y + 1.5f * d.y + 0.8f, c.z + 1.5f * d.z, heading, 0);
    if (index == -1) return;
    w.pool.boxes[index].impulse = {0.8f * d.x, 0.8f * d.y + 0.5f, 0.8f * d.z};
}

// Whether p lies under the ground: the first surface straight above it faces up.
bool under_ground(const Terrain& terrain, Vec3 p) {
    int32_t t = -1;
    if (terrain_query_segment(terrain, p, {p.x, p.y + 100.0f, p.z}, &t, nullptr) != 1) return false;
    return terrain.face_normals[static_cast<size_t>(t)].y > 0.0f;
}

int points_under_ground(const Terrain& terrain, const Box& b, const Vec3* points) {
    int n = under_ground(terrain, b.centre);
    for (int k = 0; k < 8; ++k) n += under_ground(terrain, points[k]);
    return n;
}

bool finite_box(const Box& b) {
    for (int k = 0; k < 8; ++k)
        if (!vec3_finite(b.corner_pos[k]) || !vec3_finite(b.corner_vel[k])) return false;
    return vec3_finite(b.centre);
}

struct World2 {
    WorldPtr w = world_create();
    void start(const std::vector<TerrainTriangle>& ground, Vec3 player, float yaw_deg, float pitch_deg) {
        ASSERT_NE(w, nullptr);
        ASSERT_EQ(terrain_load_triangles(w->terrain, ground.data(), static_cast<int>(ground.size())), 1);
        ASSERT_EQ(box_pool_create(w->pool, BOX_POOL_SIZE), 1);
        w->player_box = box_create(w->pool, player.x, player.y, player.z, 0.0f, 0);
        ASSERT_EQ(w->player_box, 0);
        w->camera = {};
        w->camera.yaw = yaw_deg * DEG;
        w->camera.pitch = pitch_deg * DEG;
        random_seed(w->random, 7);
    }
    ~World2() {
        if (w != nullptr) box_pool_free(w->pool);
    }
};

bool same_pools(const World& a, const World& b) {
    return a.pool.count == b.pool.count &&
           std::memcmp(a.pool.boxes, b.pool.boxes, sizeof(Box) * static_cast<size_t>(a.pool.count)) == 0;
}

// High above level ground, throws every way (even straight down) meet nothing: the pool, the
// generator and the run that follows are bit for bit those of the throw that never looked.
TEST(ThrowGround, ThrowsThatMeetNoGroundAreAsBefore) {
    const std::vector<TerrainTriangle> ground = physics_test::level_ground(40.0f, 0.0f);
    const struct {
        float yaw, pitch;
    } views[] = {{0, 0}, {75, -20}, {-140, 35}, {10, -89}, {200, 89}, {33, -60}};
    World2 now, before;
    now.start(ground, {1.0f, 20.0f, -2.0f}, 0, 0);
    before.start(ground, {1.0f, 20.0f, -2.0f}, 0, 0);
    for (const auto& v : views) {
        for (World2* s : {&now, &before}) {
            s->w->camera.yaw = v.yaw * DEG;
            s->w->camera.pitch = v.pitch * DEG;
        }
        ASSERT_EQ(throw_box(*now.w), ThrowResult::thrown);
        throw_without_ground(*before.w);
        ASSERT_TRUE(same_pools(*now.w, *before.w)) << "yaw " << v.yaw << " pitch " << v.pitch;
        EXPECT_EQ(now.w->random.state, before.w->random.state);
        EXPECT_EQ(now.w->random.draws, before.w->random.draws);
    }
    for (int frame = 0; frame < 200; ++frame) {
        boxes_step(now.w->pool, now.w->terrain, frame, nullptr);
        boxes_step(before.w->pool, before.w->terrain, frame, nullptr);
    }
    EXPECT_TRUE(same_pools(*now.w, *before.w)) << "the runs after the throws";
}

// Ground in front of a box lying at the origin (its bottom at y = 0, centre 0.25 up), built as
// quads whose normals point up.
std::vector<TerrainTriangle> slope_ahead() {
    std::vector<TerrainTriangle> t;
    physics_test::add_quad(t, -10, -10, 10, 0.8f, [](float, float) { return 0.0f; });
    physics_test::add_quad(t, -10, 0.8f, 10, 12, [](float, float z) { return z - 0.8f; });
    return t;
}
std::vector<TerrainTriangle> wall_ahead() {
    std::vector<TerrainTriangle> t;
    physics_test::add_quad(t, -10, -10, 10, 1.2f, [](float, float) { return 0.0f; });
    physics_test::add_quad(t, -10, 1.2f, 10, 1.3f, [](float, float z) { return z < 1.25f ? 0.0f : 8.0f; });
    physics_test::add_quad(t, -10, 1.3f, 10, 12, [](float, float) { return 8.0f; });
    return t;
}

// Throws whose box the old spot put into the ground (or whose way there crosses it): the box
// is made clear of the ground, no farther than the spot along the view, the draw and the
// launch as ever; stepped, its sweeps never leave a corner in the ground.
TEST(ThrowGround, ThrowIntoTheGroundMakesTheBoxClearOfIt) {
    const struct Case {
        const char* what;
        std::function<std::vector<TerrainTriangle>()> ground;
        float yaw, pitch;
    } cases[] = {
        {"a slope rising ahead", slope_ahead, 0, 0},
        {"a slope, looking down at it", slope_ahead, 0, -30},
        {"a wall ahead", wall_ahead, 0, 0},
        {"a wall ahead, looking a little aside", wall_ahead, 20, 10},
        {"looking down at level ground", [] { return physics_test::level_ground(40.0f, 0.0f); }, 30, -80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World2 now, before;
        now.start(c.ground(), {0.0f, 0.25f, 0.0f}, c.yaw, c.pitch);
        before.start(c.ground(), {0.0f, 0.25f, 0.0f}, c.yaw, c.pitch);
        const Vec3 from = now.w->pool.boxes[0].centre, d = view_direction(now.w->camera);
        throw_without_ground(*before.w);
        const Box& old = before.w->pool.boxes[1];
        const bool way_crossed = terrain_query_segment(before.w->terrain, from, old.centre, nullptr, nullptr) == 1;
        ASSERT_TRUE(way_crossed || points_under_ground(before.w->terrain, old, old.corner_pos) > 0)
            << "the fixture puts the old throw into the ground";

        ASSERT_EQ(throw_box(*now.w), ThrowResult::thrown);
        const Box made = now.w->pool.boxes[1];
        EXPECT_EQ(now.w->random.draws, 1u);
        EXPECT_EQ(std::memcmp(&made.impulse, &old.impulse, sizeof(Vec3)), 0) << "the launch";
        EXPECT_EQ(std::memcmp(&made.axis_front, &old.axis_front, sizeof(Vec3)), 0) << "the heading";
        EXPECT_EQ(points_under_ground(now.w->terrain, made, made.corner_pos), 0) << "made clear";
        for (const Vec3& p : made.corner_pos) EXPECT_EQ(terrain_query_segment(now.w->terrain, made.centre, p, nullptr, nullptr), 0);
        // On the way: no farther along the view than the spot, and not aside of it (it is only
        // ever lifted).
        const Vec3 moved = made.centre - from;
        EXPECT_LE(moved.x * d.x + moved.z * d.z, 1.5f * std::hypot(d.x, d.z) + 1e-4f);
        EXPECT_LT(std::fabs(moved.x * d.z - moved.z * d.x), 1e-4f);
        EXPECT_GE(made.centre.y, std::fmin(old.centre.y, from.y) - 1e-4f);
        EXPECT_EQ(made.cell_x, box_cell_of(made.centre.x));
        EXPECT_EQ(made.cell_z, box_cell_of(made.centre.z));

        for (int frame = 0; frame < 150; ++frame) {
            boxes_step(now.w->pool, now.w->terrain, frame, nullptr);
            for (int i = 0; i < 2; ++i) {
                const Box& b = now.w->pool.boxes[i];
                ASSERT_TRUE(finite_box(b)) << "box " << i << " frame " << frame;
                ASSERT_EQ(points_under_ground(now.w->terrain, b, b.corner_prev), 0) << "box " << i << " frame " << frame;
            }
        }
    }
}

}  // namespace

namespace {

// How far p lies under the ground straight above it (0 when it is not under it).
float depth_under_ground(const Terrain& terrain, Vec3 p) {
    int32_t t = -1;
    Vec3 hit;
    if (terrain_query_segment(terrain, p, {p.x, p.y + 100.0f, p.z}, &t, &hit) != 1) return 0.0f;
    return terrain.face_normals[static_cast<size_t>(t)].y > 0.0f ? hit.y - p.y : 0.0f;
}

// Throws whose way goes down into the ground at the player's feet (looking down, or with the
// camera pitched past straight down, as an orbit drag leaves it): the nearest clear point of
// the way, lifted, lies in the player's box. A box made there is pushed out by the contacts
// after its sweep, a corner into the ground (seen in long runs, 0.13 deep). The box is made
// clear of the player's box as well, and neither box's corner goes into the ground as the two
// settle.
TEST(ThrowGround, ThrowIntoTheGroundAtThePlayersFeetLeavesThePlayersBoxRoom) {
    const struct Case {
        const char* what;
        std::function<std::vector<TerrainTriangle>()> ground;
        float yaw, pitch;  // radians
    } cases[] = {
        {"pitched past straight down", [] { return physics_test::level_ground(40.0f, 0.0f); }, 7.4787f, -2.3038f},
        {"looking straight down", [] { return physics_test::level_ground(40.0f, 0.0f); }, 0.3f, -1.55f},
        {"down at a slope", slope_ahead, 0.0f, -1.2f},
        {"pitched past straight down, a slope behind", slope_ahead, 3.1416f, -2.0f},
        {"down at the foot of a wall", wall_ahead, 0.0f, -1.0f},
    };
    const BoxShape& sh = box_shapes[0];
    const float reach = std::sqrt(sh.width * sh.width + sh.height * sh.height + sh.length * sh.length);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World2 now;
        now.start(c.ground(), {0.0f, 0.25f, 0.0f}, 0, 0);
        now.w->camera.yaw = c.yaw;
        now.w->camera.pitch = c.pitch;
        ASSERT_EQ(throw_box(*now.w), ThrowResult::thrown);
        const Box& player = now.w->pool.boxes[0];
        const Box& made = now.w->pool.boxes[1];
        EXPECT_GE(vec3_length(made.centre - player.centre), reach) << "the two boxes' spheres overlap";
        EXPECT_EQ(points_under_ground(now.w->terrain, made, made.corner_pos), 0) << "made clear";
        float deepest = 0.0f;
        for (int frame = 0; frame < 120; ++frame) {
            boxes_step(now.w->pool, now.w->terrain, frame, nullptr);
            for (int i = 0; i < 2; ++i)
                for (const Vec3& p : now.w->pool.boxes[i].corner_pos)
                    deepest = std::fmax(deepest, depth_under_ground(now.w->terrain, p));
        }
        EXPECT_LT(deepest, 0.05f) << "a corner went into the ground";
    }
}

}  // namespace

// On the shipped map (scale 8), the pins' plateau lies level at y 20.2. A long soak of the
// program before throws looked at the ground saw a thrown box made there level at centre
// (-14.541, 20.432, 20.946): its bottom face 0.018 inside the plateau's top, less than the soak's
// tolerance, so it was taken for clear; it then slid along inside the plateau, up to 0.57 deep,
// held by its upright edges. A throw down at 60 degrees from a player box standing above puts its
// spot exactly there: the throw that never looked makes that box in the plateau, the throw makes
// it clear of it, with the same heading and launch.
TEST(ThrowGround, ABoxThatWouldBeBornJustInsideThePinsPlateauIsMadeClearOfIt) {
    const char* problem = nullptr;
    ASSERT_TRUE(world_load(&problem)) << problem;
    const Vec3 spot = {-14.541f, 20.432f, 20.946f};
    const float pitch = -60.0f * DEG;
    WorldPtr before = world_start(1, 11u), now = world_start(1, 11u);
    ASSERT_NE(before, nullptr);
    ASSERT_NE(now, nullptr);
    for (World* w : {before.get(), now.get()}) {
        box_pool_clear(w->pool);
        w->camera = {};
        w->camera.pitch = pitch;
        const Vec3 d = view_direction(w->camera);
        w->player_box = box_create(w->pool, spot.x - 1.5f * d.x, spot.y - 1.5f * d.y - 0.8f,
                                   spot.z - 1.5f * d.z, 0.0f, 0);
        ASSERT_EQ(w->player_box, 0);
        ASSERT_EQ(points_under_ground(w->terrain, w->pool.boxes[0], w->pool.boxes[0].corner_pos), 0);
    }
    throw_without_ground(*before);
    ASSERT_EQ(throw_box(*now), ThrowResult::thrown);
    const Box& old_box = before->pool.boxes[1];
    const Box& new_box = now->pool.boxes[1];
    ASSERT_EQ(old_box.in_use, 1);
    ASSERT_EQ(new_box.in_use, 1);
    EXPECT_NEAR(old_box.centre.y, spot.y, 1e-4f);
    EXPECT_EQ(points_under_ground(before->terrain, old_box, old_box.corner_pos), 4)
        << "the spot no longer puts the bottom face inside the plateau";
    EXPECT_EQ(points_under_ground(now->terrain, new_box, new_box.corner_pos), 0);
    EXPECT_EQ(std::memcmp(&new_box.axis_front, &old_box.axis_front, sizeof(Vec3)), 0);
    EXPECT_EQ(std::memcmp(&new_box.impulse, &old_box.impulse, sizeof(Vec3)), 0);
    EXPECT_EQ(now->random.state, before->random.state);
}
