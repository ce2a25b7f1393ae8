// What the device front-end works out once for every back end: where the parts of a vertex drawn
// from memory lie, and a mesh's indices grouped by subset for its GPU copy.

#include <gtest/gtest.h>

#include <vector>

#include "platform/device/device_backend.h"
#include "platform/mesh/mesh.h"

namespace {

TEST(DeviceVertexLayout, PartsFollowInTheFormatsFixedOrder) {
    struct Case {
        uint32_t fvf;
        GfxVertexLayout want;
    };
    const Case cases[] = {
        {GFX_FVF_XYZ | GFX_FVF_DIFFUSE | GFX_FVF_TEX1, {24, -1, 12, 16}},  // the scene's vertices
        {GFX_FVF_XYZ | GFX_FVF_NORMAL | GFX_FVF_TEX1, {32, 12, -1, 24}},   // a mesh vertex
        {GFX_FVF_XYZ | GFX_FVF_NORMAL | GFX_FVF_DIFFUSE | GFX_FVF_TEX1, {36, 12, 24, 28}},
        {GFX_FVF_XYZ, {12, -1, -1, -1}},
        {GFX_FVF_DIFFUSE | GFX_FVF_TEX1, {0, -1, -1, -1}},  // no position: nothing is drawn
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "format 0x" << std::hex << k.fvf);
        const GfxVertexLayout l = gfx_vertex_layout(k.fvf);
        EXPECT_EQ(l.size, k.want.size);
        EXPECT_EQ(l.normal, k.want.normal);
        EXPECT_EQ(l.colour, k.want.colour);
        EXPECT_EQ(l.uv, k.want.uv);
    }
    static_assert(sizeof(MeshVertex) == 32);
    EXPECT_EQ(gfx_vertex_layout(GFX_FVF_XYZ | GFX_FVF_NORMAL | GFX_FVF_TEX1).uv,
              static_cast<int32_t>(offsetof(MeshVertex, u)));
}

// Three triangles whose materials are not in index order: each subset must come out as one run
// starting at its subset_first, and a table entry past the triangles is skipped.
TEST(DeviceMeshIndices, SubsetsBecomeContiguousRunsInTableOrder) {
    Mesh m;
    m.indices = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    m.face_material = {1, 0, 1};
    m.subset_first = {0, 1};
    m.subset_size = {1, 2};
    m.subset_triangles = {1, 0, 2};
    std::vector<uint16_t> out = {99};
    gfx_group_indices(m, out);
    EXPECT_EQ(out, (std::vector<uint16_t>{3, 4, 5, 0, 1, 2, 6, 7, 8}));

    m.subset_triangles = {1, 7, 0};
    gfx_group_indices(m, out);
    EXPECT_EQ(out, (std::vector<uint16_t>{3, 4, 5, 0, 1, 2}));
}

}  // namespace
