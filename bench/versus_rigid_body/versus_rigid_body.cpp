// The box step and the terrain query against Bullet, on the same work in one process.
//
// Scene: the shipped map at scale 8; N boxes 1.0 x 0.5 x 1.2 on a square grid 1.6 apart,
// centred on the chain plateau (shifted inward where a large grid would leave the map), each
// dropped with its bottom 1 to 3 units above the ground under its centre, random whole-degree
// headings; 250 steps of one frame each. Ours: particles_update and boxes_step (links, terrain
// sweeps, box contacts, shadow probes) per frame. Bullet: a btDiscreteDynamicsWorld with the
// same triangles in a btBvhTriangleMeshShape, boxes of mass 1, gravity 12.5 units/s^2 (0.02 per
// step at 25 steps per second), one fixed 1/25 s step per frame, sleeping on (its default).
//
// Query: 4096 corner-like segments 0.3 long near the surface, half of them crossing it; ours
// against Bullet's BVH ray cast on the mesh shape (nearest hit), and its world ray test.
//
// Then the program's own crowd (--layout 2) of each size, ours alone.
//
// Times are process CPU time (the machine is shared), the best of several runs. Run it from the
// repository root (it reads ./data). Arguments: box counts to run (default 25 1000).
#include <btBulletDynamicsCommon.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <random>
#include <vector>

#include "physics/box.h"
#include "physics/box_step.h"
#include "play/layouts.h"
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


constexpr int STEPS = 250;
constexpr int RUNS = 3;
constexpr float SPACING = 1.6f;
constexpr float PLATEAU_X = 9.0f, PLATEAU_Z = -19.0f;  // the chain of the first layout stands here

double cpu_seconds() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

struct Drop {
    float x, y, z, heading;
};

bool ground_at(float x, float z, float& y) {
    Vec3 hit;
    if (!terrain_query_segment(sim().terrain, {x, 500.0f, z}, {x, -500.0f, z}, nullptr, &hit)) return false;
    y = hit.y;
    return true;
}

std::vector<Drop> make_drops(int n) {
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
    const float span = SPACING * static_cast<float>(side - 1);
    const Terrain& tr = sim().terrain;
    const float limit_x = std::max(0.0f, 0.9f * tr.grid_half_x - span / 2);
    const float limit_z = std::max(0.0f, 0.9f * tr.grid_half_z - span / 2);
    const float cx = std::clamp(PLATEAU_X, -limit_x, limit_x);
    const float cz = std::clamp(PLATEAU_Z, -limit_z, limit_z);
    std::mt19937 rng(20261213);
    std::vector<Drop> drops;
    for (int k = 0; k < n; ++k) {
        const float x = cx - span / 2 + SPACING * static_cast<float>(k % side);
        const float z = cz - span / 2 + SPACING * static_cast<float>(k / side);
        float g = 0.0f;
        ground_at(x, z, g);
        const float above = 1.0f + 2.0f * static_cast<float>(rng() % 1000) / 1000.0f;
        const float heading = static_cast<float>(rng() % 360) * 3.141592f / 180.0f;
        drops.push_back({x, g + 0.25f + above, z, heading});
    }
    return drops;
}

// Ours: seconds per step, best of RUNS.
double run_ours(const std::vector<Drop>& drops) {
    double best = 1e30;
    for (int run = 0; run < RUNS; ++run) {
        box_pool_clear(sim().pool);
        particles_clear(sim());
        for (const Drop& d : drops) box_create(sim().pool, d.x, d.y, d.z, d.heading, 0);
        const double t0 = cpu_seconds();
        for (int32_t s = 0; s < STEPS; ++s) {
            particles_update(sim());
            boxes_step(sim().pool, sim().terrain, s, cast_box_shadow_hook, &sim());
        }
        best = std::min(best, (cpu_seconds() - t0) / STEPS);
    }
    return best;
}

// Ours alone on the program's crowd (--layout 2) of n boxes: the step per frame once it has
// had 100 frames to land and pile up.
double run_crowd(int n) {
    if (!box_pool_create(sim().pool, n)) return 0.0;
    std::srand(1);
    build_scene_layout(sim(), 2);
    particles_clear(sim());
    int32_t frame = 0;
    for (; frame < 100; ++frame) {
        particles_update(sim());
        boxes_step(sim().pool, sim().terrain, frame, cast_box_shadow_hook, &sim());
    }
    const double t0 = cpu_seconds();
    for (int s = 0; s < STEPS; ++s, ++frame) {
        particles_update(sim());
        boxes_step(sim().pool, sim().terrain, frame, cast_box_shadow_hook, &sim());
    }
    return (cpu_seconds() - t0) / STEPS;
}

