// What the simulation costs on the shipped data: start-up from an empty terrain to the end
// of the first frame (the .x parse, its textures, the bins, pool and layout), and one frame's
// update work (particles, controls, box step with its terrain queries, camera) with all 25
// boxes, while the thrown boxes are still tumbling and once everything rests.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/frame.h"
#include "app/frame_pacing.h"
#include "app/input_read.h"
#include "gfx/context.h"
#include "physics/box.h"
#include "physics/box_step.h"
#include "platform/shell/keyboard.h"
#include "play/controls.h"
#include "play/layouts.h"
#include "play/particles.h"
#include "terrain/terrain.h"
#include "fixtures/world.h"

namespace {

bool load_world(benchmark::State& state) {
    const char* problem = nullptr;
    if (!world_load(&problem)) {
        state.SkipWithError(problem);
        return false;
    }
    return true;
}

void BM_StartToFirstFrame(benchmark::State& state) {
    if (!load_world(state)) return;
    const int layout = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // The terrain load start-up does, into a world of its own; the run's world then takes
        // the loaded tables as world_start gives them.
        WorldPtr loaded = world_create();
        if (loaded == nullptr || !terrain_load(loaded->terrain, "./data/test_map0.x", 8.0f)) {
            state.SkipWithError("./data/test_map0.x did not load");
            break;
        }
        WorldPtr world = world_start(layout, 1u);  // particles, pool, seed, layout
        world_frame(*world);
    }
    platform_input_override(false);
}
BENCHMARK(BM_StartToFirstFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Everything a frame reads and writes, so a phase of play can be replayed from the same state.
struct Snapshot {
    std::vector<Box> boxes;
    Particle particles[PARTICLE_CAPACITY];
    InputSnapshot keys;
    CameraState view;
    int32_t frame;
    int32_t drag_x, drag_y;
    int first_free;

    void take(const World& world) {
        boxes.assign(world.pool.boxes, world.pool.boxes + world.pool.count);
        std::memcpy(particles, world.particles.slots, sizeof particles);
        first_free = world.particles.first_maybe_free;
        keys = input;
        view = world.camera;
        frame = world.frame_number;
        drag_x = world.drag_last_x;
        drag_y = world.drag_last_y;
    }
    void give_back(World& world) const {
        std::memcpy(world.pool.boxes, boxes.data(), sizeof(Box) * boxes.size());
        std::memcpy(world.particles.slots, particles, sizeof particles);
        world.particles.first_maybe_free = first_free;
        world.particles.end_maybe_live = particles_live_end(world.particles);
        input = keys;
        world.camera = view;
        world.frame_number = frame;
        world.drag_last_x = drag_x;
        world.drag_last_y = drag_y;
    }
};

// A world whose pool is filled with throws along the start-up view (one click every ten frames).
WorldPtr fill_pool(int layout) {
    WorldPtr world = world_start(layout, 7u);
    world_frames(*world, 60);
    while (live_box_count(*world) < BOX_POOL_SIZE) {
        key_down(VK_RBUTTON);
        world_frame(*world);
        key_up(VK_RBUTTON);
        world_frames(*world, 9);
    }
    return world;
}

constexpr int PHASE_FRAMES = 100;  // frames replayed from the snapshot before it is restored

void run_phase(benchmark::State& state, World& world, const Snapshot& snap) {
    int since = 0;
    for (auto _ : state) {
        if (since == PHASE_FRAMES) {
            state.PauseTiming();
            snap.give_back(world);
            since = 0;
            state.ResumeTiming();
        }
        world_frame(world);
        since++;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_FrameUpdate_FullPoolTumbling(benchmark::State& state) {
    if (!load_world(state)) return;
    WorldPtr world = fill_pool(static_cast<int>(state.range(0)));
    Snapshot snap;
    snap.take(*world);
    run_phase(state, *world, snap);
    keys_clear();
    platform_input_override(false);
}
BENCHMARK(BM_FrameUpdate_FullPoolTumbling)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_FrameUpdate_FullPoolAtRest(benchmark::State& state) {
    if (!load_world(state)) return;
    WorldPtr world = fill_pool(static_cast<int>(state.range(0)));
    world_frames(*world, 400);
    Snapshot snap;
    snap.take(*world);
    run_phase(state, *world, snap);
    int resting = 0;
    for (int i = 0; i < world->pool.count; i++) resting += world->pool.boxes[i].max_speed < RESTING_SPEED;
    state.counters["resting"] = resting;  // boxes resting when the measured phase ends
    platform_input_override(false);
}
BENCHMARK(BM_FrameUpdate_FullPoolAtRest)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
