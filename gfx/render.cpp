#include "gfx/context.h"

void render_frame() {}
