// The box record's life outside the step: the pool made once at start-up, box creation at a
// centre with a heading, and the turn of a freshly created box about one of its own axes.

#include "physics/box.h"

#include "math/trig.h"
#include "physics/box_contacts.h"

#include <cmath>
#include <cstring>
#include <new>

const BoxShape box_shapes[BOX_SHAPE_COUNT] = {{1.0f, 1.2f, 0.5f, 0.6f, 0, 0}};
int32_t box_pool_create(BoxPool& pool, int32_t count) {
    // A second create must not strand the first array.
    box_pool_free(pool);
    if (count < 0) return 0;
    // One block: the boxes, then the cell index at its alignment. Zero-filled, padding
    // included, so two pools built alike compare equal byte for byte (and the index starts
    // built for no pool). Both are plain records, which the zeroed storage holds as it is.
    const size_t align = box_contact_index_alignment();
    const size_t boxes_bytes = (sizeof(Box) * static_cast<size_t>(count) + align - 1) / align * align;
    const size_t bytes = boxes_bytes + box_contact_index_bytes();
    void* block = ::operator new(bytes, std::nothrow);
    if (block == nullptr) return 0;
    std::memset(block, 0, bytes);
    pool.boxes = static_cast<Box*>(block);
    pool.count = count;
    pool.contact_index = reinterpret_cast<BoxContactIndex*>(static_cast<unsigned char*>(block) + boxes_bytes);
    box_pool_clear(pool);
    return 1;
}

void box_pool_free(BoxPool& pool) {
    // The block box_pool_create made, the cell index inside it.
    ::operator delete(pool.boxes);
    pool.boxes = nullptr;
    pool.count = 0;
    pool.contact_index = nullptr;
}

void box_pool_clear(BoxPool& pool) {
    for (int32_t i = 0; i < pool.count; i++) pool.boxes[i].in_use = 0;
}

int32_t box_cell_of(float coordinate) {
    float c = coordinate * 0.5f;
    // Converting a float outside the int range is undefined; a box that far away (or with a
    // non-finite centre) is out of everyone's reach anyway.
    if (!(c > -1.0e9f)) return c != c ? 0 : -1000000000;
    if (!(c < 1.0e9f)) return 1000000000;
    return static_cast<int32_t>(c);
}

int32_t box_create(BoxPool& pool, float x, float y, float z, float heading, int32_t shape) {
    if (pool.count < 1) return -1;
    if (shape < 0 || shape >= BOX_SHAPE_COUNT) return -1;
    // A box made of NaN or infinite corners would never move sensibly again.
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z) || !std::isfinite(heading))
        return -1;
    int32_t i = 0;
    while (i < pool.count && pool.boxes[i].in_use != 0) i++;
    if (i == pool.count) return -1;

    Box& b = pool.boxes[i];
    const BoxShape& sh = box_shapes[shape];
    b.centre = {x, y, z};
    float sin_heading, cos_heading;
    math_sincos(heading, sin_heading, cos_heading);
    b.axis_front = {sin_heading, 0.0f, cos_heading};
    b.axis_up = {0.0f, 1.0f, 0.0f};
    vec3_cross(b.axis_front, b.axis_up, b.axis_side);
    b.cell_x = box_cell_of(x);
    b.cell_z = box_cell_of(z);
    b.impulse = {0.0f, 0.0f, 0.0f};
    for (Vec3& v : b.corner_vel) v = {0.0f, 0.0f, 0.0f};

    const float half_w = sh.width * 0.5f;
    const float half_l = sh.length * 0.5f;
    const float half_h = sh.height * 0.5f;
    // Signs of the bottom corners 0..3 along axis_side and axis_front.
    static const float side_sign[4] = {1.0f, -1.0f, 1.0f, -1.0f};
    static const float front_sign[4] = {1.0f, 1.0f, -1.0f, -1.0f};
    for (int k = 0; k < 4; k++) {
        b.corner_pos[k] = b.centre + side_sign[k] * half_w * b.axis_side +
                          front_sign[k] * half_l * b.axis_front - half_h * b.axis_up;
        // Top corners: the bottom ones raised by the full height, not centre + half height.
        b.corner_pos[k + 4] = b.corner_pos[k];
        b.corner_pos[k + 4].y += sh.height;
    }
    for (int k = 0; k < 8; k++) b.corner_prev[k] = b.corner_pos[k];
    b.mean_vel = {0.0f, 0.0f, 0.0f};
    b.max_speed = 0.0f;
    b.in_use = 1;
    b.shape = shape;
    b.control = 0;
    return i;
}

int32_t box_rotate(BoxPool& pool, int32_t index, float angle, int32_t axis_select) {
    if (index < 0 || index >= pool.count) return index;
    Box& b = pool.boxes[index];
    const Vec3 axis = axis_select == 1 ? b.axis_side : b.axis_front;
    for (Vec3& p : b.corner_pos) {
        Vec3 offset = p - b.centre;
        rotate_about_axis(offset, axis, angle);
        p = offset + b.centre;
    }
    return index;
}
