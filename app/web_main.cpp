// The program in a web page: the same run as the desktop's (app_open, run_frame, app_close),
// driven by the browser's animation frames instead of a loop of its own, since a page must hand
// control back to the browser after every frame. The page (platform/web/page.js) turns its
// address or its controls into a command line and starts runs one after another in the same
// module (stakovin_page_start), and reads them through the hooks below.
#include <emscripten.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/frame.h"
#include "app/frame_pacing.h"
#include "app/input_read.h"
#include "app/input_script.h"
#include "app/map_check.h"
#include "app/shell.h"
#include "app/snapshot.h"
#include "core/control_state.h"
#include "core/run_state.h"
#include "gfx/context.h"
#include "platform/file/read_file.h"
#include "platform/shell/clock.h"
#include "platform/shell/shell_front.h"
#include "platform/shell/window.h"
#include "app/state_file.h"
#include "play/world.h"

namespace {

AppRun run;
uint32_t pace_mark = 0;
double last_frame_ms = 0.0;  // page time the last run_frame took, update and drawing
int32_t wheel_seen = 0;      // the wheel's notches of every snapshot so far (the input hooks)
bool picture_lost = false;   // the graphics device was lost at the end of the last frame
int32_t state_probe_frame = -1;  // stakovin_state_at's frame; -1: none asked

// What the page is told of the run as it goes: it has no foreground ("waiting"), it runs, or
// its world is paused (P).
enum class Showing { NONE, WAITING, RUNNING, PAUSED };
Showing showing = Showing::NONE;

// The command line of the run now open (its options point into it, so it stays put until the
// run is closed) and the one the page is putting together for the next run.
std::vector<std::string> live_args;
std::vector<char*> live_argv;
std::vector<std::string> next_args;

constexpr const char* STATE_PROBE_PATH = "/run/state-at.json";

// Tells the page how the run goes: "started", "waiting" / "running" / "paused", "state-at"
// with the frame, "context-lost" / "context-restored" with the frame number as the WebGL
// context goes (the frames go on without a picture) and comes back, and "ended" with the exit
// status.
void tell_page(const char* what, int value) {
    EM_ASM(
        {
            if (typeof window.stakovinEvent === 'function') window.stakovinEvent(UTF8ToString($0), $1);
        },
        what, value);
}

// The saves' part of the run's life (below, with their hooks).
void add_page_recording(std::vector<std::string>& args);
void tell_page_of_frame_saves();

void show(Showing now) {
    if (now == showing) return;
    showing = now;
    tell_page(now == Showing::WAITING ? "waiting" : now == Showing::PAUSED ? "paused" : "running", 0);
}

void show_run_state(bool foreground) {
    show(!foreground ? Showing::WAITING : run.world->paused ? Showing::PAUSED : Showing::RUNNING);
}

void end_run() {
    emscripten_cancel_main_loop();
    const int status = app_close(run);
    showing = Showing::NONE;
    state_probe_frame = -1;
    tell_page("ended", status);
}

// One animation frame of the browser: the messages that wait, then the run's frame when one is
// due and the canvas has the foreground.
void animation_frame() {
    PlatformMessage message;
    while (running != 0 && platform_peek_message(&message)) platform_dispatch_message(message);
    if (running == 0) {
        end_run();
        return;
    }
    const uint32_t now = platform_time_ms();
    const bool foreground = platform_is_foreground();
    show_run_state(foreground);
    if (!foreground) {
        pace_mark = now;  // the first frame back runs one frame time after the focus returns
        return;
    }
    if (!frame_due(now, pace_mark)) return;
    const double start = emscripten_get_now();
    run_frame(*run.world);
    last_frame_ms = emscripten_get_now() - start;
    wheel_seen += input.wheel;
    if (graphics.device_lost != picture_lost) {
        picture_lost = graphics.device_lost;
        tell_page(picture_lost ? "context-lost" : "context-restored", run.world->frame_number);
    }
    tell_page_of_frame_saves();
    if (state_probe_frame >= 0 && run.world->frame_number == state_probe_frame) {
        state_probe_frame = -1;
        tell_page("state-at", write_state_file(*run.world, STATE_PROBE_PATH) ? run.world->frame_number : -1);
    }
    if (running == 0) {
        end_run();
        return;
    }
    show_run_state(true);
}

// Opens a run of live_args; 0 when it runs, else its exit status (told as "ended" too).
int open_run() {
    add_page_recording(live_args);
    live_argv.clear();
    for (std::string& arg : live_args) live_argv.push_back(arg.data());
    live_argv.push_back(nullptr);
    pace_mark = 0;
    last_frame_ms = 0.0;
    wheel_seen = 0;
    picture_lost = false;
    showing = Showing::NONE;
    state_probe_frame = -1;
    run = AppRun{};
    const int status = app_open(static_cast<int>(live_argv.size()) - 1, live_argv.data(), run);
    if (!run.open) {
        tell_page("ended", status);
        return status;
    }
    // The animation frames pace the run (frame_due); run_frame must not wait itself.
    frame_settings.pace = false;
    pace_mark = platform_time_ms();
    tell_page("started", 0);
    show_run_state(platform_is_foreground());
    // 0 frames a second: the browser's animation frame calls it. Not simulating an infinite
    // loop: the caller returns and the page stays alive.
    emscripten_set_main_loop(animation_frame, 0, 0);
    return EXIT_NORMAL;
}

}  // namespace

