// math/trig against a wider reference: x86-64 glibc's long double (64-bit significand) sinl,
// cosl, atan2l and acosl, accurate enough to decide the correctly rounded float. Elsewhere
// (mingw-w64, Emscripten, any long double no wider than double) the cases skip.
// A few million arguments: every float in windows round the multiples of pi/32 and pi/2 (where
// the reduction cancels), tiny and huge ones, random bit patterns, angles like the program's;
// atan2 over random pairs with extreme ratios and all signs; acos near +-1 and across [-1, 1].
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <vector>

#include "math/trig.h"

#if defined(__x86_64__) && defined(__GLIBC__) && LDBL_MANT_DIG == 64
#define STK_TRIG_REFERENCE 1
#else
#define STK_TRIG_REFERENCE 0
#endif

namespace {

// The share of arguments that must be correctly rounded, and the largest error in ulps: the
// figures the double evaluation (relative error near 1e-15) gives, with no slack for a fault.
constexpr double MIN_CORRECTLY_ROUNDED = 0.9999;
constexpr double MAX_ULPS = 0.5001;

struct Tally {
    long count = 0;
    long correctly_rounded = 0;
    double worst_ulps = 0;
    float worst_arg = 0;
    float worst_arg2 = 0;

    // The error of v against ref in units of the float ulp at ref (2^-149 at least).
    void add(float v, long double ref, float arg, float arg2 = 0) {
        ++count;
        if (v == static_cast<float>(ref)) ++correctly_rounded;
        if (std::isnan(ref)) {
            if (!std::isnan(v)) record(1e9, arg, arg2);
            return;
        }
        int e;
        std::frexp(ref, &e);
        const long double ulp = std::ldexp(1.0L, e - 24 < -149 ? -149 : e - 24);
        record(static_cast<double>(std::fabs(static_cast<long double>(v) - ref) / ulp), arg, arg2);
    }
    void record(double ulps, float arg, float arg2) {
        if (ulps > worst_ulps) {
            worst_ulps = ulps;
            worst_arg = arg;
            worst_arg2 = arg2;
        }
    }
    void expect(const char* name) const {
        const double share = static_cast<double>(correctly_rounded) / static_cast<double>(count);
        EXPECT_LE(worst_ulps, MAX_ULPS) << name << " at " << worst_arg << ", " << worst_arg2 << " (hex "
                                        << std::hexfloat << worst_arg << ", " << worst_arg2 << ")";
        EXPECT_GE(share, MIN_CORRECTLY_ROUNDED) << name << ": " << correctly_rounded << " of " << count;
        std::printf("%s: %ld arguments, worst %.6f ulp, %.6f %% correctly rounded\n", name, count, worst_ulps,
                    100.0 * share);
    }
};

float float_of(uint32_t b) { return std::bit_cast<float>(b); }
uint32_t bits_of(float v) { return std::bit_cast<uint32_t>(v); }

struct Sequence {
    uint64_t state;
    uint32_t next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(state >> 32);
    }
};

// Every float within `half` steps of the float nearest to v (positive finite v).
void add_window(std::vector<float>& out, long double v, int half) {
    const uint32_t centre = bits_of(static_cast<float>(v));
    for (int d = -half; d <= half; ++d) {
        const float f = float_of(centre + static_cast<uint32_t>(d));
        if (std::isfinite(f) && f > 0) out.push_back(f);
    }
}

std::vector<float> sin_cos_arguments() {
    std::vector<float> out;
    const long double pi = 3.14159265358979323846264338327950288L;
    for (int k = 1; k <= 256; ++k) add_window(out, k * pi / 32, 2048);    // table steps to 8 pi
    for (int k = 1; k <= 64; ++k) add_window(out, k * pi / 2, 4096);      // zeros of sin or cos
    for (long long k : {1000LL, 65535LL, 1LL << 20, 1LL << 26, 123456789LL, 1LL << 40, 1LL << 60})
        add_window(out, k * pi / 2, 512);                                 // far multiples
    add_window(out, 65536.0L, 4096);                                      // the change of reduction
    Sequence seq{99};
    for (int i = 0; i < 600000; ++i) out.push_back(float_of(seq.next() & 0x7FFFFFFFu));  // any
    for (int i = 0; i < 200000; ++i) out.push_back(float_of(seq.next() % 0x3A000000u));  // tiny
    for (int i = 0; i < 300000; ++i) out.push_back(float_of(0x47800000u + seq.next() % 0x38000000u));  // huge
    for (int i = 0; i < 400000; ++i) out.push_back(static_cast<float>(static_cast<int32_t>(seq.next()) >> 8) * 0x1p-21f);
    std::vector<float> finite;
    for (float f : out)
        if (std::isfinite(f)) finite.push_back(f);
    return finite;
}

TEST(TrigAccuracy, SinAndCosAgainstLongDouble) {
    if (!STK_TRIG_REFERENCE) GTEST_SKIP() << "needs x86-64 glibc's 80-bit long double as the reference";
    Tally sin_tally, cos_tally;
    for (float a : sin_cos_arguments()) {
        for (float x : {a, -a}) {
            sin_tally.add(math_sin(x), sinl(x), x);
            cos_tally.add(math_cos(x), cosl(x), x);
        }
    }
    sin_tally.expect("sin");
    cos_tally.expect("cos");
}

TEST(TrigAccuracy, Atan2AgainstLongDouble) {
    if (!STK_TRIG_REFERENCE) GTEST_SKIP() << "needs x86-64 glibc's 80-bit long double as the reference";
    Tally tally;
    Sequence seq{7};
    auto check = [&](float y, float x) {
        if (std::isfinite(y) && std::isfinite(x)) tally.add(math_atan2(y, x), atan2l(y, x), y, x);
    };
    for (int i = 0; i < 600000; ++i) {
        // Components like the program's, all four signs.
        const float y = static_cast<float>(static_cast<int32_t>(seq.next()) >> 8) * 0x1p-20f;
        const float x = static_cast<float>(static_cast<int32_t>(seq.next()) >> 8) * 0x1p-20f;
        check(y, x);
        // Any bit patterns: extreme ratios, subnormals.
        check(float_of(seq.next()), float_of(seq.next()));
        // Ratios near the table points i/16 and near 1, where the swap happens.
        const float d = static_cast<float>(1 + seq.next() % 1000000);
        const float n = d * static_cast<float>(seq.next() % 17) / 16.0f;
        check(float_of(bits_of(n) + (seq.next() % 64) - 32) * ((i & 1) ? -1.0f : 1.0f), (i & 2) ? -d : d);
    }
    tally.expect("atan2");
}

TEST(TrigAccuracy, AcosAgainstLongDouble) {
    if (!STK_TRIG_REFERENCE) GTEST_SKIP() << "needs x86-64 glibc's 80-bit long double as the reference";
    Tally tally;
    auto check = [&](float x) { tally.add(math_acos(x), acosl(x), x); };
    for (uint32_t d = 0; d < (1u << 18); ++d) {  // the last floats below 1 and above -1
        check(float_of(0x3F800000u - d));
        check(float_of(0xBF800000u - d));
    }
    Sequence seq{3};
    for (int i = 0; i < 1000000; ++i) {
        check(static_cast<float>(static_cast<int32_t>(seq.next() % 33554433u) - 16777216) * 0x1p-24f);
        check(float_of(seq.next() % 0x3F800001u) * ((i & 1) ? -1.0f : 1.0f));  // any float in [-1, 1]
    }
    tally.expect("acos");
}

}  // namespace
