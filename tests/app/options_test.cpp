// The command line: what each argument sets, and every kind of bad argument.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "app/options.h"
#include "physics/box.h"
#include "platform/keys/keys.h"
#include "platform/video/video.h"

namespace {

// Works on its own copy of args, so putting a program name in front, where argv[0] belongs, leaves
// the caller's list alone. Only a return of exactly 1 counts as success. The text is copied out
// after success too, so the parser has to leave a terminated string in either case.
bool parse(std::vector<const char*> args, AppOptions* out, std::string* error) {
    args.insert(args.begin(), "stakovin");
    char text[256];
    const int ok = parse_command_line(static_cast<int>(args.size()), args.data(), out, text,
                                      sizeof text);
    *error = text;
    return ok == 1;
}

TEST(OptionsTest, NoArgumentsIsThePlainInteractiveRun) {
    AppOptions o;
    std::string error;
    ASSERT_TRUE(parse({}, &o, &error));
    EXPECT_FALSE(o.headless);
    EXPECT_FALSE(o.realtime);
    EXPECT_FALSE(o.help);
    EXPECT_FALSE(o.version);
    EXPECT_EQ(o.frames, -1);
    EXPECT_FALSE(o.seed_given);
    EXPECT_EQ(o.layout, -1);
    // The default is compared with the constant, not a number, so changing the pool's size doesn't
    // break this test.
    EXPECT_EQ(o.boxes, BOX_POOL_SIZE);
    EXPECT_EQ(o.input_path, nullptr);
    EXPECT_EQ(o.record_path, nullptr);
    EXPECT_EQ(o.screenshot_path, nullptr);
    EXPECT_EQ(o.state_path, nullptr);
    EXPECT_EQ(o.video_path, nullptr);
    EXPECT_EQ(o.map_path, nullptr);
    EXPECT_EQ(o.check_map_path, nullptr);
    EXPECT_EQ(o.map_scale, 8.0f);
}

TEST(OptionsTest, EveryArgumentSetsItsField) {
    AppOptions o;
    std::string error;
    // The numbers are the top of their ranges: 2147483647 is the largest int32_t and 4294967295
    // the largest uint32_t. The refusal test below tries each plus one, so the two tests together
    // pin the limit from both sides.
    ASSERT_TRUE(parse({"--headless", "--frames", "2147483647", "--layout", "1", "--seed",
                       "4294967295", "--input", "in.txt", "--record", "rec.txt", "--screenshot",
                       "shot.png", "--state", "state.json", "--realtime", "--help", "--version"},
                      &o, &error))
        << error;
    EXPECT_TRUE(o.headless);
    EXPECT_TRUE(o.realtime);
    EXPECT_TRUE(o.help);
    EXPECT_TRUE(o.version);
    EXPECT_EQ(o.frames, 2147483647);
    EXPECT_TRUE(o.seed_given);
    EXPECT_EQ(o.seed, 4294967295u);
    EXPECT_EQ(o.layout, 1);
    EXPECT_STREQ(o.input_path, "in.txt");
    EXPECT_STREQ(o.record_path, "rec.txt");
    EXPECT_STREQ(o.screenshot_path, "shot.png");
    EXPECT_STREQ(o.state_path, "state.json");

    ASSERT_TRUE(parse({"--map", "maps/hill.x", "--map-scale", "2.5", "-h"}, &o, &error)) << error;
    EXPECT_STREQ(o.map_path, "maps/hill.x");
    // 2.5 has an exact binary form, so plain equality is enough; a value such as 0.1 would have to
    // be compared with a float literal.
    EXPECT_EQ(o.map_scale, 2.5f);
    EXPECT_TRUE(o.help);
    if (video_files_supported()) {
        // The capitals in the name check that the file's ending is recognised whatever its case.
        ASSERT_TRUE(parse({"--video", "run.MP4", "--video-width", "320"}, &o, &error)) << error;
        EXPECT_STREQ(o.video_path, "run.MP4");
        EXPECT_EQ(o.video_width, 320);
    }
    ASSERT_TRUE(parse({"--check-map", "hill.x"}, &o, &error)) << error;
    EXPECT_STREQ(o.check_map_path, "hill.x");

    // Zero has to be told apart from an option left out. Frames and layout use -1 for that, but
    // every uint32_t is a possible seed, so seed 0 is known only by seed_given. Frames, layout and
    // seed were also given in an earlier call on this record, so the check for repeats must count
    // within one call.
    ASSERT_TRUE(parse({"--frames", "0", "--layout", "0", "--seed", "0", "--boxes", "4096"}, &o, &error));
    EXPECT_EQ(o.frames, 0);
    EXPECT_EQ(o.layout, 0);
    EXPECT_EQ(o.boxes, 4096);
    EXPECT_TRUE(o.seed_given);
    EXPECT_EQ(o.seed, 0u);
    // The other ends of the two ranges: layout 2 and boxes 1 are taken, while layout 3 and boxes 0
    // are refused below.
    ASSERT_TRUE(parse({"--layout", "2", "--boxes", "1"}, &o, &error));
    EXPECT_EQ(o.layout, 2);
    EXPECT_EQ(o.boxes, 1);
}

// A word starting with two dashes is not taken as a value, so "--frames --headless" reports a
// missing one; "-1" has a single dash, reaches the number check and is quoted back. The long row
// of nines doesn't fit even 64 bits, so the range check must hold when the conversion overflows.
// "--boxes 30 --boxes 30" shows that a repeat is refused even when both values agree.
TEST(OptionsTest, BadArgumentsAreRefusedNamingTheWord) {
    struct {
        std::vector<const char*> args;
        // A piece to be found anywhere in the message, so the wording around it can change without
        // breaking the row.
        const char* in_message;
    } cases[] = {
        {{"--fast"}, "'--fast'"},
        {{"extra"}, "'extra'"},
        {{"--headless", "-x"}, "'-x'"},
        {{"--frames"}, "--frames needs"},
        {{"--frames", "--headless"}, "--frames needs"},
        {{"--frames", ""}, "--frames needs"},
        {{"--frames", "-1"}, "'-1'"},
        {{"--frames", "12x"}, "'12x'"},
        {{"--frames", "+5"}, "'+5'"},
        {{"--frames", " 5"}, "' 5'"},
        {{"--frames", "2147483648"}, "'2147483648'"},
        {{"--frames", "99999999999999999999999"}, "'99999999999999999999999'"},
        {{"--seed", "4294967296"}, "'4294967296'"},
        {{"--seed", "0x10"}, "'0x10'"},
        {{"--layout", "3"}, "'3'"},
        {{"--boxes", "0"}, "'0' is not a whole number from 1 to 4096"},
        {{"--boxes", "4097"}, "'4097' is not a whole number from 1 to 4096"},
        {{"--boxes", "-5"}, "'-5'"},
        {{"--boxes"}, "--boxes needs"},
        {{"--boxes", "30", "--boxes", "30"}, "--boxes is given twice"},
        {{"--layout", "01"}, "'01'"},
        {{"--layout", "-1"}, "'-1'"},
        {{"--input"}, "--input needs a file name"},
        {{"--record", "--state", "s.json"}, "--record needs a file name"},
        {{"--screenshot"}, "--screenshot needs"},
        {{"--state"}, "--state needs"},
        {{"--frames", "3", "--frames", "4"}, "--frames is given twice"},
        {{"--state", "a", "--state", "b"}, "--state is given twice"},
        {{"--layout", "0", "--layout", "1"}, "--layout is given twice"},
        {{"--map-scale", "0"}, "'0'"},
        {{"--map-scale", "-8"}, "'-8'"},
        {{"--map-scale", "nan"}, "'nan'"},
        {{"--map-scale", "8x"}, "'8x'"},
        {{"--map-scale", "1e30"}, "'1e30'"},
        {{"--map", "a.x", "--check-map", "b.x"}, "--map and --check-map"},
    };
    // Without video files, the build refuses these options whatever their values.
    const bool video = video_files_supported();
    // The expected piece is picked when the test runs. For a width of 801, a build with video must
    // quote '801', and one without must give the build's reason before it looks at the value.
    struct VideoCase {
        std::vector<const char*> args;
        const char* in_message;
    } video_cases[] = {
        {{"--video", "run.avi"}, video ? "'run.avi' is not a video file name" : "--video: this build writes no video"},
        {{"--video", "mp4"}, video ? "'mp4' is not a video file name" : "--video: this build writes no video"},
        {{"--video-width", "801"}, video ? "'801'" : "--video-width: this build writes no video"},
        {{"--video-width", "8"}, video ? "'8'" : "--video-width: this build writes no video"},
    };
    for (const auto& c : video_cases) {
        // The brackets make blanks and empty arguments visible in a failure: "--frames" with " 5"
        // is shown as [--frames][ 5].
        std::string shown;
        for (const char* a : c.args) shown += std::string("[") + a + "]";
        SCOPED_TRACE(shown);
        AppOptions o;
        std::string error;
        EXPECT_FALSE(parse(c.args, &o, &error));
        EXPECT_NE(error.find(c.in_message), std::string::npos) << error;
    }
    for (const auto& c : cases) {
        // A fresh record for each row, so nothing set by one refused command line can affect the
        // next.
        AppOptions o;
        std::string error;
        std::string shown;
        for (const char* a : c.args) shown += std::string("[") + a + "]";
        SCOPED_TRACE(shown);
        EXPECT_FALSE(parse(c.args, &o, &error));
        EXPECT_NE(error.find(c.in_message), std::string::npos) << error;
    }
}

TEST(OptionsTest, LongErrorIsCutAndTerminated) {
    const std::string word(1000, 'z');
    std::vector<const char*> args = {"stakovin", word.c_str()};
    char text[32];
    // Filled with a byte that isn't zero, so the terminator strlen finds must have been written by
    // the parser. A zeroed buffer would hide a missing one.
    std::memset(text, '#', sizeof text);
    AppOptions o;
    // Calls the parser directly because the helper above has a fixed buffer of 256 bytes, and this
    // test needs a small one.
    EXPECT_EQ(parse_command_line(2, args.data(), &o, text, sizeof text), 0);
    // The message quotes a word of 1000 letters, so it must fill all 32 bytes: 31 characters and
    // the terminator.
    EXPECT_EQ(std::strlen(text), sizeof text - 1);
}

// --help as the program prints it.
std::string help_text() {
    testing::internal::CaptureStdout();
    print_usage(stdout);
    return testing::internal::GetCapturedStdout();
}

// Every option word in a text: "--name" or "-x" after a space, a '[' or a line's start.
std::vector<std::string> option_words(const std::string& text) {
    // In "[--map-scale S]" the dash after '[' starts a word; both dashes are skipped, then letters
    // and inner dashes are taken up to the blank, giving "--map-scale". A dash inside a word has a
    // letter before it and starts nothing.
    std::vector<std::string> words;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '-' || (i > 0 && text[i - 1] != ' ' && text[i - 1] != '[' && text[i - 1] != '\n'))
            continue;
        size_t end = i + 1;
        if (end < text.size() && text[end] == '-') ++end;
        const size_t name = end;
        while (end < text.size() && ((text[end] >= 'a' && text[end] <= 'z') || text[end] == '-')) ++end;
        // A dash or two with no name after them, as in "a - b", leave end equal to name and are
        // dropped.
        if (end > name) words.push_back(text.substr(i, end - i));
        // The loop's own step then passes the character that ended the word. That loses nothing,
        // since it is never a dash.
        i = end;
    }
    return words;
}

