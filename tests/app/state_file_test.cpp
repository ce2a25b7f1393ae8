// The state file: its exact text for a small pool, and floats that read back bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "app/frame_pacing.h"
#include "app/state_file.h"
#include "core/random.h"
#include "physics/box.h"
#include "play/controls.h"
#include "play/layouts.h"
#include "tests/app/shell_doubles.h"

namespace {

// Runs write_state on the shared shell world and returns the bytes it produced. The tests compare
// whole states through this text, so a difference in anything write_state writes shows up as a
// difference between two strings.
std::string state_text() {
    char* buffer = nullptr;
    size_t size = 0;
    FILE* memory = open_memstream(&buffer, &size);
    write_state(shell_world(), memory);
    // The stream must be closed before buffer and size are read: open_memstream brings both up to
    // date only on a flush or a close. The buffer then belongs to the caller, so it is copied into
    // the string and freed.
    std::fclose(memory);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

// Slot 0 keeps what box_pool_create gave it except for two values that are not finite, and slot 1
// has its summary fields set by hand. One expected text thus covers a free slot, a used slot and
// the null spelling together.
TEST(StateFileTest, ExactTextOfATwoSlotPool) {
    reset_shell();
    box_pool_create(shell_world().pool, 2);
    shell_world().frame_number = 31;
    shell_world().player_box = 1;
    // These values show nine significant digits at work: 0.1f is written 0.100000001, and
    // 1.5707963f is written 1.57079625, the float nearest to that literal. Values that need fewer
    // digits, such as -2.5 and 3, get no trailing zeros.
    shell_world().camera = {{0.1f, -2.5f, 3.0f}, 1.5707963f, -0.5235987f, 0.0f};
    Box& box = shell_world().pool.boxes[1];
    box.in_use = 1;
    box.centre = {1.0f, 0.25f, -16.0f};
    box.axis_front = {0.0f, 0.0f, 1.0f};
    box.axis_up = {0.0f, 1.0f, 0.0f};
    box.axis_side = {1.0f, 0.0f, 0.0f};
    box.max_speed = 0.0485f;
    // Each corner's x is its own index, so corners written in the wrong order would change the
    // text. The small z brings in the exponent form, -1.00000001e-07.
    for (int k = 0; k < 8; ++k) box.corner_pos[k] = {static_cast<float>(k), 0.5f, -1e-7f};
    // JSON has no spelling for NaN or infinity, so both are expected as null. The null in the
    // middle of centre also shows that one such value leaves its neighbours as plain numbers.
    shell_world().pool.boxes[0].max_speed = std::numeric_limits<float>::quiet_NaN();
    shell_world().pool.boxes[0].centre.y = -std::numeric_limits<float>::infinity();

    const std::string zero8 =
        "[[0, 0, 0], [0, 0, 0], [0, 0, 0], [0, 0, 0], [0, 0, 0], [0, 0, 0], [0, 0, 0], [0, 0, 0]]";
    const std::string expected =
        "{\n"
        "  \"frame\": 31,\n"
        "  \"player_box\": 1,\n"
        "  \"camera\": {\"eye\": [0.100000001, -2.5, 3], \"yaw\": 1.57079625, "
        "\"pitch\": -0.523598671, \"roll\": 0},\n"
        "  \"boxes\": [\n"
        "    {\"slot\": 0, \"in_use\": 0, \"centre\": [0, null, 0], \"axis_front\": [0, 0, 0], "
        "\"axis_up\": [0, 0, 0], \"axis_side\": [0, 0, 0], \"max_speed\": null,\n"
        "     \"corners\": " + zero8 + "},\n"
        "    {\"slot\": 1, \"in_use\": 1, \"centre\": [1, 0.25, -16], \"axis_front\": [0, 0, 1], "
        "\"axis_up\": [0, 1, 0], \"axis_side\": [1, 0, 0], \"max_speed\": 0.0485000014,\n"
        "     \"corners\": [[0, 0.5, -1.00000001e-07], [1, 0.5, -1.00000001e-07], "
        "[2, 0.5, -1.00000001e-07], [3, 0.5, -1.00000001e-07], [4, 0.5, -1.00000001e-07], "
        "[5, 0.5, -1.00000001e-07], [6, 0.5, -1.00000001e-07], [7, 0.5, -1.00000001e-07]]}\n"
        "  ],\n";
    // The summary opens the file unchanged; the whole record follows it.
    const std::string text = state_text();
    // Only the opening part is compared byte for byte. The record after it is long, and the
    // read-back tests below cover it.
    EXPECT_EQ(text.substr(0, expected.size()), expected);
    // 28 is the length of the key and value compared here, two leading spaces included, so this
    // pins what comes directly after the summary. A mismatch prints the next 40 characters.
    EXPECT_EQ(text.compare(expected.size(), 28, "  \"format\": \"stakovin state\""), 0)
        << text.substr(expected.size(), 40);
    // The world is shared by every test in the program, so the pool and the odd values must not be
    // left for the next one.
    reset_shell();
}

// With no pool, both lists must be written as [] on the key's own line, not opened and closed on
// separate lines as filled lists are. The "box_records": [] form is also what without_boxes builds
// by hand.
TEST(StateFileTest, NoPoolGivesAnEmptyList) {
    reset_shell();
    EXPECT_NE(state_text().find("\"boxes\": [],\n"), std::string::npos);
    EXPECT_NE(state_text().find("\"pool\": 0,\n  \"box_records\": [],\n"), std::string::npos);
}

// Nine significant digits are enough to tell any two floats apart, so strtof must give back the
// same one. Each value travels through the camera's yaw, a plain number in the summary.
TEST(StateFileTest, NineDigitsGiveBackTheSameFloat) {
    reset_shell();
    // The list holds the edges of the format: 3.4028235e38f is the largest float, 1.17549435e-38f
    // the smallest normal one and 1.4e-45f the smallest of all. 16777217 is 2^24 + 1, which a
    // float cannot hold, so the literal is already 16777216 before it is written.
    const float values[] = {0.1f, 1.0f / 3.0f, 16777217.0f, 3.4028235e38f, 1.17549435e-38f,
                            1.4e-45f, -0.0485000014f, 8.000001f, 123456.79f};
    for (float value : values) {
        shell_world().camera.yaw = value;
        const std::string text = state_text();
        // 7 is the length of the key with its quotes, colon and space, which puts the offset on
        // the number's first character. strtof stops by itself at the comma that follows.
        const size_t at = text.find("\"yaw\": ") + 7;
        const float back = std::strtof(text.c_str() + at, nullptr);
        uint32_t a = 0;
        uint32_t b = 0;
        // The bits are compared, not the values, so no tolerance can hide a wrong last digit and a
        // lost sign on zero would count as a difference.
        std::memcpy(&a, &value, 4);
        std::memcpy(&b, &back, 4);
        EXPECT_EQ(a, b) << text.substr(at, 20);
    }
}

// The folder does not exist, so nothing can be created there. The writer must return 0 and name on
// stderr the path it was given, not the temporary one it writes first.
TEST(StateFileTest, UnwritablePathIsReported) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(write_state_file(shell_world(), "/nonexistent-dir/state.json"), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("/nonexistent-dir/state.json: cannot write the state file"),
              std::string::npos);
}

}  // namespace

