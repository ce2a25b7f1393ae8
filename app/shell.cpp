#include "app/shell.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "app/frame.h"
#include "app/input_script.h"
#include "app/map_check.h"
#include "app/main_window.h"
#include "core/run_state.h"
#include "app/options.h"
#include "app/state_file.h"
#include "app/video_output.h"
#include "gfx/context.h"
#include "physics/box.h"
#include "platform/file/data_folder.h"
#include "platform/sys/clock.h"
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
        std::srand(startup_settings.seed);
    else
        std::srand(static_cast<unsigned>(std::time(nullptr)));
    if (!graphics_create()) {
        graphics_release();
        return 0;
    }
    font_create(0, 20);
    platform_timer_begin_period(1);
    char model_path[DATA_FOLDER_MAX + 32];
    data_file("dobrik.x", model_path, sizeof model_path);
    box_model_load(model_path, 0);
    terrain_release(world.terrain);  // clears the loaded flag so that the load below runs
    view_state.missing_file = nullptr;
    if (startup_settings.map_path == nullptr) {
        char map_path[sizeof missing_terrain];
        data_file("test_map0.x", map_path, sizeof map_path);
        // Without it the run goes on, unplayable; the text line names the file.
        if (!terrain_load(world.terrain, map_path, 8.0f)) {
            std::snprintf(missing_terrain, sizeof missing_terrain, "%s", map_path);
            view_state.missing_file = missing_terrain;
        }
    } else if (!terrain_load(world.terrain, startup_settings.map_path, startup_settings.map_scale)) {
        std::fprintf(stderr, "stakovin: the map %s cannot be used (the cause is above)\n",
                     startup_settings.map_path);
        terrain_release(world.terrain);
        box_models_release();
        platform_timer_end_period(1);
        font_release();
        graphics_release();
        return 0;
    }
    particles_clear(world);
    if (!box_pool_create(world.pool, startup_settings.boxes)) return 0;
    // Drawn even when the layout is given, so the random numbers that follow stay the same.
    const int drawn = std::rand() % 2;
    build_scene_layout(world, startup_settings.layout >= 0 ? startup_settings.layout : drawn);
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

void app_shutdown(World& world) {
    box_pool_free(world.pool);
    terrain_release(world.terrain);
    box_models_release();
    platform_timer_end_period(1);
    font_release();
    graphics_release();
}

namespace {

// What --screenshot and --state ask for; written after the last frame, before the shut-down
// releases what they read.
bool write_exit_outputs(const World& world, const AppOptions& options) {
    bool ok = true;
    if (options.screenshot_path != nullptr && !save_screenshot(options.screenshot_path)) {
        std::fprintf(stderr, "stakovin: the screenshot %s was not written\n",
                     options.screenshot_path);
        ok = false;
    }
    if (options.state_path != nullptr && !write_state_file(world, options.state_path)) ok = false;
    return ok;
}

void end_input_files() {
    input_record_close();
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
    if (options.record_path != nullptr &&
        !input_record_open(options.record_path, error, sizeof error)) {
        std::fprintf(stderr, "stakovin: %s\n", error);
        end_input_files();
        return EXIT_USAGE;
    }
    if (options.video_path != nullptr && !video_output_open(options.video_path, options.video_width)) {
        end_input_files();
        return EXIT_STARTUP_FAILED;
    }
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
    if (!create_main_window(options.headless)) {
        end_input_files();
        return EXIT_STARTUP_FAILED;
    }
    if (!app_startup(*run.world)) {
        // Nothing but the world is released here: what start-up made ends with the process.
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
    platform_destroy_window();
    return ok ? EXIT_NORMAL : EXIT_STARTUP_FAILED;
}

int app_main(int argc, char** argv) {
    AppRun run;
    const int status = app_open(argc, argv, run);
    if (!run.open) return status;
    run_message_loop(*run.world);
    return app_close(run);
}
