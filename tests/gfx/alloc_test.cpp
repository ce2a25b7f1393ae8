// Steady frames allocate nothing on the heap: the frame render, the scene pass with its texts,
// the shadows and the wireframes, counted through the global allocation functions.

#include "app/frame.h"
#include "play/shadow.h"
#include "tests/gfx/gfx_fixture.h"
#include "tests/support/alloc_counter.h"

namespace {

TEST_F(GfxTest, SteadyFramesAllocateNothing) {
    create_all();
    const TerrainTriangle ground[2] = {{{{-50, 0, -50}, {-50, 0, 50}, {50, 0, 50}}},
                                       {{{-50, 0, -50}, {50, 0, 50}, {50, 0, -50}}}};
    ASSERT_EQ(terrain_load_triangles(world().terrain, ground, 2), 1);
    Terrain& t = world().terrain;
    t.mesh = make_mesh(2);
    t.material_count = 2;
    t.textures[0] = new Texture;
    make_pool_with_boxes({{0, 1, 0}, {2, 1, 0}, {4, 1, 0}, {6, 1, 0}});
    frame_clock.fps = 25;

    const long before = allocation_count();
    for (int frame = 0; frame < 20; frame++) {
        particles_update(world());
        for (int i = 0; i < world().pool.count; i++) {
            if (world().pool.boxes[i].in_use) cast_box_shadow(world(), world().pool.boxes[i]);
        }
        set_shift(frame % 2 == 1);
        render_frame(world(), frame_view(world()));
    }
    EXPECT_EQ(allocation_count() - before, 0);
    EXPECT_EQ(rec_log.dropped, 0u);
    EXPECT_GT(rec_count(RecOp::draw_primitive_up), 20u * 4u);  // shadows every frame
}

}  // namespace
