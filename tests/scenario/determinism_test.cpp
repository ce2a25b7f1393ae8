// The simulation's answer to a fixed session, held against a constant: every build (gcc and
// clang, optimised, debug and sanitized) must step the boxes to the same bits. Two runs agreeing
// in one build would not notice a compiler or a flag that changes the float operations.
//
// When a change is meant to alter what the simulation computes, change EXPECTED_HASH in the same
// commit and say why in its message.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/frame_clock.h"
#include "fixtures/world.h"
#include "platform/keys/keys.h"
#include "play/controls.h"
#include "tests/scenario/world_fixture.h"

namespace {

// Each C library has its own rand() sequence and its own last bits of the mathematics, so each
// platform's build has its own golden value: glibc (gcc and clang, every build type), the
// Windows C library (the mingw-w64 build, run under Wine and on Windows alike) and the browser's
// (the Emscripten build, run in Chromium).
#if defined(_WIN32)
constexpr uint64_t EXPECTED_HASH = 0x412e7aa9f6398c6eull;
#elif defined(__EMSCRIPTEN__)
constexpr uint64_t EXPECTED_HASH = 0xfbf1d59a031719d6ull;
#else
constexpr uint64_t EXPECTED_HASH = 0x46160866c09d4f5cull;
#endif

// FNV-1a, 64 bits.
uint64_t fnv1a(const std::vector<uint8_t>& bytes) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (uint8_t b : bytes) {
        h ^= b;
        h *= 0x100000001b3ull;
    }
    return h;
}

// 400 frames of layout 0 from a fixed seed: the chain settles, the player steers and lifts its
// box, throws three boxes at different headings, and drags the camera between them; then F2
// rebuilds the pins and a last throw goes into them.
uint64_t run_session() {
    WorldPtr world = world_start(0, 4242u);
    if (world == nullptr) return 0;
    auto hold = [&world](int key, int frames) {
        key_down(key);
        world_frames(*world, frames);
        key_up(key);
        world_frame(*world);
    };
    auto drag = [&world](int32_t dx, int32_t dy) {
        cursor_at(400, 300);
        key_down(VK_LBUTTON);
        world_frame(*world);
        cursor_at(400 + dx, 300 + dy);
        world_frames(*world, 2);
        key_up(VK_LBUTTON);
        world_frame(*world);
    };
    world_frames(*world, 60);
    hold(VK_DOWN, 12);
    hold(VK_NUMPAD0, 4);
    world_frames(*world, 30);
    for (int32_t turn : {-40, 25, 60}) {
        drag(turn, turn / 4);
        hold(VK_RBUTTON, 1);
        world_frames(*world, 25);
    }
    hold(VK_LEFT, 8);
    hold(VK_F2, 2);
    world_frames(*world, 40);
    hold(VK_RBUTTON, 1);
    while (world->frame_number < 400) world_frame(*world);

    std::vector<uint8_t> bytes = live_box_bytes(*world);
    const uint8_t* cam = reinterpret_cast<const uint8_t*>(&world->camera);
    bytes.insert(bytes.end(), cam, cam + sizeof world->camera);
    return fnv1a(bytes);
}

using Determinism = WorldTest;

TEST_F(Determinism, FixedSessionHashesToTheRecordedConstant) {
    const uint64_t hash = run_session();
    EXPECT_EQ(hash, EXPECTED_HASH) << std::hex << "session hash 0x" << hash;
}

}  // namespace
