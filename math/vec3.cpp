/*
 * Every turn here reduces to rotate_pair's planar turn: two of them bring an arbitrary axis onto
 * +Y, where turning about it or measuring around it involves only x and z.
 */
#include "math/vec3.h"

#include <cmath>

#include "math/trig.h"

void vec3_cross(const Vec3& a, const Vec3& b, Vec3& out) {
    out.x = a.y * b.z - a.z * b.y;
    out.y = a.z * b.x - a.x * b.z;
    out.z = a.x * b.y - a.y * b.x;
}

void rotate_pair(float& a, float& b, float angle) {
    if (a == 0.0f && b == 0.0f) return;
    float r = std::sqrt(a * a + b * b);
    // theta runs from b toward a, so the sine goes to a: (0, 1) given a quarter turn becomes about
    // (1, 0).
    float theta = math_atan2(a, b);
    float s, c;
    math_sincos(theta + angle, s, c);
    a = r * s;
    b = r * c;
}

float angle_of(float a, float b) {
    // Without this, a = +0 with b = -0 would give pi.
    if (a == 0.0f && b == 0.0f) return 0.0f;
    return math_atan2(a, b);
}

namespace {
// Tilt from +Y and heading from +Z toward +X of an axis direction.
void axis_tilt_heading(const Vec3& axis, float& tilt, float& heading) {
    float h = std::sqrt(axis.x * axis.x + axis.z * axis.z);
    tilt = angle_of(h, axis.y);
    heading = angle_of(axis.x, axis.z);
}
}  // namespace

void rotate_about_axis(Vec3& v, const Vec3& axis, float angle) {
    float tilt, heading;
    axis_tilt_heading(axis, tilt, heading);
    rotate_pair(v.x, v.z, -heading);
    rotate_pair(v.z, v.y, -tilt);
    rotate_pair(v.x, v.z, angle);
    // Undone in reverse order, tilt before heading, because the turns do not commute.
    rotate_pair(v.z, v.y, tilt);
    rotate_pair(v.x, v.z, heading);
}

float angle_about_axis(Vec3 v, const Vec3& axis) {
    float tilt, heading;
    axis_tilt_heading(axis, tilt, heading);
    rotate_pair(v.x, v.z, -heading);
    rotate_pair(v.z, v.y, -tilt);
    // v.y now lies along the axis, so it has no say in the angle.
    return angle_of(v.x, v.z);
}
