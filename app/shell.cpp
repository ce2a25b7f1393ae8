#include "app/shell.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/frame.h"
#include "app/input_script.h"
#include "app/map_check.h"
#include "app/main_window.h"
#include "core/random.h"
#include "core/run_state.h"
#include "app/options.h"
#include "app/output_file.h"
#include "app/snapshot.h"
#include "app/state_file.h"
#include "app/video_output.h"
#include "gfx/render.h"
#include "gfx/startup.h"
#include "physics/box.h"
#include "platform/file/data_folder.h"
#include "platform/shell/clock.h"
#include "platform/shell/window.h"
#include "play/layouts.h"
#include "play/particles.h"
#include "play/world.h"
#include "terrain/terrain.h"

#ifndef STAKOVIN_VERSION
#define STAKOVIN_VERSION "unknown"
#endif
// The installed data folder (app/CMakeLists.txt), and the same seen from the program's folder.
#ifndef STAKOVIN_INSTALLED_DATA
#define STAKOVIN_INSTALLED_DATA "/usr/local/share/stakovin/"
#endif
#ifndef STAKOVIN_DATA_FROM_BINDIR
#define STAKOVIN_DATA_FROM_BINDIR "../share/stakovin/"
#endif

StartupSettings startup_settings = {false, 0, -1};

namespace {

// The shipped terrain's path when it could not be loaded (shown under the text line).
char missing_terrain[DATA_FOLDER_MAX + 32];

bool is_folder(const char* path) {
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
}

}  // namespace

const char* choose_data_folder() {
    if (is_folder("./data")) return nullptr;  // where the program was started: as always
    char beside[DATA_FOLDER_MAX], exe_folder[DATA_FOLDER_MAX];
    if (program_data_folder(beside, exe_folder, sizeof beside)) {
        if (is_folder(beside) && data_folder_set(beside)) return data_folder();
        // An installed tree: the data folder at its place relative to the program's folder.
        char installed[DATA_FOLDER_MAX];
        const int n = std::snprintf(installed, sizeof installed, "%s%s", exe_folder, STAKOVIN_DATA_FROM_BINDIR);
        if (n > 0 && static_cast<size_t>(n) < sizeof installed && is_folder(installed) &&
            data_folder_set(installed))
            return data_folder();
    }
    if (is_folder(STAKOVIN_INSTALLED_DATA) && data_folder_set(STAKOVIN_INSTALLED_DATA)) return data_folder();
    return nullptr;
}

int app_startup(World& world) {
    if (startup_settings.seed_given)
        random_seed(world.random, startup_settings.seed);
    else
        random_seed(world.random, static_cast<uint32_t>(std::time(nullptr)));
    // Between the steps, the window answers the system (platform_pump_messages): start-up takes
    // seconds, and a window that answers nothing that long is taken for hung. After each step,
    // made says how far it got: a failure unwinds from there (app_unwind).
    const int device_made = graphics_create();
    StartupStep made = StartupStep::GRAPHICS;  // the graphics system is held even when the device is not
    if (!device_made) {
        app_unwind(world, made);
        return 0;
    }
    platform_show_window();  // once the longest step, the graphics system and device, is done
    platform_pump_messages();
    font_create(0, 20);
    made = StartupStep::FONT;
    platform_pump_messages();
    platform_timer_begin_period(1);
    made = StartupStep::TIMER_PERIOD;
    char model_path[DATA_FOLDER_MAX + 32];
    data_file("dobrik.x", model_path, sizeof model_path);
    box_model_load(model_path, 0);
    made = StartupStep::BOX_MODEL;
    platform_pump_messages();
    terrain_release(world.terrain);  // clears the loaded flag so that the load below runs
    view_state.missing_file = nullptr;
    int map_loaded = 1;  // a map the user named; the shipped one's failure is no start-up failure
    if (startup_settings.map_path == nullptr) {
        char map_path[sizeof missing_terrain];
        data_file("test_map0.x", map_path, sizeof map_path);
        // Without it the run goes on, unplayable; the text line names the file.
        if (!terrain_load(world.terrain, map_path, 8.0f)) {
            std::snprintf(missing_terrain, sizeof missing_terrain, "%s", map_path);
            view_state.missing_file = missing_terrain;
        }
    } else {
        map_loaded = terrain_load(world.terrain, startup_settings.map_path, startup_settings.map_scale);
    }
    made = StartupStep::TERRAIN;  // a load that failed part-way is released too
    if (!map_loaded) {
        std::fprintf(stderr, "stakovin: the map %s cannot be used (the cause is above)\n", startup_settings.map_path);
        app_unwind(world, made);
        return 0;
    }
    platform_pump_messages();
    particles_clear(world);
    // No pool: start-up stops with what it made still held, which ends with the process. With
    // the pool every step is made, and app_shutdown releases them all.
    if (!box_pool_create(world.pool, startup_settings.boxes)) return 0;
    // Drawn even when the layout is given, so the random numbers that follow stay the same.
    const int drawn = random_draw(world.random) % 2;
    startup_settings.layout_built = startup_settings.layout >= 0 ? startup_settings.layout : drawn;
    build_scene_layout(world, startup_settings.layout_built);
    platform_pump_messages();
    return 1;
}

