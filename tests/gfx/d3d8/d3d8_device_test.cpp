// What only the Direct3D 8 device has: a lost device and its reset, and a GDI font. Same scene
// as gl_device_test.cpp: the fixed state from graphics_create, the camera at (0, 0, -5) looking
// along +Z, so the world origin is the picture's centre.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "gfx/context.h"
#include "gfx/particle_draw.h"
#include "gfx/render.h"
#include "gfx/scene.h"
#include "platform/d3d8/d3d8_device.h"
#include "platform/image/texture.h"
#include "platform/mesh/mesh.h"
#include "platform/sys/window.h"
#include "play/controls.h"
#include "tests/support/test_world.h"

namespace {

std::vector<std::string> shown;
int keep_message(const char* caption, const char* text) {
    shown.push_back(std::string(caption) + ": " + text);
    return 1;
}

class D3d8Device : public ::testing::Test {
protected:
    std::vector<uint8_t> picture = std::vector<uint8_t>(800 * 600 * 4);

    static void SetUpTestSuite() {
        platform_set_message_box_sink(keep_message);
        ASSERT_EQ(create_main_window(true), 1);
    }
    static void TearDownTestSuite() {
        platform_destroy_window();
        platform_set_message_box_sink(nullptr);
    }
    void SetUp() override {
        shown.clear();
        graphics = GraphicsContext{};
        ASSERT_EQ(graphics_create(), 1);
        world().camera = CameraState{{0.0f, 0.0f, -5.0f}, 0.0f, 0.0f, 0.0f};
    }
    void TearDown() override {
        font_release();
        graphics_release();
    }

    void begin() {
        set_camera_matrices(world().camera);
        device_clear(graphics.device, 0, nullptr, GFX_CLEAR_TARGET | GFX_CLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
        GfxMatrix identity;
        device_set_transform(graphics.device, GFX_TS_WORLD, matrix_identity(&identity));
    }
    void read() { ASSERT_EQ(device_read_frame(graphics.device, picture.data(), 800, 600), GFX_OK); }
    const uint8_t* at(int x, int y) const { return &picture[(static_cast<size_t>(y) * 800 + x) * 4]; }

    // A 2 x 2 square at the origin, clockwise from the camera, half-transparent white.
    void draw_half_white_square() {
        const SceneVertex v[4] = {{-1, 1, 0, 0x80FFFFFFu, 0, 0}, {1, 1, 0, 0x80FFFFFFu, 0, 0},
                                  {1, -1, 0, 0x80FFFFFFu, 0, 0}, {-1, -1, 0, 0x80FFFFFFu, 0, 0}};
        device_set_render_state(graphics.device, GFX_RS_LIGHTING, 0);
        device_set_vertex_shader(graphics.device, SCENE_VERTEX_FORMAT);
        device_set_texture(graphics.device, 0, nullptr);
        device_draw_primitive_up(graphics.device, GFX_PT_TRIANGLEFAN, 2, v, sizeof(SceneVertex));
    }
    // Lit, textured with a 1 x 1 white texture, facing the camera.
    void draw_lit_square(Texture* texture, Mesh* square) {
        device_set_render_state(graphics.device, GFX_RS_LIGHTING, 1);
        device_set_texture(graphics.device, 0, texture);
        device_draw_mesh_subset(graphics.device, square, 0);
        device_set_render_state(graphics.device, GFX_RS_LIGHTING, 0);
    }
    int bright_pixels(int x0, int y0, int x1, int y1) const {
        int n = 0;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++) n += at(x, y)[0] > 100;
        return n;
    }
};

Mesh* make_square() {
    auto* m = new Mesh;
    const float c[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
    for (auto& p : c) m->vertices.push_back({p[0], p[1], 0.0f, 0.0f, 0.0f, -1.0f, 0.5f, 0.5f});
    m->indices = {0, 1, 2, 0, 2, 3};
    m->face_material = {0, 0};
    m->materials.resize(1);
    m->subset_first = {0};
    m->subset_size = {2};
    m->subset_triangles = {0, 1};
    return m;
}

// A frame whose present finds the device lost: render_frame resets it at once, with no message,
// and what was set up before (state, light, material, managed texture and mesh, the font with its
// default-pool buffer) draws the same picture afterwards.
TEST_F(D3d8Device, LostDeviceIsResetAndDrawsTheSamePictureAgain) {
    ASSERT_EQ(font_create(0, 20), GFX_OK);
    auto* white = new Texture;
    white->levels.push_back({1, 1, {255, 255, 255, 255}});
    Mesh* square = make_square();

    auto draw = [&] {
        begin();
        device_begin_scene(graphics.device);
        draw_lit_square(white, square);
        draw_text("88", 10, 10, 0xFFFFFFFFu, 0);
        device_end_scene(graphics.device);
        const GfxRect dest = {0, 0, 800, 600};
        return device_present(graphics.device, nullptr, &dest, nullptr, nullptr);
    };
    ASSERT_EQ(draw(), GFX_OK);
    read();
    const std::vector<uint8_t> before = picture;
    ASSERT_GT(at(400, 300)[0], 100);  // the lit square
    ASSERT_GT(bright_pixels(10, 10, 40, 30), 40);  // the text

    d3d_device_simulate_loss(graphics.device);
    EXPECT_EQ(render_frame(world(), FrameView{}), 1);  // its present reports the loss; the reset follows
    EXPECT_TRUE(shown.empty()) << shown.front();

    ASSERT_EQ(draw(), GFX_OK);
    read();
    EXPECT_EQ(picture, before);

    // Blending and the alpha test are back in force as well.
    begin();
    draw_half_white_square();
    read();
    EXPECT_NEAR(at(400, 300)[0], 128, 2);

    mesh_release(square);
    texture_release(white);
}

// A reset the device refuses (no such swap effect) is reported with the program's message, and
// the frame tells its caller the run must end.
TEST_F(D3d8Device, RefusedResetEndsTheRunWithItsMessage) {
    graphics.present_params.swap_effect = 0;
    d3d_device_simulate_loss(graphics.device);
    EXPECT_EQ(render_frame(world(), FrameView{}), 0);
    EXPECT_EQ(shown, std::vector<std::string>{"D3D ERROR: reset failed"});
}

// The font of the record: "MS Gothic" where Windows has it, else the face GDI picks for a
// fixed-pitch request. Either way every character of the line advances alike, and a cell is the
// record's 20 pixels high.
TEST_F(D3d8Device, FontIsFixedPitchAndTwentyPixelsHigh) {
    ASSERT_EQ(font_create(0, 20), GFX_OK);
    const GfxFont* font = graphics.fonts[0];
    ASSERT_NE(font, nullptr);
    const std::string face = d3d_font_face(font);
    EXPECT_FALSE(face.empty());
    RecordProperty("face", face);
    std::printf("font face: %s\n", face.c_str());
    const int advance = d3d_font_advance(font, '0');
    EXPECT_GT(advance, 4);
    for (char c : std::string("fps/ms.-0123456789 Wi")) EXPECT_EQ(d3d_font_advance(font, c), advance) << c;
    begin();
    const GfxRect rect = {10, 10, 800, 600};
    EXPECT_EQ(text_font_draw(graphics.fonts[0], "0", -1, &rect, GFX_DT_NOCLIP, 0xFFFFFFFFu), 20);
}

}  // namespace
