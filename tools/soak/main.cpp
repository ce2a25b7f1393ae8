// stakovin_soak: the program's own start-up, frames and shut-down (app_open, run_frame,
// app_close) on the recording graphics device, which draws nothing, so a run of a million
// frames takes minutes instead of hours. Without --replay it makes the run's input itself
// (soak/soak_input.h); with --replay the program options name the script to play. Every few
// frames it checks the live boxes (finite, not below the ground) and its resident memory,
// counts heap allocations inside frames, and prints a summary. The program options are the
// program's own (app/options.h): a run here and the program with the same options and input
// compute the same state bytes.

#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <vector>

#include "app/frame.h"
#include "app/option_table.h"
#include "app/options.h"
#include "app/shell.h"
#include "core/control_table.h"
#include "core/frame_clock.h"
#include "app/input_read.h"
#include "core/run_state.h"
#include "platform/shell/keyboard.h"
#include "platform/shell/window.h"
#include "play/world.h"
#include "tools/soak/soak_checks.h"
#include "tools/soak/soak_input.h"

// ---- heap allocations, counted through the global allocation functions ----

namespace {
// Counts each call of the operator new forms defined below, from whichever thread it comes. main
// reads it just before and just after run_frame and takes the difference, so the running total
// itself is never reported. Relaxed order is enough because no other data is published through the
// counter. Memory taken by calling malloc directly does not show here.
std::atomic<int64_t> allocations{0};

// Shared by the two throwing forms. A size of 0 becomes 1 because operator new must give back a
// non-null pointer, while malloc(0) may return null, which would be mistaken here for exhausted
// memory and thrown as bad_alloc. The count goes up before malloc is tried, so a failed attempt is
// counted too.
void* counted_allocation(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
}  // namespace

// Defining these replaces the global operators for the whole executable, so allocations made by
// standard containers are counted as well. The set belongs together: each new form takes its
// memory from malloc, and each delete form must hand it back with free. Changing one side alone
// would mismatch allocator and release.
void* operator new(std::size_t size) { return counted_allocation(size); }
void* operator new[](std::size_t size) { return counted_allocation(size); }
// The nothrow forms repeat the counting instead of calling counted_allocation, because its
// bad_alloc would leave a noexcept function and end the program. They return malloc's null to the
// caller instead.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
// The sized forms can ignore the size, since free finds the extent of the block by itself.
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

// ---- the command line ----

struct SoakOptions {
    bool replay = false;
    uint64_t events_seed = 1;
    int64_t check_every = 1;
    int64_t ground_every = 0;     // the ground check every so many checks; 0: at every check
    int64_t progress = 0;         // a line on stderr every so many drawn frames; 0: none
    int64_t stop_after = 0;       // end after this many drawn frames; 0: as the program options say
    float tolerance = 0.05f;
    int64_t rss_every = 5000;
    int64_t warmup = -1;          // drawn frames; -1: a fifth of the run, at most 20000
    int64_t rss_growth_kib = 4096;
    int64_t report = 0;           // below-ground findings printed as they happen
    bool report_unexplained = false;  // only those neither made in the ground nor pushed there
    float report_deeper = 0.0f;       // only boxes whose deepest point is deeper, world units
    int64_t trace_box = -1;           // a box whose centre is printed every drawn frame ...
    int64_t trace_from = 0;           // ... from this drawn frame on
};

// A soak option with a number: any number strtod reads, not negative, at least min. Given twice,
// the last one counts.
constexpr OptionRow number_option(const char* name, OptionTarget field, double min = 0.0) {
    return {.name = name, .kind = OptionValue::NUMBER, .min = min, .field = field};
}

const OptionRow SOAK_OPTIONS[] = {
    {.name = "--replay", .field = OPTION_FIELD(SoakOptions, replay)},
    {.name = "--report-unexplained", .field = OPTION_FIELD(SoakOptions, report_unexplained)},
    number_option("--events-seed", OPTION_FIELD(SoakOptions, events_seed)),
    number_option("--check-every", OPTION_FIELD(SoakOptions, check_every), 1.0),
    number_option("--ground-every", OPTION_FIELD(SoakOptions, ground_every), 1.0),
    number_option("--progress", OPTION_FIELD(SoakOptions, progress)),
    number_option("--trace-box", OPTION_FIELD(SoakOptions, trace_box)),
    number_option("--trace-from", OPTION_FIELD(SoakOptions, trace_from)),
    number_option("--stop-after", OPTION_FIELD(SoakOptions, stop_after)),
    number_option("--tolerance", OPTION_FIELD(SoakOptions, tolerance)),
    number_option("--report-deeper", OPTION_FIELD(SoakOptions, report_deeper)),
    number_option("--rss-every", OPTION_FIELD(SoakOptions, rss_every), 1.0),
    number_option("--warmup", OPTION_FIELD(SoakOptions, warmup)),
    number_option("--rss-growth", OPTION_FIELD(SoakOptions, rss_growth_kib)),
    number_option("--report", OPTION_FIELD(SoakOptions, report)),
};

void usage(FILE* to) {
    std::fputs(
        "usage: stakovin_soak [--replay] [--events-seed G] [--check-every K] [--tolerance T]\n"
        "                     [--rss-every K] [--warmup F] [--rss-growth KIB] -- PROGRAM OPTIONS\n"
        "  runs the program's frames on the recording device (nothing drawn) with the program\n"
        "  options given after --, such as --headless --frames N --layout L --seed S --boxes B\n"
        "  --record FILE --state FILE; checks the boxes and the resident memory as it goes\n"
        "  --replay         take the input from the program options' --input, make none\n"
        "  --events-seed G  seed of the random input (default 1)\n"
        "  --check-every K  check the boxes every K drawn frames (default 1)\n"
        "  --ground-every K test the ground at every K-th check only (default 1)\n"
        "  --progress K     a line on stderr every K drawn frames\n"
        "  --trace-box B --trace-from F  print box B's centre and speed every drawn frame from F on\n"
        "  --stop-after D   end after D drawn frames (a replay of a run that was interrupted)\n"
        "  --tolerance T    how far below the ground a box point may be, world units (0.05)\n"
        "  --rss-every K    sample the resident memory every K drawn frames (default 5000)\n"
        "  --warmup F       drawn frames before the memory's baseline (a fifth of the run, at\n"
        "                   most 20000)\n"
        "  --rss-growth KIB growth of the resident memory after the warm-up that fails (4096)\n"
        "  --report N       print the first N frames with a box below the ground as they come\n"
        "  --report-unexplained  print only boxes with points below the ground that are neither\n"
        "                   contact-order artefacts nor off the map\n"
        "  --report-deeper D  print only boxes whose deepest point is more than D below\n"
        "exit status: 0 when every check passed, 1 when one failed or the run did not, 2 usage\n",
        to);
}

// The soak's options (up to "--") and the program's own command line after them, its name first.
struct CommandLine {
    SoakOptions soak;
    std::vector<char*> program_args;
    int64_t frames = 0;  // the program's --frames
    int64_t warmup = 0;  // the memory's baseline, drawn frames
};

// 0, or the usage error's exit status with its message on stderr.
int read_command_line(int argc, char** argv, CommandLine& line) {
    char error[256];
    const OptionTable table = {SOAK_OPTIONS, std::size(SOAK_OPTIONS), false, "--", nullptr, nullptr};
    const int first = parse_options(table, argc, argv, &line.soak, error, sizeof error);
    if (first < 0) {
        usage(stderr);
        return EXIT_USAGE;
    }
    line.program_args.push_back(argv[0]);
    for (int at = first; at < argc; ++at) line.program_args.push_back(argv[at]);
    // The program reads them again when the run opens; here they are only looked at.
    AppOptions peek{};
    if (!parse_command_line(static_cast<int>(line.program_args.size()), line.program_args.data(), &peek, error,
                            sizeof error)) {
        std::fprintf(stderr, "stakovin_soak: %s\n", error);
        return EXIT_USAGE;
    }
    if (peek.frames < 0) {
        std::fprintf(stderr, "stakovin_soak: the program options need --frames N\n");
        return EXIT_USAGE;
    }
    if (line.soak.replay != (peek.input_path != nullptr)) {
        std::fprintf(stderr, "stakovin_soak: --replay goes with --input, and --input with --replay\n");
        return EXIT_USAGE;
    }
    line.frames = peek.frames;
    line.warmup = line.soak.warmup >= 0 ? line.soak.warmup : (line.frames / 5 < 20000 ? line.frames / 5 : 20000);
    return 0;
}

// ---- what the run finds ----

struct RssSample {
    int64_t frame;  // drawn frames done
    int64_t kib;
};

// A first fault of a kind, for the report.
struct FirstFault {
    // While this is false the other fields hold nothing to report; the summary tests it before
    // printing them.
    bool seen = false;
    int64_t drawn = 0;
    int32_t frame_number = 0;
    // Stays -1 when the finding belongs to no box: main passes -1 for the camera and for
    // allocations.
    int32_t box = -1;
    // Its meaning follows the kind of fault: a depth for the ground findings, a number of values
    // for the non-finite ones, a number of allocations for an allocating frame.
    float value = 0.0f;
};

// The deepest point of a kind: where and when.
struct DeepestPoint {
    int64_t drawn = 0;
    int32_t frame_number = 0;
    int32_t box = -1;
    float depth = 0.0f;
    Vec3 at{};
};

// Points found below the ground of one kind.
struct BelowPoints {
    int64_t points = 0;
    float deepest = 0.0f;
    FirstFault first;
};

void note(FirstFault& fault, int64_t drawn, int32_t frame_number, int32_t box, float value) {
    if (fault.seen) return;
    fault = {true, drawn, frame_number, box, value};
}

struct Soak {
    const SoakOptions* options = nullptr;
    int64_t warmup = 0;
    int64_t reports_left = 0;  // of --report
    SoakInput input_maker{};
    SoakGround ground;
    std::vector<RssSample> rss;

