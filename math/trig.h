// The program's own float sine, cosine, arctangent and arccosine: the same bits on every
// platform. Each is computed in double from IEEE-754 basic operations (+ - * /, square root,
// conversions, integer arithmetic) with a relative error near 2^-44 before the one rounding to
// float, so results are within 1 ulp of the true value for every float argument and correctly
// rounded for nearly all. No C library maths function is called: theirs differ between
// platforms in the last bits.
// Special values follow C's sinf / cosf / atan2f / acosf (C99 Annex F), except that a NaN's
// payload is whatever the basic operations give.
//
// The common path of each function is inline here, so the simulation's callers (rotations,
// terrain queries) compile it into their loops; the rare paths (arguments of 2^20 radians and
// more, infinities, NaN, zeros of atan2) are out of line in trig.cpp. There is one
// implementation only: every caller, inline or not, runs the same operations.
#pragma once

#include <bit>
#include <cmath>  // std::sqrt only: square root is an IEEE-754 basic operation
#include <cstdint>

namespace trig_detail {

#include "math/trig_tables.inc"

// Adding then subtracting 1.5 * 2^52 rounds a double of magnitude below 2^51 to an integer;
// the low bits of the sum's representation are that integer (mod 2^32, two's complement).
inline constexpr double ROUND_SHIFT = 0x1.8p52;
inline constexpr uint32_t SIGN_BIT = 0x80000000u;

// |x| below 2^20 (float bits): the step index k = round(x / (pi/64)) stays below 2^25 in
// magnitude, where the two-part reduction of reduce_fast is exact enough.
inline constexpr uint32_t REDUCE_FAST_LIMIT = 0x49800000u;

// x = k * pi/64 + r with |r| <= pi/128 (and a hair), for |x| < 2^20; k is returned modulo 2^32
// (two's complement for negative x), of which only k mod 128 is used. Every operation here and
// in sin_of / cos_of gives the exact negation for a negated argument (rounding to nearest is
// symmetric, and the table is: SIN_TABLE[128 - j] = -SIN_TABLE[j]), so sin(-x) = -sin(x) and
// cos(-x) = cos(x) to the bit without taking |x|. The one exception is sin(-0), which would give
// +0: the callers send zeros to the rare path.
// Why two parts suffice below 2^20: |k| < 2^25 and PART1 has 28 significant bits, so k * PART1
// is exact; x and k * PART1 are within a factor 2 of each other (k != 0 has x's sign), so
// x - k * PART1 is exact (Sterbenz). What is left are the rounding of k * PART2 (below 2^-10
// in magnitude, so an error of at most 2^-64), k times the error of PART1 + PART2 against pi/64 (below 2^24.4 * 2^-90.6 =
// 2^-66) and the last subtraction's rounding (2^-53 relative): an absolute error below 2^-63 on
// top of the relative 2^-53. Only where sin or cos of x is near zero, x near a multiple of pi/2,
// does an absolute error in r become a relative one in the result; no float below 2^20 lies
// closer than 2^-28 to a nonzero multiple of pi/2 (tests/math/trig_test.cpp tries every one of
// them against the exact reduction), so there the relative error stays below 2^-35.
inline double reduce_fast(double x, uint32_t& k) {
    const double shifted = x * INV_PI_64 + ROUND_SHIFT;
    k = static_cast<uint32_t>(std::bit_cast<uint64_t>(shifted));
    const double kd = shifted - ROUND_SHIFT;
    return (x - kd * PI_64_PART1) - kd * PI_64_PART2;
}

// The same for finite |x| >= 2^20 (bits of |x| given), exactly: out of line, in trig.cpp.
double reduce_exact(uint32_t abits, uint32_t& k);

// sin and cos of k * pi/64 + r from the table and the short polynomials. The table entries
// are 0 or +-1 exactly where a result crosses zero, so small results keep their relative
// accuracy.
inline double sin_poly(double r, double r2) { return r + (r * r2) * (SIN_S3 + r2 * SIN_S5); }
inline double cos_poly(double r2) { return 1.0 + r2 * (COS_C2 + r2 * COS_C4); }
inline double sin_of(uint32_t k, double r) {
    const double r2 = r * r;
    return SIN_TABLE[k & 127] * cos_poly(r2) + SIN_TABLE[(k + 32) & 127] * sin_poly(r, r2);
}
inline double cos_of(uint32_t k, double r) {
    const double r2 = r * r;
    return SIN_TABLE[(k + 32) & 127] * cos_poly(r2) - SIN_TABLE[k & 127] * sin_poly(r, r2);
}

inline float with_sign(float v, uint32_t sign) {
    return std::bit_cast<float>(std::bit_cast<uint32_t>(v) ^ sign);
}

// |x| >= 2^20, infinite or NaN; for sine also +-0.
float sin_rare(float x);
float cos_rare(float x);
void sincos_rare(float x, float& s, float& c);
// atan2 where either argument is zero, infinite or NaN.
float atan2_rare(float y, float x);
// acos outside [-1, 1]: NaN.
float acos_rare(float x);

// The last step of atan2 and acos, base + factor * a, by quadrant from a table: base - a and
// base + (-a) are the same operation, and factors +-1, +-2 are exact, so the selection costs no
// branch (the simulation's angles fall in every quadrant at random).
struct Quadrant {
    double base;
    double factor;
};
// atan2, indexed by 4 * y_negative + 2 * (n > d) + d_negative: a, pi - a, pi/2 - a, pi/2 + a,
// then the same negated (negation is exact, and rounding is symmetric, so -(b + f a) is
// (-b) + (-f) a to the bit).
inline constexpr Quadrant ATAN2_QUADRANT[8] = {
    {0.0, 1.0},   {PI_D, -1.0}, {PI_HALF_D, -1.0},  {PI_HALF_D, 1.0},
    {-0.0, -1.0}, {-PI_D, 1.0}, {-PI_HALF_D, 1.0}, {-PI_HALF_D, -1.0},
};
// acos, indexed by 2 * (|x| > 1/2) + (x < 0): pi/2 - a, pi/2 + a, 2 a, pi - 2 a.
inline constexpr Quadrant ACOS_QUADRANT[4] = {{PI_HALF_D, -1.0}, {PI_HALF_D, 1.0}, {0.0, 2.0}, {PI_D, -2.0}};

// atan2 of n >= 0 and d >= 0 (not both zero, both finite), in [0, pi], with the quadrant of
// (d, n) chosen by d_negative, negated when y_negative. The smaller over the larger is t in [0, 1] (one division);
// with c = i/64 the nearest table point, t - c is exact (Sterbenz) and atan(t) is row i's
// polynomial in t - c, evaluated in pairs (Estrin) for a short chain.
inline double atan2_kernel(double n, double d, unsigned y_negative, unsigned d_negative) {
    const double num = n < d ? n : d;
    const double den = n < d ? d : n;
    const double t = num / den;
    const double shifted = t * 64.0 + ROUND_SHIFT;
    const uint32_t i = static_cast<uint32_t>(std::bit_cast<uint64_t>(shifted));
    const double u = t - (shifted - ROUND_SHIFT) * (1.0 / 64.0);
    const double* A = ATAN_POLY[i];
    const double u2 = u * u;
    const double a = (A[0] + u * A[1]) + u2 * ((A[2] + u * A[3]) + u2 * (A[4] + u * A[5]));
    const Quadrant& q = ATAN2_QUADRANT[4 * y_negative + 2 * static_cast<unsigned>(n > d) + d_negative];
    return q.base + q.factor * a;
}

}  // namespace trig_detail

