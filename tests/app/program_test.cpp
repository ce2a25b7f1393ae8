// The real program, started as a process: headless runs, the command line's errors, input
// scripts end to end, signals, and the window under a private X server.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "tests/app/child_process.h"

namespace {

const std::string PROGRAM = STAKOVIN_BINARY;
constexpr double RUN_TIMEOUT = 180.0;  // generous: sanitizer builds draw slowly

struct TempFile {
    std::string path;
    explicit TempFile(const char* leaf) : path(temp_file_path(leaf)) {}
    ~TempFile() { std::remove(path.c_str()); }
};

// The program's own code is leak-checked in process by the shell tests; in a sanitizer build of
// the whole program the system's GL driver, D-Bus and fontconfig keep allocations to exit.
std::string without_leak_check() {
    const char* options = std::getenv("ASAN_OPTIONS");
    return std::string("ASAN_OPTIONS=") + (options != nullptr ? options : "") + ":detect_leaks=0";
}

ChildResult stakovin(std::vector<std::string> args, std::vector<std::string> env = {}) {
    args.insert(args.begin(), PROGRAM);
    env.push_back(without_leak_check());
    return run_child(args, RUN_TIMEOUT, env);
}

int state_frame(const std::string& state) {
    std::smatch match;
    if (!std::regex_search(state, match, std::regex("\"frame\": (-?[0-9]+)"))) return -1;
    return std::stoi(match[1]);
}

TEST(ProgramTest, HeadlessRunOfThirtyFramesEndsNormally) {
    TempFile state("state.json");
    const ChildResult run = stakovin({"--headless", "--frames", "30", "--seed", "3", "--state",
                                      state.path});
    ASSERT_TRUE(run.finished) << run.err;
    EXPECT_EQ(run.exit_status, 0) << run.err;
    const std::string text = read_text_file(state.path);
    EXPECT_EQ(state_frame(text), 30);
    EXPECT_NE(text.find("\"slot\": 24,"), std::string::npos);
}

TEST(ProgramTest, UsageErrorsExitWithTwoNamingTheArgument) {
    struct {
        std::vector<std::string> args;
        const char* word;
    } cases[] = {
        {{"--bogus"}, "'--bogus'"},
        {{"--headless", "--frames", "-3"}, "'-3'"},
        {{"--layout", "3"}, "'3'"},
        {{"--boxes", "5000"}, "'5000' is not a whole number from 1 to 4096"},
        {{"--seed"}, "--seed needs"},
        {{"--frames", "ten"}, "'ten'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        const ChildResult run = stakovin(c.args);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exit_status, 2);
        EXPECT_NE(run.err.find(c.word), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("usage: stakovin"), std::string::npos) << run.err;
    }
}

TEST(ProgramTest, HelpAndVersionExitNormally) {
    const ChildResult help = stakovin({"--help"});
    EXPECT_EQ(help.exit_status, 0);
    EXPECT_NE(help.out.find("usage: stakovin"), std::string::npos);
    const ChildResult version = stakovin({"--version"});
    EXPECT_EQ(version.exit_status, 0);
    EXPECT_EQ(version.out.rfind("stakovin ", 0), 0u) << version.out;
}

TEST(ProgramTest, WindowWithNoDisplayIsAStartupFailure) {
    const ChildResult run =
        stakovin({"--frames", "1"}, {"DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "SDL_VIDEODRIVER"});
    ASSERT_TRUE(run.finished) << run.err;
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_NE(run.err.find("no display"), std::string::npos) << run.err;
}

TEST(ProgramTest, MalformedInputScriptNamesFileAndLine) {
    TempFile script("bad_script.txt");
    write_text_file(script.path, "0 up down\n12 up up\n10 esc down\n");
    const ChildResult run = stakovin({"--headless", "--input", script.path});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_NE(run.err.find(script.path + ":3: frame 10 comes after frame 12"), std::string::npos)
        << run.err;
}

TEST(ProgramTest, RecordedRunReplaysToTheSameState) {
    TempFile script("play.txt");
    TempFile recorded("recorded.txt");
    TempFile recorded_again("recorded_again.txt");
    TempFile first_state("first.json");
    TempFile second_state("second.json");
    // Steering, a lift, two throws, a layout change and a camera drag.
    write_text_file(script.path,
                    "2 up down\n9 up up\n10 rbutton down\n11 rbutton up\n12 numpad0 down\n"
                    "15 numpad0 up\n16 lbutton down\n16 cursor 400 300\n17 cursor 430 280\n"
                    "18 cursor 470 250\n19 lbutton up\n20 f2 down\n21 f2 up\n22 left down\n"
                    "26 rbutton down\n27 rbutton up\n30 left up\n");
    const ChildResult first = stakovin({"--headless", "--frames", "40", "--seed", "11", "--input",
                                        script.path, "--record", recorded.path, "--state",
                                        first_state.path});
    ASSERT_EQ(first.exit_status, 0) << first.err;
    const ChildResult second = stakovin({"--headless", "--frames", "40", "--seed", "11",
                                         "--input", recorded.path, "--record",
                                         recorded_again.path, "--state", second_state.path});
    ASSERT_EQ(second.exit_status, 0) << second.err;
    EXPECT_EQ(read_text_file(recorded_again.path), read_text_file(recorded.path));
    const std::string state = read_text_file(first_state.path);
    EXPECT_EQ(state_frame(state), 40);
    EXPECT_EQ(read_text_file(second_state.path), state);
}

TEST(ProgramTest, TerminationSignalEndsTheRunNormally) {
    for (int signal_number : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal_number);
        TempFile state("state.json");
        ChildProcess run({PROGRAM, "--headless", "--state", state.path}, {without_leak_check()});
        ASSERT_TRUE(run.started());
        // Past start-up (the handlers come with the window) and, usually, into the frames; a
        // signal still in start-up ends the run before its first frame, just as well.
        sleep_seconds(3.0);
        ASSERT_TRUE(run.running());
        run.send(signal_number);
        const ChildResult result = run.wait(RUN_TIMEOUT);
        ASSERT_TRUE(result.finished) << result.err;
        EXPECT_EQ(result.exit_status, 0) << result.err;
        EXPECT_GE(state_frame(read_text_file(state.path)), 0);  // the shut-down path ran
    }
}

// --- under a private X server --------------------------------------------------------------

ChildResult x_tool(const XServer& x, std::vector<std::string> args) {
    return run_child(args, 30.0, {x.display_env()});
}

// Polls xwininfo until the program's window is mapped; its output, or "" at the deadline.
std::string wait_for_window(const XServer& x, ChildProcess& program) {
    for (int i = 0; i < 600 && program.running(); ++i) {
        const ChildResult info = x_tool(x, {"xwininfo", "-name", "test stakovin"});
        if (info.exit_status == 0 && info.out.find("IsViewable") != std::string::npos)
            return info.out;
        sleep_seconds(0.1);
    }
    return "";
}

class WindowedProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"Xvfb", "xwininfo", "xprop", "xdotool"})
            if (!program_available(tool)) GTEST_SKIP() << tool << " is not installed";
    }
};

