// The program with another terrain (--map, --map-scale), the map report (--check-map) and the
// video of a run (--video), each started as a process.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/app/child_process.h"

namespace {

namespace fs = std::filesystem;

// Runs the built program as a child process and checks what a user would see: its exit status, its
// two output streams and the files it leaves behind. Most tests go through MapDir, which gives
// each one a private folder with a texture in place; a test writes a small mesh text there, starts
// the program through stakovin() and searches its output for exact pieces of text. The state file
// is read back with a regular expression and a finished video with ffprobe, so the results are
// judged from outside the program. Mesh coordinates are in file units, which the program
// multiplies by the map scale.
const std::string PROGRAM = STAKOVIN_BINARY;
// The limit given to run_child for each run of the program; decode() gives ffprobe its own,
// shorter one.
constexpr double RUN_TIMEOUT = 180.0;

// Builds a NAME=value entry for the child's environment. The caller's own ASAN_OPTIONS are kept
// and detect_leaks=0 goes last, because the sanitizer lets a later setting override an earlier
// one. With the variable unset the value starts with a colon, which is only a separator there.
std::string without_leak_check() {
    const char* options = std::getenv("ASAN_OPTIONS");
    return std::string("ASAN_OPTIONS=") + (options != nullptr ? options : "") + ":detect_leaks=0";
}

// Takes the arguments by value, so putting the program's path in front changes only this copy.
// Tests therefore list just the options.
ChildResult stakovin(std::vector<std::string> args) {
    args.insert(args.begin(), PROGRAM);
    return run_child(args, RUN_TIMEOUT, {without_leak_check()});
}

// A 2 x 2, 24-bit BMP.
std::string tiny_bmp() {
    const unsigned char header[54] = {'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 2, 0, 0, 0,
                                      2, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 16, 0, 0, 0, 0x13, 0x0b, 0, 0,
                                      0x13, 0x0b, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    std::string s(reinterpret_cast<const char*>(header), sizeof header);
    // A BMP row is padded to a multiple of 4 bytes: two 3-byte pixels make 6, padded to 8, so two
    // rows take 16 bytes. With the 54-byte header that is the 70 bytes the header states; change
    // one and the other must follow.
    s.append(16, '\x7f');
    return s;
}

// A level square at height y spanning [x0, x1] x [z0, z1] in file units, seen from above, with
// one material whose texture is named the Windows way, in a sub-folder.
std::string square_map(float y, float x0, float x1, float z0, float z1) {
    char text[1024];
    // The corners run (x0,z0), (x0,z1), (x1,z1), (x1,z0), and faces 0,1,2 and 0,2,3 split the
    // square along one diagonal. This order makes both face normals point up as long as x0 < x1
    // and z0 < z1; swapped bounds would turn the square over. The material list gives both faces
    // material 0.
    std::snprintf(text, sizeof text,
                  "xof 0303txt 0032\n"
                  "Mesh ground {\n4;\n%g;%g;%g;,\n%g;%g;%g;,\n%g;%g;%g;,\n%g;%g;%g;;\n"
                  "2;\n3;0,1,2;,\n3;0,2,3;;\n"
                  "MeshMaterialList {\n1;\n2;\n0,\n0;;\n"
                  "Material {\n1.0;1.0;1.0;1.0;;\n0.0;\n0.0;0.0;0.0;;\n0.0;0.0;0.0;;\n"
                  "TextureFilename {\n\"textures\\\\ground.bmp\";\n}\n}\n}\n}\n",
                  x0, y, z0, x0, y, z1, x1, y, z1, x1, y, z0);
    return text;
}

class MapDir : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name together keep tests that run at the same time in
        // separate processes out of each other's folders.
        dir_ = fs::temp_directory_path() /
               ("stk_maps_" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A folder left by an earlier process with the same id is cleared first, so a test that
        // expects a file to be missing does not find an old one.
        fs::remove_all(dir_);
        // Creates dir_ as well, being the parent, so write() can put files there straight away.
        fs::create_directories(dir_ / "textures");
        write_text_file((dir_ / "textures" / "ground.bmp").string(), tiny_bmp());
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string write(const std::string& leaf, const std::string& text) {
        const std::string path = (dir_ / leaf).string();
        write_text_file(path, text);
        return path;
    }
    fs::path dir_;
};

// The player box's centre height in a state file.
double player_centre_y(const std::string& state) {
    std::smatch m;
    // Without a match the result lies far below any ground, so the caller's height check fails
    // instead of passing on a made-up value.
    if (!std::regex_search(state, m, std::regex(R"("slot": 0, "in_use": 1, "centre": \[([^,]+), ([^,]+),)")))
        return -1e9;
    // The second number of the centre is y; the first, x, is captured but not used.
    return std::stod(m[2]);
}

TEST_F(MapDir, BoxesStandOnTheNamedMapAtItsScale) {
    // Both layouts' boxes lie within +-30 world units; the square covers them at either scale.
    const std::string map = write("flat.x", square_map(0.25f, -5, 5, -5, 5));
    // The square lies at 0.25 in file units, so scale 8 puts the ground at 2.0 and scale 12 at
    // 3.0. The player's centre must then come to rest between 2.5 and 2.62, or between 3.5 and
    // 3.62.
    struct {
        const char* scale;
        double ground;
    } cases[] = {{"8", 2.0}, {"12", 3.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        // Both cases use the same state file. A leftover from scale 8 could not pass for scale 12:
        // a centre near 2.6 would give a height of about -0.4.
        const std::string state = (dir_ / "state.json").string();
        const ChildResult run = stakovin({"--headless", "--frames", "120", "--layout", "0", "--seed", "1",
                                          "--map", map, "--map-scale", c.scale, "--state", state});
        ASSERT_TRUE(run.finished);
        ASSERT_EQ(run.exit_status, 0) << run.err;
        // The player's box stands 1.2 tall, squashed a little by gravity: its centre rests just
        // under 0.6 above the ground.
        const double height = player_centre_y(read_text_file(state)) - c.ground;
        EXPECT_GT(height, 0.5);
        EXPECT_LT(height, 0.62);
    }
}

TEST_F(MapDir, UnusableNamedMapEndsStartupNamingFileAndCause) {
    const std::string garbage = write("garbage.x", "this is not a mesh\n");
    // The cause is looked for apart from the sentence naming the map. "garbage.x:" with its colon
    // does not occur in "the map .../garbage.x cannot be used", so it needs a message of its own.
    struct {
        std::string path;
        const char* cause;
    } cases[] = {
        {(dir_ / "missing.x").string(), "No such file"},
        {garbage, "garbage.x:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const ChildResult run = stakovin({"--headless", "--frames", "3", "--map", c.path});
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exit_status, 1) << run.err;
        EXPECT_NE(run.err.find("the map " + c.path + " cannot be used"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(c.cause), std::string::npos) << run.err;
    }
}

TEST(MapCheck, ShippedMapIsUsableWithLevelGroundAndNoEdgesUnderCorners) {
    const ChildResult run = stakovin({"--check-map", "data/test_map0.x"});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("faces 3528, vertices "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("texture \"grass.bmp\" loaded"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("layout 0 box  0 (player) at (8.00, -24.00): level ground"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("layout 1 box 10 at (-15.80, 14.00): level ground"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("0 boxes on uneven ground, "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\nusable\n"), std::string::npos) << run.out;
    // The chain's and the pins' boxes stand where the scenes put them, whatever the seed: none
    // of their corners may fall along an edge. The crowd's headings are drawn from the
    // generator, so one draw of them may bring a corner near an edge (a warning, not a fault).
    for (const char* layout : {"warning: layout 0 ", "warning: layout 1 "})
        EXPECT_EQ(run.out.find(layout), std::string::npos) << run.out;
}

TEST_F(MapDir, CheckMapReportsBrokenAndAwkwardMaps) {
    // No scale is given, so the default of 8 applies. far.x then covers 400 to 480 in x and z, and
    // 12 + 11 + 25 = 48 boxes miss it. slope.x climbs from -8 at x = -40 to 8 at x = 40, which is
    // reported but still leaves the map usable, status 0. In edge.x the halves meet at -1.6875 * 8
    // = -13.5; vertices 2 and 3 on that line are shared by faces 1 and 2, counted from 0.
    struct {
        std::string leaf;
        std::string text;  // empty: no file
        int status;  // -1: either
        std::vector<std::string> lines;
    } cases[] = {
        {"missing.x", "", 1, {"could not be loaded", "not usable"}},
        {"garbage.x", "xof 0303txt 0032\nMesh {\n", 1, {"not usable"}},
        // The square lies far from where the layouts drop their boxes: the chain's 12, the pins'
        // 11 and the crowd's 25 (the whole pool) all miss it.
        {"far.x", square_map(0, 50, 60, 50, 60), 1,
         {"layout 0 box  0 (player) at (8.00, -24.00): no ground under 4 of its corners",
          "layout 2 box  0 (player) at (8.00, -24.00): no ground under 4 of its corners",
          "layout 2 box 24 at", "not usable: 48 layout boxes would fall past the terrain"}},
        // A square tilted along x: the layouts' boxes would stand on a slope.
        {"slope.x",
         "xof 0303txt 0032\nMesh g {\n4;\n-5;-1;-5;,\n-5;-1;5;,\n5;1;5;,\n5;1;-5;;\n2;\n3;0,1,2;,\n3;0,2,3;;\n}\n",
         0, {"uneven ground", "48 boxes on uneven ground", "usable"}},
        // Two halves meeting along x = -13.5 (world), the fall line of corners of layout 1.
        {"edge.x",
         "xof 0303txt 0032\nMesh g {\n6;\n-5;0.25;-5;,\n-5;0.25;5;,\n-1.6875;0.25;5;,\n-1.6875;0.25;-5;,\n"
         "5;0.25;5;,\n5;0.25;-5;;\n4;\n3;0,1,2;,\n3;0,2,3;,\n3;3,2,4;,\n3;3,4,5;;\n}\n",
         -1, {"layout 1 box 1: the corner at (-13.500, 17.050) falls along an edge of triangles 1, 2"}},
        // Every layout box is covered; the texture named with '\' loads from its sub-folder.
        {"flat.x", square_map(0.25f, -5, 5, -5, 5), 0,
         {"faces 2, vertices 4, materials 1", "texture \"textures\\\\ground.bmp\" loaded",
          "extent x -40.00 to 40.00, y 2.00 to 2.00", "level ground, heights 2.000 to 2.000",
          "0 boxes on uneven ground", "usable"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.leaf);
        // For an empty text the path is built but nothing is written, so the program is given a
        // file that does not exist.
        const std::string path = c.text.empty() ? (dir_ / c.leaf).string() : write(c.leaf, c.text);
        const ChildResult run = stakovin({"--check-map", path});
        ASSERT_TRUE(run.finished);
        if (c.status >= 0) {
            EXPECT_EQ(run.exit_status, c.status) << run.out << run.err;
        }
        for (const std::string& line : c.lines) EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
    }
}

// --map says before the run what --check-map would warn of or find unusable, and the run goes
// on; a good map adds nothing to standard error.
TEST_F(MapDir, NamedMapsProblemsArePrintedBeforeTheRun) {
    const char* slope =
        "xof 0303txt 0032\nMesh g {\n4;\n-5;-1;-5;,\n-5;-1;5;,\n5;1;5;,\n5;1;-5;;\n2;\n3;0,1,2;,\n3;0,2,3;;\n}\n";
    // The check covers the boxes of each layout, whichever one is played: these runs use layout 0,
    // yet layout 1 is named and the count is 48. Each report line follows the prefix "stakovin:
    // map check: " with its own indent kept, hence the three blanks before "layout".
    struct {
        std::string leaf;
        std::string text;
        std::vector<std::string> lines;  // on standard error
    } cases[] = {
        {"far.x", square_map(0, 50, 60, 50, 60),
         {"stakovin: map check:   layout 0 box  0 (player) at (8.00, -24.00): no ground under 4 of its corners",
          "stakovin: map check: not usable: 48 layout boxes would fall past the terrain"}},
        {"slope.x", slope, {"stakovin: map check:   layout 1 box", "uneven ground", "48 boxes on uneven ground"}},
        {"flat.x", square_map(0.25f, -5, 5, -5, 5), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.leaf);
        const std::string path = write(c.leaf, c.text);
        const ChildResult run = stakovin({"--headless", "--frames", "3", "--layout", "0", "--map", path});
        ASSERT_TRUE(run.finished);
        // Even far.x, for which --check-map exits with 1, does not stop a run started with --map.
        EXPECT_EQ(run.exit_status, 0) << run.err;
        for (const std::string& line : c.lines) EXPECT_NE(run.err.find(line), std::string::npos) << line << "\n" << run.err;
        if (c.lines.empty()) {
            EXPECT_EQ(run.err.find("map check"), std::string::npos) << run.err;
        }
        // Only problems: the report's plain lines stay out.
        EXPECT_EQ(run.err.find("level ground"), std::string::npos) << run.err;
        // The line break matters: "not usable: 48 layout boxes ..." goes on after the word and is
        // allowed, while the report's closing line "usable" is not.
        EXPECT_EQ(run.err.find("usable\n"), std::string::npos) << run.err;
    }
}

// --- video ---------------------------------------------------------------------------------

// (frames, width, height) of a video as FFmpeg's own decoder reads it.
struct Decoded {
    // -1 stays where ffprobe printed no number, so a video that cannot be read fails the
    // comparisons.
    int frames = -1, width = -1, height = -1;
    std::string codec;
};

// -count_frames makes ffprobe decode the whole stream, so nb_read_frames counts frames that were
// really read, not a number stored in the file. Only the four named entries are printed, as
// key=value lines, so "width=" cannot hit another field.
Decoded decode(const std::string& path) {
    const ChildResult probe = run_child({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                                         "-show_entries", "stream=codec_name,width,height,nb_read_frames",
                                         "-of", "default=noprint_wrappers=1", path},
                                        60.0);
    Decoded d;
    std::smatch m;
    if (std::regex_search(probe.out, m, std::regex("codec_name=(\\w+)"))) d.codec = m[1];
    if (std::regex_search(probe.out, m, std::regex("width=(\\d+)"))) d.width = std::stoi(m[1]);
    if (std::regex_search(probe.out, m, std::regex("height=(\\d+)"))) d.height = std::stoi(m[1]);
    if (std::regex_search(probe.out, m, std::regex("nb_read_frames=(\\d+)"))) d.frames = std::stoi(m[1]);
    return d;
}

TEST_F(MapDir, VideoHoldsEveryDrawnFrameAtItsSize) {
    if (!program_available("ffprobe")) GTEST_SKIP() << "ffprobe is not installed";
    // The file name's ending picks the codec, in capitals too. Drawn frames are 800 x 600; a width
    // of 320 keeps their shape, 600 * 320 / 800 = 240.
    struct {
        const char* leaf;
        std::vector<std::string> extra;
        const char* codec;
        int width, height;
    } cases[] = {
        {"run.mp4", {}, "h264", 800, 600},
        {"run.GIF", {"--video-width", "320"}, "gif", 320, 240},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.leaf);
        const std::string video = (dir_ / c.leaf).string();
        std::vector<std::string> args = {"--headless", "--frames", "37", "--layout", "1", "--seed", "2",
                                         "--video", video};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const ChildResult run = stakovin(args);
        ASSERT_TRUE(run.finished);
        ASSERT_EQ(run.exit_status, 0) << run.err;
        const Decoded d = decode(video);
        EXPECT_EQ(d.codec, c.codec);
        EXPECT_EQ(d.frames, 37);
        EXPECT_EQ(d.width, c.width);
        EXPECT_EQ(d.height, c.height);
    }
}

TEST_F(MapDir, VideoRefusesUnknownFormatsAndUnwritablePaths) {
    // A name with a wrong ending or none gives status 2, like other bad arguments; a good name in
    // a folder that does not exist fails only on opening, with status 1.
    struct {
        std::string path;
        int status;
        const char* message;
    } cases[] = {
        {(dir_ / "run.avi").string(), 2, "is not a video file name ending in .mp4 or .gif"},
        {(dir_ / "run").string(), 2, "is not a video file name ending in .mp4 or .gif"},
        {(dir_ / "no" / "such" / "folder.mp4").string(), 1, "cannot write the video"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const ChildResult run = stakovin({"--headless", "--frames", "3", "--video", c.path});
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exit_status, c.status) << run.err;
        EXPECT_NE(run.err.find(c.path), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // A refused run must not leave an empty or partial file behind.
        EXPECT_FALSE(fs::exists(c.path));
    }
}

}  // namespace
