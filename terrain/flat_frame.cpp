// The flat-frame turn and the exact segment test by triangle index (terrain.h's contract); the
// test itself is exact_flat_test (terrain/flat_frame.h), which both queries call.
#include "terrain/flat_frame.h"

#include "math/vec3.h"
#include "terrain/terrain.h"

void rotate_azimuth_tilt(Vec3& v, float azimuth_turn, float tilt_turn) {
    rotate_pair(v.x, v.z, azimuth_turn);
    rotate_pair(v.z, v.y, tilt_turn);
}

int segment_hits_triangle(const Terrain& tr, int t, Vec3 p0, Vec3 p1, Vec3* hit_out) {
    if (t < 0 || t >= tr.triangle_count || static_cast<size_t>(t) >= tr.flat_triangles.size()) return 0;
    FlatFrameSegment s(p0, p1);
    return exact_flat_test(tr, t, s, hit_out);
}
