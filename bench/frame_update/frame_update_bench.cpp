// What the simulation costs on the shipped data: start-up from an empty terrain slot to the end
// of the first frame (the .x parse, its textures, the bins, pool and layout), and one frame's
// update work (particles, controls, box step with its terrain queries, camera) with all 25
// boxes, while the thrown boxes are still tumbling and once everything rests.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/frame.h"
#include "app/frame_clock.h"
#include "app/input.h"
#include "gfx/context.h"
#include "physics/box.h"
#include "physics/box_step.h"
#include "platform/sys/keyboard.h"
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
        terrain_release(WORLD_TERRAIN);
        box_pool_free();
        if (!terrain_load("./data/test_map0.x", WORLD_TERRAIN, 8.0f)) {
            state.SkipWithError("./data/test_map0.x did not load");
            break;
        }
        world_start(layout, 1u);  // particles, pool, seed, layout
        world_frame();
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

    void take() {
        boxes.assign(box_pool.boxes, box_pool.boxes + box_pool.count);
        std::memcpy(particles, particle_table, sizeof particles);
        keys = input;
        view = camera;
        frame = frame_clock.frame_number;
        drag_x = drag_last_x;
        drag_y = drag_last_y;
    }
    void give_back() const {
        std::memcpy(box_pool.boxes, boxes.data(), sizeof(Box) * boxes.size());
        std::memcpy(particle_table, particles, sizeof particles);
        input = keys;
        camera = view;
        frame_clock.frame_number = frame;
        drag_last_x = drag_x;
        drag_last_y = drag_y;
    }
};

// Fills the pool with throws along the start-up view (one click every ten frames).
void fill_pool(int layout) {
    world_start(layout, 7u);
    world_frames(60);
    while (live_box_count() < BOX_POOL_SIZE) {
        key_down(VK_RBUTTON);
        world_frame();
        key_up(VK_RBUTTON);
        world_frames(9);
    }
}

constexpr int PHASE_FRAMES = 100;  // frames replayed from the snapshot before it is restored

void run_phase(benchmark::State& state, const Snapshot& snap) {
    int since = 0;
    for (auto _ : state) {
        if (since == PHASE_FRAMES) {
            state.PauseTiming();
            snap.give_back();
            since = 0;
            state.ResumeTiming();
        }
        world_frame();
        since++;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_FrameUpdate_FullPoolTumbling(benchmark::State& state) {
    if (!load_world(state)) return;
    fill_pool(static_cast<int>(state.range(0)));
    Snapshot snap;
    snap.take();
    run_phase(state, snap);
    keys_clear();
    platform_input_override(false);
}
BENCHMARK(BM_FrameUpdate_FullPoolTumbling)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_FrameUpdate_FullPoolAtRest(benchmark::State& state) {
    if (!load_world(state)) return;
    fill_pool(static_cast<int>(state.range(0)));
    world_frames(400);
    Snapshot snap;
    snap.take();
    run_phase(state, snap);
    int resting = 0;
    for (int i = 0; i < box_pool.count; i++) resting += box_pool.boxes[i].max_speed < RESTING_SPEED;
    state.counters["resting"] = resting;  // boxes resting when the measured phase ends
    platform_input_override(false);
}
BENCHMARK(BM_FrameUpdate_FullPoolAtRest)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