    int64_t drawn = 0;
    int64_t non_finite_checks = 0, non_finite_values = 0;
    int64_t ground_checks = 0;
    FirstFault first_non_finite, first_allocation;
    int64_t allocating_frames = 0, allocations_in_frames = 0, snapshot_frames = 0;
    int64_t presses[256] = {};
    uint8_t last_keys[256] = {};
    int64_t held_box_frames = 0, paused_frames = 0, fast_frames = 0, slow_frames = 0;
    int32_t most_live = 0;

    // Per slot: whether it was live at the last ground check; whether it is a thrown box no
    // check has found clear of the ground yet (a box that becomes live between checks without a
    // new scene or a loaded snapshot is a throw); whether a check found it under the ground and
    // none has found it clear since.
    size_t slots = 0;
    std::vector<uint8_t> was_live, thrown_not_clear, under_now;
    bool remade_since_ground_check = false;
    // Per slot: the box was beyond the map's edge since it was last seen over the map in the
    // open (or was made below its lowest point). Such a box can come in under the map from its
    // side (thrown by a player who fell off it) without crossing any surface: off the map.
    std::vector<uint8_t> beyond_edge;
    BelowPoints artefacts, off_map, other;  // contact-order artefacts, off the map, the rest
    DeepestPoint deepest_other;
    // Thrown boxes: made, made with a point under the ground, and gone (or left at the end)
    // without ever being found clear; boxes that were under the ground when they went or the
    // run ended, not off the map.
    int64_t thrown = 0, thrown_made_below = 0, thrown_never_clear = 0, ended_under = 0;
    FirstFault first_never_clear, first_ended_under, first_made_below;
    // Box checks of any kind whose deepest point lies deeper than a quarter of a box's height,
    // and than a metre.
    int64_t deeper_than_quarter = 0, deeper_than_metre = 0;

