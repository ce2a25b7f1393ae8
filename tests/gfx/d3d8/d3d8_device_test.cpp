// What only the Direct3D 8 device has: a lost device and its reset, a GDI font and its choice of
// face, uploads the driver refuses, and d3d8.dll from the system folder. Same scene
// as gl_device_test.cpp: the fixed state from graphics_create, the camera at (0, 0, -5) looking
// along +Z, so the world origin is the picture's centre.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "gfx/context.h"
#include "gfx/overlay.h"
#include "gfx/particle_draw.h"
#include "gfx/render.h"
#include "gfx/startup.h"
#include "platform/d3d8/d3d8_device.h"
#include "platform/image/texture.h"
#include "platform/mesh/mesh.h"
#include "platform/shell/window.h"
#include "play/controls.h"
#include "tests/gfx/d3d8/kana_font.h"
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
    // One frame of the lit square with the texture, presented.
    void draw_frame(Texture* texture, Mesh* square) {
        begin();
        device_begin_scene(graphics.device);
        draw_lit_square(texture, square);
        device_end_scene(graphics.device);
        const GfxRect dest = {0, 0, 800, 600};
        device_present(graphics.device, nullptr, &dest, nullptr, nullptr);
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
    // When Reset was called nothing was bound any more (the text had left its default-pool
    // vertex buffer bound as stream 0), and nothing held that buffer once it was released.
    const D3dResetCheck check = d3d_device_reset_check(graphics.device);
    EXPECT_EQ(check.resets, 1u);
    EXPECT_EQ(check.streams_bound, 0u);
    EXPECT_EQ(check.indices_bound, 0u);
    EXPECT_EQ(check.textures_bound, 0u);
    EXPECT_EQ(check.default_pool_refs, 0u);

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

// A loss that lasts: while the device says it is lost the frames go on without a reset and
// without a message; the reset comes in the first frame the device allows it.
TEST_F(D3d8Device, LostDeviceWaitsUntilItMayBeResetAndTheFramesGoOn) {
    ASSERT_EQ(font_create(0, 20), GFX_OK);
    d3d_device_simulate_loss(graphics.device, 2);
    for (int frame = 0; frame < 2; frame++) {
        EXPECT_EQ(render_frame(world(), FrameView{}), 1) << frame;
        EXPECT_EQ(d3d_device_reset_check(graphics.device).resets, 0u) << frame;
    }
    EXPECT_EQ(render_frame(world(), FrameView{}), 1);
    EXPECT_EQ(d3d_device_reset_check(graphics.device).resets, 1u);
    EXPECT_TRUE(shown.empty()) << shown.front();
    EXPECT_EQ(device_test_cooperative_level(graphics.device), GFX_OK);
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

// The Japanese face asked for is missing and the face GDI gives for the record has no Latin
// letter: the font falls back to a fixed-pitch face that draws them, in cells of the same
// height. The face without letters is made in memory (kana_font.h), so the fault shows on any
// machine; "forced" asks for it by name as the first choice, "as asked" leaves the program's
// record alone (GDI may give the kana face for it, as it gives a CJK fallback face where one
// is installed).
TEST_F(D3d8Device, FaceWithoutLatinLettersFallsBackToAFixedPitchFaceThatHasThem) {
    const std::vector<uint8_t> file = kana_only_font();
    DWORD faces = 0;
    HANDLE added = AddFontMemResourceEx(const_cast<uint8_t*>(file.data()), static_cast<DWORD>(file.size()), nullptr,
                                        &faces);
    ASSERT_NE(added, nullptr);
    ASSERT_GE(faces, 1u);  // a face for vertical writing may come with it

    // The fixture is the fault: GDI gives it for its name, and it has no glyph for 'A'.
    {
        HFONT kana = CreateFontA(20, 0, 0, 0, 500, 0, 0, 0, SHIFTJIS_CHARSET, 7, 0, 1, FIXED_PITCH, KANA_FONT_FACE);
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, kana);
        char face[LF_FACESIZE] = {};
        GetTextFaceA(dc, LF_FACESIZE, face);
        WORD glyph = 0;
        GetGlyphIndicesA(dc, "A", 1, &glyph, GGI_MARK_NONEXISTING_GLYPHS);
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(kana);
        EXPECT_EQ(std::string(face), KANA_FONT_FACE);
        EXPECT_EQ(glyph, 0xFFFF);
    }

    for (bool forced : {true, false}) {
        SCOPED_TRACE(forced ? "forced" : "as asked");
        d3d_font_force_first_face(forced ? KANA_FONT_FACE : nullptr, SHIFTJIS_CHARSET);
        const int32_t made = font_create(0, 20);
        d3d_font_force_first_face(nullptr, 0);
        ASSERT_EQ(made, GFX_OK);
        const GfxFont* font = graphics.fonts[0];
        const std::string face = d3d_font_face(font);
        std::printf("%s: face %s, choice %d\n", forced ? "forced" : "as asked", face.c_str(), d3d_font_choice(font));
        EXPECT_NE(face, KANA_FONT_FACE);
        if (forced) {
            EXPECT_GT(d3d_font_choice(font), 0);
        }

        // One advance for the line's characters, and distinct characters leave distinct ink.
        const int advance = d3d_font_advance(font, '0');
        EXPECT_GT(advance, 4);
        for (char c : std::string("fps/ms.-0123456789 WiAB")) EXPECT_EQ(d3d_font_advance(font, c), advance) << c;
        auto ink_of = [&](const char* text) {
            begin();
            const GfxRect rect = {100, 100, 800, 600};
            EXPECT_EQ(text_font_draw(graphics.fonts[0], text, -1, &rect, GFX_DT_NOCLIP, 0xFFFFFFFFu), 20);
            const GfxRect dest = {0, 0, 800, 600};
            device_present(graphics.device, nullptr, &dest, nullptr, nullptr);
            read();
            std::vector<bool> ink;
            for (int y = 95; y < 130; y++)
                for (int x = 95; x < 130; x++) ink.push_back(at(x, y)[0] > 100);
            return ink;
        };
        const std::vector<bool> a = ink_of("A"), b = ink_of("B"), one = ink_of("1");
        const auto lit = [](const std::vector<bool>& v) { return std::count(v.begin(), v.end(), true); };
        EXPECT_GT(lit(a), 5);
        EXPECT_NE(a, b);
        EXPECT_NE(a, one);
        EXPECT_NE(b, one);
        font_release();
    }
    EXPECT_TRUE(RemoveFontMemResourceEx(added));
}

// Everything the process writes to stderr while `run` runs.
template <class Run>
std::string stderr_of(Run run) {
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    const std::string path = std::string(folder) + "d3d8_test_stderr.txt";
    std::fflush(stderr);
    const int saved = _dup(2);
    const int file = _open(path.c_str(), _O_CREAT | _O_TRUNC | _O_WRONLY, 0600);
    _dup2(file, 2);
    run();
    std::fflush(stderr);
    _dup2(saved, 2);
    _close(file);
    _close(saved);
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    in.close();
    std::remove(path.c_str());
    return text.str();
}

size_t lines_with(const std::string& text, const std::string& word) {
    size_t n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) n++;
    return n;
}

