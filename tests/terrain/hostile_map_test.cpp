// Maps as a user may hand them to the program (`--map FILE.x`, textures beside it), built here
// with the .x and image writers: each must either play — load, then the crowd (layout 2) for
// PLAY_FRAMES frames with every box corner finite and no box under ground that lies above it —
// or be refused with a message naming the file and the cause. Each case runs in a child
// process of its own, so that a crash or a hang (the child's alarm) fails the case instead of
// the whole program, and so that its peak memory (getrusage) is its own.
//
// Measured (RelWithDebInfo, gcc, on a 2-core machine shared with other jobs, so wall times are
// a few times the processor times; each case prints its own figures): the child's peak resident
// set (it includes the test program's own few MB), the load's wall time and the child's
// processor time.
//   a million triangles (binary, 16 MB)     refused from its header     51 MB, 55 ms, 43 ms processor
//   65 535 vertices, 131 070 faces (text)    plays                       58 MB, 1.6 s, 0.5 s processor
//   a 16384 x 16384 PNG beside the map       plays, texture refused      20 MB, 0.2 s (its header only)
//   a 4096 x 4096 PNG beside the map         plays textured             147 MB, 4.9 s, 1.3 s processor
//   one face over the limit, 65 792 vertices refused                     24 MB, 0.4 s
//   every other case                         under 5 MB and 50 ms
// In the clang build with AddressSanitizer in the loaders the fast cases peak below 100 MB.
// The slowest cases (building and loading the largest files) are in their own program,
// labelled slow-under-sanitizers (HOSTILE_MAPS_SLOW).
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "core/random.h"
#include "physics/box.h"
#include "physics/box_step.h"
#include "play/layouts.h"
#include "play/shadow.h"
#include "play/world.h"
#include "terrain/terrain.h"
#include "tests/platform/x_encoder.h"

namespace {

namespace fs = std::filesystem;

constexpr float SCALE = 8.0f;  // the program's map scale unless --map-scale says otherwise
constexpr int PLAY_FRAMES = 90;  // the crowd's first layer falls onto the ground and settles
// A child that has not finished by then hangs. Generous: the sanitizer build is several
// times slower than the measurements above.
constexpr unsigned HANG_SECONDS = 300;
// The largest peak resident set a case may take, far above the measured worst (~150 MB)
// and the sanitizers' share.
constexpr long MEMORY_LIMIT_KB = 1536L * 1024;

// The crowd stands over the plateau of the shipped map: world x 4.6 to 15.4, z -26 to -11,
// its first layer at y 10. Ground here is at y 9.2, as there.
constexpr float GROUND_Y = 9.2f;

// Positions given in world units, written in file units (divided by the scale).
void add_vertex(XMap& map, float x, float y, float z) {
    map.positions.insert(map.positions.end(), {x / SCALE, y / SCALE, z / SCALE});
}

// A grid of columns x rows vertices over [x0, x1] x [z0, z1] (world) at height y(x, z).
XMap grid(int columns, int rows, float x0, float z0, float x1, float z1, const std::function<float(float, float)>& y) {
    XMap map;
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < columns; ++i) {
            const float x = x0 + (x1 - x0) * float(i) / float(columns - 1);
            const float z = z0 + (z1 - z0) * float(j) / float(rows - 1);
            add_vertex(map, x, y(x, z), z);
        }
    for (int j = 0; j + 1 < rows; ++j)
        for (int i = 0; i + 1 < columns; ++i) {
            const uint32_t v00 = uint32_t(j * columns + i), v10 = v00 + 1, v01 = v00 + uint32_t(columns), v11 = v01 + 1;
            map.triangles.insert(map.triangles.end(), {v00, v01, v10, v10, v01, v11});
        }
    return map;
}

float plateau(float, float) { return GROUND_Y; }

// Ground under the crowd, a few hundred faces.
XMap small_ground() { return grid(12, 12, -5.0f, -40.0f, 30.0f, 0.0f, plateau); }