    std::chrono::steady_clock::time_point start;
    double seconds = 0.0;
    int32_t final_frame = 0;
    int close_status = 0;
};

// ---- set-up ----

// The run's own start-up: false when it did not start (said on stderr).
bool open_run(CommandLine& line, AppRun& run) {
    const int status = app_open(static_cast<int>(line.program_args.size()), line.program_args.data(), run);
    if (!run.open) {
        std::fprintf(stderr, "stakovin_soak: the run did not start (status %d)\n", status);
        return false;
    }
    return true;
}

void set_up(const CommandLine& line, const World& world, Soak& s) {
    const SoakOptions& o = line.soak;
    s.options = &o;
    s.warmup = line.warmup;
    s.reports_left = o.report;
    if (!o.replay) {
        platform_input_override(true);  // the generator's keys, no device's
        soak_input_start(s.input_maker, o.events_seed, static_cast<int32_t>(line.frames - 1));
    }
    if (!soak_ground_prepare(s.ground, world.terrain))
        std::fprintf(stderr, "stakovin_soak: no terrain loaded: no ground checks\n");
    s.rss.reserve(static_cast<size_t>(line.frames / o.rss_every + 4));
    s.rss.push_back({0, soak_resident_kib()});
    s.slots = world.pool.boxes != nullptr ? static_cast<size_t>(world.pool.count) : 0;
    s.was_live.assign(s.slots, 0);
    s.thrown_not_clear.assign(s.slots, 0);
    s.under_now.assign(s.slots, 0);
    s.beyond_edge.assign(s.slots, 0);
}

// ---- the checks of a frame ----

// A slot's life ends (freed, remade, or the run's end): what it leaves behind is counted.
void slot_ends(Soak& s, int32_t slot, int32_t frame_number) {
    if (s.thrown_not_clear[slot] != 0 && s.beyond_edge[slot] == 0) {
        ++s.thrown_never_clear;
        note(s.first_never_clear, s.drawn, frame_number, slot, 0.0f);
    }
    if (s.under_now[slot] != 0 && s.beyond_edge[slot] == 0) {
        ++s.ended_under;
        note(s.first_ended_under, s.drawn, frame_number, slot, 0.0f);
    }
    s.thrown_not_clear[slot] = 0;
    s.under_now[slot] = 0;
}

void trace_box(const Soak& s, const World& world) {
    const SoakOptions& o = *s.options;
    if (o.trace_box < 0 || s.drawn < o.trace_from || world.pool.boxes == nullptr || o.trace_box >= world.pool.count)
        return;
    const Box& b = world.pool.boxes[o.trace_box];
    std::fprintf(stderr, "trace: drawn frame %" PRId64 ", frame number %d: box %d in use %d, centre (%.3f, %.3f, %.3f), "
                         "speed %.3f, mean velocity (%.3f, %.3f, %.3f)%s\n",
                 s.drawn, static_cast<int>(world.frame_number), static_cast<int>(o.trace_box),
                 static_cast<int>(b.in_use), static_cast<double>(b.centre.x), static_cast<double>(b.centre.y),
                 static_cast<double>(b.centre.z), static_cast<double>(b.max_speed),
                 static_cast<double>(b.mean_vel.x), static_cast<double>(b.mean_vel.y),
                 static_cast<double>(b.mean_vel.z), o.trace_box == world.grab.box ? ", held" : "");
}

// The frame's keys as its snapshot saw them, its allocations and the run's state of play.
void count_frame(Soak& s, const World& world, int64_t allocated) {
    // Presses as the frame's snapshot saw them (the further frames of a fast one repeat it).
    for (int code = 0; code < 256; ++code) {
        if ((input.current[code] & KEY_DOWN_BIT) != 0 && (s.last_keys[code] & KEY_DOWN_BIT) == 0) ++s.presses[code];
        s.last_keys[code] = input.current[code];
    }
    // A new scene or a loaded snapshot makes every box anew: remembered until the next
    // ground check, which may come frames later (--check-every, --ground-every).
    if (((input.current[VK_F1] | input.current[VK_F2] | input.current[VK_F3] | input.current[VK_F9]) &
         KEY_DOWN_BIT) != 0)
        s.remade_since_ground_check = true;
    // Saves and loads allocate the C library's file buffers and the loaded file's text.
    const bool snapshot_key = (input.current[VK_F5] | input.current[VK_F9]) & KEY_DOWN_BIT;
    if (snapshot_key) ++s.snapshot_frames;
    if (allocated > 0 && !snapshot_key && s.drawn > s.warmup) {
        ++s.allocating_frames;
        s.allocations_in_frames += allocated;
        note(s.first_allocation, s.drawn, world.frame_number, -1, static_cast<float>(allocated));
    }
    if (world.grab.box >= 0) ++s.held_box_frames;
    if (world.paused) ++s.paused_frames;
    if (world.time_rate > 0) ++s.fast_frames;
    if (world.time_rate < 0) ++s.slow_frames;
}

// Every value of the live boxes and the camera is finite.
void check_finite(Soak& s, const World& world) {
    int32_t live = 0;
    for (int32_t slot = 0; slot < world.pool.count; ++slot) {
        const Box& box = world.pool.boxes[slot];
        if (box.in_use != 1) continue;
        ++live;
        const int bad = soak_non_finite_in_box(box);
        if (bad > 0) {
            s.non_finite_values += bad;
            note(s.first_non_finite, s.drawn, world.frame_number, slot, static_cast<float>(bad));
        }
    }
    const int bad_camera = soak_non_finite_in_camera(world);
    if (bad_camera > 0) {
        s.non_finite_values += bad_camera;
        note(s.first_non_finite, s.drawn, world.frame_number, -1, static_cast<float>(bad_camera));
    }
    s.non_finite_checks += live;
    if (live > s.most_live) s.most_live = live;
}

// A box below the ground as --report prints it.
void report_below(const Soak& s, const World& world, int32_t slot, const SoakBoxBelow& below, bool off_map,
                  bool artefact_only) {
    const Box& box = world.pool.boxes[slot];
    const Vec3 p = below.point < 0 ? box.centre : box.corner_pos[below.point];
    std::fprintf(stderr,
                 "below ground%s: drawn frame %" PRId64 ", frame number %d: box %d, %d points "
                 "(%d contact-order); deepest %s %d at (%.3f, %.3f, %.3f), %.3f deep; centre "
                 "(%.3f, %.3f, %.3f), speed %.3f%s%s%s\n",
                 off_map ? ", off the map" : artefact_only ? ", contact-order artefact" : "",
                 s.drawn, static_cast<int>(world.frame_number), static_cast<int>(slot), below.points,
                 below.artefact_points, below.point < 0 ? "centre" : "corner", below.point,
                 static_cast<double>(p.x), static_cast<double>(p.y), static_cast<double>(p.z),
                 static_cast<double>(below.deepest), static_cast<double>(box.centre.x),
                 static_cast<double>(box.centre.y), static_cast<double>(box.centre.z),
                 static_cast<double>(box.max_speed),
                 slot == world.player_box ? ", the player's box" : "",
                 slot == world.grab.box ? ", held by the grab" : "",
                 s.thrown_not_clear[slot] != 0 ? ", thrown and not clear yet" : "");
}

// Every live box against the ground: the points below it, sorted by kind, and the life of
// each slot (made, thrown, found clear, gone).
void check_ground(Soak& s, const World& world) {
    const SoakOptions& o = *s.options;
    const bool remade = s.remade_since_ground_check;
    s.remade_since_ground_check = false;
    for (int32_t slot = 0; slot < world.pool.count && static_cast<size_t>(slot) < s.slots; ++slot) {
        const Box& box = world.pool.boxes[slot];
        const bool live = box.in_use == 1;
        if (s.was_live[slot] != 0 && (remade || !live)) slot_ends(s, slot, world.frame_number);
        if (live && (remade || !s.was_live[slot])) {
            if (!remade) {
                ++s.thrown;
                s.thrown_not_clear[slot] = 1;
            }
            // Made lower than the lowest ground (thrown by a player box that fell off the map):
            // it can come in under the map without crossing it, even from a point beside the
            // rim, where it is never seen beyond the edge.
            s.beyond_edge[slot] = box.centre.y < s.ground.bottom ? 1 : 0;
        }
        const bool made_now = live && !remade && !s.was_live[slot];
        s.was_live[slot] = live;
        if (!live) continue;
        s.ground_checks += 9;
        const SoakBoxBelow below = soak_box_below_ground(s.ground, box, o.tolerance);
        const float box_deepest = below.deepest;
        if (box_deepest > 0.125f) ++s.deeper_than_quarter;
        if (box_deepest > 1.0f) ++s.deeper_than_metre;
        const bool on_map = soak_on_map(s.ground, box.centre);
        if (!on_map) s.beyond_edge[slot] = 1;
        // A corner under the ground at the map's rim (or come from there without crossing a
        // surface): the box is coming in under the map from its edge.
        if (below.rim_points > 0) s.beyond_edge[slot] = 1;
        // A thrown box is made wholly clear of the ground: at its first check no point of it
        // may lie below at all. The tolerance is for boxes the sweeps hold on the surface; a
        // box once made 0.018 inside a plateau passed it, then sank in from there and was
        // taken for a fall.
        if (made_now && s.beyond_edge[slot] == 0) {
            const SoakBoxBelow at_birth = soak_box_below_ground(s.ground, box, 0.0f);
            if (at_birth.points > 0) {
                ++s.thrown_made_below;
                note(s.first_made_below, s.drawn, world.frame_number, slot, at_birth.deepest);
            }
        }
        if (below.points == 0) {
            s.thrown_not_clear[slot] = 0;
            s.under_now[slot] = 0;
            if (on_map && soak_in_open(s.ground, box.centre)) s.beyond_edge[slot] = 0;
            continue;
        }
        const bool off_map = s.beyond_edge[slot] != 0;
        if (off_map) {
            s.off_map.points += below.points;
            s.off_map.deepest = std::fmax(s.off_map.deepest, box_deepest);
            note(s.off_map.first, s.drawn, world.frame_number, slot, box_deepest);
        } else {
            if (below.artefact_points > 0) {
                s.artefacts.points += below.artefact_points;
                s.artefacts.deepest = std::fmax(s.artefacts.deepest, below.artefact_deepest);
                note(s.artefacts.first, s.drawn, world.frame_number, slot, below.artefact_deepest);
            }
            if (below.other_points > 0) {
                s.other.points += below.other_points;
                if (below.other_deepest > s.other.deepest) {
                    s.other.deepest = below.other_deepest;
                    s.deepest_other = {s.drawn, world.frame_number, slot, s.other.deepest,
                                       below.other_point < 0 ? box.centre : box.corner_pos[below.other_point]};
                }
                note(s.other.first, s.drawn, world.frame_number, slot, below.other_deepest);
            }
            s.under_now[slot] = below.other_points > 0 ? 1 : 0;
        }
        const bool artefact_only = below.other_points == 0;
        if (s.reports_left > 0 && box_deepest > o.report_deeper &&
            !(o.report_unexplained && (off_map || artefact_only))) {
            --s.reports_left;
            report_below(s, world, slot, below, off_map, artefact_only);
        }
    }
}

// ---- the run ----

void run_frames(Soak& s, World& world) {
    const SoakOptions& o = *s.options;
    s.start = std::chrono::steady_clock::now();
    PlatformMessage message;
    while (running != 0) {
        // As the message loop does: a waiting message first (a close request ends the run).
        if (platform_peek_message(&message)) {
            platform_dispatch_message(message);
            continue;
        }
        if (!o.replay) soak_input_frame(s.input_maker, world);
        const int64_t allocations_before = allocations.load(std::memory_order_relaxed);
        run_frame(world);
        const int64_t allocated = allocations.load(std::memory_order_relaxed) - allocations_before;
        ++s.drawn;
        if (o.stop_after > 0 && s.drawn >= o.stop_after) running = 0;
        trace_box(s, world);
        count_frame(s, world, allocated);
        if (s.drawn % o.check_every == 0 && world.pool.boxes != nullptr) {
            check_finite(s, world);
            const int64_t ground_every = o.ground_every > 0 ? o.ground_every : 1;
            if (s.ground.ready && (s.drawn / o.check_every) % ground_every == 0) check_ground(s, world);
        }
        if (s.drawn % o.rss_every == 0 && s.rss.size() < s.rss.capacity())
            s.rss.push_back({s.drawn, soak_resident_kib()});
        if (o.progress > 0 && s.drawn % o.progress == 0)
            std::fprintf(stderr, "soak: %" PRId64 " drawn frames, %.0f s, resident %" PRId64 " KiB, %" PRId64
                                 " points went below the ground, %" PRId64 " thrown boxes made in it, %" PRId64
                                 " values not finite\n",
                         s.drawn, std::chrono::duration<double>(std::chrono::steady_clock::now() - s.start).count(),
                         s.rss.back().kib, s.other.points, s.thrown_made_below, s.non_finite_values);
    }
}

// The run's end: the slots still live end with it, then the program's own close.
void finish(Soak& s, AppRun& run) {
    const World& world = *run.world;
    for (int32_t slot = 0; static_cast<size_t>(slot) < s.slots; ++slot)
        if (s.was_live[slot] != 0) slot_ends(s, slot, world.frame_number);
    s.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - s.start).count();
    if (s.rss.back().frame != s.drawn && s.rss.size() < s.rss.capacity())
        s.rss.push_back({s.drawn, soak_resident_kib()});
    s.final_frame = world.frame_number;
    s.close_status = app_close(run);
}

