// Cost of the simulation part of one frame with a full pool of 25 boxes, as the program's frame
// runs it: particles_update, then boxes_step with the blob-shadow hook (one probe and one
// one-frame particle per box). Measured during the first 100 steps after a drop (falling,
// landing, bouncing) and once most of them rest. The particles are updated every frame so the
// shadows expire as in the program: without it the table would fill and later spawns would
// cost nothing. The shipped map is used when ./data/test_map0.x loads (scale 8), else a
// generated heightfield of 3872 triangles with level areas. Each benchmark iteration replays
// 100 frames from a saved state (boxes and particles); its time is the whole of those frames.
// The counters, in milliseconds: median and p90 of a frame's simulation, and median, p90 and
// slowest of boxes_step alone (what the stats view times).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "physics/box.h"
#include "physics/box_step.h"
#include "play/particles.h"
#include "play/shadow.h"
#include "terrain/terrain.h"
#include "play/world.h"

namespace {

// The simulation's world, made once.
World& sim() {
    static WorldPtr w = world_create();
    return *w;
}


int32_t step_frame = 0;  // the frame number handed to the step

// One frame's simulation in the program's order; returns the seconds of boxes_step alone.
double simulate_frame() {
    particles_update(sim());
    const auto t0 = std::chrono::steady_clock::now();
    boxes_step(sim().pool, sim().terrain, step_frame, cast_box_shadow_hook, &sim());
    const auto t1 = std::chrono::steady_clock::now();
    step_frame++;
    return std::chrono::duration<double>(t1 - t0).count();
}

constexpr int EPISODE_STEPS = 100;
constexpr int SETTLE_STEPS = 400;

// Level plateaus (y = 0 in the middle, y = 3 in a corner) among hills, slopes and a valley.
float generated_height(float x, float z) {
    if (std::fabs(x) <= 10.0f && std::fabs(z) <= 10.0f) return 0.0f;
    if (x >= 16.0f && z >= 16.0f) return 3.0f;
    const float r = std::sqrt(x * x + z * z);
    return 2.0f * std::sin(0.23f * x + 0.4f) * std::cos(0.19f * z) + 0.12f * (r - 14.0f) -
           2.5f * std::exp(-((x + 18) * (x + 18) + (z - 14) * (z - 14)) / 40.0f);
}

// 45 x 45 vertices over [-32, 32]: 44 x 44 quads, 3872 triangles, normals up.
std::vector<TerrainTriangle> generated_terrain() {
    const int n = 44;
    const float step = 64.0f / n;
    std::vector<TerrainTriangle> tris;
    for (int i = 0; i < n; i++) {
        for (int j = 0; j < n; j++) {
            const float x0 = -32.0f + i * step, x1 = x0 + step;
            const float z0 = -32.0f + j * step, z1 = z0 + step;
            const Vec3 a{x0, generated_height(x0, z0), z0}, b{x0, generated_height(x0, z1), z1};
            const Vec3 c{x1, generated_height(x1, z0), z0}, d{x1, generated_height(x1, z1), z1};
            tris.push_back({{a, b, c}});
            tris.push_back({{c, b, d}});
        }
    }
    return tris;
}

// Ground under (x, z) when it is level there: a vertical probe hits a triangle facing
// straight up.
bool level_ground_at(float x, float z, float& height) {
    int32_t t = -1;
    Vec3 hit{};
    if (!terrain_query_segment(sim().terrain, {x, 200.0f, z}, {x, -200.0f, z}, &t, &hit)) return false;
    if (sim().terrain.face_normals[t].y < 0.9999f) return false;
    height = hit.y;
    return true;
}

// A spot where a box's whole footprint (and a margin) lies on one level height.
bool level_spot(float x, float z, float& height) {
    if (!level_ground_at(x, z, height)) return false;
    for (float dx : {-0.9f, 0.9f}) {
        for (float dz : {-0.9f, 0.9f}) {
            float h;
            if (!level_ground_at(x + dx, z + dz, h) || std::fabs(h - height) > 0.01f) return false;
        }
    }
    return true;
}

struct Setup {
    const char* terrain = "";
    std::vector<unsigned char> dropped, settled;  // pool bytes at the drop and once settled
    std::vector<ParticleTable> dropped_particles, settled_particles;  // one table each
    int32_t dropped_frame = 0, settled_frame = 0;
    int resting_after_settle = 0;
};

void save(std::vector<unsigned char>& bytes, std::vector<ParticleTable>& particles, int32_t& frame) {
    bytes.resize(sizeof(Box) * sim().pool.count);
    std::memcpy(bytes.data(), sim().pool.boxes, bytes.size());
    particles.assign(1, sim().particles);
    frame = step_frame;
}

void restore(const std::vector<unsigned char>& bytes, const std::vector<ParticleTable>& particles, int32_t frame) {
    std::memcpy(sim().pool.boxes, bytes.data(), bytes.size());
    sim().particles = particles[0];
    step_frame = frame;
}

Setup& setup() {
    static Setup w = [] {
        Setup r;
        if (terrain_load(sim().terrain, "./data/test_map0.x", 8.0f)) {
            r.terrain = "data/test_map0.x at scale 8";
        } else {
            const std::vector<TerrainTriangle> tris = generated_terrain();
            terrain_load_triangles(sim().terrain, tris.data(), static_cast<int>(tris.size()));
            r.terrain = "generated heightfield";
        }
        box_pool_create(sim().pool, BOX_POOL_SIZE);

        // The 25 level spots on a 1.7 grid nearest to the first level spot found from the
        // middle outward: boxes close enough to knock into each other.
        const Terrain& t = sim().terrain;
        struct Spot {
            float x, z, y, d;
        };
        std::vector<Spot> spots;
        for (float x = -t.grid_half_x; x <= t.grid_half_x; x += 1.7f) {
            for (float z = -t.grid_half_z; z <= t.grid_half_z; z += 1.7f) {
                float y;
                if (level_spot(x, z, y)) spots.push_back({x, z, y, 0.0f});
            }
        }
        std::fprintf(stderr, "terrain: %s, %d triangles, %zu level spots\n", r.terrain,
                     t.triangle_count, spots.size());
        if (spots.empty()) return r;
        const Spot first = *std::min_element(spots.begin(), spots.end(), [](auto& a, auto& b) {
            return a.x * a.x + a.z * a.z < b.x * b.x + b.z * b.z;
        });
        for (Spot& s : spots) s.d = std::hypot(s.x - first.x, s.z - first.z);
        std::sort(spots.begin(), spots.end(), [](auto& a, auto& b) { return a.d < b.d; });

        std::mt19937 rng(20240611);
        step_frame = 0;
        particles_clear(sim());
        for (size_t i = 0; i < spots.size() && i < static_cast<size_t>(BOX_POOL_SIZE); i++) {
            const float heading = static_cast<float>(rng() % 360) * ANGLE_1;
            const int b = box_create(sim().pool, spots[i].x, spots[i].y + 1.0f + 0.1f * (rng() % 20),
                                     spots[i].z, heading, 0);
            if (rng() % 3 == 0) box_rotate(sim().pool, b, -ANGLE_90, 1);  // some stand on end
        }
        save(r.dropped, r.dropped_particles, r.dropped_frame);
        for (int f = 0; f < SETTLE_STEPS; f++) simulate_frame();
        save(r.settled, r.settled_particles, r.settled_frame);
        for (int i = 0; i < sim().pool.count; i++)
            if (sim().pool.boxes[i].in_use == 1 && sim().pool.boxes[i].max_speed < RESTING_SPEED)
                r.resting_after_settle++;
        std::fprintf(stderr, "boxes resting after %d steps: %d of 25\n", SETTLE_STEPS,
                     r.resting_after_settle);
        return r;
    }();
    return w;
}

void run_episodes(benchmark::State& state, bool settled) {
    Setup& w = setup();
    const std::vector<unsigned char>& start = settled ? w.settled : w.dropped;
    const std::vector<ParticleTable>& start_particles = settled ? w.settled_particles : w.dropped_particles;
    const int32_t start_frame = settled ? w.settled_frame : w.dropped_frame;
    std::vector<double> step_ms, frame_ms;
    step_ms.reserve(1 << 16);
    frame_ms.reserve(1 << 16);
    for (auto _ : state) {
        state.PauseTiming();
        restore(start, start_particles, start_frame);
        state.ResumeTiming();
        for (int s = 0; s < EPISODE_STEPS; s++) {
            const auto t0 = std::chrono::steady_clock::now();
            const double step_seconds = simulate_frame();
            const auto t1 = std::chrono::steady_clock::now();
            step_ms.push_back(1e3 * step_seconds);
            frame_ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        }
    }
    std::sort(step_ms.begin(), step_ms.end());
    std::sort(frame_ms.begin(), frame_ms.end());
    if (!step_ms.empty()) {
        state.counters["median_frame_ms"] = frame_ms[frame_ms.size() / 2];
        state.counters["p90_frame_ms"] = frame_ms[frame_ms.size() * 9 / 10];
        state.counters["median_step_ms"] = step_ms[step_ms.size() / 2];
        state.counters["p90_step_ms"] = step_ms[step_ms.size() * 9 / 10];
        state.counters["max_step_ms"] = step_ms.back();
    }
    state.counters["resting_boxes"] = w.resting_after_settle;
    state.SetItemsProcessed(state.iterations() * EPISODE_STEPS);
}

void BM_BoxStepAfterDrop(benchmark::State& state) { run_episodes(state, false); }
void BM_BoxStepResting(benchmark::State& state) { run_episodes(state, true); }

BENCHMARK(BM_BoxStepAfterDrop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoxStepResting)->Unit(benchmark::kMillisecond);

}  // namespace
