// math/trig: C's special values, the sine and cosine of one reduction matching the separate
// functions, and the golden hashes that hold every build (gcc, clang, sanitizers, mingw-w64
// under Wine, Emscripten in the browser) to the same result bits.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>

#include "math/trig.h"

namespace {

constexpr float INF = std::numeric_limits<float>::infinity();
constexpr float NAN_F = std::numeric_limits<float>::quiet_NaN();
constexpr float MAX_F = std::numeric_limits<float>::max();
constexpr float DENORM_MIN = std::numeric_limits<float>::denorm_min();
// The floats nearest to pi, pi/2, pi/4 and 3pi/4.
constexpr uint32_t PI_BITS = 0x40490FDBu;
constexpr uint32_t PI_HALF_BITS = 0x3FC90FDBu;
constexpr uint32_t PI_QUARTER_BITS = 0x3F490FDBu;
constexpr uint32_t PI_3_QUARTERS_BITS = 0x4016CBE4u;
constexpr uint32_t NAN_BITS = 0x7FC00000u;
constexpr uint32_t NEG = 0x80000000u;

uint32_t bits_of(float v) { return std::bit_cast<uint32_t>(v); }
float float_of(uint32_t b) { return std::bit_cast<float>(b); }
// Any NaN reads as the one quiet NaN: only a NaN's payload may differ between platforms.
uint32_t canonical_bits(float v) { return v != v ? NAN_BITS : bits_of(v); }

TEST(TrigSpecialValues, SineAndCosineFollowC) {
    struct Case { float x; uint32_t sin_bits; uint32_t cos_bits; } cases[] = {
        {0.0f, 0x00000000u, 0x3F800000u},
        {-0.0f, 0x80000000u, 0x3F800000u},
        {DENORM_MIN, 0x00000001u, 0x3F800000u},
        {-DENORM_MIN, 0x80000001u, 0x3F800000u},
        {1e-30f, bits_of(1e-30f), 0x3F800000u},
        {INF, NAN_BITS, NAN_BITS},
        {-INF, NAN_BITS, NAN_BITS},
        {NAN_F, NAN_BITS, NAN_BITS},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(canonical_bits(math_sin(c.x)), c.sin_bits) << c.x;
        EXPECT_EQ(canonical_bits(math_cos(c.x)), c.cos_bits) << c.x;
        float s, co;
        math_sincos(c.x, s, co);
        EXPECT_EQ(canonical_bits(s), c.sin_bits) << c.x;
        EXPECT_EQ(canonical_bits(co), c.cos_bits) << c.x;
    }
}

TEST(TrigSpecialValues, Atan2ZerosInfinitiesAndQuadrants) {
    struct Case { float y; float x; uint32_t bits; } cases[] = {
        {0.0f, 0.0f, 0x00000000u},           {-0.0f, 0.0f, NEG},
        {0.0f, -0.0f, PI_BITS},              {-0.0f, -0.0f, PI_BITS | NEG},
        {0.0f, 5.0f, 0x00000000u},           {-0.0f, 5.0f, NEG},
        {0.0f, -5.0f, PI_BITS},              {-0.0f, -5.0f, PI_BITS | NEG},
        {3.0f, 0.0f, PI_HALF_BITS},          {3.0f, -0.0f, PI_HALF_BITS},
        {-3.0f, 0.0f, PI_HALF_BITS | NEG},   {-3.0f, -0.0f, PI_HALF_BITS | NEG},
        {INF, 2.0f, PI_HALF_BITS},           {-INF, -2.0f, PI_HALF_BITS | NEG},
        {INF, INF, PI_QUARTER_BITS},         {-INF, INF, PI_QUARTER_BITS | NEG},
        {INF, -INF, PI_3_QUARTERS_BITS},     {-INF, -INF, PI_3_QUARTERS_BITS | NEG},
        {2.0f, INF, 0x00000000u},            {-2.0f, INF, NEG},
        {2.0f, -INF, PI_BITS},               {-2.0f, -INF, PI_BITS | NEG},
        {0.0f, INF, 0x00000000u},            {-0.0f, -INF, PI_BITS | NEG},
        {NAN_F, 1.0f, NAN_BITS},             {1.0f, NAN_F, NAN_BITS},
        {NAN_F, INF, NAN_BITS},              {0.0f, NAN_F, NAN_BITS},
        // One point in each quadrant and on the diagonals.
        {1.0f, 1.0f, PI_QUARTER_BITS},       {1.0f, -1.0f, PI_3_QUARTERS_BITS},
        {-1.0f, -1.0f, PI_3_QUARTERS_BITS | NEG}, {-1.0f, 1.0f, PI_QUARTER_BITS | NEG},
        {MAX_F, MAX_F, PI_QUARTER_BITS},     {DENORM_MIN, -DENORM_MIN, PI_3_QUARTERS_BITS},
        // Extreme ratios: the tiny angle is y / x itself, rounded once.
        {DENORM_MIN, MAX_F, 0x00000000u},    {MAX_F, DENORM_MIN, PI_HALF_BITS},
        {-MAX_F, -DENORM_MIN, PI_HALF_BITS | NEG}, {1e-30f, 1e8f, bits_of(1e-38f)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(canonical_bits(math_atan2(c.y, c.x)), c.bits) << "atan2(" << c.y << ", " << c.x << ")";
    }
}

TEST(TrigSpecialValues, AcosEndsAndOutOfRange) {
    struct Case { float x; uint32_t bits; } cases[] = {
        {1.0f, 0x00000000u},  // +0, not -0
        {-1.0f, PI_BITS},
        {0.0f, PI_HALF_BITS},
        {-0.0f, PI_HALF_BITS},
        {float_of(0x3F7FFFFFu), 0x39B504F3u},  // the float below 1: sqrt(2 * 2^-24), rounded
        {float_of(0x3F800001u), NAN_BITS},
        {-1.0000001f, NAN_BITS},
        {2.0f, NAN_BITS},
        {INF, NAN_BITS},
        {-INF, NAN_BITS},
        {NAN_F, NAN_BITS},
    };
    for (const Case& c : cases) EXPECT_EQ(canonical_bits(math_acos(c.x)), c.bits) << c.x;
}

// The fixed arguments of the golden hashes: a 64-bit linear congruential sequence (Knuth's
// MMIX constants), so every platform draws the same ones.
struct Sequence {
    uint64_t state;
    uint32_t next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(state >> 32);
    }
};

// FNV-1a 64 over the four bytes of each result, least significant first.
struct Fnv1a {
    uint64_t hash = 0xCBF29CE484222325ull;
    void add(float v) {
        const uint32_t b = canonical_bits(v);
        for (int i = 0; i < 4; ++i) {
            hash ^= (b >> (8 * i)) & 0xFF;
            hash *= 0x100000001B3ull;
        }
    }
};

constexpr int GOLDEN_COUNT = 1 << 20;

// Half the arguments are angles like the program's, |x| < 8 (a 24-bit integer times 2^-20,
// exact), half are any float bit pattern: huge, tiny, infinite, NaN.
float angle_argument(Sequence& seq, int i) {
    const uint32_t r = seq.next();
    if (i & 1) return float_of(r);
    return static_cast<float>(static_cast<int32_t>(r) >> 7) * 0x1p-20f;
}

TEST(TrigGolden, SameResultBitsOnEveryPlatform) {
    Sequence seq{12345};
    Fnv1a sin_hash, cos_hash, sincos_hash, atan2_hash, acos_hash;
    int sincos_mismatches = 0;
    for (int i = 0; i < GOLDEN_COUNT; ++i) {
        const float x = angle_argument(seq, i);
        const float s = math_sin(x);
        const float c = math_cos(x);
        float s2, c2;
        math_sincos(x, s2, c2);
        sin_hash.add(s);
        cos_hash.add(c);
        sincos_hash.add(s2);
        sincos_hash.add(c2);
        if (canonical_bits(s) != canonical_bits(s2) || canonical_bits(c) != canonical_bits(c2)) ++sincos_mismatches;

        // atan2: components in (-16, 16), or any bit patterns.
        const uint32_t a = seq.next(), b = seq.next();
        const bool raw = (i & 3) == 3;
        const float y = raw ? float_of(a) : static_cast<float>(static_cast<int32_t>(a) >> 4) * 0x1p-23f;
        const float xx = raw ? float_of(b) : static_cast<float>(static_cast<int32_t>(b) >> 4) * 0x1p-23f;
        atan2_hash.add(math_atan2(y, xx));

        // acos: dots in [-1, 1] (24-bit steps), or any bit pattern.
        const uint32_t d = seq.next();
        const float dot = (i & 7) == 7 ? float_of(d) : static_cast<float>(static_cast<int32_t>(d % 33554433u) - 16777216) * 0x1p-24f;
        acos_hash.add(math_acos(dot));
    }
    EXPECT_EQ(sincos_mismatches, 0);
    EXPECT_EQ(sin_hash.hash, 0x66EF4BDDBEED430Cull) << std::hex << sin_hash.hash;
    EXPECT_EQ(cos_hash.hash, 0xF70C7C02DEA277D2ull) << std::hex << cos_hash.hash;
    EXPECT_EQ(sincos_hash.hash, 0x6BE0F9DFC740311Full) << std::hex << sincos_hash.hash;
    EXPECT_EQ(atan2_hash.hash, 0x08F686215305951Dull) << std::hex << atan2_hash.hash;
    EXPECT_EQ(acos_hash.hash, 0x97260C27418CCA0Eull) << std::hex << acos_hash.hash;
}

}  // namespace
