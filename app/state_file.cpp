#include "app/state_file.h"

#include <cerrno>
#include <cmath>
#include <cstring>

#include "app/frame_pacing.h"
#include "physics/box.h"
#include "play/controls.h"
#include "play/layouts.h"
#include "play/world.h"

namespace {

void put_float(FILE* to, float value) {
    if (std::isfinite(value))
        std::fprintf(to, "%.9g", static_cast<double>(value));
    else
        std::fputs("null", to);
}

void put_vec3(FILE* to, Vec3 v) {
    std::fputc('[', to);
    put_float(to, v.x);
    std::fputs(", ", to);
    put_float(to, v.y);
    std::fputs(", ", to);
    put_float(to, v.z);
    std::fputc(']', to);
}

}  // namespace

void write_state(const World& world, FILE* to) {
    const CameraState& camera = world.camera;
    const BoxPool& pool = world.pool;
    std::fprintf(to, "{\n  \"frame\": %d,\n  \"player_box\": %d,\n", frame_clock.frame_number,
                 world.player_box);
    std::fputs("  \"camera\": {\"eye\": ", to);
    put_vec3(to, camera.eye);
    std::fputs(", \"yaw\": ", to);
    put_float(to, camera.yaw);
    std::fputs(", \"pitch\": ", to);
    put_float(to, camera.pitch);
    std::fputs(", \"roll\": ", to);
    put_float(to, camera.roll);
    std::fputs("},\n  \"boxes\": [", to);
    const int32_t count = pool.boxes != nullptr ? pool.count : 0;
    for (int32_t slot = 0; slot < count; ++slot) {
        const Box& box = pool.boxes[slot];
        std::fprintf(to, "%s\n    {\"slot\": %d, \"in_use\": %d, \"centre\": ", slot ? "," : "",
                     slot, box.in_use);
        put_vec3(to, box.centre);
        std::fputs(", \"axis_front\": ", to);
        put_vec3(to, box.axis_front);
        std::fputs(", \"axis_up\": ", to);
        put_vec3(to, box.axis_up);
        std::fputs(", \"axis_side\": ", to);
        put_vec3(to, box.axis_side);
        std::fputs(", \"max_speed\": ", to);
        put_float(to, box.max_speed);
        std::fputs(",\n     \"corners\": [", to);
        for (int k = 0; k < 8; ++k) {
            if (k) std::fputs(", ", to);
            put_vec3(to, box.corner_pos[k]);
        }
        std::fputs("]}", to);
    }
    std::fputs(count ? "\n  ]\n}\n" : "]\n}\n", to);
}

int write_state_file(const World& world, const char* path) {
    FILE* file = std::fopen(path, "w");
    if (file == nullptr) {
        std::fprintf(stderr, "%s: cannot write the state file: %s\n", path, std::strerror(errno));
        return 0;
    }
    write_state(world, file);
    const bool failed = std::ferror(file) != 0;
    if (std::fclose(file) != 0 || failed) {
        std::fprintf(stderr, "%s: the state file could not be written completely\n", path);
        return 0;
    }
    return 1;
}
