// The box step and the terrain query against Bullet, on the same work in one process.
//
// Scene: the shipped map at scale 8; N boxes 1.0 x 0.5 x 1.2 on a square grid 1.6 apart, at
// most 32 x 32, centred on the chain plateau (shifted inward where a large grid would leave the
// map). Counts above 1024 repeat that footprint in layers stacked upward, each 3 units above the
// one below, so every box starts over ground (the drop table printed first counts those that do
// not: it must say 0). Each box's bottom starts 1 to 3 units above the ground under its centre
// (plus 3 per layer), with a random whole-degree heading.
//
// Two spans of one run from the drop: "moving", the first 100 steps (falling, landing,
// bouncing), and "drop250", the whole of the first 250 steps, by which most boxes of the smaller
// counts rest. One step is one frame of 1/25 s.
//
// Engines:
//   ours frame   particles_update, then boxes_step with the blob-shadow hook: what the program's
//                frame runs for the simulation, in its order (links, terrain sweeps, box
//                contacts, one shadow probe and particle per box);
//   ours step    boxes_step alone: no hook, no particles_update. The hook writes no box, so the
//                boxes end bit for bit as in the frame; the run checks that;
//   bullet       a btDiscreteDynamicsWorld with the same triangles in a btBvhTriangleMeshShape,
//                boxes of mass 1, gravity 12.5 units/s^2 (0.02 per step at 25 steps per
//                second), one fixed 1/25 s step per frame, sleeping on (its default), no
//                continuous collision detection;
//   bullet ccd   the same with continuous collision detection on every box: CCD motion
//                threshold 0.25 (half the box's smallest extent, 0.5) and swept sphere radius
//                0.2 (inside the box's smallest half extent, 0.25).
// Each run builds a fresh Bullet world (the mesh shape and its BVH are built once).
//
// At the end of each phase, per engine: boxes resting (ours: max_speed below RESTING_SPEED, the
// definition the step's own stats count for the stats view; Bullet: not active, i.e. asleep),
// below the ground (the centre more than 0.25, half the smallest extent, under the topmost
// surface on the vertical through it, or no surface there and the centre below the map's lowest
// vertex) and off the map (no surface on the vertical through the centre).
//
// Queries: 4096 corner-like segments 0.3 long near the surface, half of them crossing it, and
// 4096 shadow probes (SHADOW_RAY_LENGTH along SCENE_LIGHT_DIRECTION from box-centre-like points
// 0.25 to 1.5 above the ground); ours against Bullet's BVH ray cast on the mesh shape (nearest
// hit) and its world ray test (a world holding only the terrain); the three take turns, best of
// 5 passes of 50 rounds.
//
// Then the program's own crowd (--layout 2) of each size, ours (frame) alone: 100 frames of
// landing, then 250 timed once; the counts at the drop and at the end (--no-crowd skips it).
//
// Times are process CPU time (the machine may be shared), the best of 3 runs (2 above 1024
// boxes, to keep the default run to a few minutes: about 5 of CPU, 7 on a busy machine). Run it from the repository root (it reads
// ./data). Arguments: [--csv FILE] [--no-crowd] [COUNTS...]; default counts 25 100 250 1000 4096.
//
// --csv FILE writes one row per measurement, columns
//   kind,phase,steps,boxes,engine,runs,us,resting,below_ground,off_map,hits
// kind "step": phase moving|drop250, steps timed, engine ours_frame|ours_step|bullet|bullet_ccd,
//   us = microseconds per step, the three counts at the end of the phase;
// kind "drop": phase start, engine drops, the counts at the drop (us, resting empty);
// kind "query": phase corner|shadow, steps = segments, engine ours|bullet_bvh|bullet_world,
//   us = microseconds per query, hits = segments crossing the terrain;
// kind "crowd": phase crowd, engine ours_frame, us per step, counts at the end.
// scripts/plot-versus draws and tabulates that file.
#include <btBulletDynamicsCommon.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "physics/box.h"
#include "physics/box_step.h"
#include "play/layouts.h"
#include "play/particles.h"
#include "play/shadow.h"
#include "play/world.h"
#include "terrain/terrain.h"

