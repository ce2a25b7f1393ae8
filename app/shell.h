// The process: start-up of every subsystem in its fixed order, the message loop, shut-down in
// its fixed order, and the entry that ties them to the command line.
// Writer of startup_settings: app_main (from the command line), before app_startup.
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/input_script.h"
#include "app/options.h"
#include "physics/box.h"
#include "play/world.h"
#include "platform/shell/window.h"

struct StartupSettings {
    bool seed_given;
    uint32_t seed;   // used when seed_given; otherwise the calendar time in seconds
    int32_t layout;  // 0 / 1 / 2; -1: the random draw decides (0 or 1)
    int32_t boxes = BOX_POOL_SIZE;  // pool size
    // A map the user named (nullptr: test_map0.x of the data folder, whose failure start-up
    // ignores: the text line names the missing file) and
    // the scale of its coordinates.
    const char* map_path = nullptr;
    float map_scale = 8.0f;
    int32_t layout_built = -1;  // written by app_startup: the layout it built (given or drawn)
};

extern StartupSettings startup_settings;

// The data folder (platform/file/data_folder.h): ./data/ when the working directory has one;
// else the data/ folder beside the executable; else the installed data folder, first where it
// lies relative to the executable (an installed tree moved as a whole), then where the build
// was configured to install it. Returns the folder chosen when it is not ./data/, else nullptr
// (./data/ stays in use when none of them exists).
const char* choose_data_folder();

// The steps of start-up that leave something to release, in start-up's order. Each is counted
// made once start-up has taken it, whatever it came to: the graphics system is held even when
// its device failed, and a terrain whose load failed part-way is released like a loaded one.
enum class StartupStep : int32_t {
    NOTHING,
    GRAPHICS,      // graphics_create: the graphics system and its device
    FONT,          // font_create
    TIMER_PERIOD,  // platform_timer_begin_period(1)
    BOX_MODEL,     // box_model_load
    TERRAIN,       // the world's terrain
    POOL,          // the world's box pool
};

// Seeds the random numbers, creates the graphics device (released again if that fails), the
// font, raises the timer period, loads the box model and the world's terrain (the shipped one
// missing: view_state.missing_file names it and the run goes on), clears its
// particles, creates its box pool (startup_settings.boxes slots) and builds the start-up layout.
// The window is shown once the device exists (platform_show_window); between the long steps it
// answers the system (platform_pump_messages), and a close asked for meanwhile waits for the
// loop. 1, or 0
// when the device or the pool could not be made, or when a map the user named cannot be loaded
// (then what was made is released again and the cause is on stderr).
int app_startup(World& world);
// Dispatches window messages; while none waits and the window is in the foreground, runs one
// frame (run_frame) on the world. Never blocks. Returns when running is 0.
void run_message_loop(World& world);
// Releases what start-up made up to and including the step made, in the reverse order: frees
// the world's pool and terrain, the box model, restores the timer period, frees the font and
// the graphics device. Start-up's failures and app_shutdown both end through it.
void app_unwind(World& world, StartupStep made);
// The end of a start-up that got through: app_unwind from the pool, every step released.
void app_shutdown(World& world);

// A run between its start and its end: the command line it was given, its world, and whether
// it started (its window, device and world are made and the frames may run).
struct AppRun {
    AppOptions options{};
    WorldPtr world;
    bool open = false;
    int end_status = 0;  // app_close's status, once app_end_session has closed the run
};

// A recording's setup line applied to the options: what the command line leaves open is taken
// from it; where the command line says otherwise, that is used and stderr says so. The map's
// name may point into setup, which must then outlive the options.
void apply_script_setup(AppOptions& options, const ScriptSetup& setup);
// Whether a state file of `pool` boxes may start the run these options (with a recording's
// setup applied, setup_present) describe: its pool is the run's unless --boxes or the setup name
// another. false with the message, which names the state file, the sizes and who named the run's.
bool state_pool_fits(const AppOptions& options, bool setup_present, int32_t pool, char* message, size_t size);

// The start of a run: command line, input files, window, start-up. Returns the exit status;
// run.open tells whether the frames may run (then running is set and app_close must follow).
// --help, --version and --check-map are done here and leave the run closed.
int app_open(int argc, char** argv, AppRun& run);
// The end of a run that app_open opened: exit outputs (--screenshot, --state, the video and
// recording files), shut-down, window. Returns the exit status.
int app_close(AppRun& run);

// The user's session ends and the process with it as soon as the window has answered: the run
// whose loop is running ends at once, the way the loop's end would end it (app_close: the exit
// outputs, the shut-down, the window), and the loop then returns. Called by main_window_proc
// between two frames; nothing to do when no loop of app_main runs.
void app_end_session();

// The whole run: command line, window, start-up, loop, exit outputs, shut-down. The program's
// one World is made here, before start-up, and lives until the run ends. Returns the process
// exit status (EXIT_* of options.h).
int app_main(int argc, char** argv);
