// libFuzzer target: the state file's reader on arbitrary bytes, the way F9 and --load-state hand
// it one. A state that parses is applied to a world of this target's own (a pool of the state's
// size; the world is never stepped), and then:
//   - the world must hold what a loaded run relies on: the player box and the grab within the
//     pool (a held box in use), every box's in_use, shape and control within their ranges,
//     particle_first_maybe_free with every slot below it live, end_maybe_live past every live
//     slot, the rate of time and the orbit's distances in range. The floats come as bits, so
//     NaN and infinities reach the world: the writer and the checks must take them;
//   - what the program writes of that world it reads back (a round trip): the written state
//     parses, applied to a second world (holding the previous input's state, so that a field
//     the apply forgets shows) it writes the same bytes again.
// A refusal must name the file and a line, on one line, and leave the worlds untouched.
// Besides those, the sanitizers' findings. The scratches and the worlds are made once. With
// FUZZ_STATE_REPORT set in the environment each input's refusal, or "applied", goes to stderr,
// to see what an input does when running it alone.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/state_file.h"
#include "physics/box.h"
#include "platform/keys/keys.h"
#include "play/controls.h"
#include "play/world.h"

namespace {

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

// The written text of a world, in a buffer kept between inputs (grown when a state needs more).
struct Text {
    char* data = nullptr;
    size_t size = 0;      // bytes written
    size_t capacity = 0;
};

void write_into(const World& world, Text& text) {
    for (;;) {
        FILE* f = fmemopen(text.data, text.capacity, "w");
        check(f != nullptr, "fmemopen");
        setvbuf(f, nullptr, _IONBF, 0);
        write_state(world, f);
        const long written = std::ftell(f);
        const bool full = std::ferror(f) != 0 || written < 0 ||
                          static_cast<size_t>(written) + 1 >= text.capacity;
        std::fclose(f);
        if (!full) {
            text.size = static_cast<size_t>(written);
            return;
        }
        text.capacity = text.capacity ? text.capacity * 2 : size_t{1} << 20;
        text.data = static_cast<char*>(std::realloc(text.data, text.capacity));
        check(text.data != nullptr, "memory for the written state");
    }
}

struct Fixture {
    StateScratchPtr scratch = state_scratch_create();
    StateScratchPtr again = state_scratch_create();
    WorldPtr world = world_create();
    WorldPtr second = world_create();
    WorldPtr refusing = world_create();  // a pool of no boxes: every state is for another size
    Text first_text, second_text;
};

Fixture& fixture() {
    static Fixture* f = [] {
        auto* made = new Fixture;
        check(made->scratch && made->again && made->world && made->second && made->refusing,
              "scratches and worlds");
        check(box_pool_create(made->refusing->pool, 0) == 1, "an empty pool");
        made->refusing->frame_number = 12345;
        return made;
    }();
    return *f;
}

// The world's pool has `count` slots; only remade when the size changes (its cell index is
// large).
void pool_of(World& world, int32_t count) {
    if (world.pool.boxes != nullptr && world.pool.count == count) return;
    check(box_pool_create(world.pool, count) == 1, "a pool of the state's size");
}

void check_applied(const World& w) {
    const int32_t pool = w.pool.count;
    check(w.player_box >= -1 && w.player_box < pool, "player_box within the pool");
    check(w.grab.box >= -1 && w.grab.box < pool, "grab within the pool");
    if (w.grab.box >= 0) check(w.pool.boxes[w.grab.box].in_use == 1, "the grab holds a box in use");
    for (int32_t i = 0; i < pool; ++i) {
        const Box& b = w.pool.boxes[i];
        check(b.in_use == 0 || b.in_use == 1, "in_use is 0 or 1");
        check(b.shape >= 0 && b.shape < BOX_SHAPE_COUNT, "shape names an entry");
        check((b.control & ~(CONTROL_UP | CONTROL_DOWN | CONTROL_LEFT | CONTROL_RIGHT)) == 0,
              "control holds only the four directions");
    }
    const ParticleTable& t = w.particles;
    check(t.first_maybe_free >= 0 && t.first_maybe_free <= PARTICLE_CAPACITY,
          "first_maybe_free within the table");
    for (int i = 0; i < t.first_maybe_free; ++i)
        check(t.slots[i].life != 0, "every slot below first_maybe_free is live");
    check(t.end_maybe_live >= 0 && t.end_maybe_live <= PARTICLE_CAPACITY, "end_maybe_live within the table");
    for (int i = t.end_maybe_live; i < PARTICLE_CAPACITY; ++i)
        check(t.slots[i].life == 0, "no live slot past end_maybe_live");
    check(w.time_rate >= TIME_RATE_SLOWEST && w.time_rate <= TIME_RATE_FASTEST, "time_rate in range");
    check(w.slow_wait >= 0 && (w.time_rate >= 0 ? w.slow_wait == 0 : w.slow_wait < (1 << -w.time_rate)),
          "slow_wait within its rate's group");
    for (float d : {w.camera_distance, w.camera_home.distance})
        check(d >= CAMERA_DISTANCE_MIN && d <= CAMERA_DISTANCE_MAX, "orbit distances in range");
    for (int code = 0; code < 256; ++code)
        check(w.held_over_presses[code] == 0 || w.held_over_presses[code] == KEY_DOWN_BIT,
              "held-over presses are presses");
}

void check_refusal(const char* error, const char* name) {
    const size_t n = std::strlen(name);
    check(std::strncmp(error, name, n) == 0 && error[n] == ':' && error[n + 1] >= '1' && error[n + 1] <= '9',
          "a refusal names the file and the line");
    check(std::strchr(error, '\n') == nullptr, "a refusal is one line");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fixture& f = fixture();
    static const bool verbose = std::getenv("FUZZ_STATE_REPORT") != nullptr;
    char error[512];
    if (!state_parse(reinterpret_cast<const char*>(data), size, "fuzz.json", *f.scratch, error, sizeof error)) {
        check_refusal(error, "fuzz.json");
        if (verbose) std::fprintf(stderr, "%s\n", error);
        return 0;
    }
    if (verbose) std::fprintf(stderr, "applied: a pool of %d\n", state_pool_size(*f.scratch));
    const int32_t pool = state_pool_size(*f.scratch);
    check(pool >= 1 && pool <= BOX_POOL_MAX, "a parsed pool within the program's range");

    // A world of another size is refused and left as it was.
    check(state_apply(*f.scratch, *f.refusing, error, sizeof error) == 0, "a pool of another size is refused");
    check(f.refusing->frame_number == 12345 && f.refusing->player_box == 0 && f.refusing->grab.box == -1,
          "a refused apply changes nothing");

    World& w = *f.world;
    pool_of(w, pool);
    check(state_apply(*f.scratch, w, error, sizeof error) == 1, "a parsed state applies to its pool");
    check_applied(w);

    // What the program writes it reads back, and the same bytes come out again.
    write_into(w, f.first_text);
    if (!state_parse(f.first_text.data, f.first_text.size, "written.json", *f.again, error, sizeof error)) {
        std::fprintf(stderr, "%s\n", error);
        check(false, "the written state parses again");
    }
    check(state_pool_size(*f.again) == pool, "the written state has the same pool");
    World& w2 = *f.second;
    pool_of(w2, pool);
    check(state_apply(*f.again, w2, error, sizeof error) == 1, "the written state applies");
    check_applied(w2);
    write_into(w2, f.second_text);
    check(f.second_text.size == f.first_text.size &&
              std::memcmp(f.second_text.data, f.first_text.data, f.first_text.size) == 0,
          "the reloaded state writes the same bytes");
    return 0;
}
