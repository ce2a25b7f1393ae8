// The blob shadow of a box: a one-frame particle laid on the terrain where the light ray from
// the box's centre meets it. Runs inside the box step: no device calls here.

#include "play/shadow.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "play/particles.h"
#include "play/world.h"
#include "terrain/terrain.h"

const Vec3 SCENE_LIGHT_DIRECTION = [] {
    Vec3 d = {6.0f, -10.0f, 2.0f};
    vec3_normalize(d);
    return d;
}();

namespace {

// The terrain query of the probe from p0, or the answer kept for this slot when it was asked
// from the same bits of the same terrain: the query is a function of those alone.
bool probe_ground(World& world, const Box& box, Vec3 p0, int32_t* tri, Vec3* ground) {
    const ptrdiff_t slot = &box - world.pool.boxes;
    ShadowMemo* memo = slot >= 0 && slot < BOX_POOL_MAX ? &world.shadow_memo[slot] : nullptr;
    if (memo != nullptr && memo->valid && memo->terrain_generation == world.terrain.generation &&
        std::memcmp(&memo->centre, &p0, sizeof p0) == 0) {
        *tri = memo->triangle;
        *ground = memo->ground;
        return memo->hit;
    }
    const Vec3 p1 = p0 + SHADOW_RAY_LENGTH * SCENE_LIGHT_DIRECTION;
    const bool hit = terrain_query_segment(world.terrain, p0, p1, tri, ground) != 0;
    if (memo != nullptr) *memo = {p0, *ground, *tri, world.terrain.generation, true, hit};
    return hit;
}

}  // namespace

void cast_box_shadow(World& world, const Box& box) {
    const Vec3 p0 = box.centre;
    int32_t tri = -1;
    Vec3 ground = {0.0f, 0.0f, 0.0f};
    if (!probe_ground(world, box, p0, &tri, &ground)) return;
    if (tri < 0 || static_cast<size_t>(tri) >= world.terrain.face_normals.size()) return;
    const Vec3 n = world.terrain.face_normals[tri];
    const float d = vec3_length(p0 - ground);
    const float t = 1.0f - SHADOW_FADE_PER_UNIT * d;
    particle_spawn(world, ground + SHADOW_LIFT * n, nullptr, n, 0.0f, 1.0f + 1.2f * (1.0f - t), 0.0f,
                   static_cast<int>(SHADOW_ALPHA * t), 0, SHADOW_TEXTURE, 1, 0);
}

void cast_box_shadow_hook(void* world, const Box& box) { cast_box_shadow(*static_cast<World*>(world), box); }
