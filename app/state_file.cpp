#include "app/state_file.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "app/frame_pacing.h"
#include "app/output_file.h"
#include "core/random.h"
#include "platform/keys/keys.h"
#include "physics/box.h"
#include "play/controls.h"
#include "play/grab.h"
#include "play/layouts.h"
#include "play/particles.h"
#include "play/world.h"

namespace {

void put_float(FILE* to, float value) {
    if (std::isfinite(value))
        std::fprintf(to, "%.9g", static_cast<double>(value));
    else
        std::fputs("null", to);
}

void put_vec3(FILE* to, Vec3 v) {
    std::fputc('[', to);
    put_float(to, v.x);
    std::fputs(", ", to);
    put_float(to, v.y);
    std::fputs(", ", to);
    put_float(to, v.z);
    std::fputc(']', to);
}

// The values of one JSON array of the record, comma-separated.
struct ArrayOut {
    FILE* to;
    bool first = true;

    void sep() {
        if (!first) std::fputs(", ", to);
        first = false;
    }
    void integer(long long value) {
        sep();
        std::fprintf(to, "%lld", value);
    }
    void bits(float value) {
        uint32_t b = 0;
        std::memcpy(&b, &value, sizeof b);
        sep();
        std::fprintf(to, "\"%08x\"", static_cast<unsigned>(b));
    }
    void bits(Vec3 v) {
        bits(v.x);
        bits(v.y);
        bits(v.z);
    }
};

// The whole record after the summary (the header gives its layout).
void write_record(const World& world, FILE* to) {
    const Random& random = world.random;
    std::fprintf(to, "  \"format\": \"stakovin state\",\n  \"version\": %d,\n", STATE_FORMAT_VERSION);
    std::fprintf(to, "  \"seed\": %u,\n  \"draws\": %llu,\n  \"random_state\": %u,\n",
                 static_cast<unsigned>(random.seed), static_cast<unsigned long long>(random.draws),
                 static_cast<unsigned>(random.state));
    std::fprintf(to, "  \"paused\": %s,\n  \"paused_frames\": %d,\n", world.paused ? "true" : "false",
                 world.paused_frames);
    const CameraState& camera = world.camera;
    std::fputs("  \"camera_bits\": [", to);
    ArrayOut a{to};
    a.bits(camera.eye);
    a.bits(camera.yaw);
    a.bits(camera.pitch);
    a.bits(camera.roll);
    std::fprintf(to, "],\n  \"drag_anchor\": [%d, %d],\n  \"grab\": [", world.drag_last_x,
                 world.drag_last_y);
    const GrabState& grab = world.grab;
    a = ArrayOut{to};
    a.integer(grab.box);
    a.integer(grab.button);
    a.bits(grab.distance);
    a.bits(grab.offset);
    a.bits(grab.target);
    // The orbit's distance and the scene's home (zoom, the home key), the rate of time and the
    // presses slow motion holds over for its next simulated frame.
    std::fputs("],\n  \"camera_orbit\": [", to);
    a = ArrayOut{to};
    a.bits(world.camera_distance);
    a.bits(world.camera_home.yaw);
    a.bits(world.camera_home.pitch);
    a.bits(world.camera_home.distance);
    std::fprintf(to, "],\n  \"time_rate\": [%d, %d],\n  \"held_over\": [", world.time_rate,
                 world.slow_wait);
    a = ArrayOut{to};
    for (int code = 0; code < 256; ++code)
        if (world.held_over_presses[code] != 0) a.integer(code);
    const int32_t count = world.pool.boxes != nullptr ? world.pool.count : 0;
    std::fprintf(to, "],\n  \"pool\": %d,\n  \"box_records\": [", count);
    for (int32_t slot = 0; slot < count; ++slot) {
        const Box& box = world.pool.boxes[slot];
        std::fputs(slot ? ",\n    [" : "\n    [", to);
        a = ArrayOut{to};
        a.integer(slot);
        a.integer(box.in_use);
        a.integer(box.shape);
        a.integer(box.cell_x);
        a.integer(box.cell_z);
        a.integer(box.control);
        a.bits(box.centre);
        a.bits(box.axis_front);
        a.bits(box.axis_up);
        a.bits(box.axis_side);
        a.bits(box.impulse);
        for (const Vec3& v : box.corner_pos) a.bits(v);
        for (const Vec3& v : box.corner_vel) a.bits(v);
        for (const Vec3& v : box.corner_prev) a.bits(v);
        a.bits(box.mean_vel);
        a.bits(box.max_speed);
        std::fputc(']', to);
    }
    std::fputs(count ? "\n  ],\n" : "],\n", to);
    const ParticleTable& particles = world.particles;
    std::fprintf(to, "  \"particle_first_maybe_free\": %d,\n  \"particles\": [",
                 particles.first_maybe_free);
    bool any = false;
    for (int slot = 0; slot < PARTICLE_CAPACITY; ++slot) {
        const Particle& p = particles.slots[slot];
        if (p.life == 0) continue;
        std::fputs(any ? ",\n    [" : "\n    [", to);
        any = true;
        a = ArrayOut{to};
        a.integer(slot);
        a.integer(p.alpha);
        a.integer(p.alpha_step);
        a.integer(p.texture);
        a.integer(p.life);
        a.integer(p.delay);
        a.bits(p.position);
        a.bits(p.velocity);
        a.bits(p.axis_u);
        a.bits(p.axis_v);
        a.bits(p.size);
        a.bits(p.size_step);
        std::fputc(']', to);
    }
    std::fputs(any ? "\n  ]\n" : "]\n", to);
}

}  // namespace

