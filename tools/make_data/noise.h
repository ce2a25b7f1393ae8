// Integer-hash value noise for the generated world: no library transcendental functions, only
// basic float operations, so the same source writes the same bytes with any conforming compiler.
#pragma once

#include <cstdint>

namespace make_data {

inline uint32_t hash2(int32_t x, int32_t y, uint32_t seed) {
    uint32_t h = seed ^ 0x9E3779B9u;
    h ^= static_cast<uint32_t>(x) * 0x85EBCA6Bu;
    h = (h << 13) | (h >> 19);
    h ^= static_cast<uint32_t>(y) * 0xC2B2AE35u;
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h;
}

// Uniform in [0, 1).
inline float hash_unit(int32_t x, int32_t y, uint32_t seed) {
    return static_cast<float>(hash2(x, y, seed) >> 8) * (1.0f / 16777216.0f);
}

inline float smooth_unit(float t) { return t * t * (3.0f - 2.0f * t); }

inline int32_t floor_int(float v) {
    int32_t i = static_cast<int32_t>(v);
    return (static_cast<float>(i) > v) ? i - 1 : i;
}

inline int32_t wrap(int32_t i, int32_t period) {
    if (period <= 0) return i;
    int32_t m = i % period;
    return m < 0 ? m + period : m;
}

// Smoothly interpolated lattice noise in [0, 1); with period > 0 it repeats every period
// lattice cells in both directions (for textures that tile).
inline float value_noise(float x, float y, uint32_t seed, int32_t period = 0) {
    const int32_t ix = floor_int(x), iy = floor_int(y);
    const float fx = smooth_unit(x - static_cast<float>(ix));
    const float fy = smooth_unit(y - static_cast<float>(iy));
    const int32_t x0 = wrap(ix, period), x1 = wrap(ix + 1, period);
    const int32_t y0 = wrap(iy, period), y1 = wrap(iy + 1, period);
    const float a = hash_unit(x0, y0, seed), b = hash_unit(x1, y0, seed);
    const float c = hash_unit(x0, y1, seed), d = hash_unit(x1, y1, seed);
    const float top = a + (b - a) * fx;
    const float bottom = c + (d - c) * fx;
    return top + (bottom - top) * fy;
}

// Sum of octaves, each twice the frequency and half the weight of the last; result in [0, 1).
inline float fractal_noise(float x, float y, uint32_t seed, int octaves, int32_t period = 0) {
    float sum = 0.0f, weight = 0.5f, total = 0.0f;
    for (int o = 0; o < octaves; o++) {
        sum += weight * value_noise(x, y, seed + static_cast<uint32_t>(o) * 101u, period);
        total += weight;
        x *= 2.0f;
        y *= 2.0f;
        period *= 2;
        weight *= 0.5f;
    }
    return sum / total;
}

inline float smoothstep(float edge0, float edge1, float t) {
    if (t <= edge0) return 0.0f;
    if (t >= edge1) return 1.0f;
    return smooth_unit((t - edge0) / (edge1 - edge0));
}

inline float mix(float a, float b, float t) { return a + (b - a) * t; }

}  // namespace make_data
