// The scene pass: the terrain, the boxes, the particles and wireframes, then the 2D pass of the
// text lines and panels.

#include "gfx/scene.h"

#include <cmath>
#include <cstdio>

#include "core/screen.h"
#include "gfx/context.h"
#include "gfx/help_panel.h"
#include "gfx/overlay.h"
#include "gfx/particle_draw.h"
#include "gfx/scene_vertex.h"
#include "gfx/startup.h"
#include "gfx/stats_panel.h"
#include "physics/box.h"
#include "play/grab.h"
#include "play/world.h"
#include "terrain/terrain.h"

namespace {

// The text line: the rate and the update time, the player box's speed, "paused", the rate of time.
void draw_text_line(const FrameView& view) {
    char text[HUD_TEXT_BUFFER];
    // Both casts cut toward zero, so a rate of 59.9 reads "59fps". The same buffer serves each
    // part of the line in turn, which is why every part is drawn before the next is formatted.
    std::snprintf(text, sizeof text, "%dfps / %dms", static_cast<int>(view.fps),
                  static_cast<int>(view.update_ms));
    draw_text(text, 10, 10, HUD_TEXT_COLOUR, 0);
    if (view.speed_shown) {
        std::snprintf(text, sizeof text, "%f", static_cast<double>(view.player_speed));
        draw_text(text, 300, 10, HUD_TEXT_COLOUR, 0);
    }
    if (view.paused) draw_text(PAUSED_TEXT, PAUSED_TEXT_X, 10, HUD_TEXT_COLOUR, 0);
    // The rate is a power of two: 2 gives 1 << 2, "time x4", and -2 gives "time x1/4". The limit
    // of 30 either way keeps the shift inside a 32-bit int; 0 and anything beyond the limits print
    // nothing.
    if (view.time_rate > 0 && view.time_rate < 31) {
        std::snprintf(text, sizeof text, "time x%d", 1 << view.time_rate);
        draw_text(text, TIME_RATE_TEXT_X, 10, HUD_TEXT_COLOUR, 0);
    } else if (view.time_rate < 0 && view.time_rate > -31) {
        std::snprintf(text, sizeof text, "time x1/%d", 1 << -view.time_rate);
        draw_text(text, TIME_RATE_TEXT_X, 10, HUD_TEXT_COLOUR, 0);
    }
}

// Under the text line: the frame's message, then the data file the run goes on without.
void draw_message_lines(const FrameView& view) {
    if (view.message != nullptr) draw_text(view.message, MESSAGE_TEXT_X, MESSAGE_TEXT_Y, HUD_TEXT_COLOUR, 0);
    if (view.missing_file != nullptr) {
        // Room for the prefix and a long path; snprintf cuts whatever exceeds it and still
        // terminates the string.
        char missing[HUD_TEXT_BUFFER + 1100];
        std::snprintf(missing, sizeof missing, "%s%s", MISSING_FILE_TEXT, view.missing_file);
        draw_text(missing, 10, MISSING_FILE_Y, HUD_TEXT_COLOUR, 0);
    }
}

// Everything straight on the picture, in one 2D pass: the text lines, then the panels (the help
// panel last, over the stats panel) or the help hint.
void draw_overlay_pass(const FrameView& view) {
    overlay_begin();
    draw_text_line(view);
    draw_message_lines(view);
    if (view.stats_visible) draw_stats_panel(view);
    // The hint shows only while the panel itself is hidden, so the two never overlap.
    if (view.help_visible)
        draw_help_panel();
    else if (view.help_hint)
        draw_text(HELP_HINT, 10, SCREEN_HEIGHT - 30, HUD_TEXT_COLOUR, 0);
    overlay_end();
}

}  // namespace