// ---- Reading back ----------------------------------------------------------------------------

namespace {

// A two-slot pool with one live box and a particle, written, as the parser's starting text.
std::string valid_state_text() {
    // The tests below edit this text by searching for exact pieces of it, so the values set here
    // are tied to their search strings: frame 12, seed 3, a pool of 2, 0.25f as the bits 3e800000
    // and 0.75f as 3f400000. Change one and the matching replacements must change too.
    reset_shell();
    random_seed(shell_world().random, 3);  // no draws since
    box_pool_create(shell_world().pool, 2);
    shell_world().frame_number = 12;
    Box& box = shell_world().pool.boxes[1];
    box.in_use = 1;
    box.centre = {1.0f, 0.25f, -16.0f};
    // Negative zero and 1e-30 are values that a writer rounding to a few decimals would flatten to
    // 0.
    box.corner_vel[3] = {-0.0f, 1e-30f, 3.5f};
    shell_world().particles.slots[0].life = 5;
    shell_world().particles.slots[0].size = 0.75f;
    // Slot 0 now holds a live particle, so the search for a free slot is set to begin at 1.
    shell_world().particles.first_maybe_free = 1;
    return state_text();
}

// text with the 8 characters after the first occurrence of key and a quote replaced by bits.
std::string with_bits_after(std::string text, const std::string& key, const std::string& bits) {
    // key stops just before the opening quote of a value, as in "camera_orbit": [ and then the
    // quoted bits. Adding that quote to the search makes sure a string value follows; the +1 below
    // steps over it.
    const size_t at = text.find(key + "\"");
    EXPECT_NE(at, std::string::npos) << key;
    // EXPECT does not leave the function, and ASSERT cannot be used in one that returns a value.
    // Without this check, replace would throw on npos and hide the message that names the missing
    // key.
    if (at != std::string::npos) text.replace(at + key.size() + 1, 8, bits);
    return text;
}

// text with the first occurrence of from replaced by to (which must be there).
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    // Only the first occurrence changes, so from must be long enough to hit the intended place
    // before any other like it.
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

}  // namespace