TEST_F(WindowedProgramTest, WindowHasItsTitleClassAndClientSizeAndClosesOnSigterm) {
    XServer x;
    ASSERT_TRUE(x.ok()) << "Xvfb did not start";
    TempFile state("state.json");
    ChildProcess program({PROGRAM, "--state", state.path}, {x.display_env(), without_leak_check()});
    const std::string info = wait_for_window(x, program);
    ASSERT_FALSE(info.empty()) << "no window appeared: " << program.wait(1).err;
    EXPECT_NE(info.find("Width: 800\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Height: 600\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Absolute upper-left X:  20\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Absolute upper-left Y:  20\n"), std::string::npos) << info;
    std::smatch id;
    ASSERT_TRUE(std::regex_search(info, id, std::regex("Window id: (0x[0-9a-f]+)")));
    const ChildResult cls = x_tool(x, {"xprop", "-id", id[1], "WM_CLASS", "WM_NORMAL_HINTS"});
    EXPECT_NE(cls.out.find("WM_CLASS(STRING) = \"template\", \"template\""), std::string::npos)
        << cls.out;
    // Not resizable: the minimum and maximum sizes are the client size.
    EXPECT_NE(cls.out.find("minimum size: 800 by 600"), std::string::npos) << cls.out;
    EXPECT_NE(cls.out.find("maximum size: 800 by 600"), std::string::npos) << cls.out;

    program.send(SIGTERM);
    const ChildResult result = program.wait(RUN_TIMEOUT);
    ASSERT_TRUE(result.finished) << result.err;
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_GE(state_frame(read_text_file(state.path)), 0);  // the normal shut-down ran
}

