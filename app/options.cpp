#include "app/options.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "physics/box.h"
#include "platform/keys/keys.h"
#include "platform/video/video.h"

namespace {

// Decimal digits only (no sign, no spaces), at most max.
bool parse_count(const char* text, uint64_t max, uint64_t* out) {
    if (*text == '\0') return false;
    uint64_t value = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') return false;
        value = value * 10 + static_cast<uint64_t>(*c - '0');
        if (value > max) return false;
    }
    *out = value;
    return true;
}

struct Parser {
    int argc;
    const char* const* argv;
    int at;
    char* error;
    size_t error_size;

    // format holds one %s, the offending word.
    bool fail(const char* format, const char* word) {
        std::snprintf(error, error_size, format, word);
        return false;
    }

    // The word after option argv[at], or nullptr with the error set.
    const char* value(const char* what) {
        const char* option = argv[at];
        if (at + 1 >= argc || argv[at + 1][0] == '\0' || std::strncmp(argv[at + 1], "--", 2) == 0) {
            std::snprintf(error, error_size, "%s needs %s", option, what);
            return nullptr;
        }
        return argv[++at];
    }
};

// An option's usage entry, "--frames N" or "--headless", into out.
void option_words(const CommandOption& option, char* out, size_t size) {
    if (option.value != nullptr)
        std::snprintf(out, size, "%s %s", option.name, option.value);
    else
        std::snprintf(out, size, "%s", option.name);
}

}  // namespace

const CommandOption COMMAND_OPTIONS[] = {
    {"--headless", nullptr, nullptr, "draw offscreen; frames run unpaced and need no focus", false, false},
    {"--frames", nullptr, "N", "end after N frames, as if Esc was pressed", false, false},
    {"--layout", nullptr, "0|1|2", "start with this layout instead of a random one (2: the crowd)",
     false, false},
    {"--seed", nullptr, "N", "seed the random numbers with N instead of the time", false, false},
    {"--boxes", nullptr, "N", "a pool of N boxes, 1 to 4096, instead of 25", false, false},
    {"--input", nullptr, "FILE", "take keys, buttons and cursor from an input script", false, false},
    {"--record", nullptr, "FILE", "write this run's input as an input script", false, false},
    {"--screenshot", nullptr, "FILE.png", "write the last frame as a PNG at exit", false, false},
    {"--state", nullptr, "FILE.json", "write the simulation state as JSON at exit", false, false},
    {"--load-state", nullptr, "FILE.json",
     "start from a state written by --state or F5 (its pool size,\nunless --boxes gives the same)",
     false, false},
    {"--realtime", nullptr, nullptr, "pace headless frames to 40 ms as well", false, false},
    {"--map", nullptr, "FILE.x", "play on this terrain (textures beside it) instead of the shipped one",
     false, false},
    {"--map-scale", nullptr, "S", "scale of the map's coordinates (default 8)", false, false},
    {"--video", nullptr, "FILE", "write every drawn frame at 25 per second as .mp4 (H.264) or .gif",
     true, false},
    {"--video-width", nullptr, "W", "width of the video's frames, 16 to 800 (height keeps 4:3)",
     true, false},
    {"--check-map", nullptr, "FILE.x",
     "report whether a map can be played on, with no window; status 0\nwhen it can, 1 when not",
     false, true},
    {"--help", "-h", nullptr, "show this help and end", false, false},
    {"--version", nullptr, nullptr, "show the version and end", false, false},
};
const size_t COMMAND_OPTION_COUNT = std::size(COMMAND_OPTIONS);

bool command_option_available(const CommandOption& option) {
    return !option.needs_video || video_files_supported();
}

