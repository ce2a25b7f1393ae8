// The native twin of the browser proof program: the same small simulation (smoke_sim.cpp)
// built for Linux, printing the line the browser page publishes, so that
// scripts/test-web can hold the WebAssembly build to the native bits.
#include <cinttypes>
#include <cstdio>

#include "smoke_sim.h"

int main() {
    SmokeResult r{};
    if (!smoke_run(SMOKE_FRAMES, &r)) {
        std::fprintf(stderr, "web_smoke_hash: the simulation could not start\n");
        return 1;
    }
    std::printf("terrain %016" PRIx64 " boxes %016" PRIx64 " live %d frames %d\n", r.terrain_hash, r.boxes_hash,
                r.live_boxes, r.frames);
    // Second line: the shipped map, read from the working folder's data/ (the source folder).
    uint64_t hash = 0;
    int32_t triangles = 0;
    uint32_t textures = 0;
    if (smoke_load_map(SMOKE_MAP, SMOKE_MAP_SCALE, &hash, &triangles, &textures)) {
        std::printf("map %016" PRIx64 " triangles %d textures %u\n", hash, triangles, textures);
    } else {
        std::printf("map not loaded\n");
    }
    return 0;
}
