/*
 * The shadow cast does nothing: the box passed in is ignored.
 */
#include "gfx/shadow.h"

void cast_box_shadow(const Box&) {}