// Radians in, any finite float (the reduction is exact for huge arguments too); +-inf and NaN
// give NaN; math_sin(+-0) = +-0.
inline float math_sin(float x) {
    using namespace trig_detail;
    const uint32_t bits = std::bit_cast<uint32_t>(x);
    // One test for zeros (which wrap round to the top) and the rare arguments.
    if ((bits & ~SIGN_BIT) - 1 >= REDUCE_FAST_LIMIT - 1) return sin_rare(x);
    uint32_t k;
    const double r = reduce_fast(static_cast<double>(x), k);
    return static_cast<float>(sin_of(k, r));
}

inline float math_cos(float x) {
    using namespace trig_detail;
    const uint32_t abits = std::bit_cast<uint32_t>(x) & ~SIGN_BIT;
    if (abits >= REDUCE_FAST_LIMIT) return cos_rare(x);
    uint32_t k;
    const double r = reduce_fast(static_cast<double>(x), k);
    return static_cast<float>(cos_of(k, r));
}

// Sine and cosine of one argument, reduced once: exactly the bits of math_sin(x) and
// math_cos(x).
inline void math_sincos(float x, float& s, float& c) {
    using namespace trig_detail;
    if ((std::bit_cast<uint32_t>(x) & ~SIGN_BIT) - 1 >= REDUCE_FAST_LIMIT - 1) {
        sincos_rare(x, s, c);
        return;
    }
    uint32_t k;
    const double r = reduce_fast(static_cast<double>(x), k);
    s = static_cast<float>(sin_of(k, r));
    c = static_cast<float>(cos_of(k, r));
}