namespace {

// The simulation's world, made once.
World& sim() {
    static WorldPtr w = world_create();
    return *w;
}

constexpr int MOVING_STEPS = 100;
constexpr int DROP_STEPS = 250;     // the second span: the first 250 steps, moving ones included
constexpr int CROWD_STEPS = 250;
constexpr int CROWD_LANDING_STEPS = 100;
constexpr float SPACING = 1.6f;
constexpr int FOOTPRINT_SIDE = 32;   // the widest grid; more boxes go in layers
constexpr float LAYER_RISE = 3.0f;   // between layers, more than the box height plus the spread
constexpr float PLATEAU_X = 9.0f, PLATEAU_Z = -19.0f;  // the chain of the first layout stands here
constexpr float BELOW_MARGIN = 0.25f;  // half the box's smallest extent
constexpr float CCD_MOTION_THRESHOLD = 0.25f;
constexpr float CCD_SWEPT_SPHERE_RADIUS = 0.2f;
constexpr float BULLET_STEP = 1.0f / 25.0f;

int runs_for(int boxes) { return boxes > 1024 ? 2 : 3; }

double cpu_seconds() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

// The map's vertical extent, for the probes from above and the below-the-map test.
struct MapSpan {
    float low = 0.0f, high = 0.0f;
};
MapSpan map_span;

void measure_map() {
    const Terrain& tr = sim().terrain;
    map_span.low = 1e30f;
    map_span.high = -1e30f;
    for (int t = 0; t < tr.triangle_count; ++t)
        for (const Vec3& c : tr.triangles[t].corner) {
            map_span.low = std::min(map_span.low, c.y);
            map_span.high = std::max(map_span.high, c.y);
        }
}

// The topmost surface on the vertical through (x, z); false when there is none (off the map).
bool ground_at(float x, float z, float& y) {
    Vec3 hit;
    if (!terrain_query_segment(sim().terrain, {x, map_span.high + 10.0f, z}, {x, map_span.low - 10.0f, z}, nullptr,
                               &hit))
        return false;
    y = hit.y;
    return true;
}

struct Counts {
    int resting = 0, below = 0, off = 0;
    bool operator==(const Counts&) const = default;
};

// Adds a centre to the below-ground and off-map counts; a centre that is not finite is both.
void classify(Vec3 c, Counts& k) {
    if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.z)) {
        k.below++;
        k.off++;
        return;
    }
    float g;
    if (ground_at(c.x, c.z, g)) {
        if (c.y < g - BELOW_MARGIN) k.below++;
    } else {
        k.off++;
        if (c.y < map_span.low) k.below++;
    }
}

struct Drop {
    float x, y, z, heading;
};

struct DropPlan {
    std::vector<Drop> drops;
    int side = 0, layers = 0;
    float cx = 0.0f, cz = 0.0f;
    Counts start;  // below ground and off the map at the drop
};

DropPlan make_drops(int n) {
    DropPlan plan;
    const int per_layer = std::min(n, FOOTPRINT_SIDE * FOOTPRINT_SIDE);
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(per_layer))));
    const float span = SPACING * static_cast<float>(side - 1);
    const Terrain& tr = sim().terrain;
    const float limit_x = std::max(0.0f, 0.9f * tr.grid_half_x - span / 2);
    const float limit_z = std::max(0.0f, 0.9f * tr.grid_half_z - span / 2);
    plan.cx = std::clamp(PLATEAU_X, -limit_x, limit_x);
    plan.cz = std::clamp(PLATEAU_Z, -limit_z, limit_z);
    plan.side = side;
    plan.layers = (n + per_layer - 1) / per_layer;
    std::mt19937 rng(20261213);
    for (int k = 0; k < n; ++k) {
        const int layer = k / per_layer, cell = k % per_layer;
        const float x = plan.cx - span / 2 + SPACING * static_cast<float>(cell % side);
        const float z = plan.cz - span / 2 + SPACING * static_cast<float>(cell / side);
        float g = 0.0f;
        ground_at(x, z, g);
        const float above = 1.0f + 2.0f * static_cast<float>(rng() % 1000) / 1000.0f;
        const float heading = static_cast<float>(rng() % 360) * 3.141592f / 180.0f;
        const Drop d{x, g + 0.25f + above + LAYER_RISE * static_cast<float>(layer), z, heading};
        plan.drops.push_back(d);
        classify({d.x, d.y, d.z}, plan.start);
    }
    return plan;
}

