#include "gfx/context.h"

void render_frame() {}
int save_screenshot(const char*) { return 0; }