// The angle of the point (x, y) from the +x axis, in [-pi, pi], as C's atan2f.
inline float math_atan2(float y, float x) {
    using namespace trig_detail;
    const uint32_t ybits = std::bit_cast<uint32_t>(y);
    const uint32_t xbits = std::bit_cast<uint32_t>(x);
    const uint32_t ay = ybits & ~SIGN_BIT;
    const uint32_t ax = xbits & ~SIGN_BIT;
    // Zeros, infinities and NaN: one test each (a zero wraps round to the top).
    if (ay - 1 >= 0x7F7FFFFFu || ax - 1 >= 0x7F7FFFFFu) return atan2_rare(y, x);
    return static_cast<float>(atan2_kernel(static_cast<double>(std::bit_cast<float>(ay)),
                                           static_cast<double>(std::bit_cast<float>(ax)), ybits >> 31, xbits >> 31));
}

// acos(x) in [0, pi] for x in [-1, 1]; NaN outside. math_acos(1) = +0.
// For |x| <= 1/2, pi/2 -+ asin|x|; above, 2 asin(s) or pi - 2 asin(s) with s = sqrt((1 - |x|) / 2)
// (1 - |x| is exact there). Both take asin of an argument in [0, 1/2] from one polynomial,
// and one table of how to finish (the branch-free choice of the argument measured slower).
inline float math_acos(float x) {
    using namespace trig_detail;
    const uint32_t bits = std::bit_cast<uint32_t>(x);
    const uint32_t abits = bits & ~SIGN_BIT;
    if (abits > 0x3F800000u) return acos_rare(x);  // |x| > 1, inf, NaN
    const unsigned outer = abits > 0x3F000000u ? 1u : 0u;  // |x| > 1/2
    const double a = static_cast<double>(std::bit_cast<float>(abits));
    const double half_rest = (1.0 - a) * 0.5;
    const double z = outer ? half_rest : a * a;
    const double s = outer ? std::sqrt(half_rest) : a;
    const double z2 = z * z;
    const double z4 = z2 * z2;
    const double p = ((((ASIN_P[0] + z * ASIN_P[1]) + z2 * (ASIN_P[2] + z * ASIN_P[3])) +
                       z4 * ((ASIN_P[4] + z * ASIN_P[5]) + z2 * (ASIN_P[6] + z * ASIN_P[7]))) +
                      (z4 * z4) * (ASIN_P[8] + z * ASIN_P[9]));
    const double asin_s = s + (s * z) * p;
    const Quadrant& q = ACOS_QUADRANT[2 * outer + (bits >> 31)];
    return static_cast<float>(q.base + q.factor * asin_s);
}
