// Input scripts: parsing, errors with file and line, playing into the snapshots, and a recorded
// run replayed frame by frame.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/frame.h"
#include "app/frame_pacing.h"
#include "app/input_read.h"
#include "app/input_script.h"
#include "platform/shell/keyboard.h"
#include "tests/app/shell_doubles.h"

namespace {

// Runs the parser over text held in memory. "play.txt" is only the label that messages begin with;
// no such file is opened. The buffer starts as an empty string, so error is well defined even when
// the parser writes no message, and only a result of exactly 1 counts as success.
bool parse(const std::string& text, std::vector<ScriptEvent>* events, std::string* error) {
    char message[512] = "";
    const int ok = input_script_parse(text.data(), text.size(), "play.txt", events, message,
                                      sizeof message);
    *error = message;
    return ok == 1;
}

TEST(InputScriptTest, ParsesEventsCommentsAndBlankLines) {
    // Nine lines that make seven events: the comment and the blank line give none. The others mix
    // leading spaces, tabs, a CRLF ending and a last line without a newline. Two events may share
    // a frame, as at 3 and 7.
    const std::string text =
        "# warm-up\n"
        "\n"
        "0 esc down\n"
        "  3\tf1   up  # trailing comment\r\n"
        "3 cursor -12 640\n"
        "7 numpad0 down\n"
        "7 shift up\n"
        "8 wheel -3\n"
        "9 cursor 2147483647 -2147483648";  // no final newline
    std::vector<ScriptEvent> events;
    std::string error;
    ASSERT_TRUE(parse(text, &events, &error)) << error;
    ASSERT_EQ(events.size(), 7u);
    EXPECT_EQ(events[0].frame, 0);
    EXPECT_EQ(events[0].kind, SCRIPT_KEY);
    EXPECT_EQ(events[0].code, VK_ESCAPE);
    EXPECT_TRUE(events[0].down);
    EXPECT_EQ(events[1].code, VK_F1);
    EXPECT_FALSE(events[1].down);
    EXPECT_EQ(events[2].kind, SCRIPT_CURSOR);
    EXPECT_EQ(events[2].x, -12);
    EXPECT_EQ(events[2].y, 640);
    EXPECT_EQ(events[3].code, VK_NUMPAD0);
    EXPECT_EQ(events[4].code, VK_SHIFT);
    EXPECT_EQ(events[5].kind, SCRIPT_WHEEL);
    EXPECT_EQ(events[5].wheel, -3);
    // The last line carries both ends of the 32-bit range, which must come through without
    // overflow.
    EXPECT_EQ(events[6].x, INT32_MAX);
    EXPECT_EQ(events[6].y, INT32_MIN);

    // The vector still holds the seven events from above, so this shows that a parse replaces the
    // old contents instead of adding to them, and that an empty script is valid.
    ASSERT_TRUE(parse("", &events, &error));
    EXPECT_TRUE(events.empty());
}

TEST(InputScriptTest, EveryKeyNameHasItsCode) {
    const std::pair<const char*, int> keys[] = {
        {"esc", VK_ESCAPE}, {"f1", VK_F1},       {"f2", VK_F2},           {"up", VK_UP},
        {"down", VK_DOWN},  {"left", VK_LEFT},   {"right", VK_RIGHT},     {"numpad0", VK_NUMPAD0},
        {"shift", VK_SHIFT}, {"lbutton", VK_LBUTTON}, {"rbutton", VK_RBUTTON}, {"f3", VK_F3},
        {"p", VK_P}, {"n", VK_N}, {"h", VK_H}, {"ctrl", VK_CONTROL}, {"mbutton", VK_MBUTTON},
        {"space", VK_SPACE}, {"home", VK_HOME}, {"plus", VK_OEM_PLUS}, {"minus", VK_OEM_MINUS},
        {"numpadplus", VK_ADD}, {"numpadminus", VK_SUBTRACT}, {"lbracket", VK_OEM_4},
        {"rbracket", VK_OEM_6}, {"f4", VK_F4}, {"f5", VK_F5}, {"f9", VK_F9},
    };
    // Ties this list to the script table by count: a key added there stops the build until a row
    // is added here.
    static_assert(std::size(keys) == SCRIPT_KEY_COUNT, "a key of the script table is not checked");
    for (const auto& [name, code] : keys) {
        EXPECT_EQ(script_key_code(name, std::strlen(name)), code) << name;
        EXPECT_STREQ(script_key_name(code), name);
    }
    // A code without a script name gives a null pointer, not an empty string, so a caller has to
    // check before using the name.
    EXPECT_EQ(script_key_name(VK_ESCAPE + 1), nullptr);
}

TEST(InputScriptTest, BadLinesNameFileLineAndProblem) {
    struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"0 esc down\n1 enter down\n", "play.txt:2: unknown key 'enter'"},
        {"0 ESC down\n", "play.txt:1: unknown key 'ESC'"},
        {"# c\n\n0 esc pressed\n", "play.txt:3: expected 'FRAME KEY down|up' after key 'esc'"},
        {"0 esc down up\n", "play.txt:1: expected 'FRAME KEY down|up' after key 'esc'"},
        {"0 esc\n", "play.txt:1: expected 'FRAME KEY down|up', 'FRAME cursor X Y' or 'FRAME wheel N'"},
        {"0 wheel 1 2\n", "play.txt:1: expected 'FRAME wheel N'"},
        {"0 wheel up\n", "play.txt:1: wheel notches 'up' are not a whole number"},
        {"0 wheel 1000001\n", "play.txt:1: wheel notches '1000001' are not a whole number"},
        {"0 enter down\n", "play.txt:1: unknown key 'enter' (keys: esc f1 f2 up"},
        {"0 cursor 1 2 3\n", "play.txt:1: expected"},
        {"0 cursor 1\n", "play.txt:1: expected 'FRAME cursor X Y'"},
        {"0 cursor 1 two\n", "play.txt:1: cursor position '1' 'two' is not two whole numbers"},
        {"0 cursor 1 2147483648\n", "play.txt:1: cursor position"},
        {"0 cursor - 5\n", "play.txt:1: cursor position"},
        {"-1 esc down\n", "play.txt:1: frame '-1' is not a whole number"},
        {"x esc down\n", "play.txt:1: frame 'x' is not a whole number"},
        {"2147483648 esc down\n", "play.txt:1: frame '2147483648' is not a whole number"},
        {"5 esc down\n4 esc up\n", "play.txt:2: frame 4 comes after frame 5"},
        {"0 esc down\n1 f1\x01 down\n", "play.txt:2: unknown key 'f1?'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<ScriptEvent> events;
        std::string error;
        EXPECT_FALSE(parse(c.text, &events, &error));
        // Searching backwards from position 0 can only match at the very start, so this is a
        // prefix test.
        EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
        EXPECT_TRUE(events.empty());
    }
}

