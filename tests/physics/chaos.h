// A random session the way a player would make one: boxes thrown from the player's box along
// random view directions, steering bits and lift held for a while, now and then a rebuild.
// Everything comes from one seeded generator, so a seed names a session exactly.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "tests/physics/physics_fixture.h"

namespace physics_test {

// Hills and valleys with a level plateau in the middle, over [-half, half]; n x n quads.
inline std::vector<TerrainTriangle> hilly_terrain(float half, int n) {
    return grid_terrain(-half, -half, half, half, n, [](float x, float z) {
        if (std::fabs(x) < 5.0f && std::fabs(z) < 5.0f) return 0.0f;
        return 2.5f * std::sin(0.31f * x) * std::cos(0.27f * z) + 0.08f * (x - z);
    });
}

class ChaosSession {
public:
    explicit ChaosSession(uint32_t seed) : rng_(seed) {}

    // Empties the pool and stands a new player's box somewhere over the terrain.
    void rebuild() {
        box_pool_clear(pool());
        player_ = box_create(pool(), uniform(-6, 6), uniform(1, 6), uniform(-6, 6),
                             static_cast<float>(rng_() % 360) * ANGLE_1, 0);
        box_rotate(pool(), player_, (rng_() % 2) ? -ANGLE_90 : 0.0f, 1);
    }

    // The player's input for one frame, then the step.
    void frame() {
        Box& player = pool().boxes[player_];
        if (hold_ == 0) {
            control_ = static_cast<uint16_t>(rng_() % 16);
            if (rng_() % 3 == 0) control_ = 0;
            lift_ = rng_() % 6 == 0;
            hold_ = 1 + static_cast<int>(rng_() % 25);
        }
        hold_--;
        player.control = control_;
        if (lift_) player.impulse.y += 0.1f;
        if (rng_() % 12 == 0) throw_box(player.centre);
        boxes_step(pool(), terrain(), step_frame, nullptr);
        step_frame++;
        if (rng_() % 4000 == 0) rebuild();
    }

private:
    float uniform(float lo, float hi) {
        return std::uniform_real_distribution<float>(lo, hi)(rng_);
    }

    // As the right button does: 1.5 ahead along the view and 0.8 up, launched along it.
    void throw_box(Vec3 c) {
        const float yaw = uniform(-3.14f, 3.14f);
        const float pitch = uniform(-0.9f, 0.6f);
        const Vec3 d{std::cos(pitch) * std::sin(yaw), std::sin(pitch),
                     std::cos(pitch) * std::cos(yaw)};
        // Sometimes from elsewhere, so the whole terrain and its edges see boxes.
        if (rng_() % 4 == 0) c = {uniform(-20, 20), uniform(0, 8), uniform(-20, 20)};
        const float heading = static_cast<float>(rng_() % 360) * ANGLE_1;
        const int i = box_create(pool(), c.x + 1.5f * d.x, c.y + 1.5f * d.y + 0.8f, c.z + 1.5f * d.z,
                                 heading, 0);
        if (i < 0) return;
        pool().boxes[i].impulse = {0.8f * d.x, 0.8f * d.y + 0.5f, 0.8f * d.z};
    }

    std::mt19937 rng_;
    int player_ = 0;
    uint16_t control_ = 0;
    bool lift_ = false;
    int hold_ = 0;
};

}  // namespace physics_test
