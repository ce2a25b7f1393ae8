/*
 * Holds the program's command line as one table, from which both the parser and the help text are
 * made. parse_command_line sets the defaults, lets parse_options overwrite them from the table,
 * then checks what a single row cannot express. print_usage walks the same rows to print the usage
 * forms and the option list, followed by the script keys from the key table. Both ask
 * command_option_available, so the help does not offer an option that the parser would refuse in
 * this build.
 */
#include "app/options.h"

#include <cstring>
#include <iterator>

#include "physics/box.h"
#include "platform/keys/keys.h"
#include "platform/video/video.h"

namespace {

// An option's usage entry, "--frames N" or "--headless", into out.
void option_words(const CommandOption& option, char* out, size_t size) {
    if (option.value != nullptr)
        std::snprintf(out, size, "%s %s", option.name, option.value);
    else
        std::snprintf(out, size, "%s", option.name);
}

// Builds the row of an option that takes a file name. The word is kept as typed, so a missing or
// unopenable file is not noticed during parsing.
constexpr OptionRow file_option(const char* name, const char* value, const char* help, OptionTarget field,
                                uint32_t tags = 0) {
    return {.name = name, .value = value, .help = help, .kind = OptionValue::WORD, .needs = "a file name",
            .field = field, .tags = tags};
}

}  // namespace

// The limit also stands as plain digits in the help and error texts of --boxes, so changing it
// stops the build until those texts are brought into line.
static_assert(BOX_POOL_MAX == 4096, "the --boxes rows name the limit");

// The order of the rows is the order in the help. A row that names no kind is a switch, and one
// that names no min starts at 0. The given fields tell an option that was typed from a default of
// the same value: "--boxes 25" sets boxes_given, while leaving the option out does not.
// Initializers must keep the order in which the row's members are declared.
const CommandOption COMMAND_OPTIONS[] = {
    {.name = "--headless", .help = "draw offscreen; frames run unpaced and need no focus",
     .field = OPTION_FIELD(AppOptions, headless)},
    {.name = "--frames", .value = "N", .help = "end after N frames, as if Esc was pressed",
     .kind = OptionValue::WHOLE, .max = INT32_MAX, .needs = "a number of frames",
     .bad = "is not a whole number from 0 to 2147483647", .field = OPTION_FIELD(AppOptions, frames)},
    {.name = "--layout", .value = "0|1|2", .help = "start with this layout instead of a random one (2: the crowd)",
     .kind = OptionValue::DIGIT, .max = 2, .needs = "0, 1 or 2", .bad = "is not 0, 1 or 2",
     .field = OPTION_FIELD(AppOptions, layout)},
    {.name = "--seed", .value = "N", .help = "seed the random numbers with N instead of the time",
     .kind = OptionValue::WHOLE, .max = UINT32_MAX, .needs = "a seed",
     .bad = "is not a whole number from 0 to 4294967295", .field = OPTION_FIELD(AppOptions, seed),
     .given = OPTION_FIELD(AppOptions, seed_given)},
    {.name = "--boxes", .value = "N", .help = "a pool of N boxes, 1 to 4096, instead of 25",
     .kind = OptionValue::WHOLE, .min = 1, .max = BOX_POOL_MAX, .needs = "a number of boxes",
     .bad = "is not a whole number from 1 to 4096", .field = OPTION_FIELD(AppOptions, boxes),
     .given = OPTION_FIELD(AppOptions, boxes_given)},
    file_option("--input", "FILE", "take keys, buttons and cursor from an input script",
                OPTION_FIELD(AppOptions, input_path)),
    file_option("--record", "FILE", "write this run's input as an input script", OPTION_FIELD(AppOptions, record_path)),
    file_option("--screenshot", "FILE.png", "write the last frame as a PNG at exit",
                OPTION_FIELD(AppOptions, screenshot_path)),
    file_option("--state", "FILE.json", "write the simulation state as JSON at exit",
                OPTION_FIELD(AppOptions, state_path)),
    file_option("--load-state", "FILE.json",
                "start from a state written by --state or F5 (its pool size,\nunless --boxes gives the same)",
                OPTION_FIELD(AppOptions, load_state_path)),
    {.name = "--realtime", .help = "pace headless frames to 40 ms as well", .field = OPTION_FIELD(AppOptions, realtime)},
    file_option("--map", "FILE.x", "play on this terrain (textures beside it) instead of the shipped one",
                OPTION_FIELD(AppOptions, map_path)),
    {.name = "--map-scale", .value = "S", .help = "scale of the map's coordinates (default 8)",
     .kind = OptionValue::REAL, .min = 0, .max = 10000, .needs = "a scale",
     .bad = "is not a number above 0 and up to 10000", .field = OPTION_FIELD(AppOptions, map_scale),
     .given = OPTION_FIELD(AppOptions, map_scale_given)},
    file_option("--video", "FILE", "write every drawn frame at 25 per second as .mp4 (H.264) or .gif",
                OPTION_FIELD(AppOptions, video_path), OPTION_NEEDS_VIDEO),
    {.name = "--video-width", .value = "W", .help = "width of the video's frames, 16 to 800 (height keeps 4:3)",
     .kind = OptionValue::WHOLE, .min = 16, .max = 800, .needs = "a width in pixels",
     .bad = "is not a whole number from 16 to 800", .field = OPTION_FIELD(AppOptions, video_width),
     .tags = OPTION_NEEDS_VIDEO},
    file_option("--check-map", "FILE.x",
                "report whether a map can be played on, with no window; status 0\nwhen it can, 1 when not",
                OPTION_FIELD(AppOptions, check_map_path), OPTION_SECOND_FORM),
    {.name = "--help", .alias = "-h", .help = "show this help and end", .field = OPTION_FIELD(AppOptions, help)},
    {.name = "--version", .help = "show the version and end", .field = OPTION_FIELD(AppOptions, version)},
};
// Taken from the array, so a new row is counted by itself; parse_options takes at most 64.
const size_t COMMAND_OPTION_COUNT = std::size(COMMAND_OPTIONS);

