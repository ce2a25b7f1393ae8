// Device creation with its fallbacks and messages, light and material, the font slot, and the
// release of every graphics object once, in order. What the fixed state, the depth buffer and the
// font do to the picture is checked on the OpenGL device (gl_device_test.cpp).

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "play/shadow.h"
#include "tests/gfx/gfx_fixture.h"

namespace {

struct AttemptCase {
    const char* name;
    bool fail_system;
    uint32_t failing_attempts;
    int expected_result;
    std::vector<std::pair<uint32_t, uint32_t>> attempts;  // device type, behaviour
    std::vector<std::pair<std::string, std::string>> messages;
};

void PrintTo(const AttemptCase& c, std::ostream* os) { *os << c.name; }

class CreationAttempts : public GfxTest, public ::testing::WithParamInterface<AttemptCase> {};

TEST_P(CreationAttempts, FallBackInOrderAndReportOnlyTheReferenceDeviceOrFailure) {
    const AttemptCase& k = GetParam();
    rec_control.fail_system = k.fail_system;
    rec_control.failing_attempts = k.failing_attempts;

    EXPECT_EQ(graphics_create(), k.expected_result);

    auto attempts = calls_of(RecOp::create_device);
    ASSERT_EQ(attempts.size(), k.attempts.size());
    for (size_t i = 0; i < attempts.size(); i++) {
        EXPECT_EQ(attempts[i]->a, k.attempts[i].first) << "attempt " << i;
        EXPECT_EQ(attempts[i]->b, k.attempts[i].second) << "attempt " << i;
    }
    ASSERT_EQ(shown_messages.size(), k.messages.size());
    for (size_t i = 0; i < shown_messages.size(); i++) {
        EXPECT_EQ(shown_messages[i].caption, k.messages[i].first);
        EXPECT_EQ(shown_messages[i].text, k.messages[i].second);
    }
    EXPECT_EQ(graphics.device != nullptr, k.expected_result == 1);

    // Start-up releases what exists after a failure; nothing is released twice.
    graphics_release();
    graphics_release();
    EXPECT_EQ(graphics.system, nullptr);
    EXPECT_EQ(graphics.device, nullptr);
    EXPECT_EQ(rec_state.live_systems, 0);
    EXPECT_EQ(rec_state.live_devices, 0);
    EXPECT_EQ(rec_log.double_releases, 0u);
    EXPECT_EQ(rec_count(RecOp::system_release), k.fail_system ? 0u : 1u);
    EXPECT_EQ(rec_count(RecOp::device_release), k.expected_result == 1 ? 1u : 0u);
}

const uint32_t HAL = GFX_DEVTYPE_HAL, REF = GFX_DEVTYPE_REF;
const uint32_t HW = GFX_CREATE_HARDWARE_VERTEXPROCESSING, SW = GFX_CREATE_SOFTWARE_VERTEXPROCESSING;

INSTANTIATE_TEST_SUITE_P(
    Device, CreationAttempts,
    ::testing::Values(
        AttemptCase{"first", false, 0u, 1, {{HAL, HW}}, {}},
        AttemptCase{"second", false, 1u, 1, {{HAL, HW}, {HAL, SW}}, {}},
        AttemptCase{"reference", false, 3u, 1, {{HAL, HW}, {HAL, SW}, {REF, SW}}, {{"D3D", "REF MODE"}}},
        AttemptCase{"none", false, 7u, 0, {{HAL, HW}, {HAL, SW}, {REF, SW}},
                    {{"D3D ERROR", "create device failed"}}},
        AttemptCase{"no_system", true, 0u, 0, {}, {{"D3D ERROR", "create D3D failed"}}}),
    [](const ::testing::TestParamInfo<AttemptCase>& info) { return std::string(info.param.name); });

TEST_F(GfxTest, MissingTextureFilesLeaveTheirSlotsEmptyAndStartUpGoesOn) {
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    const bool have_data = access("./data/shadow.dds", R_OK) == 0;
    // Somewhere without a data folder.
    ASSERT_EQ(chdir(::testing::TempDir().c_str()), 0);
    EXPECT_EQ(graphics_create(), 1);
    EXPECT_EQ(graphics.texture_table[0], nullptr);
    EXPECT_EQ(graphics.texture_table[1], nullptr);
    ASSERT_EQ(chdir(cwd), 0);
    graphics_release();
    if (!have_data) GTEST_SKIP() << "./data is missing";
    EXPECT_EQ(graphics_create(), 1);
    EXPECT_NE(graphics.texture_table[0], nullptr);
    EXPECT_NE(graphics.texture_table[1], nullptr);
}

TEST_F(GfxTest, ScreenshotIsAnOpaquePictureOfTheBackBuffer) {
    ASSERT_EQ(graphics_create(), 1);
    const std::string path = ::testing::TempDir() + "gfx_shot_" + std::to_string(getpid()) + ".png";
    ASSERT_EQ(save_screenshot(path.c_str()), 1);
    Texture* t = texture_load_file(path.c_str());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->levels[0].width, 800);
    EXPECT_EQ(t->levels[0].height, 600);
    EXPECT_EQ(t->levels[0].rgba[3], 255);
    texture_release(t);
    std::remove(path.c_str());
    // A file that cannot be written is refused with its cause on stderr.
    EXPECT_EQ(save_screenshot("/nonexistent-folder/shot.png"), 0);
    graphics_release();
    EXPECT_EQ(save_screenshot(path.c_str()), 0);  // no device, no picture
}

