// Box against box: the spheroid distance, neighbour pre-selection and the three tests.

#include <cmath>
#include <cstring>
#include <vector>

#include "physics/box_contacts.h"
#include "tests/physics/physics_fixture.h"

using namespace physics_test;

namespace {

TEST(ScaledDistance, StretchesOnlyTheAxisComponent) {
    struct Case {
        Vec3 q, centre, axis;
        float s, expected;
    };
    const Case cases[] = {
        {{0, 1, 0}, {0, 0, 0}, {0, 1, 0}, 2.0f, 2.0f},
        {{1, 0, 0}, {0, 0, 0}, {0, 1, 0}, 2.0f, 1.0f},
        {{3, 0, 4}, {0, 0, 0}, {0, 0, 5}, 0.5f, std::sqrt(13.0f)},  // axis length is irrelevant
        {{4, 5, 6}, {1, 1, 2}, {0, 0, 0}, 3.0f, std::sqrt(9.0f + 144.0f + 16.0f)},  // zero axis: +y
        {{2, 2, 2}, {2, 2, 2}, {0.3f, 0.4f, 0.5f}, 1.98f, 0.0f},
        {{1, 1, 0}, {0, 0, 0}, {1, 1, 0}, 1.98f, 1.98f * std::sqrt(2.0f)},
        {{0.5f, -0.25f, 0.6f}, {0, 0, 0}, {0, 1, 0}, 1.98f,
         std::sqrt(0.25f + 0.495f * 0.495f + 0.36f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_NEAR(scaled_distance(c.q, c.centre, c.axis, c.s), c.expected, 2e-6f);
    }
}

// Shape 0 seen as a spheroid: m = 1.1, R = 0.5 * 1.1 * 1.1, s = 0.9 * 1.1 / 0.5.
constexpr float M = (1.2f + 1.0f) / 2.0f;
constexpr float R = 0.5f * M * CONTACT_RADIUS_SCALE;
constexpr float S = CONTACT_FLATTEN * M / 0.5f;

class BoxContactsTest : public PhysicsWorld {
protected:
    // Box j at the origin, level; box i created far off and then reshaped by the test.
    void SetUp() override {
        PhysicsWorld::SetUp();
        ASSERT_EQ(box_create(pool(), 0, 0, 0, 0, 0), 0);
        ASSERT_EQ(box_create(pool(), 0, 0, 0, 0, 0), 1);
    }
    Box& j() { return box_at(0); }
    Box& i() { return box_at(1); }
    // Puts every sample of box i (corners, face centres, centre) out of reach of box j,
    // leaving corner 0 at p; the cells stay those of j.
    void only_corner_zero_at(Vec3 p) {
        for (int k = 0; k < 8; k++)
            i().corner_pos[k] = {3.0f + (k & 1), 1.0f + (k >> 2), 3.0f + ((k >> 1) & 1)};
        i().corner_pos[0] = p;
        i().centre = {3.5f, 1.5f, 3.5f};
    }
};

TEST_F(BoxContactsTest, NoBoxTestsItself) {
    box_pool_clear(pool());
    ASSERT_EQ(box_create(pool(), 0, 0, 0, 0, 0), 0);
    box_at(0).mean_vel = {0.3f, 0, 0};
    const Box before = box_at(0);
    box_contacts(pool(), 0);
    EXPECT_EQ(std::memcmp(&before, &box_at(0), sizeof(Box)), 0);
}

TEST_F(BoxContactsTest, OnlyNeighbouringCellsMeet) {
    struct Case {
        int dx, dz;
        bool meets;
    };
    const Case cases[] = {{0, 0, true},   {1, -1, true},  {-1, 1, true},
                          {2, 0, false},  {0, -2, false}, {-2, 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dz);
        // Overlapping boxes whose stored cells say otherwise.
        j().impulse = {0, 0, 0};
        i().cell_x = j().cell_x + c.dx;
        i().cell_z = j().cell_z + c.dz;
        i().centre = {0.1f, 0.0f, 0.0f};
        box_contacts(pool(), 1);
        EXPECT_EQ(vec3_length(j().impulse) > 0.0f, c.meets);
    }
}

TEST_F(BoxContactsTest, CornerExactlyOnTheSpheroidIsOutside) {
    // Find the point on +x whose scaled distance is exactly R.
    float x = R;
    while (scaled_distance({x, 0, 0}, j().centre, j().axis_up, S) < R) x = std::nextafter(x, 1.0f);
    while (scaled_distance({x, 0, 0}, j().centre, j().axis_up, S) > R) x = std::nextafter(x, 0.0f);
    ASSERT_EQ(scaled_distance({x, 0, 0}, j().centre, j().axis_up, S), R);

    only_corner_zero_at({x, 0, 0});
    const Box before = i();
    box_contacts(pool(), 1);
    EXPECT_EQ(std::memcmp(&before, &i(), sizeof(Box)), 0);
    EXPECT_EQ(vec3_length(j().impulse), 0.0f);

    // One step inside and the corner is pushed out along +x.
    only_corner_zero_at({std::nextafter(x, 0.0f), 0, 0});
    box_contacts(pool(), 1);
    EXPECT_GT(i().corner_pos[0].x, std::nextafter(x, 0.0f));
    EXPECT_LT(j().impulse.x, 0.0f);
}

TEST_F(BoxContactsTest, CornerPushIsProportionalToPenetration) {
    // Corner 0 at a quarter of R along +x: f = 0.75, push 0.4 * 0.75 along +x.
    only_corner_zero_at({0.25f * R, 0, 0});
    box_contacts(pool(), 1);
    EXPECT_NEAR(i().corner_pos[0].x, 0.25f * R + CORNER_PUSH * 0.75f, 1e-6f);
    EXPECT_NEAR(i().corner_vel[0].x, CORNER_PUSH * 0.75f, 1e-6f);
    EXPECT_NEAR(j().impulse.x, -REACTION_PUSH * 0.75f, 1e-7f);
    EXPECT_NEAR(i().corner_pos[0].y, 0.0f, 1e-7f);
}

TEST_F(BoxContactsTest, CornerAtTheVeryCentreGetsNoDirection) {
    only_corner_zero_at(j().centre);
    box_contacts(pool(), 1);
    EXPECT_EQ(i().corner_pos[0].x, 0.0f);
    EXPECT_EQ(vec3_length(i().corner_vel[0]), 0.0f);
    EXPECT_EQ(vec3_length(j().impulse), 0.0f);
    EXPECT_TRUE(box_finite(i()));
}

TEST_F(BoxContactsTest, CentreTestExchangesMeanVelocity) {
    struct Case {
        Vec3 vi, vj;
    };
    const Case cases[] = {
        {{0.1f, 0, 0}, {-0.1f, 0, 0}},
        {{0.2f, -0.3f, 0.05f}, {0.2f, -0.3f, 0.05f}},  // equal: nothing to exchange
        {{0, 0, 0}, {0, 0.4f, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vi.x);
        // i sits exactly on j: its centre has no push direction, so its impulse is the
        // exchange alone. Face pushes on j cancel in pairs.
        i() = j();
        i().mean_vel = c.vi;
        j().mean_vel = c.vj;
        i().impulse = j().impulse = {0, 0, 0};
        box_contacts(pool(), 1);
        const Vec3 share = VELOCITY_SHARE * (c.vi - c.vj);
        EXPECT_NEAR(i().impulse.x, -share.x, 1e-7f);
        EXPECT_NEAR(i().impulse.y, -share.y, 1e-7f);
        EXPECT_NEAR(i().impulse.z, -share.z, 1e-7f);
        EXPECT_NEAR(j().impulse.x, share.x, 1e-6f);
        EXPECT_NEAR(j().impulse.y, share.y, 1e-6f);
        EXPECT_NEAR(j().impulse.z, share.z, 1e-6f);
    }
}

TEST_F(BoxContactsTest, CentreTestPushesTheCentresApart) {
    // Side by side along x at 0.6: the side+ face centre of i (its -x side) lies 0.1 from
    // j's centre, and the centres are within 1.1 R of each other.
    box_pool_clear(pool());
    ASSERT_EQ(box_create(pool(), 0, 0, 0, 0, 0), 0);
    ASSERT_EQ(box_create(pool(), 0.6f, 0, 0, 0, 0), 1);
    box_contacts(pool(), 1);
    // That face's corners get velocity away from j; the other corners nothing.
    const float face_f = 1.0f - (0.6f - 0.5f) / R;
    for (int k = 0; k < 8; k++)
        EXPECT_NEAR(i().corner_vel[k].x, k % 2 == 0 ? FACE_PUSH * face_f : 0.0f, 1e-6f) << k;
    // Its impulse is the centre push alone: f = 1 - 0.6 / (1.1 R) along +x.
    EXPECT_NEAR(i().impulse.x, CENTRE_PUSH * (1.0f - 0.6f / (CENTRE_RADIUS_SCALE * R)), 1e-7f);
    EXPECT_LT(j().impulse.x, -i().impulse.x);  // plus the reactions to corners and faces
}

// Wherever box i is placed, the contacts act exactly when one of its samples is inside j's
// spheroid by scaled_distance (the corners, the face centres, the centre against 1.1 R): no
// shortcut of the search may drop a pair that touches. Placed along several directions (the
// flattened axis among them) at the last distance that touches and a few floats either side,
// and turned, so that the corners reach out unevenly.
TEST_F(BoxContactsTest, PairsActExactlyWhereASampleIsInside) {
    const int faces[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 2, 4, 6}, {1, 3, 5, 7}, {0, 1, 4, 5}, {2, 3, 6, 7}};
    const Vec3 axis = {0.0f, 1.0f, 0.0f};
    // turn < 0: box i as a hand-made shape whose corner 0 is its farthest from its centre and
    // points straight at j, the others away; else a box turned by turn.
    auto place = [&](Vec3 dir, float d, float turn) {
        box_pool_clear(pool());
        box_create(pool(), 0, 0, 0, 0, 0);
        box_create(pool(), d * dir.x, d * dir.y, d * dir.z, turn < 0.0f ? 0.0f : turn, 0);
        if (turn < 0.0f) {
            const Vec3 c = i().centre;
            i().corner_pos[0] = c - 0.8f * dir;
            for (int k = 1; k < 8; k++)
                i().corner_pos[k] = c + 0.5f * dir + Vec3{0.1f * (k & 1), 0.1f * ((k >> 1) & 1), 0.1f * (k >> 2)};
        } else {
            box_rotate(pool(), 1, turn, 1);
        }
        i().cell_x = j().cell_x;
        i().cell_z = j().cell_z;
    };
    auto some_sample_inside = [&]() {
        const Box& b = i();
        for (const Vec3& p : b.corner_pos)
            if (scaled_distance(p, j().centre, axis, S) < R) return true;
        for (const auto& face : faces) {
            const Vec3 q = (b.corner_pos[face[0]] + b.corner_pos[face[1]] + b.corner_pos[face[2]] +
                            b.corner_pos[face[3]]) * 0.25f;
            if (scaled_distance(q, j().centre, axis, S) < R) return true;
        }
        return scaled_distance(b.centre, j().centre, axis, S) < CENTRE_RADIUS_SCALE * R;
    };
    struct Case {
        Vec3 dir;
        float turn;
    };
    const Case cases[] = {
        {{1, 0, 0}, 0.0f}, {{0, 1, 0}, 0.0f}, {{0, -1, 0}, 0.3f},
        {{0.6f, 0.8f, 0}, 0.7f}, {{0.577f, 0.577f, -0.577f}, 1.1f}, {{0, 0.28f, 0.96f}, 2.0f},
        {{1, 0, 0}, -1.0f}, {{0.6f, 0, -0.8f}, -1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dir.x << "," << c.dir.y << "," << c.dir.z << " turn " << c.turn);
        // The last distance at which some sample is inside, by bisection.
        float in = 0.0f, out = 4.0f;
        place(c.dir, out, c.turn);
        ASSERT_FALSE(some_sample_inside());
        while (std::nextafter(in, out) != out) {
            const float mid = in + 0.5f * (out - in);
            place(c.dir, mid == in ? std::nextafter(in, out) : mid, c.turn);
            (some_sample_inside() ? in : out) = mid == in ? std::nextafter(in, out) : mid;
        }
        std::vector<float> distances = {0.5f * in, 0.9f * in, 1.5f * in};
        float d = in;
        for (int k = 0; k < 4; k++) d = std::nextafter(d, 0.0f);
        for (int k = 0; k < 9; k++, d = std::nextafter(d, 4.0f)) distances.push_back(d);
        for (float dist : distances) {
            place(c.dir, dist, c.turn);
            const bool inside = some_sample_inside();
            PairCounts counts;
            box_contacts(pool(), 1, &counts);
            EXPECT_EQ(counts.tested, 1);
            EXPECT_EQ(counts.touching, inside ? 1 : 0) << "at " << dist;
        }
    }
}

}  // namespace
