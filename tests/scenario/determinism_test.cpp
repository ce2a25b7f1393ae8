// The simulation's answer to a fixed session, held against a constant: every build (gcc and
// clang, optimised, debug and sanitized) and every platform (Linux, Windows, the browser) must
// step the boxes to the same bits. Two runs agreeing in one build would not notice a compiler, a
// flag or a C library that changes the float operations.
//
// When a change is meant to alter what the simulation computes, change EXPECTED_HASH in the same
// commit and say why in its message.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/input_snapshot.h"
#include "fixtures/world.h"
#include "platform/keys/keys.h"
#include "platform/sys/keyboard.h"
#include "play/controls.h"
#include "tests/scenario/world_fixture.h"

namespace {

// The same on every platform: the world's own generator and the program's own maths.
constexpr uint64_t EXPECTED_HASH = 0x8e619fac16f39cedull;

// FNV-1a, 64 bits.
uint64_t fnv1a(const std::vector<uint8_t>& bytes) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (uint8_t b : bytes) {
        h ^= b;
        h *= 0x100000001b3ull;
    }
    return h;
}

// A session's input as a timeline: from frame `frame` on, `key` is down or up, or the cursor is at
// (x, y) (key 0).
struct Event {
    int32_t frame;
    int key;
    bool down;
    int32_t x, y;
};

struct Session {
    int layout;
    uint32_t seed;
    int32_t frames;
    std::vector<Event> events;
};

// 400 frames of layout 0 from a fixed seed: the chain settles, the player steers and lifts its
// box, throws three boxes at different headings, and drags the camera between them; then F2
// rebuilds the pins and a last throw goes into them.
Session fixed_session() {
    Session s{0, 4242u, 400, {}};
    int32_t at = 0;
    auto wait = [&at](int32_t frames) { at += frames; };
    auto hold = [&](int key, int32_t frames) {
        s.events.push_back({at, key, true, 0, 0});
        s.events.push_back({at + frames, key, false, 0, 0});
        at += frames + 1;
    };
    auto drag = [&](int32_t dx, int32_t dy) {
        s.events.push_back({at, 0, false, 400, 300});
        s.events.push_back({at, VK_LBUTTON, true, 0, 0});
        s.events.push_back({at + 1, 0, false, 400 + dx, 300 + dy});
        s.events.push_back({at + 3, VK_LBUTTON, false, 0, 0});
        at += 4;
    };
    wait(60);
    hold(VK_DOWN, 12);
    hold(VK_NUMPAD0, 4);
    wait(30);
    for (int32_t turn : {-40, 25, 60}) {
        drag(turn, turn / 4);
        hold(VK_RBUTTON, 1);
        wait(25);
    }
    hold(VK_LEFT, 8);
    hold(VK_F2, 2);
    wait(40);
    hold(VK_RBUTTON, 1);
    return s;
}

// Another run for stepping beside the fixed one: the pins from another seed, with throws and a
// drag at frames of its own.
Session other_session() {
    Session s{1, 77u, 300, {}};
    for (int32_t at : {40, 90, 150}) {
        s.events.push_back({at, VK_RBUTTON, true, 0, 0});
        s.events.push_back({at + 1, VK_RBUTTON, false, 0, 0});
    }
    s.events.push_back({100, 0, false, 300, 200});
    s.events.push_back({100, VK_LBUTTON, true, 0, 0});
    s.events.push_back({102, 0, false, 350, 180});
    s.events.push_back({105, VK_LBUTTON, false, 0, 0});
    s.events.push_back({200, VK_UP, true, 0, 0});
    s.events.push_back({215, VK_UP, false, 0, 0});
    return s;
}

// A session being stepped: its world, its own input snapshot and the keys its timeline holds.
struct SessionRun {
    const Session& session;
    WorldPtr world;
    InputSnapshot input{};
    uint8_t keys[256] = {};
    int32_t cursor_x = 0, cursor_y = 0;
    size_t next = 0;

    explicit SessionRun(const Session& s) : session(s), world(world_start(s.layout, s.seed)) {}

    bool done() const { return world == nullptr || world->frame_number >= session.frames; }

    // The session's keys and cursor of this frame to the platform, then the frame.
    void frame() {
        const int32_t f = world->frame_number;
        for (; next < session.events.size() && session.events[next].frame <= f; ++next) {
            const Event& e = session.events[next];
            if (e.key == 0) {
                cursor_x = e.x;
                cursor_y = e.y;
            } else {
                keys[e.key] = e.down ? KEY_DOWN_BIT : 0;
            }
        }
        platform_input_set(keys);
        platform_input_set_cursor(cursor_x, cursor_y);
        world_frame(*world, input);
    }

    uint64_t hash() const {
        std::vector<uint8_t> bytes = live_box_bytes(*world);
        const uint8_t* cam = reinterpret_cast<const uint8_t*>(&world->camera);
        bytes.insert(bytes.end(), cam, cam + sizeof world->camera);
        const uint8_t* random = reinterpret_cast<const uint8_t*>(&world->random.state);
        bytes.insert(bytes.end(), random, random + sizeof world->random.state);
        return fnv1a(bytes);
    }
};

uint64_t run_alone(const Session& s) {
    SessionRun run(s);
    if (run.world == nullptr) return 0;
    while (!run.done()) run.frame();
    return run.hash();
}

using Determinism = WorldTest;

TEST_F(Determinism, FixedSessionHashesToTheRecordedConstant) {
    const uint64_t hash = run_alone(fixed_session());
    EXPECT_EQ(hash, EXPECTED_HASH) << std::hex << "session hash 0x" << hash;
}

// Nothing of a run lives outside its world: two worlds stepped in turn, frame by frame in one
// process, each end with the bytes it ends with alone.
TEST_F(Determinism, TwoWorldsSteppedInTurnEachGiveWhatTheyGiveAlone) {
    const Session a_session = fixed_session(), b_session = other_session();
    const uint64_t a_alone = run_alone(a_session), b_alone = run_alone(b_session);
    ASSERT_NE(a_alone, b_alone);
    SessionRun a(a_session), b(b_session);
    ASSERT_NE(a.world, nullptr);
    ASSERT_NE(b.world, nullptr);
    while (!a.done() || !b.done()) {
        if (!a.done()) a.frame();
        if (!b.done()) b.frame();
    }
    EXPECT_EQ(a.hash(), a_alone);
    EXPECT_EQ(b.hash(), b_alone);
}

}  // namespace
