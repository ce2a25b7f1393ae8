// Start-up and shut-down of the graphics half: the graphics system and its device with the
// fixed state, the two textures, the light and the material, the font and the box models, and
// their release. The only writer of the graphics context (gfx/context.h).
//
// Each returns as the device's family does: graphics_create 1 / 0 (the failure already shown
// with show_message); font_create and box_model_load the platform's result code (negative on
// failure, the slot stays empty).
#pragma once

int graphics_create();
void graphics_release();
int font_create(int slot, int height);
void font_release();
// The one material of terrain and boxes, set at start-up; highlighted adds the glow of a box
// held by the mouse (the scene pass sets it around that box and back after).
void set_scene_material(bool highlighted);
int box_model_load(const char* path, int slot);
void box_models_release();
