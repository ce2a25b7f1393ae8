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

}  // namespace