// Compares whole words. A plain text search would find "--video" inside "--video-width" and report
// an option the help doesn't show.
bool shows(const std::string& text, const std::string& option) {
    const std::vector<std::string> words = option_words(text);
    return std::find(words.begin(), words.end(), option) != words.end();
}

// The word the help names after an option ("[--frames N]", "stakovin --check-map FILE.x"), or
// "" for a switch.
std::string value_word(const std::string& text, const std::string& option) {
    // The blank after the name keeps "[--map " from matching "[--map-scale S]". A switch is
    // followed by ']' instead, so neither form matches and the result is empty.
    for (const std::string& before : {std::string("[") + option + " ", std::string("stakovin ") + option + " "}) {
        const size_t at = text.find(before);
        if (at == std::string::npos) continue;
        const size_t start = at + before.size();
        const size_t end = text.find_first_of(" ]\n", start);
        return text.substr(start, end - start);
    }
    return "";
}

// A value of the kind the help's word names, for the parser.
std::string sample_value(const std::string& word) {
    // One sample serves every option whose help uses that word, so it must be valid for all of
    // them. A new word in the help needs a row here.
    static const std::pair<const char*, const char*> SAMPLES[] = {
        {"N", "3"},          {"0|1|2", "2"},          {"FILE", "run.gif"}, {"FILE.png", "shot.png"},
        {"FILE.json", "state.json"}, {"FILE.x", "hill.x"}, {"S", "2.5"},     {"W", "320"},
    };
    for (const auto& [kind, value] : SAMPLES)
        if (word == kind) return value;
    ADD_FAILURE() << "no sample value for the help's word '" << word << "'";
    return "x";
}

