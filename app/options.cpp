#include "app/options.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "physics/box.h"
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

}  // namespace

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
        const char* arg = argv[p.at];
        const char** path_slot = nullptr;
        if (std::strcmp(arg, "--headless") == 0) {
            out->headless = true;
        } else if (std::strcmp(arg, "--realtime") == 0) {
            out->realtime = true;
        } else if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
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
            return p.fail("unknown argument '%s'", arg);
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
    std::fputs(
        "usage: stakovin [--headless] [--frames N] [--layout 0|1|2] [--seed N] [--boxes N]\n"
        "                [--input FILE] [--record FILE] [--screenshot FILE.png] [--state FILE.json]\n"
        "                [--load-state FILE.json] [--realtime] [--map FILE.x] [--map-scale S]\n"
        "                [--video FILE]\n"
        "                [--video-width W] [--help] [--version]\n"
        "       stakovin --check-map FILE.x [--map-scale S]\n"
        "  --headless         draw offscreen; frames run unpaced and need no focus\n"
        "  --frames N         end after N frames, as if Esc was pressed\n"
        "  --layout 0|1|2     start with this layout instead of a random one (2: the crowd)\n"
        "  --boxes N          a pool of N boxes, 1 to 4096, instead of 25\n"
        "  --seed N           seed the random numbers with N instead of the time\n"
        "  --input FILE       take keys, buttons and cursor from an input script\n"
        "  --record FILE      write this run's input as an input script\n"
        "  --screenshot FILE  write the last frame as a PNG at exit\n"
        "  --state FILE       write the simulation state as JSON at exit\n"
        "  --load-state FILE  start from a state written by --state or F5 (its pool size,\n"
        "                     unless --boxes gives the same)\n"
        "  --realtime         pace headless frames to 40 ms as well\n"
        "  --map FILE.x       play on this terrain (textures beside it) instead of the shipped one\n"
        "  --map-scale S      scale of the map's coordinates (default 8)\n"
        "  --video FILE       write every drawn frame at 25 per second as .mp4 (H.264) or .gif\n"
        "  --video-width W    width of the video's frames, 16 to 800 (height keeps 4:3)\n"
        "  --check-map FILE.x report whether a map can be played on, with no window; status 0\n"
        "                     when it can, 1 when not\n"
        "input script lines: FRAME KEY down|up, FRAME cursor X Y, # comments; keys: esc f1 f2 f3\n"
        "up down left right numpad0 shift lbutton rbutton p n h ctrl mbutton f5 f9; frames count from 0\n"
        "exit status: 0 normal run, 1 start-up failed or an output was not written,\n"
        "             2 usage error or unreadable input script\n",
        to);
}