void run_message_loop(World& world) {
    running = 1;
    if (frame_settings.frame_limit == 0) running = 0;
    PlatformMessage message;
    while (running != 0) {
        if (platform_peek_message(&message))
            platform_dispatch_message(message);
        else if (platform_is_foreground())
            run_frame(world);
    }
}

void app_unwind(World& world, StartupStep made) {
    // Each case falls through to the steps made before it: start-up's order, reversed.
    switch (made) {
    case StartupStep::POOL:
        box_pool_free(world.pool);
        [[fallthrough]];
    case StartupStep::TERRAIN:
        terrain_release(world.terrain);
        [[fallthrough]];
    case StartupStep::BOX_MODEL:
        box_models_release();
        [[fallthrough]];
    case StartupStep::TIMER_PERIOD:
        platform_timer_end_period(1);
        [[fallthrough]];
    case StartupStep::FONT:
        font_release();
        [[fallthrough]];
    case StartupStep::GRAPHICS:
        graphics_release();
        [[fallthrough]];
    case StartupStep::NOTHING:
        break;
    }
}

void app_shutdown(World& world) { app_unwind(world, StartupStep::POOL); }

void apply_script_setup(AppOptions& options, const ScriptSetup& setup) {
    if (!setup.present) return;
    const char* script = options.input_path;
    auto differs = [script](const char* option, const std::string& recorded, const std::string& given) {
        if (recorded != given)
            std::fprintf(stderr, "stakovin: %s was recorded with %s %s; %s %s from the command line is used\n",
                         script, option, recorded.c_str(), option, given.c_str());
    };
    if (options.layout < 0)
        options.layout = setup.layout;
    else
        differs("--layout", std::to_string(setup.layout), std::to_string(options.layout));
    if (!options.seed_given) {
        options.seed = setup.seed;
        options.seed_given = true;
    } else {
        differs("--seed", std::to_string(setup.seed), std::to_string(options.seed));
    }
    if (!options.boxes_given) {
        options.boxes = setup.boxes;
    } else {
        differs("--boxes", std::to_string(setup.boxes), std::to_string(options.boxes));
    }
    char recorded_scale[32], given_scale[32];
    std::snprintf(recorded_scale, sizeof recorded_scale, "%.9g", static_cast<double>(setup.scale));
    std::snprintf(given_scale, sizeof given_scale, "%.9g", static_cast<double>(options.map_scale));
    if (!options.map_scale_given)
        options.map_scale = setup.scale;
    else
        differs("--map-scale", recorded_scale, given_scale);
    if (options.map_path == nullptr) {
        if (!setup.map.empty()) options.map_path = setup.map.c_str();  // lives while the script is loaded
    } else {
        differs("--map", setup.map.empty() ? std::string("(the shipped map)") : setup.map,
                options.map_path);
    }
}

