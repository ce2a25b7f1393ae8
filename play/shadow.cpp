// The blob shadow of a box: a one-frame particle laid on the terrain where the light ray from
// the box's centre meets it. Runs inside the box step: no device calls here.

#include "play/shadow.h"

#include <cmath>

#include "play/particles.h"
#include "play/world.h"
#include "terrain/terrain.h"

const Vec3 SCENE_LIGHT_DIRECTION = [] {
    Vec3 d = {6.0f, -10.0f, 2.0f};
    vec3_normalize(d);
    return d;
}();

void cast_box_shadow(World& world, const Box& box) {
    const Vec3 p0 = box.centre;
    const Vec3 p1 = p0 + SHADOW_RAY_LENGTH * SCENE_LIGHT_DIRECTION;
    int32_t tri = -1;
    Vec3 ground;
    if (!terrain_query_segment(world.terrain, p0, p1, &tri, &ground)) return;
    if (tri < 0 || static_cast<size_t>(tri) >= world.terrain.face_normals.size()) return;
    const Vec3 n = world.terrain.face_normals[tri];
    const float d = vec3_length(p0 - ground);
    const float t = 1.0f - SHADOW_FADE_PER_UNIT * d;
    particle_spawn(world, ground + SHADOW_LIFT * n, nullptr, n, 0.0f, 1.0f + 1.2f * (1.0f - t), 0.0f,
                   static_cast<int>(SHADOW_ALPHA * t), 0, SHADOW_TEXTURE, 1, 0);
}

void cast_box_shadow_hook(void* world, const Box& box) { cast_box_shadow(*static_cast<World*>(world), box); }
