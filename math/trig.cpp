// The rare paths of math/trig.h: the exact reduction of huge sine and cosine arguments and the
// special values. The common paths are inline in the header.
#include "math/trig.h"

namespace trig_detail {

// The reduction for finite |x| >= 2^20 (bits of |x| given), exactly: |x| = m * 2^e with a
// 24-bit integer m; the fraction of |x| / (2 pi) is m times 128 bits of 1/(2 pi) starting at
// the bit of weight 2^-(e+1) (the bits above make whole turns), taken modulo 1 in integer
// arithmetic.
double reduce_exact(uint32_t abits, uint32_t& k) {
    const uint32_t m = (abits & 0x007FFFFFu) | 0x00800000u;
    const int e = static_cast<int>(abits >> 23) - 150;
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
    // A turn is 128 steps of pi/64: the top 7 bits are the step, the other 121 the remainder,
    // read as a signed fraction of a step in [-1/2, 1/2) (a remainder >= 1/2 rounds k up).
    uint64_t hi = ((static_cast<uint64_t>(f[0]) << 32 | f[1]) << 7) | (f[2] >> 25);
    uint64_t lo = (static_cast<uint64_t>(f[2]) << 32 | f[3]) << 7;
    const bool negative = (hi >> 63) != 0;
    k = (f[0] >> 25) + (negative ? 1u : 0u);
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
    return (negative ? -step : step) * PI_64;
}

float sin_rare(float x) {
    const uint32_t bits = std::bit_cast<uint32_t>(x);
    const uint32_t abits = bits & ~SIGN_BIT;
    if (abits == 0) return x;                // +-0
    if (abits >= 0x7F800000u) return x - x;  // inf, NaN
    uint32_t k;
    const double r = reduce_exact(abits, k);
    return with_sign(static_cast<float>(sin_of(k, r)), bits & SIGN_BIT);
}

float cos_rare(float x) {
    const uint32_t abits = std::bit_cast<uint32_t>(x) & ~SIGN_BIT;
    if (abits >= 0x7F800000u) return x - x;
    uint32_t k;
    const double r = reduce_exact(abits, k);
    return static_cast<float>(cos_of(k, r));
}

void sincos_rare(float x, float& s, float& c) {
    const uint32_t bits = std::bit_cast<uint32_t>(x);
    const uint32_t abits = bits & ~SIGN_BIT;
    if (abits == 0) {
        s = x;
        c = 1.0f;
        return;
    }
    if (abits >= 0x7F800000u) {
        s = c = x - x;
        return;
    }
    uint32_t k;
    const double r = reduce_exact(abits, k);
    s = with_sign(static_cast<float>(sin_of(k, r)), bits & SIGN_BIT);
    c = static_cast<float>(cos_of(k, r));
}

float atan2_rare(float y, float x) {
    const uint32_t ybits = std::bit_cast<uint32_t>(y);
    const uint32_t xbits = std::bit_cast<uint32_t>(x);
    const uint32_t ay = ybits & ~SIGN_BIT;
    const uint32_t ax = xbits & ~SIGN_BIT;
    const bool x_negative = (xbits & SIGN_BIT) != 0;
    if (ay > 0x7F800000u || ax > 0x7F800000u) return x + y;  // NaN
    double v;
    if (ay == 0) v = x_negative ? PI_D : 0.0;
    else if (ax == 0) v = PI_HALF_D;
    else if (ay == 0x7F800000u) v = ax < 0x7F800000u ? PI_HALF_D : (x_negative ? PI_3_QUARTERS_D : PI_QUARTER_D);
    else v = x_negative ? PI_D : 0.0;  // x infinite, y finite
    return with_sign(static_cast<float>(v), ybits & SIGN_BIT);
}

float acos_rare(float x) { return (x - x) / (x - x); }

}  // namespace trig_detail
