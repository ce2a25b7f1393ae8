#include "play/layouts.h"

#include <algorithm>
#include <cstdlib>

#include "core/random.h"
#include "physics/box.h"
#include "play/controls.h"
#include "play/world.h"

namespace {

// Layout angles are given in degrees.
constexpr float deg(float d) { return degrees_to_radians(d); }

// One box of a layout: dropped at its centre with a heading, then turned once about one of its
// own axes so that it stands (axis_select 1: axis_side, 0: axis_front).
struct LayoutRow {
    float x, y, z;
    float heading;
    float angle;
    int32_t axis_select;
};

constexpr int32_t SIDE = 1;
constexpr int32_t FRONT = 0;

// The chain: eleven boxes standing upright with their thin side along the chain, straight along
// +z and then turning toward +x; the player's box stands about 4 units before it.
constexpr LayoutRow LAYOUT_CHAIN[] = {
    {8.0f, 10.0f, -24.0f, deg(-165.0f), deg(-90.0f), SIDE},  // player
    {7.0f, 10.0f, -20.0f, deg(-180.0f), deg(-90.0f), SIDE},
    {7.0f, 10.0f, -19.0f, deg(-180.0f), deg(-90.0f), SIDE},
    {7.0f, 10.0f, -18.0f, deg(-180.0f), deg(-90.0f), SIDE},
    {7.0f, 10.0f, -17.0f, deg(-180.0f), deg(-90.0f), SIDE},
    {7.2f, 10.0f, -16.2f, deg(-150.0f), deg(-90.0f), SIDE},
    {8.0f, 10.0f, -15.6f, deg(-120.0f), deg(-90.0f), SIDE},
    {8.8f, 10.0f, -15.4f, deg(-90.0f), deg(-90.0f), SIDE},
    {9.8f, 10.0f, -15.4f, deg(-90.0f), deg(-90.0f), SIDE},
    {10.8f, 10.0f, -15.4f, 0.0f, deg(90.0f), FRONT},
    {11.8f, 10.0f, -15.4f, 0.0f, deg(90.0f), FRONT},
    {12.8f, 10.0f, -15.4f, deg(90.0f), deg(90.0f), SIDE},
};
constexpr float LAYOUT_CHAIN_YAW = deg(-15.0f);

// The pins: ten boxes on end in rows of 1, 2, 3 and 4, apex toward the player's box, which
// stands 6.7 units before the apex.
constexpr LayoutRow LAYOUT_PINS[] = {
    {-14.0f, 21.0f, 24.0f, deg(180.0f), deg(-90.0f), SIDE},  // player
    {-14.0f, 21.0f, 17.3f, 0.0f, deg(-90.0f), SIDE},
    {-13.4f, 21.0f, 16.2f, 0.0f, deg(-90.0f), SIDE},
    {-14.6f, 21.0f, 16.2f, 0.0f, deg(-90.0f), SIDE},
    {-14.0f, 21.0f, 15.1f, 0.0f, deg(-90.0f), SIDE},
    {-15.2f, 21.0f, 15.1f, 0.0f, deg(-90.0f), SIDE},
    {-12.8f, 21.0f, 15.1f, 0.0f, deg(-90.0f), SIDE},
    {-12.2f, 21.0f, 14.0f, 0.0f, deg(-90.0f), SIDE},
    {-13.4f, 21.0f, 14.0f, 0.0f, deg(-90.0f), SIDE},
    {-14.6f, 21.0f, 14.0f, 0.0f, deg(-90.0f), SIDE},
    {-15.8f, 21.0f, 14.0f, 0.0f, deg(-90.0f), SIDE},
};
constexpr float LAYOUT_PINS_YAW = deg(160.0f);

constexpr float LAYOUT_PITCH = deg(-30.0f);  // -0.5235987, looking down on the player's box

// The crowd: layers of boxes lying flat on a grid over the level plateau of the chain (ground at
// y = 9.2 for 3.5 < x < 16.5, -27 < z < -11), 1.35 apart so that neighbours touch once their
// headings turn them; each layer 0.75 above the one below, the first as high as the chain's drop.
// Grid points within CROWD_CLEAR of the player's box are left free.
constexpr float CROWD_X0 = 4.6f, CROWD_Z0 = -26.0f;
constexpr int CROWD_COLUMNS = 9, CROWD_ROWS = 12;
constexpr float CROWD_SPACING = 1.35f;
constexpr float CROWD_Y0 = 10.0f, CROWD_LAYER = 0.75f;
constexpr float CROWD_CLEAR = 1.2f;

// The crowd's orbit: far enough out to see the plateau's boxes round the player's, which stands
// near the grid's corner nearest the camera, and steeper down than the chain's, so that the eye
// stands above the hills south of the plateau rather than inside them.
constexpr float CROWD_CAMERA_DISTANCE = 16.0f;
// Farther out for each layer of boxes above the first, so a tall crowd (a large pool) is seen
// from above rather than from inside its falling layers; never past the orbit's limit.
constexpr float CROWD_CAMERA_PER_LAYER = 1.2f;
constexpr float CROWD_CAMERA_YAW = LAYOUT_CHAIN_YAW;
constexpr float CROWD_CAMERA_PITCH = deg(-55.0f);

// The scene's camera, which the home key returns to: its angles and orbit distance.
void set_camera_home(World& world, float yaw, float pitch, float distance) {
    world.camera.yaw = yaw;
    world.camera.pitch = pitch;
    world.camera.roll = 0.0f;
    world.camera_distance = distance;
    world.camera_home = {yaw, pitch, distance};
}

void build_crowd(World& world) {
    BoxPool& pool = world.pool;
    const LayoutRow& p = LAYOUT_CHAIN[0];
    world.player_box = box_rotate(pool, box_create(pool, p.x, p.y, p.z, p.heading, 0), p.angle, p.axis_select);
    for (int layer = 0;; layer++) {
        for (int row = 0; row < CROWD_ROWS; row++) {
            for (int col = 0; col < CROWD_COLUMNS; col++) {
                const float x = CROWD_X0 + CROWD_SPACING * static_cast<float>(col);
                const float z = CROWD_Z0 + CROWD_SPACING * static_cast<float>(row);
                const float dx = x - p.x, dz = z - p.z;
                if (dx * dx + dz * dz < CROWD_CLEAR * CROWD_CLEAR) continue;
                const float heading = deg(static_cast<float>(random_draw(world.random) % 360));
                if (box_create(pool, x, CROWD_Y0 + CROWD_LAYER * static_cast<float>(layer), z, heading, 0) < 0)
                    return;  // the pool is full
            }
        }
    }
}

}  // namespace

