// The command line. With no arguments the program runs as a plain interactive window.
// Writer: parse_command_line; the shell reads the result once at start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "app/option_table.h"

// Process exit status.
inline constexpr int EXIT_NORMAL = 0;
inline constexpr int EXIT_STARTUP_FAILED = 1;  // also: an output asked for could not be written
inline constexpr int EXIT_USAGE = 2;           // bad argument, unreadable or malformed input script

struct AppOptions {
    bool headless;                // offscreen window; always foreground; unpaced unless realtime
    bool realtime;                // pace headless frames to 40 ms too
    bool help;
    bool version;
    int32_t frames;               // end after this many frames; -1: no limit
    bool seed_given;
    uint32_t seed;                // random seed instead of the calendar time
    int32_t layout;               // start-up layout 0 / 1 / 2; -1: the random one (0 or 1)
    int32_t boxes;                // box pool size, 1..BOX_POOL_MAX; BOX_POOL_SIZE by default
    bool boxes_given;             // --boxes was on the command line
    bool map_scale_given;         // --map-scale was on the command line
    const char* input_path;       // input script to replay; nullptr: the real devices
    const char* record_path;      // where to write the run's input as a script
    const char* screenshot_path;  // PNG of the last frame, written at exit
    const char* state_path;       // simulation state as JSON, written at exit
    const char* load_state_path;  // a state file the run starts from, after the start-up
    const char* video_path;       // every drawn frame as .mp4 or .gif
    int32_t video_width;          // width of the video's frames (height keeps 4:3); 0: 800
    const char* map_path;         // terrain instead of ./data/test_map0.x
    float map_scale;              // scale of the terrain's mesh coordinates; 8 unless given
    const char* check_map_path;   // report on this map and end; no window
};

// The options of every build, in the order of the usage line: the one table the parser reads
// them from and --help shows them from, so the two cannot disagree. Their tags:
inline constexpr uint32_t OPTION_NEEDS_VIDEO = 1;  // only in a build that writes video files
inline constexpr uint32_t OPTION_SECOND_FORM = 2;  // shown in the usage's second form (--check-map)
using CommandOption = OptionRow;
extern const CommandOption COMMAND_OPTIONS[];
extern const size_t COMMAND_OPTION_COUNT;

// Whether this build has the option: the parser refuses, and the help leaves out, the others.
bool command_option_available(const CommandOption& option);

// 1 with out filled (defaults for what is not given); 0 with a message naming the offending
// argument in error (always terminated, cut to error_size). An option this build does not have
// is refused with the reason.
int parse_command_line(int argc, const char* const* argv, AppOptions* out, char* error,
                       size_t error_size);
// The usage and the help of the options this build has.
void print_usage(FILE* to);
