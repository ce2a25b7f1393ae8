// Writes the fuzzers' own seed inputs: small .x files in every encoding (DIR/mesh), small
// images of every decoder (DIR/image), input scripts, good and bad (DIR/script), small
// maps with an image beside them in fuzz_map's framing (DIR/map), and state files written by
// the program's own writer from small worlds, with cut and altered copies of them (DIR/state).
// Usage: fuzz_seeds DIR
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <stb/stb_image_write.h>

#include "app/state_file.h"
#include "core/random.h"
#include "physics/box.h"
#include "play/particles.h"
#include "play/world.h"

#include "tests/platform/image_encoder.h"
#include "tests/platform/x_encoder.h"

namespace {

namespace fs = std::filesystem;

// True only if the whole vector reached the file. The close is tested before ok, so the file is
// closed even after a short write, and an error that shows up only when buffered bytes are flushed
// still counts as a failure.
bool write(const fs::path& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// Between them the samples cover nested frames with transforms, a material given by name and one
// given inline, a mesh of mixed quads and triangles, a mesh referred to by name, and comments.
// main() stores each one twice, as plain text and compressed.
const char* const TEXT_SAMPLES[] = {
    R"(xof 0303txt 0032
template Vector { <3d82ab5e-62da-11cf-ab39-0020af71e433> FLOAT x; FLOAT y; FLOAT z; }
Material shiny { 1;1;1;1;; 20; 1;1;1;; 0;0;0;; TextureFilename { "tex.bmp"; } }
Frame root {
 FrameTransformMatrix { 1,0,0,0, 0,0,1,0, 0,1,0,0, 0,2,0,1;; }
 Frame child {
  FrameTransformMatrix { 2,0,0,0, 0,2,0,0, 0,0,2,0, 0,0,0,1;; }
  Mesh quad {
   5; 0;0;0;, 1;0;0;, 1;1;0;, 0;1;0;, 0.5;0.5;1;;
   2; 4;0,1,2,3;, 3;0,1,4;;
   MeshNormals { 2; 0;0;1;, 0;1;0;; 2; 4;0,0,0,0;, 3;1,1,1;; }
   MeshTextureCoords { 5; 0;0;, 1;0;, 1;1;, 0;1;, 0.5;0.5;; }
   MeshMaterialList { 2; 2; 0, 1;; { shiny } Material { 0.5;0.5;0.5;1;; 2; 0;0;0;; 0;0;0;; } }
   VertexDuplicationIndices { 5; 5; 0, 1, 2, 3, 4; }
  }
 }
 { quad }
}
)",
    R"(xof 0302txt 0064
// sloppy separators, no materials, two meshes
Mesh a { 3; 0;0;0;; 1;0;0;, 0;1;0;;; 1; 3;0,1,2;,; }
Mesh b { 4; -1;-1;0;, 1;-1;0;, 1;1;0;, -1;1;0;; 1; 4;3,2,1,0;; MeshMaterialList { 1; 1; 0;; Material { 1;0;0;1;; 0; 0;0;0;; 0;0;0;; } } }
)",
};


