#include "app/map_check.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>

#include "physics/box.h"
#include "platform/mesh/mesh.h"
#include "play/layouts.h"
#include "play/world.h"
#include "terrain/terrain.h"

namespace {

// Ground under a box counts as level when its four bottom corners land within this height of
// each other (world units) on faces tilted by at most LEVEL_MAX_TILT: a standing box of the
// layouts then stays standing.
constexpr float LEVEL_HEIGHT_SPREAD = 0.05f;
constexpr float LEVEL_MIN_NORMAL_Y = 0.9848077f;  // cos 10 degrees
// A corner whose fall line passes this close (world units, seen from above) to a triangle edge
// can slip between the two triangles that share it: the terrain query has no tolerance.
constexpr float EDGE_NEAR = 0.001f;
constexpr int LAYOUT_COUNT = 3;  // the chain, the pins, the crowd

// Where the report goes: everything (--check-map), or only its warnings and the reasons the
// map is not usable, each line behind a prefix (--map, before the run).
struct Report {
    FILE* out;
    bool problems_only;
    const char* prefix;
};

// A line of the report; problem: a warning or a reason the map is not usable.
void say(const Report& r, bool problem, const char* format, ...) {
    if (r.problems_only && !problem) return;
    std::fputs(r.prefix, r.out);
    va_list args;
    va_start(args, format);
    std::vfprintf(r.out, format, args);
    va_end(args);
}

struct Extent {
    Vec3 low, high;
};

Extent terrain_extent(const Terrain& t) {
    Extent e = {{INFINITY, INFINITY, INFINITY}, {-INFINITY, -INFINITY, -INFINITY}};
    for (int f = 0; f < t.triangle_count; ++f)
        for (const Vec3& c : t.triangles[f].corner) {
            e.low = {std::min(e.low.x, c.x), std::min(e.low.y, c.y), std::min(e.low.z, c.z)};
            e.high = {std::max(e.high.x, c.x), std::max(e.high.y, c.y), std::max(e.high.z, c.z)};
        }
    return e;
}

// Distance in the xz plane from p to the segment a-b.
float xz_distance_to_edge(Vec3 p, Vec3 a, Vec3 b) {
    const float ex = b.x - a.x, ez = b.z - a.z;
    const float length2 = ex * ex + ez * ez;
    float s = 0.0f;
    if (length2 > 0.0f) s = std::clamp(((p.x - a.x) * ex + (p.z - a.z) * ez) / length2, 0.0f, 1.0f);
    const float dx = a.x + s * ex - p.x, dz = a.z + s * ez - p.z;
    return std::sqrt(dx * dx + dz * dz);
}

// Indices of the four lowest corners of a box (its bottom once the layout has turned it).
void bottom_corners(const Box& b, int out[4]) {
    int order[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    std::sort(order, order + 8, [&](int i, int j) { return b.corner_pos[i].y < b.corner_pos[j].y; });
    std::copy(order, order + 4, out);
}

struct LayoutFindings {
    int boxes_without_ground = 0;
    int boxes_uneven = 0;
    int corners_on_edges = 0;
};

// Names the triangles with an edge along the fall line of the corner at top, near the height
// ground_y where the corner meets the terrain (edges far below it cannot catch it).
void report_edges_under(const Terrain& t, int layout, int32_t box, Vec3 top, float ground_y, const Report& out,
                        LayoutFindings& found) {
    char names[96] = "";
    size_t used = 0;
    int count = 0;
    for (int f = 0; f < t.triangle_count; ++f) {
        const Vec3* c = t.triangles[f].corner;
        for (int e = 0; e < 3; ++e) {
            const Vec3 a = c[e], b = c[(e + 1) % 3];
            if (xz_distance_to_edge(top, a, b) > EDGE_NEAR) continue;
            if (std::min(a.y, b.y) > top.y || std::max(a.y, b.y) < ground_y - 1.0f) continue;
            if (count++ < 4 && used < sizeof names) {
                const int n = std::snprintf(names + used, sizeof names - used, "%s%d", count > 1 ? ", " : "", f);
                if (n > 0) used += static_cast<size_t>(n);
            }
            break;
        }
    }
    if (count == 0) return;
    say(out, true, "  warning: layout %d box %d: the corner at (%.3f, %.3f) falls along an edge of "
                 "triangle%s %s%s\n", layout, box, top.x, top.z, count > 1 ? "s" : "", names,
                 count > 4 ? ", ..." : "");
    ++found.corners_on_edges;
}

void check_layout(World& world, int layout, const Extent& extent, const Report& out, LayoutFindings& found) {
    const Terrain& t = world.terrain;
    const BoxPool& pool = world.pool;
    build_scene_layout(world, layout);
    for (int32_t i = 0; i < pool.count; ++i) {
        const Box& b = pool.boxes[i];
        if (b.in_use != 1) continue;
        int corners[4];
        bottom_corners(b, corners);
        float ground_low = INFINITY, ground_high = -INFINITY, lowest_normal_y = 1.0f;
        int missing = 0;
        for (int k : corners) {
            const Vec3 top = b.corner_pos[k];
            const Vec3 bottom = {top.x, extent.low.y - 1.0f, top.z};
            int32_t tri = -1;
            Vec3 hit;
            if (top.y <= bottom.y || !terrain_query_segment(t, top, bottom, &tri, &hit)) {
                ++missing;
                report_edges_under(t, layout, i, top, extent.low.y, out, found);
                continue;
            }
            ground_low = std::min(ground_low, hit.y);
            ground_high = std::max(ground_high, hit.y);
            lowest_normal_y = std::min(lowest_normal_y, std::fabs(t.face_normals[tri].y));
            report_edges_under(t, layout, i, top, hit.y, out, found);
        }
        const char* role = i == world.player_box ? " (player)" : "";
        if (missing > 0) {
            say(out, true, "  layout %d box %2d%s at (%.2f, %.2f): no ground under %d of its corners\n",
                         layout, i, role, b.centre.x, b.centre.z, missing);
            ++found.boxes_without_ground;
            continue;
        }
        const bool level = ground_high - ground_low <= LEVEL_HEIGHT_SPREAD &&
                           lowest_normal_y >= LEVEL_MIN_NORMAL_Y;
        if (!level) ++found.boxes_uneven;
        // The box comes to rest on the highest of its corners' ground points.
        const float bottom_y = b.corner_pos[corners[0]].y;
        say(out, !level, "  layout %d box %2d%s at (%.2f, %.2f): %s ground, heights %.3f to %.3f; "
                     "stands with its centre at y %.2f\n",
                     layout, i, role, b.centre.x, b.centre.z, level ? "level" : "uneven", ground_low,
                     ground_high, ground_high + (b.centre.y - bottom_y));
    }
}

int check_map(const char* path, float scale, const Report& out, int texture_max_side) {
    say(out, false, "map %s at scale %g\n", path, static_cast<double>(scale));
    // A world of the check's own: the program's world, if there is one, is never touched.
    WorldPtr world = world_create();
    if (world == nullptr) {
        say(out, true, "not usable: no memory for a world to check it in\n");
        return 1;
    }
    if (!terrain_load(world->terrain, path, scale, texture_max_side)) {
        say(out, false, "not usable: %s could not be loaded (the cause is above)\n", path);
        return MAP_NOT_LOADED;
    }
    const Terrain& t = world->terrain;
    const Extent extent = terrain_extent(t);
    say(out, false, "faces %d, vertices %zu, materials %u\n", t.triangle_count,
                 t.mesh != nullptr ? t.mesh->vertices.size() : size_t{0}, t.material_count);
    for (uint32_t i = 0; i < t.material_count; ++i) {
        const std::string& name = t.mesh->materials[i].texture_file;
        if (name.empty())
            say(out, false, "  material %u: no texture\n", i);
        else
            say(out, t.textures[i] == nullptr, "  material %u: texture \"%s\" %s\n", i, name.c_str(),
                         t.textures[i] != nullptr ? "loaded" : "NOT loaded");
    }
    say(out, false, "extent x %.2f to %.2f, y %.2f to %.2f, z %.2f to %.2f\n", extent.low.x,
                 extent.high.x, extent.low.y, extent.high.y, extent.low.z, extent.high.z);

    LayoutFindings found;
    if (!box_pool_create(world->pool, BOX_POOL_SIZE)) {
        say(out, true, "not usable: no memory for the boxes\n");
        return 1;
    }
    for (int layout = 0; layout < LAYOUT_COUNT; ++layout) check_layout(*world, layout, extent, out, found);
    world.reset();  // the pool and the terrain go with it

    say(out, found.boxes_uneven > 0 || found.corners_on_edges > 0,
        "%d boxes on uneven ground, %d corners along triangle edges\n", found.boxes_uneven,
        found.corners_on_edges);
    if (found.boxes_without_ground > 0) {
        say(out, true, "not usable: %d layout boxes would fall past the terrain\n",
                     found.boxes_without_ground);
        return 1;
    }
    say(out, false, "usable\n");
    return 0;
}

}  // namespace

int run_map_check(const char* path, float scale, FILE* out) {
    return check_map(path, scale, {out, false, ""}, 0) == 0 ? 0 : 1;
}

int report_map_problems(const char* path, float scale, FILE* out, int texture_max_side) {
    return check_map(path, scale, {out, true, "stakovin: map check: "}, texture_max_side);
}
