// The native twin of the browser proof program: the same small simulation (platform/web/
// smoke_sim.cpp) built for Linux, printing the line the browser page publishes, so that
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
    return 0;
}