// ---- hooks for the page and its tests (window.stakovin in index.html) ----
extern "C" {

EMSCRIPTEN_KEEPALIVE int stakovin_live_boxes() {
    if (!run.open) return -1;
    const BoxPool& pool = run.world->pool;
    int live = 0;
    for (int32_t i = 0; i < pool.count; ++i) live += pool.boxes[i].in_use != 0;
    return live;
}

EMSCRIPTEN_KEEPALIVE int stakovin_frame_number() { return run.open ? run.world->frame_number : -1; }
EMSCRIPTEN_KEEPALIVE int stakovin_paused() { return run.open && run.world->paused ? 1 : 0; }
EMSCRIPTEN_KEEPALIVE int stakovin_running() { return run.open && running != 0 ? 1 : 0; }
EMSCRIPTEN_KEEPALIVE double stakovin_last_frame_ms() { return last_frame_ms; }
EMSCRIPTEN_KEEPALIVE int stakovin_pool_size() { return run.open ? run.world->pool.count : -1; }
// The scene start-up built (given, or drawn when none was given); -1 without a run.
EMSCRIPTEN_KEEPALIVE int stakovin_layout_built() { return run.open ? startup_settings.layout_built : -1; }

EMSCRIPTEN_KEEPALIVE double stakovin_camera_yaw() { return run.open ? run.world->camera.yaw : __builtin_nan(""); }

// One coordinate (0 x, 1 y, 2 z) of the player box's centre; NaN without a player box.
EMSCRIPTEN_KEEPALIVE double stakovin_player_centre(int axis) {
    if (!run.open || axis < 0 || axis > 2) return __builtin_nan("");
    const World& world = *run.world;
    if (world.pool.boxes == nullptr || world.player_box < 0 || world.player_box >= world.pool.count)
        return __builtin_nan("");
    const Vec3 c = world.pool.boxes[world.player_box].centre;
    return axis == 0 ? c.x : axis == 1 ? c.y : c.z;
}

// The camera's orbit distance from the player's box, world units (the touch controls' pinch).
EMSCRIPTEN_KEEPALIVE double stakovin_camera_distance() { return run.open ? run.world->camera_distance : __builtin_nan(""); }

// The program's input snapshot of the last frame, for the page's input tests: a key's byte by
// virtual-key code (bit 7 down; -1 for no such code), whether a control reads held in it, and
// the wheel's notches of every snapshot so far.
EMSCRIPTEN_KEEPALIVE int stakovin_snapshot_key(int code) { return code >= 0 && code < 256 ? input.current[code] : -1; }
EMSCRIPTEN_KEEPALIVE int stakovin_control_held(int action) {
    if (action < 0 || action >= CONTROL_ACTION_COUNT) return -1;
    return control_held(input, static_cast<ControlAction>(action)) ? 1 : 0;
}
EMSCRIPTEN_KEEPALIVE int stakovin_wheel_seen() { return wheel_seen; }
// The cursor of the last frame's snapshot in the program's client pixels (0 x, 1 y); -1 without
// a readable cursor.
EMSCRIPTEN_KEEPALIVE int stakovin_cursor(int axis) {
    if (!input.cursor_valid) return -1;
    return axis == 0 ? input.cursor_x : input.cursor_y;
}

// The table of controls with the key table's browser side, as JSON: {"keys": [{"code", "script",
// "dom": [KeyboardEvent.code...], "button": "left" | "middle" | "right" | ""}], "bindings":
// [{"input", "effect", "action", "key", "modifier"}]}.
EMSCRIPTEN_KEEPALIVE const char* stakovin_controls() {
    static std::string json;
    json = "{\"keys\":[";
    const char* separator = "";
    for (const ProgramKey& key : PROGRAM_KEYS) {
        const char* button = key.button == KeyButton::LEFT     ? "left"
                             : key.button == KeyButton::MIDDLE ? "middle"
                             : key.button == KeyButton::RIGHT  ? "right"
                                                               : "";
        json += std::string(separator) + "{\"code\":" + std::to_string(key.code) + ",\"script\":\"" +
                key.script + "\",\"dom\":[";
        const char* dom_separator = "";
        for (const char* dom : key.dom) {
            if (dom[0] == '\0') continue;
            json += std::string(dom_separator) + "\"" + dom + "\"";
            dom_separator = ",";
        }
        json += std::string("],\"button\":\"") + button + "\"}";
        separator = ",";
    }
    json += "],\"bindings\":[";
    separator = "";
    for (const ControlRow& row : CONTROL_TABLE) {
        for (int i = 0; i < row.binding_count; ++i) {
            json += std::string(separator) + "{\"input\":\"" + row.input + "\",\"effect\":\"" + row.effect +
                    "\",\"action\":" +
                    std::to_string(static_cast<int>(row.bindings[i].action)) + ",\"key\":" +
                    std::to_string(row.bindings[i].key) + ",\"modifier\":" + std::to_string(row.modifier) + "}";
            separator = ",";
        }
    }
    json += "]}";
    return json.c_str();
}

// ---- the run's life, for the page (window.stakovinPage.startRun in page.js) ----

// The next run's command line, an argument at a time after a clear (the program's name first
// is added by stakovin_page_start).
EMSCRIPTEN_KEEPALIVE void stakovin_page_args_clear() { next_args.clear(); }
EMSCRIPTEN_KEEPALIVE void stakovin_page_arg(const char* arg) { next_args.emplace_back(arg); }

// Ends the run now open, if any ("ended" with its status: every platform object released), and
// opens the next one with the arguments given since the clear. 0 when the new run goes on, else
// its exit status.
EMSCRIPTEN_KEEPALIVE int stakovin_page_start() {
    if (run.open) end_run();
    live_args.assign(1, "stakovin");
    live_args.insert(live_args.end(), next_args.begin(), next_args.end());
    return open_run();
}

// Ends the run now open as its window's close would (after the frame under way); nothing
// without one.
EMSCRIPTEN_KEEPALIVE void stakovin_page_stop() {
    if (run.open) end_run();
}

// A key of the program (virtual-key code, platform/keys/keys.h) goes down (down != 0) or up,
// as from the browser shell's keyboard: the next snapshot reads it, and a recording keeps it.
// The page's buttons press keys this way.
EMSCRIPTEN_KEEPALIVE void stakovin_page_key(int code, int down) {
    if (!run.open || code <= 0 || code > 255 || !is_program_key(code)) return;
    if (down != 0)
        shell_key_down(code, false);
    else
        shell_key_up(code);
}

// Asks for the state file of the live world once its frame number reaches frame (after the
// frame that makes it so; at once when it is there): the page is told "state-at" with the frame
// and reads /run/state-at.json (-1: it could not be written). 0 when no run is open or that
// frame is past.
EMSCRIPTEN_KEEPALIVE int stakovin_state_at(int frame) {
    if (!run.open || frame < run.world->frame_number) return 0;
    if (frame == run.world->frame_number) {
        tell_page("state-at", write_state_file(*run.world, STATE_PROBE_PATH) ? frame : -1);
        return 1;
    }
    state_probe_frame = frame;
    return 1;
}

}  // extern "C"

