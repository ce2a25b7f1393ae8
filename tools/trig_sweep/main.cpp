// trig_sweep: math/trig against x86-64 glibc's long double functions over every float argument
// of sin, cos and acos (2^32 each) and a sampled set of atan2 pairs. Prints per function the
// largest error in ulps and the share correctly rounded, and how many arguments math_sincos
// gives other bits than math_sin / math_cos for (must be 0). Minutes on a few cores.
//   trig_sweep [--threads N] [--atan2-pairs LOG2]      (defaults: all cores, 2^28 pairs)
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "math/trig.h"

namespace {

// Running score of one function over one range of arguments. The worst argument is kept as raw
// bits, so it can be rebuilt exactly for printing; worst_b matters for two-argument functions
// alone.
struct Tally {
    uint64_t count = 0;
    uint64_t correctly_rounded = 0;
    double worst_ulps = 0;
    uint32_t worst_a = 0, worst_b = 0;
    void add(float v, long double ref, uint32_t a, uint32_t b = 0) {
        ++count;
        // Where the reference has no value, such as acos(2), a NaN counts as correct and a number
        // is noted with a huge error, so it stands out as the worst.
        if (std::isnan(ref)) {
            if (std::isnan(v)) ++correctly_rounded;
            else note(1e30, a, b);
            return;
        }
        // Compares by value, so +0 and -0 count as equal here.
        if (v == static_cast<float>(ref)) ++correctly_rounded;
        int e;
        std::frexp(ref, &e);
        // frexp puts |ref| in [2^(e-1), 2^e), where a 24-bit float has steps of 2^(e-24): ref 1.0
        // gives e = 1 and a step of 2^-23. Below the normal range the steps stop shrinking at
        // 2^-149.
        const long double ulp = std::ldexp(1.0L, e - 24 < -149 ? -149 : e - 24);
        note(static_cast<double>(std::fabs(static_cast<long double>(v) - ref) / ulp), a, b);
    }
    void note(double ulps, uint32_t a, uint32_t b) {
        // The strict test keeps the first of equal errors. Since merge does the same and main
        // merges parts in range order, the reported argument does not depend on the thread count.
        if (ulps > worst_ulps) {
            worst_ulps = ulps;
            worst_a = a;
            worst_b = b;
        }
    }
    void merge(const Tally& o) {
        count += o.count;
        correctly_rounded += o.correctly_rounded;
        if (o.worst_ulps > worst_ulps) {
            worst_ulps = o.worst_ulps;
            worst_a = o.worst_a;
            worst_b = o.worst_b;
        }
    }
};

struct Part {
    Tally sin, cos, acos, atan2;
    uint64_t sincos_mismatches = 0;
};

float float_of(uint32_t b) { return std::bit_cast<float>(b); }
// Gives all NaNs one pattern, so their payload bits are no mismatch, while +0 and -0 still differ.
uint32_t canonical(float v) { return v != v ? 0x7FC00000u : std::bit_cast<uint32_t>(v); }

void sweep_one_argument(uint64_t begin, uint64_t end, Part& p) {
    // The index is 64 bits wide because the last end is 2^32, which a 32-bit counter could not
    // reach.
    for (uint64_t i = begin; i < end; ++i) {
        const uint32_t b = static_cast<uint32_t>(i);
        const float x = float_of(b);
        const float s = math_sin(x), c = math_cos(x);
        float s2, c2;
        math_sincos(x, s2, c2);
        if (canonical(s) != canonical(s2) || canonical(c) != canonical(c2)) ++p.sincos_mismatches;
        p.sin.add(s, sinl(x), b);
        p.cos.add(c, cosl(x), b);
        p.acos.add(math_acos(x), acosl(x), b);
    }
}

// Pairs from a fixed sequence: half any bit patterns (extreme ratios, all signs), half
// components like the program's in (-64, 64).
void sweep_atan2(uint64_t begin, uint64_t end, Part& p) {
    for (uint64_t i = begin; i < end; ++i) {
        // The + 1 keeps index 0 from hashing to zero.
        uint64_t z = (i + 1) * 0x9E3779B97F4A7C15ull;  // splitmix64 of the index
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        uint32_t a = static_cast<uint32_t>(z >> 32), b = static_cast<uint32_t>(z);
        float y, x;
        if (i & 1) {
            y = float_of(a);
            x = float_of(b);
        } else {
            // The shift leaves a signed 24-bit integer, which a float holds exactly; scaling by
            // 2^-17 gives steps of 2^-17 from -64 up to just under 64. For example, 0x40000000
            // becomes 2^22, then 32.
            y = static_cast<float>(static_cast<int32_t>(a) >> 8) * 0x1p-17f;
            x = static_cast<float>(static_cast<int32_t>(b) >> 8) * 0x1p-17f;
        }
        p.atan2.add(math_atan2(y, x), atan2l(y, x), std::bit_cast<uint32_t>(y), std::bit_cast<uint32_t>(x));
    }
}

template <class F>
void run_parallel(unsigned threads, uint64_t total, std::vector<Part>& parts, F f) {
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) {
        // Multiplying before dividing makes neighbouring ranges meet with no gap: 10 items on 3
        // threads give 0-3, 3-6 and 6-10.
        const uint64_t begin = total * t / threads, end = total * (t + 1) / threads;
        // Each thread writes only its own part, so no lock is needed. The loop's values are
        // captured by copy because they change while threads run; f and parts outlive the joins
        // below.
        pool.emplace_back([&, t, begin, end] { f(begin, end, parts[t]); });
    }
    for (auto& th : pool) th.join();
}

void print(const char* name, const Tally& t, bool two) {
    std::printf("%-6s %12llu arguments  max error %.6f ulp  correctly rounded %.7f %%  worst at %a",
                name, static_cast<unsigned long long>(t.count), t.worst_ulps,
                100.0 * static_cast<double>(t.correctly_rounded) / static_cast<double>(t.count),
                static_cast<double>(float_of(t.worst_a)));
    if (two) std::printf(", %a", static_cast<double>(float_of(t.worst_b)));
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    unsigned threads = std::thread::hardware_concurrency();
    int atan2_log2 = 28;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--threads")) threads = static_cast<unsigned>(std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--atan2-pairs")) atan2_log2 = std::atoi(argv[i + 1]);
    }
    // hardware_concurrency may return 0, and run_parallel would then start no thread and test
    // nothing.
    if (threads == 0) threads = 1;
    std::vector<Part> parts(threads);
    run_parallel(threads, uint64_t{1} << 32, parts, sweep_one_argument);
    // Reuses the same parts: this pass fills only their atan2 tallies, after the first pass has
    // joined its threads.
    run_parallel(threads, uint64_t{1} << atan2_log2, parts, sweep_atan2);
    Part all;
    for (const Part& p : parts) {
        all.sin.merge(p.sin);
        all.cos.merge(p.cos);
        all.acos.merge(p.acos);
        all.atan2.merge(p.atan2);
        all.sincos_mismatches += p.sincos_mismatches;
    }
    print("sin", all.sin, false);
    print("cos", all.cos, false);
    print("acos", all.acos, false);
    print("atan2", all.atan2, true);
    std::printf("sincos differs from sin / cos at %llu arguments\n",
                static_cast<unsigned long long>(all.sincos_mismatches));
    // Only sincos mismatches decide the exit status; rounding errors are just printed.
    return all.sincos_mismatches == 0 ? 0 : 1;
}