// Write callback for the stb_image_write functions; context is the vector that collects the file.
// It adds to the end because one image may arrive in several pieces, so a vector used for a second
// image has to be cleared first.
void append(void* context, void* data, int size) {
    auto* v = static_cast<std::vector<uint8_t>*>(context);
    v->insert(v->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

// A gentle heightfield of cells x cells quads over [x0, x0 + side] x [z0, z0 + side] (file
// units) around height y, textured with "tex".
XMap heightfield(int cells, float x0, float z0, float side, float y) {
    XMap map;
    map.texture = "tex";
    // Vertices go in row by row, cells + 1 to a row, and the index arithmetic of the triangle loop
    // below depends on that order.
    for (int j = 0; j <= cells; ++j)
        for (int i = 0; i <= cells; ++i) {
            const float x = x0 + side * float(i) / float(cells), z = z0 + side * float(j) / float(cells);
            // The ripple is at most 0.5% of the side. With side 4 and y 1.15 heights stay within
            // 1.13 to 1.17, which at scale 8 is 9.04 to 9.36, still below a crowd that starts at y
            // 10.
            map.positions.insert(map.positions.end(), {x, y + 0.005f * side * std::sin(3.0f * float(i + 2 * j)), z});
        }
    for (int j = 0; j < cells; ++j)
        for (int i = 0; i < cells; ++i) {
            // With 6 cells, the quad at i = 2, j = 1 has v00 = 1 * 7 + 2 = 9, v10 = 10, v01 = 16
            // and v11 = 17.
            const uint32_t v00 = uint32_t(j * (cells + 1) + i), v10 = v00 + 1, v01 = v00 + uint32_t(cells + 1),
                           v11 = v01 + 1;
            // Both triangles are wound so that their normals point up, in the same corner order as
            // add_quad of the physics tests. Swapping two corners would turn the ground face down.
            map.triangles.insert(map.triangles.end(), {v00, v01, v10, v10, v01, v11});
        }
    return map;
}

// fuzz_map's framing: the .x part's length in three bytes, the scale's choice, the two parts.
std::vector<uint8_t> map_input(const std::vector<uint8_t>& x, uint8_t scale_choice, const std::vector<uint8_t>& image) {
    // The casts keep the low eight bits, so the length goes out little-endian: 1000 bytes become
    // 232, 3, 0. Three bytes hold lengths below 2^24. An empty image adds nothing after the .x
    // part, which fuzz_map takes as no image file.
    std::vector<uint8_t> out = {uint8_t(x.size()), uint8_t(x.size() >> 8), uint8_t(x.size() >> 16), scale_choice};
    out.insert(out.end(), x.begin(), x.end());
    out.insert(out.end(), image.begin(), image.end());
    return out;
}

// A world's state as the program writes it.
std::vector<uint8_t> state_text(const World& world) {
    // open_memstream allocates the buffer and sets text and size for good only when the stream is
    // closed, so the copy comes after fclose. The buffer then belongs to this function, which
    // frees it. If the stream can't be opened the result is empty, and state_seeds skips that
    // case.
    char* text = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&text, &size);
    if (!f) return {};
    write_state(world, f);
    std::fclose(f);
    std::vector<uint8_t> bytes(text, text + size);
    std::free(text);
    return bytes;
}

// Small worlds of every feature the state holds: pools of 1, 2 and 25 boxes, free slots,
// particles (a run of live slots from 0, then a gap), a grab, a pause, slow motion, held-over
// presses, and floats that are not finite. Each as written, then cut and altered copies.
void state_seeds(std::vector<std::pair<std::string, std::vector<uint8_t>>>& files) {
    // Each case builds a world from scratch and adds four entries to files: the text as written is
    // the base of three cut copies and one altered one, five in all. A case whose world, pool or
    // text can't be made is left out without an error.
    struct Case {
        const char* name;
        int32_t pool, boxes, particles;
        bool grab, paused, odd_floats;
    };
    const Case cases[] = {
        {"one", 1, 1, 0, false, false, false},
        {"two_grab", 2, 2, 3, true, false, false},
        {"crowd_paused", 25, 20, 40, true, true, false},
        {"free_slots", 25, 0, 0, false, false, false},
        {"odd_floats", 2, 2, 2, false, true, true},
    };
    for (const Case& c : cases) {
        WorldPtr world = world_create();
        if (!world || box_pool_create(world->pool, c.pool) != 1) continue;
        // A fixed seed for each pool size, 1259 for both cases with 25 slots, so that the random
        // state does not differ from run to run.
        random_seed(world->random, 1234u + static_cast<uint32_t>(c.pool));
        // Five boxes to a row, 2.5 apart, each row 2 higher than the last: box 19 stands at x 16,
        // y 16, z -13.1. The crowd puts 20 boxes in 25 slots, so its pool is partly free.
        for (int32_t i = 0; i < c.boxes; ++i)
            box_create(world->pool, 6.0f + 2.5f * float(i % 5), 10.0f + 2.0f * float(i / 5), -15.0f + 0.1f * float(i),
                       0.3f * float(i), 0);
        // The arguments vary with i so that the saved particles differ from one another; those
        // with an even i are spawned without a velocity.
        for (int32_t i = 0; i < c.particles; ++i) {
            const Vec3 velocity = {0.01f * float(i), 0.0f, -0.02f};
            particle_spawn(*world, {float(i), 0.5f, -float(i)}, i % 2 ? &velocity : nullptr, {0.0f, 1.0f, 0.0f},
                           0.1f * float(i), 0.7f, -0.01f, 200, -3, i % 3, i % 4 == 3 ? -1 : 30 + i, i % 5);
        }
        if (c.particles > 3) world->particles.slots[1].life = 0;  // a gap: first_maybe_free stays below it
        if (c.particles > 3) world->particles.first_maybe_free = 1;
        // Worked out after the slots have their final contents, since it is derived from them.
        // Only the crowd case, with 40 particles, gets the gap above; the others have 3 or fewer.
        world->particles.end_maybe_live = particles_live_end(world->particles);
        // The last box is the one grabbed, index 1 in the pair and 19 in the crowd. The test for
        // boxes keeps the index from becoming -1.
        if (c.grab && c.boxes > 0) {
            world->grab = {c.boxes - 1, 1, 7.5f, {0.1f, -0.2f, 0.3f}, {6.0f, 12.0f, -14.0f}};
        }
        world->paused = c.paused;
        world->paused_frames = c.paused ? 17 : 0;
        world->frame_number = 100 + c.pool;
        world->player_box = c.boxes > 0 ? 0 : -1;
        world->camera = {{1.0f, 2.0f, 3.0f}, 0.5f, -0.25f, 0.0f};
        world->drag_last_x = 320;
        world->drag_last_y = -7;
        if (c.paused) {
            world->time_rate = -2;
            world->slow_wait = 3;
            world->held_over_presses[32] = 0x80;
            world->held_over_presses[255] = 0x80;
        }
        // Set after box_create and the camera assignment, which would otherwise overwrite these
        // values. Besides NaN and the infinities there are a negative zero, which compares equal
        // to zero and differs only in its sign, and 1e-45f, which rounds to the smallest positive
        // float.
        if (c.odd_floats) {
            Box& b = world->pool.boxes[0];
            b.centre.x = std::nanf("");
            b.max_speed = INFINITY;
            b.corner_vel[3].y = -INFINITY;
            b.corner_pos[7].z = -0.0f;
            world->camera.yaw = std::nanf("");
            world->grab.distance = 1e-45f;
        }
        const std::vector<uint8_t> text = state_text(*world);
        if (text.empty()) continue;
        const std::string base = std::string("state/") + c.name;
        // For a text of 1000 bytes the cut copies keep the first 200, the first 800 and the first
        // 998 bytes.
        files.push_back({base, text});
        // Cut: in the summary, in the record, before the last '}'.
        files.push_back({base + "_cut_summary", {text.begin(), text.begin() + text.size() / 5}});
        files.push_back({base + "_cut_record", {text.begin(), text.begin() + text.size() * 4 / 5}});
        files.push_back({base + "_cut_end", {text.begin(), text.end() - 2}});
        // Altered: a digit, a hex digit and a bracket of the record changed.
        std::vector<uint8_t> altered = text;
        // The count of changes also selects what to look for next, so the three edits happen in a
        // fixed order, one of each, from the middle of the text on. For example 12, "ab", [3]
        // becomes 92, "gb", [3}. The g is no hex digit, and the brace no longer matches its
        // bracket.
        for (size_t i = text.size() / 2, changed = 0; i < altered.size() && changed < 3; ++i) {
            if (altered[i] >= '0' && altered[i] <= '9' && changed == 0) altered[i] = '9', ++changed;
            else if (altered[i] == '"' && changed == 1) altered[i + 1] = 'g', ++changed;
            else if (altered[i] == ']' && changed == 2) altered[i] = '}', ++changed;
        }
        files.push_back({base + "_altered", altered});
    }
}

}  // namespace