void build_scene_layout(World& world, int layout) {
    BoxPool& pool = world.pool;
    box_pool_clear(pool);  // thrown boxes go too

    if (layout == 2) {
        build_crowd(world);
        const int32_t layers = (pool.count - 1) / (CROWD_COLUMNS * CROWD_ROWS);  // above the first
        const float distance = std::min(CAMERA_DISTANCE_MAX,
                                        CROWD_CAMERA_DISTANCE + CROWD_CAMERA_PER_LAYER * static_cast<float>(layers));
        set_camera_home(world, CROWD_CAMERA_YAW, CROWD_CAMERA_PITCH, distance);
        return;
    }

    const LayoutRow* rows = layout == 0 ? LAYOUT_CHAIN : LAYOUT_PINS;
    const int count = layout == 0 ? static_cast<int>(sizeof LAYOUT_CHAIN / sizeof LAYOUT_CHAIN[0])
                                  : static_cast<int>(sizeof LAYOUT_PINS / sizeof LAYOUT_PINS[0]);
    for (int r = 0; r < count; r++) {
        const LayoutRow& row = rows[r];
        int32_t index = box_create(pool, row.x, row.y, row.z, row.heading, 0);
        index = box_rotate(pool, index, row.angle, row.axis_select);
        if (r == 0) world.player_box = index;
    }

    set_camera_home(world, layout == 0 ? LAYOUT_CHAIN_YAW : LAYOUT_PINS_YAW, LAYOUT_PITCH, CAMERA_DISTANCE);
}
