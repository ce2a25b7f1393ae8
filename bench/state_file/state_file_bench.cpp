// The state file of the default pool and of the largest (BOX_POOL_MAX boxes), every box live,
// and a few hundred particles: parsing it from memory, reading it from a file and putting it
// into a world, and writing it. The text and the file are made once per pool size; each
// iteration parses (or writes) the whole state.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/state_file.h"
#include "core/random.h"
#include "physics/box.h"
#include "play/world.h"

namespace {

float next_float(Random& random) {
    return static_cast<float>(random_draw(random)) / 1024.0f - 16.0f;
}

Vec3 next_vec3(Random& random) { return {next_float(random), next_float(random), next_float(random)}; }

// A world with every slot of a pool of `count` in use and particles in the first 300 slots,
// its floats all different.
WorldPtr full_world(int32_t count) {
    WorldPtr world = world_create();
    if (world == nullptr || !box_pool_create(world->pool, count)) return nullptr;
    Random random;
    random_seed(random, 11);
    for (int32_t i = 0; i < count; ++i) {
        Box& box = world->pool.boxes[i];
        box.in_use = 1;
        box.centre = next_vec3(random);
        box.axis_front = next_vec3(random);
        box.axis_up = next_vec3(random);
        box.axis_side = next_vec3(random);
        box.cell_x = static_cast<int32_t>(box.centre.x * 0.5f);
        box.cell_z = static_cast<int32_t>(box.centre.z * 0.5f);
        box.impulse = next_vec3(random);
        for (int k = 0; k < 8; ++k) {
            box.corner_pos[k] = next_vec3(random);
            box.corner_vel[k] = next_vec3(random);
            box.corner_prev[k] = next_vec3(random);
        }
        box.mean_vel = next_vec3(random);
        box.max_speed = next_float(random);
    }
    for (int i = 0; i < 300; ++i) {
        Particle& p = world->particles.slots[i];
        p.life = static_cast<int16_t>(1 + i);
        p.alpha = 200;
        p.position = next_vec3(random);
        p.velocity = next_vec3(random);
        p.size = 0.5f;
    }
    world->particles.first_maybe_free = 300;
    return world;
}

std::string state_text(const World& world) {
    char* buffer = nullptr;
    size_t size = 0;
    FILE* memory = open_memstream(&buffer, &size);
    write_state(world, memory);
    std::fclose(memory);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

struct Fixture {
    WorldPtr world;
    WorldPtr target = world_create();
    StateScratchPtr scratch = state_scratch_create();
    std::string text;
    std::string path;

    explicit Fixture(int32_t count)
        : world(full_world(count)), path("/tmp/stakovin-bench-state-" + std::to_string(count) + ".json") {
        if (world == nullptr || target == nullptr || scratch == nullptr) return;
        box_pool_create(target->pool, count);
        text = state_text(*world);
        write_state_file(*world, path.c_str());
    }
    ~Fixture() { std::remove(path.c_str()); }
};

Fixture& fixture(int64_t count) {
    static Fixture small(BOX_POOL_SIZE);
    static Fixture large(BOX_POOL_MAX);
    return count == BOX_POOL_SIZE ? small : large;
}

void BM_StateParseFromMemory(benchmark::State& state) {
    Fixture& f = fixture(state.range(0));
    char error[256];
    for (auto _ : state) {
        if (!state_parse(f.text.data(), f.text.size(), "bench.json", *f.scratch, error, sizeof error)) {
            state.SkipWithError(error);
            break;
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.text.size()));
    state.counters["file_bytes"] = static_cast<double>(f.text.size());
}
BENCHMARK(BM_StateParseFromMemory)->Arg(BOX_POOL_SIZE)->Arg(BOX_POOL_MAX)->Unit(benchmark::kMillisecond);

// What --load-state and F9 do: the file read and parsed, then put into a world.
void BM_StateLoadFile(benchmark::State& state) {
    Fixture& f = fixture(state.range(0));
    char error[256];
    for (auto _ : state) {
        if (!state_read_file(f.path.c_str(), *f.scratch, error, sizeof error) ||
            !state_apply(*f.scratch, *f.target, error, sizeof error)) {
            state.SkipWithError(error);
            break;
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.text.size()));
}
BENCHMARK(BM_StateLoadFile)->Arg(BOX_POOL_SIZE)->Arg(BOX_POOL_MAX)->Unit(benchmark::kMillisecond);

void BM_StateWrite(benchmark::State& state) {
    Fixture& f = fixture(state.range(0));
    FILE* sink = std::fopen("/dev/null", "wb");
    for (auto _ : state) {
        write_state(*f.world, sink);
        std::fflush(sink);
    }
    std::fclose(sink);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.text.size()));
}
BENCHMARK(BM_StateWrite)->Arg(BOX_POOL_SIZE)->Arg(BOX_POOL_MAX)->Unit(benchmark::kMillisecond);

}  // namespace