// The process id keeps test programs running side by side out of each other's files; within one
// process the leaf must tell the files apart. With TMPDIR unset, process 412 and leaf "play.txt"
// give /tmp/stakovin_script_test_412_play.txt.
std::string temp_path(const char* leaf) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir != nullptr ? dir : "/tmp") + "/stakovin_script_test_" +
           std::to_string(::getpid()) + "_" + leaf;
}

// A file that cannot be opened reads as an empty string, so a test comparing two files also needs
// a check that there is something in them.
std::string read_file(const std::string& path) {
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The stream is flushed and closed when it goes out of scope, so the text is complete on disk
// before the caller loads it.
void write_file(const std::string& path, const std::string& text) {
    std::ofstream file(path);
    file << text;
}

// What one frame saw. The defaulted comparison covers all 256 key bytes, the cursor and the wheel,
// so a difference in any of them makes two frames unequal.
struct FrameInput {
    std::array<uint8_t, 256> keys;
    int32_t x, y;
    int32_t wheel;
    bool operator==(const FrameInput&) const = default;
};

// Runs frames unpaced, keeping what each frame's controls saw.
std::vector<FrameInput> run_frames(int count, void (*before_frame)(int frame)) {
    std::vector<FrameInput> seen;
    // The hook writes to this call's own vector, so it is installed anew on each call, before the
    // first frame runs. It copies the keys and wheel from the snapshot but asks the platform for
    // the cursor.
    doubles.on_player_control = [&seen] {
        FrameInput in;
        std::memcpy(in.keys.data(), input.current, 256);
        platform_get_cursor_pos(&in.x, &in.y);
        in.wheel = input.wheel;
        seen.push_back(in);
    };
    frame_settings.pace = false;
    for (int frame = 0; frame < count; ++frame) {
        // Called ahead of the frame so that its input is in that frame's snapshot. Replays pass
        // null, since there the script supplies the input. The number passed starts at 0 on each
        // call.
        if (before_frame != nullptr) before_frame(frame);
        run_frame(shell_world());
    }
    return seen;
}

TEST(InputScriptTest, EventsTakeEffectInTheSnapshotOfTheirFrame) {
    reset_shell();
    const std::string path = temp_path("play.txt");
    write_file(path,
               "0 rbutton down\n"
               "2 rbutton up\n"
               "2 cursor 40 -3\n"
               "4 f1 down\n4 f1 up\n"  // down and up for the same snapshot: a tap
               "4 wheel 3\n4 wheel -1\n"  // several turns in a frame add up
               "5 esc down\n");
    char error[256];
    ASSERT_EQ(input_script_load(path.c_str(), error, sizeof error), 1) << error;
    const std::vector<FrameInput> seen = run_frames(7, nullptr);
    const char* rbutton = "hh.....";
    const char* esc = ".....hh";
    const char* f1 = "....h..";
    for (int frame = 0; frame < 7; ++frame) {
        SCOPED_TRACE(frame);
        EXPECT_EQ(seen[frame].keys[VK_RBUTTON] != 0, rbutton[frame] == 'h');
        EXPECT_EQ(seen[frame].keys[VK_ESCAPE] != 0, esc[frame] == 'h');
        EXPECT_EQ(seen[frame].keys[VK_F1] != 0, f1[frame] == 'h');
        // The cursor reads 0, 0 until the first cursor event and then keeps its place without
        // further events; the wheel, by contrast, counts in one frame only: 3 - 1 = 2 at frame 4,
        // then 0 again.
        EXPECT_EQ(seen[frame].x, frame < 2 ? 0 : 40);
        EXPECT_EQ(seen[frame].y, frame < 2 ? 0 : -3);
        EXPECT_EQ(seen[frame].wheel, frame == 4 ? 2 : 0);
    }
    reset_shell();
    std::remove(path.c_str());
}

void live_input(int frame) {
    // An interactive session: keys and buttons going down and up, the cursor dragged about.
    static const int codes[] = {VK_ESCAPE, VK_F1,    VK_F2,    VK_UP,     VK_DOWN,   VK_LEFT,
                                VK_RIGHT,  VK_NUMPAD0, VK_SHIFT, VK_LBUTTON, VK_RBUTTON, VK_F3,
                                VK_SPACE,  VK_HOME,  VK_OEM_PLUS, VK_OEM_MINUS, VK_ADD,
                                VK_SUBTRACT, VK_OEM_4, VK_OEM_6};
    // Input depends on the frame number alone, so each run is the same. The unsigned products wrap
    // by design.
    uint32_t bits = static_cast<uint32_t>(frame) * 2654435761u;
    for (int code : codes) {
        // The low two bits step by one from key to key, so every fourth key is touched, starting
        // from a place that moves with the frame. Bit 2 alternates among those: frame 0 releases
        // escape and presses down, and frame 4 does the reverse. Each key is thus held for four
        // frames and free for four.
        if ((bits & 3u) == 0) platform_input_set_key(code, ((bits >> 2) & 1u) != 0);
        bits = bits * 1103515245u + 12345u;
    }
    // Every third frame leaves the cursor where it was; the others move it, also to negative
    // positions: frame 1 gives -43, 299.
    if (frame % 3 != 0) platform_input_set_cursor(frame * 7 - 50, 300 - frame * frame);
    // The wheel turned now and then, either way, sometimes twice before one snapshot.
    if (frame % 5 == 1) platform_input_add_wheel(frame % 3 - 1 + (frame % 10 == 1 ? 4 : -2));
    // Frame 31 meets both wheel conditions: the line above adds 31 % 3 - 1 + 4 = 4 notches and
    // this one adds 1, so one snapshot has to hold the sum, 5.
    if (frame % 7 == 3) platform_input_add_wheel(1);
}

TEST(InputScriptTest, RecordedRunReplaysToTheSameSnapshots) {
    const std::string recording = temp_path("recorded.txt");
    const std::string again = temp_path("recorded_again.txt");
    char error[256];

    reset_shell();
    ASSERT_EQ(input_record_open(recording.c_str(), error, sizeof error), 1) << error;
    const std::vector<FrameInput> live = run_frames(60, live_input);
    ASSERT_EQ(input_record_close(), 1);

    // The replay must start from the same state as the live run; keys still held or a cursor left
    // over from it would change the first snapshots.
    reset_shell();
    ASSERT_EQ(input_script_load(recording.c_str(), error, sizeof error), 1) << error;
    ASSERT_EQ(input_record_open(again.c_str(), error, sizeof error), 1) << error;
    const std::vector<FrameInput> replayed = run_frames(60, nullptr);
    ASSERT_EQ(input_record_close(), 1);

    ASSERT_EQ(replayed.size(), live.size());
    for (size_t frame = 0; frame < live.size(); ++frame)
        EXPECT_TRUE(replayed[frame] == live[frame]) << "frame " << frame;
    // Recording the replay writes the same script again.
    EXPECT_EQ(read_file(again), read_file(recording));
    // Guards the comparison above: two empty files would be equal too. The recording must really
    // contain cursor, wheel and key events.
    EXPECT_NE(read_file(recording).find(" cursor "), std::string::npos);
    EXPECT_NE(read_file(recording).find(" wheel "), std::string::npos);
    EXPECT_NE(read_file(recording).find(" lbracket "), std::string::npos);

    reset_shell();
    std::remove(recording.c_str());
    std::remove(again.c_str());
}

// The recording so far, taken while it goes on, is the whole recording cut after the frames
// recorded until then; the recording goes on unharmed. With no recording open nothing is taken.
TEST(InputScriptTest, RecordingSoFarIsTheWholeOneCutAtItsFrame) {
    const std::string whole = temp_path("whole.txt");
    const std::string so_far = temp_path("so_far.txt");
    char error[256];
    reset_shell();
    ASSERT_EQ(input_record_open(whole.c_str(), error, sizeof error), 1) << error;
    run_frames(30, live_input);
    ASSERT_EQ(input_record_copy(so_far.c_str(), error, sizeof error), 1) << error;
    const std::string copied = read_file(so_far);
    // live_input gets 0 to 29 a second time, but the recording goes on counting, so these events
    // are written as frames 30 and up.
    run_frames(30, live_input);
    ASSERT_EQ(input_record_close(), 1);
    const std::string all = read_file(whole);

    ASSERT_LT(copied.size(), all.size());
    EXPECT_EQ(all.compare(0, copied.size(), copied), 0);
    ASSERT_FALSE(copied.empty());
    EXPECT_EQ(copied.back(), '\n');
    // The cut falls between frame 29's events and frame 30's.
    const size_t last_line = copied.rfind('\n', copied.size() - 2) + 1;
    // The search began at size - 2 to step over the final newline and find the one before the last
    // line. atoi then reads the frame number and stops at the space.
    EXPECT_LT(std::atoi(copied.c_str() + last_line), 30) << copied.substr(last_line);
    // The copy ends in a newline, so its length is also the offset in the whole recording where
    // the next line starts.
    EXPECT_GE(std::atoi(all.c_str() + copied.size()), 30) << all.substr(copied.size(), 40);

    // Removed first, so that the failed fopen below proves the refused copy created no file.
    std::remove(so_far.c_str());
    EXPECT_EQ(input_record_copy(so_far.c_str(), error, sizeof error), 0);
    EXPECT_EQ(std::string(error), so_far + ": no input recording is being made");
    EXPECT_EQ(std::fopen(so_far.c_str(), "rb"), nullptr);
    reset_shell();
    std::remove(whole.c_str());
}

TEST(InputScriptTest, UnwritableRecordingIsRefusedNamingTheFile) {
    reset_shell();
    char error[256];
    // The parent folder is never created, so opening fails whatever rights the user running the
    // test has.
    const std::string path = temp_path("no_such_dir") + "/rec.txt";
    EXPECT_EQ(input_record_open(path.c_str(), error, sizeof error), 0);
    EXPECT_EQ(std::string(error).rfind(path + ": cannot write the input recording", 0), 0u)
        << error;
}

// The setup line a recording starts with: each field read back, what may be missing or wrong
// named with the line.
TEST(InputScriptTest, SetupLineIsReadAndItsFaultsNamed) {
    struct Case {
        const char* line;
        bool ok;
        int32_t layout;
        uint32_t seed;
        int32_t boxes;
        float scale;
        const char* map;
        const char* problem;  // ok false: in the error after "play.txt:2: "
    };
    // The rows sit on the limits: seed 4294967295 is taken and one more is refused, layout 2 is
    // taken and 3 is not. A map name runs to the end of the line, spaces and '#' included, with
    // the trailing space dropped. The scales are exact in binary, so they can be compared with ==.
    const Case cases[] = {
        {"# setup: layout 2 seed 4294967295 boxes 4096 scale 0.125", true, 2, 4294967295u, 4096,
         0.125f, "", ""},
        {"# setup: layout 0 seed 7 boxes 25 scale 8 map maps/my map #2.x ", true, 0, 7, 25, 8.0f,
         "maps/my map #2.x", ""},
        {"# setup: layout 3 seed 7 boxes 25 scale 8", false, 0, 0, 0, 0, "", "the layout is not 0, 1 or 2"},
        {"# setup: layout 1 seed 4294967296 boxes 25 scale 8", false, 0, 0, 0, 0, "",
         "the seed is not a whole number"},
        {"# setup: layout 1 seed 7 boxes 0 scale 8", false, 0, 0, 0, 0, "", "the pool size"},
        {"# setup: layout 1 seed 7 boxes 25 scale -1", false, 0, 0, 0, 0, "", "the scale"},
        {"# setup: layout 1 seed 7 boxes 25", false, 0, 0, 0, 0, "", "expected 'layout L"},
        {"# setup: layout 1 seed 7 boxes 25 scale 8 map ", false, 0, 0, 0, 0, "", "names no file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<ScriptEvent> events;
        ScriptSetup setup;
        char message[512] = "";
        const std::string text = std::string("# stakovin input\n") + c.line + "\n4 up down\n";
        const int ok = input_script_parse(text.data(), text.size(), "play.txt", &events, message,
                                          sizeof message, &setup);
        ASSERT_EQ(ok == 1, c.ok) << message;
        if (!c.ok) {
            EXPECT_EQ(std::string(message).rfind(std::string("play.txt:2: setup: "), 0), 0u) << message;
            EXPECT_NE(std::string(message).find(c.problem), std::string::npos) << message;
            continue;
        }
        EXPECT_TRUE(setup.present);
        EXPECT_EQ(setup.layout, c.layout);
        EXPECT_EQ(setup.seed, c.seed);
        EXPECT_EQ(setup.boxes, c.boxes);
        EXPECT_EQ(setup.scale, c.scale);
        EXPECT_EQ(setup.map, c.map);
        ASSERT_EQ(events.size(), 1u);  // the setup is no event
    }
    std::vector<ScriptEvent> events;
    ScriptSetup setup;
    // Set beforehand to show that parsing a script without a setup line clears it, and that such a
    // script is still accepted.
    setup.present = true;
    char message[512] = "";
    const std::string plain = "# an older script\n0 up down\n";
    ASSERT_EQ(input_script_parse(plain.data(), plain.size(), "play.txt", &events, message,
                                 sizeof message, &setup), 1);
    EXPECT_FALSE(setup.present);
    // The second line is refused even though it says the same as the first.
    const std::string twice = "# setup: layout 1 seed 7 boxes 25 scale 8\n# setup: layout 1 seed 7 boxes 25 scale 8\n";
    EXPECT_EQ(input_script_parse(twice.data(), twice.size(), "play.txt", &events, message,
                                 sizeof message, &setup), 0);
    EXPECT_NE(std::string(message).find("play.txt:2: a second setup line"), std::string::npos) << message;
}

// A recording's setup line reads back as it was written, map and scale included.
TEST(InputScriptTest, RecordedSetupReadsBack) {
    const std::string recording = temp_path("setup.txt");
    char error[256];
    reset_shell();
    ASSERT_EQ(input_record_open(recording.c_str(), error, sizeof error), 1) << error;
    ScriptSetup written;
    written.layout = 2;
    written.seed = 3000000000u;
    written.boxes = 300;
    // One third has no exact decimal form, so the equality check below holds only if the recording
    // carries enough digits to restore the same float; nine significant ones suffice. The seed
    // above is likewise beyond the signed 32-bit range.
    written.scale = 1.0f / 3.0f;
    written.map = "../maps/a b.x";
    input_record_setup(written);
    run_frames(3, live_input);
    ASSERT_EQ(input_record_close(), 1);
    ASSERT_EQ(input_script_load(recording.c_str(), error, sizeof error), 1) << error;
    const ScriptSetup& read = input_script_setup();
    EXPECT_TRUE(read.present);
    EXPECT_EQ(read.layout, written.layout);
    EXPECT_EQ(read.seed, written.seed);
    EXPECT_EQ(read.boxes, written.boxes);
    EXPECT_EQ(read.scale, written.scale);
    EXPECT_EQ(read.map, written.map);
    input_script_unload();
    // Unloading drops the setup along with the script, so a later run does not take it for its
    // own.
    EXPECT_FALSE(input_script_setup().present);
    reset_shell();
    std::remove(recording.c_str());
}

}  // namespace