// The full path there and back: write, parse into the scratch, apply to a fresh world, write
// again. Equal texts mean that everything write_state writes came through both steps.
TEST(StateFileTest, WrittenStateReadsBackToTheSameText) {
    const std::string text = valid_state_text();
    StateScratchPtr scratch = state_scratch_create();
    ASSERT_NE(scratch, nullptr);
    char error[256];
    ASSERT_EQ(state_parse(text.data(), text.size(), "s.json", *scratch, error, sizeof error), 1)
        << error;
    EXPECT_EQ(state_pool_size(*scratch), 2);
    // The world still holds the values that were written, so it is wiped first; otherwise an apply
    // that did nothing would pass. The new pool has to match the state's size, since state_apply
    // refuses any other.
    reset_shell();
    box_pool_create(shell_world().pool, 2);
    ASSERT_EQ(state_apply(*scratch, shell_world(), error, sizeof error), 1) << error;
    EXPECT_EQ(state_text(), text);
    reset_shell();
}

// Each case is the valid text with one thing spoiled. The parser must return 0, and its message
// must begin with the file name, name the line and give the reason.
TEST(StateFileTest, MalformedStatesAreRefusedWithTheLineAndTheReason) {
    const std::string good = valid_state_text();
    struct Case {
        const char* name;
        std::string text;
        std::string line_of;  // text that the line the error names holds
        const char* reason;
    };
    // The line named is where the reader notices the fault, which may come after the edit. With
    // "pool" raised to 3 and two records present, that is the list's closing line. A missing key
    // or a player box outside the pool is found at a closing brace, when the values can be checked
    // together.
    const Case cases[] = {
        {"another version", replaced(good, "\"version\": 2", "\"version\": 3"), "\"version\": 3",
         "version 3: this program reads version 2"},
        {"a file of the first version", replaced(good, "\"version\": 2", "\"version\": 1"),
         "\"version\": 1", "version 1 drew another generator's numbers and the C library's angles"},
        {"another format", replaced(good, "\"stakovin state\"", "\"other\""), "\"format\"",
         "is not a stakovin state"},
        {"a key missing", replaced(good, "  \"draws\": 0,\n", ""), "}", "'draws' is missing"},
        {"a key twice", replaced(good, "  \"draws\": 0,\n", "  \"draws\": 0,\n  \"draws\": 0,\n"),
         "\"draws\"", "given twice"},
        {"an unknown key", replaced(good, "  \"draws\"", "  \"drawz\""), "\"drawz\"",
         "unknown key 'drawz'"},
        {"an unknown key with a newline in it", replaced(good, "  \"draws\"", "  \"dr\\nawz\""), "\"dr\\nawz\"",
         "unknown key 'dr\\x0aawz'"},
        {"fewer records than the pool", replaced(good, "\"pool\": 2", "\"pool\": 3"), "  ],",
         "too few values"},
        {"more records than the pool", replaced(good, "\"pool\": 2", "\"pool\": 1"), "[0, 0, 0",
         "more box records than the pool of 1"},
        {"a float's bits not hex", replaced(good, "\"3e800000\"", "\"3e80000g\""), "\"3e80000g\"",
         "8 hex digits"},
        {"in_use out of range", replaced(good, "[1, 1, 0", "[1, 2, 0"), "[1, 2, 0",
         "box_records[1].in_use: out of range"},
        {"a slot out of order", replaced(good, "[1, 1, 0", "[0, 1, 0"), "[0, 1, 0", "slot 1 expected"},
        {"a player box outside the pool", replaced(good, "\"player_box\": 0", "\"player_box\": 7"),
         "}", "player_box is outside the pool"},
        {"text after the end", good + "x", "x", "text after the end"},
        {"cut short", good.substr(0, good.find("\"pool\"")), "", "expected"},
        {"a particle of life 0", replaced(good, "[0, 0, 0, 0, 5, 0", "[0, 0, 0, 0, 0, 0"),
         "[0, 0, 0, 0, 0, 0", "life of 0"},
        {"a frame not whole", replaced(good, "\"frame\": 12", "\"frame\": 1.5"), "\"frame\"",
         "frame: expected a whole number"},
        {"a number that is not JSON in the summary", replaced(good, "[1, 0.25, -16]", "[1, 0.2.5, -16]"),
         "0.2.5", "syntax error"},
        {"an orbit's distance that is not a number",
         with_bits_after(good, "\"camera_orbit\": [", "7fc00000"), "\"camera_orbit\"",
         "camera_orbit.distance: outside 1..60"},
        {"slow motion's wait at the normal rate", replaced(good, "\"time_rate\": [0, 0]", "\"time_rate\": [0, 1]"),
         "\"time_rate\"", "time_rate: slow_wait is past its rate's group"},
        {"a held-over key past the table", replaced(good, "\"held_over\": []", "\"held_over\": [256]"),
         "\"held_over\"", "held_over key: out of range"},
        {"the grab holding a free slot", replaced(good, "\"grab\": [-1,", "\"grab\": [0,"), "}",
         "the grab holds a free slot"},
        {"a particle with a value too many", replaced(good, "\"3f400000\", \"00000000\"]",
                                                      "\"3f400000\", \"00000000\", 7]"),
         "\"3f400000\"", "particles[0]: too many values"},
        {"a summary nested too deeply",
         replaced(replaced(good, "\"camera\": {", "\"camera\": " + std::string(20, '[') + "{"),
                  "},\n  \"boxes\"", "}" + std::string(20, ']') + ",\n  \"boxes\""),
         "\"camera\"", "nested too deeply"},
    };
    StateScratchPtr scratch = state_scratch_create();
    ASSERT_NE(scratch, nullptr);
    for (const Case& c : cases) {
        // The message starts empty for each case, so one left by the case before cannot satisfy
        // the checks.
        char error[256] = "";
        EXPECT_EQ(state_parse(c.text.data(), c.text.size(), "s.json", *scratch, error, sizeof error), 0)
            << c.name;
        const std::string message = error;
        // rfind with position 0 looks only at the start of the string, so this is a prefix test.
        // It is an ASSERT because the line number is read from directly after these 7 characters.
        ASSERT_EQ(message.rfind("s.json:", 0), 0u) << c.name << ": " << message;
        // The line the message names holds the fault.
        const int line = std::atoi(message.c_str() + 7);
        size_t start = 0;
        for (int n = 1; n < line && start != std::string::npos; ++n) {
            start = c.text.find('\n', start);
            if (start != std::string::npos) ++start;
        }
        ASSERT_NE(start, std::string::npos) << c.name << ": " << message;
        // On a last line without a newline the inner find gives npos; the length is then huge and
        // substr cuts it at the end of the text.
        const std::string named = c.text.substr(start, c.text.find('\n', start) - start);
        EXPECT_NE(named.find(c.line_of), std::string::npos)
            << c.name << ": " << message << "\n line: " << named;
        EXPECT_NE(message.find(c.reason), std::string::npos) << c.name << ": " << message;
    }
}