bool state_pool_fits(const AppOptions& options, bool setup_present, int32_t pool, char* message, size_t size) {
    if (options.boxes == pool || !(options.boxes_given || setup_present)) return true;
    std::snprintf(message, size, "%s: the state is for a pool of %d boxes, the run has %d (%s)",
                  options.load_state_path, pool, options.boxes,
                  options.boxes_given ? "--boxes" : "the input script's setup");
    return false;
}

namespace {

// What --screenshot and --state ask for; written after the last frame, before the shut-down
// releases what they read.
bool write_exit_outputs(const World& world, const AppOptions& options) {
    bool ok = true;
    if (options.screenshot_path != nullptr) {
        const std::string temporary = output_temporary_name(options.screenshot_path);
        if (!save_screenshot(temporary.c_str())) {
            std::remove(temporary.c_str());
            std::fprintf(stderr, "stakovin: the screenshot %s was not written\n",
                         options.screenshot_path);
            ok = false;
        } else if (!output_temporary_commit(temporary.c_str(), options.screenshot_path,
                                            "the screenshot")) {
            ok = false;
        }
    }
    if (options.state_path != nullptr && !write_state_file(world, options.state_path)) ok = false;
    return ok;
}

void end_input_files() {
    input_record_discard();
    input_script_unload();
    video_output_discard();
}

}  // namespace

