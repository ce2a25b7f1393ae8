// The prepared scenes and the player's box.
// Writer of player_box: build_scene_layout only.
#pragma once

#include <cstdint>

extern int32_t player_box;

// 0 builds layout 0 (the chain), 2 the crowd (the player's box of layout 0 and every other
// slot of the pool filled with boxes dropped in layers onto the plateau around it, headings
// from rand()); any other value builds layout 1 (the pins).
void build_scene_layout(int layout);