// A texture or a mesh the driver cannot make is reported once, then drawn without the texture
// or not drawn at all, frame after frame, without asking the driver again.
TEST_F(D3d8Device, FailedUploadIsReportedOnceAndNotTriedEveryFrame) {
    struct Case {
        const char* name;
        bool texture_fails, mesh_fails;
        const char* reported;
        bool square_shows;
    };
    const Case cases[] = {
        {"texture", true, false, "texture cannot be made", true},
        {"mesh", false, true, "mesh of 4 vertices cannot be made", false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto* texture = new Texture;
        texture->levels.push_back({1, 1, {255, 255, 255, 255}});
        Mesh* mesh = make_square();
        // Upload the one that must succeed first, then fail every later upload.
        if (!k.texture_fails) device_set_texture(graphics.device, 0, texture);
        if (!k.mesh_fails) device_draw_mesh_subset(graphics.device, mesh, 0);
        d3d_device_fail_uploads(graphics.device, true);
        const std::string said = stderr_of([&] {
            for (int frame = 0; frame < 5; frame++) draw_frame(texture, mesh);
        });
        d3d_device_fail_uploads(graphics.device, false);
        EXPECT_EQ(lines_with(said, k.reported), 1u) << said;
        EXPECT_EQ(lines_with(said, "graphics:"), 1u) << said;
        read();
        EXPECT_EQ(at(400, 300)[0] > 100, k.square_shows);
        mesh_release(mesh);
        texture_release(texture);
    }
}

// d3d8.dll is the system folder's, wherever the program was started and whatever lies beside it.
TEST_F(D3d8Device, D3d8LibraryIsTheSystemFoldersOwn) {
    ASSERT_NE(graphics.system, nullptr);
    wchar_t system[MAX_PATH], loaded[MAX_PATH];
    const UINT n = GetSystemDirectoryW(system, MAX_PATH);
    ASSERT_GT(n, 0u);
    ASSERT_GT(GetModuleFileNameW(graphics.system->library, loaded, MAX_PATH), 0u);
    std::wstring folder(system, n), path(loaded);
    const auto lower = [](std::wstring t) {
        for (wchar_t& c : t) c = static_cast<wchar_t>(towlower(c));
        return t;
    };
    EXPECT_EQ(lower(path), lower(folder + L"\\d3d8.dll"));
}

}  // namespace
