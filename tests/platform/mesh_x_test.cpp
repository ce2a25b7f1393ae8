/*
 * Hands small .x models, built in memory as text, binary tokens or compressed chunks, to the mesh
 * loader and checks the vertices, indices, materials and subsets that come back. Loaded meshes are
 * held in MeshPtr, so each is released when its test ends. The text tests compare with numbers
 * worked out by hand, and the encoding tests take the text form as the reference for the others.
 * The broken-input tests expect an empty pointer and a single line of error, with stderr captured
 * around the load because the loader prints that line too.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/mesh/mesh.h"
#include "tests/platform/x_encoder.h"

namespace {

// mesh_release takes the pointer by reference and empties it, so the deleter passes its own
// by-value parameter, which gives the call a variable to clear.
struct MeshDeleter {
    void operator()(Mesh* m) const { mesh_release(m); }
};
using MeshPtr = std::unique_ptr<Mesh, MeshDeleter>;

MeshPtr load(const std::vector<uint8_t>& bytes, std::string* error = nullptr, const char* name = "sample.x") {
    return MeshPtr(mesh_load_x_memory(bytes.data(), bytes.size(), name, error));
}

// The header is the 16-byte signature plus a line break, so the body starts on the second line as
// the loader counts them. A failed load is reported with EXPECT because gtest's ASSERT macros
// cannot be used in a function that returns a value; callers therefore repeat ASSERT_TRUE before
// they touch the mesh.
MeshPtr load_text(const std::string& body) {
    std::string error;
    MeshPtr m = load(to_bytes("xof 0303txt 0032\n" + body), &error);
    EXPECT_TRUE(m) << error;
    return m;
}

std::vector<uint16_t> idx(std::initializer_list<int> v) { return std::vector<uint16_t>(v.begin(), v.end()); }

void expect_vertex(const MeshVertex& v, float x, float y, float z, float nx, float ny, float nz) {
    EXPECT_NEAR(v.x, x, 1e-5f);
    EXPECT_NEAR(v.y, y, 1e-5f);
    EXPECT_NEAR(v.z, z, 1e-5f);
    EXPECT_NEAR(v.nx, nx, 1e-5f);
    EXPECT_NEAR(v.ny, ny, 1e-5f);
    EXPECT_NEAR(v.nz, nz, 1e-5f);
}

// Colours are compared by their bytes, which is stricter than comparing values: 0.0 and -0.0 count
// as different. Index k in a failure message means 0 diffuse, 1 specular, 2 emissive.
void expect_same_material(const MeshMaterial& a, const MeshMaterial& b) {
    const MeshColour* ca[] = {&a.diffuse, &a.specular, &a.emissive};
    const MeshColour* cb[] = {&b.diffuse, &b.specular, &b.emissive};
    for (int k = 0; k < 3; ++k) EXPECT_EQ(0, std::memcmp(ca[k], cb[k], sizeof(MeshColour))) << "colour " << k;
    EXPECT_EQ(a.power, b.power);
    EXPECT_EQ(a.texture_file, b.texture_file);
}

// The size checks come first because memcmp reads a.vertices.size() vertices from both meshes, and
// the material loop indexes b by a's count. A failed ASSERT leaves this helper but not the calling
// test. The subset tables are not compared.
void expect_same_mesh(const Mesh& a, const Mesh& b) {
    ASSERT_EQ(a.vertices.size(), b.vertices.size());
    EXPECT_EQ(0, std::memcmp(a.vertices.data(), b.vertices.data(), a.vertices.size() * sizeof(MeshVertex)));
    EXPECT_EQ(a.indices, b.indices);
    EXPECT_EQ(a.face_material, b.face_material);
    ASSERT_EQ(a.materials.size(), b.materials.size());
    for (size_t i = 0; i < a.materials.size(); ++i) expect_same_material(a.materials[i], b.materials[i]);
}

// A polygon of n corners becomes n - 2 triangles that share its first corner: 0,1,2,3 gives
// (0,1,2) and (0,2,3), and the pentagon gives three triangles from corner 4. The quad has material
// 1 and the pentagon material 0, so the pentagon's triangles come first in the result although the
// quad is first in the file.
TEST(MeshText, PolygonsAreFannedAndKeepTheirFacesMaterial) {
    MeshPtr m = load_text(R"(
Mesh fan {
 9;
 0;0;0;, 1;0;0;, 1;1;0;, 0;1;0;,
 0;0;1;, 1;0;1;, 2;1;1;, 1;2;1;, 0;1;1;;
 2;
 4;0,1,2,3;,
 5;4,5,6,7,8;;
 MeshMaterialList {
  2; 2; 1, 0;;
  Material red { 1;0;0;1;; 5; 0.5;0.5;0.5;; 0;0;0;; }
  Material { 0;1;0;0.5;; 1; 0;0;0;; 0.25;0;0;; TextureFilename { "grass.bmp"; } }
 }
})");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->vertices.size(), 9u);
    // Fanned per face, then ordered by material with file order kept within a material.
    EXPECT_EQ(m->indices, idx({4, 5, 6, 4, 6, 7, 4, 7, 8, 0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(m->face_material, (std::vector<uint32_t>{0, 0, 0, 1, 1}));
    ASSERT_EQ(m->materials.size(), 2u);
    EXPECT_EQ(m->materials[0].diffuse.r, 1.0f);
    EXPECT_EQ(m->materials[0].power, 5.0f);
    EXPECT_EQ(m->materials[0].specular.g, 0.5f);
    // The file gives specular three numbers without alpha; the loader fills in 1.
    EXPECT_EQ(m->materials[0].specular.a, 1.0f);
    EXPECT_EQ(m->materials[0].texture_file, "");
    EXPECT_EQ(m->materials[1].diffuse.a, 0.5f);
    EXPECT_EQ(m->materials[1].emissive.r, 0.25f);
    EXPECT_EQ(m->materials[1].texture_file, "grass.bmp");
    // Subsets are contiguous runs of the sorted triangles.
    EXPECT_EQ(m->subset_first, (std::vector<uint32_t>{0, 3}));
    EXPECT_EQ(m->subset_size, (std::vector<uint32_t>{3, 2}));
    EXPECT_EQ(m->subset_triangles, (std::vector<uint32_t>{0, 1, 2, 3, 4}));
}

// A vertex holds one normal, so a position used with another normal needs a second vertex. Face 1
// pairs positions 0, 2, 3 with normals 1, 2, 0: positions 0 and 2 already carry normal 0 from face
// 0 and are copied, while position 3 is new and keeps its own slot, giving 4,5,3. Face 2 asks for
// the same two pairs and for position 1 with normal 0, giving 4,5,1.
TEST(MeshText, PositionWithSeveralNormalsIsCopiedAfterTheOriginals) {
    MeshPtr m = load_text(R"(
Mesh quad {
 4; 0;0;0;, 1;0;0;, 1;1;0;, 0;1;0;;
 3; 3;0,1,2;, 3;0,2,3;, 3;0,2,1;;
 MeshNormals {
  3; 0;0;2;, 0;3;4;, 0;0;-1;;
  3; 3;0,0,0;, 3;1,2,0;, 3;1,2,0;;
 }
 MeshTextureCoords { 4; 0;0;, 1;0;, 1;1;, 0;1;; }
})");
    ASSERT_TRUE(m);
    ASSERT_EQ(m->vertices.size(), 6u);
    // Face 1 meets positions 0 and 2 with new normals: copies 4 and 5. Face 2 reuses them.
    EXPECT_EQ(m->indices, idx({0, 1, 2, 4, 5, 3, 4, 5, 1}));
    expect_vertex(m->vertices[0], 0, 0, 0, 0, 0, 1);
    expect_vertex(m->vertices[3], 0, 1, 0, 0, 0, 1);
    expect_vertex(m->vertices[4], 0, 0, 0, 0, 0.6f, 0.8f);
    expect_vertex(m->vertices[5], 1, 1, 0, 0, 0, -1);
    EXPECT_EQ(m->vertices[5].u, 1.0f);  // a copy keeps its position's texture coordinates
    EXPECT_EQ(m->vertices[5].v, 1.0f);
    EXPECT_EQ(m->vertices[3].u, 0.0f);
    EXPECT_EQ(m->vertices[3].v, 1.0f);
}

// Points are row vectors, with the shift in the matrix's last row. The first point (1,0,0) goes
// through inner to (0,1,0) + (0,5,0) = (0,6,0), then through outer to (0,12,0) + (10,0,0) =
// (10,12,0). inner's matrix stands after its mesh in the text and still applies to it.
TEST(MeshText, FrameTransformsAccumulateDownTheHierarchy) {
    MeshPtr m = load_text(R"(
Frame outer {
 FrameTransformMatrix { 2,0,0,0, 0,2,0,0, 0,0,2,0, 10,0,0,1;; }
 Frame inner {
  Mesh turned {
   3; 1;0;0;, 0;1;0;, 0;0;1;; 1; 3;0,1,2;;
   MeshNormals { 1; 3;0;0;; 1; 3;0,0,0;; }
  }
  FrameTransformMatrix { 0,1,0,0, -1,0,0,0, 0,0,1,0, 0,5,0,1;; }
 }
 Mesh direct { 3; 1;0;0;, 0;1;0;, 0;0;1;; 1; 3;0,1,2;; }
}
Mesh top { 3; 7.1;8;9;, 0;0;0;, 1;1;1;; 1; 3;0,1,2;; }
)");
    ASSERT_TRUE(m);
    ASSERT_EQ(m->vertices.size(), 9u);
    // inner's matrix applies first (rotation about z, then +5 in y), then outer's scale and shift;
    // the normal is rotated and made unit again after the scale.
    expect_vertex(m->vertices[0], 10, 12, 0, 0, 1, 0);
    expect_vertex(m->vertices[1], 8, 10, 0, 0, 1, 0);
    expect_vertex(m->vertices[2], 10, 10, 2, 0, 1, 0);
    // The mesh directly in outer gets just outer's matrix: 2 * 1 + 10 = 12. It has no MeshNormals,
    // so its normals stay zero.
    expect_vertex(m->vertices[3], 12, 0, 0, 0, 0, 0);
    expect_vertex(m->vertices[4], 10, 2, 0, 0, 0, 0);
    expect_vertex(m->vertices[5], 10, 0, 2, 0, 0, 0);
    EXPECT_EQ(m->vertices[6].x, 7.1f);  // outside any frame: untouched, bit for bit
    EXPECT_EQ(m->indices, idx({0, 1, 2, 3, 4, 5, 6, 7, 8}));
    ASSERT_EQ(m->materials.size(), 1u);
    EXPECT_EQ(m->face_material, (std::vector<uint32_t>{0, 0, 0}));
}

// A frame named inside another frame is placed through that frame alone, and the name in the
// AnimationSet places nothing. That leaves two copies of three vertices; placing right at the top
// level too would give nine.
TEST(MeshText, MeshNamedByFramesIsPlacedByEachOfThem) {
    MeshPtr m = load_text(R"(
Mesh shared { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }
Frame left { FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, -5,0,0,1;; } { shared } }
Frame right { FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 5,0,0,1;; } { shared } }
Frame up { FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,7,0,1;; } { right } }
AnimationSet { Animation { { left } } }
)");
    ASSERT_TRUE(m);
    // left, then right inside up (not right again at the top level); never the bare mesh.
    ASSERT_EQ(m->vertices.size(), 6u);
    EXPECT_EQ(m->vertices[1].x, -4.0f);
    EXPECT_EQ(m->vertices[4].x, 6.0f);
    EXPECT_EQ(m->vertices[4].y, 7.0f);
    EXPECT_EQ(m->indices, idx({0, 1, 2, 3, 4, 5}));
}

// Vertex and material numbers in the file count from zero in each mesh, so mesh b is shifted by
// a's 3 vertices and 1 material. Its face 0 has local material 1, which becomes 2, and its face 1
// has local material 0, which becomes 1; sorting by material therefore puts 3,5,6 before 3,4,5.
TEST(MeshText, MaterialsByReferenceAreOffsetPerMesh) {
    MeshPtr m = load_text(R"(
Material shiny { 1;1;1;1;; 20; 1;1;1;; 0;0;0;; }
Mesh a {
 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;;
 MeshMaterialList { 1; 1; 0;; { shiny } }
}
Mesh b {
 4; 0;0;0;, 1;0;0;, 1;1;0;, 0;1;0;; 2; 3;0,1,2;, 3;0,2,3;;
 MeshMaterialList { 2; 2; 1, 0;; Material dull { 0.5;0.5;0.5;1;; 1; 0;0;0;; 0;0;0;; } {shiny} }
}
)");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->indices, idx({0, 1, 2, 3, 5, 6, 3, 4, 5}));
    EXPECT_EQ(m->face_material, (std::vector<uint32_t>{0, 1, 2}));
    ASSERT_EQ(m->materials.size(), 3u);
    EXPECT_EQ(m->materials[0].power, 20.0f);
    EXPECT_EQ(m->materials[1].power, 1.0f);
    EXPECT_EQ(m->materials[2].power, 20.0f);
    EXPECT_EQ(m->subset_triangles, (std::vector<uint32_t>{0, 1, 2}));
}

// The default takes one slot, here 0, when the first mesh without a list needs it, and plain2 uses
// it again. The materials of listed become 1 and 2. Its single face index 1 stands for both faces,
// so the triangle and the split quad give three triangles of material 2.
TEST(MeshText, MeshesWithoutMaterialsShareOneDefaultAndOneIndexCoversAllFaces) {
    MeshPtr m = load_text(R"(
Mesh plain { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }
Mesh listed {
 4; 0;0;0;, 1;0;0;, 1;1;0;, 0;1;0;; 2; 3;0,1,2;, 4;0,1,2,3;;
 MeshMaterialList { 2; 1; 1;;
  Material { 0;0;1;1;; 0; 0;0;0;; 0;0;0;; }
  Material { 1;0;0;1;; 0; 0;0;0;; 0;0;0;; } }
}
Mesh plain2 { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }
)");
    ASSERT_TRUE(m);
    ASSERT_EQ(m->materials.size(), 3u);
    expect_same_material(m->materials[0], mesh_default_material());
    EXPECT_EQ(m->materials[0].diffuse.r, 1.0f);
    EXPECT_EQ(m->materials[0].diffuse.a, 1.0f);
    EXPECT_EQ(m->materials[2].diffuse.r, 1.0f);
    EXPECT_EQ(m->face_material, (std::vector<uint32_t>{0, 0, 2, 2, 2}));
    // Material 1 is used by no face, yet it keeps an empty subset, so subset numbers still match
    // material numbers.
    EXPECT_EQ(m->subset_size, (std::vector<uint32_t>{2, 0, 3}));
}

TEST(MeshText, ToleratesExporterHabits) {
    // Comments, templates, a header object, GUIDs, doubled and mixed separators, number forms,
    // unknown and skipped objects, identifier case, names starting with digits, and comment
    // characters inside a string.
    MeshPtr m = load_text(R"(# a comment
// another
template Vector { <3d82ab5e-62da-11cf-ab39-0020af71e433> FLOAT x; FLOAT y; FLOAT z; }
template Mesh { <3D82AB44-62DA-11CF-AB39-0020AF71E433> DWORD nVertices; array Vector vertices[nVertices]; [...] }
Header { 1; 0; 1; }
Frame 3DS-root.001 {
 Mesh 1stMesh {  <3D82AB44-62DA-11CF-AB39-0020AF71E433>
  3;
  +1;0;0.;,,
  .5;1e0;-.5;;,
  0;0;1 ;;;
  1;
  3;0,1,2;,;
  SomethingNew { 1; 2; Inner { "x"; } }
  VertexDuplicationIndices { 3; 3; 0, 1, 2; }
  MeshMaterialList { 1; 1; 0;;
   Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; texturefilename { "a//b#c.bmp"; } }
  }
 }
}
AnimationSet { Animation { { 3DS-root.001 } AnimationKey { 0; 1; 0; 4; 1; 0; 0; 0;;; } } }
)");
    ASSERT_TRUE(m);
    ASSERT_EQ(m->vertices.size(), 3u);
    expect_vertex(m->vertices[0], 1, 0, 0, 0, 0, 0);
    expect_vertex(m->vertices[1], 0.5f, 1, -0.5f, 0, 0, 0);
    EXPECT_EQ(m->indices, idx({0, 1, 2}));
    // The lower-case keyword is accepted, and the quoted // and # do not start a comment, which
    // would have cut the name to a.
    EXPECT_EQ(m->materials.at(0).texture_file, "a//b#c.bmp");
}

// The same model in text and built token by token in binary; compressed forms of both.
const char* const TWIN_TEXT = R"(xof 0303txt 0032
template Foo { <11111111-2222-3333-4444-555555555555> DWORD count; array FLOAT values[count]; [...] }
Material m0 { 0.1;0.2;0.3;1;; 7.5; 0.1;0.1;0.1;; 0;0;0.7;; TextureFilename { "t.bmp"; } }
Frame f {
 FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0.5,0.25,0,1;; }
 Mesh m {
  4; 0.1;0;0;, 1;0;0.3;, 1;1;0;, 0;1;0.7;;
  2; 3;0,1,2;, 4;0,1,2,3;;
  MeshNormals { 2; 0;0;1;, 0;1;0.3;; 2; 3;0,0,0;, 4;1,1,0,0;; }
  MeshTextureCoords { 4; 0;0;, 1;0;, 1;1;, 0.3;1;; }
  MeshMaterialList { 1; 1; 0;; { m0 } }
 }
}
)";

// binary_sample_mesh (x_encoder) is this model token by token.
TEST(MeshEncodings, BinaryAndCompressedMatchTheTextTwin) {
    MeshPtr text = load(to_bytes(TWIN_TEXT));
    ASSERT_TRUE(text);
    ASSERT_EQ(text->vertices.size(), 6u);  // two positions meet a second normal
    EXPECT_EQ(text->vertices[0].x, 0.1f + 0.5f);
    EXPECT_EQ(text->materials.at(0).texture_file, "t.bmp");
    EXPECT_EQ(text->materials.at(0).emissive.b, 0.7f);

    // With chunks of 61 or 37 bytes, a number, name or token can begin in one chunk and end in the
    // next. The 64-bit forms must give the same bytes in the mesh as the text, so values like 0.1
    // have to come out as the same float from a double.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"binary, 32-bit floats", binary_sample_mesh(false)},
        {"binary, 64-bit floats", binary_sample_mesh(true)},
        {"compressed text, small chunks", x_compress(to_bytes(TWIN_TEXT), 61)},
        {"compressed binary, small chunks", x_compress(binary_sample_mesh(false), 37)},
        {"compressed binary 64, one chunk", x_compress(binary_sample_mesh(true), 32768)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        MeshPtr m = load(c.bytes, &error);
        ASSERT_TRUE(m) << error;
        expect_same_mesh(*text, *m);
    }
}

TEST(MeshEncodings, FullSizeChunksCarryTheirHistory) {
    // Over 64 KiB of text, so full 32 KiB chunks whose deflate data refers back into earlier chunks.
    std::string text = "xof 0303txt 0032\nMesh big {\n 3000;\n";
    for (int i = 0; i < 3000; ++i)
        text += " " + std::to_string(i % 7) + ".125;" + std::to_string(i) + ".5;" + std::to_string(i % 13) + ";" +
                (i == 2999 ? ";\n" : ",\n");
    text += " 2999;\n";
    // A fan around vertex 0. The first triangle is 0,0,1, which has no area; the loader keeps it,
    // so the expected count is the full 2999. The last one ends with 2998, 2999, the highest
    // vertex there is.
    for (int i = 0; i < 2999; ++i) text += " 3;0," + std::to_string(i) + "," + std::to_string(i + 1) + (i == 2998 ? ";;\n" : ";,\n");
    text += "}\n";
    ASSERT_GT(text.size(), 65536u);
    MeshPtr plain = load(to_bytes(text));
    std::string error;
    MeshPtr packed = load(x_compress(to_bytes(text), 32768), &error);
    ASSERT_TRUE(plain);
    ASSERT_TRUE(packed) << error;
    EXPECT_EQ(plain->vertices.size(), 3000u);
    EXPECT_EQ(plain->face_material.size(), 2999u);
    expect_same_mesh(*plain, *packed);
}

// ---- broken input: one line naming the file and the problem, no mesh ----

std::vector<uint8_t> with_header(const char* body) { return to_bytes(std::string("xof 0303txt 0032\n") + body); }

// Builds a mesh of n vertices and one triangle of the first three, so that with n above the limit
// the vertex count is what gets refused. The caller passes 65536, one more than 65535.
std::string many_vertices(int n) {
    std::string s = "Mesh big { " + std::to_string(n) + ";\n";
    for (int i = 0; i < n; ++i) s += "0;0;0;,";
    return s + ";\n1; 3;0,1,2;; }";
}

std::string nested(int depth) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += "Frame {\n";
    for (int i = 0; i < depth; ++i) s += "}\n";
    return s;
}

// Each frame names the one before it: a chain deeper than any nesting in the text.
std::string frame_chain(int length) {
    // f0 holds the mesh and each later frame names the one before it, which must come first
    // because a reference to a later object is refused. A length of 5000 is far past the 128
    // levels accepted, though the braces go just two deep.
    std::string s = "Mesh m { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }\nFrame f0 { { m } }\n";
    for (int i = 1; i < length; ++i)
        s += "Frame f" + std::to_string(i) + " { { f" + std::to_string(i - 1) + " } }\n";
    return s;
}

// Works on its own copy and keeps the length, so calls can be nested and the shared original stays
// as it was. at() throws when an offset lies past the end, so a wrong offset fails the test
// instead of writing outside the vector.
std::vector<uint8_t> patched(std::vector<uint8_t> bytes, size_t at, std::vector<uint8_t> replacement) {
    for (size_t i = 0; i < replacement.size(); ++i) bytes.at(at + i) = replacement[i];
    return bytes;
}

// The text fits in one chunk, so the offsets used below are fixed: after the 16-byte header come
// the declared total at 16 (4 bytes), the chunk's inflated size at 20 and packed size at 22 (2
// bytes each), 'CK' at 24 and the deflate data from 26, numbers low byte first.
std::vector<uint8_t> small_compressed() {
    return x_compress(with_header("Mesh m { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }\n"), 32768);
}

// One refused input. what labels a failure, and message is a fragment to be found in the error, so
// it may leave out the name prefix and other details.
struct BrokenCase {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* message;
};

std::vector<BrokenCase> broken_cases() {
    // The Mesh is left open here: cases append a child object and the closing brace.
    const char* tri = "Mesh m { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;;\n";
    const std::vector<uint8_t> packed = small_compressed();
    // The two inflate cases change the sizes at 20 and 16 together, because a chunk size that
    // disagrees with the total could be refused for that instead. In the binary cases, offsets in
    // messages count the 16-byte header: token 99 sits at 28, after a name token of 2 + 4 + 4
    // bytes and a brace token of 2.
    return {
        {"empty file", {}, "empty file"},
        {"short header", to_bytes("xof 0303tx"), "header shorter than 16 bytes"},
        {"wrong signature", to_bytes("xop 0303txt 0032\nMesh {}"), "no 'xof ' signature"},
        {"unknown version", to_bytes("xof 0201txt 0032\n"), "unsupported .x version '0201'"},
        {"unknown format", to_bytes("xof 0303zip 0032\n"), "unknown .x format 'zip '"},
        {"unknown float size", to_bytes("xof 0303txt 0016\n"), "unsupported float size '0016'"},
        {"no meshes", with_header("Frame f { }\n"), "no triangles"},
        {"truncated object", with_header("Mesh m { 3; 0;0;0;, 1;0;0;,"), "line 2: 'Mesh m' object is not closed"},
        {"vertex count beyond data", with_header("Mesh m {\n 100; 0;0;0;, 1;0;0;;\n 0;; }"),
         "vertex count is 100 but only"},
        {"face count beyond data", with_header("Mesh m { 3; 0;0;0;, 1;0;0;, 0;1;0;;\n 4000000000; 3;0,1,2;; }"),
         "face count is 4000000000"},
        {"face index count beyond data", with_header("Mesh m { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 70000;0,1,2;; }"),
         "face index count is 70000"},
        {"face of two indices", with_header("Mesh m { 3; 0;0;0;, 1;0;0;, 0;1;0;;\n 1; 2;0,1;; }"),
         "face 0 has 2 indices; at least 3 needed"},
        {"face index out of range", with_header("Mesh m { 3; 0;0;0;, 1;0;0;, 0;1;0;;\n 1;\n 3;0,7,2;; }"),
         "line 4: 'Mesh m': face 0 uses vertex 7 of 3"},
        {"count is a fraction", with_header("Mesh m { 2.5; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }"),
         "vertex count is not a whole number"},
        {"number that is not one", with_header("Mesh m { 3; 0;0;0;, 1;0;0;, 0;1.2.3;0;; 1; 3;0,1,2;; }"),
         "'1.2.3' is not a number"},
        {"word among numbers", with_header("Mesh m { 3; 0;0;0;, 1;0;0;, 0;nan;0;; 1; 3;0,1,2;; }"),
         "'nan' is not a number, nor an object"},
        {"number out of float range", with_header("Mesh m { 3; 0;0;0;, 1e39;0;0;, 0;1;0;; 1; 3;0,1,2;; }"),
         "'1e39' is not a number"},
        {"string not closed", with_header("Material m { 1;1;1;1;; 0; 0;0;0;; 0;0;0;;\n TextureFilename { \"a.bmp; } }"),
         "line 3: string is not closed"},
        {"template not closed", with_header("template Foo { <11111111-2222-3333-4444-555555555555> DWORD x;"),
         "template is not closed"},
        {"unknown reference", with_header((std::string(tri) + " MeshMaterialList { 1; 1; 0;; { Nope } } }").c_str()),
         "reference to unknown object 'Nope'"},
        {"reference to a later object",
         with_header((std::string(tri) + " MeshMaterialList { 1; 1; 0;; { later } } }\n"
                                         "Material later { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; }").c_str()),
         "reference to unknown object 'later'"},
        {"material list of a frame",
         with_header((std::string("Frame fr { }\n") + tri + " MeshMaterialList { 1; 1; 0;; { fr } } }").c_str()),
         "holds a 'Frame' where a Material belongs"},
        {"material index out of range",
         with_header((std::string(tri) + " MeshMaterialList { 1; 1; 3;; Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; } } }").c_str()),
         "face material index 3 is not below the material count 1"},
        {"fewer materials than declared",
         with_header((std::string(tri) + " MeshMaterialList { 2; 1; 0;; Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; } } }").c_str()),
         "declares 2 materials but holds 1"},
        {"face index list of wrong length",
         with_header("Mesh m { 4; 0;0;0;, 1;0;0;, 0;1;0;, 1;1;0;; 2; 3;0,1,2;, 3;1,3,2;;\n"
                     " MeshMaterialList { 1; 3; 0,0,0;; Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; } } }"),
         "has 3 face indexes for 2 faces"},
        {"material short of values", with_header((std::string(tri) + " MeshMaterialList { 1; 1; 0;; Material { 1;1;1;1;; 0; } } }").c_str()),
         "'Material': ends before its specular red"},
        {"normal index out of range",
         with_header((std::string(tri) + " MeshNormals { 1; 0;0;1;; 1; 3;0,0,1;; } }").c_str()),
         "normal face 0 uses normal 1 of 1"},
        {"normal faces differ in number",
         with_header((std::string(tri) + " MeshNormals { 1; 0;0;1;; 2; 3;0,0,0;, 3;0,0,0;; } }").c_str()),
         "has 2 faces but the mesh has 1"},
        {"normal face differs in size",
         with_header((std::string(tri) + " MeshNormals { 1; 0;0;1;; 1; 4;0,0,0,0;; } }").c_str()),
         "normal face 0 has 4 indices, the mesh face 3"},
        {"texture coordinates for too few vertices",
         with_header((std::string(tri) + " MeshTextureCoords { 2; 0;0;, 1;1;; } }").c_str()),
         "has 2 texture coordinates for 3 vertices"},
        {"nesting too deep", with_header(nested(100).c_str()), "nested deeper than 64 levels"},
        {"too many vertices", with_header(many_vertices(65536).c_str()), "more than the 65535"},
        {"frames chained too deep by reference", with_header(frame_chain(5000).c_str()),
         "frames nested deeper than 128 levels"},
        {"transform without values", with_header((std::string("Frame f { FrameTransformMatrix { 1,0,0; }\n") + tri + "} }").c_str()),
         "ends before its matrix value"},
        // binary
        {"binary list longer than the data", XBinaryWriter().object("Mesh").token(6).u32(1000000).u32(3).bytes(),
         "list of 1000000 values runs past the end of the data"},
        {"binary name cut off", XBinaryWriter().token(1).u32(50).u32(0x6873654d).bytes(), "byte 16: data ends inside a token"},
        {"binary unknown token", XBinaryWriter().object("Mesh").token(99).bytes(), "byte 28: unknown binary token 99"},
        {"binary object not closed", XBinaryWriter().object("Mesh").ints({3}).bytes(), "'Mesh' object is not closed"},
        {"binary float is NaN", XBinaryWriter().object("Mesh").token(7).u32(1).u32(0x7fc00000).end().bytes(),
         "float value is not finite"},
        // compressed
        {"chunk inflates to less than declared", patched(patched(packed, 20, {uint8_t(packed[20] + 1)}), 16, {uint8_t(packed[16] + 1)}),
         "inflates to"},
        {"chunk inflates to more than declared", patched(patched(packed, 20, {uint8_t(packed[20] - 1)}), 16, {uint8_t(packed[16] - 1)}),
         "inflates to more than"},
        {"chunk larger than the file", patched(packed, 22, {0xff, 0x7f}), "more than the file holds"},
        {"chunk without signature", patched(packed, 24, {'X'}), "lacks its 'CK' signature"},
        {"chunk beyond the declared total", patched(packed, 16, {20, 0, 0, 0}), "does not fit the declared size"},
        {"declared total too large", patched(packed, 16, {0, 0, 0, 0x40}), "more than the 64 MiB accepted"},
        {"data short of the declared total", patched(packed, 16, {uint8_t(packed[16] + 9)}), "not the"},
        {"chunk of garbage", patched(packed, 26, {0xff, 0xff, 0xff, 0xff}), "is not valid deflate data"},
        {"chunk header cut off", std::vector<uint8_t>(packed.begin(), packed.begin() + 23), "cut off in its header"},
    };
}

TEST(MeshBroken, EachGivesOneLineNamingFileAndProblem) {
    for (const BrokenCase& c : broken_cases()) {
        SCOPED_TRACE(c.what);
        std::string error;
        testing::internal::CaptureStderr();
        MeshPtr m = load(c.bytes, &error, "bad.x");
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(m);
        EXPECT_EQ(error.rfind("bad.x: ", 0), 0u) << error;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_EQ(printed, error + "\n");
        // Messages quote names and words from the file, which must not bring a line break with
        // them.
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

TEST(MeshBroken, EveryTruncationOfValidFilesFails) {
    // Any prefix of these files is incomplete: it must be refused cleanly, never read past.
    std::string text = TWIN_TEXT;
    // Cuts the line break after the last brace. Without this the longest prefix would lack just
    // that break, would still be a whole model and would load.
    text.erase(text.find_last_of('}') + 1);
    const std::vector<uint8_t> files[] = {to_bytes(text), binary_sample_mesh(false), binary_sample_mesh(true),
                                          x_compress(binary_sample_mesh(false), 100)};
    testing::internal::CaptureStderr();
    for (const auto& full : files) {
        // The whole file must load first; otherwise the refused prefixes would prove nothing.
        ASSERT_TRUE(load(full));
        for (size_t n = 0; n < full.size(); ++n) {
            std::vector<uint8_t> prefix(full.begin(), full.begin() + n);  // own allocation: ASan sees overreads
            EXPECT_FALSE(load(prefix)) << "prefix of " << n << " bytes loaded";
        }
    }
    testing::internal::GetCapturedStderr();
}

TEST(MeshFile, MissingFileIsReported) {
    std::string error;
    testing::internal::CaptureStderr();
    MeshPtr m(mesh_load_x("/nonexistent/dir/none.x", &error));
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(m);
    EXPECT_EQ(error, "/nonexistent/dir/none.x: cannot open: No such file or directory");
}

TEST(MeshRelease, CallsTheDeviceHookAndEmptiesTheReference) {
    static int released = 0;
    mesh_gpu_release_hook = [](Mesh&) { ++released; };
    // release() takes the mesh out of its MeshPtr; otherwise it would be freed a second time after
    // the call below.
    Mesh* m = load_text("Mesh m { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }").release();
    mesh_release(m);
    EXPECT_EQ(m, nullptr);
    EXPECT_EQ(released, 1);
    mesh_release(m);  // empty: skipped
    EXPECT_EQ(released, 1);
    // The hook is global: left set, it would run for the meshes that later tests release.
    mesh_gpu_release_hook = nullptr;
}

}  // namespace
