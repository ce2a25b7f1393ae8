#include "math/trig.h"

#include <bit>
#include <cmath>  // std::sqrt only: square root is an IEEE-754 basic operation
#include <cstdint>

namespace {

#include "math/trig_tables.inc"

// Taylor coefficients, each one correctly rounded division of exact integers at compile time.
// With |r| <= pi/64 the first dropped terms (r^9/9!, r^10/10!) are below 1e-16 of the result.
constexpr double SIN_C3 = -1.0 / 6.0;
constexpr double SIN_C5 = 1.0 / 120.0;
constexpr double SIN_C7 = -1.0 / 5040.0;
constexpr double COS_C2 = -1.0 / 2.0;
constexpr double COS_C4 = 1.0 / 24.0;
constexpr double COS_C6 = -1.0 / 720.0;
constexpr double COS_C8 = 1.0 / 40320.0;
// With |u| <= 1/32 the first dropped term u^11/11 is below 1e-16 of atan(u).
constexpr double ATAN_C3 = -1.0 / 3.0;
constexpr double ATAN_C5 = 1.0 / 5.0;
constexpr double ATAN_C7 = -1.0 / 7.0;
constexpr double ATAN_C9 = 1.0 / 9.0;

// Adding then subtracting 1.5 * 2^52 rounds a double of magnitude below 2^51 to an integer.
constexpr double ROUND_SHIFT = 0x1.8p52;

// |x| below 2^16 (float bits): the index k = round(|x| / (pi/32)) stays below 2^20, where
// the three-part reduction is exact enough.
constexpr uint32_t REDUCE_FAST_LIMIT = 0x47800000u;
constexpr uint32_t SIGN_BIT = 0x80000000u;

// x = k * pi/32 + r with |r| <= pi/64 (a hair more from rounding), for 0 <= x < 2^16.
// k * PART1 and k * PART2 are exact, x - k * PART1 is exact (the two are within a factor 2),
// so r carries a relative error of a few 2^-53 even where x lies close to a multiple of pi/32.
inline double reduce_fast(double x, uint32_t& k) {
    const double kd = (x * INV_PI_32 + ROUND_SHIFT) - ROUND_SHIFT;
    k = static_cast<uint32_t>(static_cast<int32_t>(kd));
    return ((x - kd * PI_32_PART1) - kd * PI_32_PART2) - kd * PI_32_PART3;
}

// The same for finite |x| >= 2^16 (bits of |x| given), exactly: |x| = m * 2^e with a 24-bit
// integer m; the fraction of |x| / (2 pi) is m times 128 bits of 1/(2 pi) starting at the bit
// of weight 2^-(e+1) (the bits above make whole turns), taken modulo 1 in integer arithmetic.
double reduce_exact(uint32_t bits, uint32_t& k) {
    const uint32_t m = (bits & 0x007FFFFFu) | 0x00800000u;
    const int e = static_cast<int>(bits >> 23) - 150;
    const int start = e + 32;  // bit offset in INV_2PI_BITS of weight 2^-(e+1)
    const int q = start >> 5;
    const int s = start & 31;
    uint32_t w[4];
    for (int i = 0; i < 4; ++i) {
        const uint64_t pair = (static_cast<uint64_t>(INV_2PI_BITS[q + i]) << 32) | INV_2PI_BITS[q + i + 1];
        w[i] = static_cast<uint32_t>(pair >> (32 - s));
    }
    // f = m * w modulo 2^128: the fraction of a turn, f[0] most significant.
    uint32_t f[4];
    uint64_t acc = 0;
    for (int i = 3; i >= 0; --i) {
        acc += static_cast<uint64_t>(m) * w[i];
        f[i] = static_cast<uint32_t>(acc);
        acc >>= 32;
    }
    // A turn is 64 steps of pi/32: the top 6 bits are the step, the other 122 the remainder,
    // read as a signed fraction of a step in [-1/2, 1/2) (a remainder >= 1/2 rounds k up).
    uint64_t hi = ((static_cast<uint64_t>(f[0]) << 32 | f[1]) << 6) | (f[2] >> 26);
    uint64_t lo = (static_cast<uint64_t>(f[2]) << 32 | f[3]) << 6;
    const bool negative = (hi >> 63) != 0;
    k = (f[0] >> 26) + (negative ? 1u : 0u);
    if (negative) {  // two's complement negation of the 128-bit remainder
        lo = ~lo + 1;
        hi = ~hi + (lo == 0 ? 1 : 0);
    }
    // Normalise to 64 significant bits, convert, scale by a power of two built from its bits.
    int shift = 0;  // remainder = mant * 2^-(64 + shift)
    uint64_t mant = hi;
    if (hi == 0) {
        mant = lo;
        shift = 64;
    }
    if (mant == 0) return 0.0;
    const int lz = std::countl_zero(mant);
    if (lz > 0) {
        mant <<= lz;
        if (shift == 0) mant |= lo >> (64 - lz);
    }
    shift += lz;
    const double scale = std::bit_cast<double>(static_cast<uint64_t>(1023 - 64 - shift) << 52);
    const double step = static_cast<double>(mant) * scale;
    return (negative ? -step : step) * PI_32;
}

// Reduces float x (bits of |x| given, finite) to k and r.
inline double reduce(float ax, uint32_t abits, uint32_t& k) {
    if (abits < REDUCE_FAST_LIMIT) return reduce_fast(static_cast<double>(ax), k);
    return reduce_exact(abits, k);
}

inline double sin_r(double r, double r2) { return r + r * r2 * (SIN_C3 + r2 * (SIN_C5 + r2 * SIN_C7)); }
inline double cos_r(double r2) { return 1.0 + r2 * (COS_C2 + r2 * (COS_C4 + r2 * (COS_C6 + r2 * COS_C8))); }

// sin and cos of k * pi/32 + r from the table and the short series. The table entries are 0
// or +-1 exactly where a result crosses zero, so small results keep their relative accuracy.
inline double sin_of(uint32_t k, double r) {
    const double r2 = r * r;
    return SIN_TABLE[k & 63] * cos_r(r2) + SIN_TABLE[(k + 16) & 63] * sin_r(r, r2);
}
inline double cos_of(uint32_t k, double r) {
    const double r2 = r * r;
    return SIN_TABLE[(k + 16) & 63] * cos_r(r2) - SIN_TABLE[k & 63] * sin_r(r, r2);
}

inline float with_sign(float v, uint32_t sign) {
    return std::bit_cast<float>(std::bit_cast<uint32_t>(v) ^ sign);
}

// atan2 of n >= 0 and d >= 0 (not both zero, both finite), in [0, pi], with the quadrant of
// (d, n) chosen by d_negative. The smaller over the larger is t in [0, 1]; with c = i/16 the
// nearest table point, atan(t) = atan(c) + atan(u), u = (num - c den) / (den + c num), |u| <=
// 1/32. c * den is split so the numerator's cancellation is exact (Sterbenz), whatever den's bits.
inline double atan2_kernel(double n, double d, bool d_negative) {
    const bool swap = n > d;
    const double num = swap ? d : n;
    const double den = swap ? n : d;
    const double t = num / den;
    const int i = static_cast<int>(t * 16.0 + 0.5);
    const double c = static_cast<double>(i) * (1.0 / 16.0);
    const double den_hi = std::bit_cast<double>(std::bit_cast<uint64_t>(den) & ~uint64_t{0xFF});
    const double den_lo = den - den_hi;
    const double u = ((num - c * den_hi) - c * den_lo) / (den + c * num);
    const double u2 = u * u;
    const double a = ATAN_TABLE[i] + (u + u * u2 * (ATAN_C3 + u2 * (ATAN_C5 + u2 * (ATAN_C7 + u2 * ATAN_C9))));
    // Quadrants: a, pi/2 - a, pi/2 + a, pi - a.
    const double base = swap ? PI_HALF_D : (d_negative ? PI_D : 0.0);
    const bool subtract = swap != d_negative;
    return subtract ? base - a : base + a;
}

}  // namespace

