#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "play/particles.h"
#include "tests/support/test_world.h"

namespace {

const Vec3 UP = {0.0f, 1.0f, 0.0f};

// A plain particle: no motion, no steps, no delay, lying flat.
void spawn_plain(int life, int alpha = 200, int alpha_step = 0, int delay = 0, float size_step = 0.0f) {
    particle_spawn(world(), {1.0f, 2.0f, 3.0f}, nullptr, UP, 0.0f, 0.5f, size_step, alpha, alpha_step, 1, life, delay);
}

int live_count() {
    int n = 0;
    for (const Particle& p : world().particles.slots) n += p.life != 0;
    return n;
}

class Particles : public ::testing::Test {
protected:
    void SetUp() override {
        fresh_world();
        // Garbage everywhere but life, to show that clear frees by life alone.
        std::memset(world().particles.slots, 0x5A, sizeof world().particles.slots);
        particles_clear(world());
    }
};

TEST_F(Particles, ClearFreesEverySlotAndSpawnsTakeTheLowestFreeOne) {
    EXPECT_EQ(live_count(), 0);
    spawn_plain(1);
    spawn_plain(7);
    spawn_plain(1);
    spawn_plain(5);
    EXPECT_EQ(world().particles.slots[0].life, 1);
    EXPECT_EQ(world().particles.slots[1].life, 7);
    EXPECT_EQ(live_count(), 4);

    // Slots freed in the middle are the next ones taken, lowest first, then the end.
    particles_update(world());
    EXPECT_EQ(live_count(), 2);
    spawn_plain(9);
    spawn_plain(8);
    spawn_plain(3);
    EXPECT_EQ(world().particles.slots[0].life, 9);
    EXPECT_EQ(world().particles.slots[2].life, 8);
    EXPECT_EQ(world().particles.slots[4].life, 3);
    EXPECT_EQ(world().particles.slots[1].life, 6);
}

TEST_F(Particles, FullTableDropsTheSpawnAndChangesNothing) {
    for (int i = 0; i < PARTICLE_CAPACITY; i++) spawn_plain(i + 1);
    Particle before[PARTICLE_CAPACITY];
    std::memcpy(before, world().particles.slots, sizeof before);
    particle_spawn(world(), {9.0f, 9.0f, 9.0f}, nullptr, UP, 0.0f, 3.0f, 0.0f, 10, 0, 0, 100, 0);
    EXPECT_EQ(std::memcmp(before, world().particles.slots, sizeof before), 0);
}

TEST_F(Particles, StoredFieldsAreNarrowedToTheirWidths) {
    Vec3 vel = {0.5f, -0.25f, 0.0f};
    particle_spawn(world(), {0, 0, 0}, &vel, UP, 0.0f, 1.0f, 0.1f, 0x1FF, 0x180, 0x102, 0x10005, 0x20003);
    const Particle& p = world().particles.slots[0];
    EXPECT_EQ(p.alpha, 0xFF);
    EXPECT_EQ(p.alpha_step, -128);
    EXPECT_EQ(p.texture, 2);
    EXPECT_EQ(p.life, 5);
    EXPECT_EQ(p.delay, 3);
    EXPECT_EQ(p.velocity.x, 0.5f);
    EXPECT_EQ(p.velocity.y, -0.25f);
}

// The update walks the slots up to the highest one that may be live: a particle above slots
// that have expired, or one spawned after the table emptied, must go on ageing like the rest.
TEST_F(Particles, ParticlesAboveExpiredSlotsKeepAgeing) {
    spawn_plain(1);
    spawn_plain(2);
    spawn_plain(4);  // slot 2
    particles_update(world());
    particles_update(world());
    ASSERT_EQ(live_count(), 1);
    EXPECT_EQ(world().particles.slots[2].life, 2);
    spawn_plain(1);  // slot 0, below the survivor
    particles_update(world());
    EXPECT_EQ(world().particles.slots[0].life, 0);
    EXPECT_EQ(world().particles.slots[2].life, 1);
    particles_update(world());
    ASSERT_EQ(live_count(), 0);
    // Emptied, then filled past where it reached before.
    for (int i = 0; i < 5; i++) spawn_plain(3);
    particles_update(world());
    for (int i = 0; i < 5; i++) EXPECT_EQ(world().particles.slots[i].life, 2) << "slot " << i;
    // A slot written directly (as a state load does), then its end taken from the lives.
    world().particles.slots[4000] = world().particles.slots[0];
    world().particles.end_maybe_live = particles_live_end(world().particles);
    EXPECT_EQ(world().particles.end_maybe_live, 4001);
    particles_update(world());
    EXPECT_EQ(world().particles.slots[4000].life, 1);
    EXPECT_EQ(world().particles.first_maybe_free, 5);
}

TEST_F(Particles, LifeOneSurvivesNoUpdate) {
    spawn_plain(1);
    particles_update(world());
    EXPECT_EQ(world().particles.slots[0].life, 0);
}

TEST_F(Particles, EndlessLifeEndsWhenAlphaWouldReachZero) {
    spawn_plain(-1, 100, -10);
    for (int i = 1; i <= 9; i++) {
        particles_update(world());
        ASSERT_EQ(world().particles.slots[0].life, -1) << "update " << i;
        EXPECT_EQ(world().particles.slots[0].alpha, 100 - 10 * i);
    }
    particles_update(world());  // 10 - 10 = 0 is not above 0
    EXPECT_EQ(world().particles.slots[0].life, 0);
    EXPECT_EQ(world().particles.slots[0].alpha, 10);
}

TEST_F(Particles, DelayHoldsSizeAndAlphaButNotMotion) {
    Vec3 vel = {0.0f, 0.5f, 0.0f};
    particle_spawn(world(), {0, 0, 0}, &vel, UP, 0.0f, 1.0f, 0.25f, 100, -5, 1, 50, 3);
    for (int i = 1; i <= 3; i++) {
        particles_update(world());
        EXPECT_EQ(world().particles.slots[0].size, 1.0f);
        EXPECT_EQ(world().particles.slots[0].alpha, 100);
        EXPECT_EQ(world().particles.slots[0].position.y, 0.5f * static_cast<float>(i));
    }
    particles_update(world());
    EXPECT_EQ(world().particles.slots[0].size, 1.25f);
    EXPECT_EQ(world().particles.slots[0].alpha, 95);
    EXPECT_EQ(world().particles.slots[0].life, 46);
    EXPECT_EQ(world().particles.slots[0].position.y, 2.0f);
}

TEST(ParticleAxes, FollowTheNormal) {
    struct Case {
        Vec3 normal;
        float spin;
        Vec3 u, v;
    };
    const float q = 90.0f * 3.141592f / 180.0f;
    const Case cases[] = {
        {{0, 1, 0}, 0.0f, {0, 0, -1}, {-1, 0, 0}},
        {{0, 5, 0}, 0.0f, {0, 0, -1}, {-1, 0, 0}},   // length of the normal plays no part
        {{0, -1, 0}, 0.0f, {0, 0, 1}, {-1, 0, 0}},   // upside down: u flips, v turns the other way
        {{1, 0, 0}, 0.0f, {0, 0, -1}, {0, 1, 0}},
        {{0, 1, 0}, q, {-1, 0, 0}, {0, 0, 1}},       // spin turns the quad about the normal
        {{0, 0, 0}, 0.0f, {0, 0, 0}, {0, 0, 0}},     // no normal: a quad of no area
    };
    for (const Case& c : cases) {
        particles_clear(world());
        particle_spawn(world(), {0, 0, 0}, nullptr, c.normal, c.spin, 1.0f, 0.0f, 255, 0, 1, 1, 0);
        const Particle& p = world().particles.slots[0];
        SCOPED_TRACE(::testing::Message() << "normal " << c.normal.x << "," << c.normal.y << ","
                                          << c.normal.z << " spin " << c.spin);
        EXPECT_NEAR(p.axis_u.x, c.u.x, 1e-6f);
        EXPECT_NEAR(p.axis_u.y, c.u.y, 1e-6f);
        EXPECT_NEAR(p.axis_u.z, c.u.z, 1e-6f);
        EXPECT_NEAR(p.axis_v.x, c.v.x, 1e-6f);
        EXPECT_NEAR(p.axis_v.y, c.v.y, 1e-6f);
        EXPECT_NEAR(p.axis_v.z, c.v.z, 1e-6f);
    }
}

// Spawns remember the axes they turned, by the bits of normal and spin: a spawn whose normal
// or spin differs in any bit (a sign of zero, a last bit) gets its own axes, and every spawn
// gets, to the bit, what a table that remembers nothing gives. Many normals and spins, so that
// some share a place in the memory.
TEST(ParticleAxes, RememberedAxesAreTheTurnedOnes) {
    std::vector<std::pair<Vec3, float>> spawns;
    for (int k = 0; k < 200; k++) {
        const float a = 0.01f * static_cast<float>(k);
        spawns.push_back({{std::sin(a), 1.0f, std::cos(3.0f * a)}, 0.0f});  // normals alone differ
        spawns.push_back({{0.2f, 0.9f, 0.1f}, a});                           // spins alone differ
    }
    spawns.push_back({{0.0f, 1.0f, 0.0f}, 0.0f});
    spawns.push_back({{-0.0f, 1.0f, 0.0f}, 0.0f});
    spawns.push_back({{0.0f, -1.0f, 0.0f}, 0.0f});
    spawns.push_back({{0.3f, 0.8f, -0.5f}, 0.0f});
    spawns.push_back({{0.3f, 0.8f, std::nextafter(-0.5f, 0.0f)}, 0.0f});
    spawns.push_back({{0.3f, 0.8f, -0.5f}, 0.7f});
    spawns.push_back({{0.3f, 0.8f, -0.5f}, std::nextafter(0.7f, 1.0f)});
    auto axes_alone = [](Vec3 normal, float spin) {
        particles_clear(world());
        particle_spawn(world(), {0, 0, 0}, nullptr, normal, spin, 1.0f, 0.0f, 255, 0, 1, 1, 0);
        return world().particles.slots[0];
    };
    std::vector<Particle> alone;
    for (const auto& [normal, spin] : spawns) alone.push_back(axes_alone(normal, spin));
    particles_clear(world());
    for (int round = 0; round < 3; round++) {
        for (size_t k = 0; k < spawns.size(); k++) {
            const size_t at = round == 1 ? spawns.size() - 1 - k : k;  // the second round backwards
            particle_spawn(world(), {0, 0, 0}, nullptr, spawns[at].first, spawns[at].second, 1.0f, 0.0f, 255, 0, 1, 1, 0);
            particles_update(world());  // frees the slot again
            const Particle& p = world().particles.slots[0];
            ASSERT_EQ(std::memcmp(&p.axis_u, &alone[at].axis_u, sizeof(Vec3)), 0) << "round " << round << " spawn " << at;
            ASSERT_EQ(std::memcmp(&p.axis_v, &alone[at].axis_v, sizeof(Vec3)), 0) << "round " << round << " spawn " << at;
        }
    }
}

TEST(ParticleAxes, TiltedNormalGivesAnOrthonormalPairInItsPlane) {
    particles_clear(world());
    Vec3 n = {0.3f, 0.8f, -0.5f};
    particle_spawn(world(), {0, 0, 0}, nullptr, n, 0.7f, 1.0f, 0.0f, 255, 0, 1, 1, 0);
    const Particle& p = world().particles.slots[0];
    vec3_normalize(n);
    EXPECT_NEAR(vec3_dot(p.axis_u, n), 0.0f, 1e-5f);
    EXPECT_NEAR(vec3_dot(p.axis_v, n), 0.0f, 1e-5f);
    EXPECT_NEAR(vec3_dot(p.axis_u, p.axis_v), 0.0f, 1e-5f);
    EXPECT_NEAR(vec3_length(p.axis_u), 1.0f, 1e-5f);
    // v is u turned a quarter turn about n: u x v points along n in the cross product's sense.
    Vec3 w;
    vec3_cross(p.axis_u, p.axis_v, w);
    EXPECT_NEAR(vec3_dot(w, n), 1.0f, 1e-5f);
}

}  // namespace
