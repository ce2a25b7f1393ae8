// The frame on the recording device: its clear, scene and present, the text line's values, boxes'
// world matrices, the wireframes' corner lines, the particle squares, the camera, and the
// lost-device reset. What the picture shows is checked on the OpenGL device (picture_test.cpp).

#include <cmath>

#include "app/frame.h"
#include "gfx/help_panel.h"
#include "gfx/particle_draw.h"
#include "gfx/render.h"
#include "gfx/scene.h"
#include "tests/gfx/gfx_fixture.h"

namespace {

GfxVector gv(Vec3 v) { return {v.x, v.y, v.z}; }

void expect_near(GfxVector a, Vec3 b, float tol, const char* what) {
    EXPECT_NEAR(a.x, b.x, tol) << what;
    EXPECT_NEAR(a.y, b.y, tol) << what;
    EXPECT_NEAR(a.z, b.z, tol) << what;
}

// The frame as the device sees it: the picture cleared to black with the depth buffer, every
// draw inside one scene, one present of the whole window. What the scene pass draws is checked
// on the picture itself (picture_test.cpp, on the OpenGL device).
TEST_F(GfxTest, FrameClearsDrawsInsideOneSceneAndPresentsTheWholeWindow) {
    create_all();
    make_drawable_terrain(3, {0.0f, 0.0f, 0.0f});
    make_pool_with_boxes({{0, 1, 0}, {5, 1, 0}});
    particle_spawn(world(), {0, 0.01f, 0}, nullptr, {0, 1, 0}, 0.0f, 1.0f, 0.0f, 100, 0, 1, 1, 0);
    FrameView view = frame_view(world());
    view.help_visible = true;

    render_frame(world(), view);

    ASSERT_EQ(rec_count(RecOp::clear), 1u);
    const RecCall& clear = rec_log.calls[rec_find(RecOp::clear)];
    EXPECT_EQ(clear.a, GFX_CLEAR_TARGET | GFX_CLEAR_ZBUFFER);
    EXPECT_EQ(clear.b, 0xFF000000u);
    EXPECT_EQ(clear.value_f, 1.0f);
    EXPECT_EQ(clear.c, 0u);
    EXPECT_EQ(rec_count(RecOp::begin_scene), 1u);
    EXPECT_EQ(rec_count(RecOp::end_scene), 1u);
    const int32_t begin = rec_find(RecOp::begin_scene), end = rec_find(RecOp::end_scene);
    EXPECT_LT(rec_find(RecOp::clear), begin);
    for (uint32_t i = 0; i < rec_log.count; i++) {
        const RecOp op = rec_log.calls[i].op;
        if (op == RecOp::draw_mesh_subset || op == RecOp::draw_primitive_up || op == RecOp::font_draw) {
            EXPECT_GT(static_cast<int32_t>(i), begin) << rec_op_name(op) << " before the scene";
            EXPECT_LT(static_cast<int32_t>(i), end) << rec_op_name(op) << " after the scene";
        }
    }
    ASSERT_EQ(rec_count(RecOp::present), 1u);
    EXPECT_GT(rec_find(RecOp::present), end);
    const RecCall& present = rec_log.calls[rec_find(RecOp::present)];
    EXPECT_EQ(present.rect.left, 0);
    EXPECT_EQ(present.rect.top, 0);
    EXPECT_EQ(present.rect.right, 800);
    EXPECT_EQ(present.rect.bottom, 600);
}

TEST_F(GfxTest, TextLineShowsRateUpdateTimeAndThePlayerBoxSpeed) {
    create_all();
    make_pool_with_boxes({{0, 1, 0}, {3, 1, 0}});
    world().player_box = 1;
    world().pool.boxes[1].max_speed = 0.0485f;
    frame_clock.fps = 25;
    frame_clock.update_ms = 3;
    world().frame_number = HELP_HINT_FRAMES;  // the hint of the first seconds has gone
    draw_scene_pass(world(), frame_view(world()));
    auto texts = calls_of(RecOp::font_draw);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_STREQ(texts[0]->text, "25fps / 3ms");
    EXPECT_STREQ(texts[1]->text, "0.048500");
    for (const RecCall* t : texts) {
        EXPECT_EQ(t->c, 0xB4FFFFFFu);
        EXPECT_EQ(t->b, 0u);
        EXPECT_EQ(t->rect.right, 800);
        EXPECT_EQ(t->rect.bottom, 600);
        EXPECT_EQ(t->object, graphics.fonts[0]);
    }
    EXPECT_EQ(texts[0]->rect.left, 10);
    EXPECT_EQ(texts[1]->rect.left, 300);
    EXPECT_EQ(texts[1]->rect.top, 10);
}

TEST_F(GfxTest, MissingFontModelAndTerrainAreSkipped) {
    ASSERT_EQ(graphics_create(), 1);
    make_pool_with_boxes({{0, 1, 0}});
    rec_clear_log();
    render_frame(world(), frame_view(world()));
    EXPECT_EQ(rec_count(RecOp::font_draw), 0u);
    EXPECT_EQ(rec_count(RecOp::draw_mesh_subset), 0u);
    EXPECT_EQ(rec_count(RecOp::present), 1u);
}

TEST_F(GfxTest, ShiftReplacesBoxMeshesByTwelveColouredLinesPerBox) {
    create_all();
    make_pool_with_boxes({{0, 1, 0}, {4, 1, 2}});
    box_rotate(world().pool, 1, 0.3f, 1);  // corners off the axes, so a swapped pair would show
    set_shift(true);
    draw_scene_pass(world(), frame_view(world()));

    EXPECT_EQ(rec_count(RecOp::draw_mesh_subset), 0u);
    auto lines = calls_of(RecOp::draw_primitive_up);
    ASSERT_EQ(lines.size(), 24u);
    const int pairs[12][2] = {{0, 1}, {2, 3}, {0, 2}, {1, 3}, {4, 5}, {6, 7},
                              {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    const uint32_t colours[12] = {WIRE_CYAN,   WIRE_RED,    WIRE_RED,    WIRE_RED,
                                  WIRE_YELLOW, WIRE_YELLOW, WIRE_YELLOW, WIRE_YELLOW,
                                  WIRE_WHITE,  WIRE_WHITE,  WIRE_WHITE,  WIRE_WHITE};
    for (int b = 0; b < 2; b++) {
        for (int e = 0; e < 12; e++) {
            const RecCall& l = *lines[static_cast<size_t>(b * 12 + e)];
            EXPECT_EQ(l.a, GFX_PT_LINESTRIP);
            EXPECT_EQ(l.b, 1u);
            EXPECT_EQ(l.c, 24u);
            ASSERT_EQ(l.vertex_count, 2u);
            const Vec3 p = world().pool.boxes[b].corner_pos[pairs[e][0]];
            const Vec3 q = world().pool.boxes[b].corner_pos[pairs[e][1]];
            EXPECT_EQ(l.vertices[0].x, p.x);
            EXPECT_EQ(l.vertices[0].y, p.y);
            EXPECT_EQ(l.vertices[0].z, p.z);
            EXPECT_EQ(l.vertices[1].x, q.x);
            EXPECT_EQ(l.vertices[1].z, q.z);
            EXPECT_EQ(l.vertices[0].colour, colours[e]);
            EXPECT_EQ(l.vertices[1].colour, colours[e]);
        }
    }
    // Released, the meshes come back in the next frame.
    set_shift(false);
    rec_clear_log();
    draw_scene_pass(world(), frame_view(world()));
    EXPECT_EQ(rec_count(RecOp::draw_mesh_subset), 4u);
    EXPECT_EQ(rec_count(RecOp::draw_primitive_up), 0u);
}

// The world matrix of a box puts the model's +Z along axis_front, +Y along axis_up and +X along
// axis_up x axis_front, scaled by 0.6 about the centre.
TEST_F(GfxTest, BoxWorldMatrixFollowsTheBoxFrame) {
    create_all();
    make_pool_with_boxes({{1.0f, 2.0f, 3.0f}});
    Box& b = world().pool.boxes[0];
    struct Frame {
        float heading, tip, roll;
    };
    const Frame frames[] = {{0.0f, 0.0f, 0.0f},  {1.570796f, 0.0f, 0.0f}, {-2.5f, 0.0f, 0.0f},
                            {0.7f, 0.4f, 0.0f},  {0.7f, -1.2f, 0.3f},     {2.9f, 1.5f, -2.0f},
                            {-1.0f, 0.2f, 3.0f}};
    for (const Frame& f : frames) {
        Vec3 front = {std::sin(f.heading), 0.0f, std::cos(f.heading)};
        Vec3 up = {0.0f, 1.0f, 0.0f};
        Vec3 side;
        vec3_cross(front, up, side);
        rotate_about_axis(front, side, f.tip);
        rotate_about_axis(up, side, f.tip);
        rotate_about_axis(up, front, f.roll);
        b.axis_front = front;
        b.axis_up = up;
        rec_clear_log();
        draw_boxes(world());
        ASSERT_EQ(rec_count(RecOp::set_transform), 1u);
        const GfxMatrix& w = rec_state.world;
        Vec3 x_axis;
        vec3_cross(up, front, x_axis);
        SCOPED_TRACE(testing::Message() << "heading " << f.heading << " tip " << f.tip << " roll " << f.roll);
        expect_near(vector_transform_coord({0, 0, 0}, w), b.centre, 1e-5f, "origin");
        expect_near(vector_transform_coord({0, 0, 1}, w), b.centre + 0.6f * front, 1e-4f, "+Z");
        expect_near(vector_transform_coord({0, 1, 0}, w), b.centre + 0.6f * up, 1e-4f, "+Y");
        expect_near(vector_transform_coord({1, 0, 0}, w), b.centre + 0.6f * x_axis, 1e-4f, "+X");
    }
}

TEST(OrientationAngles, UprightBoxHasTheProgramsPiAsResidualRoll) {
    Vec3 out;
    orientation_angles({0, 0, 1}, {0, 1, 0}, out);
    EXPECT_EQ(out.x, 0.0f);
    EXPECT_EQ(out.y, 0.0f);
    // The roll drawn, -(roll angle), is pi - 3.141592: about 6.5e-7, not 0.
    EXPECT_NEAR(-out.z, 6.5e-7f, 1e-7f);
    orientation_angles({1, 0, 0}, {0, 1, 0}, out);
    EXPECT_NEAR(out.y, 1.5707964f, 1e-6f);
}

TEST_F(GfxTest, ParticleIsASquareOfItsDiagonalsInTheTextureAndAlphaItCarries) {
    create_all();
    particle_spawn(world(), {1, 2, 3}, nullptr, {0, 1, 0}, 0.0f, 2.0f, 0.0f, 77, 0, 1, 5, 0);
    particle_spawn(world(), {4, 5, 6}, nullptr, {1, 0, 0}, 0.0f, 1.0f, 0.0f, 0, 0, 0, -1, 0);
    particle_spawn(world(), {0, 0, 0}, nullptr, {1, 0, 0}, 0.0f, 1.0f, 0.0f, 10, 0, 9, 1, 0);  // no such texture
    // The scene pass names the vertex format before the particles; a draw without one is refused.
    device_set_vertex_shader(graphics.device, SCENE_VERTEX_FORMAT);
    rec_clear_log();
    particles_draw(world().particles);
    std::vector<std::string> expected = {"world", "texture shadowtex", "fan 2", "world", "texture boxtex",
                                         "fan 2", "world", "texture null", "fan 2"};
    EXPECT_EQ(described_log(), expected);
    auto fans = calls_of(RecOp::draw_primitive_up);
    const RecCall& f = *fans[0];
    EXPECT_EQ(f.c, 24u);
    ASSERT_EQ(f.vertex_count, 4u);
    // Normal +Y: axis_u (0, 0, -1), axis_v (-1, 0, 0), size 2.
    const float want[4][5] = {{0, 0, -2, 0, 0}, {-2, 0, 0, 0, 1}, {0, 0, 2, 1, 1}, {2, 0, 0, 1, 0}};
    for (int i = 0; i < 4; i++) {
        EXPECT_NEAR(f.vertices[i].x, want[i][0], 1e-5f) << i;
        EXPECT_NEAR(f.vertices[i].y, want[i][1], 1e-5f) << i;
        EXPECT_NEAR(f.vertices[i].z, want[i][2], 1e-5f) << i;
        EXPECT_EQ(f.vertices[i].u, want[i][3]) << i;
        EXPECT_EQ(f.vertices[i].v, want[i][4]) << i;
        EXPECT_EQ(f.vertices[i].colour, 0x4DFFFFFFu) << i;  // alpha 77
    }
    // Clockwise seen from above (+Y), the side the normal points to.
    const float turn = (f.vertices[1].x - f.vertices[0].x) * (f.vertices[2].z - f.vertices[0].z) -
                       (f.vertices[1].z - f.vertices[0].z) * (f.vertices[2].x - f.vertices[0].x);
    EXPECT_LT(turn, 0.0f);
    EXPECT_EQ(fans[1]->vertices[0].colour, 0x00FFFFFFu);
    EXPECT_EQ(rec_log.calls[0].matrix.m[12], 1.0f);
    EXPECT_EQ(rec_log.calls[0].matrix.m[14], 3.0f);
}

TEST_F(GfxTest, CameraLooksAlongItsAnglesFromItsEye) {
    create_all();
    struct Case {
        Vec3 eye;
        float yaw, pitch;
        Vec3 ahead;  // a point straight ahead
        Vec3 above;  // a point that must be above the picture centre
    };
    const float down30 = -30.0f * 3.141592f / 180.0f;
    const Case cases[] = {
        {{0, 0, 0}, 0.0f, 0.0f, {0, 0, 5}, {0, 1, 5}},
        {{1, 2, 3}, 1.570796f, 0.0f, {6, 2, 3}, {6, 3, 3}},
        {{0, 0, 0}, 0.0f, down30, {0, -std::sin(0.5235987f) * 4, std::cos(0.5235987f) * 4}, {0, 0, 4}},
    };
    for (const Case& k : cases) {
        world().camera.eye = k.eye;
        world().camera.yaw = k.yaw;
        world().camera.pitch = k.pitch;
        world().camera.roll = 0.0f;
        set_camera_matrices(world().camera);
        GfxMatrix vp;
        matrix_multiply(&vp, &rec_state.view, &rec_state.projection);
        const GfxVector c = vector_transform_coord(gv(k.ahead), vp);
        EXPECT_NEAR(c.x, 0.0f, 1e-5f);
        EXPECT_NEAR(c.y, 0.0f, 1e-5f);
        EXPECT_GT(c.z, 0.0f);
        EXPECT_LT(c.z, 1.0f);
        const GfxVector a = vector_transform_coord(gv(k.above), vp);
        EXPECT_GT(a.y, 0.01f);
    }
    // The projection: 70 degrees as the program writes it, 4:3, depth 0 at 0.1 and 1 at 120.
    const GfxMatrix& p = rec_state.projection;
    const float fov = 70.0f * 3.141592f / 180.0f;
    EXPECT_EQ(p.m[5], 1.0f / std::tan(fov * 0.5f));
    EXPECT_FLOAT_EQ(p.m[0], p.m[5] / (800.0f / 600.0f));
    EXPECT_NEAR(vector_transform_coord({0, 0, 0.1f}, p).z, 0.0f, 1e-6f);
    EXPECT_NEAR(vector_transform_coord({0, 0, 120.0f}, p).z, 1.0f, 1e-6f);
}

TEST(RotateRollPitchYaw, ForwardIgnoresRollAndUpTakesIt) {
    Vec3 f = {0, 0, 1};
    rotate_roll_pitch_yaw(f, 0.9f, 0.3f, 1.1f);
    EXPECT_NEAR(f.x, std::cos(0.3f) * std::sin(1.1f), 1e-6f);
    EXPECT_NEAR(f.y, std::sin(0.3f), 1e-6f);
    EXPECT_NEAR(f.z, std::cos(0.3f) * std::cos(1.1f), 1e-6f);
    Vec3 u = {0, 1, 0};
    rotate_roll_pitch_yaw(u, 0.4f, 0.0f, 0.0f);
    EXPECT_NEAR(u.x, std::sin(0.4f), 1e-6f);
    EXPECT_NEAR(u.y, std::cos(0.4f), 1e-6f);
}

// A frame whose present finds the device lost, where the device may be reset at once (or the
// reset finds it lost again): what the frame returns and shows, and whether the next frame draws.
struct LostCase {
    const char* name;
    int32_t present_result;
    int32_t reset_result;
    uint32_t resets;
    bool message;          // "reset failed", and the frame ends the run
    bool next_frame_draws;
};

void PrintTo(const LostCase& c, std::ostream* os) { *os << c.name; }

class LostDevice : public GfxTest, public ::testing::WithParamInterface<LostCase> {};

TEST_P(LostDevice, IsResetOnceItMayBeAndOnlyAFailedResetEndsTheRun) {
    const LostCase& k = GetParam();
    create_all();
    rec_control.next_present_result = k.present_result;
    rec_control.reset_result = k.reset_result;
    const int status = render_frame(world(), frame_view(world()));

    EXPECT_EQ(rec_count(RecOp::reset), k.resets);
    if (k.resets) {
        // In the frame of the present, asked once whether it may be, with nothing bound, and
        // nothing drawn after it.
        const int32_t present = rec_find(RecOp::present), reset = rec_find(RecOp::reset);
        EXPECT_EQ(rec_find(RecOp::cooperative_level), present + 1);
        EXPECT_LT(present, reset);
        EXPECT_EQ(rec_log.calls[reset].a, 0u) << "bindings held at the reset";
        EXPECT_EQ(rec_find(RecOp::font_draw, static_cast<uint32_t>(reset)), -1);
    }
    if (k.message) {
        ASSERT_EQ(shown_messages.size(), 1u);
        EXPECT_EQ(shown_messages[0].caption, "D3D ERROR");
        EXPECT_EQ(shown_messages[0].text, "reset failed");
        EXPECT_EQ(status, 0);  // the frame ends the run
        return;
    }
    EXPECT_TRUE(shown_messages.empty());
    EXPECT_EQ(status, 1);
    rec_clear_log();
    EXPECT_EQ(render_frame(world(), frame_view(world())), 1);
    EXPECT_EQ(rec_count(RecOp::present), k.next_frame_draws ? 1u : 0u);
    if (k.next_frame_draws) {
        EXPECT_EQ(rec_count(RecOp::reset), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Frame, LostDevice,
    ::testing::Values(LostCase{"lost_then_reset", GFX_ERR_DEVICE_LOST, GFX_OK, 1, false, true},
                      LostCase{"lost_reset_fails", GFX_ERR_DEVICE_LOST, GFX_ERR_INVALID_CALL, 1, true, false},
                      LostCase{"lost_again_at_the_reset", GFX_ERR_DEVICE_LOST, GFX_ERR_DEVICE_LOST, 1, false, false},
                      LostCase{"not_reset", GFX_ERR_DEVICE_NOT_RESET, GFX_OK, 1, false, true},
                      LostCase{"other_failure", GFX_ERR_FAIL, GFX_ERR_FAIL, 0, false, true}),
    [](const ::testing::TestParamInfo<LostCase>& info) { return std::string(info.param.name); });

// A loss that lasts: while the device answers that it is lost, each frame goes on (returns 1)
// and draws nothing; the reset comes in the first frame the device allows it, and that frame
// draws.
TEST_F(GfxTest, LostDeviceDrawsNothingUntilItMayBeResetAndTheFramesGoOn) {
    create_all();
    rec_control.lost_checks = 3;  // the frame of the present and the two after it
    rec_control.next_present_result = GFX_ERR_DEVICE_LOST;
    ASSERT_EQ(render_frame(world(), frame_view(world())), 1);
    EXPECT_EQ(rec_count(RecOp::reset), 0u);
    for (int frame = 1; frame <= 2; frame++) {
        SCOPED_TRACE(frame);
        rec_clear_log();
        EXPECT_EQ(render_frame(world(), frame_view(world())), 1);
        EXPECT_EQ(rec_count(RecOp::cooperative_level), 1u);
        for (RecOp op : {RecOp::reset, RecOp::clear, RecOp::begin_scene, RecOp::font_draw, RecOp::present})
            EXPECT_EQ(rec_count(op), 0u) << rec_op_name(op);
    }
    rec_clear_log();
    EXPECT_EQ(render_frame(world(), frame_view(world())), 1);
    ASSERT_EQ(rec_count(RecOp::reset), 1u);
    EXPECT_EQ(rec_log.calls[rec_find(RecOp::reset)].result, GFX_OK);
    EXPECT_LT(rec_find(RecOp::reset), rec_find(RecOp::begin_scene));
    EXPECT_EQ(rec_count(RecOp::present), 1u);
    EXPECT_TRUE(shown_messages.empty());
}

// What a driver holds through bindings (a texture, a mesh's buffers, a text's vertex buffer) is
// let go before the reset, and the texture the caller bound is bound again after it.
TEST_F(GfxTest, ResetFindsNothingBoundAndBindsTheTextureAgain) {
    create_all();
    Texture* texture = graphics.texture_table[0];
    texture->levels.push_back({1, 1, {255, 255, 255, 255}});
    device_set_texture(graphics.device, 0, texture);
    device_draw_mesh_subset(graphics.device, graphics.box_meshes[0], 0);
    draw_text("88", 10, 10, 0xFFFFFFFFu, 0);
    ASSERT_EQ(rec_state.bound_texture, texture);
    ASSERT_NE(rec_state.bound_mesh, nullptr);
    ASSERT_NE(rec_state.bound_font, nullptr);
    rec_clear_log();
    ASSERT_EQ(device_reset(graphics.device, &graphics.present_params), GFX_OK);
    const int32_t reset = rec_find(RecOp::reset);
    ASSERT_GE(reset, 0);
    EXPECT_EQ(rec_log.calls[reset].a, 0u) << "bindings held at the reset";
    EXPECT_EQ(rec_state.bound_texture, texture);
    EXPECT_EQ(rec_state.texture, texture);
}

// A loss that takes the GPU copies with it (a browser's WebGL context): the reset after it makes
// every copy again from its object's data, in the order they were first made and before the
// state goes back, so the texture bound before is bound again with its new copy. A copy that
// cannot be made then leaves the list, and is made at the object's next use, once.
TEST_F(GfxTest, ResetAfterALossThatTookTheCopiesMakesEachAgain) {
    create_all();
    Texture* first = graphics.texture_table[0];
    Texture* second = graphics.texture_table[1];
    for (Texture* t : {first, second}) t->levels.push_back({1, 1, {255, 255, 255, 255}});
    Mesh* mesh = make_mesh(1);
    mesh->vertices.push_back({0, 0, 0, 0, 0, -1, 0, 0});
    mesh->indices = {0, 0, 0};
    mesh->face_material = {0};
    mesh->subset_first = {0};
    mesh->subset_size = {1};
    mesh->subset_triangles = {0};
    names[mesh] = "mesh";
    device_set_texture(graphics.device, 0, second);
    device_draw_mesh_subset(graphics.device, mesh, 0);
    device_set_texture(graphics.device, 0, first);
    ASSERT_EQ(rec_state.copies_made, 3u);

    rec_control.loss_takes_copies = true;
    rec_control.next_present_result = GFX_ERR_DEVICE_LOST;
    rec_control.failing_upload = first;
    ASSERT_EQ(device_present(graphics.device, nullptr, nullptr, nullptr, nullptr), GFX_ERR_DEVICE_LOST);
    ASSERT_EQ(device_test_cooperative_level(graphics.device), GFX_ERR_DEVICE_NOT_RESET);
    rec_clear_log();
    ASSERT_EQ(device_reset(graphics.device, &graphics.present_params), GFX_OK);
    std::vector<std::string> remade;
    for (uint32_t i = static_cast<uint32_t>(rec_find(RecOp::reset)) + 1; i < rec_log.count; i++) {
        const RecCall& c = rec_log.calls[i];
        if (c.op == RecOp::texture_gpu_release || c.op == RecOp::mesh_gpu_release) remade.push_back(name_of(c.object));
    }
    EXPECT_EQ(remade, (std::vector<std::string>{"shadowtex", "boxtex", "mesh"}));
    EXPECT_EQ(rec_state.copies_made, 5u) << "the second texture and the mesh made again";
    EXPECT_NE(second->gpu_data, nullptr);
    EXPECT_NE(mesh->gpu_data, nullptr);
    EXPECT_EQ(first->gpu_data, nullptr);
    EXPECT_EQ(rec_state.texture, first);

    // The one that could not be made is made at its next use, and listed once.
    rec_control.failing_upload = nullptr;
    device_set_texture(graphics.device, 0, first);
    EXPECT_NE(first->gpu_data, nullptr);
    EXPECT_EQ(rec_state.copies_made, 6u);
    rec_clear_log();
    texture_release(graphics.texture_table[0]);
    EXPECT_EQ(rec_count(RecOp::texture_gpu_release), 1u);
    mesh_release(mesh);
}

}  // namespace
