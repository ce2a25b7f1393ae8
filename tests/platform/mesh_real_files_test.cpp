// The loader on third-party .x files of Debian's assimp-testmodels package, read in place.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/mesh/mesh.h"

namespace {

namespace fs = std::filesystem;

const fs::path MODELS = "/usr/share/assimp/models";

struct MeshDeleter {
    void operator()(Mesh* m) const { mesh_release(m); }
};
using MeshPtr = std::unique_ptr<Mesh, MeshDeleter>;

MeshPtr load(const fs::path& p, std::string* error = nullptr) { return MeshPtr(mesh_load_x(p.string().c_str(), error)); }

// Counts as the files declare them: the sum of each Mesh's nVertices, its faces (all of these
// are triangles) and its MeshMaterialList's nMaterials (a file without a list: the one default).
// None of these files uses a position with two different normals, so no vertex is added.
// The text files were read directly; fromtruespace_bin32.x (no text twin) was decoded token by
// token with a separate script (its INTEGER_LIST / FLOAT_LIST counts: 4132 vertices, 12396
// floats, 6656 faces of 3); the binary and compressed cubes are twins of test_cube_text.x.
struct RealFile {
    const char* name;
    const char* encoding;
    size_t vertices;
    size_t triangles;
    size_t materials;
};

const RealFile REAL_FILES[] = {
    {"BCN_Epileptic.X", "txt", 1170 + 1196 + 648, 1966 + 2036 + 1124, 1},  // three meshes, no materials
    {"Testwuson.X", "txt", 3205, 3732, 1},                                  // no material list
    {"anim_test.x", "txt", 1720, 840, 1},                                   // skinned; skin data skipped
    {"fromtruespace_bin32.x", "bin 0302", 4132, 6656, 1},
    {"kwxport_test_cubewithvcolors.x", "txt", 24, 12, 3},
    {"test.x", "txt", 24, 12, 1},
    {"TestFormatDetection", "txt", 24, 12, 1},  // test.x under a name without extension
    {"test_cube_text.x", "txt", 24, 12, 1},
    {"test_cube_binary.x", "bin", 24, 12, 1},
    {"test_cube_compressed.x", "bzip", 24, 12, 1},
};

class RealFiles : public testing::Test {
protected:
    void SetUp() override {
        if (!fs::is_directory(MODELS / "X")) GTEST_SKIP() << MODELS / "X" << " absent (package assimp-testmodels)";
    }
};

TEST_F(RealFiles, LoadWithTheCountsTheyDeclare) {
    for (const RealFile& f : REAL_FILES) {
        SCOPED_TRACE(f.name);
        std::string error;
        MeshPtr m = load(MODELS / "X" / f.name, &error);
        ASSERT_TRUE(m) << error;
        EXPECT_EQ(m->vertices.size(), f.vertices);
        EXPECT_EQ(m->face_material.size(), f.triangles);
        EXPECT_EQ(m->indices.size(), 3 * f.triangles);
        EXPECT_EQ(m->materials.size(), f.materials);
        size_t in_subsets = 0;
        for (uint32_t s : m->subset_size) in_subsets += s;
        EXPECT_EQ(in_subsets, f.triangles);
        for (uint16_t i : m->indices) ASSERT_LT(i, m->vertices.size());
    }
}

TEST_F(RealFiles, EveryXFileOfTheFolderIsInTheTable) {
    for (const auto& entry : fs::directory_iterator(MODELS / "X")) {
        std::string ext = entry.path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
        if (ext != ".x") continue;
        const std::string name = entry.path().filename().string();
        const bool listed = std::any_of(std::begin(REAL_FILES), std::end(REAL_FILES),
                                        [&](const RealFile& f) { return name == f.name; });
        EXPECT_TRUE(listed) << name << " is new: add it to the table";
    }
}

TEST_F(RealFiles, CubeEncodingsGiveTheSameMesh) {
    MeshPtr text = load(MODELS / "X" / "test_cube_text.x");
    ASSERT_TRUE(text);
    for (const char* twin : {"test_cube_binary.x", "test_cube_compressed.x"}) {
        SCOPED_TRACE(twin);
        MeshPtr m = load(MODELS / "X" / twin);
        ASSERT_TRUE(m);
        ASSERT_EQ(m->vertices.size(), text->vertices.size());
        EXPECT_EQ(0, std::memcmp(m->vertices.data(), text->vertices.data(), m->vertices.size() * sizeof(MeshVertex)));
        EXPECT_EQ(m->indices, text->indices);
        EXPECT_EQ(m->materials[0].power, text->materials[0].power);
    }
    // The Root frame turns z up into y up: the file's (-1, -1, 1) lands at (-1, 1, -1).
    EXPECT_EQ(text->vertices[0].x, -1.0f);
    EXPECT_EQ(text->vertices[0].y, 1.0f);
    EXPECT_EQ(text->vertices[0].z, -1.0f);
    EXPECT_NEAR(text->materials[0].diffuse.r, 0.639216f, 1e-6f);
}

TEST_F(RealFiles, MaterialsKeepTheirTextureNames) {
    MeshPtr m = load(MODELS / "X" / "kwxport_test_cubewithvcolors.x");
    ASSERT_TRUE(m);
    ASSERT_EQ(m->materials.size(), 3u);
    EXPECT_EQ(m->materials[1].texture_file, "C:\\\\code\\\\sourceforge\\\\kwxport\\\\trunkMerged\\\\test\\\\data\\\\top.tga");
    EXPECT_FLOAT_EQ(m->materials[2].power, 57.0f);
    EXPECT_EQ(m->subset_size, (std::vector<uint32_t>{2, 2, 8}));
    MeshPtr t = load(MODELS / "X" / "test.x");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->materials[0].texture_file, ".\\\\test.png");  // spelled TextureFileName there
}

TEST_F(RealFiles, BrokenOnesAreRefused) {
    struct Case {
        fs::path path;
        const char* message;
    } cases[] = {
        {MODELS / "invalid" / "empty.x", "empty file"},
        // A damaged copy of the compressed cube: its chunk inflates short of what it declares.
        {MODELS / "X" / "OV_GetNextToken", "inflates to 2797 bytes, not the 2800 it declares"},
    };
    for (const Case& c : cases) {
        if (!fs::exists(c.path)) continue;
        std::string error;
        testing::internal::CaptureStderr();
        MeshPtr m = load(c.path, &error);
        testing::internal::GetCapturedStderr();
        EXPECT_FALSE(m);
        EXPECT_EQ(error.rfind(c.path.string() + ": ", 0), 0u) << error;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

}  // namespace