struct BulletWorld {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    btTriangleMesh mesh;
    std::unique_ptr<btBvhTriangleMeshShape> terrain_shape;
    std::unique_ptr<btRigidBody> terrain_body;
    btBoxShape box_shape{btVector3(0.5f, 0.25f, 0.6f)};
    std::vector<std::unique_ptr<btDefaultMotionState>> states;
    std::vector<std::unique_ptr<btRigidBody>> bodies;

    BulletWorld() {
        world.setGravity(btVector3(0, -12.5f, 0));
        const Terrain& tr = sim().terrain;
        for (int t = 0; t < tr.triangle_count; ++t) {
            const Vec3* c = tr.triangles[t].corner;
            mesh.addTriangle(btVector3(c[0].x, c[0].y, c[0].z), btVector3(c[1].x, c[1].y, c[1].z),
                             btVector3(c[2].x, c[2].y, c[2].z));
        }
        terrain_shape = std::make_unique<btBvhTriangleMeshShape>(&mesh, true);
        btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, terrain_shape.get());
        terrain_body = std::make_unique<btRigidBody>(info);
        world.addRigidBody(terrain_body.get());
    }
    ~BulletWorld() {
        clear_boxes();
        world.removeRigidBody(terrain_body.get());
    }
    void clear_boxes() {
        for (auto& b : bodies) world.removeRigidBody(b.get());
        bodies.clear();
        states.clear();
    }
    void drop(const std::vector<Drop>& drops) {
        clear_boxes();
        btVector3 inertia;
        box_shape.calculateLocalInertia(1.0f, inertia);
        for (const Drop& d : drops) {
            btTransform tf;
            tf.setIdentity();
            tf.setOrigin(btVector3(d.x, d.y, d.z));
            tf.setRotation(btQuaternion(btVector3(0, 1, 0), d.heading));
            states.push_back(std::make_unique<btDefaultMotionState>(tf));
            btRigidBody::btRigidBodyConstructionInfo info(1.0f, states.back().get(), &box_shape, inertia);
            bodies.push_back(std::make_unique<btRigidBody>(info));
            world.addRigidBody(bodies.back().get());
        }
    }
};

double run_bullet(BulletWorld& bw, const std::vector<Drop>& drops) {
    double best = 1e30;
    for (int run = 0; run < RUNS; ++run) {
        bw.drop(drops);
        const double t0 = cpu_seconds();
        for (int s = 0; s < STEPS; ++s) bw.world.stepSimulation(1.0f / 25.0f, 0);
        best = std::min(best, (cpu_seconds() - t0) / STEPS);
    }
    return best;
}

struct Segment {
    Vec3 p0, p1;
};

// Corner-like segments: 0.3 long, about a point on the ground, half of them crossing it.
std::vector<Segment> make_segments() {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    const Terrain& tr = sim().terrain;
    std::vector<Segment> hits, misses;
    while (hits.size() < 2048 || misses.size() < 2048) {
        const float x = 0.9f * tr.grid_half_x * u(rng), z = 0.9f * tr.grid_half_z * u(rng);
        float g;
        if (!ground_at(x, z, g)) continue;
        Vec3 d{u(rng), u(rng), u(rng)};
        if (vec3_length(d) < 0.1f) continue;
        vec3_normalize(d);
        const Vec3 c{x, g + 0.3f * u(rng), z};
        const Segment s{c - 0.15f * d, c + 0.15f * d};
        const bool hit = terrain_query_segment(sim().terrain, s.p0, s.p1, nullptr, nullptr) == 1;
        if (hit && hits.size() < 2048) hits.push_back(s);
        if (!hit && misses.size() < 2048) misses.push_back(s);
    }
    std::vector<Segment> all;
    for (size_t i = 0; i < hits.size(); ++i) {
        all.push_back(hits[i]);
        all.push_back(misses[i]);
    }
    std::shuffle(all.begin(), all.end(), rng);
    return all;
}