void write_state(const World& world, FILE* to) {
    const CameraState& camera = world.camera;
    const BoxPool& pool = world.pool;
    std::fprintf(to, "{\n  \"frame\": %d,\n  \"player_box\": %d,\n", world.frame_number,
                 world.player_box);
    std::fputs("  \"camera\": {\"eye\": ", to);
    put_vec3(to, camera.eye);
    std::fputs(", \"yaw\": ", to);
    put_float(to, camera.yaw);
    std::fputs(", \"pitch\": ", to);
    put_float(to, camera.pitch);
    std::fputs(", \"roll\": ", to);
    put_float(to, camera.roll);
    std::fputs("},\n  \"boxes\": [", to);
    const int32_t count = pool.boxes != nullptr ? pool.count : 0;
    for (int32_t slot = 0; slot < count; ++slot) {
        const Box& box = pool.boxes[slot];
        std::fprintf(to, "%s\n    {\"slot\": %d, \"in_use\": %d, \"centre\": ", slot ? "," : "",
                     slot, box.in_use);
        put_vec3(to, box.centre);
        std::fputs(", \"axis_front\": ", to);
        put_vec3(to, box.axis_front);
        std::fputs(", \"axis_up\": ", to);
        put_vec3(to, box.axis_up);
        std::fputs(", \"axis_side\": ", to);
        put_vec3(to, box.axis_side);
        std::fputs(", \"max_speed\": ", to);
        put_float(to, box.max_speed);
        std::fputs(",\n     \"corners\": [", to);
        for (int k = 0; k < 8; ++k) {
            if (k) std::fputs(", ", to);
            put_vec3(to, box.corner_pos[k]);
        }
        std::fputs("]}", to);
    }
    // The summary ends with this line (scripts/session-hashes cuts the file there).
    std::fputs(count ? "\n  ],\n" : "],\n", to);
    write_record(world, to);
    std::fputs("}\n", to);
}

int write_state_file(const World& world, const char* path) {
    OutputFile out;
    if (!output_file_begin(out, path, "the state file")) return 0;
    write_state(world, out.file);
    return output_file_commit(out);
}

// ---- Reading -------------------------------------------------------------------------------

namespace {

constexpr size_t READ_CHUNK = 65536;

}  // namespace

struct StateScratch {
    int32_t frame;
    int32_t player_box;
    Random random;
    bool paused;
    int32_t paused_frames;
    CameraState camera;
    int32_t drag_x, drag_y;
    GrabState grab;
    float camera_distance;
    CameraHome camera_home;
    int32_t time_rate, slow_wait;
    uint8_t held_over[256];
    int32_t pool;
    Box boxes[BOX_POOL_MAX];
    int32_t first_maybe_free;
    int32_t particle_count;
    int16_t particle_slot[PARTICLE_CAPACITY];
    Particle particles[PARTICLE_CAPACITY];
    char chunk[READ_CHUNK];  // a file's text as it is read
};

void StateScratchDelete::operator()(StateScratch* scratch) const { delete scratch; }

StateScratchPtr state_scratch_create() { return StateScratchPtr(new (std::nothrow) StateScratch()); }

