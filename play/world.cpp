#include "play/world.h"

#include <new>

void world_release(World& world) {
    box_pool_free(world.pool);
    terrain_release(world.terrain);
}

void WorldDelete::operator()(World* world) const {
    if (world == nullptr) return;
    world_release(*world);
    delete world;
}

WorldPtr world_create() {
    // Value-initialised: every table zero before the member defaults apply.
    return WorldPtr(new (std::nothrow) World());
}
