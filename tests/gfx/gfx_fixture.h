// Shared set-up of the graphics tests: the recording device, message boxes caught instead of
// shown, the keyboard driven through the input override, and helpers that turn the recorded
// calls into short readable lines ("rs LIGHTING=1", "subset terrain 0", "text 25fps / 3ms").
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "app/frame_pacing.h"
#include "app/input_read.h"
#include "core/message.h"
#include "core/run_state.h"
#include "gfx/context.h"
#include "gfx/overlay.h"
#include "gfx/render.h"
#include "gfx/startup.h"
#include "physics/box.h"
#include "platform/image/texture.h"
#include "platform/mesh/mesh.h"
#include "platform/rec/device_rec.h"
#include "platform/shell/keyboard.h"
#include "platform/shell/window.h"
#include "play/controls.h"
#include "play/layouts.h"
#include "play/particles.h"
#include "terrain/terrain.h"
#include "tests/support/test_world.h"

// Bridges the graphics code and text-based expectations. GfxTest puts the shared globals
// (graphics, input, frame_clock, running, the world) into a known state before a test and releases
// what was built after it. In between, a test builds a scene with the make helpers, runs drawing
// code, and reads rec_log back as strings. Objects appear in those strings under the names
// registered in the fixture's map, so expectations never depend on addresses.
struct ShownMessage {
    std::string caption;
    std::string text;
};

inline std::vector<ShownMessage> shown_messages;

// Matches the message box sink signature. Both strings are copied into the list, so a test can
// read them after the caller's buffers are gone. Neither pointer may be null.
inline int catch_message(const char* caption, const char* text) {
    shown_messages.push_back({caption, text});
    return 1;
}

// Sets only the material count and adds no geometry, which is enough where draw calls are recorded
// by subset number. The caller takes over the new mesh.
inline Mesh* make_mesh(int materials) {
    auto* m = new Mesh;
    m->materials.resize(static_cast<size_t>(materials));
    return m;
}

inline const char* render_state_name(uint32_t s) {
    switch (s) {
        case GFX_RS_ZENABLE: return "ZENABLE";
        case GFX_RS_ALPHATESTENABLE: return "ALPHATESTENABLE";
        case GFX_RS_SRCBLEND: return "SRCBLEND";
        case GFX_RS_DESTBLEND: return "DESTBLEND";
        case GFX_RS_CULLMODE: return "CULLMODE";
        case GFX_RS_ALPHAREF: return "ALPHAREF";
        case GFX_RS_ALPHAFUNC: return "ALPHAFUNC";
        case GFX_RS_ALPHABLENDENABLE: return "ALPHABLENDENABLE";
        case GFX_RS_SPECULARENABLE: return "SPECULARENABLE";
        case GFX_RS_LIGHTING: return "LIGHTING";
        case GFX_RS_AMBIENT: return "AMBIENT";
        default: return "?";
    }
}

inline const char* stage_state_name(uint32_t s) {
    switch (s) {
        case GFX_TSS_COLOROP: return "COLOROP";
        case GFX_TSS_COLORARG1: return "COLORARG1";
        case GFX_TSS_COLORARG2: return "COLORARG2";
        case GFX_TSS_ALPHAOP: return "ALPHAOP";
        case GFX_TSS_ALPHAARG1: return "ALPHAARG1";
        case GFX_TSS_ALPHAARG2: return "ALPHAARG2";
        case GFX_TSS_MAGFILTER: return "MAGFILTER";
        case GFX_TSS_MINFILTER: return "MINFILTER";
        case GFX_TSS_MIPFILTER: return "MIPFILTER";
        default: return "?";
    }
}

// A derived fixture that overrides SetUp or TearDown has to call these too: the base SetUp before
// its own work, the base TearDown after it.
class GfxTest : public ::testing::Test {
protected:
    // Names for objects in the described log; unnamed objects show as "obj".
    std::map<const void*, std::string> names;

    void SetUp() override {
        rec_reset();
        graphics = GraphicsContext{};
        shown_messages.clear();
        platform_set_message_box_sink(catch_message);
        platform_input_override(true);
        input = InputSnapshot{};
        frame_clock = FrameClock{};
        running = 1;
        fresh_world();  // no pool, no terrain, no particle, the camera at rest
    }

    // The message sink and the keyboard override are undone last, so a message box raised during
    // the releases is still caught.
    void TearDown() override {
        terrain_release(world().terrain);
        box_models_release();
        font_release();
        graphics_release();
        box_pool_free(world().pool);
        platform_set_message_box_sink(nullptr);
        platform_input_override(false);
    }