Counts ours_counts() {
    Counts k;
    const BoxPool& pool = sim().pool;
    for (int i = 0; i < pool.count; ++i) {
        const Box& b = pool.boxes[i];
        if (b.in_use != 1) continue;
        if (b.max_speed < RESTING_SPEED) k.resting++;
        classify(b.centre, k);
    }
    return k;
}

// --- Bullet ---

// What every Bullet run shares: the terrain's triangles in a BVH mesh shape, the box shape,
// and a world holding only the terrain for the world ray test.
struct BulletScene {
    btTriangleMesh mesh;
    std::unique_ptr<btBvhTriangleMeshShape> terrain_shape;
    btBoxShape box_shape{btVector3(0.5f, 0.25f, 0.6f)};
    btVector3 box_inertia;

    BulletScene() {
        const Terrain& tr = sim().terrain;
        for (int t = 0; t < tr.triangle_count; ++t) {
            const Vec3* c = tr.triangles[t].corner;
            mesh.addTriangle(btVector3(c[0].x, c[0].y, c[0].z), btVector3(c[1].x, c[1].y, c[1].z),
                             btVector3(c[2].x, c[2].y, c[2].z));
        }
        terrain_shape = std::make_unique<btBvhTriangleMeshShape>(&mesh, true);
        box_shape.calculateLocalInertia(1.0f, box_inertia);
    }
};

// One fresh dynamics world: the terrain and, when given, the drops.
struct BulletRun {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    std::unique_ptr<btRigidBody> terrain_body;
    std::vector<std::unique_ptr<btDefaultMotionState>> states;
    std::vector<std::unique_ptr<btRigidBody>> bodies;

    BulletRun(BulletScene& scene, const std::vector<Drop>& drops, bool ccd) {
        world.setGravity(btVector3(0, -12.5f, 0));
        btRigidBody::btRigidBodyConstructionInfo ground(0.0f, nullptr, scene.terrain_shape.get());
        terrain_body = std::make_unique<btRigidBody>(ground);
        world.addRigidBody(terrain_body.get());
        for (const Drop& d : drops) {
            btTransform tf;
            tf.setIdentity();
            tf.setOrigin(btVector3(d.x, d.y, d.z));
            tf.setRotation(btQuaternion(btVector3(0, 1, 0), d.heading));
            states.push_back(std::make_unique<btDefaultMotionState>(tf));
            btRigidBody::btRigidBodyConstructionInfo info(1.0f, states.back().get(), &scene.box_shape,
                                                          scene.box_inertia);
            bodies.push_back(std::make_unique<btRigidBody>(info));
            if (ccd) {
                bodies.back()->setCcdMotionThreshold(CCD_MOTION_THRESHOLD);
                bodies.back()->setCcdSweptSphereRadius(CCD_SWEPT_SPHERE_RADIUS);
            }
            world.addRigidBody(bodies.back().get());
        }
    }
    ~BulletRun() {
        for (auto& b : bodies) world.removeRigidBody(b.get());
        world.removeRigidBody(terrain_body.get());
    }
    BulletRun(const BulletRun&) = delete;
    BulletRun& operator=(const BulletRun&) = delete;

    Counts counts() const {
        Counts k;
        for (const auto& b : bodies) {
            if (!b->isActive()) k.resting++;
            const btVector3 c = b->getWorldTransform().getOrigin();
            classify({c.x(), c.y(), c.z()}, k);
        }
        return k;
    }
};

// --- the side-by-side runs ---

enum Engine { OURS_FRAME, OURS_STEP, BULLET, BULLET_CCD, ENGINE_COUNT };
const char* const ENGINE_NAMES[ENGINE_COUNT] = {"ours_frame", "ours_step", "bullet", "bullet_ccd"};

// Both spans start at the drop: each ends at its count of steps, the first inside the second.
enum Phase { MOVING, DROP250, PHASE_COUNT };
const char* const PHASE_NAMES[PHASE_COUNT] = {"moving", "drop250"};
constexpr int PHASE_STEPS[PHASE_COUNT] = {MOVING_STEPS, DROP_STEPS};

