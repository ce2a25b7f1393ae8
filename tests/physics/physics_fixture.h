// Small worlds for the box physics tests: terrains built from triangles in code, the pool,
// and a frame loop that advances the frame number as the main loop does. Each test has a pool
// and a terrain of its own (PhysicsWorld makes them fresh); tests outside that fixture share
// one made at first use.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "physics/box.h"
#include "physics/box_step.h"
#include "terrain/terrain.h"

// The frame number the tests hand to boxes_step (its parity picks the resting skip).
inline int32_t step_frame = 0;

namespace physics_test {

// What the box step runs on: a pool and a terrain.
struct Bench {
    BoxPool pool;
    Terrain terrain;
};

inline std::unique_ptr<Bench>& bench_slot() {
    static std::unique_ptr<Bench> bench;
    return bench;
}

// The bench of the running test, made (zero-filled, no terrain loaded, no pool) at first use.
inline Bench& bench() {
    std::unique_ptr<Bench>& b = bench_slot();
    if (b == nullptr) b.reset(new Bench());
    return *b;
}
inline BoxPool& pool() { return bench().pool; }
inline Terrain& terrain() { return bench().terrain; }

// Drops the bench (its pool freed); the next use makes a new one.
inline void drop_bench() {
    std::unique_ptr<Bench>& b = bench_slot();
    if (b != nullptr) box_pool_free(b->pool);
    b.reset();
}

// Loads triangles into the terrain, replacing whatever was there.
inline void load_terrain(const std::vector<TerrainTriangle>& tris) {
    terrain_release(terrain());
    ASSERT_EQ(terrain_load_triangles(terrain(), tris.data(), static_cast<int>(tris.size())), 1);
}

inline void unload_terrain() { terrain_release(terrain()); }

// Adds the quad (x0, z0)-(x1, z1) with corner heights from height(x, z) as two triangles
// whose normals point up.
template <class HeightFn>
void add_quad(std::vector<TerrainTriangle>& tris, float x0, float z0, float x1, float z1,
              HeightFn height) {
    const Vec3 a{x0, height(x0, z0), z0}, b{x0, height(x0, z1), z1};
    const Vec3 c{x1, height(x1, z0), z0}, d{x1, height(x1, z1), z1};
    tris.push_back({{a, b, c}});
    tris.push_back({{c, b, d}});
}

// An n x n grid of quads over [x0, x1] x [z0, z1] under height(x, z).
template <class HeightFn>
std::vector<TerrainTriangle> grid_terrain(float x0, float z0, float x1, float z1, int n,
                                          HeightFn height) {
    std::vector<TerrainTriangle> tris;
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++)
            add_quad(tris, x0 + (x1 - x0) * i / n, z0 + (z1 - z0) * j / n,
                     x0 + (x1 - x0) * (i + 1) / n, z0 + (z1 - z0) * (j + 1) / n, height);
    return tris;
}

// Level ground at height y over [-half, half]; the grid lines (5 x 5 quads) stay clear of
// the corners of boxes standing near the origin.
inline std::vector<TerrainTriangle> level_ground(float half, float y) {
    return grid_terrain(-half, -half, half, half, 5, [y](float, float) { return y; });
}

inline void fresh_pool() {
    box_pool_free(pool());
    ASSERT_EQ(box_pool_create(pool(), BOX_POOL_SIZE), 1);
    step_frame = 0;
}

inline Box& box_at(int i) { return pool().boxes[i]; }

// One frame of the simulation as far as the boxes are concerned.
inline void run_frames(int n) {
    for (int f = 0; f < n; f++) {
        boxes_step(pool(), terrain(), step_frame, nullptr);
        step_frame++;
    }
}

inline bool finite(Vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

inline bool box_finite(const Box& b) {
    for (int k = 0; k < 8; k++)
        if (!finite(b.corner_pos[k]) || !finite(b.corner_vel[k]) || !finite(b.corner_prev[k]))
            return false;
    return finite(b.centre) && finite(b.axis_front) && finite(b.axis_up) &&
           finite(b.axis_side) && finite(b.impulse) && finite(b.mean_vel) &&
           std::isfinite(b.max_speed);
}

// Height from the lowest to the highest corner.
inline float vertical_extent(const Box& b) {
    float lo = b.corner_pos[0].y, hi = lo;
    for (const Vec3& p : b.corner_pos) {
        lo = std::fmin(lo, p.y);
        hi = std::fmax(hi, p.y);
    }
    return hi - lo;
}

inline float horizontal_distance(Vec3 a, Vec3 b) {
    return std::hypot(a.x - b.x, a.z - b.z);
}

class PhysicsWorld : public ::testing::Test {
protected:
    void SetUp() override {
        drop_bench();
        fresh_pool();
    }
    void TearDown() override {
        drop_bench();
        step_frame = 0;
    }
};

}  // namespace physics_test