int32_t state_pool_size(const StateScratch& state) { return state.pool; }

namespace {

// The text, from memory or read from a file in chunks into the scratch.
struct Source {
    const char* at = nullptr;
    const char* end = nullptr;
    FILE* file = nullptr;
    char* chunk = nullptr;
    bool read_failed = false;
    int line = 1;

    // The next character without taking it; -1 at the end.
    int peek() {
        if (at == end) {
            if (file == nullptr) return -1;
            const size_t got = std::fread(chunk, 1, READ_CHUNK, file);
            if (got == 0) {
                read_failed = std::ferror(file) != 0;
                file = nullptr;
                return -1;
            }
            at = chunk;
            end = chunk + got;
        }
        return static_cast<unsigned char>(*at);
    }
    int get() {
        const int c = peek();
        if (c < 0) return c;
        ++at;
        if (c == '\n') ++line;
        return c;
    }
};

enum Key : int {
    K_FRAME, K_PLAYER, K_CAMERA, K_BOXES, K_FORMAT, K_VERSION, K_SEED, K_DRAWS, K_PAUSED,
    K_PAUSED_FRAMES, K_CAMERA_BITS, K_DRAG, K_GRAB, K_POOL, K_BOX_RECORDS, K_FIRST_FREE,
    K_PARTICLES, K_ORBIT, K_TIME_RATE, K_HELD_OVER, K_RANDOM_STATE, K_COUNT
};
constexpr const char* KEY_NAMES[K_COUNT] = {
    "frame", "player_box", "camera", "boxes", "format", "version", "seed", "draws", "paused",
    "paused_frames", "camera_bits", "drag_anchor", "grab", "pool", "box_records",
    "particle_first_maybe_free", "particles", "camera_orbit", "time_rate", "held_over",
    "random_state"};

struct Parser {
    Source src;
    StateScratch& out;
    const char* name;
    char* error;
    size_t error_size;
    bool failed = false;

    bool fail(const char* format, const char* word = "", long long number = 0) {
        if (failed) return false;
        failed = true;
        char reason[256];
        std::snprintf(reason, sizeof reason, format, word, number);
        std::snprintf(error, error_size, "%s:%d: %s", name, src.line, reason);
        return false;
    }

    void space() {
        for (int c = src.peek(); c == ' ' || c == '\t' || c == '\r' || c == '\n'; c = src.peek())
            src.get();
    }
    bool expect(char wanted, const char* what) {
        space();
        if (src.peek() != wanted) return fail("expected %s", what);
        src.get();
        return true;
    }
    // ',' and true, or the closing character and false (failed tells a malformed list).
    bool more(char close) {
        space();
        const int c = src.peek();
        if (c == ',') {
            src.get();
            return true;
        }
        if (c == close) {
            src.get();
            return false;
        }
        fail(close == ']' ? "expected ',' or ']'" : "expected ',' or '}'");
        return false;
    }

    // A string of plain characters (no escapes: the writer writes none), at most size - 1.
    bool string(char* text, size_t size) {
        if (!expect('"', "a string")) return false;
        size_t n = 0;
        for (;;) {
            const int c = src.get();
            if (c < 0 || c == '\n') return fail("a string is not closed");
            if (c == '"') break;
            if (c == '\\') return fail("escapes are not used in a state file");
            if (n + 1 >= size) return fail("a string is too long");
            text[n++] = static_cast<char>(c);
        }
        text[n] = '\0';
        return true;
    }

    // A whole number within [min, max], for what.
    bool integer(long long min, unsigned long long max, const char* what, long long* value) {
        space();
        bool negative = false;
        if (src.peek() == '-') {
            negative = true;
            src.get();
        }
        const int first = src.peek();
        if (first < '0' || first > '9') return fail("%s: expected a whole number", what);
        unsigned long long magnitude = 0;
        bool too_large = false;
        while (src.peek() >= '0' && src.peek() <= '9') {
            const unsigned digit = static_cast<unsigned>(src.get() - '0');
            if (magnitude > (~0ull - digit) / 10) too_large = true;
            else magnitude = magnitude * 10 + digit;
        }
        const int c = src.peek();
        if (c == '.' || c == 'e' || c == 'E') return fail("%s: expected a whole number", what);
        // Both ends hold for either sign: "-0" is 0, and a positive value below a positive
        // minimum (a pool of 0) is as far out as one past the maximum.
        if (negative && magnitude == 0) negative = false;
        const bool in_range =
            negative ? min < 0 && magnitude <= static_cast<unsigned long long>(-(min + 1)) + 1
                     : magnitude <= max && (min <= 0 || magnitude >= static_cast<unsigned long long>(min));
        if (too_large || !in_range) return fail("%s: out of range", what);
        *value = negative ? static_cast<long long>(0 - magnitude) : static_cast<long long>(magnitude);
        return true;
    }
    template <typename T>
    bool integer_as(long long min, long long max, const char* what, T* to) {
        long long v = 0;
        if (!integer(min, static_cast<unsigned long long>(max), what, &v)) return false;
        *to = static_cast<T>(v);
        return true;
    }

