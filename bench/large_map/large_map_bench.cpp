// A map of 65 535 vertices and 130 048 faces (fixtures/large_map.h) against the shipped one
// (./data/test_map0.x at scale 8, when run from the repository root):
//  - BM_Load: terrain_load of the file into a fresh terrain (the start-up's share of the map),
//    with counters for the terrain's tables in MiB and the process's resident memory after;
//  - BM_Query: one terrain query of a box corner's step near the ground (short segments over
//    the whole map, or near its middle only);
//  - BM_Step: one box step of 25 boxes dropped onto a level part of the map, during the first
//    100 steps after the drop (each iteration replays them from the saved drop);
//  - BM_CrowdStep: the crowd of 1000 (layout 2) as the program steps it, the first 50 steps
//    after the drop, on the shipped map and on a map of 131 070 slivers (fixtures/thin_map.h)
//    level where the shipped map's plateau is.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/heightfield.h"
#include "fixtures/large_map.h"
#include "fixtures/thin_map.h"
#include "core/random.h"
#include "play/layouts.h"
#include "platform/mesh/mesh.h"
#include "physics/box.h"
#include "physics/box_step.h"
#include "play/shadow.h"
#include "play/world.h"
#include "terrain/terrain.h"

namespace {

namespace fs = std::filesystem;

struct MapCase {
    const char* name;
    std::string path;
    float scale;
    float x0, z0;  // the corner of the 5 x 5 drop grid, on level ground
    float drop_y;
};

const std::string& large_map_path() {
    static const std::string path = [] {
        const fs::path p = fs::temp_directory_path() / ("stk_bench_large_map_" + std::to_string(getpid()) + ".x");
        std::ofstream(p, std::ios::binary) << large_map_x_text();
        std::atexit([] { fs::remove(large_map_path()); });
        return p.string();
    }();
    return path;
}

MapCase map_case(int which) {
    if (which == 0) return {"shipped", "./data/test_map0.x", 8.0f, 5.0f, -25.0f, 11.0f};
    return {"large", large_map_path(), 1.0f, -8.0f, -8.0f, LARGE_MAP_PLATEAU_Y + 2.0f};
}

template <class T>
size_t bytes_of(const std::vector<T>& v) {
    return v.capacity() * sizeof(T);
}

// Everything the terrain holds for its map outside the mesh (which the drawing uploads).
size_t table_bytes(const Terrain& t) {
    size_t n = bytes_of(t.triangles) + bytes_of(t.face_normals) + bytes_of(t.cell_mask_low) +
               bytes_of(t.cell_mask_high) + bytes_of(t.tilt) + bytes_of(t.azimuth) + bytes_of(t.flat_triangles) +
               bytes_of(t.query_bounds) + bytes_of(t.cell_bits.words) + bytes_of(t.fine_grid.start) +
               bytes_of(t.fine_grid.entries) + bytes_of(t.fine_grid.everywhere) + bytes_of(t.fine_grid.lo_x) +
               bytes_of(t.fine_grid.hi_x) + bytes_of(t.fine_grid.lo_z) + bytes_of(t.fine_grid.hi_z) +
               bytes_of(t.fine_grid.bin_of) + bytes_of(t.scratch.seen_stamp) + bytes_of(t.scratch.normal_turns);
    for (const auto& bin : t.bins) n += bytes_of(bin);
    return n;
}

double resident_mib() {
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (f == nullptr) return 0.0;
    long pages = 0, resident = 0;
    const int got = std::fscanf(f, "%ld %ld", &pages, &resident);
    std::fclose(f);
    return got == 2 ? static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1 << 20) : 0.0;
}

void BM_Load(benchmark::State& state) {
    const MapCase c = map_case(static_cast<int>(state.range(0)));
    state.SetLabel(c.name);
    size_t tables = 0, mesh = 0;
    int faces = 0;
    for (auto _ : state) {
        auto terrain = std::make_unique<Terrain>();
        if (!terrain_load(*terrain, c.path.c_str(), c.scale)) {
            state.SkipWithError("the map did not load (run from the repository root)");
            return;
        }
        tables = table_bytes(*terrain);
        faces = terrain->triangle_count;
        mesh = terrain->mesh->vertices.capacity() * sizeof(MeshVertex) +
               terrain->mesh->indices.capacity() * sizeof(uint16_t);
        state.counters["resident_MiB"] = resident_mib();
        state.PauseTiming();
        terrain_release(*terrain);
        terrain.reset();
        state.ResumeTiming();
    }
    state.counters["faces"] = faces;
    state.counters["tables_MiB"] = static_cast<double>(tables) / (1 << 20);
    state.counters["mesh_MiB"] = static_cast<double>(mesh) / (1 << 20);
}

