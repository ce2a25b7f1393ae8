// The GL family's maps (gl_maps.h) give GL's numbers without GL's header, so that they build
// once for desktop GL and WebGL. Each back end includes this after its own GL header: it fails
// to compile where a shared number is not that header's.
#pragma once

#include "platform/glcommon/gl_maps.h"

#ifndef GL_SRC_ALPHA
#error "include the back end's GL header before gl_numbers_check.h"
#endif

static_assert(GLC_SRC_ALPHA == GL_SRC_ALPHA && GLC_SRC_ALPHA_SATURATE == GL_SRC_ALPHA_SATURATE &&
              GLC_ONE_MINUS_DST_COLOR == GL_ONE_MINUS_DST_COLOR && GLC_ONE == GL_ONE && GLC_ZERO == GL_ZERO);
static_assert(GLC_NEVER == GL_NEVER && GLC_LEQUAL == GL_LEQUAL && GLC_ALWAYS == GL_ALWAYS);
static_assert(GLC_NEAREST == GL_NEAREST && GLC_LINEAR == GL_LINEAR &&
              GLC_NEAREST_MIPMAP_NEAREST == GL_NEAREST_MIPMAP_NEAREST &&
              GLC_LINEAR_MIPMAP_LINEAR == GL_LINEAR_MIPMAP_LINEAR);
static_assert(GLC_CW == GL_CW && GLC_CCW == GL_CCW);
static_assert(GLC_POINTS == GL_POINTS && GLC_LINE_STRIP == GL_LINE_STRIP && GLC_TRIANGLE_FAN == GL_TRIANGLE_FAN);