    // A float as its 32 bits, 8 hex digits in a string.
    bool bits(const char* what, float* value) {
        space();
        if (src.peek() != '"') return fail("%s: expected a float's bits as \"8 hex digits\"", what);
        src.get();
        uint32_t b = 0;
        for (int i = 0; i < 8; ++i) {
            const int c = src.get();
            int digit = -1;
            if (c >= '0' && c <= '9') digit = c - '0';
            else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
            if (digit < 0) return fail("%s: expected a float's bits as \"8 hex digits\"", what);
            b = b << 4 | static_cast<uint32_t>(digit);
        }
        if (src.get() != '"') return fail("%s: expected a float's bits as \"8 hex digits\"", what);
        std::memcpy(value, &b, sizeof b);
        return true;
    }
    bool sep(const char* what) {
        space();
        if (src.peek() != ',') return fail("%s: too few values", what);
        src.get();
        return true;
    }
    bool bits3(const char* what, Vec3* v) {
        return sep(what) && bits(what, &v->x) && sep(what) && bits(what, &v->y) && sep(what) &&
               bits(what, &v->z);
    }
    bool close_array(const char* what) {
        space();
        if (src.peek() != ']') return fail(src.peek() == ',' ? "%s: too many values" : "%s: expected ']'", what);
        src.get();
        return true;
    }

    // Any JSON value, read and dropped (the summary, which the record repeats exactly).
    bool skip_value(int depth) {
        if (depth > 16) return fail("nested too deeply");
        space();
        const int c = src.peek();
        if (c == '{' || c == '[') {
            const char close = c == '{' ? '}' : ']';
            src.get();
            space();
            if (src.peek() == close) {
                src.get();
                return true;
            }
            do {
                if (close == '}') {
                    char key[64];
                    if (!string(key, sizeof key) || !expect(':', "':'")) return false;
                }
                if (!skip_value(depth + 1)) return false;
            } while (more(close));
            return !failed;
        }
        if (c == '"') {
            char text[64];
            return string(text, sizeof text);
        }
        if (c == '-' || (c >= '0' && c <= '9')) {
            src.get();
            for (int d = src.peek(); (d >= '0' && d <= '9') || d == '.' || d == 'e' || d == 'E' ||
                                     d == '-' || d == '+';
                 d = src.peek())
                src.get();
            return true;
        }
        if (c == 'n' || c == 't' || c == 'f') return literal();
        return fail("expected a value");
    }
    bool literal() {
        char word[8];
        int n = 0;
        while (n < 7 && src.peek() >= 'a' && src.peek() <= 'z') word[n++] = static_cast<char>(src.get());
        word[n] = '\0';
        if (std::strcmp(word, "null") && std::strcmp(word, "true") && std::strcmp(word, "false"))
            return fail("expected a value");
        return true;
    }
    bool boolean(const char* what, bool* value) {
        space();
        char word[8];
        int n = 0;
        while (n < 7 && src.peek() >= 'a' && src.peek() <= 'z') word[n++] = static_cast<char>(src.get());
        word[n] = '\0';
        if (std::strcmp(word, "true") == 0) *value = true;
        else if (std::strcmp(word, "false") == 0) *value = false;
        else return fail("%s: expected true or false", what);
        return true;
    }

