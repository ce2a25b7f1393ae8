#include "play/layouts.h"

int32_t player_box = 0;

void build_scene_layout(int) {}