void write_file(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void put_be32(std::vector<uint8_t>& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}

void png_chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    put_be32(out, uint32_t(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put_be32(out, uint32_t(crc32(0, out.data() + start, uInt(out.size() - start))));
}

// A grey RGB PNG of any size, its rows deflated one at a time (a 16384 x 16384 one is a few
// MB of file for 768 MB of pixels).
std::vector<uint8_t> grey_png(uint32_t width, uint32_t height) {
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<uint8_t> header;
    put_be32(header, width);
    put_be32(header, height);
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter, no interlace
    png_chunk(out, "IHDR", header);
    std::vector<uint8_t> row(1 + size_t(width) * 3, 128);
    row[0] = 0;  // filter: none
    std::vector<uint8_t> data(1 << 20);
    std::vector<uint8_t> idat;
    z_stream z{};
    deflateInit(&z, 1);
    for (uint32_t y = 0; y <= height; ++y) {
        const bool last = y == height;
        z.next_in = last ? nullptr : row.data();
        z.avail_in = last ? 0 : uInt(row.size());
        do {
            z.next_out = data.data();
            z.avail_out = uInt(data.size());
            deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            idat.insert(idat.end(), data.data(), data.data() + (data.size() - z.avail_out));
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    png_chunk(out, "IDAT", idat);
    png_chunk(out, "IEND", {});
    return out;
}

std::vector<uint8_t> cut(std::vector<uint8_t> bytes, size_t n) {
    bytes.resize(n);
    return bytes;
}

XMap textured(XMap map, const char* texture) {
    map.texture = texture;
    return map;
}

// One vertex of the small ground moved to (x, y, z) in file units.
XMap with_vertex(float x, float y, float z) {
    XMap map = small_ground();
    map.positions[30] = x;
    map.positions[31] = y;
    map.positions[32] = z;
    return map;
}

// A heightfield of 255 x 257 vertices (65 535, all 16-bit indices can name) under and around
// the crowd, with faces taken from its quads in turn until there are count of them.
XMap full_grid(size_t faces) {
    XMap map = grid(255, 257, -60.0f, -80.0f, 70.0f, 40.0f,
                    [](float x, float z) { return GROUND_Y - 0.02f * (std::fabs(x - 10.0f) + std::fabs(z + 18.0f)); });
    const size_t have = map.triangles.size();
    map.triangles.resize(3 * faces);
    for (size_t i = have; i < map.triangles.size(); ++i) map.triangles[i] = map.triangles[i % have];
    return map;
}

enum class Expect { Plays, Refused };

struct Case {
    const char* name;
    std::function<void(const fs::path& folder)> write;  // map.x and what lies beside it
    Expect expect;
    // Each must appear in what the load writes to stderr (a refusal: after "<map path>: ").
    std::vector<std::string> said;
    bool slow;
    // Plays with nothing under the crowd that can hold a box: every box ends well below the
    // ground height it would have stood on.
    bool falls = false;
    // When not 0: a refusal that must come before the file is read or parsed whole grows the
    // child's resident set by no more than this.
    long refused_within_kb = 0;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const XMap& under_crowd() {
    static const XMap map = small_ground();
    return map;
}

std::vector<Case> cases() {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    return {
        {"OneTriangle",
         [](const fs::path& d) {
             XMap map;
             add_vertex(map, -20.0f, GROUND_Y, -60.0f);
             add_vertex(map, 80.0f, GROUND_Y, -60.0f);
             add_vertex(map, -20.0f, GROUND_Y, 40.0f);
             map.triangles = {0, 2, 1};
             map.texture = "tex.png";
             write_file(d / "map.x", x_map_text(map));
             write_file(d / "tex.png", grey_png(8, 8));
         },
         Expect::Plays, {}, false},
        {"AllTrianglesDegenerate",
         [](const fs::path& d) {
             // Under the crowd: every triangle a point (three equal corners) or a segment.
             XMap map;
             for (int k = 0; k < 200; ++k) {
                 const float x = 2.0f + float(k % 20), z = -30.0f + float(k / 10);
                 add_vertex(map, x, GROUND_Y, z);
                 add_vertex(map, k % 2 ? x + 1.0f : x, GROUND_Y, k % 2 ? z + 1.0f : z);
                 add_vertex(map, k % 2 ? x + 2.0f : x, GROUND_Y, k % 2 ? z + 2.0f : z);
                 const uint32_t v = uint32_t(3 * k);
                 map.triangles.insert(map.triangles.end(), {v, v + 1, v + 2});
             }
             write_file(d / "map.x", x_map_binary(map));
         },
         Expect::Plays, {}, false, true},
        {"SpecksUnderTheCrowd",
         [](const fs::path& d) {
             // Triangles a few float steps wide at their place: once turned into their flat
             // frames their corners collapse, and they must not become ground either.
             XMap map;
             for (int k = 0; k < 2000; ++k) {
                 const float x = 4.0f + 0.006f * float(k), z = -26.0f + 0.0075f * float(k);
                 const float e = 3.0f * x * std::numeric_limits<float>::epsilon();
                 add_vertex(map, x, GROUND_Y, z);
                 add_vertex(map, x + e, GROUND_Y + e, z);
                 add_vertex(map, x, GROUND_Y - e, z + e);
                 const uint32_t v = uint32_t(3 * k);
                 map.triangles.insert(map.triangles.end(), {v, v + 1, v + 2});
             }
             write_file(d / "map.x", x_map_binary(map));
         },
         Expect::Plays, {}, false, true},
        {"FarFromTheScenes",
         [](const fs::path& d) {
             // The ground 100 000 units away: nothing under the crowd, which falls.
             write_file(d / "map.x", x_map_text(grid(8, 8, 1.0e5f, 1.0e5f, 1.0e5f + 50.0f, 1.0e5f + 50.0f, plateau)));
         },
         Expect::Plays, {}, false, true},
        {"TruncatedImageBeside",
         [](const fs::path& d) {
             write_file(d / "map.x", x_map_text(textured(under_crowd(), "tex.png")));
             const std::vector<uint8_t> png = grey_png(64, 64);
             write_file(d / "tex.png", cut(png, png.size() / 2));
         },
         Expect::Plays, {"tex.png: damaged PNG image"}, false},
        {"TextureMissing",
         [](const fs::path& d) { write_file(d / "map.x", x_map_binary(textured(under_crowd(), "none.png"))); },
         Expect::Plays, {"none.png: cannot open"}, false},
        {"CoordinatesOf1e30",
         [](const fs::path& d) { write_file(d / "map.x", x_map_text(with_vertex(1e30f, 0.0f, -1e30f))); },
         Expect::Refused, {"vertex 10 (1e+30, 0, -1e+30) at scale 8 is not finite or lies beyond +-1e+06"}, false},
        {"BeyondTheFloatsOnceScaled",
         [](const fs::path& d) { write_file(d / "map.x", x_map_text(with_vertex(0.0f, 3e38f, 0.0f))); },
         Expect::Refused, {"vertex 10 (0, 3e+38, 0) at scale 8 is not finite"}, false},
        {"FarBeyondTheLimit",
         [](const fs::path& d) {
             // 1 000 000 units away once scaled, just past what the terrain takes.
             write_file(d / "map.x", x_map_text(grid(4, 4, 1.0e6f, 0.0f, 1.0e6f + 64.0f, 64.0f, plateau)));
         },
         Expect::Refused, {"lies beyond +-1e+06"}, false},
        {"NanVertex",
         [=](const fs::path& d) { write_file(d / "map.x", x_map_binary(with_vertex(0.0f, nan, 0.0f))); },
         Expect::Refused, {"float value is not finite"}, false},
        {"InfiniteVertex",
         [=](const fs::path& d) { write_file(d / "map.x", x_map_binary(with_vertex(-inf, 0.0f, 0.0f))); },
         Expect::Refused, {"float value is not finite"}, false},
        {"DoubleBeyondTheFloats",
         [](const fs::path& d) {
             XBinaryWriter w(true);
             w.object("Mesh", "m").ints({3}).floats({0, 0, 0, 1e300, 0, 0, 0, 0, 1}).ints({1, 3, 0, 1, 2}).end();
             write_file(d / "map.x", w.bytes());
         },
         Expect::Refused, {"float value is not finite"}, false},
        {"NanWrittenAsText",
         [](const fs::path& d) {
             write_file(d / "map.x", to_bytes("xof 0303txt 0032\nMesh m { 3; 0;0;0;, nan;0;0;, 0;0;1;; 1; 3;0,1,2;; }\n"));
         },
         Expect::Refused, {"line 2"}, false},
        {"NoTriangles",
         [](const fs::path& d) { write_file(d / "map.x", to_bytes("xof 0303txt 0032\nMesh m { 3; 0;0;0;, 1;0;0;, 0;0;1;; 0;; }\n")); },
         Expect::Refused, {"file holds no triangles"}, false},
        {"EmptyFile", [](const fs::path& d) { write_file(d / "map.x", {}); }, Expect::Refused, {"map.x: "}, false},
        {"TruncatedCompressedText",
         [](const fs::path& d) {
             const std::vector<uint8_t> zip = x_compress(x_map_text(under_crowd()), 512);
             write_file(d / "map.x", cut(zip, zip.size() * 2 / 3));
         },
         Expect::Refused, {"compressed"}, false},
        {"TruncatedCompressedBinary",
         [](const fs::path& d) {
             const std::vector<uint8_t> zip = x_compress(x_map_binary(under_crowd()), 4096);
             write_file(d / "map.x", cut(zip, zip.size() - 7));
         },
         Expect::Refused, {"compressed"}, false},
        {"OneFaceOverTheLimit",
         [](const fs::path& d) { write_file(d / "map.x", x_map_binary(full_grid(size_t(TERRAIN_MAX_TRIANGLES) + 1))); },
         Expect::Refused, {"'Mesh", "declares 131071 faces; a terrain holds at most 131070"}, false},
        {"MoreVerticesThan16BitIndices",
         [](const fs::path& d) {
             XMap map = grid(256, 257, -60.0f, -80.0f, 70.0f, 40.0f, plateau);  // 65 792 vertices
             write_file(d / "map.x", x_map_binary(map));
         },
         Expect::Refused, {"65792"}, false},
        {"AMillionTriangles",
         [](const fs::path& d) { write_file(d / "map.x", x_map_binary(full_grid(1000000))); },
         Expect::Refused, {"declares 1000000 faces; a terrain holds at most 131070"}, true},
        // Refused from the Mesh header's counts, before the lists: the file's faces go on far
        // past the limit (and a list read whole would cost its memory), or its faces are
        // polygons that make more triangles than faces, or two meshes add up past it.
        {"FacesDeclaredPastTheLimit",
         [](const fs::path& d) { write_file(d / "map.x", x_map_text(full_grid(200000))); },
         Expect::Refused, {"declares 200000 faces; a terrain holds at most 131070"}, false},
        {"PolygonsMakeTooManyTriangles",
         [](const fs::path& d) {
             std::string text = "xof 0303txt 0032\nMesh quads {\n4;\n0;0;0;,1;0;0;,1;0;1;,0;0;1;;\n70000;\n";
             for (int f = 0; f < 70000; ++f) text += f + 1 < 70000 ? "4;0,1,2,3;,\n" : "4;0,1,2,3;;\n}\n";
             write_file(d / "map.x", to_bytes(text));
         },
         Expect::Refused, {"face 61070 of 4 indices brings the triangles of the file to 131071"}, false},
        {"TwoMeshesPastTheLimit",
         [](const fs::path& d) {
             XMap first = small_ground();
             const size_t have = first.triangles.size();
             first.triangles.resize(3 * 70000);
             for (size_t i = have; i < first.triangles.size(); ++i) first.triangles[i] = first.triangles[i % have];
             std::vector<uint8_t> file = x_map_text(first);
             std::string second = "Mesh second {\n3;\n0;0;0;,1;0;0;,0;0;1;;\n70000;\n";
             for (int f = 0; f < 70000; ++f) second += f + 1 < 70000 ? "3;0,1,2;,\n" : "3;0,1,2;;\n}\n";
             file.insert(file.end(), second.begin(), second.end());
             write_file(d / "map.x", file);
         },
         Expect::Refused, {"brings the faces of the file to 140000; a terrain holds at most 131070"}, false},
        // Larger than any map's text can be: refused from its size alone, never read.
        {"FileLargerThanAMapCanBe",
         [](const fs::path& d) {
             write_file(d / "map.x", x_map_text(under_crowd()));
             fs::resize_file(d / "map.x", TERRAIN_MAX_FILE_BYTES + 1);  // a sparse tail of zeros
         },
         Expect::Refused, {"file of 67108865 bytes is larger than a terrain takes (67108864 bytes)"}, false, false, 8 * 1024},
        {"AsManyFacesAsATerrainTakes",
         [](const fs::path& d) { write_file(d / "map.x", x_map_text(full_grid(size_t(TERRAIN_MAX_TRIANGLES)))); },
         Expect::Plays, {}, true},
        {"Texture16384Square",
         [](const fs::path& d) {
             write_file(d / "map.x", x_map_text(textured(under_crowd(), "tex.png")));
             write_file(d / "tex.png", grey_png(16384, 16384));
         },
         Expect::Plays, {"tex.png: image size 16384 x 16384 is larger than accepted"}, true},
        {"Texture4096Square",
         [](const fs::path& d) {
             write_file(d / "map.x", x_map_text(textured(under_crowd(), "tex.png")));
             write_file(d / "tex.png", grey_png(4096, 4096));
         },
         Expect::Plays, {}, true},
    };
}

// What the child reports back through a pipe.
struct Outcome {
    int loaded;
    int textures;            // materials with a texture loaded
    int boxes;               // live after the frames
    int non_finite_corners;  // summed over every frame
    int below_ground;        // boxes with ground above their centre after the frames
    float highest;           // the highest box centre after the frames
    long start_kb, peak_kb;  // resident set at the child's start, and its peak
    double load_ms, play_ms;
    double cpu_ms;           // the child's processor time, all of it
};

long resident_kb() {
    long pages = 0, resident = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (f) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

bool finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The child's work: the load the program does for --map, then the crowd on it.
Outcome load_and_play(const fs::path& map) {
    using Clock = std::chrono::steady_clock;
    Outcome o{};
    o.start_kb = resident_kb();
    const Clock::time_point t0 = Clock::now();
    WorldPtr world = world_create();
    o.loaded = world != nullptr && terrain_load(world->terrain, map.string().c_str(), SCALE) == 1;
    const Clock::time_point t1 = Clock::now();
    o.load_ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
    if (o.loaded) {
        const Terrain& t = world->terrain;
        for (uint32_t i = 0; i < t.material_count; ++i) o.textures += t.textures[i] != nullptr;
        box_pool_create(world->pool, BOX_POOL_SIZE);
        random_seed(world->random, 1);
        build_scene_layout(*world, 2);
        for (int32_t frame = 0; frame < PLAY_FRAMES; ++frame) {
            boxes_step(world->pool, t, frame, cast_box_shadow_hook, world.get());
            for (int32_t i = 0; i < world->pool.count; ++i)
                if (world->pool.boxes[i].in_use == 1)
                    for (const Vec3& c : world->pool.boxes[i].corner_pos) o.non_finite_corners += !finite(c);
        }
        o.highest = -INFINITY;
        for (int32_t i = 0; i < world->pool.count; ++i) {
            const Box& b = world->pool.boxes[i];
            if (b.in_use != 1) continue;
            ++o.boxes;
            o.highest = std::fmax(o.highest, b.centre.y);
            const Vec3 above = {b.centre.x, b.centre.y + 1000.0f, b.centre.z};
            o.below_ground += terrain_query_segment(t, b.centre, above, nullptr, nullptr);
        }
    }
    o.play_ms = std::chrono::duration<double, std::milli>(Clock::now() - t1).count();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    o.peak_kb = usage.ru_maxrss;
    o.cpu_ms = 1e3 * double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               1e-3 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    return o;
}

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class HostileMap : public ::testing::TestWithParam<Case> {};

TEST_P(HostileMap, PlaysOrIsRefusedByName) {
    const Case& c = GetParam();
    const fs::path folder = fs::temp_directory_path() / ("stk_hostile_" + std::to_string(getpid()) + "_" + c.name);
    fs::create_directories(folder);
    c.write(folder);
    const fs::path map = folder / "map.x";
    const fs::path said_path = folder / "stderr.txt";

    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipe_fds[0]);
        alarm(HANG_SECONDS);
        FILE* err = std::freopen(said_path.c_str(), "w", stderr);
        if (!err) _exit(3);
        const Outcome o = load_and_play(map);
        std::fflush(stderr);
        const bool sent = write(pipe_fds[1], &o, sizeof o) == ssize_t(sizeof o);
        _exit(sent ? 0 : 4);
    }
    close(pipe_fds[1]);
    Outcome o{};
    const ssize_t got = read(pipe_fds[0], &o, sizeof o);
    close(pipe_fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    const std::string said = read_text(said_path);
    fs::remove_all(folder);
    ASSERT_TRUE(WIFEXITED(status)) << "the load crashed or hung (signal " << WTERMSIG(status) << ")\n" << said;
    ASSERT_EQ(WEXITSTATUS(status), 0) << said;
    ASSERT_EQ(got, ssize_t(sizeof o));

    std::printf("[ %s ] %s: peak %ld MB (from %ld MB), load %.0f ms, %d frames %.0f ms, processor %.0f ms\n",
                c.name, o.loaded ? "plays" : "refused", o.peak_kb / 1024, o.start_kb / 1024, o.load_ms, PLAY_FRAMES,
                o.play_ms, o.cpu_ms);
    EXPECT_LE(o.peak_kb, MEMORY_LIMIT_KB);
    for (const std::string& s : c.said) EXPECT_NE(said.find(s), std::string::npos) << "stderr:\n" << said;
    if (c.expect == Expect::Refused) {
        EXPECT_FALSE(o.loaded) << said;
        // The refusal begins with the map's path and tells the cause on that one line.
        const std::string named = map.string() + ": ";
        const size_t at = said.find(named);
        ASSERT_NE(at, std::string::npos) << said;
        const std::string line = said.substr(at, said.find('\n', at) - at);
        EXPECT_GT(line.size(), named.size() + 8) << line;
        for (const std::string& s : c.said) EXPECT_NE(line.find(s), std::string::npos) << line;
        if (c.refused_within_kb > 0) {
            EXPECT_LE(o.peak_kb - o.start_kb, c.refused_within_kb);
        }
    } else {
        ASSERT_TRUE(o.loaded) << said;
        EXPECT_EQ(o.boxes, BOX_POOL_SIZE);
        EXPECT_EQ(o.non_finite_corners, 0);
        EXPECT_EQ(o.below_ground, 0);
        if (c.falls) {
            EXPECT_LT(o.highest, GROUND_Y - 2.0f);
        }
        // Only the texture problems named in the case are reported.
        if (c.said.empty()) {
            EXPECT_EQ(said, "");
        }
    }
}

std::vector<Case> selected() {
#ifdef HOSTILE_MAPS_SLOW
    const bool slow = true;
#else
    const bool slow = false;
#endif
    std::vector<Case> out;
    for (const Case& c : cases())
        if (c.slow == slow) out.push_back(c);
    return out;
}

INSTANTIATE_TEST_SUITE_P(Maps, HostileMap, ::testing::ValuesIn(selected()),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