TEST_F(WindowedProgramTest, EscapeEndsTheRunOnlyWhenTheWindowHasTheFocus) {
    XServer x;
    ASSERT_TRUE(x.ok()) << "Xvfb did not start";
    TempFile state("state.json");
    ChildProcess program({PROGRAM, "--state", state.path}, {x.display_env(), without_leak_check()});
    const std::string info = wait_for_window(x, program);
    ASSERT_FALSE(info.empty()) << "no window appeared: " << program.wait(1).err;
    std::smatch id;
    ASSERT_TRUE(std::regex_search(info, id, std::regex("Window id: (0x[0-9a-f]+)")));
    const std::string window = std::to_string(std::stoul(id[1], nullptr, 16));
    const ChildResult root = x_tool(x, {"xdotool", "search", "--maxdepth", "0", "--name", ""});
    std::smatch root_id;
    ASSERT_TRUE(std::regex_search(root.out, root_id, std::regex("[0-9]+"))) << root.out;

    // Focus elsewhere: an Esc typed there is not the program's.
    ASSERT_EQ(x_tool(x, {"xdotool", "windowfocus", "--sync", root_id[0]}).exit_status, 0);
    x_tool(x, {"xdotool", "keydown", "Escape"});
    sleep_seconds(0.5);
    x_tool(x, {"xdotool", "keyup", "Escape"});
    sleep_seconds(0.5);
    ASSERT_TRUE(program.running()) << program.wait(1).err;

    ASSERT_EQ(x_tool(x, {"xdotool", "windowfocus", "--sync", window}).exit_status, 0);
    sleep_seconds(0.5);  // some frames
    // Held until the program ends, so that a frame's snapshot sees it however slow frames are.
    ASSERT_EQ(x_tool(x, {"xdotool", "keydown", "Escape"}).exit_status, 0);
    const ChildResult result = program.wait(RUN_TIMEOUT);
    x_tool(x, {"xdotool", "keyup", "Escape"});
    ASSERT_TRUE(result.finished) << result.err;
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_GT(state_frame(read_text_file(state.path)), 0);
}

// A press and release of Esc sent together, far shorter than a frame: the press is kept for
// the next snapshot, so it still ends the run.
TEST_F(WindowedProgramTest, EscapeTappedFasterThanAFrameEndsTheRun) {
    XServer x;
    ASSERT_TRUE(x.ok()) << "Xvfb did not start";
    ChildProcess program({PROGRAM}, {x.display_env(), without_leak_check()});
    const std::string info = wait_for_window(x, program);
    ASSERT_FALSE(info.empty()) << "no window appeared: " << program.wait(1).err;
    std::smatch id;
    ASSERT_TRUE(std::regex_search(info, id, std::regex("Window id: (0x[0-9a-f]+)")));
    const std::string window = std::to_string(std::stoul(id[1], nullptr, 16));
    ASSERT_EQ(x_tool(x, {"xdotool", "windowfocus", "--sync", window}).exit_status, 0);
    sleep_seconds(0.5);  // some frames
    ASSERT_EQ(x_tool(x, {"xdotool", "key", "--delay", "0", "Escape"}).exit_status, 0);
    const ChildResult result = program.wait(60.0);
    ASSERT_TRUE(result.finished) << "the tap was lost";
    EXPECT_EQ(result.exit_status, 0) << result.err;
}

// The state file without its first line, the frame number.
// The summary's player box, camera and boxes (the record after it holds the pause as well).
std::string state_after_frame(const std::string& state) {
    const size_t from = state.find('\n', 2);
    return state.substr(from, state.find("\n  \"format\"") - from);
}

