/*
 * Writes small .x and .bmp files into a temporary folder, loads them through terrain_load and
 * checks the tables, textures and messages that result. x_text turns vertex, face and texture
 * lists into mesh text, Load::write puts that text on disk, and the path it returns goes to the
 * loader. A terrain takes one load until it is released, so a test that wants a second successful
 * load has to unload first. Refused loads are checked from both sides: the captured stderr must
 * name the cause, and in two of the tests same_terrain compares the terrain with a copy taken
 * beforehand. The SplitPath tests need no files and work on plain strings.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "terrain/terrain.h"
#include "tests/terrain/terrain_fixture.h"

namespace {

namespace fs = std::filesystem;

using Face = std::array<int, 3>;

// A text .x file with one mesh; material i names textures[i] (no TextureFilename when empty)
// and face f uses material f % count.
std::string x_text(const std::vector<Vec3>& vertices, const std::vector<Face>& faces,
                   const std::vector<std::string>& textures) {
    std::string s = "xof 0303txt 0032\nMesh terrain {\n" + std::to_string(vertices.size()) + ";\n";
    char buf[128];
    for (size_t i = 0; i < vertices.size(); ++i) {
        // Nine significant digits bring a float back exactly, which lets tests compare loaded
        // coordinates with EXPECT_EQ. Entries are separated by a comma and the last one is closed
        // by a second semicolon, so the terminator depends on the index.
        std::snprintf(buf, sizeof buf, "%.9g;%.9g;%.9g;%s\n", vertices[i].x, vertices[i].y, vertices[i].z,
                      i + 1 < vertices.size() ? "," : ";");
        s += buf;
    }
    s += std::to_string(faces.size()) + ";\n";
    for (size_t f = 0; f < faces.size(); ++f) {
        std::snprintf(buf, sizeof buf, "3;%d,%d,%d;%s\n", faces[f][0], faces[f][1], faces[f][2],
                      f + 1 < faces.size() ? "," : ";");
        s += buf;
    }
    // With no textures the whole material list is left out, and the loader then supplies one
    // default material. A list holding an empty string is different: it writes a material that has
    // no texture name.
    if (!textures.empty()) {
        s += "MeshMaterialList {\n" + std::to_string(textures.size()) + ";\n" + std::to_string(faces.size()) + ";\n";
        // One material index per face, going round the list: with 2 faces and 3 textures the faces
        // use materials 0 and 1, and material 2 is declared but unused.
        for (size_t f = 0; f < faces.size(); ++f)
            s += std::to_string(f % textures.size()) + (f + 1 < faces.size() ? ",\n" : ";;\n");
        for (const std::string& t : textures) {
            s += "Material {\n1.0;1.0;1.0;1.0;;\n0.0;\n0.0;0.0;0.0;;\n0.0;0.0;0.0;;\n";
            // The name goes in unescaped, so a caller who wants doubled backslashes in the file
            // must pass them doubled.
            if (!t.empty()) s += "TextureFilename {\n\"" + t + "\";\n}\n";
            s += "}\n";
        }
        s += "}\n";
    }
    s += "}\n";
    return s;
}

// Compares representations, not values: 0.0f and -0.0f differ here, while a NaN equals an
// identical NaN. Sizes are compared first so memcmp stays inside both vectors, and the empty case
// skips it because data() may then be null.
template <class T>
bool same_bytes(const std::vector<T>& a, const std::vector<T>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), sizeof(T) * a.size()) == 0);
}

// Every table and field of two terrains, to the byte.
bool same_terrain(const Terrain& a, const Terrain& b) {
    // Mesh and textures are compared as pointers, so a terrain holding a reloaded mesh with equal
    // contents would still count as different. That suits the use here, where one side is a copy
    // of the other taken before a refused load.
    bool same = same_bytes(a.triangles, b.triangles) && same_bytes(a.face_normals, b.face_normals) &&
                a.triangle_count == b.triangle_count && a.mesh == b.mesh &&
                std::memcmp(a.textures, b.textures, sizeof a.textures) == 0 &&
                a.material_count == b.material_count && a.loaded == b.loaded &&
                std::memcmp(a.bin_counts, b.bin_counts, sizeof a.bin_counts) == 0 &&
                same_bytes(a.cell_mask_low, b.cell_mask_low) && same_bytes(a.cell_mask_high, b.cell_mask_high) &&
                a.grid_half_x == b.grid_half_x && a.grid_half_z == b.grid_half_z && same_bytes(a.tilt, b.tilt) &&
                same_bytes(a.azimuth, b.azimuth) && same_bytes(a.flat_triangles, b.flat_triangles) &&
                same_bytes(a.query_bounds, b.query_bounds) && same_bytes(a.cell_bits.words, b.cell_bits.words) &&
                same_bytes(a.fine_grid.entries, b.fine_grid.entries) && same_bytes(a.fine_grid.start, b.fine_grid.start);
    for (int k = 0; k < TERRAIN_BINS; ++k) same = same && same_bytes(a.bins[k], b.bins[k]);
    return same;
}

// A 2 x 2, 24-bit BMP.
std::string tiny_bmp() {
    const uint8_t header[54] = {'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 2, 0, 0, 0,
                                2,   0,   0,  0, 1, 0, 24, 0, 0, 0, 0, 0, 16, 0, 0, 0, 0x13, 0x0b, 0, 0,
                                0x13, 0x0b, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // The length is passed explicitly because the data contains zero bytes, at which a plain
    // C-string constructor would stop.
    std::string s(reinterpret_cast<const char*>(header), sizeof header);
    // BMP rows are padded to a multiple of four bytes: 2 pixels of 3 bytes make 6, padded to 8, so
    // two rows take 16 bytes.
    const uint8_t rows[16] = {255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 255, 255, 255, 255, 0, 0};
    s.append(reinterpret_cast<const char*>(rows), sizeof rows);
    return s;
}

// Gives each test its own folder on top of the terrain that TerrainTest provides. The folder name
// joins the process id and the test name, so test processes running at the same time do not share
// files.
class Load : public TerrainTest {
protected:
    void SetUp() override {
        TerrainTest::SetUp();
        dir_ = fs::temp_directory_path() /
               ("stk_terrain_" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids get reused, so a folder left by an earlier run is emptied before the test
        // writes to it.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        TerrainTest::TearDown();
        // Windows cannot walk paths beyond its 260-character limit to delete them; what the
        // overlong-path case leaves there is only a temporary folder.
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    // Writes one file under the test's folder, creating sub-folders named in the path, and returns
    // the full path for the loader. An existing file of that name is replaced. Binary mode keeps
    // image bytes and line ends unchanged on every platform.
    std::string write(const fs::path& name, const std::string& content) {
        const fs::path p = dir_ / name;
        fs::create_directories(p.parent_path());
        // The stream is a temporary, destroyed at the end of this statement, so the file is
        // flushed and closed before its path is handed out.
        std::ofstream(p, std::ios::binary) << content;
        return p.string();
    }
    fs::path dir_;
};

// Two triangles sharing the edge from vertex 0 to vertex 2. Vertex 0 is raised and has three
// different non-zero coordinates, one negative, so a scale missed on one axis shows up.
const std::vector<Vec3> QUAD = {{1, 0.5f, -2}, {0, 0, 0}, {0, 0, 1}, {1, 0, 1}};
const std::vector<Face> QUAD_FACES = {{0, 1, 2}, {0, 2, 3}};

// The split falls after the last separator of either kind, so in a/b\c.x the backslash decides and
// the directory is a/b\. Without a separator the directory is empty, and with a trailing one the
// file is empty; both count as success.
TEST(SplitPath, DirectoryKeepsItsSeparator) {
    struct Case { const char* path; const char* file; const char* dir; } cases[] = {
        {"./data/test_map0.x", "test_map0.x", "./data/"},
        {"test_map0.x", "test_map0.x", ""},
        {"C:\\maps\\a.x", "a.x", "C:\\maps\\"},
        {"a/b\\c.x", "c.x", "a/b\\"},
        {"a\\b/c.x", "c.x", "a\\b/"},
        {"data/", "", "data/"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        char file[TERRAIN_PATH_MAX], dir[TERRAIN_PATH_MAX];
        EXPECT_EQ(split_path(c.path, file, dir), 1) << c.path;
        EXPECT_STREQ(file, c.file) << c.path;
        EXPECT_STREQ(dir, c.dir) << c.path;
        // Either output may be null when the caller wants only the other part.
        EXPECT_EQ(split_path(c.path, nullptr, dir), 1);
        EXPECT_STREQ(dir, c.dir);
        EXPECT_EQ(split_path(c.path, file, nullptr), 1);
        EXPECT_STREQ(file, c.file);
    }
}

TEST(SplitPath, TooLongPartsAreCutWithinTheBufferAndReported) {
    // Guard bytes after each buffer show nothing is written past TERRAIN_PATH_MAX.
    struct Guarded {
        char text[TERRAIN_PATH_MAX];
        char guard[16];
    };
    // Both parts are well over the limit. The cases further down pin it exactly: 254 letters and
    // the slash make 255 characters, which fit with the terminator, while 255 letters and the
    // slash do not.
    const std::string long_dir = std::string(300, 'd') + "/";
    const std::string long_file = std::string(300, 'f');
    struct Case { std::string path; bool file_fits, dir_fits; } cases[] = {
        {long_dir + "a.x", true, false},
        {"data/" + long_file, false, true},
        {std::string(254, 'd') + "/a.x", true, true},   // 255 characters of directory fit exactly
        {std::string(255, 'd') + "/a.x", true, false},
    };
    for (const Case& c : cases) {
        Guarded file, dir;
        std::memset(&file, 'G', sizeof file);
        std::memset(&dir, 'G', sizeof dir);
        // Success covers only the parts asked for. With the long directory the full call returns
        // 0, yet asking for the file alone returns 1, since a.x fits.
        EXPECT_EQ(split_path(c.path.c_str(), file.text, dir.text), c.file_fits && c.dir_fits ? 1 : 0);
        EXPECT_EQ(split_path(c.path.c_str(), file.text, nullptr), c.file_fits ? 1 : 0);
        EXPECT_EQ(split_path(c.path.c_str(), nullptr, dir.text), c.dir_fits ? 1 : 0);
        EXPECT_LE(std::strlen(file.text), size_t{TERRAIN_PATH_MAX - 1});
        EXPECT_LE(std::strlen(dir.text), size_t{TERRAIN_PATH_MAX - 1});
        EXPECT_EQ(std::string(file.guard, sizeof file.guard), std::string(sizeof file.guard, 'G'));
        EXPECT_EQ(std::string(dir.guard, sizeof dir.guard), std::string(sizeof dir.guard, 'G'));
        // A directory that is cut keeps its beginning, so whatever is stored must be a prefix of
        // the path.
        EXPECT_EQ(std::string(dir.text), c.path.substr(0, std::strlen(dir.text)));
    }
}

TEST_F(Load, ScalesMeshAndTrianglesInPlace) {
    const std::string path = write("map.x", x_text(QUAD, QUAD_FACES, {}));
    ASSERT_EQ(terrain_load(terrain(), path.c_str(), 8.0f), 1);
    const Terrain& tr = terrain();
    ASSERT_NE(tr.mesh, nullptr);
    EXPECT_EQ(tr.loaded, 1);
    ASSERT_EQ(tr.triangle_count, 2);
    EXPECT_EQ(tr.material_count, 1u);  // the loader's default material

    // Goes through the index table to reach the first corner of the first face, so the check does
    // not depend on where the loader stores that vertex.
    const MeshVertex& v = tr.mesh->vertices[tr.mesh->indices[0]];
    EXPECT_EQ(v.x, 8.0f);
    EXPECT_EQ(v.y, 4.0f);
    EXPECT_EQ(v.z, -16.0f);
    // Faces in file order with their winding: triangle 1 is vertices 0, 2, 3.
    const Vec3 expect[2][3] = {{{8, 4, -16}, {0, 0, 0}, {0, 0, 8}}, {{8, 4, -16}, {0, 0, 8}, {8, 0, 8}}};
    for (int f = 0; f < 2; ++f)
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(tr.triangles[f].corner[k].x, expect[f][k].x) << f << k;
            EXPECT_EQ(tr.triangles[f].corner[k].y, expect[f][k].y) << f << k;
            EXPECT_EQ(tr.triangles[f].corner[k].z, expect[f][k].z) << f << k;
        }
    // Face normals of the scaled triangles: e1 = c1 - c0, e2 = c2 - c1, e1 x e2 made unit.
    EXPECT_NEAR(tr.face_normals[1].x, 0.0f, 1e-6f);
    // Worked for triangle 1: e1 = (-8, -4, 24) and e2 = (8, 0, 0) give e1 x e2 = (0, 192, 32). Its
    // length is 32 * sqrt(37), so y = 6 / sqrt(37) and z = 1 / sqrt(37).
    EXPECT_NEAR(tr.face_normals[1].y, 0.986394f, 1e-5f);
    EXPECT_NEAR(tr.face_normals[1].z, 0.164399f, 1e-5f);
    EXPECT_EQ(tr.origin.x, 0.0f);
    // The probe crosses triangle 1 at about y = 0.17. The unscaled quad ends at x = 1 and z = 1,
    // so a hit at x = 6, z = 7 shows that the query tables were built from scaled positions.
    EXPECT_EQ(terrain_query_segment(terrain(), {6, 5, 7}, {6, -5, 7}, nullptr, nullptr), 1);
}

TEST_F(Load, SecondLoadIsRefusedAndChangesNothing) {
    const std::string first = write("first.x", x_text(QUAD, QUAD_FACES, {}));
    // Differs from the first mesh in face count, positions and scale, so even a partly applied
    // second load would show in the comparison.
    const std::string second = write("second.x", x_text({{5, 5, 5}, {6, 5, 5}, {5, 5, 6}}, {{0, 1, 2}}, {}));
    ASSERT_EQ(terrain_load(terrain(), first.c_str(), 1.0f), 1);
    auto before = std::make_unique<Terrain>(terrain());
    EXPECT_EQ(terrain_load(terrain(), second.c_str(), 2.0f), 0);
    const TerrainTriangle one = tri({0, 0, 0}, {0, 0, 1}, {1, 0, 0});
    EXPECT_EQ(terrain_load_triangles(terrain(), &one, 1), 0);
    EXPECT_TRUE(same_terrain(*before, terrain()));
}

TEST_F(Load, SixteenOfTwentyMaterialsCount) {
    std::vector<std::string> textures;
    for (int i = 0; i < 20; ++i) textures.push_back("missing" + std::to_string(i) + ".bmp");
    std::vector<Face> faces;
    // All twenty faces use the same three vertices but a different material each. Faces whose
    // material lies past the sixteenth must still be kept, and identical faces must not be merged,
    // hence the count of 20 below.
    for (int f = 0; f < 20; ++f) faces.push_back({0, 1, 2});
    const std::string path = write("many.x", x_text(QUAD, faces, textures));
    ASSERT_EQ(terrain_load(terrain(), path.c_str(), 1.0f), 1);
    EXPECT_EQ(terrain().material_count, 16u);
    for (const Texture* t : terrain().textures) EXPECT_EQ(t, nullptr);
    EXPECT_EQ(terrain().triangle_count, 20);
}

TEST_F(Load, TexturesFromBesideTheMeshAndMissingOnesStayEmpty) {
    // The image lies in maps/ next to the mesh, so it is found only if the name is resolved
    // against the mesh's own directory.
    write("maps/ground.bmp", tiny_bmp());
    const std::string path = write("maps/map.x", x_text(QUAD, QUAD_FACES, {"ground.bmp", "nowhere.bmp", ""}));
    ASSERT_EQ(terrain_load(terrain(), path.c_str(), 1.0f), 1);
    const Terrain& tr = terrain();
    EXPECT_EQ(tr.material_count, 3u);
    EXPECT_NE(tr.textures[0], nullptr);
    EXPECT_EQ(tr.textures[1], nullptr);
    EXPECT_EQ(tr.textures[2], nullptr);
    EXPECT_EQ(tr.loaded, 1);
}

// Maps written on Windows name textures in sub-folders with '\' (doubled in text files, kept as
// written by the loader): they are found on this system too.
TEST_F(Load, BackslashFoldersInTextureNamesResolve) {
    write("maps/tex/ground.bmp", tiny_bmp());
    write("maps/tex/deep/rock.bmp", tiny_bmp());
    // Four backslashes in this source are two in the file. The loader leaves the pair as it is,
    // and the lookup has to treat it as one separator: the message checked below shows
    // tex/none.bmp with a single slash.
    const std::string path = write("maps/map.x", x_text(QUAD, QUAD_FACES,
        {"tex\\\\ground.bmp", ".\\\\tex\\\\deep\\\\rock.bmp", "tex\\\\none.bmp"}));
    testing::internal::CaptureStderr();
    ASSERT_EQ(terrain_load(terrain(), path.c_str(), 1.0f), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    const Terrain& tr = terrain();
    EXPECT_NE(tr.textures[0], nullptr) << err;
    EXPECT_NE(tr.textures[1], nullptr) << err;
    EXPECT_EQ(tr.textures[2], nullptr);
    EXPECT_NE(err.find("tex/none.bmp"), std::string::npos) << err;
}

// A texture path longer than the buffer is refused with a message naming it; the mesh still
// loads. The directory part alone can be too long as well.
TEST_F(Load, OverlongTexturePathsAreRefusedSafely) {
    // The name has 254 characters and would fit the buffer alone; joined to the test folder's path
    // it no longer does.
    const std::string long_name = std::string(250, 't') + ".bmp";
    std::string path = write("map.x", x_text(QUAD, QUAD_FACES, {long_name}));
    testing::internal::CaptureStderr();
    ASSERT_EQ(terrain_load(terrain(), path.c_str(), 1.0f), 1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(terrain().textures[0], nullptr);
    EXPECT_NE(err.find(path), std::string::npos) << err;
    EXPECT_NE(err.find(long_name), std::string::npos) << err;
    // Without this the next terrain_load would be refused because the terrain is already loaded.
    unload_terrain();

    fs::path deep;
    // Six folders of 50 characters make a directory of over 300, while each single name stays
    // short enough for the file system to accept.
    for (int i = 0; i < 6; ++i) deep /= std::string(50, char('a' + i));
    path = write(deep / "map.x", x_text(QUAD, QUAD_FACES, {"ground.bmp"}));
    // Makes sure the set-up really goes over the limit; with a shorter path the case would prove
    // nothing.
    ASSERT_GT(path.size(), size_t{TERRAIN_PATH_MAX});
    testing::internal::CaptureStderr();
    ASSERT_EQ(terrain_load(terrain(), path.c_str(), 1.0f), 1);
    err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(terrain().textures[0], nullptr);
    EXPECT_NE(err.find(path), std::string::npos) << err;
    EXPECT_NE(err.find("ground.bmp"), std::string::npos) << err;
}

// A mesh beyond what 16-bit indices name (65 536 vertices), or with more faces than a surface
// of that many vertices has, is refused, not cut: the terrain stays unloaded with its tables as
// they were.
TEST_F(Load, MeshesBeyondSixteenBitIndicesAreRefused) {
    // Loads and releases one triangle first, so the refusals are tried on a terrain that has
    // already been used.
    const TerrainTriangle first = tri({0, 0, 0}, {0, 0, 1}, {1, 0, 0});
    ASSERT_EQ(terrain_load_triangles(terrain(), &first, 1), 1);
    terrain_release(terrain());
    struct Case {
        const char* name;
        int vertices;  // a strip along x: vertices 2i and 2i + 1 at x = i
        int faces;     // the strip's faces, then faces over its first three vertices
        const char* cause;
    };
    // Each case breaks one limit and stays far below the other: 65 536 vertices with 4 faces, then
    // 4 vertices with 131 071 faces. The cause text thus shows which check refused the mesh.
    const Case cases[] = {
        {"vertices", TERRAIN_MAX_VERTICES + 1, 4, "65536"},
        {"faces", 4, TERRAIN_MAX_TRIANGLES + 1, "131071 faces"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Vec3> vertices;
        for (int i = 0; i < c.vertices; ++i)
            vertices.push_back({static_cast<float>(i / 2), 0, static_cast<float>(i % 2)});
        std::vector<Face> faces;
        for (int f = 0; f < c.faces; ++f) faces.push_back({0, 1, 2});
        const std::string path = write(std::string(c.name) + ".x", x_text(vertices, faces, {}));
        auto before = std::make_unique<Terrain>(terrain());
        testing::internal::CaptureStderr();
        EXPECT_EQ(terrain_load(terrain(), path.c_str(), 1.0f), 0);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(path), std::string::npos) << err;
        EXPECT_NE(err.find(c.cause), std::string::npos) << err;
        EXPECT_TRUE(same_terrain(*before, terrain()));
    }

    // The same face limit holds for triangles passed directly. One too many is refused and leaves
    // the terrain unloaded, so the following call with exactly TERRAIN_MAX_TRIANGLES can succeed
    // on it.
    std::vector<TerrainTriangle> tris(TERRAIN_MAX_TRIANGLES + 1, tri({0, 0, 0}, {0, 0, 1}, {1, 0, 0}));
    EXPECT_EQ(terrain_load_triangles(terrain(), tris.data(), static_cast<int>(tris.size())), 0);
    EXPECT_EQ(terrain().loaded, 0);
    EXPECT_EQ(terrain_load_triangles(terrain(), tris.data(), TERRAIN_MAX_TRIANGLES), 1);
    EXPECT_EQ(terrain().triangle_count, TERRAIN_MAX_TRIANGLES);
}

TEST_F(Load, BadFilesLeaveTheSlotUnloaded) {
    const std::string quad = write("quad.x", x_text(QUAD, QUAD_FACES, {}));
    const std::string missing = (dir_ / "missing.x").string();
    const std::string garbage = write("garbage.x", "this is not a mesh");
    const TerrainTriangle nan_tri = tri({0, NAN, 0}, {0, 0, 1}, {1, 0, 0});
    testing::internal::CaptureStderr();
    EXPECT_EQ(terrain_load(terrain(), missing.c_str(), 1.0f), 0);
    EXPECT_EQ(terrain_load(terrain(), garbage.c_str(), 1.0f), 0);
    // An infinite scale turns the quad's zero coordinates into NaN and the others into infinities.
    EXPECT_EQ(terrain_load(terrain(), quad.c_str(), INFINITY), 0);  // positions not finite once scaled
    // The scale itself is a finite float, but vertex 0 has z = -2 and -6e38 overflows to minus
    // infinity.
    EXPECT_EQ(terrain_load(terrain(), quad.c_str(), 3e38f), 0);
    // Here the products stay finite, at most 2e6 in size, so it is the coordinate range that
    // refuses the mesh.
    EXPECT_EQ(terrain_load(terrain(), quad.c_str(), 1e6f), 0);       // beyond +-TERRAIN_MAX_COORD
    EXPECT_EQ(terrain_load(terrain(), nullptr, 1.0f), 0);
    EXPECT_EQ(terrain_load_triangles(terrain(), &nan_tri, 1), 0);
    EXPECT_EQ(terrain_load_triangles(terrain(), nullptr, 3), 0);
    EXPECT_EQ(terrain_load_triangles(terrain(), &nan_tri, -1), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(missing), std::string::npos) << err;
    EXPECT_NE(err.find(garbage), std::string::npos) << err;
    EXPECT_NE(err.find("not finite or lies beyond"), std::string::npos) << err;
    const Terrain& tr = terrain();
    EXPECT_EQ(tr.loaded, 0);
    EXPECT_EQ(tr.mesh, nullptr);
    // This segment would cross the quad's first triangle at y = 0.1, so a result of 0 shows that
    // no refused load left triangles to be found.
    EXPECT_EQ(terrain_query_segment(terrain(), {0.2f, 1, 0.2f}, {0.2f, -1, 0.2f}, nullptr, nullptr), 0);
    // After all that a good file still loads.
    EXPECT_EQ(terrain_load(terrain(), quad.c_str(), 1.0f), 1);
}

}  // namespace
