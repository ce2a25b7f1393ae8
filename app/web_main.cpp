// The program in a web page: the same run as the desktop's (app_open, run_frame, app_close),
// driven by the browser's animation frames instead of a loop of its own, since a page must hand
// control back to the browser after every frame. The page (platform/web/page.js) turns its
// address or its controls into a command line and starts runs one after another in the same
// module (stakovin_page_start), and reads them through the hooks below.
#include <emscripten.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/frame.h"
#include "app/frame_pacing.h"
#include "app/input_read.h"
#include "app/shell.h"
#include "core/control_state.h"
#include "core/run_state.h"
#include "gfx/context.h"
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

int main(int argc, char** argv) {
    live_args.assign(argv, argv + argc);
    return open_run();
}
