#include "play/particles.h"

#include "play/world.h"

void particles_clear(World& world) {
    ParticleTable& table = world.particles;
    for (Particle& p : table.slots) p.life = 0;
    table.first_maybe_free = 0;
    table.end_maybe_live = 0;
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

    // A horizontal axis perpendicular to the normal; a vertical normal needs its own choice.
    if (normal.x != 0.0f || normal.z != 0.0f) {
        p.axis_u = {normal.z, 0.0f, -normal.x};
    } else {
        p.axis_u = {0.0f, 0.0f, -normal.y};
    }
    vec3_normalize(p.axis_u);
    rotate_about_axis(p.axis_u, normal, spin);
    p.axis_v = p.axis_u;
    rotate_about_axis(p.axis_v, normal, ANGLE_90);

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

int particles_live_end(const ParticleTable& table) {
    int end = PARTICLE_CAPACITY;
    while (end > 0 && table.slots[end - 1].life == 0) end--;
    return end;
}
