// The command line: what each argument sets, and every kind of bad argument.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/options.h"
#include "physics/box.h"

namespace {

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

    ASSERT_TRUE(parse({"--map", "maps/hill.x", "--map-scale", "2.5", "--video", "run.MP4",
                       "--video-width", "320"}, &o, &error))
        << error;
    EXPECT_STREQ(o.map_path, "maps/hill.x");
    EXPECT_EQ(o.map_scale, 2.5f);
    EXPECT_STREQ(o.video_path, "run.MP4");
    EXPECT_EQ(o.video_width, 320);
    ASSERT_TRUE(parse({"--check-map", "hill.x"}, &o, &error)) << error;
    EXPECT_STREQ(o.check_map_path, "hill.x");

    ASSERT_TRUE(parse({"--frames", "0", "--layout", "0", "--seed", "0", "--boxes", "4096"}, &o, &error));
    EXPECT_EQ(o.frames, 0);
    EXPECT_EQ(o.layout, 0);
    EXPECT_EQ(o.boxes, 4096);
    EXPECT_TRUE(o.seed_given);
    EXPECT_EQ(o.seed, 0u);
    ASSERT_TRUE(parse({"--layout", "2", "--boxes", "1"}, &o, &error));
    EXPECT_EQ(o.layout, 2);
    EXPECT_EQ(o.boxes, 1);
}

TEST(OptionsTest, BadArgumentsAreRefusedNamingTheWord) {
    struct {
        std::vector<const char*> args;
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
        {{"--video", "run.avi"}, "'run.avi' is not a video file name"},
        {{"--video", "mp4"}, "'mp4' is not a video file name"},
        {{"--video-width", "801"}, "'801'"},
        {{"--video-width", "8"}, "'8'"},
        {{"--map", "a.x", "--check-map", "b.x"}, "--map and --check-map"},
    };
    for (const auto& c : cases) {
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
    std::memset(text, '#', sizeof text);
    AppOptions o;
    EXPECT_EQ(parse_command_line(2, args.data(), &o, text, sizeof text), 0);
    EXPECT_EQ(std::strlen(text), sizeof text - 1);
}

}  // namespace