// An empty value means a switch: nothing is added after the option, because an empty argument
// would still count as a word. Each option is parsed alone, so repeats and options that exclude
// each other don't come into it.
bool accepted(const std::string& option, const std::string& value, std::string* error) {
    AppOptions o;
    std::vector<const char*> args = {option.c_str()};
    if (!value.empty()) args.push_back(value.c_str());
    return parse(args, &o, error);
}

// The help shows no option its build refuses: each word of it that names an option, with a
// value of the kind the help names, is taken by the parser.
TEST(OptionsTest, EveryOptionTheHelpShowsIsAccepted) {
    const std::string help = help_text();
    const std::vector<std::string> words = option_words(help);
    // Without this, a help text in which no option was found would pass, as the loop would check
    // nothing.
    ASSERT_FALSE(words.empty()) << help;
    for (const std::string& option : words) {
        SCOPED_TRACE(option);
        const std::string value = value_word(help, option);
        std::string error;
        EXPECT_TRUE(accepted(option, value.empty() ? "" : sample_value(value), &error)) << error;
    }
}

// Every option the program knows of, in any build: the help shows it exactly when the parser
// takes it, and one it refuses is refused for the build's reason, not as unknown.
TEST(OptionsTest, HelpShowsAnOptionExactlyWhenTheBuildTakesIt) {
    const std::string help = help_text();
    ASSERT_GT(COMMAND_OPTION_COUNT, 0u);
    for (size_t i = 0; i < COMMAND_OPTION_COUNT; ++i) {
        const CommandOption& option = COMMAND_OPTIONS[i];
        SCOPED_TRACE(option.name);
        std::string error;
        const bool taken = accepted(option.name, option.value != nullptr ? sample_value(option.value) : "", &error);
        // Fails both ways: for an option shown but refused, and for one taken but not shown.
        EXPECT_EQ(shows(help, option.name), taken) << error;
        if (option.alias != nullptr) {
            EXPECT_EQ(shows(help, option.alias), taken);
        }
        if (!taken) {
            EXPECT_EQ(error.find("unknown"), std::string::npos) << error;
            // rfind from position 0 can match only at the start, so the message must begin with
            // the option's name.
            EXPECT_EQ(error.rfind(option.name, 0), 0u) << error;
        }
    }
}

