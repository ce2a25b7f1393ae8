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
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "app/frame.h"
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
std::atomic<int64_t> allocations{0};

void* counted_allocation(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t size) { return counted_allocation(size); }
void* operator new[](std::size_t size) { return counted_allocation(size); }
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
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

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

bool parse_number(const char* text, double* out) {
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (end == text || *end != '\0') return false;
    *out = value;
    return true;
}

// Soak options up to "--"; the index of the first program option, or -1 on a usage error.
int parse_soak_options(int argc, char** argv, SoakOptions& o) {
    for (int at = 1; at < argc; ++at) {
        const char* arg = argv[at];
        if (std::strcmp(arg, "--") == 0) return at + 1;
        if (std::strcmp(arg, "--replay") == 0) {
            o.replay = true;
            continue;
        }
        if (std::strcmp(arg, "--report-unexplained") == 0) {
            o.report_unexplained = true;
            continue;
        }
        double value = 0.0;
        if (at + 1 >= argc || !parse_number(argv[at + 1], &value) || value < 0.0) return -1;
        ++at;
        if (std::strcmp(arg, "--events-seed") == 0)
            o.events_seed = static_cast<uint64_t>(value);
        else if (std::strcmp(arg, "--check-every") == 0 && value >= 1.0)
            o.check_every = static_cast<int64_t>(value);
        else if (std::strcmp(arg, "--ground-every") == 0 && value >= 1.0)
            o.ground_every = static_cast<int64_t>(value);
        else if (std::strcmp(arg, "--progress") == 0)
            o.progress = static_cast<int64_t>(value);
        else if (std::strcmp(arg, "--trace-box") == 0)
            o.trace_box = static_cast<int64_t>(value);
        else if (std::strcmp(arg, "--trace-from") == 0)
            o.trace_from = static_cast<int64_t>(value);
        else if (std::strcmp(arg, "--stop-after") == 0)
            o.stop_after = static_cast<int64_t>(value);
        else if (std::strcmp(arg, "--tolerance") == 0)
            o.tolerance = static_cast<float>(value);
        else if (std::strcmp(arg, "--report-deeper") == 0)
            o.report_deeper = static_cast<float>(value);
        else if (std::strcmp(arg, "--rss-every") == 0 && value >= 1.0)
            o.rss_every = static_cast<int64_t>(value);
        else if (std::strcmp(arg, "--warmup") == 0)
            o.warmup = static_cast<int64_t>(value);
        else if (std::strcmp(arg, "--rss-growth") == 0)
            o.rss_growth_kib = static_cast<int64_t>(value);
        else if (std::strcmp(arg, "--report") == 0)
            o.report = static_cast<int64_t>(value);
        else
            return -1;
    }
    return -1;
}

struct RssSample {
    int64_t frame;  // drawn frames done
    int64_t kib;
};

// A first fault of a kind, for the report.
struct FirstFault {
    bool seen = false;
    int64_t drawn = 0;
    int32_t frame_number = 0;
    int32_t box = -1;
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

void note(FirstFault& fault, int64_t drawn, int32_t frame_number, int32_t box, float value) {
    if (fault.seen) return;
    fault = {true, drawn, frame_number, box, value};
}

}  // namespace

