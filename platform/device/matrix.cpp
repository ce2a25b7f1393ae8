// Left-handed matrix helpers for row vectors (v' = v * M), stored row by row.

#include <cmath>

#include "platform/device/device.h"

namespace {

// These helpers work by value and serve matrix_look_at_lh, which builds its three axes from them.
GfxVector sub(const GfxVector& a, const GfxVector& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

// Order matters: swapping a and b flips the sign. Up (0,1,0) crossed with forward (0,0,1) gives
// right (1,0,0).
GfxVector cross(const GfxVector& a, const GfxVector& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float dot(const GfxVector& a, const GfxVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

GfxVector normalized(const GfxVector& v) {
    float len = std::sqrt(dot(v, v));
    // A zero vector comes back unchanged, because dividing by its length would fill the result
    // with NaN.
    if (len == 0.0f) return v;
    return {v.x / len, v.y / len, v.z / len};
}

}  // namespace

GfxMatrix* matrix_identity(GfxMatrix* out) {
    // The diagonal of a 4x4 array lies at 0, 5, 10 and 15, the multiples of 5.
    for (int i = 0; i < 16; i++) out->m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    return out;
}

GfxMatrix* matrix_look_at_lh(GfxMatrix* out, const GfxVector* eye, const GfxVector* at,
                             const GfxVector* up) {
    // z looks from eye to at, x is right and y is up again, made square to both. With eye
    // (0,0,-5), at the origin and up (0,1,0), the axes are the world's own and m[14] is 5, so the
    // origin lands at depth 5. up must not be parallel to the view direction, or x and y become
    // zero.
    GfxVector z = normalized(sub(*at, *eye));
    GfxVector x = normalized(cross(*up, z));
    GfxVector y = cross(z, x);
    float* m = out->m;
    m[0] = x.x; m[1] = y.x; m[2] = z.x; m[3] = 0.0f;
    m[4] = x.y; m[5] = y.y; m[6] = z.y; m[7] = 0.0f;
    m[8] = x.z; m[9] = y.z; m[10] = z.z; m[11] = 0.0f;
    m[12] = -dot(x, *eye); m[13] = -dot(y, *eye); m[14] = -dot(z, *eye); m[15] = 1.0f;
    return out;
}

GfxMatrix* matrix_perspective_fov_lh(GfxMatrix* out, float fovy, float aspect, float zn, float zf) {
    // The scale is the cotangent of half the vertical angle: 90 degrees gives 1.
    return matrix_perspective_scale_lh(out, 1.0f / std::tan(fovy * 0.5f), aspect, zn, zf);
}

GfxMatrix* matrix_perspective_scale_lh(GfxMatrix* out, float ys, float aspect, float zn, float zf) {
    float xs = ys / aspect;
    for (float& v : out->m) v = 0.0f;
    out->m[0] = xs;
    out->m[5] = ys;
    // Depth runs from 0 at zn to 1 at zf after the division by w, which m[11] sets to the
    // view-space z. With zn 1 and zf 2, m[10] is 2 and m[14] is -2: z 1 gives 0/1, z 2 gives 2/2.
    out->m[10] = zf / (zf - zn);
    out->m[11] = 1.0f;
    out->m[14] = -zn * zf / (zf - zn);
    return out;
}

GfxMatrix* matrix_translation(GfxMatrix* out, float x, float y, float z) {
    matrix_identity(out);
    out->m[12] = x;
    out->m[13] = y;
    out->m[14] = z;
    return out;
}

GfxMatrix* matrix_scaling(GfxMatrix* out, float sx, float sy, float sz) {
    matrix_identity(out);
    out->m[0] = sx;
    out->m[5] = sy;
    out->m[10] = sz;
    return out;
}

GfxMatrix* matrix_rotation_yaw_pitch_roll(GfxMatrix* out, float yaw, float pitch, float roll) {
    const float cy = std::cos(yaw), sy = std::sin(yaw);
    const float cp = std::cos(pitch), sp = std::sin(pitch);
    const float cr = std::cos(roll), sr = std::sin(roll);
    float* m = out->m;
    // The product roll * pitch * yaw written out, so a row vector is rolled first and yawed last.
    // A yaw of 90 degrees alone turns +z into +x.
    m[0] = cr * cy + sr * sp * sy; m[1] = sr * cp; m[2] = sr * sp * cy - cr * sy; m[3] = 0.0f;
    m[4] = cr * sp * sy - sr * cy; m[5] = cr * cp; m[6] = cr * sp * cy + sr * sy; m[7] = 0.0f;
    m[8] = cp * sy; m[9] = -sp; m[10] = cp * cy; m[11] = 0.0f;
    m[12] = 0.0f; m[13] = 0.0f; m[14] = 0.0f; m[15] = 1.0f;
    return out;
}

GfxMatrix* matrix_multiply(GfxMatrix* out, const GfxMatrix* a, const GfxMatrix* b) {
    GfxMatrix r;  // out may alias a or b
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            // Row i of a times column j of b; with row vectors the result applies a first, then b.
            r.m[i * 4 + j] = a->m[i * 4 + 0] * b->m[0 * 4 + j] + a->m[i * 4 + 1] * b->m[1 * 4 + j] +
                             a->m[i * 4 + 2] * b->m[2 * 4 + j] + a->m[i * 4 + 3] * b->m[3 * 4 + j];
        }
    }
    *out = r;
    return out;
}

GfxVector vector_transform_coord(const GfxVector& v, const GfxMatrix& m) {
    const float* a = m.m;
    float x = v.x * a[0] + v.y * a[4] + v.z * a[8] + a[12];
    float y = v.x * a[1] + v.y * a[5] + v.z * a[9] + a[13];
    float z = v.x * a[2] + v.y * a[6] + v.z * a[10] + a[14];
    float w = v.x * a[3] + v.y * a[7] + v.z * a[11] + a[15];
    // A point with w 0 has no finite projection and is returned undivided.
    if (w == 0.0f) return {x, y, z};
    return {x / w, y / w, z / w};
}
