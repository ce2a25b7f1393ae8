/*
 * Defines the one graphics context, zeroed so its pointers start null.
 */
#include "gfx/context.h"

GraphicsContext graphics = {};
