// Cost of one terrain query, for the segment kinds the program asks about: a box corner's
// motion in one step, a shadow probe, and a segment whose ends lie in different halves and
// quadrants (no bins: every triangle is a candidate). The shipped map is used when
// ./data/test_map0.x loads (scale 8), else a generated heightfield of 3698 triangles.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "fixtures/heightfield.h"
#include "terrain/terrain.h"

namespace {

constexpr int SEGMENTS = 4096;  // a power of two: the loop index wraps with a mask

using QueryFn = int (*)(const Terrain&, Vec3, Vec3, int32_t*, Vec3*);

struct Setup {
    std::unique_ptr<Terrain> tr{new Terrain()};
    const char* terrain = "";
    float extent = 30.0f;
    std::vector<QuerySegment> short_steps, shadows, cross_octants;
};

Setup& setup() {
    static Setup s = [] {
        Setup r;
        if (terrain_load(*r.tr, "./data/test_map0.x", 8.0f)) {
            r.terrain = "data/test_map0.x at scale 8";
        } else {
            const std::vector<TerrainTriangle> tris = heightfield_triangles();
            terrain_load_triangles(*r.tr, tris.data(), static_cast<int>(tris.size()));
            r.terrain = "generated heightfield";
        }
        const Terrain& tr = *r.tr;
        r.extent = 0.9f * (tr.grid_half_x < tr.grid_half_z ? tr.grid_half_x : tr.grid_half_z);
        std::fprintf(stderr, "terrain: %s, %d triangles, grid half extents %g x %g\n", r.terrain,
                     tr.triangle_count, tr.grid_half_x, tr.grid_half_z);
        SegmentRng rng(20240611);
        for (int i = 0; i < SEGMENTS; ++i) r.short_steps.push_back(short_step_segment(*r.tr, rng, r.extent));
        for (int i = 0; i < SEGMENTS; ++i) r.shadows.push_back(shadow_segment(*r.tr, rng, r.extent));
        for (int i = 0; i < SEGMENTS; ++i) r.cross_octants.push_back(cross_octant_segment(rng, 4.0f));
        return r;
    }();
    return s;
}

void run(benchmark::State& state, QueryFn query, const std::vector<QuerySegment>& segments) {
    int32_t tri = -1;
    Vec3 hit{};
    unsigned i = 0;
    int64_t hits = 0;
    const Terrain& tr = *setup().tr;
    for (auto _ : state) {
        const QuerySegment& s = segments[i++ & (SEGMENTS - 1)];
        hits += query(tr, s.p0, s.p1, &tri, &hit);
        benchmark::DoNotOptimize(hit);
    }
    state.counters["hit_rate"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}

void BM_short_step(benchmark::State& state) { run(state, terrain_query_segment, setup().short_steps); }
void BM_short_step_reference(benchmark::State& state) {
    run(state, terrain_query_segment_reference, setup().short_steps);
}
void BM_shadow(benchmark::State& state) { run(state, terrain_query_segment, setup().shadows); }
void BM_shadow_reference(benchmark::State& state) { run(state, terrain_query_segment_reference, setup().shadows); }
void BM_cross_octant(benchmark::State& state) { run(state, terrain_query_segment, setup().cross_octants); }
void BM_cross_octant_reference(benchmark::State& state) {
    run(state, terrain_query_segment_reference, setup().cross_octants);
}

BENCHMARK(BM_short_step);
BENCHMARK(BM_short_step_reference);
BENCHMARK(BM_shadow);
BENCHMARK(BM_shadow_reference);
BENCHMARK(BM_cross_octant);
BENCHMARK(BM_cross_octant_reference);

}  // namespace