    // Device, font and a two-subset box model; both texture slots filled with known textures
    // (whatever the data folder holds), the log cleared.
    void create_all() {
        // A failed ASSERT returns from this helper only; the test body carries on after the call.
        ASSERT_EQ(graphics_create(), 1);
        ASSERT_GE(font_create(0, 20), 0);
        for (int i = 0; i < TEXTURE_SLOTS; i++) {
            // The loaded texture is released before its slot is overwritten, since the table holds
            // the pointer used here.
            texture_release(graphics.texture_table[i]);
            graphics.texture_table[i] = new Texture;
        }
        // The mesh's material count and the entry in box_material_counts have to agree: a box then
        // logs "subset box 0" and "subset box 1".
        graphics.box_meshes[0] = make_mesh(2);
        graphics.box_material_counts[0] = 2;
        names[graphics.texture_table[0]] = "boxtex";
        names[graphics.texture_table[1]] = "shadowtex";
        names[graphics.box_meshes[0]] = "box";
        names[nullptr] = "null";
        // Start-up calls are dropped, so index 0 of the log is the first call the test itself
        // causes.
        rec_clear_log();
    }

    // A loaded terrain with a drawable mesh of `materials` subsets; material 1 has no texture.
    void make_drawable_terrain(int materials, Vec3 origin) {
        Terrain& t = world().terrain;
        // The old pointer is overwritten without a release, so call this on a terrain that has no
        // mesh yet.
        t.mesh = make_mesh(materials);
        t.material_count = static_cast<uint32_t>(materials);
        for (int i = 0; i < materials; i++) {
            if (i != 1) t.textures[i] = new Texture;
            // With three materials the names are "ground0", "null" and "ground2"; the middle one
            // is filed under the null pointer, as textures[1] is left unset.
            names[t.textures[i]] = i != 1 ? "ground" + std::to_string(i) : "null";
        }
        t.origin = origin;
        t.loaded = 1;
        names[t.mesh] = "terrain";
    }

    // Boxes are created in list order, and the first failed creation ends the loop.
    void make_pool_with_boxes(std::initializer_list<Vec3> centres) {
        ASSERT_EQ(box_pool_create(world().pool, BOX_POOL_SIZE), 1);
        for (Vec3 c : centres) ASSERT_GE(box_create(world().pool, c.x, c.y, c.z, 0.0f, 0), 0);
    }

    // Setting the key alone leaves `input` unchanged; the read carries it into the snapshot.
    void set_shift(bool down) {
        platform_input_set_key(VK_SHIFT, down);
        read_keyboard(input);
    }

    std::string name_of(const void* p) {
        // Looked up with find, because operator[] would add an empty name for an unknown object.
        auto it = names.find(p);
        return it == names.end() ? "obj" : it->second;
    }

    std::string describe(const RecCall& c) {
        // snprintf cuts a line at 127 characters, so a long drawn text is compared in full only
        // through the call's own text field.
        char buf[128];
        switch (c.op) {
            case RecOp::render_state:
                std::snprintf(buf, sizeof buf, "rs %s=%u", render_state_name(c.a), c.b);
                return buf;
            case RecOp::texture_stage_state:
                std::snprintf(buf, sizeof buf, "tss %u %s=%u", c.a, stage_state_name(c.b), c.c);
                return buf;
            case RecOp::set_transform:
                // Only the kind of transform is told; a test of the matrix values has to look at
                // the recorded call.
                return c.a == GFX_TS_WORLD ? "world" : c.a == GFX_TS_VIEW ? "view" : "projection";
            case RecOp::set_texture: return "texture " + name_of(c.object);
            case RecOp::draw_mesh_subset: return "subset " + name_of(c.object) + " " + std::to_string(c.a);
            case RecOp::draw_primitive_up:
                std::snprintf(buf, sizeof buf, "%s %u",
                              c.a == GFX_PT_TRIANGLEFAN ? "fan" : c.a == GFX_PT_LINESTRIP ? "line" : "prim",
                              c.b);
                return buf;
            case RecOp::set_vertex_shader:
                std::snprintf(buf, sizeof buf, "fvf 0x%x", c.a);
                return buf;
            case RecOp::font_draw:
                std::snprintf(buf, sizeof buf, "text %s @%d,%d", c.text, c.rect.left, c.rect.top);
                return buf;
            // Calls without a case of their own give just their name, such as "set_material".
            default: return rec_op_name(c.op);
        }
    }

    std::vector<std::string> described_log(uint32_t from = 0) {
        std::vector<std::string> out;
        for (uint32_t i = from; i < rec_log.count; i++) out.push_back(describe(rec_log.calls[i]));
        return out;
    }

    // The pointers lead into rec_log itself, so use them before the log is cleared. Their
    // addresses can be compared to check which call came first.
    std::vector<const RecCall*> calls_of(RecOp op) {
        std::vector<const RecCall*> out;
        for (uint32_t i = 0; i < rec_log.count; i++) {
            if (rec_log.calls[i].op == op) out.push_back(&rec_log.calls[i]);
        }
        return out;
    }
};
