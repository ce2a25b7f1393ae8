// The device conformance suite: what reaches the picture, for every device that draws (OpenGL on
// the offscreen driver, Direct3D 8 under Wine, and any later one). It is written against the
// device contract (platform/device/device.h) and the program's own start-up only: each device's
// test program compiles this file unchanged (tests/gfx/conformance/CMakeLists.txt).
//
// Most cases draw in the program's fixed state, light and material from graphics_create; the
// camera sits at (0, 0, -5) looking along +Z, so the world origin is the picture's centre. The
// "fresh device" cases make a device of their own to see the state a device starts in.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cmath>
#include <vector>

#include "app/main_window.h"
#include "gfx/context.h"
#include "gfx/overlay.h"
#include "gfx/particle_draw.h"
#include "gfx/render.h"
#include "gfx/startup.h"
#include "platform/device/device_backend.h"
#include "platform/image/texture.h"
#include "platform/mesh/mesh.h"
#include "platform/shell/window.h"
#include "play/controls.h"
#include "play/shadow.h"
#include "tests/support/test_world.h"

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

class DeviceConformance : public ::testing::Test {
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
        world().camera = CameraState{{0.0f, 0.0f, -5.0f}, 0.0f, 0.0f, 0.0f};
        set_camera_matrices(world().camera);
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

    void draw_fan(const SceneVertex (&v)[4], Texture* texture = nullptr) {
        device_set_render_state(graphics.device, GFX_RS_LIGHTING, 0);
        device_set_vertex_shader(graphics.device, SCENE_VERTEX_FORMAT);
        device_set_texture(graphics.device, 0, texture);
        device_draw_primitive_up(graphics.device, GFX_PT_TRIANGLEFAN, 2, v, sizeof(SceneVertex));
    }

    // A square facing the camera, centred on the axis at depth z, half-size s, clockwise as seen
    // from the camera, texture coordinates 0..1 left to right and top to bottom.
    static void square_at(float z, float s, uint32_t colour, SceneVertex (&v)[4]) {
        v[0] = {-s, s, z, colour, 0, 0};
        v[1] = {s, s, z, colour, 1, 0};
        v[2] = {s, -s, z, colour, 1, 1};
        v[3] = {-s, -s, z, colour, 0, 1};
    }
};

