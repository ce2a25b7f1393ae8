// The prepared scenes and the player's box.
// Writer of the World's player_box: build_scene_layout only.
#pragma once

#include <cstdint>

struct World;

// 0 builds layout 0 (the chain), 2 the crowd (the player's box of layout 0 and every other
// slot of the pool filled with boxes dropped in layers onto the plateau around it, headings
// from rand(), drawn through core/random.h); any other value builds layout 1 (the pins).
// Clears the world's pool first (thrown boxes go too) and sets the camera's angles and orbit
// distance (CAMERA_DISTANCE; farther out for the crowd), which the home key returns to.
void build_scene_layout(World& world, int layout);