// One directional light, switched on, travelling along the direction the blob shadows are cast
// in (so shadows fall away from the lit faces), normalised so that N . L is the cosine lighting
// needs. What its colours and the material do to the picture is checked on the drawing devices
// (conformance/device_test.cpp: lit, ambient and specular pixels).
TEST_F(GfxTest, SceneLightTravelsAlongTheShadowDirectionAndIsOn) {
    ASSERT_EQ(graphics_create(), 1);
    const GfxLight& l = rec_state.light;
    EXPECT_EQ(l.type, GFX_LIGHT_DIRECTIONAL);
    EXPECT_EQ(l.direction.x, SCENE_LIGHT_DIRECTION.x);
    EXPECT_EQ(l.direction.y, SCENE_LIGHT_DIRECTION.y);
    EXPECT_EQ(l.direction.z, SCENE_LIGHT_DIRECTION.z);
    EXPECT_NEAR(std::sqrt(l.direction.x * l.direction.x + l.direction.y * l.direction.y +
                          l.direction.z * l.direction.z),
                1.0f, 1e-6f);
    EXPECT_LT(l.direction.y, 0.0f);  // from above
    EXPECT_EQ(rec_state.light_enabled, 1);
}

// Start-up leaves the scene's own material on the device: the one set_scene_material(false)
// sets, which a highlight changes and putting it back restores.
TEST_F(GfxTest, StartUpLeavesTheScenesMaterial) {
    ASSERT_EQ(graphics_create(), 1);
    const GfxMaterial at_start = rec_state.material;
    set_scene_material(true);
    const GfxMaterial highlighted = rec_state.material;
    set_scene_material(false);
    EXPECT_EQ(std::memcmp(&rec_state.material, &at_start, sizeof at_start), 0);
    EXPECT_NE(std::memcmp(&highlighted, &at_start, sizeof at_start), 0);
    EXPECT_GT(at_start.diffuse.a, 0.0f);  // opaque: boxes are not blended away
}

// How the font looks (fixed pitch, its cell height) is seen on the OpenGL device's pixels.
TEST_F(GfxTest, SecondFontInTheSameSlotReplacesTheFirst) {
    ASSERT_EQ(graphics_create(), 1);
    EXPECT_EQ(font_create(0, 20), GFX_OK);
    ASSERT_NE(graphics.fonts[0], nullptr);
    EXPECT_EQ(rec_state.log_font.height, 20);  // the height asked for reaches the device
    EXPECT_EQ(font_create(0, 20), GFX_OK);
    EXPECT_EQ(rec_state.live_fonts, 1);
}

