/*
 * Drives the simulation through process-wide state: input, frame_clock, camera and box_pool.
 * Graphics and terrain are loaded once and shared by later runs, while world_start resets the
 * rest, so each start replaces the run before it. Key and cursor calls change the platform
 * override, and the box helpers read box_pool between frames.
 */
#include "tests/scenario/world.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "app/frame.h"
#include "app/frame_clock.h"
#include "app/input.h"
#include "gfx/context.h"
#include "platform/sys/keyboard.h"
#include "play/controls.h"
#include "play/layouts.h"
#include "play/particles.h"
#include "terrain/terrain.h"

namespace {
bool loaded = false;
const char* load_problem = nullptr;
}  // namespace

bool world_load(const char** problem) {
    // A failure is remembered as well as a success: later calls return the same message without
    // trying again.
    if (!loaded && load_problem == nullptr) {
        if (!graphics_create()) {
            load_problem = "the recording graphics device could not be created";
        } else if (!terrain_load("./data/test_map0.x", 0, 8.0f)) {
            load_problem = "./data/test_map0.x did not load";
        } else {
            loaded = true;
        }
    }
    if (problem) *problem = load_problem;
    return loaded;
}

void world_start(int layout, uint32_t seed) {
    platform_input_override(true);  // no key down, cursor at (0, 0)
    std::memset(&input, 0, sizeof input);
    frame_clock.frame_number = 0;
    camera = {};
    drag_last_x = 0;
    drag_last_y = 0;
    particles_clear();
    box_pool_create(BOX_POOL_SIZE);
    // Seeding comes before the discarded draw and the layout build, so equal seeds leave rand() at
    // the same point.
    std::srand(seed);
    (void)std::rand();  // the start-up's own draw of the layout
    build_scene_layout(layout);
}

void key_down(int code) { platform_input_set_key(code, true); }
void key_up(int code) { platform_input_set_key(code, false); }
void keys_clear() {
    const uint8_t none[256] = {};
    platform_input_set(none);
}
void cursor_at(int32_t x, int32_t y) { platform_input_set_cursor(x, y); }

void world_frame() {
    frame_update();
    // Adding as unsigned avoids signed overflow, which is undefined, at the largest frame number.
    frame_clock.frame_number = static_cast<int32_t>(static_cast<uint32_t>(frame_clock.frame_number) + 1u);
}

void world_frames(int count) {
    for (int i = 0; i < count; i++) world_frame();
}

float box_height(const Box& box) {
    float lo = box.corner_pos[0].y, hi = lo;
    for (const Vec3& p : box.corner_pos) {
        lo = std::fmin(lo, p.y);
        hi = std::fmax(hi, p.y);
    }
    return hi - lo;
}

int live_box_count() {
    int n = 0;
    for (int i = 0; i < box_pool.count; i++) n += box_pool.boxes[i].in_use == 1;
    return n;
}

std::vector<uint8_t> live_box_bytes() {
    std::vector<uint8_t> out;
    for (int i = 0; i < box_pool.count; i++) {
        const Box& b = box_pool.boxes[i];
        if (b.in_use != 1) continue;
        // The slot index goes in ahead of the box, so identical boxes in different slots compare
        // unequal.
        const uint8_t* slot = reinterpret_cast<const uint8_t*>(&i);
        out.insert(out.end(), slot, slot + sizeof i);
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&b);
        out.insert(out.end(), p, p + sizeof(Box));
    }
    return out;
}