// Nearest hit of a BVH ray cast: each report shortens the ray to it.
struct NearestHit : btTriangleRaycastCallback {
    float best = 1.0f;
    bool found = false;
    NearestHit(const btVector3& from, const btVector3& to) : btTriangleRaycastCallback(from, to) {}
    btScalar reportHit(const btVector3&, btScalar fraction, int, int) override {
        found = true;
        best = fraction;
        return fraction;
    }
};

template <class F>
double per_query(const std::vector<Segment>& segs, F&& query, int& hits) {
    double best = 1e30;
    for (int run = 0; run < RUNS; ++run) {
        hits = 0;
        const int rounds = 50;
        const double t0 = cpu_seconds();
        for (int r = 0; r < rounds; ++r)
            for (const Segment& s : segs) hits += query(s);
        best = std::min(best, (cpu_seconds() - t0) / (rounds * static_cast<double>(segs.size())));
        hits /= rounds;
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    if (!terrain_load(sim().terrain, "./data/test_map0.x", 8.0f)) {
        std::fprintf(stderr, "versus_rigid_body: ./data/test_map0.x does not load (run from the repository root)\n");
        return 1;
    }
    std::vector<int> counts;
    for (int a = 1; a < argc; ++a) counts.push_back(std::atoi(argv[a]));
    if (counts.empty()) counts = {25, 1000};
    int most = 0;
    for (int n : counts) most = std::max(most, n);
    if (!box_pool_create(sim().pool, most)) return 1;

    std::printf("terrain: ./data/test_map0.x at scale 8, %d triangles; %d steps, best of %d runs, CPU time\n",
                sim().terrain.triangle_count, STEPS, RUNS);
    BulletWorld bw;
    std::printf("%6s %14s %14s %8s %16s\n", "boxes", "ours us/step", "bullet us/step", "ratio", "ours us/box/step");
    for (int n : counts) {
        if (n < 1 || n > most) continue;
        const std::vector<Drop> drops = make_drops(n);
        const double ours = run_ours(drops);
        const double theirs = run_bullet(bw, drops);
        std::printf("%6d %14.1f %14.1f %8.2f %16.3f\n", n, ours * 1e6, theirs * 1e6, ours / theirs, ours * 1e6 / n);
        std::fflush(stdout);
    }
    bw.clear_boxes();

    const std::vector<Segment> segs = make_segments();
    int ours_hits = 0, bvh_hits = 0, world_hits = 0;
    const double ours = per_query(segs, [](const Segment& s) {
        int32_t tri;
        Vec3 hit;
        return terrain_query_segment(sim().terrain, s.p0, s.p1, &tri, &hit);
    }, ours_hits);
    btBvhTriangleMeshShape* shape = bw.terrain_shape.get();
    const double bvh = per_query(segs, [shape](const Segment& s) {
        const btVector3 from(s.p0.x, s.p0.y, s.p0.z), to(s.p1.x, s.p1.y, s.p1.z);
        NearestHit cb(from, to);
        shape->performRaycast(&cb, from, to);
        return cb.found ? 1 : 0;
    }, bvh_hits);
    btDiscreteDynamicsWorld* world = &bw.world;
    const double ray = per_query(segs, [world](const Segment& s) {
        const btVector3 from(s.p0.x, s.p0.y, s.p0.z), to(s.p1.x, s.p1.y, s.p1.z);
        btCollisionWorld::ClosestRayResultCallback cb(from, to);
        world->rayTest(from, to, cb);
        return cb.hasHit() ? 1 : 0;
    }, world_hits);
    std::printf("query (%zu segments 0.3 long, %d crossing): ours %.0f ns, bullet bvh ray %.0f ns (%d crossing), "
                "ratio %.2f; bullet world ray test %.0f ns, ratio %.2f\n",
                segs.size(), ours_hits, ours * 1e9, bvh * 1e9, bvh_hits, ours / bvh, ray * 1e9, ours / ray);
    std::printf("%6s %14s %16s   (the program's crowd, after 100 frames of landing)\n", "crowd", "ours us/step",
                "ours us/box/step");
    for (int n : counts) {
        if (n < 1 || n > BOX_POOL_MAX) continue;
        const double t = run_crowd(n);
        std::printf("%6d %14.1f %16.3f\n", n, t * 1e6, t * 1e6 / n);
        std::fflush(stdout);
    }
    box_pool_free(sim().pool);
    return 0;
}