TEST_F(GfxTest, FailedFontOrModelLeavesItsSlotEmpty) {
    ASSERT_EQ(graphics_create(), 1);
    rec_control.fail_font = true;
    EXPECT_LT(font_create(0, 20), 0);
    EXPECT_EQ(graphics.fonts[0], nullptr);
    EXPECT_LT(box_model_load("./no/such/model.x", 0), 0);
    EXPECT_EQ(graphics.box_meshes[0], nullptr);
    EXPECT_EQ(graphics.box_material_counts[0], 0u);
}

TEST_F(GfxTest, ShutDownReleasesEveryObjectOnceAndTheDeviceAfterWhatLivesOnIt) {
    ASSERT_EQ(graphics_create(), 1);
    ASSERT_EQ(font_create(0, 20), GFX_OK);
    for (int i = 0; i < TEXTURE_SLOTS; i++) {
        texture_release(graphics.texture_table[i]);
        graphics.texture_table[i] = new Texture;
    }
    graphics.box_meshes[0] = make_mesh(2);
    graphics.box_material_counts[0] = 2;
    graphics.box_meshes[2] = make_mesh(1);
    graphics.box_material_counts[2] = 1;
    make_drawable_terrain(3, {0, 0, 0});
    names[graphics.texture_table[0]] = "boxtex";
    names[graphics.texture_table[1]] = "shadowtex";
    names[graphics.box_meshes[0]] = "box0";
    names[graphics.box_meshes[2]] = "box2";
    names[graphics.fonts[0]] = "font";
    names[graphics.device] = "device";
    names[graphics.system] = "system";
    rec_clear_log();

    // Shut-down's releases (the order the shell calls them in is checked by the app tests).
    terrain_release(world().terrain);
    box_models_release();
    font_release();
    graphics_release();

    // Each object is released once; everything made on the device goes before the device, and
    // the device before the graphics system that made it.
    std::map<std::string, int> times;
    std::map<std::string, uint32_t> when;
    for (uint32_t i = 0; i < rec_log.count; i++) {
        const std::string name = name_of(rec_log.calls[i].object);
        times[name]++;
        when[name] = i;
    }
    for (const char* name : {"terrain", "ground0", "ground2", "box0", "box2", "font", "boxtex",
                             "shadowtex", "device", "system"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(times[name], 1);
        if (std::string(name) != "device" && std::string(name) != "system") {
            EXPECT_LT(when[name], when["device"]);
        }
    }
    EXPECT_LT(when["device"], when["system"]);
    EXPECT_EQ(times.count("obj"), 0u);  // nothing else

    const Terrain& t = world().terrain;
    EXPECT_EQ(t.mesh, nullptr);
    for (Texture* tex : t.textures) EXPECT_EQ(tex, nullptr);
    EXPECT_EQ(t.loaded, 0);
    EXPECT_EQ(t.material_count, 3u);  // kept
    for (Mesh* m : graphics.box_meshes) EXPECT_EQ(m, nullptr);
    EXPECT_EQ(graphics.box_material_counts[0], 2u);  // kept
    EXPECT_EQ(graphics.fonts[0], nullptr);
    for (Texture* tex : graphics.texture_table) EXPECT_EQ(tex, nullptr);

    // Everything is empty now: a second round releases nothing.
    rec_clear_log();
    terrain_release(world().terrain);
    box_models_release();
    font_release();
    graphics_release();
    EXPECT_EQ(rec_log.count, 0u);
    EXPECT_EQ(rec_log.double_releases, 0u);
    EXPECT_EQ(rec_state.live_fonts + rec_state.live_devices + rec_state.live_systems, 0);
}

}  // namespace
