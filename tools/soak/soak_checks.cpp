#include "tools/soak/soak_checks.h"

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>

#include "physics/box.h"
#include "play/world.h"

namespace {

// How far around a point below the ground its nearest surface is sought, world units.
constexpr float NEAREST_SEARCH = 2.0f;

int non_finite(Vec3 v) { return !std::isfinite(v.x) + !std::isfinite(v.y) + !std::isfinite(v.z); }

}  // namespace

int soak_non_finite_in_box(const Box& box) {
    int n = non_finite(box.centre) + non_finite(box.axis_front) + non_finite(box.axis_up) +
            non_finite(box.axis_side) + non_finite(box.impulse) + non_finite(box.mean_vel) +
            !std::isfinite(box.max_speed);
    for (int k = 0; k < 8; ++k)
        n += non_finite(box.corner_pos[k]) + non_finite(box.corner_vel[k]) + non_finite(box.corner_prev[k]);
    return n;
}

int soak_non_finite_in_camera(const World& world) {
    const CameraState& c = world.camera;
    return non_finite(c.eye) + !std::isfinite(c.yaw) + !std::isfinite(c.pitch) + !std::isfinite(c.roll) +
           !std::isfinite(world.camera_distance);
}

bool soak_ground_prepare(SoakGround& ground, const Terrain& from) {
    ground.ready = false;
    if (!from.loaded) return false;
    ground.terrain = from;
    ground.terrain.mesh = nullptr;
    for (Texture*& texture : ground.terrain.textures) texture = nullptr;
    ground.terrain.material_count = 0;
    // The search upward ends just above the highest point: a short segment keeps the query on
    // the few fine cells under it.
    float top = -TERRAIN_MAX_COORD, bottom = TERRAIN_MAX_COORD;
    for (const TerrainTriangle& t : from.triangles)
        for (const Vec3& v : t.corner) {
            top = std::fmax(top, v.y + from.origin.y);
            bottom = std::fmin(bottom, v.y + from.origin.y);
        }
    ground.top = top + 1.0f;
    ground.bottom = bottom - 1.0f;
    ground.ready = true;
    return true;
}

namespace {

// The first surface straight above p, below the terrain's top: 1 with its triangle and the
// crossing point.
int surface_above(const SoakGround& ground, Vec3 p, int32_t* triangle, Vec3* hit) {
    if (!(p.y < ground.top)) return 0;  // above every surface (or not a number)
    const Vec3 to = {p.x, ground.top, p.z};
    if (!terrain_query_segment(ground.terrain, p, to, triangle, hit)) return 0;
    return *triangle >= 0 && *triangle < ground.terrain.triangle_count;
}

// The distance from p to the nearest point of triangle abc (the closest-point regions of the
// triangle: its three corners, its three edges, its face).
float distance_to_triangle(Vec3 p, Vec3 a, Vec3 b, Vec3 c) {
    const Vec3 ab = b - a, ac = c - a, ap = p - a;
    const float d1 = vec3_dot(ab, ap), d2 = vec3_dot(ac, ap);
    if (d1 <= 0.0f && d2 <= 0.0f) return vec3_length(p - a);
    const Vec3 bp = p - b;
    const float d3 = vec3_dot(ab, bp), d4 = vec3_dot(ac, bp);
    if (d3 >= 0.0f && d4 <= d3) return vec3_length(p - b);
    const float vc = d1 * d4 - d3 * d2;
    if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f) return vec3_length(p - (a + (d1 / (d1 - d3)) * ab));
    const Vec3 cp = p - c;
    const float d5 = vec3_dot(ab, cp), d6 = vec3_dot(ac, cp);
    if (d6 >= 0.0f && d5 <= d6) return vec3_length(p - c);
    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f) return vec3_length(p - (a + (d2 / (d2 - d6)) * ac));
    const float va = d3 * d6 - d5 * d4;
    if (va <= 0.0f && (d4 - d3) >= 0.0f && (d5 - d6) >= 0.0f)
        return vec3_length(p - (b + ((d4 - d3) / ((d4 - d3) + (d5 - d6))) * (c - b)));
    const float denom = 1.0f / (va + vb + vc);
    return vec3_length(p - (a + (vb * denom) * ab + (vc * denom) * ac));
}

// The distance from p to the nearest terrain surface, no more than limit (triangles whose
// bounds lie farther are passed over).
float distance_to_terrain(const SoakGround& ground, Vec3 p, float limit) {
    float nearest = limit;
    const Vec3 q = p - ground.terrain.origin;
    for (int32_t t = 0; t < ground.terrain.triangle_count; ++t) {
        const Vec3* v = ground.terrain.triangles[static_cast<size_t>(t)].corner;
        const float lo_x = std::fmin(v[0].x, std::fmin(v[1].x, v[2].x)), hi_x = std::fmax(v[0].x, std::fmax(v[1].x, v[2].x));
        const float lo_z = std::fmin(v[0].z, std::fmin(v[1].z, v[2].z)), hi_z = std::fmax(v[0].z, std::fmax(v[1].z, v[2].z));
        if (q.x < lo_x - nearest || q.x > hi_x + nearest || q.z < lo_z - nearest || q.z > hi_z + nearest) continue;
        nearest = std::fmin(nearest, distance_to_triangle(q, v[0], v[1], v[2]));
    }
    return nearest;
}

}  // namespace

