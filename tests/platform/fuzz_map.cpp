// libFuzzer target: a map from its file to played frames, the way `--map FILE.x` takes one.
// The input is a map and the image beside it:
//   bytes 0-2   length of the .x part (little-endian, cut to what follows)
//   byte 3      the map scale: bits 0-1 pick 8 (the program's default), 1, 1/1024 or 4096
//   then        the .x file (written as map.x), then the image (written as tex beside it;
//               none when empty). A material whose TextureFilename is "tex" loads it.
// Both files go to a folder of this process's own and run through the program's path: the
// map report of --map (its own world: the chain, the pins and the crowd placed and their
// ground looked up), then the load into a new world, then the crowd (layout 2) on a small
// pool for a few frames of the box step with the shadow hook the frame passes. Besides the
// sanitizers' findings, a face normal that is not finite (unit or zero) or a box with a
// corner that is not finite after any frame aborts. With FUZZ_MAP_REPORT set in the
// environment the whole map report (--check-map's) goes to stderr too, to see what an input
// does when running it alone.
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/map_check.h"
#include "core/random.h"
#include "physics/box.h"
#include "physics/box_step.h"
#include "play/layouts.h"
#include "play/shadow.h"
#include "play/world.h"
#include "terrain/terrain.h"

namespace {

// A pool of a small crowd: the player's box and 39 more in the first layer. Frames enough for
// the first layer to fall onto ground a few units below it and push each other.
constexpr int32_t POOL = 40;
constexpr int FRAMES = 4;
constexpr float SCALES[4] = {8.0f, 1.0f, 1.0f / 1024.0f, 4096.0f};
// Larger images are refused from their headers (the map then plays without them): decoding
// them would take most of the time; fuzz_texture covers the decoders up to the program's limit.
constexpr int TEXTURE_MAX_SIDE_HERE = 64;

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

struct Files {
    std::string folder, map, texture;
    FILE* devnull = nullptr;
};

Files* files = nullptr;

void remove_files() {
    if (!files) return;
    std::remove(files->map.c_str());
    std::remove(files->texture.c_str());
    rmdir(files->folder.c_str());
}

const Files& folder() {
    if (!files) {
        char name[] = "/tmp/fuzz_map.XXXXXX";
        if (!mkdtemp(name)) {
            std::perror("fuzz_map: mkdtemp");
            std::abort();
        }
        files = new Files{name, std::string(name) + "/map.x", std::string(name) + "/tex",
                          std::fopen("/dev/null", "w")};
        check(files->devnull != nullptr, "/dev/null opens");
        std::atexit(remove_files);
    }
    return *files;
}

bool write(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

bool finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const Files& f = folder();
    size_t x_size = size_t(data[0]) | (size_t(data[1]) << 8) | (size_t(data[2]) << 16);
    const float scale = SCALES[data[3] & 3];
    data += 4;
    size -= 4;
    if (x_size > size) x_size = size;
    check(write(f.map, data, x_size), "the map file is written");
    if (size > x_size) {
        check(write(f.texture, data + x_size, size - x_size), "the image file is written");
    } else {
        std::remove(f.texture.c_str());
    }

    static const bool verbose = std::getenv("FUZZ_MAP_REPORT") != nullptr;
    if (verbose) run_map_check(f.map.c_str(), scale, stderr);
    // As the program does with --map: the report first (a map it cannot load ends the run).
    if (report_map_problems(f.map.c_str(), scale, f.devnull, TEXTURE_MAX_SIDE_HERE) == MAP_NOT_LOADED) return 0;

    WorldPtr world = world_create();
    check(world != nullptr, "a world");
    check(terrain_load(world->terrain, f.map.c_str(), scale, TEXTURE_MAX_SIDE_HERE) == 1,
          "a map the report loaded loads again");
    const Terrain& t = world->terrain;
    for (int i = 0; i < t.triangle_count; ++i) check(finite(t.face_normals[i]), "face normals finite");
    check(box_pool_create(world->pool, POOL) == 1, "a pool");
    random_seed(world->random, 1);
    build_scene_layout(*world, 2);
    for (int32_t frame = 0; frame < FRAMES; ++frame) {
        boxes_step(world->pool, t, frame, cast_box_shadow_hook, world.get());
        for (int32_t i = 0; i < world->pool.count; ++i) {
            const Box& b = world->pool.boxes[i];
            if (b.in_use != 1) continue;
            for (const Vec3& c : b.corner_pos) check(finite(c), "every corner of every box finite");
        }
    }
    return 0;
}