bool command_option_available(const CommandOption& option) {
    return (option.tags & OPTION_NEEDS_VIDEO) == 0 || video_files_supported();
}

int parse_command_line(int argc, const char* const* argv, AppOptions* out, char* error,
                       size_t error_size) {
    *out = AppOptions{};
    // 0 is a value the user can give for --frames and --layout, so "not given" is -1, which their
    // digits-only kinds cannot produce.
    out->frames = -1;
    out->layout = -1;
    out->boxes = BOX_POOL_SIZE;
    out->map_scale = 8.0f;
    // The true refuses a value option given twice; the nullptr means no end word, so options run
    // to the last argument.
    const OptionTable table = {COMMAND_OPTIONS, COMMAND_OPTION_COUNT, true, nullptr, command_option_available,
                               "this build writes no video files (it has no FFmpeg)"};
    if (parse_options(table, argc, argv, out, error, error_size) < 0) return 0;
    // The row accepts any word as a file name; the format is judged here, so a wrong ending is
    // reported before the run starts.
    if (out->video_path != nullptr && video_format_of(out->video_path) == VIDEO_FORMAT_UNKNOWN) {
        std::snprintf(error, error_size, "--video: '%s' is not a video file name ending in .mp4 or .gif",
                      out->video_path);
        return 0;
    }
    // Each names a map, for a different form of the command. --map-scale goes with either and is
    // not refused.
    if (out->check_map_path != nullptr && out->map_path != nullptr) {
        std::snprintf(error, error_size, "--map and --check-map cannot be given together");
        return 0;
    }
    return 1;
}

// Goes through the table three times: for the wrapped run form, for the second form, and for the
// list with help texts, where both forms' options appear.
void print_usage(FILE* to) {
    // The run's form, wrapped under its first word; then the second form (--check-map).
    constexpr int WIDTH = 96;
    constexpr const char* FIRST = "usage: stakovin";
    constexpr const char* INDENT = "               ";  // its options' brackets under the first one's
    std::fputs(FIRST, to);
    int column = static_cast<int>(std::strlen(FIRST));
    // Longer entries would be cut, not overrun: option_words is given the size. The longest now is
    // "--load-state FILE.json" with 22 characters.
    char words[64];
    for (const CommandOption& option : COMMAND_OPTIONS) {
        if (!command_option_available(option) || (option.tags & OPTION_SECOND_FORM) != 0) continue;
        option_words(option, words, sizeof words);
        const int length = static_cast<int>(std::strlen(words)) + 3;  // " [" and "]"
        // A line may be exactly WIDTH long. From column 15, the entries up to "--input FILE" add
        // 13, 13, 17, 11, 12 and 15 and end at 96, which still fits; "--record FILE" would need 16
        // more and starts the next line.
        if (column + length > WIDTH) {
            std::fprintf(to, "\n%s", INDENT);
            column = static_cast<int>(std::strlen(INDENT));
        }
        std::fprintf(to, " [%s]", words);
        column += length;
    }
    std::fputc('\n', to);
    for (const CommandOption& option : COMMAND_OPTIONS) {
        if (!command_option_available(option) || (option.tags & OPTION_SECOND_FORM) == 0) continue;
        option_words(option, words, sizeof words);
        std::fprintf(to, "       stakovin %s [--map-scale S]\n", words);
    }
    // One line per option, its help in a column; further lines of the help under it.
    constexpr int NAME_WIDTH = 23;
    for (const CommandOption& option : COMMAND_OPTIONS) {
        if (!command_option_available(option)) continue;
        option_words(option, words, sizeof words);
        // Appended behind the entry already in words, within the space left, giving "--help, -h".
        if (option.alias != nullptr)
            std::snprintf(words + std::strlen(words), sizeof words - std::strlen(words), ", %s",
                          option.alias);
        // Two spaces, the entry padded to 23 and one more space put the help after 26 characters.
        // An entry longer than 23 would push its own help out of the column.
        std::fprintf(to, "  %-*s ", NAME_WIDTH, words);
        // Every listed row must have a help text, as the pointer is followed without a test. A
        // '\n' in it prints an empty entry of the same width, so the next line starts in the help
        // column.
        for (const char* c = option.help; *c != '\0'; ++c) {
            if (*c == '\n')
                std::fprintf(to, "\n  %-*s ", NAME_WIDTH, "");
            else
                std::fputc(*c, to);
        }
        std::fputc('\n', to);
    }
    std::fputs("input script lines: FRAME KEY down|up, FRAME cursor X Y, FRAME wheel N, # comments;\n"
               "frames count from 0; KEY is one of the key table's words:",
               to);
    // Repeats the last line of the text just printed, to know where the key words begin; the two
    // must be changed together.
    column = static_cast<int>(std::strlen("frames count from 0; KEY is one of the key table's words:"));
    for (const ProgramKey& key : PROGRAM_KEYS) {
        const int length = static_cast<int>(std::strlen(key.script)) + 1;
        if (column + length > WIDTH) {
            // The space here and the one before each word indent the further lines by two; column
            // counts only the first, since length includes the other.
            std::fputs("\n ", to);
            column = 1;
        }
        std::fprintf(to, " %s", key.script);
        column += length;
    }
    std::fputs(
        "\nexit status: 0 normal run, 1 start-up failed or an output was not written,\n"
        "             2 usage error or unreadable input script\n",
        to);
}