struct StepSetup {
    WorldPtr world;
    std::vector<unsigned char> dropped;
};

StepSetup& step_setup(int which) {
    static StepSetup setups[2];
    StepSetup& s = setups[which];
    if (s.world != nullptr) return s;
    const MapCase c = map_case(which);
    s.world = world_create();
    if (!terrain_load(s.world->terrain, c.path.c_str(), c.scale)) return s;
    box_pool_create(s.world->pool, BOX_POOL_SIZE);
    for (int k = 0; k < BOX_POOL_SIZE; ++k)
        box_create(s.world->pool, c.x0 + 2.5f * static_cast<float>(k % 5), c.drop_y,
                   c.z0 + 2.5f * static_cast<float>(k / 5), 0.4f * static_cast<float>(k), 0);
    s.dropped.resize(sizeof(Box) * static_cast<size_t>(s.world->pool.count));
    std::memcpy(s.dropped.data(), s.world->pool.boxes, s.dropped.size());
    return s;
}

// Steps from the dropped boxes, `steps` a run, the pool put back before each run; a skip when the
// map did not load.
void time_steps_from_drop(benchmark::State& state, StepSetup& s, int32_t steps) {
    if (s.world == nullptr || !s.world->terrain.loaded) {
        state.SkipWithError("the map did not load (run from the repository root)");
        return;
    }
    World& w = *s.world;
    StepStats stats{};
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(w.pool.boxes, s.dropped.data(), s.dropped.size());
        state.ResumeTiming();
        for (int32_t frame = 0; frame < steps; ++frame)
            boxes_step(w.pool, w.terrain, frame, cast_box_shadow_hook, &w, &stats);
    }
    state.counters["step_us"] = benchmark::Counter(static_cast<double>(state.iterations()) * steps,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["resting_at_end"] = stats.resting;
    state.counters["live"] = stats.live;
}

void BM_Step(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    state.SetLabel(map_case(which).name);
    time_steps_from_drop(state, step_setup(which), 100);
}

void BM_Query(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    const bool local = state.range(1) != 0;
    state.SetLabel(std::string(map_case(which).name) + (local ? ", within 8 units" : ", the whole map"));
    StepSetup& s = step_setup(which);
    if (s.world == nullptr || !s.world->terrain.loaded) {
        state.SkipWithError("the map did not load (run from the repository root)");
        return;
    }
    const Terrain& t = s.world->terrain;
    // Over the part of the map with ground under it (the shipped map's extent is about +-32),
    // or near its middle only, where what a query reads stays in the caches.
    const float extent = local ? 8.0f : (which == 0 ? 30.0f : LARGE_MAP_HALF - 2.0f);
    SegmentRng rng(5);
    std::vector<QuerySegment> segments;
    for (int n = 0; n < 4096; ++n) segments.push_back(short_step_segment(t, rng, extent));
    size_t next = 0;
    int hits = 0;
    for (auto _ : state) {
        const QuerySegment& q = segments[next];
        next = (next + 1) & 4095;
        hits += terrain_query_segment(t, q.p0, q.p1, nullptr, nullptr);
    }
    benchmark::DoNotOptimize(hits);
}

constexpr int CROWD_BOXES = 1000;
constexpr int CROWD_STEPS = 50;


// which: 0 the shipped map, 1 the thin map.
StepSetup& crowd_setup(int which) {
    static StepSetup setups[2];
    StepSetup& s = setups[which];
    if (s.world != nullptr) return s;
    s.world = world_create();
    const bool loaded = which == 0 ? terrain_load(s.world->terrain, "./data/test_map0.x", 8.0f) == 1 : [&] {
        const std::vector<TerrainTriangle> tris = thin_map_triangles();
        return terrain_load_triangles(s.world->terrain, tris.data(), static_cast<int>(tris.size())) == 1;
    }();
    if (!loaded) return s;
    box_pool_create(s.world->pool, CROWD_BOXES);
    random_seed(s.world->random, 1);
    build_scene_layout(*s.world, 2);
    s.dropped.resize(sizeof(Box) * static_cast<size_t>(s.world->pool.count));
    std::memcpy(s.dropped.data(), s.world->pool.boxes, s.dropped.size());
    return s;
}

void BM_CrowdStep(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    state.SetLabel(which == 0 ? "shipped" : "131070 slivers");
    time_steps_from_drop(state, crowd_setup(which), CROWD_STEPS);
}

BENCHMARK(BM_Load)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Query)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1});
BENCHMARK(BM_Step)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrowdStep)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
