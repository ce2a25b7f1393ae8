// The OpenGL device on the offscreen driver (Mesa llvmpipe): what reaches the picture. The fixed
// state, light and material come from graphics_create as in the program; the camera sits at
// (0, 0, -5) looking along +Z, so the world origin is the picture's centre.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "app/main_window.h"
#include "gfx/context.h"
#include "gfx/particle_draw.h"
#include "gfx/render.h"
#include "gfx/scene.h"
#include "platform/image/texture.h"
#include "platform/mesh/mesh.h"
#include "platform/sys/window.h"
#include "play/controls.h"
#include "play/shadow.h"

namespace {

int swallow_message(const char*, const char*) { return 1; }

// A 2 x 2 unit square in the plane z = 0, its corners clockwise seen from -Z (the camera), with
// the given normal on every vertex.
Mesh* make_square(Vec3 normal) {
    auto* m = new Mesh;
    const float c[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
    for (auto& p : c) m->vertices.push_back({p[0], p[1], 0.0f, normal.x, normal.y, normal.z, 0.5f, 0.5f});
    m->indices = {0, 1, 2, 0, 2, 3};
    m->face_material = {0, 0};
    m->materials.resize(1);
    m->subset_first = {0};
    m->subset_size = {2};
    m->subset_triangles = {0, 1};
    return m;
}

Texture* make_white_texture() {
    auto* t = new Texture;
    t->levels.push_back({1, 1, {255, 255, 255, 255}});
    return t;
}

class GlDevice : public ::testing::Test {
protected:
    std::vector<uint8_t> picture = std::vector<uint8_t>(800 * 600 * 4);

    static void SetUpTestSuite() {
        platform_set_message_box_sink(swallow_message);
        ASSERT_EQ(create_main_window(true), 1);
    }
    static void TearDownTestSuite() {
        platform_destroy_window();
        platform_set_message_box_sink(nullptr);
    }

    void SetUp() override {
        graphics = GraphicsContext{};
        ASSERT_EQ(graphics_create(), 1);
        camera = CameraState{{0.0f, 0.0f, -5.0f}, 0.0f, 0.0f, 0.0f};
        set_camera_matrices();
        device_clear(graphics.device, 0, nullptr, GFX_CLEAR_TARGET | GFX_CLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
        GfxMatrix identity;
        device_set_transform(graphics.device, GFX_TS_WORLD, matrix_identity(&identity));
    }
    void TearDown() override {
        font_release();
        graphics_release();
    }

    void read() {
        const GfxRect dest = {0, 0, 800, 600};
        device_present(graphics.device, nullptr, &dest, nullptr, nullptr);
        ASSERT_EQ(device_read_frame(graphics.device, picture.data(), 800, 600), GFX_OK);
    }
    const uint8_t* at(int x, int y) const { return &picture[(static_cast<size_t>(y) * 800 + x) * 4]; }

    // Pixel of a world point under the camera.
    void project(Vec3 p, int& x, int& y) {
        GfxMatrix view, projection, vp;
        const GfxVector eye = {0, 0, -5}, ahead = {0, 0, -4}, up = {0, 1, 0};
        matrix_look_at_lh(&view, &eye, &ahead, &up);
        matrix_perspective_fov_lh(&projection, CAMERA_FOV, CAMERA_ASPECT, CAMERA_NEAR, CAMERA_FAR);
        matrix_multiply(&vp, &view, &projection);
        const GfxVector c = vector_transform_coord({p.x, p.y, p.z}, vp);
        x = static_cast<int>((c.x + 1.0f) * 400.0f);
        y = static_cast<int>((1.0f - c.y) * 300.0f);
    }

    void draw_fan(const SceneVertex (&v)[4]) {
        device_set_render_state(graphics.device, GFX_RS_LIGHTING, 0);
        device_set_vertex_shader(graphics.device, SCENE_VERTEX_FORMAT);
        device_set_texture(graphics.device, 0, nullptr);
        device_draw_primitive_up(graphics.device, GFX_PT_TRIANGLEFAN, 2, v, sizeof(SceneVertex));
    }
};

// Lit colour of a white surface: ambient 80/255 plus the light's diffuse times N . (-direction).
TEST_F(GlDevice, LightingFollowsTheLightDirectionWithTheGreyAmbient) {
    const Vec3 l = SCENE_LIGHT_DIRECTION;
    struct Case {
        const char* name;
        Vec3 normal;
        float expected;  // 0..255
    };
    const float ambient = 80.0f;
    const Case cases[] = {
        {"toward the camera", {0, 0, -1}, ambient + 255.0f * (-l.z * -1.0f)},
        {"toward the light", {-l.x, -l.y, -l.z}, 255.0f},
        {"away from the light", {l.x, l.y, l.z}, ambient},
    };
    Texture* white = make_white_texture();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Mesh* square = make_square(k.normal);
        device_clear(graphics.device, 0, nullptr, GFX_CLEAR_TARGET | GFX_CLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
        device_set_render_state(graphics.device, GFX_RS_LIGHTING, 1);
        device_set_texture(graphics.device, 0, white);
        device_draw_mesh_subset(graphics.device, square, 0);
        read();
        const uint8_t* p = at(400, 300);
        const float want = std::min(255.0f, k.expected);
        EXPECT_NEAR(p[0], want, 3.0f);
        EXPECT_NEAR(p[1], want, 3.0f);
        EXPECT_NEAR(p[2], want, 3.0f);
        mesh_release(square);
        EXPECT_EQ(square, nullptr);
    }
    texture_release(white);
}

TEST_F(GlDevice, PictureIsReadTopRowFirstAndPointsLandWhereTheMatricesPutThem) {
    const Vec3 p = {-2.0f, 1.5f, 0.0f};  // upper left of the picture
    int px, py;
    project(p, px, py);
    ASSERT_LT(px, 400);
    ASSERT_LT(py, 300);
    const float s = 0.2f;
    const uint32_t red = 0xFFFF0000u;
    // Clockwise seen from the camera: the visible side under the fixed cull mode.
    const SceneVertex v[4] = {{p.x - s, p.y + s, 0, red, 0, 0}, {p.x + s, p.y + s, 0, red, 0, 0},
                              {p.x + s, p.y - s, 0, red, 0, 0}, {p.x - s, p.y - s, 0, red, 0, 0}};
    draw_fan(v);
    read();
    EXPECT_EQ(at(px, py)[0], 255);
    EXPECT_EQ(at(px, py)[1], 0);
    EXPECT_EQ(at(px, py)[3], 255);
    // Mirrored through the centre there is nothing.
    EXPECT_EQ(at(799 - px, 599 - py)[0], 0);
    EXPECT_EQ(at(px, 599 - py)[0], 0);
}

TEST_F(GlDevice, CounterClockwiseFacesAreCulled) {
    const uint32_t green = 0xFF00FF00u;
    const SceneVertex ccw[4] = {{-1, -1, 0, green, 0, 0}, {1, -1, 0, green, 0, 0},
                                {1, 1, 0, green, 0, 0},   {-1, 1, 0, green, 0, 0}};
    draw_fan(ccw);
    read();
    EXPECT_EQ(at(400, 300)[1], 0);
    device_set_render_state(graphics.device, GFX_RS_CULLMODE, GFX_CULL_NONE);
    draw_fan(ccw);
    read();
    EXPECT_EQ(at(400, 300)[1], 255);
}

TEST_F(GlDevice, AlphaBlendsBySourceAlphaAndZeroAlphaIsDiscarded) {
    const SceneVertex half[4] = {{-1, 1, 0, 0x80FFFFFFu, 0, 0}, {1, 1, 0, 0x80FFFFFFu, 0, 0},
                                 {1, -1, 0, 0x80FFFFFFu, 0, 0}, {-1, -1, 0, 0x80FFFFFFu, 0, 0}};
    draw_fan(half);
    read();
    EXPECT_NEAR(at(400, 300)[0], 128, 2);
    // Alpha 0 in front of it: discarded by the alpha test, so it hides nothing by depth either.
    device_clear(graphics.device, 0, nullptr, GFX_CLEAR_TARGET | GFX_CLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    const SceneVertex clear_in_front[4] = {{-1, 1, -1, 0x00FF0000u, 0, 0}, {1, 1, -1, 0x00FF0000u, 0, 0},
                                           {1, -1, -1, 0x00FF0000u, 0, 0}, {-1, -1, -1, 0x00FF0000u, 0, 0}};
    draw_fan(clear_in_front);
    draw_fan(half);
    read();
    EXPECT_NEAR(at(400, 300)[0], 128, 2);
    EXPECT_EQ(at(400, 300)[1], at(400, 300)[0]);
}

TEST_F(GlDevice, TextIsDrawnFromTheTopLeftOfItsRectangle) {
    ASSERT_EQ(font_create(0, 20), GFX_OK);
    draw_text("88", 10, 10, 0xFFFFFFFFu, 0);
    read();
    int inside = 0, outside = 0;
    for (int y = 0; y < 600; y++) {
        for (int x = 0; x < 800; x++) {
            const bool lit = at(x, y)[0] > 100;
            const bool in_cell = x >= 10 && x < 40 && y >= 10 && y < 30;
            (in_cell ? inside : outside) += lit;
        }
    }
    EXPECT_GT(inside, 40);
    EXPECT_EQ(outside, 0);
}

TEST_F(GlDevice, ReleasedTexturesAndMeshesLeaveNoGpuCopyBehind) {
    Texture* white = make_white_texture();
    Mesh* square = make_square({0, 0, -1});
    device_set_texture(graphics.device, 0, white);
    device_draw_mesh_subset(graphics.device, square, 0);
    EXPECT_NE(white->gpu_data, nullptr);
    EXPECT_NE(square->gpu_data, nullptr);
    texture_release(white);
    // The bound texture is gone: drawing goes on untextured.
    device_draw_mesh_subset(graphics.device, square, 0);
    read();
    // A copy still alive when the device goes is dropped with it.
    graphics_release();
    EXPECT_EQ(square->gpu_data, nullptr);
    mesh_release(square);
}

}  // namespace
