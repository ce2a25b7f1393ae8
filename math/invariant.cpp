/*
 * Reports a broken invariant and aborts, and supplies the vector checks for such conditions.
 */
#include "math/invariant.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

void invariant_failed(const char* condition, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, condition);
    std::abort();
}

bool vec3_finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool vec3_unit(Vec3 v, float tolerance) {
    const double len = std::sqrt(double{v.x} * v.x + double{v.y} * v.y + double{v.z} * v.z);
    // A NaN length fails this comparison, so such a vector is not unit.
    return std::fabs(len - 1.0) <= tolerance;
}
