// The browser proof program: steps the small simulation of smoke_sim.cpp, prints its hashes to
// the console, publishes them as window.stakovinSmoke, loads the shipped map from the preloaded
// data/ (window.stakovinMap), then makes a WebGL 1 context on the page's #canvas and clears it
// to one colour on the first animation frame (published as window.stakovinFrame: the colour read
// back and the page time of that frame).
#include <emscripten.h>
#include <emscripten/html5.h>
#include <GLES2/gl2.h>

#include <cinttypes>
#include <cstdio>

#include "smoke_sim.h"

namespace {

// The clear colour, 8 bits a channel: what the page's test expects to read back.
constexpr unsigned CLEAR_R = 32, CLEAR_G = 96, CLEAR_B = 160;

EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = 0;

EM_BOOL first_frame(double time_ms, void*) {
    emscripten_webgl_make_context_current(context);
    glViewport(0, 0, 640, 480);
    glClearColor(CLEAR_R / 255.0f, CLEAR_G / 255.0f, CLEAR_B / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    unsigned char pixel[4] = {0, 0, 0, 0};
    glReadPixels(320, 240, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    const GLenum error = glGetError();
    std::printf("smoke: first frame at %.1f ms, pixel %u %u %u %u, GL error %u\n", time_ms, pixel[0], pixel[1],
                pixel[2], pixel[3], error);
    // Commas inside the script only between parentheses, where the macro does not split on them.
    EM_ASM({ window.stakovinFrame = Object({time : $0, pixel : Array($1, $2, $3, $4), glError : $5}); }, time_ms,
           pixel[0], pixel[1], pixel[2], pixel[3], error);
    return EM_FALSE;  // one frame only
}

}  // namespace

int main() {
    // Page times (ms since navigation) of main's start and of the simulation's end, for the
    // test's report of where the time to the first frame goes.
    const double main_start = emscripten_get_now();
    SmokeResult r{};
    const bool ran = smoke_run(SMOKE_FRAMES, &r);
    EM_ASM({ window.stakovinTimes = Object({main : $0, simulated : $1}); }, main_start, emscripten_get_now());
    if (!ran) {
        std::fprintf(stderr, "smoke: the simulation could not start\n");
        return 1;
    }
    char line[160];
    std::snprintf(line, sizeof line, "terrain %016" PRIx64 " boxes %016" PRIx64 " live %d frames %d", r.terrain_hash,
                  r.boxes_hash, r.live_boxes, r.frames);
    std::printf("smoke: %s\n", line);
    EM_ASM({ window.stakovinSmoke = UTF8ToString($0); }, line);

    // The shipped map, from the files preloaded into the module's file system at /data.
    uint64_t map_hash = 0;
    int32_t map_triangles = 0;
    uint32_t map_textures = 0;
    if (smoke_load_map(SMOKE_MAP, SMOKE_MAP_SCALE, &map_hash, &map_triangles, &map_textures)) {
        std::snprintf(line, sizeof line, "map %016" PRIx64 " triangles %d textures %u", map_hash, map_triangles,
                      map_textures);
    } else {
        std::snprintf(line, sizeof line, "map not loaded");
    }
    std::printf("smoke: %s\n", line);
    EM_ASM({ window.stakovinMap = UTF8ToString($0); }, line);

    EmscriptenWebGLContextAttributes attributes;
    emscripten_webgl_init_context_attributes(&attributes);
    attributes.majorVersion = 1;
    attributes.antialias = EM_FALSE;
    attributes.preserveDrawingBuffer = EM_TRUE;  // so a screenshot after the frame still sees it
    context = emscripten_webgl_create_context("#canvas", &attributes);
    if (context <= 0) {
        std::fprintf(stderr, "smoke: no WebGL context (%d)\n", static_cast<int>(context));
        EM_ASM({ window.stakovinFrame = {error : "no WebGL context"}; });
        return 1;
    }
    emscripten_request_animation_frame(first_frame, nullptr);
    return 0;
}