// Parsing does not look at the world, so the state of 2 boxes is accepted there; the sizes first
// meet in state_apply. It must refuse before it writes anything.
TEST(StateFileTest, AStateOfAnotherPoolSizeLeavesTheWorldAsItWas) {
    const std::string text = valid_state_text();
    StateScratchPtr scratch = state_scratch_create();
    ASSERT_NE(scratch, nullptr);
    char error[256];
    ASSERT_EQ(state_parse(text.data(), text.size(), "s.json", *scratch, error, sizeof error), 1);
    reset_shell();
    box_pool_create(shell_world().pool, 3);
    // The third box and frame 99 differ from the parsed state, which has two slots and frame 12.
    // An apply that copied some fields before refusing would therefore change the text compared
    // below.
    shell_world().pool.boxes[2].in_use = 1;
    shell_world().frame_number = 99;
    const std::string before = state_text();
    EXPECT_EQ(state_apply(*scratch, shell_world(), error, sizeof error), 0);
    EXPECT_NE(std::string(error).find("pool of 2 boxes, this run has 3"), std::string::npos) << error;
    EXPECT_EQ(state_text(), before);
    reset_shell();
}

// Covers both outcomes of write_state_file, which writes beside the target under a temporary name:
// a failure leaves the old contents, and a success replaces them.
TEST(StateFileTest, AFailedWriteKeepsTheEarlierFile) {
    char folder[] = "/tmp/stakovin-state-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/state.json";
    FILE* earlier = std::fopen(path.c_str(), "w");
    ASSERT_NE(earlier, nullptr);
    std::fputs("earlier", earlier);
    std::fclose(earlier);
    // The temporary name is taken by a folder: the write fails before the path is touched.
    const std::string temporary = std::string(folder) + "/state.tmp.json";
    ASSERT_EQ(mkdir(temporary.c_str(), 0700), 0);
    // The failure prints a message. Capturing it and dropping the result keeps it out of the test
    // output; the text itself is checked in UnwritablePathIsReported.
    testing::internal::CaptureStderr();
    EXPECT_EQ(write_state_file(shell_world(), path.c_str()), 0);
    testing::internal::GetCapturedStderr();
    char back[16] = "";
    FILE* file = std::fopen(path.c_str(), "r");
    ASSERT_NE(file, nullptr);
    // A state file opens with a brace on a line of its own, so reading one line is enough to tell
    // it from the earlier contents.
    EXPECT_NE(std::fgets(back, sizeof back, file), nullptr);
    std::fclose(file);
    EXPECT_STREQ(back, "earlier");
    // The name has to be free again before the second write can open its temporary file.
    rmdir(temporary.c_str());
    // A write that succeeds replaces it whole and leaves no temporary behind.
    EXPECT_EQ(write_state_file(shell_world(), path.c_str()), 1);
    struct stat info;
    EXPECT_EQ(stat(path.c_str(), &info), 0);
    // stat must fail here: nothing may remain under the temporary name after a successful write.
    EXPECT_NE(stat(temporary.c_str(), &info), 0);
    // rmdir removes only an empty folder, so the state file goes first.
    std::remove(path.c_str());
    rmdir(folder);
}

