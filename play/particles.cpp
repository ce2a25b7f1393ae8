#include "play/particles.h"

#include <bit>

#include "play/world.h"

namespace {

// A horizontal axis perpendicular to the normal (a vertical normal needs its own choice),
// turned by spin about the normal, and that axis turned 90 degrees further.
void spawn_axes(Vec3 normal, float spin, Vec3& axis_u, Vec3& axis_v) {
    if (normal.x != 0.0f || normal.z != 0.0f) {
        axis_u = {normal.z, 0.0f, -normal.x};
    } else {
        axis_u = {0.0f, 0.0f, -normal.y};
    }
    vec3_normalize(axis_u);
    rotate_about_axis(axis_u, normal, spin);
    axis_v = axis_u;
    rotate_about_axis(axis_v, normal, ANGLE_90);
}

}  // namespace

void particles_clear(World& world) {
    ParticleTable& table = world.particles;
    for (Particle& p : table.slots) p.life = 0;
    table.first_maybe_free = 0;
    table.end_maybe_live = 0;
    for (ParticleAxesMemo& m : table.axes_memo) m = ParticleAxesMemo{};
}

void particle_spawn(World& world, Vec3 position, const Vec3* velocity, Vec3 normal, float spin, float size,
                    float size_step, int alpha, int alpha_step, int texture, int life, int delay) {
    ParticleTable& table = world.particles;
    int slot = table.first_maybe_free;
    while (slot < PARTICLE_CAPACITY && table.slots[slot].life != 0) slot++;
    table.first_maybe_free = slot;
    if (slot == PARTICLE_CAPACITY) return;  // full: the request is dropped
    table.first_maybe_free = slot + 1;
    if (table.end_maybe_live <= slot) table.end_maybe_live = slot + 1;
    Particle& p = table.slots[slot];

    p.position = position;
    p.velocity = velocity ? *velocity : Vec3{0.0f, 0.0f, 0.0f};

    const uint32_t key[4] = {std::bit_cast<uint32_t>(normal.x), std::bit_cast<uint32_t>(normal.y),
                             std::bit_cast<uint32_t>(normal.z), std::bit_cast<uint32_t>(spin)};
    const uint64_t h = (uint64_t{key[0]} * 0x9E3779B97F4A7C15ull) ^ (uint64_t{key[1]} * 0xC2B2AE3D27D4EB4Full) ^
                       (uint64_t{key[2]} * 0x165667B19E3779F9ull) ^ (uint64_t{key[3]} * 0x27D4EB2F165667C5ull);
    ParticleAxesMemo& memo = table.axes_memo[(h >> 32) & (PARTICLE_AXES_MEMO_SIZE - 1)];
    if (memo.filled == 1 && memo.normal_bits[0] == key[0] && memo.normal_bits[1] == key[1] &&
        memo.normal_bits[2] == key[2] && memo.spin_bits == key[3]) {
        p.axis_u = memo.axis_u;
        p.axis_v = memo.axis_v;
    } else {
        spawn_axes(normal, spin, p.axis_u, p.axis_v);
        memo.normal_bits[0] = key[0];
        memo.normal_bits[1] = key[1];
        memo.normal_bits[2] = key[2];
        memo.spin_bits = key[3];
        memo.filled = 1;
        memo.axis_u = p.axis_u;
        memo.axis_v = p.axis_v;
    }

    // Narrowed to the field widths: the low bits are kept (C++20 conversions are modular).
    p.size = size;
    p.size_step = size_step;
    p.alpha = static_cast<uint8_t>(alpha);
    p.alpha_step = static_cast<int8_t>(alpha_step);
    p.texture = static_cast<int8_t>(texture);
    p.life = static_cast<int16_t>(life);
    p.delay = static_cast<int16_t>(delay);
}

void particles_update(World& world) {
    ParticleTable& table = world.particles;
    const int end = table.end_maybe_live;
    int live_end = 0;
    for (int slot = 0; slot < end; slot++) {
        Particle& p = table.slots[slot];
        if (p.life == 0) continue;
        // A life of -1 never runs out; one that reaches 0 here still finishes this update.
        if (p.life != -1) p.life = static_cast<int16_t>(p.life - 1);
        p.position += p.velocity;
        if (p.delay > 0) {
            p.delay = static_cast<int16_t>(p.delay - 1);
            if (p.life != 0) live_end = slot + 1;
            continue;
        }
        p.size += p.size_step;
        int s = static_cast<int>(p.alpha) + static_cast<int>(p.alpha_step);
        if (s > 0) {
            p.alpha = static_cast<uint8_t>(s);  // above 255 wraps; no emitter fades upward
        } else {
            p.life = 0;  // faded out: the slot is free, alpha keeps its last value
        }
        if (p.life != 0) live_end = slot + 1;
    }
    table.end_maybe_live = live_end;
    int first = 0;
    while (first < live_end && table.slots[first].life != 0) first++;
    table.first_maybe_free = first;
}