    bool box_record(int32_t expected_slot) {
        if (!expect('[', "'[' opening a box record")) return false;
        Box& b = out.boxes[expected_slot];
        int32_t slot = 0;
        const char* what = "box record";
        if (!integer_as(0, BOX_POOL_MAX, what, &slot)) return false;
        if (slot != expected_slot) return fail("box record: slot %s%lld expected", "", expected_slot);
        if (!sep(what) || !integer_as(0, 1, "box in_use", &b.in_use)) return false;
        if (!sep(what) || !integer_as(0, BOX_SHAPE_COUNT - 1, "box shape", &b.shape)) return false;
        if (!sep(what) || !integer_as(INT32_MIN, INT32_MAX, "box cell_x", &b.cell_x)) return false;
        if (!sep(what) || !integer_as(INT32_MIN, INT32_MAX, "box cell_z", &b.cell_z)) return false;
        if (!sep(what) || !integer_as(0, CONTROL_UP | CONTROL_DOWN | CONTROL_LEFT | CONTROL_RIGHT,
                                      "box control", &b.control))
            return false;
        if (!bits3(what, &b.centre) || !bits3(what, &b.axis_front) || !bits3(what, &b.axis_up) ||
            !bits3(what, &b.axis_side) || !bits3(what, &b.impulse))
            return false;
        for (Vec3& v : b.corner_pos)
            if (!bits3(what, &v)) return false;
        for (Vec3& v : b.corner_vel)
            if (!bits3(what, &v)) return false;
        for (Vec3& v : b.corner_prev)
            if (!bits3(what, &v)) return false;
        if (!bits3(what, &b.mean_vel) || !sep(what) || !bits(what, &b.max_speed)) return false;
        return close_array(what);
    }

    bool particle_record(int32_t after) {
        if (out.particle_count >= PARTICLE_CAPACITY) return fail("too many particles");
        if (!expect('[', "'[' opening a particle")) return false;
        const char* what = "particle";
        int32_t slot = 0;
        if (!integer_as(0, PARTICLE_CAPACITY - 1, "particle slot", &slot)) return false;
        if (slot <= after) return fail("particle slots must rise");
        Particle& p = out.particles[out.particle_count];
        out.particle_slot[out.particle_count] = static_cast<int16_t>(slot);
        if (!sep(what) || !integer_as(0, 255, "particle alpha", &p.alpha)) return false;
        if (!sep(what) || !integer_as(-128, 127, "particle alpha_step", &p.alpha_step)) return false;
        if (!sep(what) || !integer_as(-128, 127, "particle texture", &p.texture)) return false;
        if (!sep(what) || !integer_as(-32768, 32767, "particle life", &p.life)) return false;
        if (p.life == 0) return fail("particle: a life of 0 is a free slot, not written");
        if (!sep(what) || !integer_as(-32768, 32767, "particle delay", &p.delay)) return false;
        if (!bits3(what, &p.position) || !bits3(what, &p.velocity) || !bits3(what, &p.axis_u) ||
            !bits3(what, &p.axis_v) || !sep(what) || !bits(what, &p.size) || !sep(what) ||
            !bits(what, &p.size_step))
            return false;
        ++out.particle_count;
        return close_array(what);
    }

