#include "tools/soak/soak_input.h"

#include <cstring>

#include "gfx/render.h"
#include "core/control_table.h"
#include "core/frame_clock.h"
#include "core/screen.h"
#include "platform/keys/keys.h"
#include "platform/shell/keyboard.h"
#include "play/world.h"

uint64_t SoakRandom::next() {
    state += 0x9e3779b97f4a7c15ull;
    uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

uint32_t SoakRandom::below(uint32_t n) { return n == 0 ? 0 : static_cast<uint32_t>(next() % n); }

bool SoakRandom::one_in(uint32_t n) { return below(n) == 0; }

namespace {

// Keys held for a while: how rarely each goes down while up and comes up while down (once in
// so many frames). Steering is held often; lift and Ctrl briefly, so the player's box is not
// always in the air and a plain left drag still orbits most of the time.
struct HeldKey {
    int code;
    uint32_t press_one_in;
    uint32_t release_one_in;
};
constexpr HeldKey HELD_KEYS[] = {
    {VK_UP, 80, 25},       {VK_DOWN, 80, 25},     {VK_LEFT, 80, 25}, {VK_RIGHT, 80, 25},
    {VK_NUMPAD0, 400, 15}, {VK_SPACE, 400, 15},   {VK_SHIFT, 300, 30}, {VK_CONTROL, 500, 20},
};

// Keys tapped (down for 1 to 3 frames): once in so many frames while the world runs. Snapshots
// are rare: each save or load looks through every numbered file name, and a load sets the run
// back to its saved frame. P and N while paused are handled apart (a pause ends soon).
struct TapKey {
    int code;
    uint32_t one_in;
};
constexpr TapKey TAP_KEYS[] = {
    {VK_RBUTTON, 120},  {VK_OEM_PLUS, 900}, {VK_ADD, 900},  {VK_OEM_MINUS, 900}, {VK_SUBTRACT, 900},
    {VK_HOME, 1500},    {VK_P, 3000},       {VK_N, 1500},   {VK_OEM_4, 1500},    {VK_OEM_6, 1500},
    {VK_H, 2500},       {VK_F4, 2500},      {VK_F5, 12000}, {VK_F9, 40000},
};

// A new scene once in so many frames; with a large pool mostly the crowd, so a crowd run stays
// a crowd most of the time.
constexpr uint32_t SCENE_ONE_IN = 5000;
constexpr int32_t LARGE_POOL = 100;

constexpr uint32_t ORBIT_ONE_IN = 250;
constexpr uint32_t GRAB_ONE_IN = 250;
constexpr uint32_t GRAB_BY_LEFT_ONE_IN = 1500;
constexpr uint32_t WHEEL_ONE_IN = 200;
constexpr uint32_t CURSOR_JUMP_ONE_IN = 500;

void set_key(SoakInput& in, int code, bool down) {
    if (in.down[code] == down) return;
    in.down[code] = down;
    platform_input_set_key(code, down);
    if (down) ++in.counts.presses[code];
}

// Down now, up again after 1 to 3 frames.
void tap(SoakInput& in, int code) {
    if (in.down[code]) return;
    set_key(in, code, true);
    in.release_at[code] = in.frame + 1 + in.random.below(3);
}

void move_cursor(SoakInput& in, int32_t x, int32_t y) {
    in.cursor_x = x;
    in.cursor_y = y;
    platform_input_set_cursor(x, y);
}

// Puts the cursor on the picture of a live box's centre, as the camera of the last frame shows
// it; false when the few boxes tried are all free or off the screen.
bool aim_at_box(SoakInput& in, const World& world) {
    if (world.pool.boxes == nullptr || world.pool.count <= 0) return false;
    GfxMatrix view, projection, both;
    camera_matrices(world.camera, view, projection);
    matrix_multiply(&both, &view, &projection);
    for (int attempt = 0; attempt < 8; ++attempt) {
        const Box& box = world.pool.boxes[in.random.below(static_cast<uint32_t>(world.pool.count))];
        if (box.in_use != 1) continue;
        const GfxVector at = {box.centre.x, box.centre.y, box.centre.z};
        // In front of the eye only: behind it the division mirrors the point onto the screen.
        const GfxVector in_view = vector_transform_coord(at, view);
        if (!(in_view.z > 0.1f)) continue;
        const GfxVector clip = vector_transform_coord(at, both);
        const float px = (clip.x + 1.0f) * 0.5f * static_cast<float>(SCREEN_WIDTH);
        const float py = (1.0f - clip.y) * 0.5f * static_cast<float>(SCREEN_HEIGHT);
        if (!(px >= 0.0f && px < SCREEN_WIDTH && py >= 0.0f && py < SCREEN_HEIGHT)) continue;
        move_cursor(in, static_cast<int32_t>(px), static_cast<int32_t>(py));
        return true;
    }
    return false;
}

void start_drag(SoakInput& in, int code, uint32_t shortest, uint32_t longest) {
    in.drag_key = code;
    in.drag_dx = static_cast<int32_t>(in.random.below(25)) - 12;
    in.drag_dy = static_cast<int32_t>(in.random.below(25)) - 12;
    set_key(in, code, true);
    in.release_at[code] = in.frame + shortest + in.random.below(longest - shortest + 1);
}

// Every key and button of the table of controls but Esc, in table order: the ones a run of known
// length makes sure of. A run of 20 000 frames would otherwise press a key drawn once in 40 000
// frames only now and then, and a crowd run sees few scene changes.
constexpr int TABLE_KEY_LIMIT = 64;
struct TableKeys {
    int code[TABLE_KEY_LIMIT];
    int count;
};
constexpr TableKeys table_keys() {
    TableKeys keys{};
    for (const ControlRow& row : CONTROL_TABLE)
        for (int i = 0; i < row.binding_count; ++i) {
            const int code = row.bindings[i].key;
            bool seen = code == VK_ESCAPE;
            for (int k = 0; k < keys.count; ++k) seen = seen || keys.code[k] == code;
            if (!seen && keys.count < TABLE_KEY_LIMIT) keys.code[keys.count++] = code;
        }
    return keys;
}
constexpr TableKeys TABLE_KEYS = table_keys();

// At evenly spread frames of a run of known length, one key each: tapped for one frame if the
// run has not pressed it yet. It draws no random number, so a run that pressed every key in
// time is the run it would have been without this.
void make_sure_of_table_keys(SoakInput& in) {
    if (in.quit_at_frame <= 0) return;
    const int64_t spacing = int64_t(in.quit_at_frame) / (TABLE_KEYS.count + 1);
    if (spacing == 0 || in.frame % spacing != 0) return;
    const int64_t k = in.frame / spacing - 1;
    if (k < 0 || k >= TABLE_KEYS.count) return;
    const int code = TABLE_KEYS.code[k];
    if (in.counts.presses[code] != 0 || in.down[code] || in.release_at[code] >= 0) return;
    set_key(in, code, true);
    in.release_at[code] = in.frame + 1;
    ++in.counts.made_sure;
}

}  // namespace

void soak_input_start(SoakInput& in, uint64_t seed, int32_t quit_at_frame) {
    std::memset(&in, 0, sizeof in);
    in.random.state = seed;
    for (int64_t& at : in.release_at) at = -1;
    in.quit_at_frame = quit_at_frame;
}

void soak_input_frame(SoakInput& in, const World& world) {
    // Releases that are due, the drag's with them.
    for (int code = 0; code < 256; ++code) {
        if (in.release_at[code] != in.frame) continue;
        in.release_at[code] = -1;
        set_key(in, code, false);
        if (code == in.drag_key) in.drag_key = 0;
    }
    // A drag moves the cursor every frame, now and then changing its way.
    if (in.drag_key != 0) {
        if (in.random.one_in(20)) {
            in.drag_dx = static_cast<int32_t>(in.random.below(25)) - 12;
            in.drag_dy = static_cast<int32_t>(in.random.below(25)) - 12;
        }
        move_cursor(in, in.cursor_x + in.drag_dx, in.cursor_y + in.drag_dy);
    } else if (in.random.one_in(CURSOR_JUMP_ONE_IN)) {
        // Anywhere, off the window too.
        ++in.counts.cursor_jumps;
        move_cursor(in, static_cast<int32_t>(in.random.below(SCREEN_WIDTH + 400)) - 200,
                    static_cast<int32_t>(in.random.below(SCREEN_HEIGHT + 400)) - 200);
    }

    for (const HeldKey& key : HELD_KEYS) {
        if (in.release_at[key.code] >= 0) continue;  // held for a grab by the left button
        if (in.random.one_in(in.down[key.code] ? key.release_one_in : key.press_one_in))
            set_key(in, key.code, !in.down[key.code]);
    }
    if (world.paused) {
        // Single steps, then a resume after about 80 frames.
        if (in.random.one_in(4)) tap(in, VK_N);
        if (in.random.one_in(80)) tap(in, VK_P);
    } else {
        for (const TapKey& key : TAP_KEYS)
            if (in.random.one_in(key.one_in)) tap(in, key.code);
    }
    if (in.random.one_in(SCENE_ONE_IN)) {
        static constexpr int SCENES[] = {VK_F1, VK_F2, VK_F3};
        const bool large = world.pool.count >= LARGE_POOL;
        // A large pool: the crowd four times in six.
        const uint32_t pick = in.random.below(large ? 6 : 3);
        tap(in, SCENES[large ? (pick < 2 ? pick : 2) : pick]);
    }
    if (in.drag_key == 0) {
        if (in.random.one_in(ORBIT_ONE_IN) && !in.down[VK_LBUTTON]) {
            start_drag(in, VK_LBUTTON, 5, 80);
        } else if (in.random.one_in(GRAB_ONE_IN) && !in.down[VK_MBUTTON]) {
            if (aim_at_box(in, world)) ++in.counts.aimed_grabs;
            start_drag(in, VK_MBUTTON, 10, 150);
        } else if (in.random.one_in(GRAB_BY_LEFT_ONE_IN) && !in.down[VK_LBUTTON]) {
            // Ctrl down with the left button, held as long as the drag.
            if (aim_at_box(in, world)) ++in.counts.aimed_grabs;
            start_drag(in, VK_LBUTTON, 10, 150);
            set_key(in, VK_CONTROL, true);
            in.release_at[VK_CONTROL] = in.release_at[VK_LBUTTON];
        }
    }
    if (in.random.one_in(WHEEL_ONE_IN)) {
        // Mostly a notch or three; now and then a spin far past either end of the zoom.
        int32_t notches = 1 + static_cast<int32_t>(in.random.below(3));
        if (in.random.one_in(20)) notches = 1 + static_cast<int32_t>(in.random.below(1000000));
        if (in.random.one_in(2)) notches = -notches;
        platform_input_add_wheel(notches);
        ++in.counts.wheel_turns;
    }
    make_sure_of_table_keys(in);
    // The last frame of the run quits as the user would (the frame limit ends it there too).
    if (in.quit_at_frame >= 0 && world.frame_number == in.quit_at_frame) tap(in, VK_ESCAPE);
    ++in.frame;
}