TEST(ProgramTest, PausedFramesLeaveTheSimulationAndNStepsItOnByOne) {
    TempFile script("pause.txt");
    TempFile plain_state("plain.json");
    TempFile paused_state("paused.json");
    // Paused in frame 10 (a tap of P within the frame), one step with N in frames 20 and 30,
    // held still to frame 40: the simulation ran the frames 0 to 9 and two more.
    write_text_file(script.path, "10 p down\n10 p up\n20 n down\n20 n up\n30 n down\n31 n up\n");
    const ChildResult paused = stakovin({"--headless", "--frames", "40", "--layout", "0", "--seed", "5",
                                         "--input", script.path, "--state", paused_state.path});
    ASSERT_EQ(paused.exit_status, 0) << paused.err;
    const ChildResult plain = stakovin({"--headless", "--frames", "12", "--layout", "0", "--seed", "5",
                                        "--state", plain_state.path});
    ASSERT_EQ(plain.exit_status, 0) << plain.err;
    const std::string a = read_text_file(paused_state.path), b = read_text_file(plain_state.path);
    EXPECT_EQ(state_frame(a), 40);
    EXPECT_EQ(state_after_frame(a), state_after_frame(b));
}

TEST(ProgramTest, GrabbedRunReplaysToTheSameState) {
    TempFile script("grab.txt");
    TempFile recorded("grab_recorded.txt");
    TempFile first_state("grab_first.json");
    TempFile second_state("grab_second.json");
    TempFile untouched_state("untouched.json");
    // The player's box (under the picture's centre, a little low) picked with the middle
    // button, lifted and swung; then a chain box picked with Ctrl + left button and dropped.
    write_text_file(script.path,
                    "30 cursor 400 330\n31 mbutton down\n32 cursor 400 250\n36 cursor 330 200\n"
                    "42 mbutton up\n50 cursor 493 264\n50 ctrl down\n51 lbutton down\n"
                    "52 cursor 493 150\n58 lbutton up\n58 ctrl up\n");
    const ChildResult first = stakovin({"--headless", "--frames", "70", "--layout", "0", "--seed", "9",
                                        "--input", script.path, "--record", recorded.path, "--state",
                                        first_state.path});
    ASSERT_EQ(first.exit_status, 0) << first.err;
    const ChildResult second = stakovin({"--headless", "--frames", "70", "--layout", "0", "--seed", "9",
                                         "--input", recorded.path, "--state", second_state.path});
    ASSERT_EQ(second.exit_status, 0) << second.err;
    EXPECT_EQ(read_text_file(second_state.path), read_text_file(first_state.path));
    const std::string log = read_text_file(recorded.path);
    EXPECT_NE(log.find("31 mbutton down"), std::string::npos) << log;
    EXPECT_NE(log.find("50 ctrl down"), std::string::npos) << log;
    // And the grab did move boxes: the same run without the buttons ends elsewhere.
    const ChildResult untouched = stakovin({"--headless", "--frames", "70", "--layout", "0", "--seed", "9",
                                            "--state", untouched_state.path});
    ASSERT_EQ(untouched.exit_status, 0) << untouched.err;
    EXPECT_NE(read_text_file(untouched_state.path), read_text_file(first_state.path));
}

// --load-state: a run saved at frame 77 and started again from its file reaches the state of
// the run that went straight to frame 200; the pool size comes from the file.
TEST(ProgramTest, LoadedStateRunsOnToTheStateOfTheWholeRun) {
    TempFile whole("whole.json");
    TempFile saved("saved.json");
    TempFile resumed("resumed.json");
    const ChildResult a = stakovin({"--headless", "--frames", "200", "--layout", "2", "--boxes",
                                    "40", "--seed", "5", "--state", whole.path});
    ASSERT_EQ(a.exit_status, 0) << a.err;
    const ChildResult b = stakovin({"--headless", "--frames", "77", "--layout", "2", "--boxes",
                                    "40", "--seed", "5", "--state", saved.path});
    ASSERT_EQ(b.exit_status, 0) << b.err;
    const ChildResult c = stakovin({"--headless", "--frames", "200", "--load-state", saved.path,
                                    "--state", resumed.path});
    ASSERT_EQ(c.exit_status, 0) << c.err;
    EXPECT_EQ(read_text_file(resumed.path), read_text_file(whole.path));
}

TEST(ProgramTest, UnusableStateFilesEndTheStartUpWithOne) {
    TempFile saved("saved25.json");
    ASSERT_EQ(stakovin({"--headless", "--frames", "3", "--seed", "1", "--state", saved.path}).exit_status, 0);
    TempFile bad("bad.json");
    write_text_file(bad.path, "{\n  \"frame\": 3,\n  \"frame\": 4\n}\n");
    struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--load-state", bad.path}, bad.path + ":3: 'frame' is given twice"},
        {{"--load-state", saved.path, "--boxes", "30"},
         saved.path + ": the state is for a pool of 25 boxes, the run has 30 (--boxes)"},
        {{"--load-state", temp_file_path("missing.json")}, "cannot read the state file"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.message);
        c.args.insert(c.args.begin(), {"--headless", "--frames", "2"});
        const ChildResult run = stakovin(c.args);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exit_status, 1) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