    bool value_of(int key, bool seen_pool) {
        switch (key) {
            case K_FRAME: return integer_as(INT32_MIN, INT32_MAX, "frame", &out.frame);
            case K_PLAYER: return integer_as(-1, BOX_POOL_MAX - 1, "player_box", &out.player_box);
            case K_CAMERA:
            case K_BOXES: return skip_value(0);
            case K_FORMAT: {
                char text[64];
                if (!string(text, sizeof text)) return false;
                if (std::strcmp(text, "stakovin state") != 0)
                    return fail("format '%s' is not a stakovin state", text);
                return true;
            }
            case K_VERSION: {
                long long v = 0;
                if (!integer(INT32_MIN, INT32_MAX, "version", &v)) return false;
                // Version 1 drew the C library's random numbers and took its sines and arc
                // tangents, which differ from platform to platform: no run of it can be
                // continued bit for bit here.
                if (v == 1)
                    return fail("version 1 drew another generator's numbers and the C library's "
                                "angles; this program reads version %s%lld only",
                                "", STATE_FORMAT_VERSION);
                if (v != STATE_FORMAT_VERSION)
                    return fail("version %s%lld: this program reads version 2 only", "", v);
                return true;
            }
            case K_SEED: return integer_as(0, UINT32_MAX, "seed", &out.random.seed);
            case K_DRAWS: return integer_as(0, INT64_MAX, "draws", &out.random.draws);
            case K_RANDOM_STATE: return integer_as(0, UINT32_MAX, "random_state", &out.random.state);
            case K_PAUSED: return boolean("paused", &out.paused);
            case K_PAUSED_FRAMES:
                return integer_as(INT32_MIN, INT32_MAX, "paused_frames", &out.paused_frames);
            case K_CAMERA_BITS: {
                const char* what = "camera_bits";
                CameraState& c = out.camera;
                return expect('[', "'[' opening camera_bits") && bits(what, &c.eye.x) &&
                       sep(what) && bits(what, &c.eye.y) && sep(what) && bits(what, &c.eye.z) &&
                       sep(what) && bits(what, &c.yaw) && sep(what) && bits(what, &c.pitch) &&
                       sep(what) && bits(what, &c.roll) && close_array(what);
            }
            case K_DRAG:
                return expect('[', "'[' opening drag_anchor") &&
                       integer_as(INT32_MIN, INT32_MAX, "drag_anchor", &out.drag_x) &&
                       sep("drag_anchor") &&
                       integer_as(INT32_MIN, INT32_MAX, "drag_anchor", &out.drag_y) &&
                       close_array("drag_anchor");
            case K_GRAB: {
                const char* what = "grab";
                GrabState& g = out.grab;
                return expect('[', "'[' opening grab") &&
                       integer_as(-1, BOX_POOL_MAX - 1, "grab box", &g.box) && sep(what) &&
                       integer_as(0, 255, "grab button", &g.button) && sep(what) &&
                       bits(what, &g.distance) && bits3(what, &g.offset) &&
                       bits3(what, &g.target) && close_array(what);
            }
            case K_POOL: return integer_as(1, BOX_POOL_MAX, "pool", &out.pool);
            case K_BOX_RECORDS: {
                if (!seen_pool) return fail("box_records comes before pool");
                if (!expect('[', "'[' opening box_records")) return false;
                for (int32_t slot = 0; slot < out.pool; ++slot) {
                    if (slot > 0 && !sep("box_records")) return false;
                    if (!box_record(slot)) return false;
                }
                space();
                if (src.peek() == ',') return fail("more box records than the pool of %s%lld", "", out.pool);
                return close_array("box_records");
            }
            case K_FIRST_FREE:
                return integer_as(0, PARTICLE_CAPACITY, "particle_first_maybe_free",
                                  &out.first_maybe_free);
            case K_PARTICLES: {
                if (!expect('[', "'[' opening particles")) return false;
                out.particle_count = 0;
                space();
                if (src.peek() == ']') {
                    src.get();
                    return true;
                }
                int32_t after = -1;
                do {
                    if (!particle_record(after)) return false;
                    after = out.particle_slot[out.particle_count - 1];
                } while (more(']'));
                return !failed;
            }
            case K_ORBIT: {
                const char* what = "camera_orbit";
                CameraHome& home = out.camera_home;
                if (!(expect('[', "'[' opening camera_orbit") && bits(what, &out.camera_distance) &&
                      sep(what) && bits(what, &home.yaw) && sep(what) && bits(what, &home.pitch) &&
                      sep(what) && bits(what, &home.distance) && close_array(what)))
                    return false;
                // The orbit's range; NaN fails both comparisons.
                for (float d : {out.camera_distance, home.distance})
                    if (!(d >= CAMERA_DISTANCE_MIN && d <= CAMERA_DISTANCE_MAX))
                        return fail("camera_orbit: a distance outside the orbit's range");
                return true;
            }
            case K_TIME_RATE: {
                const char* what = "time_rate";
                if (!(expect('[', "'[' opening time_rate") &&
                      integer_as(TIME_RATE_SLOWEST, TIME_RATE_FASTEST, what, &out.time_rate) && sep(what) &&
                      integer_as(0, 3, "time_rate's slow_wait", &out.slow_wait) && close_array(what)))
                    return false;
                if (out.time_rate >= 0 ? out.slow_wait != 0 : out.slow_wait >= (1 << -out.time_rate))
                    return fail("time_rate: slow_wait %s%lld is past its rate's group", "", out.slow_wait);
                return true;
            }
            case K_HELD_OVER: {
                std::memset(out.held_over, 0, sizeof out.held_over);
                if (!expect('[', "'[' opening held_over")) return false;
                space();
                if (src.peek() == ']') {
                    src.get();
                    return true;
                }
                do {
                    int32_t code = 0;
                    if (!integer_as(0, 255, "held_over key", &code)) return false;
                    out.held_over[code] = KEY_DOWN_BIT;
                } while (more(']'));
                return !failed;
            }
            default: return fail("unknown key");
        }
    }