// ---- the report ----

// What a first fault's note shows after its drawn frame and frame number.
enum class FirstShows : uint8_t { FRAME, BOX, BOX_AND_DEPTH };

void print_first(const FirstFault& f, FirstShows shows) {
    if (!f.seen) return;
    std::printf(" (first: drawn frame %" PRId64 ", frame number %d", f.drawn, static_cast<int>(f.frame_number));
    if (shows != FirstShows::FRAME)
        std::printf(", %s %d", f.box < 0 ? "camera" : "box", static_cast<int>(f.box));
    if (shows == FirstShows::BOX_AND_DEPTH) std::printf(", %.3f deep", static_cast<double>(f.value));
    std::printf(")");
}

// The memory's figures: the sample at the end of the warm-up is the baseline.
struct MemoryFigures {
    const RssSample* baseline;
    int64_t most, growth;
};

MemoryFigures memory_figures(const Soak& s) {
    MemoryFigures m{&s.rss.front(), 0, 0};
    for (const RssSample& r : s.rss)
        if (r.frame <= s.warmup) m.baseline = &r;
    int64_t most_after = 0;
    for (const RssSample& r : s.rss) {
        if (r.kib > m.most) m.most = r.kib;
        if (r.frame >= m.baseline->frame && r.kib > most_after) most_after = r.kib;
    }
    m.growth = most_after - m.baseline->kib;
    return m;
}