// Every output is tried before the run: one that cannot be written ends the start-up with 1
// and its name, and an earlier file at another output's path is left as it was.
TEST(ProgramTest, UnwritableOutputsEndTheStartUpAndLeaveEarlierFiles) {
    const std::string missing = temp_file_path("no-such-folder") + "/out";
    TempFile earlier("earlier-record.txt");
    for (const char* option : {"--screenshot", "--state", "--record", "--video"}) {
        SCOPED_TRACE(option);
        write_text_file(earlier.path, "an earlier recording\n");
        const std::string path = missing + (std::string(option) == "--video" ? ".gif" : ".txt");
        // The earlier file is another output's: the recording's, or for --record the state's.
        const char* other = std::string(option) == "--record" ? "--state" : "--record";
        const ChildResult run = stakovin({"--headless", "--frames", "5", other, earlier.path,
                                          option, path});
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exit_status, 1) << run.err;
        EXPECT_NE(run.err.find(path + ": cannot write"), std::string::npos) << run.err;
        EXPECT_EQ(read_text_file(earlier.path), "an earlier recording\n");
    }
    // A run that ends normally puts the whole new file in place.
    const ChildResult run = stakovin({"--headless", "--frames", "5", "--seed", "2", "--record", earlier.path});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    EXPECT_NE(read_text_file(earlier.path).find("# setup: layout "), std::string::npos);
}

// A run killed in its frames leaves the earlier recording and state at their paths whole:
// the new ones were being written under their temporary names.
TEST(ProgramTest, AKilledRunLeavesTheEarlierFiles) {
    TempFile record("killed-record.txt");
    TempFile state("killed-state.json");
    write_text_file(record.path, "an earlier recording\n");
    write_text_file(state.path, "an earlier state\n");
    ChildProcess run({PROGRAM, "--headless", "--record", record.path, "--state", state.path},
                     {without_leak_check()});
    ASSERT_TRUE(run.started());
    sleep_seconds(3.0);
    ASSERT_TRUE(run.running());
    run.send(SIGKILL);
    const ChildResult result = run.wait(RUN_TIMEOUT);
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(read_text_file(record.path), "an earlier recording\n");
    EXPECT_EQ(read_text_file(state.path), "an earlier state\n");
    const std::string temporary = record.path.substr(0, record.path.rfind('.')) + ".tmp.txt";
    EXPECT_EQ(std::remove(temporary.c_str()), 0) << "the recording was not under " << temporary;
}

// A recording carries its setup: replayed with no --seed or --layout it gives the same run; a
// command line that gives another seed is used and named on stderr.
TEST(ProgramTest, RecordingReplaysWithItsOwnSetup) {
    TempFile script("setup-play.txt");
    TempFile recorded("setup-recorded.txt");
    TempFile first("setup-first.json");
    TempFile second("setup-second.json");
    write_text_file(script.path, "3 rbutton down\n4 rbutton up\n8 left down\n20 left up\n");
    const ChildResult a = stakovin({"--headless", "--frames", "30", "--boxes", "30", "--input",
                                    script.path, "--record", recorded.path, "--state", first.path});
    ASSERT_EQ(a.exit_status, 0) << a.err;
    const ChildResult b = stakovin({"--headless", "--frames", "30", "--input", recorded.path,
                                    "--state", second.path});
    ASSERT_EQ(b.exit_status, 0) << b.err;
    EXPECT_EQ(b.err, "");
    EXPECT_EQ(read_text_file(second.path), read_text_file(first.path));
    const ChildResult c = stakovin({"--headless", "--frames", "3", "--input", recorded.path,
                                    "--seed", "1"});
    ASSERT_EQ(c.exit_status, 0) << c.err;
    EXPECT_NE(c.err.find(recorded.path + " was recorded with --seed "), std::string::npos) << c.err;
    EXPECT_NE(c.err.find("--seed 1 from the command line is used"), std::string::npos) << c.err;
}

}  // namespace
