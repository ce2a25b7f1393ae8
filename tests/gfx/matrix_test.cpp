// The device's matrix helpers: left-handed, row vectors, A x B applies A first.

#include <gtest/gtest.h>

#include <cmath>

#include "platform/device/device.h"

namespace {

void expect_vec(GfxVector a, GfxVector b, float tol = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

TEST(Matrix, ScaleRotateTranslateAppliesInThatOrder) {
    GfxMatrix s, r, t, w;
    matrix_scaling(&s, 2.0f, 2.0f, 2.0f);
    matrix_rotation_yaw_pitch_roll(&r, 1.5707964f, 0.0f, 0.0f);  // +Z turns to +X
    matrix_translation(&t, 10.0f, 0.0f, 0.0f);
    matrix_multiply(&w, &s, &r);
    matrix_multiply(&w, &w, &t);
    expect_vec(vector_transform_coord({0, 0, 1}, w), {12, 0, 0});
    expect_vec(vector_transform_coord({1, 0, 0}, w), {10, 0, -2});
}

// Roll about Z first, then pitch about X, then yaw about Y, each by itself a plain rotation.
TEST(Matrix, YawPitchRollIsRollThenPitchThenYaw) {
    const float yaw = 0.7f, pitch = -0.4f, roll = 1.1f;
    GfxMatrix ry, rx, rz, all, seq;
    matrix_rotation_yaw_pitch_roll(&ry, yaw, 0, 0);
    matrix_rotation_yaw_pitch_roll(&rx, 0, pitch, 0);
    matrix_rotation_yaw_pitch_roll(&rz, 0, 0, roll);
    matrix_rotation_yaw_pitch_roll(&all, yaw, pitch, roll);
    matrix_multiply(&seq, &rz, &rx);
    matrix_multiply(&seq, &seq, &ry);
    for (int i = 0; i < 16; i++) EXPECT_NEAR(all.m[i], seq.m[i], 1e-6f) << i;
    // Positive pitch tips +Z down (toward -Y), positive roll turns +X toward +Y.
    matrix_rotation_yaw_pitch_roll(&rx, 0, 0.4f, 0);
    EXPECT_LT(vector_transform_coord({0, 0, 1}, rx).y, 0.0f);
    EXPECT_GT(vector_transform_coord({1, 0, 0}, rz).y, 0.0f);
    EXPECT_GT(vector_transform_coord({0, 0, 1}, ry).x, 0.0f);
}

TEST(Matrix, LookAtPutsTheTargetOnTheAxisAndUpUp) {
    GfxMatrix v;
    const GfxVector eye = {1, 2, 3}, at = {4, 2, 7}, up = {0, 1, 0};
    matrix_look_at_lh(&v, &eye, &at, &up);
    expect_vec(vector_transform_coord(eye, v), {0, 0, 0});
    expect_vec(vector_transform_coord(at, v), {0, 0, 5});
    EXPECT_GT(vector_transform_coord({1, 3, 3}, v).y, 0.9f);
    // Left-handed: +X of the view is to the right of the view direction seen with +Y up.
    GfxMatrix v2;
    const GfxVector o = {0, 0, 0}, ahead = {0, 0, 1};
    matrix_look_at_lh(&v2, &o, &ahead, &up);
    expect_vec(vector_transform_coord({1, 0, 0}, v2), {1, 0, 0});
}

TEST(Matrix, PerspectiveMapsNearToZeroAndFarToOne) {
    GfxMatrix p;
    matrix_perspective_fov_lh(&p, 1.2217302f, 4.0f / 3.0f, 0.1f, 120.0f);
    EXPECT_NEAR(vector_transform_coord({0, 0, 0.1f}, p).z, 0.0f, 1e-6f);
    EXPECT_NEAR(vector_transform_coord({0, 0, 120.0f}, p).z, 1.0f, 1e-6f);
    // The top edge of the field of view lands on y = 1.
    const float half = 1.2217302f * 0.5f;
    EXPECT_NEAR(vector_transform_coord({0, std::tan(half) * 10, 10}, p).y, 1.0f, 1e-5f);
    EXPECT_NEAR(vector_transform_coord({std::tan(half) * 10 * 4 / 3, 0, 10}, p).x, 1.0f, 1e-5f);
}

}  // namespace