void print_memory(const Soak& s, const MemoryFigures& m) {
    const std::vector<RssSample>& rss = s.rss;
    std::printf("rss KiB: first %" PRId64 ", after warm-up (frame %" PRId64 ") %" PRId64 ", last %" PRId64
                ", max %" PRId64 "; growth after warm-up %" PRId64 " (limit %" PRId64 ")\n",
                rss.front().kib, m.baseline->frame, m.baseline->kib, rss.back().kib, m.most, m.growth,
                s.options->rss_growth_kib);
    std::printf("rss samples (frame:KiB):");
    const size_t stride = rss.size() > 24 ? rss.size() / 24 : 1;
    for (size_t i = 0; i < rss.size(); i += stride) std::printf(" %" PRId64 ":%" PRId64, rss[i].frame, rss[i].kib);
    if ((rss.size() - 1) % stride != 0) std::printf(" %" PRId64 ":%" PRId64, rss.back().frame, rss.back().kib);
    std::printf("\n");
}

void print_ground(const Soak& s) {
    std::printf("below ground: %" PRId64 " point checks (tolerance %g)\n", s.ground_checks,
                static_cast<double>(s.options->tolerance));
    const struct {
        const char* kind;
        const BelowPoints& found;
        const DeepestPoint* where;  // where the deepest point was, when told
    } kinds[] = {
        {"contact-order artefacts (a corner a box contact moved after its sweep)", s.artefacts, nullptr},
        {"off the map (came in under it from beyond its edge or below it)", s.off_map, nullptr},
        {"went below otherwise", s.other, &s.deepest_other},
    };
    for (const auto& k : kinds) {
        std::printf("%s: %" PRId64 " points, deepest %.3f", k.kind, k.found.points, static_cast<double>(k.found.deepest));
        if (k.where != nullptr && k.where->box >= 0)
            std::printf(" (drawn frame %" PRId64 ", frame number %d, box %d, at (%.2f, %.2f, %.2f))", k.where->drawn,
                        static_cast<int>(k.where->frame_number), static_cast<int>(k.where->box),
                        static_cast<double>(k.where->at.x), static_cast<double>(k.where->at.y),
                        static_cast<double>(k.where->at.z));
        print_first(k.found.first, FirstShows::BOX_AND_DEPTH);
        std::printf("\n");
    }
    std::printf("boxes that ended under the ground, not off the map: %" PRId64, s.ended_under);
    print_first(s.first_ended_under, FirstShows::BOX);
    std::printf("\n");
    std::printf("thrown boxes: %" PRId64 ", made with a point in the ground %" PRId64 ", never came clear %" PRId64,
                s.thrown, s.thrown_made_below, s.thrown_never_clear);
    print_first(s.first_made_below, FirstShows::BOX_AND_DEPTH);
    std::printf(" (all kinds: %" PRId64 " box checks deeper than 0.125, %" PRId64 " deeper than 1)\n",
                s.deeper_than_quarter, s.deeper_than_metre);
}