// Lit meshes come first, then the unlit geometry built from SceneVertex, then the 2D overlay on
// top of both. Each step relies on the device state left by the one before, so moving a draw call
// means moving its state changes too.
void draw_scene_pass(const World& world, const FrameView& view) {
    GfxDevice* d = graphics.device;
    // Start-up and the end of this pass both leave lighting off, so it has to be turned on again
    // each frame.
    device_set_render_state(d, GFX_RS_LIGHTING, 1);
    draw_terrain(world.terrain);
    // Raised after the terrain and dropped after the boxes, so only the boxes get specular
    // highlights.
    device_set_render_state(d, GFX_RS_SPECULARENABLE, 1);
    const bool wireframes = view.wireframes;
    if (!wireframes) draw_boxes(world);
    device_set_render_state(d, GFX_RS_SPECULARENABLE, 0);
    // SceneVertex carries a colour but no normal, so what follows must take its colour from the
    // vertex, not from the light.
    device_set_render_state(d, GFX_RS_LIGHTING, 0);
    device_set_vertex_shader(d, SCENE_VERTEX_FORMAT);
    particles_draw(world.particles);
    // Stage 0 multiplies texture by vertex colour; a texture still bound here would tint the
    // wireframe lines.
    device_set_texture(d, 0, nullptr);
    if (wireframes) draw_box_wireframes(world.pool);
    draw_overlay_pass(view);
}

void draw_terrain(const Terrain& t) {
    if (!t.loaded) return;
    GfxMatrix world;
    matrix_translation(&world, t.origin.x, t.origin.y, t.origin.z);
    device_set_transform(graphics.device, GFX_TS_WORLD, &world);
    // Loaded from triangles alone (tests, tools), the terrain has no mesh to draw.
    if (t.mesh == nullptr) return;
    // Subset i is drawn with texture i; subsets past TERRAIN_MAX_MATERIALS are left out.
    for (uint32_t i = 0; i < t.material_count && i < TERRAIN_MAX_MATERIALS; i++) {
        device_set_texture(graphics.device, 0, t.textures[i]);
        device_draw_mesh_subset(graphics.device, t.mesh, i);
    }
}

void draw_boxes(const World& world) {
    const BoxPool& pool = world.pool;
    for (int32_t i = 0; i < pool.count; i++) {
        const Box& b = pool.boxes[i];
        // Free slots are skipped in place, so i stays the pool index that the grab is compared
        // with below.
        if (b.in_use != 1) continue;
        Vec3 angles;
        orientation_angles(b.axis_front, b.axis_up, angles);
        if (b.shape < 0 || b.shape >= BOX_SHAPE_COUNT) continue;
        const BoxShape& s = box_shapes[b.shape];
        // A negative grab index matches no slot, and then nothing glows.
        const bool held = i == world.grab.box;
        if (held) set_scene_material(true);
        draw_mesh(b.centre.x, b.centre.y, b.centre.z, -angles.x, angles.y, -angles.z,
                  s.model_scale, s.texture, s.mesh);
        // The material is device state: without this, every later box would glow as well.
        if (held) set_scene_material(false);
    }
}

void orientation_angles(Vec3 front, Vec3 up, Vec3& out) {
    // Measured against the horizontal length, so elevation does not depend on heading: a front
    // with equal rise and horizontal length is at 45 degrees.
    out.x = angle_of(front.y, std::sqrt(front.x * front.x + front.z * front.z));
    out.y = angle_of(front.x, front.z);
    out.z = PI - angle_about_axis(up, front);
}

void draw_mesh(float x, float y, float z, float pitch, float yaw, float roll, float scale,
               int32_t texture, int32_t model) {
    if (model < 0 || model >= MODEL_SLOTS || graphics.box_meshes[model] == nullptr) return;
    GfxMatrix t, r, s, world;
    matrix_translation(&t, x, y, z);
    matrix_rotation_yaw_pitch_roll(&r, yaw, pitch, roll);
    matrix_scaling(&s, scale, scale, scale);
    // Scale comes first and translation last, so the position is neither scaled nor turned: at
    // scale 2 a box at x = 5 stays at 5 instead of moving to 10.
    matrix_multiply(&world, &s, &r);
    matrix_multiply(&world, &world, &t);
    device_set_transform(graphics.device, GFX_TS_WORLD, &world);
    // Any index outside the table counts as no texture, and binding null replaces the one left by
    // the previous mesh.
    Texture* tex = (texture >= 0 && texture < TEXTURE_SLOTS) ? graphics.texture_table[texture] : nullptr;
    device_set_texture(graphics.device, 0, tex);
    for (uint32_t i = 0; i < graphics.box_material_counts[model]; i++) {
        device_draw_mesh_subset(graphics.device, graphics.box_meshes[model], i);
    }
}