struct PhaseResult {
    double seconds_per_step = 1e30;  // best of the runs
    Counts counts;                   // at the end of the phase, last run
};

struct SizeResult {
    PhaseResult phase[ENGINE_COUNT][PHASE_COUNT];
    bool step_matches_frame = true;  // ours step ended each phase with the frame's box bytes
};

std::vector<unsigned char> pool_bytes() {
    const BoxPool& pool = sim().pool;
    std::vector<unsigned char> bytes(sizeof(Box) * static_cast<size_t>(pool.count));
    std::memcpy(bytes.data(), pool.boxes, bytes.size());
    return bytes;
}

// One run of ours from the drop through both phases. frame: the program's frame
// (particles_update and the shadow hook), else the box step alone.
void run_ours(const std::vector<Drop>& drops, bool frame, PhaseResult (&out)[PHASE_COUNT],
              std::vector<unsigned char> (&end_bytes)[PHASE_COUNT]) {
    // A pool of as many slots as boxes dropped, as --boxes N makes: the step walks every slot,
    // so 25 boxes in the largest size's pool would time the empty slots too.
    if (!box_pool_create(sim().pool, static_cast<int32_t>(drops.size()))) std::abort();
    particles_clear(sim());
    for (const Drop& d : drops) box_create(sim().pool, d.x, d.y, d.z, d.heading, 0);
    int32_t step = 0;
    const double t0 = cpu_seconds();
    for (int p = 0; p < PHASE_COUNT; ++p) {
        if (frame) {
            for (; step < PHASE_STEPS[p]; ++step) {
                particles_update(sim());
                boxes_step(sim().pool, sim().terrain, step, cast_box_shadow_hook, &sim());
            }
        } else {
            for (; step < PHASE_STEPS[p]; ++step) boxes_step(sim().pool, sim().terrain, step, nullptr);
        }
        const double t = (cpu_seconds() - t0) / PHASE_STEPS[p];
        out[p].seconds_per_step = std::min(out[p].seconds_per_step, t);
        out[p].counts = ours_counts();
        end_bytes[p] = pool_bytes();
    }
}

void run_bullet(BulletScene& scene, const std::vector<Drop>& drops, bool ccd, PhaseResult (&out)[PHASE_COUNT]) {
    BulletRun run(scene, drops, ccd);
    int step = 0;
    const double t0 = cpu_seconds();
    for (int p = 0; p < PHASE_COUNT; ++p) {
        for (; step < PHASE_STEPS[p]; ++step) run.world.stepSimulation(BULLET_STEP, 0);
        const double t = (cpu_seconds() - t0) / PHASE_STEPS[p];
        out[p].seconds_per_step = std::min(out[p].seconds_per_step, t);
        out[p].counts = run.counts();
    }
}

// The engines take turns within each run, so that a busy spell on the shared machine falls on
// all of them alike.
SizeResult run_size(BulletScene& scene, const std::vector<Drop>& drops, int runs) {
    SizeResult r;
    std::vector<unsigned char> frame_bytes[PHASE_COUNT], step_bytes[PHASE_COUNT];
    for (int run = 0; run < runs; ++run) {
        run_ours(drops, true, r.phase[OURS_FRAME], frame_bytes);
        run_ours(drops, false, r.phase[OURS_STEP], step_bytes);
        for (int p = 0; p < PHASE_COUNT; ++p)
            if (frame_bytes[p] != step_bytes[p]) r.step_matches_frame = false;
        run_bullet(scene, drops, false, r.phase[BULLET]);
        run_bullet(scene, drops, true, r.phase[BULLET_CCD]);
    }
    return r;
}

// Ours alone on the program's crowd (--layout 2) of n boxes: the frame's simulation per step
// once it has had 100 frames to land and pile up.
double run_crowd(int n, Counts& start, Counts& counts) {
    if (!box_pool_create(sim().pool, n)) return 0.0;
    random_seed(sim().random, 1);
    build_scene_layout(sim(), 2);
    particles_clear(sim());
    start = ours_counts();
    int32_t frame = 0;
    for (; frame < CROWD_LANDING_STEPS; ++frame) {
        particles_update(sim());
        boxes_step(sim().pool, sim().terrain, frame, cast_box_shadow_hook, &sim());
    }
    const double t0 = cpu_seconds();
    for (int s = 0; s < CROWD_STEPS; ++s, ++frame) {
        particles_update(sim());
        boxes_step(sim().pool, sim().terrain, frame, cast_box_shadow_hook, &sim());
    }
    const double t = (cpu_seconds() - t0) / CROWD_STEPS;
    counts = ours_counts();
    return t;
}