SoakPointBelow soak_point_below_ground(const SoakGround& ground, Vec3 p, float tolerance) {
    const SoakPointBelow none = {0.0f, false};
    if (!ground.ready) return none;
    int32_t triangle = -1;
    Vec3 hit{};
    if (!surface_above(ground, p, &triangle, &hit)) return none;
    const Vec3 normal = ground.terrain.face_normals[static_cast<size_t>(triangle)];
    if (!(normal.y > 0.0f)) return none;
    // Straight up to the surface, times the normal's y: the distance to its plane (on a steep
    // slope much less than the height); then, near a cliff, the distance to the nearest
    // surface, which may be another triangle's.
    float depth = (hit.y - p.y) * normal.y;
    if (!(depth > tolerance)) return none;
    // The nearest surface is sought within NEAREST_SEARCH only (a short list of triangles);
    // a point deeper than that keeps the plane's distance, which is then at least as large.
    const float search = std::fmin(depth, NEAREST_SEARCH);
    const float nearest = distance_to_terrain(ground, p, search);
    if (nearest < search) depth = nearest;
    if (!(depth > tolerance)) return none;
    // The map goes on around p: terrain somewhere in each column beside it, at any height.
    const float xs[4] = {p.x - GROUND_REACH, p.x + GROUND_REACH, p.x, p.x};
    const float zs[4] = {p.z, p.z, p.z - GROUND_REACH, p.z + GROUND_REACH};
    for (int i = 0; i < 4; ++i)
        if (!soak_on_map(ground, {xs[i], p.y, zs[i]})) return {0.0f, true};
    return {depth, false};
}

float soak_depth_below_ground(const SoakGround& ground, Vec3 p, float tolerance) {
    return soak_point_below_ground(ground, p, tolerance).depth;
}

bool soak_on_map(const SoakGround& ground, Vec3 p) {
    return ground.ready &&
           terrain_query_segment(ground.terrain, {p.x, ground.bottom, p.z}, {p.x, ground.top, p.z}, nullptr, nullptr) == 1;
}

bool soak_in_open(const SoakGround& ground, Vec3 p) {
    int32_t triangle = -1;
    Vec3 hit{};
    if (!surface_above(ground, p, &triangle, &hit)) return true;
    return !(ground.terrain.face_normals[static_cast<size_t>(triangle)].y > 0.0f);
}

SoakBoxBelow soak_box_below_ground(const SoakGround& ground, const Box& box, float tolerance) {
    SoakBoxBelow below = {0, 0.0f, -1, 0, 0.0f, 0, 0.0f, -1, 0};
    auto count = [&below](int k, float depth, bool artefact) {
        ++below.points;
        if (artefact) {
            ++below.artefact_points;
            below.artefact_deepest = std::fmax(below.artefact_deepest, depth);
        } else {
            ++below.other_points;
            if (depth > below.other_deepest) {
                below.other_deepest = depth;
                below.other_point = k;
            }
        }
        if (depth > below.deepest) {
            below.deepest = depth;
            below.point = k;
        }
    };
    for (int k = 0; k < 8; ++k) {
        const SoakPointBelow now = soak_point_below_ground(ground, box.corner_pos[k], tolerance);
        if (now.at_rim) {
            ++below.rim_points;
            continue;
        }
        if (now.depth <= 0.0f) continue;
        const SoakPointBelow before = soak_point_below_ground(ground, box.corner_prev[k], tolerance);
        // The same rule at both ends of the corner's move: one that starts under the ground at
        // the rim and crosses no surface on its way came in under the map there.
        if (before.at_rim &&
            terrain_query_segment(ground.terrain, box.corner_prev[k], box.corner_pos[k], nullptr, nullptr) != 1) {
            ++below.rim_points;
            continue;
        }
        count(k, now.depth, before.depth <= 0.0f && !before.at_rim);
    }
    // The centre lies between the corners: with every corner clear it is inside a ledge or a
    // ridge narrower than the box (the corners and the edges hold the box, not its centre).
    if (below.points > 0) {
        const float depth = soak_depth_below_ground(ground, box.centre, tolerance);
        if (depth > 0.0f) count(-1, depth, false);
    }
    return below;
}

int64_t soak_resident_kib() {
    const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    char text[128];
    const ssize_t got = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (got <= 0) return -1;
    text[got] = '\0';
    // "size resident shared ...", in pages.
    char* end = nullptr;
    (void)std::strtoll(text, &end, 10);
    const long long resident = std::strtoll(end, nullptr, 10);
    const long page = ::sysconf(_SC_PAGESIZE);
    return static_cast<int64_t>(resident) * (page > 0 ? page : 4096) / 1024;
}