int app_open(int argc, char** argv, AppRun& run) {
    AppOptions& options = run.options;
    char error[512];
    if (!parse_command_line(argc, argv, &options, error, sizeof error)) {
        std::fprintf(stderr, "stakovin: %s\n", error);
        print_usage(stderr);
        return EXIT_USAGE;
    }
    if (options.help) {
        print_usage(stdout);
        return EXIT_NORMAL;
    }
    if (options.version) {
        std::printf("stakovin %s\n", STAKOVIN_VERSION);
        return EXIT_NORMAL;
    }
    if (options.check_map_path != nullptr)
        return run_map_check(options.check_map_path, options.map_scale, stdout);
    // Every output is known to be writable before anything runs (each is written under a
    // temporary name and renamed at the end).
    const char* const outputs[][2] = {{options.screenshot_path, "the screenshot"},
                                      {options.state_path, "the state file"},
                                      {options.record_path, "the input recording"},
                                      {options.video_path, "the video"}};
    for (const auto& output : outputs)
        if (output[0] != nullptr && !output_path_check(output[0], output[1]))
            return EXIT_STARTUP_FAILED;
    // What --check-map would warn of, before the run, which goes on; a map that does not load
    // ends start-up here, once, with the loader's cause.
    if (options.map_path != nullptr &&
        report_map_problems(options.map_path, options.map_scale, stderr) == MAP_NOT_LOADED) {
        std::fprintf(stderr, "stakovin: the map %s cannot be used (the cause is above)\n", options.map_path);
        return EXIT_STARTUP_FAILED;
    }
    if (options.input_path != nullptr && !input_script_load(options.input_path, error, sizeof error)) {
        std::fprintf(stderr, "stakovin: %s\n", error);
        return EXIT_USAGE;
    }
    if (options.input_path != nullptr) apply_script_setup(options, input_script_setup());
    if (options.record_path != nullptr &&
        !input_record_open(options.record_path, error, sizeof error)) {
        std::fprintf(stderr, "stakovin: %s\n", error);
        end_input_files();
        return EXIT_STARTUP_FAILED;  // an output that cannot be written
    }
    if (options.video_path != nullptr && !video_output_open(options.video_path, options.video_width)) {
        end_input_files();
        return EXIT_STARTUP_FAILED;
    }
    // The scratch a load parses into, made now so that F9 allocates none of it in a frame
    // (without it F9 says there is no memory, and the run goes on).
    const bool scratch_made = snapshot_prepare() != 0;
    // A state to start from is read whole before the window: a file that cannot be used ends
    // the start-up here. Its pool size is the run's unless --boxes names another.
    if (options.load_state_path != nullptr) {
        if (!scratch_made) {
            std::fprintf(stderr, "stakovin: no memory to read %s\n", options.load_state_path);
            end_input_files();
            return EXIT_STARTUP_FAILED;
        }
        if (!state_read_file(options.load_state_path, snapshot_scratch(), error, sizeof error)) {
            std::fprintf(stderr, "stakovin: %s\n", error);
            end_input_files();
            return EXIT_STARTUP_FAILED;
        }
        const int32_t pool = state_pool_size(snapshot_scratch());
        if (!state_pool_fits(options, input_script_setup().present, pool, error, sizeof error)) {
            std::fprintf(stderr, "stakovin: %s\n", error);
            end_input_files();
            return EXIT_STARTUP_FAILED;
        }
        options.boxes = pool;
    }
    frame_start_run();  // nothing of an earlier run in this process carries over
    startup_settings = {options.seed_given, options.seed, options.layout, options.boxes,
                        options.map_path, options.map_scale};
    frame_settings = {options.frames, !options.headless || options.realtime};
    if (const char* found = choose_data_folder())
        std::fprintf(stderr, "stakovin: no ./data/ here; data from %s\n", found);

    // The program's one world; its storage goes with it at the end of the run.
    run.world = world_create();
    if (run.world == nullptr) {
        std::fprintf(stderr, "stakovin: no memory for the world\n");
        end_input_files();
        return EXIT_STARTUP_FAILED;
    }
    if (!create_main_window(options.headless, app_end_session)) {
        end_input_files();
        return EXIT_STARTUP_FAILED;
    }
    if (!app_startup(*run.world)) {
        // Nothing but the world is released here: what start-up made ends with the process.
        end_input_files();
        platform_destroy_window();
        return EXIT_STARTUP_FAILED;
    }
    // The recording starts with the setup that was built: the layout drawn when none was
    // given, the seed taken from the clock when none was given.
    ScriptSetup setup;
    setup.layout = startup_settings.layout_built;
    setup.seed = run.world->random.seed;
    setup.boxes = startup_settings.boxes;
    setup.scale = startup_settings.map_scale;
    if (startup_settings.map_path != nullptr) setup.map = startup_settings.map_path;
    input_record_setup(setup);
    if (options.load_state_path != nullptr &&
        !state_apply(snapshot_scratch(), *run.world, error, sizeof error)) {
        std::fprintf(stderr, "stakovin: %s: %s\n", options.load_state_path, error);
        app_shutdown(*run.world);
        end_input_files();
        platform_destroy_window();
        return EXIT_STARTUP_FAILED;
    }
    running = 1;
    if (frame_settings.frame_limit == 0) running = 0;
    run.open = true;
    return EXIT_NORMAL;
}

int app_close(AppRun& run) {
    if (!run.open) return EXIT_STARTUP_FAILED;
    run.open = false;
    World& world = *run.world;
    bool ok = video_output_close() != 0;
    if (!write_exit_outputs(world, run.options)) ok = false;
    app_shutdown(world);
    if (!input_record_close()) ok = false;
    end_input_files();
    snapshot_release();
    platform_destroy_window();
    return ok ? EXIT_NORMAL : EXIT_STARTUP_FAILED;
}

namespace {

AppRun* looping_run = nullptr;  // app_main's run while its loop runs

}  // namespace

void app_end_session() {
    if (looping_run == nullptr || !looping_run->open) return;
    running = 0;
    looping_run->end_status = app_close(*looping_run);
}

int app_main(int argc, char** argv) {
    AppRun run;
    const int status = app_open(argc, argv, run);
    if (!run.open) return status;
    looping_run = &run;
    run_message_loop(*run.world);
    looping_run = nullptr;
    return run.open ? app_close(run) : run.end_status;
}