namespace {

// The valid state with its box records taken out and the pool given as pool_text: a state
// that is whole but for the pool's size (the player box is none, the grab holds none).
std::string without_boxes(const std::string& pool_text) {
    // Player box 0 would lie outside an empty pool and could be refused for that instead. Setting
    // it to none leaves the pool's size as the only thing to judge.
    std::string text = replaced(valid_state_text(), "\"player_box\": 0", "\"player_box\": -1");
    text = replaced(text, "\"pool\": 2", "\"pool\": " + pool_text);
    const size_t from = text.find("\"box_records\": [");
    // The search starts at the records' key, so it cannot stop at the closing line of the
    // summary's "boxes" list. That closing piece is 6 characters long, hence the to + 6 below,
    // which takes it out together with the records.
    const size_t to = text.find("\n  ],\n", from);
    EXPECT_NE(to, std::string::npos);
    if (to != std::string::npos) text.replace(from, to + 6 - from, "\"box_records\": [],\n");
    return text;
}

}  // namespace

// Every whole number is held to both ends of its range, whatever its sign: a pool of 0 (or
// "-0") was taken as it stood, since only negative values were held to the minimum.
TEST(StateFileTest, WholeNumbersAreTakenToTheEndsOfTheirRangesAndNoFurther) {
    const std::string good = valid_state_text();
    // One spelling of a number at or just past the end of a key's range, with the refusal expected
    // for it.
    struct Case {
        const char* name;
        std::string text;
        const char* refusal;  // null: the state is taken
    };
    // The pairs sit on either side of a limit: frame reaches down to -2147483648, seed goes up to
    // 4294967295, and player_box may be -1 but not -2. The last case is 2^64 + 1: a reader that
    // let 64 bits wrap would see 1 and take it as a good frame.
    const Case cases[] = {
        {"a pool of 0", without_boxes("0"), "pool: out of range"},
        {"a pool of -0", without_boxes("-0"), "pool: out of range"},
        {"a pool past the largest", without_boxes("4097"), "pool: out of range"},
        {"a pool of -1", without_boxes("-1"), "pool: out of range"},
        {"the smallest frame", replaced(good, "\"frame\": 12", "\"frame\": -2147483648"), nullptr},
        {"one below the smallest frame", replaced(good, "\"frame\": 12", "\"frame\": -2147483649"),
         "frame: out of range"},
        {"the largest seed", replaced(good, "\"seed\": 3", "\"seed\": 4294967295"), nullptr},
        {"one past the largest seed", replaced(good, "\"seed\": 3", "\"seed\": 4294967296"),
         "seed: out of range"},
        {"a seed of -0", replaced(good, "\"seed\": 3", "\"seed\": -0"), nullptr},
        {"a seed of -1", replaced(good, "\"seed\": 3", "\"seed\": -1"), "seed: out of range"},
        {"no player box", replaced(good, "\"player_box\": 0", "\"player_box\": -1"), nullptr},
        {"a player box below none", replaced(good, "\"player_box\": 0", "\"player_box\": -2"),
         "player_box: out of range"},
        {"a number past 64 bits", replaced(good, "\"frame\": 12", "\"frame\": 18446744073709551617"),
         "frame: out of range"},
    };
    // One scratch serves every case, and accepted states follow refused ones, so a refusal must
    // leave it fit for the next parse.
    StateScratchPtr scratch = state_scratch_create();
    ASSERT_NE(scratch, nullptr);
    for (const Case& c : cases) {
        char error[256] = "";
        const int ok = state_parse(c.text.data(), c.text.size(), "s.json", *scratch, error, sizeof error);
        // For an accepted number the parse result is the whole test; the state is not applied.
        if (c.refusal == nullptr) {
            EXPECT_EQ(ok, 1) << c.name << ": " << error;
            continue;
        }
        EXPECT_EQ(ok, 0) << c.name;
        EXPECT_NE(std::string(error).find(c.refusal), std::string::npos) << c.name << ": " << error;
    }
}

