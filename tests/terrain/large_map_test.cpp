// A map as large as 16-bit indices allow (65 535 vertices, 130 048 faces), loaded from a .x
// file: its tables are sized to it, the fast query still answers as the plain one and finds the
// triangle under a probe (those past index 32 767 and 65 535 too), and boxes dropped on its
// plateau come to rest there.
#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "fixtures/heightfield.h"
#include "fixtures/large_map.h"
#include "platform/mesh/mesh.h"
#include "physics/box.h"
#include "physics/box_step.h"
#include "terrain/terrain.h"

namespace {

namespace fs = std::filesystem;

// The map is written and loaded once for the whole suite (a few seconds).
class LargeMap : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const fs::path path = fs::temp_directory_path() / ("stk_large_map_" + std::to_string(getpid()) + ".x");
        {
            std::ofstream out(path, std::ios::binary);
            out << large_map_x_text();
        }
        terrain_ = new Terrain();
        loaded_ = terrain_load(*terrain_, path.string().c_str(), 1.0f) == 1;
        fs::remove(path);
    }
    static void TearDownTestSuite() {
        terrain_release(*terrain_);
        delete terrain_;
        terrain_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(loaded_); }
    static const Terrain& map() { return *terrain_; }

    static Terrain* terrain_;
    static bool loaded_;
};

Terrain* LargeMap::terrain_ = nullptr;
bool LargeMap::loaded_ = false;

bool same_answer(const Terrain& t, Vec3 p0, Vec3 p1) {
    int32_t tri_ref = -5, tri_fast = -5;
    Vec3 hit_ref{}, hit_fast{};
    const int r_ref = terrain_query_segment_reference(t, p0, p1, &tri_ref, &hit_ref);
    const int r_fast = terrain_query_segment(t, p0, p1, &tri_fast, &hit_fast);
    return r_ref == r_fast && tri_ref == tri_fast &&
           std::bit_cast<uint32_t>(hit_ref.x) == std::bit_cast<uint32_t>(hit_fast.x) &&
           std::bit_cast<uint32_t>(hit_ref.y) == std::bit_cast<uint32_t>(hit_fast.y) &&
           std::bit_cast<uint32_t>(hit_ref.z) == std::bit_cast<uint32_t>(hit_fast.z);
}

TEST_F(LargeMap, LoadsWhole) {
    EXPECT_EQ(map().triangle_count, LARGE_MAP_FACES);
    ASSERT_NE(map().mesh, nullptr);
    EXPECT_EQ(map().mesh->vertices.size(), size_t{LARGE_MAP_COLUMNS * LARGE_MAP_ROWS});
    int binned = 0;
    for (int b = 0; b < TERRAIN_BINS; ++b) binned += map().bin_counts[b];
    EXPECT_EQ(binned, LARGE_MAP_FACES);
    // The last face is the file's last, to the bit.
    const TerrainTriangle& last = map().triangles[LARGE_MAP_FACES - 1];
    const Vec3 expect = large_map_vertex(LARGE_MAP_COLUMNS - 1, LARGE_MAP_ROWS - 1);
    EXPECT_EQ(last.corner[2].x, expect.x);
    EXPECT_EQ(last.corner[2].y, expect.y);
    EXPECT_EQ(last.corner[2].z, expect.z);
}

// A vertical probe through the middle of a face meets that face, whichever path the query
// takes (a short probe: the fine grid; a long slanted one: the coarse cells).
TEST_F(LargeMap, ProbeFindsTheFaceUnderIt) {
    struct Case {
        int i, j, half;  // quad (i, j), its first (0) or second (1) face
    };
    const Case cases[] = {
        {0, 0, 0},                                           // the first face
        {127, 128, 1},                                       // the plateau
        {100, 64, 0},                                        // index past 32 767
        {30, 200, 1},                                        // index past 65 535
        {LARGE_MAP_COLUMNS - 2, LARGE_MAP_ROWS - 2, 1},      // the last face
    };
    for (const Case& c : cases) {
        const int face = large_map_face(c.i, c.j) + c.half;
        SCOPED_TRACE(face);
        const TerrainTriangle& t = map().triangles[face];
        const Vec3 mid = (1.0f / 3.0f) * (t.corner[0] + t.corner[1] + t.corner[2]);
        const Vec3 probes[][2] = {
            {mid + Vec3{0, 0.3f, 0}, mid - Vec3{0, 0.3f, 0}},
            {mid + Vec3{-30.0f, 60.0f, 20.0f}, mid - Vec3{-30.0f, 60.0f, 20.0f}},
        };
        for (const auto& p : probes) {
            int32_t tri = -1;
            Vec3 hit{};
            ASSERT_EQ(terrain_query_segment(map(), p[0], p[1], &tri, &hit), 1);
            EXPECT_EQ(tri, face);
            EXPECT_NEAR(hit.y, mid.y, 1e-3f);
            EXPECT_TRUE(same_answer(map(), p[0], p[1]));
        }
    }
}

TEST_F(LargeMap, FastQueryAnswersAsThePlainOne) {
    SegmentRng rng(17);
    int mismatches = 0, hits = 0;
    for (int n = 0; n < 4000; ++n) {
        const QuerySegment s = (n % 2 == 0) ? short_step_segment(map(), rng, LARGE_MAP_HALF)
                                            : shadow_segment(map(), rng, LARGE_MAP_HALF);
        hits += terrain_query_segment(map(), s.p0, s.p1, nullptr, nullptr);
        if (!same_answer(map(), s.p0, s.p1)) ++mismatches;
    }
    for (int n = 0; n < 100; ++n) {
        const QuerySegment s = cross_octant_segment(rng, LARGE_MAP_HALF);
        if (!same_answer(map(), s.p0, s.p1)) ++mismatches;
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(hits, 1000);  // the segments meet the ground often enough to prove something
}

TEST_F(LargeMap, BoxesComeToRestOnThePlateau) {
    BoxPool pool{};
    ASSERT_EQ(box_pool_create(pool, BOX_POOL_SIZE), 1);
    for (int k = 0; k < BOX_POOL_SIZE; ++k) {
        const float x = -8.0f + 4.0f * static_cast<float>(k % 5), z = -8.0f + 4.0f * static_cast<float>(k / 5);
        ASSERT_GE(box_create(pool, x, LARGE_MAP_PLATEAU_Y + 2.0f, z, 0.3f * static_cast<float>(k), 0), 0);
    }
    for (int32_t frame = 0; frame < 300; ++frame) boxes_step(pool, map(), frame, nullptr);
    for (int k = 0; k < BOX_POOL_SIZE; ++k) {
        SCOPED_TRACE(k);
        const Box& b = pool.boxes[k];
        EXPECT_GT(b.centre.y, LARGE_MAP_PLATEAU_Y);
        EXPECT_LT(b.centre.y, LARGE_MAP_PLATEAU_Y + 1.0f);
        EXPECT_LT(b.max_speed, RESTING_SPEED);
    }
    box_pool_free(pool);
}

}  // namespace