// The presses of every key of the table of controls; the number never pressed.
int print_presses(const Soak& s) {
    std::printf("presses:");
    int missing = 0;
    bool listed[256] = {};
    for (const ControlRow& row : CONTROL_TABLE) {
        for (int i = 0; i < row.binding_count; ++i) {
            const int code = row.bindings[i].key;
            if (listed[code]) continue;
            listed[code] = true;
            std::printf(" 0x%02x:%" PRId64, code, s.presses[code]);
            if (s.presses[code] == 0) ++missing;
        }
    }
    if (!s.options->replay) {
        const SoakInputCounts& c = s.input_maker.counts;
        std::printf("; wheel turns %" PRId64 ", cursor jumps %" PRId64 ", aimed grabs %" PRId64
                    ", keys tapped because not pressed yet %" PRId64,
                    c.wheel_turns, c.cursor_jumps, c.aimed_grabs, c.made_sure);
    }
    std::printf("\n");
    return missing;
}

// The summary on stdout; whether every check passed.
bool print_report(const Soak& s) {
    const SoakOptions& o = *s.options;
    std::printf("soak: %s, %" PRId64 " drawn frames, frame number %d at the end\n",
                o.replay ? "replay" : "random input", s.drawn, static_cast<int>(s.final_frame));
    std::printf("wall time: %.1f s (%.0f frames/s)\n", s.seconds,
                s.seconds > 0.0 ? static_cast<double>(s.drawn) / s.seconds : 0.0);
    const MemoryFigures memory = memory_figures(s);
    print_memory(s, memory);
    std::printf("non-finite: %" PRId64 " box checks, %" PRId64 " values not finite", s.non_finite_checks,
                s.non_finite_values);
    print_first(s.first_non_finite, FirstShows::BOX);
    std::printf("\n");
    print_ground(s);
    std::printf("allocations in frames after warm-up: %" PRId64 " in %" PRId64 " frames", s.allocations_in_frames,
                s.allocating_frames);
    print_first(s.first_allocation, FirstShows::FRAME);
    std::printf(" (%" PRId64 " frames with F5 / F9 not counted)\n", s.snapshot_frames);
    std::printf("input: most live boxes %d, frames holding a box %" PRId64 ", paused %" PRId64 ", fast %" PRId64
                ", slow %" PRId64 "\n",
                static_cast<int>(s.most_live), s.held_box_frames, s.paused_frames, s.fast_frames, s.slow_frames);
    const int missing = print_presses(s);

    const bool memory_ok = memory.growth <= o.rss_growth_kib;
    // Every point below the ground is counted and reported; a point the next sweep puts back
    // fails nothing by itself. The run fails on boxes left under the ground (not off the map)
    // and on thrown boxes made in it or never found clear of it.
    const bool ground_ok = s.ended_under == 0 && s.thrown_made_below == 0 && s.thrown_never_clear == 0;
    const bool ok =
        s.close_status == 0 && s.non_finite_values == 0 && ground_ok && s.allocating_frames == 0 && memory_ok;
    char close_note[64], keys_note[64];
    std::snprintf(close_note, sizeof close_note, " (the run's close: status %d)", s.close_status);
    std::snprintf(keys_note, sizeof keys_note, " [%d keys of the table never pressed]", missing);
    // Round brackets: a failed check; square ones: said, not failed.
    const struct {
        bool shown;
        const char* text;
    } notes[] = {
        {s.close_status != 0, close_note},
        {s.non_finite_values != 0, " (values not finite)"},
        {s.other.points != 0, " [points went below the ground: reported, not failed]"},
        {s.ended_under != 0, " (boxes ended under the ground)"},
        {s.thrown_made_below != 0, " (thrown boxes made in the ground)"},
        {s.thrown_never_clear != 0, " (thrown boxes never came clear)"},
        {s.allocating_frames != 0, " (allocations in frames)"},
        {!memory_ok, " (resident memory grew)"},
        {missing > 0, keys_note},
    };
    std::printf("result: %s", ok ? "ok" : "FAILED");
    for (const auto& n : notes)
        if (n.shown) std::fputs(n.text, stdout);
    std::printf("\n");
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    CommandLine line;
    if (const int status = read_command_line(argc, argv, line); status != 0) return status;
    AppRun run;
    if (!open_run(line, run)) return EXIT_STARTUP_FAILED;
    Soak soak;
    set_up(line, *run.world, soak);
    run_frames(soak, *run.world);
    finish(soak, run);
    return print_report(soak) ? 0 : 1;
}