namespace {

// A written state of a pool of `count` boxes, every one in use, its text longer than the reader's
// chunk of a file.
std::string large_state_text(int32_t count) {
    reset_shell();
    box_pool_create(shell_world().pool, count);
    for (int32_t i = 0; i < count; ++i) {
        Box& box = shell_world().pool.boxes[i];
        box.in_use = 1;
        box.centre = {static_cast<float>(i) * 0.37f, 0.5f, -static_cast<float>(i)};
        // The + 1 keeps the divisor from being 0 for corner 0 of box 0. The fractions differ from
        // box to box, so records read into the wrong slots would not write back the same text.
        for (int k = 0; k < 8; ++k) box.corner_vel[k] = {1.0f / static_cast<float>(i + k + 1), 0.0f, 0.25f};
    }
    std::string text = state_text();
    // The text is already copied, so callers get an empty world and make their own pool before
    // applying anything.
    reset_shell();
    return text;
}

// Puts text into a new file of its own and returns the path; the caller removes the file. mkstemp
// fills in the X's and opens the file, and fdopen takes over that descriptor, so the one fclose
// closes both.
std::string write_temporary(const std::string& text) {
    char path[] = "/tmp/stakovin-state-read-XXXXXX";
    const int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    FILE* file = fdopen(fd, "wb");
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
    return path;
}

int line_at(const std::string& text, size_t offset) {
    return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

}  // namespace

// A file is read in chunks: a refusal names the same line as the same text in memory, with the
// fault's last byte or the byte after it (the reader looks one ahead) on either side of a
// chunk's end.
TEST(StateFileTest, AFileNamesTheLineOfAFaultAcrossTheEndsOfItsChunks) {
    const std::string good = large_state_text(200);
    // 65536 is the chunk size this test is built around. More than three times that means the file
    // takes at least four chunks, so the clean read at the end crosses several boundaries.
    ASSERT_GT(good.size(), 3u * 65536u);
    // The in_use of the box record that comes just before the first chunk's end, made 2.
    size_t fault = 0;
    // Steps through the records slot by slot and stops at the first place at or past 65536 - 2048
    // = 63488. The search starts at the records' key, past the summary.
    for (int32_t slot = 0; fault < 65536 - 2048; ++slot) {
        fault = good.find("\n    [" + std::to_string(slot) + ", 1, ", good.find("\"box_records\""));
        ASSERT_NE(fault, std::string::npos);
        fault += 7 + std::to_string(slot).size();
    }
    // Padding can only push bytes towards the end, so the chosen place must lie before the
    // boundary to begin with.
    ASSERT_LT(fault, 65536u);
    std::string bad = good;
    bad[fault] = '2';
    StateScratchPtr scratch = state_scratch_create();
    ASSERT_NE(scratch, nullptr);
    // Spaces after the opening brace move every byte after them, and no line.
    for (size_t end = fault - 2; end <= fault + 3; ++end) {
        const std::string text = "{" + std::string(65536 - end, ' ') + bad.substr(1);
        const size_t moved = fault + 65536 - end;
        const std::string path = write_temporary(text);
        char from_file[256] = "";
        char from_memory[256] = "";
        EXPECT_EQ(state_read_file(path.c_str(), *scratch, from_file, sizeof from_file), 0);
        // The same bytes are parsed from memory under the file's own path, so the two messages can
        // be compared whole, name included.
        EXPECT_EQ(state_parse(text.data(), text.size(), path.c_str(), *scratch, from_memory, sizeof from_memory), 0);
        std::remove(path.c_str());
        const std::string expected = path + ":" + std::to_string(line_at(text, moved)) + ": box_records[";
        EXPECT_EQ(std::string(from_file).rfind(expected, 0), 0u) << "fault at " << moved << ": " << from_file;
        EXPECT_STREQ(from_file, from_memory);
        EXPECT_NE(std::string(from_file).find("].in_use: out of range"), std::string::npos) << from_file;
    }
    // And the whole file, unchanged, reads back to the same text.
    const std::string path = write_temporary(good);
    char error[256] = "";
    EXPECT_EQ(state_read_file(path.c_str(), *scratch, error, sizeof error), 1) << error;
    std::remove(path.c_str());
    // large_state_text left the world empty, so the pool is made here at the size the state was
    // written with; state_apply would refuse any other.
    box_pool_create(shell_world().pool, 200);
    ASSERT_EQ(state_apply(*scratch, shell_world(), error, sizeof error), 1) << error;
    EXPECT_EQ(state_text(), good);
    reset_shell();
}

// The list of keys in docs/state-file.md is the schema's table (build/tools/state_doc
// docs/state-file.md writes it again).
TEST(StateFileTest, TheFormatsDescriptionIsTheTables) {
    // The path is relative, so the test depends on the folder it is run from; the ASSERT below
    // says so when the file does not open.
    std::ifstream in("docs/state-file.md", std::ios::binary);
    ASSERT_TRUE(in) << "docs/state-file.md: run from the repository root";
    std::stringstream doc;
    doc << in.rdbuf();
    std::string made;
    // Builds the document again with the key list made from the table. If the result equals the
    // document that was read, the list in it is up to date.
    ASSERT_TRUE(state_doc_splice(doc.str(), &made)) << "docs/state-file.md lacks its markers";
    EXPECT_EQ(doc.str(), made) << "docs/state-file.md differs from the table: build/tools/state_doc docs/state-file.md";
    // Every key of the table is described, in the table's order.
    size_t at = 0;
    // Each search begins where the last key was found, so a key listed too early is missed and the
    // order is checked as well. The closing backtick stops a key from matching a longer one that
    // starts the same way.
    for (const StateField& f : state_fields()) {
        at = made.find(std::string("- `") + f.key + "`", at);
        EXPECT_NE(at, std::string::npos) << f.key;
    }
}
