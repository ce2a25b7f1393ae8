/*
 * Checks the vector and angle helpers against values worked out by hand and against Rodrigues'
 * formula. The cases build on one another: normalizing, the cross product and the pair rotation
 * are pinned first, then serve as the yardstick for rotation about an arbitrary axis, which in
 * turn makes the inputs for reading an angle back. Together they fix one sense of rotation, in
 * which a positive turn about +Y carries +Z towards +X.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

#include "math/vec3.h"

namespace {

constexpr float TOL = 1e-5f;

// A tolerance of 0 demands equal components, though -0 still passes for 0.
void expect_vec(Vec3 v, float x, float y, float z, float tol = TOL) {
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

TEST(Constants, CarryTheProgramsOwnBits) {
    // Compared as bits because a tolerance would hide a swapped constant: the float nearest to pi
    // is 0x40490FDB, three steps above this PI.
    struct Case { float value; uint32_t bits; } cases[] = {
        {PI, 0x40490FD8u},
        {ANGLE_90, 0x3FC90FD8u},
        {ANGLE_1, 0x3C8EFA33u},
        {ANGLE_HALF, 0x3C0EFA33u},
    };
    for (const Case& c : cases) EXPECT_EQ(std::bit_cast<uint32_t>(c.value), c.bits) << c.value;
}

TEST(Normalize, ZeroStaysZeroAndOthersBecomeUnit) {
    Vec3 z{0, 0, 0};
    vec3_normalize(z);
    expect_vec(z, 0, 0, 0, 0);
    Vec3 v{0, 3, 4};
    vec3_normalize(v);
    expect_vec(v, 0, 0.6f, 0.8f);
    // The squared length, 1e-36, is still a normal float, so the division has a usable length.
    Vec3 tiny{1e-18f, 0, 0};  // no tolerance: any non-zero length is divided out
    vec3_normalize(tiny);
    expect_vec(tiny, 1, 0, 0);
}

TEST(Cross, FollowsTheHandedness) {
    Vec3 out{};
    vec3_cross({1, 0, 0}, {0, 1, 0}, out);
    expect_vec(out, 0, 0, 1);
    const float h = 0.7f;
    vec3_cross({std::sin(h), 0, std::cos(h)}, {0, 1, 0}, out);
    expect_vec(out, -std::cos(h), 0, std::sin(h));
}

TEST(RotatePair, ZeroPairIsUntouchedAndQuarterTurnMovesZToX) {
    float a = -0.0f, b = 0.0f;
    rotate_pair(a, b, 1.0f);
    EXPECT_TRUE(std::signbit(a));  // nothing written, not even the sign
    EXPECT_EQ(b, 0.0f);
    float x = 0, z = 1;
    rotate_pair(x, z, ANGLE_90);
    EXPECT_NEAR(x, 1, TOL);
    EXPECT_NEAR(z, 0, TOL);
}

TEST(AngleOf, GuardsZeroAndKeepsAtan2Ranges) {
    // The pair 0, -0 shows the guard at work: plain atan2 would give pi there, not 0.
    struct Case { float a, b, expected; } cases[] = {
        {0.0f, 0.0f, 0.0f}, {-0.0f, 0.0f, 0.0f}, {0.0f, -0.0f, 0.0f},
        {1.0f, 0.0f, 1.5707964f}, {0.0f, -1.0f, 3.1415927f}, {-1.0f, 0.0f, -1.5707964f},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(angle_of(c.a, c.b), c.expected) << c.a << "," << c.b;
}

TEST(RotateAboutAxis, MatchesRodriguesForManyAxes) {
    const Vec3 axes[] = {{0, 5, 0}, {0, -1, 0}, {1, 0, 0}, {0.3f, -0.4f, 0.8f}, {-2, 1, -1}, {0, 0, -3}};
    const Vec3 v0{0.2f, -0.7f, 1.1f};
    for (const Vec3& axis : axes) {
        for (float angle : {ANGLE_90, -0.4f, 2.9f}) {
            Vec3 v = v0;
            rotate_about_axis(v, axis, angle);
            // The formula holds only for a unit axis, while most axes above are not of unit
            // length.
            Vec3 n = axis;
            vec3_normalize(n);
            Vec3 nxv{};
            vec3_cross(n, v0, nxv);
            float c = std::cos(angle), s = std::sin(angle), d = vec3_dot(n, v0);
            Vec3 expected = v0 * c + nxv * s + n * (d * (1 - c));
            expect_vec(v, expected.x, expected.y, expected.z, 1e-4f);
        }
    }
}

TEST(RotateAboutAxis, AxisLengthAndZeroAxisAndOppositeSense) {
    Vec3 v{0, 0, 1};
    rotate_about_axis(v, {0, 5, 0}, ANGLE_90);
    expect_vec(v, 1, 0, 0);

    // A zero axis must act like +Y: x and z turn as a pair and y keeps its value.
    Vec3 a{0.3f, 0.2f, -0.9f}, b = a;
    rotate_about_axis(a, {0, 0, 0}, 0.8f);
    rotate_pair(b.x, b.z, 0.8f);
    expect_vec(a, b.x, b.y, b.z);

    Vec3 up{1, 0, 0}, down{1, 0, 0};
    rotate_about_axis(up, {0, 1, 0}, 0.5f);
    rotate_about_axis(down, {0, -1, 0}, 0.5f);
    expect_vec(up, std::cos(0.5f), 0, -std::sin(0.5f));
    expect_vec(down, std::cos(0.5f), 0, std::sin(0.5f));
}

TEST(AngleAboutAxis, ParallelIsZeroAndRotatedReferenceGivesTheAngle) {
    // A vector along the axis has nothing perpendicular to it to measure, so the angle is 0.
    EXPECT_FLOAT_EQ(angle_about_axis({0, 2, 0}, {0, 1, 0}), 0.0f);
    // For +Y the reference direction is +Z; turning it by phi reads back phi.
    for (float phi : {0.3f, -1.2f, 2.5f}) {
        Vec3 ref{0, 0, 1};
        rotate_about_axis(ref, {0, 1, 0}, phi);
        EXPECT_NEAR(angle_about_axis(ref, {0, 1, 0}), phi, 1e-5f);
    }
    // For a horizontal axis the reference points straight down.
    const Vec3 axis{1, 0, 0};
    Vec3 ref{0, -1, 0};
    EXPECT_NEAR(angle_about_axis(ref, axis), 0.0f, 1e-6f);
    rotate_about_axis(ref, axis, 1.0f);
    EXPECT_NEAR(angle_about_axis(ref, axis), 1.0f, 1e-5f);
}

}  // namespace
