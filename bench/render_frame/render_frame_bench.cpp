// The cost of drawing: render_frame offscreen at 800 x 600 with the pool full (25 boxes with
// their shadows), with and without the Shift wireframes, and one whole unpaced headless frame
// (input, simulation, render). The device is the program's OpenGL one on the offscreen driver.
// STAKOVIN_BENCH_BOXES=N draws the crowd of N boxes (--boxes N --layout 2) instead.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

#include "core/run_state.h"
#include "app/frame.h"
#include "app/frame_pacing.h"
#include "app/input_read.h"
#include "app/main_window.h"
#include "app/shell.h"
#include "gfx/render.h"
#include "play/shadow.h"
#include "physics/box.h"
#include "platform/shell/keyboard.h"
#include "play/particles.h"
#include "play/world.h"

namespace {

// The benchmark's world: the program's one World, made once.
World& world() {
    static WorldPtr w = world_create();
    return *w;
}

bool started = false;

// The program's own start-up on a headless window, then the pool filled to 25 boxes.
bool start_once() {
    if (started) return true;
    if (!create_main_window(true)) return false;
    const char* crowd = std::getenv("STAKOVIN_BENCH_BOXES");
    const int crowd_boxes = crowd ? std::atoi(crowd) : 0;
    if (crowd_boxes >= 1 && crowd_boxes <= BOX_POOL_MAX)
        startup_settings = {true, 7u, 2, crowd_boxes};
    else
        startup_settings = {true, 7u, 0};
    if (!app_startup(world())) return false;
    for (int i = 0; world().pool.count > 0 && i < 25 && crowd_boxes == 0; i++) {
        box_create(world().pool, 4.0f + static_cast<float>(i % 5) * 1.5f, 11.0f, -30.0f + static_cast<float>(i / 5) * 1.5f,
                   0.3f * static_cast<float>(i), 0);
    }
    frame_settings = {-1, false};
    running = 1;
    platform_input_override(true);
    started = true;
    // Settle the new boxes a little so the scene is a played one.
    for (int i = 0; i < 50; i++) frame_update(world());
    return true;
}

// CPU seconds of every thread of the process (the rasteriser's included).
double process_cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

int live_boxes() {
    int n = 0;
    for (int i = 0; i < world().pool.count; i++) n += world().pool.boxes[i].in_use == 1;
    return n;
}

void render_with(benchmark::State& state, bool shift) {
    if (!start_once()) {
        state.SkipWithError("the headless window or the graphics device could not be made");
        return;
    }
    platform_input_set_key(VK_SHIFT, shift);
    read_keyboard(input);
    read_keyboard(input);
    // This frame's shadows, as the box step leaves them.
    particles_update(world());
    for (int i = 0; i < world().pool.count; i++) {
        if (world().pool.boxes[i].in_use == 1) cast_box_shadow(world(), world().pool.boxes[i]);
    }
    const double cpu0 = process_cpu_seconds();
    for (auto _ : state) render_frame(world(), frame_view(world()));
    // All threads' CPU per frame: what the frame costs whatever else the machine runs.
    state.counters["process_cpu_ms"] =
        benchmark::Counter((process_cpu_seconds() - cpu0) * 1e3 / static_cast<double>(state.iterations()));
    state.counters["boxes"] = live_boxes();
    int shadows = 0;
    for (const Particle& p : world().particles.slots) shadows += p.life != 0;
    state.counters["shadows"] = shadows;
    platform_input_set_key(VK_SHIFT, false);
}

void BM_RenderFrame(benchmark::State& state) { render_with(state, false); }
void BM_RenderFrameWireframes(benchmark::State& state) { render_with(state, true); }

// One frame of the program as a headless run has it: no pacing.
void BM_HeadlessFrame(benchmark::State& state) {
    if (!start_once()) {
        state.SkipWithError("the headless window or the graphics device could not be made");
        return;
    }
    const double cpu0 = process_cpu_seconds();
    for (auto _ : state) run_frame(world());
    state.counters["process_cpu_ms"] =
        benchmark::Counter((process_cpu_seconds() - cpu0) * 1e3 / static_cast<double>(state.iterations()));
    state.counters["boxes"] = live_boxes();
}

BENCHMARK(BM_RenderFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_RenderFrameWireframes)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_HeadlessFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
