/*
 * Start-up and release calls without effect: graphics_create returns 1, both loaders 0.
 */
#include "gfx/context.h"

int graphics_create() { return 1; }
void graphics_release() {}
int font_create(int, int) { return 0; }
void font_release() {}
int box_model_load(const char*, int) { return 0; }
void box_models_release() {}
void terrain_release(int) {}