int main(int argc, char** argv) {
    SoakOptions soak;
    const int first = parse_soak_options(argc, argv, soak);
    if (first < 0) {
        usage(stderr);
        return 2;
    }
    // The program's own command line, its name first.
    std::vector<char*> program_args;
    program_args.push_back(argv[0]);
    for (int at = first; at < argc; ++at) program_args.push_back(argv[at]);
    const int program_argc = static_cast<int>(program_args.size());
    AppOptions peek{};
    char error[256];
    if (!parse_command_line(program_argc, program_args.data(), &peek, error, sizeof error)) {
        std::fprintf(stderr, "stakovin_soak: %s\n", error);
        return 2;
    }
    if (peek.frames < 0) {
        std::fprintf(stderr, "stakovin_soak: the program options need --frames N\n");
        return 2;
    }
    if (soak.replay != (peek.input_path != nullptr)) {
        std::fprintf(stderr, "stakovin_soak: --replay goes with --input, and --input with --replay\n");
        return 2;
    }
    const int64_t frames = peek.frames;
    const int64_t warmup = soak.warmup >= 0 ? soak.warmup : (frames / 5 < 20000 ? frames / 5 : 20000);

    AppRun run;
    const int open_status = app_open(program_argc, program_args.data(), run);
    if (!run.open) {
        std::fprintf(stderr, "stakovin_soak: the run did not start (status %d)\n", open_status);
        return 1;
    }
    World& world = *run.world;

    SoakInput input_maker{};
    if (!soak.replay) {
        platform_input_override(true);  // the generator's keys, no device's
        soak_input_start(input_maker, soak.events_seed, static_cast<int32_t>(frames - 1));
    }
    SoakGround ground;
    if (!soak_ground_prepare(ground, world.terrain))
        std::fprintf(stderr, "stakovin_soak: no terrain loaded: no ground checks\n");

    std::vector<RssSample> rss;
    rss.reserve(static_cast<size_t>(frames / soak.rss_every + 4));
    rss.push_back({0, soak_resident_kib()});

    int64_t drawn = 0;
    int64_t non_finite_checks = 0, non_finite_values = 0;
    int64_t ground_checks = 0, below_points = 0;
    float deepest = 0.0f;
    FirstFault first_non_finite, first_below, first_allocation;
    DeepestPoint deepest_other;
    int64_t allocating_frames = 0, allocations_in_frames = 0, snapshot_frames = 0;
    int64_t presses[256] = {};
    uint8_t last_keys[256] = {};
    int64_t held_box_frames = 0, paused_frames = 0, fast_frames = 0, slow_frames = 0;
    int32_t most_live = 0;

    // Per slot: whether it was live at the last ground check; whether it is a thrown box no
    // check has found clear of the ground yet (a box that becomes live between checks without a
    // new scene or a loaded snapshot is a throw); whether a check found it under the ground and
    // none has found it clear since.
    const size_t slots = world.pool.boxes != nullptr ? static_cast<size_t>(world.pool.count) : 0;
    std::vector<uint8_t> was_live(slots, 0), thrown_not_clear(slots, 0), under_now(slots, 0);
    bool remade_since_ground_check = false;
    // Per slot: the box was beyond the map's edge since it was last seen over the map in the
    // open (or was made below its lowest point). Such a box can come in under the map from its
    // side (thrown by a player who fell off it) without crossing any surface: off the map.
    std::vector<uint8_t> beyond_edge(slots, 0);
    int64_t off_map_points = 0;
    float off_map_deepest = 0.0f;
    FirstFault first_off_map;
    int64_t artefact_points = 0;
    float artefact_deepest = 0.0f;
    FirstFault first_artefact;
    // Thrown boxes: made, made with a point under the ground, and gone (or left at the end)
    // without ever being found clear; boxes that were under the ground when they went or the
    // run ended, not off the map.
    int64_t thrown = 0, thrown_made_below = 0, thrown_never_clear = 0, ended_under = 0;
    FirstFault first_never_clear, first_ended_under, first_made_below;
    // Box checks of any kind whose deepest point lies deeper than a quarter of a box's height,
    // and than a metre.
    int64_t deeper_than_quarter = 0, deeper_than_metre = 0;
    // A slot's life ends (freed, remade, or the run's end): what it leaves behind is counted.
    auto slot_ends = [&](int32_t slot, int32_t frame_number) {
        if (thrown_not_clear[slot] != 0 && beyond_edge[slot] == 0) {
            ++thrown_never_clear;
            note(first_never_clear, drawn, frame_number, slot, 0.0f);
        }
        if (under_now[slot] != 0 && beyond_edge[slot] == 0) {
            ++ended_under;
            note(first_ended_under, drawn, frame_number, slot, 0.0f);
        }
        thrown_not_clear[slot] = 0;
        under_now[slot] = 0;
    };

    const auto start = std::chrono::steady_clock::now();
    PlatformMessage message;
    while (running != 0) {
        // As the message loop does: a waiting message first (a close request ends the run).
        if (platform_peek_message(&message)) {
            platform_dispatch_message(message);
            continue;
        }
        if (!soak.replay) soak_input_frame(input_maker, world);
        const int64_t allocations_before = allocations.load(std::memory_order_relaxed);
        run_frame(world);
        const int64_t allocated = allocations.load(std::memory_order_relaxed) - allocations_before;
        ++drawn;
        if (soak.stop_after > 0 && drawn >= soak.stop_after) running = 0;
        if (soak.trace_box >= 0 && drawn >= soak.trace_from && world.pool.boxes != nullptr &&
            soak.trace_box < world.pool.count) {
            const Box& b = world.pool.boxes[soak.trace_box];
            std::fprintf(stderr, "trace: drawn frame %" PRId64 ", frame number %d: box %d in use %d, centre (%.3f, %.3f, %.3f), "
                                 "speed %.3f, mean velocity (%.3f, %.3f, %.3f)%s\n",
                         drawn, static_cast<int>(world.frame_number), static_cast<int>(soak.trace_box),
                         static_cast<int>(b.in_use), static_cast<double>(b.centre.x), static_cast<double>(b.centre.y),
                         static_cast<double>(b.centre.z), static_cast<double>(b.max_speed),
                         static_cast<double>(b.mean_vel.x), static_cast<double>(b.mean_vel.y),
                         static_cast<double>(b.mean_vel.z), soak.trace_box == world.grab.box ? ", held" : "");
        }

        // Presses as the frame's snapshot saw them (the further frames of a fast one repeat it).
        for (int code = 0; code < 256; ++code) {
            if ((input.current[code] & KEY_DOWN_BIT) != 0 && (last_keys[code] & KEY_DOWN_BIT) == 0) ++presses[code];
            last_keys[code] = input.current[code];
        }
        // A new scene or a loaded snapshot makes every box anew: remembered until the next
        // ground check, which may come frames later (--check-every, --ground-every).
        if (((input.current[VK_F1] | input.current[VK_F2] | input.current[VK_F3] | input.current[VK_F9]) &
             KEY_DOWN_BIT) != 0)
            remade_since_ground_check = true;
        // Saves and loads allocate the C library's file buffers and the loaded file's text.
        const bool snapshot_key = (input.current[VK_F5] | input.current[VK_F9]) & KEY_DOWN_BIT;
        if (snapshot_key) ++snapshot_frames;
        if (allocated > 0 && !snapshot_key && drawn > warmup) {
            ++allocating_frames;
            allocations_in_frames += allocated;
            note(first_allocation, drawn, world.frame_number, -1, static_cast<float>(allocated));
        }
        if (world.grab.box >= 0) ++held_box_frames;
        if (world.paused) ++paused_frames;
        if (world.time_rate > 0) ++fast_frames;
        if (world.time_rate < 0) ++slow_frames;

        if (drawn % soak.check_every == 0 && world.pool.boxes != nullptr) {
            int32_t live = 0;
            for (int32_t slot = 0; slot < world.pool.count; ++slot) {
                const Box& box = world.pool.boxes[slot];
                if (box.in_use != 1) continue;
                ++live;
                const int bad = soak_non_finite_in_box(box);
                if (bad > 0) {
                    non_finite_values += bad;
                    note(first_non_finite, drawn, world.frame_number, slot, static_cast<float>(bad));
                }
            }
            const int bad_camera = soak_non_finite_in_camera(world);
            if (bad_camera > 0) {
                non_finite_values += bad_camera;
                note(first_non_finite, drawn, world.frame_number, -1, static_cast<float>(bad_camera));
            }
            non_finite_checks += live;
            if (live > most_live) most_live = live;
            const int64_t ground_every = soak.ground_every > 0 ? soak.ground_every : 1;
            if (ground.ready && (drawn / soak.check_every) % ground_every == 0) {
                const bool remade = remade_since_ground_check;
                remade_since_ground_check = false;
                for (int32_t slot = 0; slot < world.pool.count && static_cast<size_t>(slot) < slots; ++slot) {
                    const Box& box = world.pool.boxes[slot];
                    const bool live = box.in_use == 1;
                    if (was_live[slot] != 0 && (remade || !live)) slot_ends(slot, world.frame_number);
                    if (live && (remade || !was_live[slot])) {
                        if (!remade) {
                            ++thrown;
                            thrown_not_clear[slot] = 1;
                        }
                        // Made lower than the lowest ground (thrown by a player box that fell
                        // off the map): it can come in under the map without crossing it, even
                        // from a point beside the rim, where it is never seen beyond the edge.
                        beyond_edge[slot] = box.centre.y < ground.bottom ? 1 : 0;
                    }
                    const bool made_now = live && !remade && !was_live[slot];
                    was_live[slot] = live;
                    if (!live) continue;
                    ground_checks += 9;
                    const SoakBoxBelow below = soak_box_below_ground(ground, box, soak.tolerance);
                    const int points = below.points, deepest_point = below.point;
                    const float box_deepest = below.deepest;
                    if (box_deepest > 0.125f) ++deeper_than_quarter;
                    if (box_deepest > 1.0f) ++deeper_than_metre;
                    const bool on_map = soak_on_map(ground, box.centre);
                    if (!on_map) beyond_edge[slot] = 1;
                    // A corner under the ground at the map's rim (or come from there without
                    // crossing a surface): the box is coming in under the map from its edge.
                    if (below.rim_points > 0) beyond_edge[slot] = 1;
                    // A thrown box is made wholly clear of the ground: at its first check no
                    // point of it may lie below at all. The tolerance is for boxes the sweeps hold
                    // on the surface; a box once made 0.018 inside a plateau passed it, then sank
                    // in from there and was taken for a fall.
                    if (made_now && beyond_edge[slot] == 0) {
                        const SoakBoxBelow at_birth = soak_box_below_ground(ground, box, 0.0f);
                        if (at_birth.points > 0) {
                            ++thrown_made_below;
                            note(first_made_below, drawn, world.frame_number, slot, at_birth.deepest);
                        }
                    }
                    if (points == 0) {
                        thrown_not_clear[slot] = 0;
                        under_now[slot] = 0;
                        if (on_map && soak_in_open(ground, box.centre)) beyond_edge[slot] = 0;
                        continue;
                    }
                    const bool off_map = beyond_edge[slot] != 0;
                    if (off_map) {
                        off_map_points += points;
                        off_map_deepest = std::fmax(off_map_deepest, box_deepest);
                        note(first_off_map, drawn, world.frame_number, slot, box_deepest);
                    } else {
                        if (below.artefact_points > 0) {
                            artefact_points += below.artefact_points;
                            artefact_deepest = std::fmax(artefact_deepest, below.artefact_deepest);
                            note(first_artefact, drawn, world.frame_number, slot, below.artefact_deepest);
                        }
                        if (below.other_points > 0) {
                            below_points += below.other_points;
                            if (below.other_deepest > deepest) {
                                deepest = below.other_deepest;
                                deepest_other = {drawn, world.frame_number, slot, deepest,
                                                 below.other_point < 0 ? box.centre : box.corner_pos[below.other_point]};
                            }
                            note(first_below, drawn, world.frame_number, slot, below.other_deepest);
                        }
                        under_now[slot] = below.other_points > 0 ? 1 : 0;
                    }
                    const bool artefact_only = below.other_points == 0;
                    if (soak.report > 0 && box_deepest > soak.report_deeper &&
                        !(soak.report_unexplained && (off_map || artefact_only))) {
                        --soak.report;
                        const Vec3 p = deepest_point < 0 ? box.centre : box.corner_pos[deepest_point];
                        std::fprintf(stderr,
                                     "below ground%s: drawn frame %" PRId64 ", frame number %d: box %d, %d points "
                                     "(%d contact-order); deepest %s %d at (%.3f, %.3f, %.3f), %.3f deep; centre "
                                     "(%.3f, %.3f, %.3f), speed %.3f%s%s%s\n",
                                     off_map ? ", off the map" : artefact_only ? ", contact-order artefact" : "",
                                     drawn, static_cast<int>(world.frame_number), static_cast<int>(slot), points,
                                     below.artefact_points, deepest_point < 0 ? "centre" : "corner", deepest_point,
                                     static_cast<double>(p.x), static_cast<double>(p.y), static_cast<double>(p.z),
                                     static_cast<double>(box_deepest), static_cast<double>(box.centre.x),
                                     static_cast<double>(box.centre.y), static_cast<double>(box.centre.z),
                                     static_cast<double>(box.max_speed),
                                     slot == world.player_box ? ", the player's box" : "",
                                     slot == world.grab.box ? ", held by the grab" : "",
                                     thrown_not_clear[slot] != 0 ? ", thrown and not clear yet" : "");
                    }
                }
            }
        }
        if (drawn % soak.rss_every == 0 && rss.size() < rss.capacity()) rss.push_back({drawn, soak_resident_kib()});
        if (soak.progress > 0 && drawn % soak.progress == 0)
            std::fprintf(stderr, "soak: %" PRId64 " drawn frames, %.0f s, resident %" PRId64 " KiB, %" PRId64
                                 " points went below the ground, %" PRId64 " thrown boxes made in it, %" PRId64
                                 " values not finite\n",
                         drawn, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                         rss.back().kib, below_points, thrown_made_below, non_finite_values);
    }
    for (int32_t slot = 0; static_cast<size_t>(slot) < slots; ++slot)
        if (was_live[slot] != 0) slot_ends(slot, world.frame_number);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (rss.back().frame != drawn && rss.size() < rss.capacity()) rss.push_back({drawn, soak_resident_kib()});
    const int32_t final_frame = world.frame_number;
    const int close_status = app_close(run);

    // The memory: the sample at the end of the warm-up is the baseline.
    const RssSample* baseline = &rss.front();
    for (const RssSample& s : rss)
        if (s.frame <= warmup) baseline = &s;
    int64_t most = 0, most_after = 0;
    for (const RssSample& s : rss) {
        if (s.kib > most) most = s.kib;
        if (s.frame >= baseline->frame && s.kib > most_after) most_after = s.kib;
    }
    const int64_t growth = most_after - baseline->kib;

    std::printf("soak: %s, %" PRId64 " drawn frames, frame number %d at the end\n",
                soak.replay ? "replay" : "random input", drawn, static_cast<int>(final_frame));
    std::printf("wall time: %.1f s (%.0f frames/s)\n", seconds, seconds > 0.0 ? static_cast<double>(drawn) / seconds : 0.0);
    std::printf("rss KiB: first %" PRId64 ", after warm-up (frame %" PRId64 ") %" PRId64 ", last %" PRId64
                ", max %" PRId64 "; growth after warm-up %" PRId64 " (limit %" PRId64 ")\n",
                rss.front().kib, baseline->frame, baseline->kib, rss.back().kib, most, growth,
                soak.rss_growth_kib);
    std::printf("rss samples (frame:KiB):");
    const size_t stride = rss.size() > 24 ? rss.size() / 24 : 1;
    for (size_t i = 0; i < rss.size(); i += stride) std::printf(" %" PRId64 ":%" PRId64, rss[i].frame, rss[i].kib);
    if ((rss.size() - 1) % stride != 0) std::printf(" %" PRId64 ":%" PRId64, rss.back().frame, rss.back().kib);
    std::printf("\n");
    std::printf("non-finite: %" PRId64 " box checks, %" PRId64 " values not finite", non_finite_checks, non_finite_values);
    if (first_non_finite.seen)
        std::printf(" (first: drawn frame %" PRId64 ", frame number %d, %s %d)", first_non_finite.drawn,
                    static_cast<int>(first_non_finite.frame_number), first_non_finite.box < 0 ? "camera" : "box",
                    static_cast<int>(first_non_finite.box));
    std::printf("\n");
    std::printf("below ground: %" PRId64 " point checks (tolerance %g)\n", ground_checks,
                static_cast<double>(soak.tolerance));
    auto first_of = [](const FirstFault& f) {
        if (f.seen)
            std::printf(" (first: drawn frame %" PRId64 ", frame number %d, box %d, %.3f deep)", f.drawn,
                        static_cast<int>(f.frame_number), static_cast<int>(f.box), static_cast<double>(f.value));
    };
    std::printf("contact-order artefacts (a corner a box contact moved after its sweep): %" PRId64
                " points, deepest %.3f", artefact_points, static_cast<double>(artefact_deepest));
    first_of(first_artefact);
    std::printf("\n");
    std::printf("off the map (came in under it from beyond its edge or below it): %" PRId64 " points, deepest %.3f",
                off_map_points, static_cast<double>(off_map_deepest));
    first_of(first_off_map);
    std::printf("\n");
    std::printf("went below otherwise: %" PRId64 " points, deepest %.3f", below_points, static_cast<double>(deepest));
    if (deepest_other.box >= 0)
        std::printf(" (drawn frame %" PRId64 ", frame number %d, box %d, at (%.2f, %.2f, %.2f))", deepest_other.drawn,
                    static_cast<int>(deepest_other.frame_number), static_cast<int>(deepest_other.box),
                    static_cast<double>(deepest_other.at.x), static_cast<double>(deepest_other.at.y),
                    static_cast<double>(deepest_other.at.z));
    first_of(first_below);
    std::printf("\n");
    std::printf("boxes that ended under the ground, not off the map: %" PRId64, ended_under);
    if (first_ended_under.seen)
        std::printf(" (first: drawn frame %" PRId64 ", frame number %d, box %d)", first_ended_under.drawn,
                    static_cast<int>(first_ended_under.frame_number), static_cast<int>(first_ended_under.box));
    std::printf("\n");
    std::printf("thrown boxes: %" PRId64 ", made with a point in the ground %" PRId64 ", never came clear %" PRId64,
                thrown, thrown_made_below, thrown_never_clear);
    first_of(first_made_below);
    std::printf(" (all kinds: %" PRId64 " box checks deeper than 0.125, %" PRId64 " deeper than 1)\n",
                deeper_than_quarter, deeper_than_metre);
    std::printf("allocations in frames after warm-up: %" PRId64 " in %" PRId64 " frames", allocations_in_frames,
                allocating_frames);
    if (first_allocation.seen)
        std::printf(" (first: drawn frame %" PRId64 ", frame number %d)", first_allocation.drawn,
                    static_cast<int>(first_allocation.frame_number));
    std::printf(" (%" PRId64 " frames with F5 / F9 not counted)\n", snapshot_frames);
    std::printf("input: most live boxes %d, frames holding a box %" PRId64 ", paused %" PRId64 ", fast %" PRId64
                ", slow %" PRId64 "\n",
                static_cast<int>(most_live), held_box_frames, paused_frames, fast_frames, slow_frames);
    std::printf("presses:");
    int missing = 0;
    bool listed[256] = {};
    for (const ControlRow& row : CONTROL_TABLE) {
        for (int i = 0; i < row.binding_count; ++i) {
            const int code = row.bindings[i].key;
            if (listed[code]) continue;
            listed[code] = true;
            std::printf(" 0x%02x:%" PRId64, code, presses[code]);
            if (presses[code] == 0) ++missing;
        }
    }
    if (!soak.replay)
        std::printf("; wheel turns %" PRId64 ", cursor jumps %" PRId64 ", aimed grabs %" PRId64
                    ", keys tapped because not pressed yet %" PRId64,
                    input_maker.counts.wheel_turns, input_maker.counts.cursor_jumps, input_maker.counts.aimed_grabs,
                    input_maker.counts.made_sure);
    std::printf("\n");

    const bool memory_ok = growth <= soak.rss_growth_kib;
    // Every point below the ground is counted and reported; a point the next sweep puts back
    // fails nothing by itself. The run fails on boxes left under the ground (not off the map)
    // and on thrown boxes made in it or never found clear of it.
    const bool ground_ok = ended_under == 0 && thrown_made_below == 0 && thrown_never_clear == 0;
    const bool ok = close_status == 0 && non_finite_values == 0 && ground_ok && allocating_frames == 0 && memory_ok;
    std::printf("result: %s", ok ? "ok" : "FAILED");
    if (close_status != 0) std::printf(" (the run's close: status %d)", close_status);
    if (non_finite_values != 0) std::printf(" (values not finite)");
    if (below_points != 0) std::printf(" [points went below the ground: reported, not failed]");
    if (ended_under != 0) std::printf(" (boxes ended under the ground)");
    if (thrown_made_below != 0) std::printf(" (thrown boxes made in the ground)");
    if (thrown_never_clear != 0) std::printf(" (thrown boxes never came clear)");
    if (allocating_frames != 0) std::printf(" (allocations in frames)");
    if (!memory_ok) std::printf(" (resident memory grew)");
    if (missing > 0) std::printf(" [%d keys of the table never pressed]", missing);
    std::printf("\n");
    (void)open_status;
    return ok ? 0 : 1;
}