float math_sin(float x) {
    const uint32_t bits = std::bit_cast<uint32_t>(x);
    const uint32_t abits = bits & ~SIGN_BIT;
    if (abits >= 0x7F800000u) return x - x;  // inf, NaN
    uint32_t k;
    const double r = reduce(std::bit_cast<float>(abits), abits, k);
    return with_sign(static_cast<float>(sin_of(k, r)), bits & SIGN_BIT);
}

float math_cos(float x) {
    const uint32_t abits = std::bit_cast<uint32_t>(x) & ~SIGN_BIT;
    if (abits >= 0x7F800000u) return x - x;
    uint32_t k;
    const double r = reduce(std::bit_cast<float>(abits), abits, k);
    return static_cast<float>(cos_of(k, r));
}

void math_sincos(float x, float& s, float& c) {
    const uint32_t bits = std::bit_cast<uint32_t>(x);
    const uint32_t abits = bits & ~SIGN_BIT;
    if (abits >= 0x7F800000u) {
        s = c = x - x;
        return;
    }
    uint32_t k;
    const double r = reduce(std::bit_cast<float>(abits), abits, k);
    s = with_sign(static_cast<float>(sin_of(k, r)), bits & SIGN_BIT);
    c = static_cast<float>(cos_of(k, r));
}

float math_atan2(float y, float x) {
    const uint32_t ybits = std::bit_cast<uint32_t>(y);
    const uint32_t xbits = std::bit_cast<uint32_t>(x);
    const uint32_t ay = ybits & ~SIGN_BIT;
    const uint32_t ax = xbits & ~SIGN_BIT;
    const uint32_t ysign = ybits & SIGN_BIT;
    const bool x_negative = (xbits & SIGN_BIT) != 0;
    // Zeros, infinities and NaN: one test (a zero wraps round to the top).
    if (ay - 1 >= 0x7F7FFFFFu || ax - 1 >= 0x7F7FFFFFu) {
        if (ay > 0x7F800000u || ax > 0x7F800000u) return x + y;  // NaN
        double v;
        if (ay == 0) v = x_negative ? PI_D : 0.0;
        else if (ax == 0) v = PI_HALF_D;
        else if (ay == 0x7F800000u) v = ax < 0x7F800000u ? PI_HALF_D : (x_negative ? PI_3_QUARTERS_D : PI_QUARTER_D);
        else v = x_negative ? PI_D : 0.0;  // x infinite, y finite
        return with_sign(static_cast<float>(v), ysign);
    }
    const double a = atan2_kernel(static_cast<double>(std::bit_cast<float>(ay)),
                                  static_cast<double>(std::bit_cast<float>(ax)), x_negative);
    return with_sign(static_cast<float>(a), ysign);
}

float math_acos(float x) {
    const uint32_t abits = std::bit_cast<uint32_t>(x) & ~SIGN_BIT;
    if (abits > 0x3F800000u) return (x - x) / (x - x);  // |x| > 1, inf, NaN: NaN
    const double xd = static_cast<double>(x);
    // acos(x) = atan2(sqrt(1 - x^2), x); 1 - x and 1 + x are exact where either is small.
    const double s = std::sqrt((1.0 - xd) * (1.0 + xd));
    return static_cast<float>(atan2_kernel(s, xd < 0.0 ? -xd : xd, (std::bit_cast<uint32_t>(x) & SIGN_BIT) != 0));
}