// --- queries ---

struct Segment {
    Vec3 p0, p1;
};

// Corner-like segments: 0.3 long, about a point on the ground, half of them crossing it.
std::vector<Segment> make_corner_segments() {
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

// The shadow's probes: from box-centre-like points 0.25 to 1.5 above the ground,
// SHADOW_RAY_LENGTH along the light, as cast_box_shadow sends them.
std::vector<Segment> make_shadow_segments() {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    const Terrain& tr = sim().terrain;
    std::vector<Segment> all;
    while (all.size() < 4096) {
        const float x = 0.9f * tr.grid_half_x * u(rng), z = 0.9f * tr.grid_half_z * u(rng);
        float g;
        if (!ground_at(x, z, g)) continue;
        const Vec3 c{x, g + 0.25f + 0.625f * (u(rng) + 1.0f), z};
        all.push_back({c, c + SHADOW_RAY_LENGTH * SCENE_LIGHT_DIRECTION});
    }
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

constexpr int QUERY_RUNS = 5;

// One timed pass: 50 rounds over the segments. Keeps the best seconds per query in best and
// the segments crossing in hits.
template <class F>
void time_queries(const std::vector<Segment>& segs, F&& query, double& best, int& hits) {
    const int rounds = 50;
    int total = 0;
    const double t0 = cpu_seconds();
    for (int r = 0; r < rounds; ++r)
        for (const Segment& s : segs) total += query(s);
    best = std::min(best, (cpu_seconds() - t0) / (rounds * static_cast<double>(segs.size())));
    hits = total / rounds;
}

FILE* csv = nullptr;

void csv_row(const char* kind, const char* phase, int steps, const std::string& boxes, const char* engine, int runs,
             const std::string& us, const std::string& resting, const std::string& below, const std::string& off,
             const std::string& hits) {
    if (!csv) return;
    std::fprintf(csv, "%s,%s,%d,%s,%s,%d,%s,%s,%s,%s,%s\n", kind, phase, steps, boxes.c_str(), engine, runs, us.c_str(),
                 resting.c_str(), below.c_str(), off.c_str(), hits.c_str());
    std::fflush(csv);
}

std::string fmt(double v, const char* f = "%.3f") {
    char b[64];
    std::snprintf(b, sizeof b, f, v);
    return b;
}
std::string str(int v) { return std::to_string(v); }

void compare_queries(const char* name, const char* what, const std::vector<Segment>& segs,
                     btBvhTriangleMeshShape* shape, btCollisionWorld* world) {
    int ours_hits = 0, bvh_hits = 0, world_hits = 0;
    double ours = 1e30, bvh = 1e30, ray = 1e30;
    // The three take turns within each run, as the engines do.
    for (int run = 0; run < QUERY_RUNS; ++run) {
        time_queries(segs, [](const Segment& s) {
            int32_t tri;
            Vec3 hit;
            return terrain_query_segment(sim().terrain, s.p0, s.p1, &tri, &hit);
        }, ours, ours_hits);
        time_queries(segs, [shape](const Segment& s) {
            const btVector3 from(s.p0.x, s.p0.y, s.p0.z), to(s.p1.x, s.p1.y, s.p1.z);
            NearestHit cb(from, to);
            shape->performRaycast(&cb, from, to);
            return cb.found ? 1 : 0;
        }, bvh, bvh_hits);
        time_queries(segs, [world](const Segment& s) {
            const btVector3 from(s.p0.x, s.p0.y, s.p0.z), to(s.p1.x, s.p1.y, s.p1.z);
            btCollisionWorld::ClosestRayResultCallback cb(from, to);
            world->rayTest(from, to, cb);
            return cb.hasHit() ? 1 : 0;
        }, ray, world_hits);
    }
    std::printf("%-7s %zu %s: ours %.0f ns (%d crossing), bullet bvh ray %.0f ns (%d crossing), ratio %.2f; "
                "bullet world ray test %.0f ns (%d crossing), ratio %.2f\n",
                name, segs.size(), what, ours * 1e9, ours_hits, bvh * 1e9, bvh_hits, ours / bvh, ray * 1e9,
                world_hits, ours / ray);
    const int n = static_cast<int>(segs.size());
    csv_row("query", name, n, "", "ours", QUERY_RUNS, fmt(ours * 1e6, "%.5f"), "", "", "", str(ours_hits));
    csv_row("query", name, n, "", "bullet_bvh", QUERY_RUNS, fmt(bvh * 1e6, "%.5f"), "", "", "", str(bvh_hits));
    csv_row("query", name, n, "", "bullet_world", QUERY_RUNS, fmt(ray * 1e6, "%.5f"), "", "", "", str(world_hits));
}

std::string triple(const Counts& k) {
    return std::to_string(k.resting) + "/" + std::to_string(k.below) + "/" + std::to_string(k.off);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> counts;
    const char* csv_path = nullptr;
    bool crowd = true;
    for (int a = 1; a < argc; ++a) {
        if (std::strcmp(argv[a], "--csv") == 0 && a + 1 < argc) {
            csv_path = argv[++a];
        } else if (std::strcmp(argv[a], "--no-crowd") == 0) {
            crowd = false;
        } else if (argv[a][0] >= '0' && argv[a][0] <= '9') {
            counts.push_back(std::atoi(argv[a]));
        } else {
            std::fprintf(stderr, "usage: bench_versus_rigid_body [--csv FILE] [--no-crowd] [COUNTS...]\n");
            return 2;
        }
    }
    if (counts.empty()) counts = {25, 100, 250, 1000, 4096};
    if (!terrain_load(sim().terrain, "./data/test_map0.x", 8.0f)) {
        std::fprintf(stderr, "versus_rigid_body: ./data/test_map0.x does not load (run from the repository root)\n");
        return 1;
    }
    measure_map();
    if (csv_path) {
        csv = std::fopen(csv_path, "w");
        if (!csv) {
            std::fprintf(stderr, "versus_rigid_body: cannot write %s\n", csv_path);
            return 1;
        }
        std::fprintf(csv, "kind,phase,steps,boxes,engine,runs,us,resting,below_ground,off_map,hits\n");
    }
    int most = 0;
    for (int n : counts)
        if (n >= 1 && n <= BOX_POOL_MAX) most = std::max(most, n);
    if (most == 0 || !box_pool_create(sim().pool, most)) return 1;

    std::printf("terrain: ./data/test_map0.x at scale 8, %d triangles, x within +-%.1f, z within +-%.1f, "
                "y %.1f to %.1f\n",
                sim().terrain.triangle_count, sim().terrain.grid_half_x, sim().terrain.grid_half_z, map_span.low,
                map_span.high);
    std::printf("Bullet %d: one %.3f s step per frame, sleeping on; ccd: motion threshold %.2f, swept sphere "
                "radius %.2f. CPU time per step, best of 3 runs (2 above 1024 boxes)\n",
                btGetVersion(), BULLET_STEP, CCD_MOTION_THRESHOLD, CCD_SWEPT_SPHERE_RADIUS);
    std::printf("spans: moving = steps 1-%d after the drop, drop250 = steps 1-%d\n", MOVING_STEPS, DROP_STEPS);
    std::printf("counts at the end of a phase: resting (ours: max_speed < %.3f; bullet: asleep)/below ground/off "
                "the map\n\n",
                RESTING_SPEED);

    // The drops, all checked before anything is timed.
    std::vector<int> sizes;
    std::vector<DropPlan> plans;
    std::printf("%6s %5s %6s %14s %14s %10s\n", "boxes", "grid", "layers", "centre", "off map at drop",
                "below ground");
    for (int n : counts) {
        if (n < 1 || n > most) continue;
        sizes.push_back(n);
        plans.push_back(make_drops(n));
        const DropPlan& p = plans.back();
        char centre[32];
        std::snprintf(centre, sizeof centre, "(%.1f, %.1f)", p.cx, p.cz);
        std::printf("%6d %2dx%-2d %6d %14s %14d %10d\n", n, p.side, p.side, p.layers, centre, p.start.off,
                    p.start.below);
        csv_row("drop", "start", 0, str(n), "drops", 0, "", "", str(p.start.below), str(p.start.off), "");
    }
    std::printf("\n%6s %-8s %4s %10s %10s %10s %10s %9s %12s %8s %12s %12s %12s\n", "boxes", "phase", "runs",
                "ours frame", "ours step", "bullet", "bullet ccd", "frame/ccd", "frame/bullet", "step/ccd",
                "ours r/b/o", "bullet r/b/o", "ccd r/b/o");
    std::printf("%6s %-8s %4s %10s %10s %10s %10s\n", "", "", "", "us/step", "us/step", "us/step", "us/step");
    std::fflush(stdout);

    BulletScene scene;
    std::vector<int> mismatched;
    for (size_t i = 0; i < sizes.size(); ++i) {
        const int n = sizes[i];
        const int runs = runs_for(n);
        const SizeResult r = run_size(scene, plans[i].drops, runs);
        if (!r.step_matches_frame) mismatched.push_back(n);
        for (int p = 0; p < PHASE_COUNT; ++p) {
            const double frame = r.phase[OURS_FRAME][p].seconds_per_step;
            const double step = r.phase[OURS_STEP][p].seconds_per_step;
            const double bullet = r.phase[BULLET][p].seconds_per_step;
            const double ccd = r.phase[BULLET_CCD][p].seconds_per_step;
            std::printf("%6d %-8s %4d %10.1f %10.1f %10.1f %10.1f %9.2f %12.2f %8.2f %12s %12s %12s\n", n,
                        PHASE_NAMES[p], runs, frame * 1e6, step * 1e6, bullet * 1e6, ccd * 1e6, frame / ccd,
                        frame / bullet, step / ccd, triple(r.phase[OURS_FRAME][p].counts).c_str(),
                        triple(r.phase[BULLET][p].counts).c_str(), triple(r.phase[BULLET_CCD][p].counts).c_str());
            for (int e = 0; e < ENGINE_COUNT; ++e) {
                const PhaseResult& pr = r.phase[e][p];
                csv_row("step", PHASE_NAMES[p], PHASE_STEPS[p], str(n), ENGINE_NAMES[e], runs,
                        fmt(pr.seconds_per_step * 1e6, "%.1f"), str(pr.counts.resting), str(pr.counts.below),
                        str(pr.counts.off), "");
            }
        }
        std::fflush(stdout);
    }
    if (mismatched.empty()) {
        std::printf("ours step ended every phase with the frame's boxes, bit for bit\n");
    } else {
        std::printf("WARNING: ours step did not end with the frame's boxes at");
        for (int n : mismatched) std::printf(" %d", n);
        std::printf(" boxes\n");
    }

    {
        BulletRun query_world(scene, {}, false);
        std::printf("\n");
        compare_queries("corner", "segments 0.3 long near the surface", make_corner_segments(),
                        scene.terrain_shape.get(), &query_world.world);
        compare_queries("shadow", "shadow probes 5 long along the light", make_shadow_segments(),
                        scene.terrain_shape.get(), &query_world.world);
    }

    if (crowd) {
        std::printf("\n%6s %14s %16s %12s %12s   (the program's crowd, --layout 2, after %d frames of landing; "
                    "%d frames timed once)\n",
                    "crowd", "ours us/step", "ours us/box/step", "drop r/b/o", "end r/b/o", CROWD_LANDING_STEPS,
                    CROWD_STEPS);
        for (int n : sizes) {
            Counts start, k;
            const double t = run_crowd(n, start, k);
            std::printf("%6d %14.1f %16.3f %12s %12s\n", n, t * 1e6, t * 1e6 / n, triple(start).c_str(),
                        triple(k).c_str());
            csv_row("crowd", "crowd", CROWD_STEPS, str(n), "ours_frame", 1, fmt(t * 1e6, "%.1f"), str(k.resting),
                    str(k.below), str(k.off), "");
            std::fflush(stdout);
        }
    }
    box_pool_free(sim().pool);
    if (csv) std::fclose(csv);
    return mismatched.empty() ? 0 : 1;
}