    bool document() {
        bool seen[K_COUNT] = {};
        if (!expect('{', "'{' opening the state")) return false;
        do {
            char key[64];
            space();
            if (!string(key, sizeof key)) return false;
            int k = 0;
            while (k < K_COUNT && std::strcmp(key, KEY_NAMES[k]) != 0) ++k;
            if (k == K_COUNT) return fail("unknown key '%s'", key);
            if (seen[k]) return fail("'%s' is given twice", key);
            if (!expect(':', "':' after a key")) return false;
            // The version first when it comes first, so a file of another version is refused
            // for that rather than for a key it may lack.
            if (!value_of(k, seen[K_POOL])) return false;
            seen[k] = true;
        } while (more('}'));
        if (failed) return false;
        const int closing_line = src.line;  // what the whole state lacks is named at its '}'
        space();
        if (src.peek() >= 0) return fail("text after the end of the state");
        if (src.read_failed) return fail("the file could not be read to its end");
        src.line = closing_line;
        for (int k = 0; k < K_COUNT; ++k)
            if (!seen[k]) return fail("'%s' is missing", KEY_NAMES[k]);
        if (out.player_box >= out.pool) return fail("player_box is outside the pool");
        // Every particle slot below the first that may be free is live.
        if (out.first_maybe_free > out.particle_count ||
            (out.first_maybe_free > 0 &&
             out.particle_slot[out.first_maybe_free - 1] != out.first_maybe_free - 1))
            return fail("particle_first_maybe_free passes a free slot");
        if (out.grab.box >= out.pool) return fail("grab box is outside the pool");
        if (out.grab.box >= 0 && out.boxes[out.grab.box].in_use != 1)
            return fail("the grab holds a free slot");
        return true;
    }
};

int parse(Source src, const char* name, StateScratch& into, char* error, size_t error_size) {
    into.pool = 0;
    into.particle_count = 0;
    Parser p{src, into, name, error, error_size};
    if (error_size > 0) error[0] = '\0';
    return p.document() ? 1 : 0;
}

}  // namespace

int state_parse(const char* text, size_t length, const char* name, StateScratch& into,
                char* error, size_t error_size) {
    Source src;
    src.at = text;
    src.end = text + length;
    return parse(src, name, into, error, error_size);
}

int state_read_file(const char* path, StateScratch& into, char* error, size_t error_size) {
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        std::snprintf(error, error_size, "%s: cannot read the state file: %s", path,
                      std::strerror(errno));
        into.pool = 0;
        return 0;
    }
    Source src;
    src.file = file;
    src.chunk = into.chunk;
    const int ok = parse(src, path, into, error, error_size);
    std::fclose(file);
    return ok;
}

int state_apply(const StateScratch& state, World& world, char* error, size_t error_size) {
    if (world.pool.boxes == nullptr || world.pool.count != state.pool) {
        std::snprintf(error, error_size,
                      "the state is for a pool of %d boxes, this run has %d (--boxes)",
                      state.pool, world.pool.boxes != nullptr ? world.pool.count : 0);
        return 0;
    }
    std::memcpy(world.pool.boxes, state.boxes, sizeof(Box) * static_cast<size_t>(state.pool));
    ParticleTable& table = world.particles;
    for (Particle& p : table.slots) p.life = 0;
    for (int32_t i = 0; i < state.particle_count; ++i)
        table.slots[state.particle_slot[i]] = state.particles[i];
    table.first_maybe_free = state.first_maybe_free;
    table.end_maybe_live = particles_live_end(table);
    world.grab = state.grab;
    world.camera = state.camera;
    world.drag_last_x = state.drag_x;
    world.drag_last_y = state.drag_y;
    world.player_box = state.player_box;
    world.paused = state.paused;
    world.paused_frames = state.paused_frames;
    world.camera_distance = state.camera_distance;
    world.camera_home = state.camera_home;
    world.time_rate = state.time_rate;
    world.slow_wait = state.slow_wait;
    std::memcpy(world.held_over_presses, state.held_over, sizeof world.held_over_presses);
    world.frame_number = state.frame;
    world.random = state.random;
    return 1;
}
