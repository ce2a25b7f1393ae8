// The particles as textured squares and the boxes as coloured wireframes.

#include "gfx/particle_draw.h"

#include "gfx/context.h"
#include "physics/box.h"
#include "play/particles.h"

void particles_draw(const ParticleTable& particles) {
    for (int i = 0; i < PARTICLE_CAPACITY; i++) {
        const Particle& p = particles.slots[i];
        if (p.life == 0) continue;
        GfxMatrix world;
        matrix_translation(&world, p.position.x, p.position.y, p.position.z);
        device_set_transform(graphics.device, GFX_TS_WORLD, &world);
        const Vec3 a = p.axis_u * p.size;
        const Vec3 b = p.axis_v * p.size;
        const uint32_t colour = (static_cast<uint32_t>(p.alpha) << 24) | 0x00FFFFFFu;
        // Clockwise seen from the side the spawn normal points to: the visible side.
        const SceneVertex v[4] = {
            {a.x, a.y, a.z, colour, 0.0f, 0.0f},
            {b.x, b.y, b.z, colour, 0.0f, 1.0f},
            {-a.x, -a.y, -a.z, colour, 1.0f, 1.0f},
            {-b.x, -b.y, -b.z, colour, 1.0f, 0.0f},
        };
        Texture* tex = (p.texture >= 0 && p.texture < TEXTURE_SLOTS) ? graphics.texture_table[p.texture]
                                                                       : nullptr;
        device_set_texture(graphics.device, 0, tex);
        device_draw_primitive_up(graphics.device, GFX_PT_TRIANGLEFAN, 2, v, sizeof(SceneVertex));
    }
}

namespace {

// The colour of each box edge, in BOX_EDGES order: the bottom front edge (corners 0 1) cyan,
// the rest of the bottom red, the top yellow, the uprights white.
constexpr uint32_t wire_colours[BOX_EDGE_COUNT] = {
    WIRE_CYAN,   WIRE_RED,    WIRE_RED,    WIRE_RED,    WIRE_YELLOW, WIRE_YELLOW,
    WIRE_YELLOW, WIRE_YELLOW, WIRE_WHITE,  WIRE_WHITE,  WIRE_WHITE,  WIRE_WHITE,
};

}  // namespace

void draw_box_wireframes(const BoxPool& pool) {
    GfxMatrix world;
    matrix_translation(&world, 0.0f, 0.0f, 0.0f);
    device_set_transform(graphics.device, GFX_TS_WORLD, &world);
    for (int32_t i = 0; i < pool.count; i++) {
        const Box& b = pool.boxes[i];
        if (b.in_use != 1) continue;
        for (int e = 0; e < BOX_EDGE_COUNT; e++) {
            const Vec3 p = b.corner_pos[BOX_EDGES[e][0]];
            const Vec3 q = b.corner_pos[BOX_EDGES[e][1]];
            draw_line(p.x, p.y, p.z, q.x, q.y, q.z, wire_colours[e]);
        }
    }
}

void draw_line(float x0, float y0, float z0, float x1, float y1, float z1, uint32_t colour) {
    const SceneVertex v[2] = {{x0, y0, z0, colour, 0.0f, 0.0f}, {x1, y1, z1, colour, 0.0f, 0.0f}};
    device_draw_primitive_up(graphics.device, GFX_PT_LINESTRIP, 1, v, sizeof(SceneVertex));
}
