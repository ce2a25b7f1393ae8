// Vec3 and the vector / angle helpers every subsystem turns and measures with.
// Angles are radians in 32-bit floats. The program's pi is 3.141592 (not the float nearest
// to pi) and every angle constant is written as degrees * 3.141592 / 180, so the constants
// below carry exactly those bits.
#pragma once

#include <cmath>
#include <cstdint>

struct Vec3 {
    float x;
    float y;
    float z;
};

// 3.141592 as a float: bits 0x40490FD8.
inline constexpr float PI = 3.141592f;

// An angle in degrees as the radians every angle constant uses: degrees * 3.141592 / 180,
// each step rounded to float in that order (the bits of the constants depend on it).
constexpr float degrees_to_radians(float degrees) { return degrees * PI / 180.0f; }

// Common angles.
inline constexpr float ANGLE_90 = degrees_to_radians(90.0f);    // 1.570796, 0x3FC90FD8
inline constexpr float ANGLE_70 = degrees_to_radians(70.0f);    // 1.2217302, 0x3F9C61A8
inline constexpr float ANGLE_1 = degrees_to_radians(1.0f);      // 0.017453289, 0x3C8EFA33
inline constexpr float ANGLE_HALF = degrees_to_radians(0.5f);   // 0.008726644, 0x3C0EFA33

// Scales v to unit length in place; a vector of length exactly 0 is left unchanged. Inline (as
// vec3_length below), so that a caller that takes both of one vector computes the root once.
inline void vec3_normalize(Vec3& v) {
    const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (len == 0.0f) return;
    v.x /= len;
    v.y /= len;
    v.z /= len;
}

// out = a x b, written component by component (x, y, z): out must not alias a or b.
void vec3_cross(const Vec3& a, const Vec3& b, Vec3& out);

// Turns the pair (a, b) by angle in place, in polar form: a positive angle turns the b-axis
// toward the a-axis. (x, z) turns about Y (+Z toward +X); (z, y) about X (+Y toward +Z);
// (y, z) about X (+Z toward +Y); (x, y) about Z (+Y toward +X). A pair (0, 0) of either
// sign is left untouched.
void rotate_pair(float& a, float& b, float angle);

// atan2(a, b), or 0 when both are zero (either sign).
float angle_of(float a, float b);

// Rotates v about the direction of axis (its length does not matter) by turning the axis onto
// +Y, turning about +Y and turning back. A zero axis rotates about +Y.
void rotate_about_axis(Vec3& v, const Vec3& axis, float angle);

// The angle of v around axis, in (-pi, pi], measured in the sense of rotate_about_axis.
float angle_about_axis(Vec3 v, const Vec3& axis);

// Small value helpers used throughout; plain component arithmetic in float.
inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline Vec3 operator*(float s, Vec3 a) { return {a.x * s, a.y * s, a.z * s}; }
inline Vec3 operator-(Vec3 a) { return {-a.x, -a.y, -a.z}; }
inline Vec3& operator+=(Vec3& a, Vec3 b) { a.x += b.x; a.y += b.y; a.z += b.z; return a; }
inline Vec3& operator-=(Vec3& a, Vec3 b) { a.x -= b.x; a.y -= b.y; a.z -= b.z; return a; }
inline Vec3& operator*=(Vec3& a, float s) { a.x *= s; a.y *= s; a.z *= s; return a; }
inline float vec3_dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline float vec3_length(Vec3 v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