// ---- snapshots and files, for the page (platform/web/saves.js) ----
//
// F5's snapshots are the desktop's files in the working folder (app/snapshot.h); the page keeps
// a copy of each in the browser's storage and writes them back before the first run, so F9
// finds them after a reload. The page is told "saved" with the number of the newest snapshot
// whenever one may have been written. Every run of the page records its input as --record
// would (unless it names its own --record), so that the recording so far can be handed out with
// the state of the moment. Before the page ends a run for a file the user opened, it asks
// whether the next command line would start at all, with the desktop's own messages.
namespace {

constexpr const char* PAGE_RECORDING = "/run/recording.txt";
constexpr const char* CAUGHT_STDERR = "/run/caught-stderr.txt";
constexpr size_t OPEN_FILE_MAX = size_t{256} << 20;

// What the last of the calls below has to say (the file written, loaded or refused, and why).
std::string saves_said;

void said(const char* format, ...) {
    char line[1024];
    va_list list;
    va_start(list, format);
    std::vsnprintf(line, sizeof line, format, list);
    va_end(list);
    if (!saves_said.empty() && saves_said.back() != '\n') saves_said += '\n';
    saves_said += line;
}

void add_page_recording(std::vector<std::string>& args) {
    for (const std::string& arg : args)
        if (arg == "--record") return;
    args.emplace_back("--record");
    args.emplace_back(PAGE_RECORDING);
}

void tell_page_of_frame_saves() {
    if (control_pressed(input, ControlAction::save_snapshot)) tell_page("saved", snapshot_newest());
}

// Runs check with what the program writes on stderr going to a file instead, and adds that to
// saves_said: the loaders give their causes there, as on the desktop's console.
template <typename Check>
int catching_stderr(Check check) {
    std::fflush(stderr);
    const int console = dup(2);
    const int caught = open(CAUGHT_STDERR, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const bool redirected = console >= 0 && caught >= 0 && dup2(caught, 2) >= 0;
    if (caught >= 0) close(caught);
    const int result = check();
    std::fflush(stderr);
    if (redirected) dup2(console, 2);
    if (console >= 0) close(console);
    std::vector<uint8_t> text;
    std::string problem;
    if (redirected && read_whole_file(CAUGHT_STDERR, OPEN_FILE_MAX, text, problem) && !text.empty()) {
        if (!saves_said.empty() && saves_said.back() != '\n') saves_said += '\n';
        saves_said.append(text.begin(), text.end());
    }
    std::remove(CAUGHT_STDERR);
    return result;
}

// A map about to be used: 0 when it does not load, with the loader's cause and the desktop's
// line in saves_said; its warnings are kept there too.
int check_map_loads(const char* path, float scale) {
    const int found = catching_stderr([&] { return report_map_problems(path, scale, stderr); });
    if (found != MAP_NOT_LOADED) return 1;
    said("stakovin: the map %s cannot be used (the cause is above)", path);
    return 0;
}

bool read_text(const char* path, std::string& text) {
    std::vector<uint8_t> data;
    std::string problem;
    if (!read_whole_file(path, OPEN_FILE_MAX, data, problem)) {
        said("stakovin: %s: %s", path, problem.c_str());
        return false;
    }
    text.assign(data.begin(), data.end());
    return true;
}

// What app_open checks before it makes the window, in its order and with its messages, without
// touching the run now open: the command line, the map, the input script and the map its setup
// names, the state file and its pool size.
int check_run(const std::vector<std::string>& args) {
    std::vector<const char*> argv;
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    AppOptions options{};
    char error[512];
    if (!parse_command_line(static_cast<int>(argv.size()), argv.data(), &options, error, sizeof error)) {
        said("stakovin: %s", error);
        return 0;
    }
    if (options.map_path != nullptr && !check_map_loads(options.map_path, options.map_scale)) return 0;
    ScriptSetup setup;
    if (options.input_path != nullptr) {
        std::string text;
        if (!read_text(options.input_path, text)) return 0;
        std::vector<ScriptEvent> events;
        if (!input_script_parse(text.data(), text.size(), options.input_path, &events, error, sizeof error, &setup)) {
            said("stakovin: %s", error);
            return 0;
        }
    }
    // The options as start-up takes them, the recording's setup applied.
    AppOptions run_options = options;
    if (options.input_path != nullptr) apply_script_setup(run_options, setup);
    // The setup's map is loaded by the start-up, which then fails: asked here instead.
    if (options.map_path == nullptr && run_options.map_path != nullptr &&
        !check_map_loads(run_options.map_path, run_options.map_scale))
        return 0;
    if (options.load_state_path != nullptr) {
        StateScratchPtr state = state_scratch_create();
        if (state == nullptr) {
            said("stakovin: no memory to read %s", options.load_state_path);
            return 0;
        }
        if (!state_read_file(options.load_state_path, *state, error, sizeof error)) {
            said("stakovin: %s", error);
            return 0;
        }
        if (!state_pool_fits(run_options, setup.present, state_pool_size(*state), error, sizeof error)) {
            said("stakovin: %s", error);
            return 0;
        }
    }
    return 1;
}

// The end of a load into the live world, as F9's: the input timeline goes on where it was.
void loaded_into_world(int32_t frame_before) {
    input_frame_offset = static_cast<int32_t>(static_cast<uint32_t>(input_frame_offset) +
                                              static_cast<uint32_t>(frame_before) -
                                              static_cast<uint32_t>(run.world->frame_number));
}

}  // namespace

extern "C" {

// What the last call below had to say.
EMSCRIPTEN_KEEPALIVE const char* stakovin_saves_said() { return saves_said.c_str(); }

// F5 from the page: the next numbered snapshot of the live world, with F5's message on the
// picture. Its number ("saved" is told too), or 0 when it was not saved.
EMSCRIPTEN_KEEPALIVE int stakovin_save_snapshot() {
    saves_said.clear();
    if (!run.open) {
        said("no run to save");
        return 0;
    }
    char message[sizeof view_state.message];
    const int saved = snapshot_save(*run.world, message, sizeof message);
    view_message(message);
    said("%s", message);
    if (!saved) return 0;
    const int number = snapshot_newest();
    tell_page("saved", number);
    return number;
}

// F9 from the page, for the snapshot at path rather than the newest: the live world takes its
// state, or stays as it was when the file cannot be used. 1 when loaded.
EMSCRIPTEN_KEEPALIVE int stakovin_load_snapshot(const char* path) {
    saves_said.clear();
    if (!run.open) {
        said("no run to load %s into", path);
        return 0;
    }
    char message[sizeof view_state.message + 256];
    if (!snapshot_prepare()) {
        said("%s: no memory to read it", path);
        view_message(saves_said.c_str());
        return 0;
    }
    char reason[160];
    const int32_t before = run.world->frame_number;
    if (!state_read_file(path, snapshot_scratch(), message, sizeof message)) {
        said("%s", message);
    } else if (!state_apply(snapshot_scratch(), *run.world, reason, sizeof reason)) {
        said("%s: %s", path, reason);
    } else {
        loaded_into_world(before);
        said("loaded %s", path);
        view_message(saves_said.c_str());
        return 1;
    }
    view_message(saves_said.c_str());
    return 0;
}

// The live world's state as a snapshot holds it, written to path. 1, or 0 with the cause said.
EMSCRIPTEN_KEEPALIVE int stakovin_write_state(const char* path) {
    saves_said.clear();
    if (!run.open) {
        said("no run to save");
        return 0;
    }
    const int written = catching_stderr([&] { return write_state_file(*run.world, path); });
    if (!written) said("%s: not written", path);
    return written;
}

// The live run's input recording so far, written to path. 1, or 0 with the cause said.
EMSCRIPTEN_KEEPALIVE int stakovin_write_recording(const char* path) {
    saves_said.clear();
    if (!run.open) {
        said("no run is being recorded");
        return 0;
    }
    char error[512];
    const int written = catching_stderr([&] { return input_record_copy(path, error, sizeof error); });
    if (!written) said("%s", error);
    return written;
}

// Whether a run of this command line (its arguments one a line, without the program's name)
// would start as far as its files go; 1, or 0 with the desktop's messages said. Warnings of a
// map that loads are said too. The run now open is not touched.
EMSCRIPTEN_KEEPALIVE int stakovin_check_run(const char* lines) {
    saves_said.clear();
    std::vector<std::string> args(1, "stakovin");
    for (const char* at = lines; *at != '\0';) {
        const char* end = std::strchr(at, '\n');
        if (end == nullptr) end = at + std::strlen(at);
        args.emplace_back(at, end);
        at = *end == '\n' ? end + 1 : end;
    }
    return check_run(args);
}

}  // extern "C"

int main(int argc, char** argv) {
    live_args.assign(argv, argv + argc);
    return open_run();
}