// Lit colour of a white surface: ambient 80/255 plus the light's diffuse times N . (-direction).
TEST_F(DeviceConformance, LightingFollowsTheLightDirectionWithTheGreyAmbient) {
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

// The scene's specular highlight is added after texturing, and only while specular is enabled: a
// mid-grey texture on a face turned halfway between the light and the camera (where the
// highlight peaks) is brighter with it than the grey the fully lit texture gives without it.
// The scene's highlight is faint (a small specular colour), so the margin is a few levels.
TEST_F(DeviceConformance, SpecularIsAddedAfterTexturingOnlyWhileEnabled) {
    const Vec3 l = SCENE_LIGHT_DIRECTION;
    // Half-way between toward the light (-l) and toward the camera (0, 0, -1).
    Vec3 h = {-l.x, -l.y, -l.z - 1.0f};
    const float len = std::sqrt(h.x * h.x + h.y * h.y + h.z * h.z);
    h = {h.x / len, h.y / len, h.z / len};
    auto* grey = new Texture;
    grey->levels.push_back({1, 1, {128, 128, 128, 255}});
    Mesh* square = make_square(h);
    float seen[2] = {};
    for (int on = 0; on < 2; on++) {
        device_clear(graphics.device, 0, nullptr, GFX_CLEAR_TARGET | GFX_CLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
        device_set_render_state(graphics.device, GFX_RS_LIGHTING, 1);
        device_set_render_state(graphics.device, GFX_RS_SPECULARENABLE, static_cast<uint32_t>(on));
        device_set_texture(graphics.device, 0, grey);
        device_draw_mesh_subset(graphics.device, square, 0);
        read();
        seen[on] = at(400, 300)[0];
    }
    device_set_render_state(graphics.device, GFX_RS_SPECULARENABLE, 0);
    // Lit past full brightness, the texture shows about as it is without the highlight.
    EXPECT_NEAR(seen[0], 128.0f, 10.0f);
    EXPECT_GT(seen[1], seen[0] + 5.0f);
    mesh_release(square);
    texture_release(grey);
}

TEST_F(DeviceConformance, PictureIsReadTopRowFirstAndPointsLandWhereTheMatricesPutThem) {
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

TEST_F(DeviceConformance, CounterClockwiseFacesAreCulled) {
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

TEST_F(DeviceConformance, AlphaBlendsBySourceAlphaAndZeroAlphaIsDiscarded) {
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

// The back buffer has a depth buffer and the depth test is on: whichever is drawn first, the near
// square hides the far one where they overlap.
TEST_F(DeviceConformance, NearSquareHidesTheFarOneInEitherDrawingOrder) {
    SceneVertex near_green[4], far_red[4];
    square_at(0.0f, 1.0f, 0xFF00FF00u, near_green);
    square_at(2.0f, 2.0f, 0xFFFF0000u, far_red);
    for (bool near_first : {true, false}) {
        SCOPED_TRACE(near_first ? "near first" : "far first");
        device_clear(graphics.device, 0, nullptr, GFX_CLEAR_TARGET | GFX_CLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
        draw_fan(near_first ? near_green : far_red);
        draw_fan(near_first ? far_red : near_green);
        read();
        EXPECT_EQ(at(400, 300)[0], 0);
        EXPECT_EQ(at(400, 300)[1], 255);
        // Outside the near square the far one shows.
        int x, y;
        project({1.8f, 0.0f, 2.0f}, x, y);
        EXPECT_EQ(at(x, y)[0], 255);
    }
}

// The shadow squares' soft edges: alpha at or below 1/255 is dropped by the alpha test and so
// writes no depth; anything above it is drawn and hides what lies behind it.
TEST_F(DeviceConformance, OnlyAlphaAboveOneWritesDepth) {
    struct Case {
        uint32_t alpha;
        bool hides;
    };
    for (const Case k : {Case{0, false}, Case{1, false}, Case{2, true}, Case{255, true}}) {
        SCOPED_TRACE(testing::Message() << "alpha " << k.alpha);
        device_clear(graphics.device, 0, nullptr, GFX_CLEAR_TARGET | GFX_CLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
        SceneVertex front[4], behind[4];
        square_at(-1.0f, 1.0f, (k.alpha << 24) | 0x0000FFu, front);  // blue
        square_at(0.0f, 1.0f, 0xFF00FF00u, behind);                   // green, drawn after
        draw_fan(front);
        draw_fan(behind);
        read();
        EXPECT_EQ(at(400, 300)[1], k.hides ? 0 : 255);
    }
}

// Stage 0 multiplies the texture by the vertex colour.
TEST_F(DeviceConformance, TextureColourIsModulatedByTheVertexColour) {
    auto* t = new Texture;
    t->levels.push_back({1, 1, {200, 100, 50, 255}});
    SceneVertex v[4];
    square_at(0.0f, 1.0f, 0xFF808080u, v);
    draw_fan(v, t);
    read();
    EXPECT_NEAR(at(400, 300)[0], 100, 3);
    EXPECT_NEAR(at(400, 300)[1], 50, 3);
    EXPECT_NEAR(at(400, 300)[2], 25, 3);
    texture_release(t);
}

// Magnified textures are filtered linearly: between a black and a white texel lies grey. Minified
// ones read the smaller mip levels (red here) instead of aliasing the full-size checker.
TEST_F(DeviceConformance, TexturesAreFilteredLinearlyAndMinifiedThroughTheirMipLevels) {
    auto* two = new Texture;
    two->levels.push_back({2, 1, {0, 0, 0, 255, 255, 255, 255, 255}});
    SceneVertex big[4];
    square_at(0.0f, 1.0f, 0xFFFFFFFFu, big);
    draw_fan(big, two);
    read();
    EXPECT_GT(at(400, 300)[0], 60);
    EXPECT_LT(at(400, 300)[0], 195);
    texture_release(two);

    auto* checker = new Texture;
    TextureLevel level0{8, 8, {}};
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) {
            const uint8_t c = (x + y) % 2 ? 255 : 0;
            level0.rgba.insert(level0.rgba.end(), {c, c, c, 255});
        }
    checker->levels.push_back(level0);
    for (int size : {4, 2, 1}) {
        TextureLevel red{size, size, {}};
        for (int i = 0; i < size * size; i++) red.rgba.insert(red.rgba.end(), {255, 0, 0, 255});
        checker->levels.push_back(red);
    }
    device_clear(graphics.device, 0, nullptr, GFX_CLEAR_TARGET | GFX_CLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    SceneVertex small[4];
    square_at(0.0f, 0.02f, 0xFFFFFFFFu, small);  // about 3 pixels across for 8 texels
    draw_fan(small, checker);
    read();
    EXPECT_GT(at(400, 300)[0], 200);
    EXPECT_LT(at(400, 300)[1], 55);
    texture_release(checker);
}

// Start-up leaves lighting off: what is drawn without asking for it shows its own colour.
TEST_F(DeviceConformance, StartsUnlit) {
    SceneVertex v[4];
    square_at(0.0f, 1.0f, 0xFF20C040u, v);
    device_set_vertex_shader(graphics.device, SCENE_VERTEX_FORMAT);
    device_set_texture(graphics.device, 0, nullptr);
    device_draw_primitive_up(graphics.device, GFX_PT_TRIANGLEFAN, 2, v, sizeof(SceneVertex));
    read();
    EXPECT_EQ(at(400, 300)[0], 0x20);
    EXPECT_EQ(at(400, 300)[1], 0xC0);
    EXPECT_EQ(at(400, 300)[2], 0x40);
}

// The font asked for at height 20 is a fixed-pitch face whose cells are 20 pixels tall: four
// narrow letters reach as far as four wide ones, and nothing is drawn below the cell.
TEST_F(DeviceConformance, TextIsFixedPitchInCellsOfTheAskedHeight) {
    ASSERT_EQ(font_create(0, 20), GFX_OK);
    draw_text("iiii", 10, 100, 0xFFFFFFFFu, 0);
    draw_text("WWWW", 10, 200, 0xFFFFFFFFu, 0);
    draw_text("Mg|", 10, 300, 0xFFFFFFFFu, 0);
    read();
    struct Ink {
        int left = 800, right = -1, top = 600, bottom = -1;
    };
    auto ink = [&](int y0, int y1) {
        Ink k;
        for (int y = y0; y < y1; y++)
            for (int x = 0; x < 800; x++)
                if (at(x, y)[0] > 100) {
                    k.left = std::min(k.left, x);
                    k.right = std::max(k.right, x);
                    k.top = std::min(k.top, y);
                    k.bottom = std::max(k.bottom, y);
                }
        return k;
    };
    const Ink narrow = ink(90, 150), wide = ink(190, 250), tall = ink(290, 350);
    ASSERT_GE(wide.right, 0);
    ASSERT_GE(narrow.right, 0);
    const int cell = (wide.right - 10 + 1) / 4;  // the advance, give or take the side bearing
    EXPECT_GT(narrow.right, 10 + 3 * cell);
    EXPECT_GE(tall.top, 300);
    EXPECT_LT(tall.bottom, 320);
    EXPECT_GE(tall.bottom - tall.top, 14);
}

// The text line's face is of medium weight: lighter than the bold face of the same family and
// height, drawn through the same device.
TEST_F(DeviceConformance, TextIsLighterThanBold) {
    ASSERT_EQ(font_create(0, 20), GFX_OK);
    draw_text("MMWW##", 10, 100, 0xFFFFFFFFu, 0);
    GfxLogFont bold{};
    bold.height = 20;
    bold.weight = 700;
    GfxFont* program_font = graphics.fonts[0];
    ASSERT_EQ(text_font_create(graphics.device, &bold, &graphics.fonts[0]), GFX_OK);
    draw_text("MMWW##", 10, 200, 0xFFFFFFFFu, 0);
    text_font_release(graphics.fonts[0]);
    graphics.fonts[0] = program_font;
    read();
    auto ink = [&](int y0) {
        long sum = 0;
        for (int y = y0 - 10; y < y0 + 40; y++)
            for (int x = 0; x < 200; x++) sum += at(x, y)[0];
        return sum;
    };
    const long medium = ink(100), heavy = ink(200);
    ASSERT_GT(medium, 0);
    EXPECT_LT(medium * 10, heavy * 9) << medium << " against bold " << heavy;
}

TEST_F(DeviceConformance, TextIsDrawnFromTheTopLeftOfItsRectangle) {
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

TEST_F(DeviceConformance, ReleasedTexturesAndMeshesLeaveNoGpuCopyBehind) {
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

// A subset draws its own triangles wherever they lie in the index list: here material 0 is the
// square's second triangle (its lower left half), so drawing subset 0 lights the lower left and
// leaves the upper right black. A device that draws the index list as the loader left it, instead
// of grouped by subset, draws the upper right half.
TEST_F(DeviceConformance, SubsetDrawsItsOwnTrianglesWhereverTheyLieInTheIndices) {
    Texture* white = make_white_texture();
    Mesh* square = make_square({0, 0, -1});
    square->face_material = {1, 0};
    square->materials.resize(2);
    square->subset_first = {0, 1};
    square->subset_size = {1, 1};
    square->subset_triangles = {1, 0};
    int lower_left_x, lower_left_y, upper_right_x, upper_right_y;
    project({-0.5f, -0.5f, 0.0f}, lower_left_x, lower_left_y);
    project({0.5f, 0.5f, 0.0f}, upper_right_x, upper_right_y);
    for (uint32_t subset : {0u, 1u}) {
        SCOPED_TRACE(testing::Message() << "subset " << subset);
        device_clear(graphics.device, 0, nullptr, GFX_CLEAR_TARGET | GFX_CLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
        device_set_render_state(graphics.device, GFX_RS_LIGHTING, 1);
        device_set_texture(graphics.device, 0, white);
        ASSERT_EQ(device_draw_mesh_subset(graphics.device, square, subset), GFX_OK);
        read();
        const bool lower_left = subset == 0;
        EXPECT_EQ(at(lower_left_x, lower_left_y)[0] > 40, lower_left);
        EXPECT_EQ(at(upper_right_x, upper_right_y)[0] > 40, !lower_left);
    }
    mesh_release(square);
    texture_release(white);
}

// Two different characters drawn by the device's own text in the same cell leave different ink:
// a font that draws every character as the same box (or draws nothing) fails. Each pair differs
// in a part of the cell the other leaves empty.
TEST_F(DeviceConformance, DifferentCharactersLeaveDifferentInk) {
    ASSERT_EQ(font_create(0, 20), GFX_OK);
    struct Pair {
        char a, b;
    };
    auto ink_of = [&](char c) {
        device_clear(graphics.device, 0, nullptr, GFX_CLEAR_TARGET | GFX_CLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
        const char text[2] = {c, '\0'};
        draw_text(text, 100, 100, 0xFFFFFFFFu, 0);
        read();
        std::vector<bool> ink;
        for (int y = 95; y < 130; y++)
            for (int x = 95; x < 130; x++) ink.push_back(at(x, y)[0] > 100);
        return ink;
    };
    // Horizontal strokes against a vertical one: '=' rather than '-', whose one short bar lights
    // only five pixels at this size in some light fixed-pitch faces (Liberation Mono, which Wine
    // gives for "Courier New" where the host has it).
    for (const Pair k : {Pair{'A', 'B'}, Pair{'1', '7'}, Pair{'o', 'x'}, Pair{'=', '|'}}) {
        SCOPED_TRACE(testing::Message() << k.a << " against " << k.b);
        const std::vector<bool> a = ink_of(k.a), b = ink_of(k.b);
        int in_a = 0, in_b = 0, differ = 0;
        for (size_t i = 0; i < a.size(); i++) {
            in_a += a[i];
            in_b += b[i];
            differ += a[i] != b[i];
        }
        EXPECT_GT(in_a, 5);
        EXPECT_GT(in_b, 5);
        // Well over the few pixels two drawings of one glyph could differ by.
        EXPECT_GT(differ, std::min(in_a, in_b) / 4 + 5) << in_a << " and " << in_b << " lit pixels";
    }
    // A space leaves no ink at all.
    const std::vector<bool> space = ink_of(' ');
    EXPECT_EQ(std::count(space.begin(), space.end(), true), 0);
}

// A reset leaves every resource drawing as before: a lit, textured mesh, textured vertices from
// memory, text, and the state set before it (here the cull mode, without which the
// counter-clockwise square does not show). On a device that can go through a loss (the WebGL
// context's) the reset follows one, which took every GPU object with it: the picture after it
// must still be the one before, pixel for pixel.
TEST_F(DeviceConformance, AfterAResetEveryResourceDrawsAsBefore) {
    auto* texture = new Texture;
    texture->levels.push_back({2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 0, 255}});
    Mesh* square = make_square({0, 0, -1});
    ASSERT_EQ(font_create(0, 20), GFX_OK);
    device_set_render_state(graphics.device, GFX_RS_CULLMODE, GFX_CULL_NONE);
    const float s = 0.3f;
    const SceneVertex ccw[4] = {{-2 - s, 1 - s, 0, 0xFFFFFFFFu, 0, 1}, {-2 + s, 1 - s, 0, 0xFFFFFFFFu, 1, 1},
                                {-2 + s, 1 + s, 0, 0xFFFFFFFFu, 1, 0}, {-2 - s, 1 + s, 0, 0xFFFFFFFFu, 0, 0}};
    int fan_x, fan_y;
    project({-2.0f, 1.0f, 0.0f}, fan_x, fan_y);
    const auto draw = [&] {
        device_clear(graphics.device, 0, nullptr, GFX_CLEAR_TARGET | GFX_CLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
        device_set_render_state(graphics.device, GFX_RS_LIGHTING, 1);
        device_set_texture(graphics.device, 0, texture);
        device_draw_mesh_subset(graphics.device, square, 0);
        draw_fan(ccw, texture);
        draw_text("RESET 88", 10, 10, 0xFFFFFFFFu, 0);
        read();
    };
    const auto lit = [&](int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++) n += at(x, y)[0] + at(x, y)[1] + at(x, y)[2] > 60;
        return n;
    };
    draw();
    const std::vector<uint8_t> before = picture;
    // Each part is on the picture to begin with.
    EXPECT_GT(lit(395, 295, 405, 305), 90);
    EXPECT_GT(lit(fan_x - 5, fan_y - 5, fan_x + 5, fan_y + 5), 90);
    EXPECT_GT(lit(10, 10, 120, 30), 40);

    if (graphics.device->simulate_loss()) {
        const GfxRect dest = {0, 0, 800, 600};
        EXPECT_EQ(device_present(graphics.device, nullptr, &dest, nullptr, nullptr), GFX_ERR_DEVICE_LOST);
        EXPECT_EQ(device_test_cooperative_level(graphics.device), GFX_ERR_DEVICE_NOT_RESET);
    }
    ASSERT_EQ(device_reset(graphics.device, &graphics.present_params), GFX_OK);
    EXPECT_EQ(device_test_cooperative_level(graphics.device), GFX_OK);
    draw();
    size_t differing = 0;
    for (size_t i = 0; i < picture.size(); i += 4)
        differing += std::memcmp(&picture[i], &before[i], 3) != 0;
    EXPECT_EQ(differing, 0u) << "pixels that differ after the reset";
    mesh_release(square);
    texture_release(texture);
}

// A device of its own, made through the contract: the state a device starts in.
class FreshDevice : public DeviceConformance {
protected:
    GfxSystem* system = nullptr;
    GfxDevice* device = nullptr;

    void SetUp() override {}
    void TearDown() override {
        device_release(device);
        graphics_system_release(system);
    }

    void make(bool depth_buffer) {
        system = graphics_system_create(GFX_SDK_VERSION);
        ASSERT_NE(system, nullptr);
        GfxPresentParams p{};
        p.back_buffer_width = 800;
        p.back_buffer_height = 600;
        p.back_buffer_format = GFX_FMT_X8R8G8B8;
        p.swap_effect = GFX_SWAPEFFECT_COPY;
        p.windowed = 1;
        p.enable_auto_depth_stencil = depth_buffer ? 1 : 0;
        p.auto_depth_stencil_format = GFX_FMT_D16;
        ASSERT_EQ(graphics_system_create_device(system, 0, GFX_DEVTYPE_HAL, GFX_CREATE_SOFTWARE_VERTEXPROCESSING,
                                                &p, &device),
                  GFX_OK);
        GfxMatrix view, projection;
        const GfxVector eye = {0, 0, -5}, ahead = {0, 0, -4}, up = {0, 1, 0};
        device_set_transform(device, GFX_TS_VIEW, matrix_look_at_lh(&view, &eye, &ahead, &up));
        device_set_transform(device, GFX_TS_PROJECTION,
                             matrix_perspective_fov_lh(&projection, CAMERA_FOV, CAMERA_ASPECT, CAMERA_NEAR, CAMERA_FAR));
        device_set_render_state(device, GFX_RS_LIGHTING, 0);
        device_set_vertex_shader(device, SCENE_VERTEX_FORMAT);
        device_clear(device, 0, nullptr, GFX_CLEAR_TARGET | (depth_buffer ? GFX_CLEAR_ZBUFFER : 0), 0xFF000000u,
                     1.0f, 0);
    }
    void fan(const SceneVertex (&v)[4]) {
        ASSERT_EQ(device_draw_primitive_up(device, GFX_PT_TRIANGLEFAN, 2, v, sizeof(SceneVertex)), GFX_OK);
    }
    void read_fresh() {
        ASSERT_EQ(device_read_frame(device, picture.data(), 800, 600), GFX_OK);
    }
};

// Depth testing is on from the start exactly when the device has a depth buffer: with one the
// near square drawn first still hides the far one drawn after it; without one the last drawn
// shows.
TEST_F(FreshDevice, DepthTestStartsOnExactlyWithADepthBuffer) {
    for (bool depth : {true, false}) {
        SCOPED_TRACE(depth ? "depth buffer" : "no depth buffer");
        make(depth);
        SceneVertex near_green[4], far_red[4];
        square_at(0.0f, 1.0f, 0xFF00FF00u, near_green);
        square_at(2.0f, 2.0f, 0xFFFF0000u, far_red);
        fan(near_green);
        fan(far_red);
        read_fresh();
        EXPECT_EQ(at(400, 300)[1], depth ? 255 : 0);
        EXPECT_EQ(at(400, 300)[0], depth ? 0 : 255);
        TearDown();
        device = nullptr;
        system = nullptr;
    }
}

// Stage 0 starts as texture x diffuse for the colour and the texture's alpha alone: a vertex
// alpha of zero does not make an opaque texel transparent, and blending starts off.
TEST_F(FreshDevice, StageStartsModulatingColourAndTakingTheTexturesAlpha) {
    make(true);
    auto* t = new Texture;
    t->levels.push_back({1, 1, {200, 100, 50, 255}});
    device_set_texture(device, 0, t);
    device_set_render_state(device, GFX_RS_ALPHABLENDENABLE, 1);
    device_set_render_state(device, GFX_RS_SRCBLEND, GFX_BLEND_SRCALPHA);
    device_set_render_state(device, GFX_RS_DESTBLEND, GFX_BLEND_INVSRCALPHA);
    SceneVertex v[4];
    square_at(0.0f, 1.0f, 0x00808080u, v);  // grey, alpha 0
    fan(v);
    read_fresh();
    EXPECT_NEAR(at(400, 300)[0], 100, 3);
    EXPECT_NEAR(at(400, 300)[1], 50, 3);
    EXPECT_NEAR(at(400, 300)[2], 25, 3);
    device_set_texture(device, 0, nullptr);
    texture_release(t);
}

// Every refused call answers GFX_ERR_INVALID_CALL and leaves the picture as it was.
TEST_F(FreshDevice, BadArgumentsAreRefusedAndChangeNothing) {
    make(true);
    SceneVertex v[4];
    square_at(0.0f, 1.0f, 0xFF00FF00u, v);
    GfxMatrix m;
    matrix_identity(&m);
    GfxLight bad_light{};  // type 0 is no light type
    Mesh* no_mesh = nullptr;
    uint8_t pixel[4];
    GfxFont* font = nullptr;
    struct Case {
        const char* name;
        int32_t result;
    };
    const Case cases[] = {
        {"null device state", device_set_render_state(nullptr, GFX_RS_LIGHTING, 1)},
        {"render state id past the table", device_set_render_state(device, 256, 0)},
        {"cull mode out of range", device_set_render_state(device, GFX_RS_CULLMODE, 9)},
        {"comparison zero", device_set_render_state(device, GFX_RS_ZFUNC, 0)},
        {"stage past the stages", device_set_texture_stage_state(device, 8, GFX_TSS_COLOROP, GFX_TOP_MODULATE)},
        {"stage state id past the table", device_set_texture_stage_state(device, 0, 32, 0)},
        {"stage operation zero", device_set_texture_stage_state(device, 0, GFX_TSS_COLOROP, 0)},
        {"null light", device_set_light(device, 0, nullptr)},
        {"light of no type", device_set_light(device, 0, &bad_light)},
        {"light index past the lights", device_light_enable(device, 8, 1)},
        {"null material", device_set_material(device, nullptr)},
        {"null matrix", device_set_transform(device, GFX_TS_WORLD, nullptr)},
        {"unknown transform", device_set_transform(device, 1, &m)},
        {"rectangles missing", device_clear(device, 2, nullptr, GFX_CLEAR_TARGET, 0xFFFFFFFFu, 1.0f, 0)},
        {"depth past 1", device_clear(device, 0, nullptr, GFX_CLEAR_TARGET, 0xFFFFFFFFu, 2.0f, 0)},
        {"unknown primitive", device_draw_primitive_up(device, 0, 2, v, sizeof(SceneVertex))},
        {"null vertices", device_draw_primitive_up(device, GFX_PT_TRIANGLEFAN, 2, nullptr, sizeof(SceneVertex))},
        {"stride short of the format", device_draw_primitive_up(device, GFX_PT_TRIANGLEFAN, 2, v, 12)},
        {"null mesh", device_draw_mesh_subset(device, no_mesh, 0)},
        {"read of the wrong size", device_read_frame(device, pixel, 1, 1)},
        {"null reset parameters", device_reset(device, nullptr)},
        {"font without a record", text_font_create(device, nullptr, &font)},
    };
    for (const Case& k : cases) EXPECT_EQ(k.result, GFX_ERR_INVALID_CALL) << k.name;
    read_fresh();
    // Still cleared black: nothing refused drew, and the cull mode and depth function still hold.
    EXPECT_EQ(at(400, 300)[1], 0);
    fan(v);
    read_fresh();
    EXPECT_EQ(at(400, 300)[1], 255);
}

}  // namespace
