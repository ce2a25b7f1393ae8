#include "play/controls.h"

CameraState camera = {};
int32_t drag_last_x = 0;
int32_t drag_last_y = 0;

Vec3 view_direction() { return {0, 0, 1}; }
void player_control_update() {}
void throw_box() {}
void camera_orbit_update() {}
