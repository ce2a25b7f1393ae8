#include "play/particles.h"

Particle particle_table[PARTICLE_CAPACITY];

void particles_clear() {}
void particle_spawn(Vec3, const Vec3*, Vec3, float, float, float, int, int, int, int, int) {}
void particles_update() {}
