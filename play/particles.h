// The particle table: textured squares lying in a plane, moving, growing and fading, that
// expire after a number of frames. The blob shadows are its one emitter.
// The table is part of the World. Writers: particles_clear / particle_spawn / particles_update;
// drawing reads.
#pragma once

#include <cstdint>

#include "math/vec3.h"

struct Particle {
    Vec3 position;      // centre, world units
    Vec3 velocity;      // per frame
    Vec3 axis_u;        // unit, centre -> first corner
    Vec3 axis_v;        // axis_u turned 90 degrees about the spawn normal
    float size;         // centre to corner
    float size_step;
    uint8_t alpha;
    int8_t alpha_step;
    int8_t texture;     // texture table slot
    int16_t life;       // frames left; 0 free; -1 endless
    int16_t delay;      // frames before size and alpha start to change
};

// One shadow per box of the largest pool (BOX_POOL_MAX).
inline constexpr int PARTICLE_CAPACITY = 4096;

// The two axes particle_spawn turned out of a normal and a spin, kept with the bits of both:
// the turns are a fixed function of those bits, so a spawn with the same normal and spin bits
// (the shadows of boxes on one terrain face) takes them from here instead of turning again.
struct ParticleAxesMemo {
    uint32_t normal_bits[3];
    uint32_t spin_bits;
    uint32_t filled;  // 1 when the entry holds axes
    Vec3 axis_u, axis_v;
};
inline constexpr int PARTICLE_AXES_MEMO_SIZE = 128;  // a power of two

struct ParticleTable {
    Particle slots[PARTICLE_CAPACITY];
    // Every slot below it is live, so the search for the lowest free slot starts there: with
    // one shadow per box spawned each frame the table fills from 0 up, and a search from 0
    // would cost the square of the box count. Only the operations below change a slot's life.
    int first_maybe_free;
    // One past the highest slot that may be live: every slot from it up is free, so the update
    // walks only the slots below it (a frame's shadows fill the table from 0 up, and the other
    // slots of the 4096 need no visit). particle_spawn raises it; particles_update lowers it to
    // one past the highest slot left live. Whoever writes slots directly (a state load) sets it
    // from the slots it wrote.
    int end_maybe_live;
    // Not part of the simulation's state: any entry gives the axes the turns would give.
    // Emptied by particles_clear; a zero-filled table starts empty.
    ParticleAxesMemo axes_memo[PARTICLE_AXES_MEMO_SIZE];
};

struct World;

void particles_clear(World& world);
// velocity may be null (no motion). Integers are narrowed to their fields' widths.
void particle_spawn(World& world, Vec3 position, const Vec3* velocity, Vec3 normal, float spin, float size,
                    float size_step, int alpha, int alpha_step, int texture, int life, int delay);
void particles_update(World& world);
// One past the highest live slot of the table, from the slots' lives alone: what
// end_maybe_live is set to after the slots were written directly. Inline, so that code which
// only reads and writes the table's fields (a state load) needs none of this library's code.
inline int particles_live_end(const ParticleTable& table) {
    int end = PARTICLE_CAPACITY;
    while (end > 0 && table.slots[end - 1].life == 0) end--;
    return end;
}