// Every seed is first collected in memory under its path relative to DIR, and the files are
// written in one loop at the end. Exit codes are 2 for wrong usage, 1 for a file that can't be
// written and 0 otherwise.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds DIR\n");
        return 2;
    }
    const fs::path dir = argv[1];
    // The error code is not looked at: a folder that already exists is no error, and one that
    // can't be made shows up when the first file in it fails to be written.
    std::error_code ec;
    fs::create_directories(dir / "mesh", ec);
    fs::create_directories(dir / "image", ec);
    fs::create_directories(dir / "script", ec);
    fs::create_directories(dir / "map", ec);
    fs::create_directories(dir / "state", ec);
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    int n = 0;
    for (const char* text : TEXT_SAMPLES) {
        const std::vector<uint8_t> bytes = to_bytes(text);
        files.push_back({"mesh/text" + std::to_string(n), bytes});
        // n goes up only here, after both names are built, so a plain sample and its compressed
        // form share a number: text0 and tzip0.
        files.push_back({"mesh/tzip" + std::to_string(n++), x_compress(bytes, 100)});
    }
    files.push_back({"mesh/bin32", binary_sample_mesh(false)});
    files.push_back({"mesh/bin64", binary_sample_mesh(true)});
    files.push_back({"mesh/bzip32", x_compress(binary_sample_mesh(false), 64)});
    files.push_back({"mesh/bzip64", x_compress(binary_sample_mesh(true), 32768)});

    // Neighbouring pixels get different colours: (0, 0) is 0x123456 and (1, 0) is 0x2468ac.
    auto colour = [](int x, int y) { return uint32_t(0x123456 * (x + 3 * y + 1)); };
    // In the three palette images the pixel function returns only indices the palette has: 0 or 1
    // for two entries here, 0 to 5 for six and 0 to 2 for three.
    files.push_back({"image/bmp1", make_bmp({9, 3, 1, 40, 0, false, {0, 0xffffff}}, [](int x, int y) { return uint32_t((x + y) % 2); })});
    files.push_back({"image/bmp4", make_bmp({5, 3, 4, 40, 0, true, {1, 2, 3, 4, 5, 6}}, [](int x, int y) { return uint32_t((x + y) % 6); })});
    files.push_back({"image/bmp8", make_bmp({3, 3, 8, 108, 0, false, {0xff, 0xff00, 0xff0000}}, [](int x, int) { return uint32_t(x); })});
    files.push_back({"image/bmp16", make_bmp({3, 2, 16, 40, 3, false, {}, {0xf800, 0x07e0, 0x1f, 0}}, colour)});
    files.push_back({"image/bmp24", make_bmp({5, 3, 24, 40, 0, false, {}}, colour)});
    files.push_back({"image/bmp32", make_bmp({3, 5, 32, 124, 3, true, {}, {0xff0000, 0xff00, 0xff, 0xff000000}}, colour)});
    const DdsFormat formats[] = {DDS_A8R8G8B8, DDS_X8R8G8B8, DDS_R5G6B5, DDS_A1R5G5B5,
                                 DDS_A4R4G4B4, DDS_L8,       DDS_A8L8,   DDS_A8};
    for (DdsFormat f : formats) {
        std::vector<uint32_t> pixels;
        // Three mip levels of a 4 x 4 image need 16 + 4 + 1 = 21 pixels. The product is unsigned,
        // so it wraps around instead of overflowing.
        for (int i = 0; i < 4 * 4 + 2 * 2 + 1; ++i) pixels.push_back(uint32_t(0x9e3779b9u * (i + 1)));
        files.push_back({"image/dds" + std::to_string(int(f)), make_dds_pixels(f, 4, 4, 3, pixels)});
    }
    std::vector<uint8_t> blocks;
    // A 7 x 5 image takes 2 x 2 blocks. DXT3 and DXT5 use 16 bytes a block, all 64 of these; DXT1
    // uses 8 a block and needs 32.
    for (int i = 0; i < 64; ++i) blocks.push_back(uint8_t(i * 37));
    for (const char* code : {"DXT1", "DXT3", "DXT5"}) files.push_back({std::string("image/") + code, make_dds_compressed(code, 7, 5, 1, blocks)});
    std::vector<uint8_t> rgba;
    for (int i = 0; i < 5 * 3 * 4; ++i) rgba.push_back(uint8_t(i * 29));
    std::vector<uint8_t> out;
    stbi_write_png_to_func(append, &out, 5, 3, 4, rgba.data(), 0);
    files.push_back({"image/png", out});
    out.clear();
    // The same buffer read as three bytes a pixel: 45 of its 60 bytes are used, and the colours
    // fall differently than in the PNG.
    stbi_write_tga_to_func(append, &out, 5, 3, 3, rgba.data());
    files.push_back({"image/tga", out});
    out.clear();
    stbi_write_jpg_to_func(append, &out, 5, 3, 3, rgba.data(), 80);
    files.push_back({"image/jpg", out});

    // Maps under the crowd: its first layer starts at y 10 over x 4.6 to 15.4, z -26 to -11 in
    // the world, so at the default scale 8 the ground lies just below y 1.25 of the file.
    const XMap under_crowd = heightfield(6, -0.5f, -4.0f, 4.0f, 1.15f);
    // Covers x 2 to 22 and z -30 to -10 at heights 9.1 to 9.3, so the crowd's first layer stands
    // over it without scaling.
    const XMap world_units = heightfield(5, 2.0f, -30.0f, 20.0f, 9.2f);  // for scale 1
    XMap plain = heightfield(2, -0.5f, -4.0f, 4.0f, 1.15f);
    // Without a texture name this map goes with the empty image below, the case where no image
    // file lies beside it.
    plain.texture.clear();
    const std::vector<uint8_t> grey(8 * 8 * 4, 140);
    std::vector<uint8_t> png;
    stbi_write_png_to_func(append, &png, 8, 8, 4, grey.data(), 0);
    files.push_back({"map/text_png", map_input(x_map_text(under_crowd), 0, png)});
    files.push_back({"map/bin32_bmp", map_input(x_map_binary(under_crowd), 0,
                                                 make_bmp({8, 8, 24, 40, 0, false, {}}, colour))});
    files.push_back({"map/bin64_dds", map_input(x_map_binary(under_crowd, true), 0,
                                                 make_dds_compressed("DXT1", 8, 8, 1, blocks))});
    // Runs a writer on a fresh vector and returns the result, so an image can be made inside an
    // argument list with no shared buffer to clear. Its parameter hides the file-writing function
    // of the same name only within the lambda.
    auto written = [](const std::function<void(std::vector<uint8_t>&)>& write) {
        std::vector<uint8_t> o;
        write(o);
        return o;
    };
    files.push_back({"map/tzip_tga", map_input(x_compress(x_map_text(under_crowd), 512), 0, written([&](auto& o) {
                         stbi_write_tga_to_func(append, &o, 5, 3, 3, rgba.data());
                     }))});
    // Scale choice 1 picks the factor 1 in fuzz_map's table, matching a map laid out in world
    // units; the others use choice 0, the factor 8.
    files.push_back({"map/bzip_jpg_scale1", map_input(x_compress(x_map_binary(world_units), 1024), 1, written([&](auto& o) {
                         stbi_write_jpg_to_func(append, &o, 5, 3, 3, rgba.data(), 80);
                     }))});
    files.push_back({"map/untextured", map_input(x_map_text(plain), 0, {})});

    // Neighbouring literals join into one script, and only the commas separate scripts. The bad
    // ones include frame 4 after frame 5, a frame number beyond 32 bits, a cursor line with one
    // coordinate and a word that is no key; the good ones carry values at the ends of the 32-bit
    // range.
    const char* const SCRIPTS[] = {
        "# every key\n0 esc down\n0 esc up\n1 f1 down\n2 f2 down # held\n3 up down\n3 down down\n"
        "4 left down\n4 right down\n5 numpad0 down\n6 shift down\n7 lbutton down\n8 rbutton down\n"
        "9 cursor -5 2147483647\n9 cursor 400 300\n\t10\tf1\tup\r\n",
        "0 cursor 1 2\n3 up sideways\n",
        "5 esc down\n4 esc up\n",
        "99999999999 esc down\n",
        "0 cursor 1\n",
        "0 warp down\n",
        // A recording's setup line, the wheel and the newer keys.
        ("# stakovin input recording\n# setup: layout 2 seed 7 boxes 200 scale 8 map data/test_map0.x\n"
         "0 wheel 3\n1 wheel -2147483648\n2 space down\n3 f5 down\n4 lbracket down\n5 home up\n"),
        "# setup: layout 9 seed -1 boxes 0 scale nan\n0 wheel\n",
    };
    // Starts again from 0, as the mesh samples have already used the counter.
    n = 0;
    for (const char* text : SCRIPTS) files.push_back({"script/s" + std::to_string(n++), to_bytes(text)});

    state_seeds(files);

    // Stops at the first file that can't be written; those before it stay on disk.
    for (const auto& [name, bytes] : files) {
        if (!write(dir / name, bytes)) {
            std::fprintf(stderr, "fuzz_seeds: cannot write %s\n", (dir / name).c_str());
            return 1;
        }
    }
    return 0;
}