int parse_command_line(int argc, const char* const* argv, AppOptions* out, char* error,
                       size_t error_size) {
    *out = AppOptions{};
    out->frames = -1;
    out->layout = -1;
    out->boxes = BOX_POOL_SIZE;
    bool seen_boxes = false;
    out->map_scale = 8.0f;
    if (error_size > 0) error[0] = '\0';
    Parser p = {argc, argv, 1, error, error_size};
    bool seen_frames = false;
    bool seen_scale = false;
    bool seen_video_width = false;
    for (; p.at < argc; ++p.at) {
        const char* const word = argv[p.at];
        const CommandOption* option = nullptr;
        for (const CommandOption& o : COMMAND_OPTIONS)
            if (std::strcmp(word, o.name) == 0 || (o.alias != nullptr && std::strcmp(word, o.alias) == 0))
                option = &o;
        if (option == nullptr) return p.fail("unknown argument '%s'", word);
        if (!command_option_available(*option))
            return p.fail("%s: this build writes no video files (it has no FFmpeg)", word);
        // From here on by its name in the table, whichever spelling was typed.
        const char* const arg = option->name;
        const char** path_slot = nullptr;
        if (std::strcmp(arg, "--headless") == 0) {
            out->headless = true;
        } else if (std::strcmp(arg, "--realtime") == 0) {
            out->realtime = true;
        } else if (std::strcmp(arg, "--help") == 0) {
            out->help = true;
        } else if (std::strcmp(arg, "--version") == 0) {
            out->version = true;
        } else if (std::strcmp(arg, "--frames") == 0) {
            const char* text = p.value("a number of frames");
            uint64_t n = 0;
            if (text == nullptr) return 0;
            if (seen_frames) return p.fail("%s is given twice", arg);
            if (!parse_count(text, INT32_MAX, &n))
                return p.fail("--frames: '%s' is not a whole number from 0 to 2147483647", text);
            out->frames = static_cast<int32_t>(n);
            seen_frames = true;
        } else if (std::strcmp(arg, "--seed") == 0) {
            const char* text = p.value("a seed");
            uint64_t n = 0;
            if (text == nullptr) return 0;
            if (out->seed_given) return p.fail("%s is given twice", arg);
            if (!parse_count(text, UINT32_MAX, &n))
                return p.fail("--seed: '%s' is not a whole number from 0 to 4294967295", text);
            out->seed = static_cast<uint32_t>(n);
            out->seed_given = true;
        } else if (std::strcmp(arg, "--layout") == 0) {
            const char* text = p.value("0, 1 or 2");
            if (text == nullptr) return 0;
            if (out->layout != -1) return p.fail("%s is given twice", arg);
            if (std::strcmp(text, "0") != 0 && std::strcmp(text, "1") != 0 && std::strcmp(text, "2") != 0)
                return p.fail("--layout: '%s' is not 0, 1 or 2", text);
            out->layout = text[0] - '0';
        } else if (std::strcmp(arg, "--boxes") == 0) {
            const char* text = p.value("a number of boxes");
            uint64_t n = 0;
            if (text == nullptr) return 0;
            if (seen_boxes) return p.fail("%s is given twice", arg);
            static_assert(BOX_POOL_MAX == 4096, "the message names the limit");
            if (!parse_count(text, BOX_POOL_MAX, &n) || n < 1)
                return p.fail("--boxes: '%s' is not a whole number from 1 to 4096", text);
            out->boxes = static_cast<int32_t>(n);
            seen_boxes = true;
            out->boxes_given = true;
        } else if (std::strcmp(arg, "--input") == 0) {
            path_slot = &out->input_path;
        } else if (std::strcmp(arg, "--record") == 0) {
            path_slot = &out->record_path;
        } else if (std::strcmp(arg, "--screenshot") == 0) {
            path_slot = &out->screenshot_path;
        } else if (std::strcmp(arg, "--state") == 0) {
            path_slot = &out->state_path;
        } else if (std::strcmp(arg, "--load-state") == 0) {
            path_slot = &out->load_state_path;
        } else if (std::strcmp(arg, "--video") == 0) {
            path_slot = &out->video_path;
        } else if (std::strcmp(arg, "--map") == 0) {
            path_slot = &out->map_path;
        } else if (std::strcmp(arg, "--check-map") == 0) {
            path_slot = &out->check_map_path;
        } else if (std::strcmp(arg, "--map-scale") == 0) {
            const char* text = p.value("a scale");
            if (text == nullptr) return 0;
            if (seen_scale) return p.fail("%s is given twice", arg);
            char* end = nullptr;
            const float scale = std::strtof(text, &end);
            if (end == text || *end != '\0' || !std::isfinite(scale) || scale <= 0.0f ||
                scale > 10000.0f)
                return p.fail("--map-scale: '%s' is not a number above 0 and up to 10000", text);
            out->map_scale = scale;
            seen_scale = true;
            out->map_scale_given = true;
        } else if (std::strcmp(arg, "--video-width") == 0) {
            const char* text = p.value("a width in pixels");
            uint64_t n = 0;
            if (text == nullptr) return 0;
            if (seen_video_width) return p.fail("%s is given twice", arg);
            if (!parse_count(text, 800, &n) || n < 16)
                return p.fail("--video-width: '%s' is not a whole number from 16 to 800", text);
            out->video_width = static_cast<int32_t>(n);
            seen_video_width = true;
        } else {
            return p.fail("'%s' is in the table of options but not read", word);
        }
        if (path_slot != nullptr) {
            const char* path = p.value("a file name");
            if (path == nullptr) return 0;
            if (*path_slot != nullptr) return p.fail("%s is given twice", arg);
            *path_slot = path;
        }
    }
    if (out->video_path != nullptr && video_format_of(out->video_path) == VIDEO_FORMAT_UNKNOWN)
        return p.fail("--video: '%s' is not a video file name ending in .mp4 or .gif",
                      out->video_path);
    if (out->check_map_path != nullptr && out->map_path != nullptr)
        return p.fail("%s and --check-map cannot be given together", "--map");
    return 1;
}

