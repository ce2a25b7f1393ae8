// Cost of one call of math/trig's functions beside the C library's float functions (glibc's
// sinf, cosf, sincosf, atan2f, acosf) on the same arguments, like the program's: angles in
// (-2 pi, 2 pi), atan2 of random pairs of vector components, acos of dots in [-1, 1]; and angles
// that have grown large (a camera turned for a long time), up to 1e6 radians.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "math/trig.h"

namespace {

constexpr int COUNT = 4096;  // a power of two: the loop index wraps with a mask
constexpr float TWO_PI = 6.2831853f;

struct Arguments {
    std::vector<float> angles, large_angles, ys, xs, dots;
};

const Arguments& arguments() {
    static const Arguments a = [] {
        Arguments r;
        uint64_t state = 42;
        auto uniform = [&state]() {  // in [0, 1)
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            return static_cast<float>(state >> 40) * 0x1p-24f;
        };
        for (int i = 0; i < COUNT; ++i) {
            r.angles.push_back((2.0f * uniform() - 1.0f) * TWO_PI);
            r.large_angles.push_back((2.0f * uniform() - 1.0f) * 1e6f);
            r.ys.push_back(2.0f * uniform() - 1.0f);
            r.xs.push_back(2.0f * uniform() - 1.0f);
            r.dots.push_back(2.0f * uniform() - 1.0f);
        }
        return r;
    }();
    return a;
}

template <float (*F)(float)>
void one_argument(benchmark::State& state, const std::vector<float>& args) {
    unsigned i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(F(args[i++ & (COUNT - 1)]));
    state.SetItemsProcessed(state.iterations());
}

float libc_sin(float x) { return std::sin(x); }
float libc_cos(float x) { return std::cos(x); }
float libc_acos(float x) { return std::acos(x); }

template <float (*F)(float)> void BM_Angles(benchmark::State& s) { one_argument<F>(s, arguments().angles); }
template <float (*F)(float)> void BM_LargeAngles(benchmark::State& s) { one_argument<F>(s, arguments().large_angles); }
template <float (*F)(float)> void BM_Dots(benchmark::State& s) { one_argument<F>(s, arguments().dots); }

void BM_SinCos_Ours(benchmark::State& state) {
    const std::vector<float>& args = arguments().angles;
    unsigned i = 0;
    for (auto _ : state) {
        float s, c;
        math_sincos(args[i++ & (COUNT - 1)], s, c);
        benchmark::DoNotOptimize(s);
        benchmark::DoNotOptimize(c);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_SinCos_Libc(benchmark::State& state) {
    const std::vector<float>& args = arguments().angles;
    unsigned i = 0;
    for (auto _ : state) {
        float s, c;
        sincosf(args[i++ & (COUNT - 1)], &s, &c);
        benchmark::DoNotOptimize(s);
        benchmark::DoNotOptimize(c);
    }
    state.SetItemsProcessed(state.iterations());
}

template <float (*F)(float, float)>
void BM_Atan2(benchmark::State& state) {
    const Arguments& a = arguments();
    unsigned i = 0;
    for (auto _ : state) {
        const unsigned j = i++ & (COUNT - 1);
        benchmark::DoNotOptimize(F(a.ys[j], a.xs[j]));
    }
    state.SetItemsProcessed(state.iterations());
}

float libc_atan2(float y, float x) { return std::atan2(y, x); }

BENCHMARK(BM_Angles<math_sin>)->Name("sin/ours");
BENCHMARK(BM_Angles<libc_sin>)->Name("sin/libc");
BENCHMARK(BM_Angles<math_cos>)->Name("cos/ours");
BENCHMARK(BM_Angles<libc_cos>)->Name("cos/libc");
BENCHMARK(BM_SinCos_Ours)->Name("sincos/ours");
BENCHMARK(BM_SinCos_Libc)->Name("sincos/libc");
BENCHMARK(BM_Atan2<math_atan2>)->Name("atan2/ours");
BENCHMARK(BM_Atan2<libc_atan2>)->Name("atan2/libc");
BENCHMARK(BM_Dots<math_acos>)->Name("acos/ours");
BENCHMARK(BM_Dots<libc_acos>)->Name("acos/libc");
BENCHMARK(BM_LargeAngles<math_sin>)->Name("sin_large/ours");
BENCHMARK(BM_LargeAngles<libc_sin>)->Name("sin_large/libc");

}  // namespace