// The Windows and browser builds write no video: neither their help nor their parser has the
// video options. The Linux build has them.
TEST(OptionsTest, VideoOptionsAreThoseOfBuildsThatWriteVideo) {
#if defined(_WIN32) || defined(__EMSCRIPTEN__)
    // Set from the platform's macros and not from video_files_supported(), so that function is
    // itself put to the test here.
    const bool video = false;
#else
    const bool video = true;
#endif
    EXPECT_EQ(video_files_supported(), video);
    const std::string help = help_text();
    for (const char* option : {"--video", "--video-width"}) {
        SCOPED_TRACE(option);
        EXPECT_EQ(shows(help, option), video) << help;
        std::string error;
        // The values are valid ones, so a refusal can only come from the build. The std::string
        // makes == compare the text and not two pointers.
        EXPECT_EQ(accepted(option, std::string(option) == "--video" ? "run.mp4" : "320", &error), video);
    }
}

// The help's list of script keys is the key table's: every word a script may name, once, in
// the table's order, and no other word after it.
TEST(OptionsTest, HelpListsTheKeyTablesScriptWords) {
    const std::string help = help_text();
    const std::string intro = "KEY is one of the key table's words:";
    const size_t from = help.find(intro);
    ASSERT_NE(from, std::string::npos) << help;
    const size_t to = help.find("exit status:", from);
    ASSERT_NE(to, std::string::npos) << help;
    std::vector<std::string> listed;
    std::string word;
    // Runs one step past the section and reads a blank there, so a last word that reaches the end
    // of it is still stored.
    for (size_t i = from + intro.size(); i <= to; ++i) {
        const char c = i < to ? help[i] : ' ';
        if (c == ' ' || c == '\n') {
            if (!word.empty()) listed.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    std::vector<std::string> table;
    for (const ProgramKey& key : PROGRAM_KEYS) table.push_back(key.script);
    // Comparing the whole lists catches a missing, repeated, extra or misplaced word at once.
    EXPECT_EQ(listed, table) << help;
    EXPECT_NE(help.find("FRAME wheel N"), std::string::npos) << help;
}

}  // namespace
