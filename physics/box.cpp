#include "physics/box.h"

const BoxShape box_shapes[BOX_SHAPE_COUNT] = {{1.0f, 1.2f, 0.5f, 0.6f, 0, 0}};
BoxPool box_pool = {nullptr, 0};

int32_t box_pool_create(int32_t count) {
    box_pool.boxes = new Box[count]();
    box_pool.count = count;
    return 1;
}
void box_pool_free() {
    delete[] box_pool.boxes;
    box_pool.boxes = nullptr;
    box_pool.count = 0;
}
void box_pool_clear() {}
int32_t box_create(float, float, float, float, int32_t) { return -1; }
int32_t box_rotate(int32_t index, float, int32_t) { return index; }