void print_usage(FILE* to) {
    // The run's form, wrapped under its first word; then the second form (--check-map).
    constexpr int WIDTH = 96;
    constexpr const char* FIRST = "usage: stakovin";
    constexpr const char* INDENT = "               ";  // its options' brackets under the first one's
    std::fputs(FIRST, to);
    int column = static_cast<int>(std::strlen(FIRST));
    char words[64];
    for (const CommandOption& option : COMMAND_OPTIONS) {
        if (!command_option_available(option) || option.second_form) continue;
        option_words(option, words, sizeof words);
        const int length = static_cast<int>(std::strlen(words)) + 3;  // " [" and "]"
        if (column + length > WIDTH) {
            std::fprintf(to, "\n%s", INDENT);
            column = static_cast<int>(std::strlen(INDENT));
        }
        std::fprintf(to, " [%s]", words);
        column += length;
    }
    std::fputc('\n', to);
    for (const CommandOption& option : COMMAND_OPTIONS) {
        if (!command_option_available(option) || !option.second_form) continue;
        option_words(option, words, sizeof words);
        std::fprintf(to, "       stakovin %s [--map-scale S]\n", words);
    }
    // One line per option, its help in a column; further lines of the help under it.
    constexpr int NAME_WIDTH = 23;
    for (const CommandOption& option : COMMAND_OPTIONS) {
        if (!command_option_available(option)) continue;
        option_words(option, words, sizeof words);
        if (option.alias != nullptr)
            std::snprintf(words + std::strlen(words), sizeof words - std::strlen(words), ", %s",
                          option.alias);
        std::fprintf(to, "  %-*s ", NAME_WIDTH, words);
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
    column = static_cast<int>(std::strlen("frames count from 0; KEY is one of the key table's words:"));
    for (const ProgramKey& key : PROGRAM_KEYS) {
        const int length = static_cast<int>(std::strlen(key.script)) + 1;
        if (column + length > WIDTH) {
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
