// The GL family's maps of the device state (see gl_maps.h).

#include "platform/glcommon/gl_maps.h"

#include <algorithm>
#include <cstddef>

// Stateless conversions from the device's numeric state to GL's: enum values are mapped by switch
// or comparison, while the matrix and pixel helpers rewrite the caller's data in place. No GL call
// is made, so no current context is needed. An unrecognised enum value falls through to a usable
// GL value and is not reported. Stage 0 is worked out in layers: glc_stage runs half_of on colour
// and on alpha, and both the halves and the textured flag rest on glc_reads_texture.
uint32_t glc_blend_factor(uint32_t factor, bool saturate_allowed) {
    switch (factor) {
        case 1: return GLC_ZERO;
        case 2: return GLC_ONE;
        case 3: return GLC_SRC_COLOR;
        case 4: return GLC_ONE_MINUS_SRC_COLOR;
        case 5: return GLC_SRC_ALPHA;
        case 6: return GLC_ONE_MINUS_SRC_ALPHA;
        case 7: return GLC_DST_ALPHA;
        case 8: return GLC_ONE_MINUS_DST_ALPHA;
        case 9: return GLC_DST_COLOR;
        case 10: return GLC_ONE_MINUS_DST_COLOR;
        case 11: return saturate_allowed ? GLC_SRC_ALPHA_SATURATE : GLC_ONE;
        default: return GLC_ONE;
    }
}

uint32_t glc_compare(uint32_t comparison) {
    switch (comparison) {
        case GFX_CMP_NEVER: return GLC_NEVER;
        case GFX_CMP_LESS: return GLC_LESS;
        case GFX_CMP_EQUAL: return GLC_EQUAL;
        case GFX_CMP_LESSEQUAL: return GLC_LEQUAL;
        case GFX_CMP_GREATER: return GLC_GREATER;
        case GFX_CMP_NOTEQUAL: return GLC_NOTEQUAL;
        case GFX_CMP_GREATEREQUAL: return GLC_GEQUAL;
        default: return GLC_ALWAYS;
    }
}

uint32_t glc_min_filter(uint32_t min_filter, uint32_t mip_filter) {
    const bool linear = min_filter == GFX_TEXF_LINEAR;
    if (mip_filter == GFX_TEXF_NONE) return linear ? GLC_LINEAR : GLC_NEAREST;
    // GL's names give the filter within a level first and the one between levels last: a POINT min
    // filter with a LINEAR mip filter is NEAREST_MIPMAP_LINEAR.
    if (mip_filter == GFX_TEXF_LINEAR) return linear ? GLC_LINEAR_MIPMAP_LINEAR : GLC_NEAREST_MIPMAP_LINEAR;
    return linear ? GLC_LINEAR_MIPMAP_NEAREST : GLC_NEAREST_MIPMAP_NEAREST;
}

uint32_t glc_mag_filter(uint32_t mag_filter) { return mag_filter == GFX_TEXF_LINEAR ? GLC_LINEAR : GLC_NEAREST; }

uint32_t glc_primitive_mode(uint32_t primitive_type) {
    switch (primitive_type) {
        case GFX_PT_POINTLIST: return GLC_POINTS;
        case GFX_PT_LINELIST: return GLC_LINES;
        case GFX_PT_LINESTRIP: return GLC_LINE_STRIP;
        case GFX_PT_TRIANGLELIST: return GLC_TRIANGLES;
        case GFX_PT_TRIANGLESTRIP: return GLC_TRIANGLE_STRIP;
        // GFX_PT_TRIANGLEFAN has no case of its own, so it shares this result with unknown types.
        default: return GLC_TRIANGLE_FAN;
    }
}

GlcCull glc_cull(uint32_t cull_mode) {
    if (cull_mode == GFX_CULL_NONE) return GlcCull{false, GLC_CW};
    // Any value but NONE and CW, unknown ones included, culls as counter-clockwise does.
    return GlcCull{true, cull_mode == GFX_CULL_CW ? GLC_CCW : GLC_CW};
}

void glc_depth_to_minus_one_one(GfxMatrix& p) {
    // Column 2 yields clip z and column 3 clip w. With w = 5, z = 0 becomes -5 and z = 5 stays 5.
    // A second call on the same matrix would remap it again.
    for (int r = 0; r < 4; r++) p.m[r * 4 + 2] = 2.0f * p.m[r * 4 + 2] - p.m[r * 4 + 3];
}

void glc_flip_rows_opaque(uint8_t* rgba, uint32_t width, uint32_t height) {
    const size_t row = static_cast<size_t>(width) * 4;
    // Stopping at half the height keeps rows from being swapped back. With 5 rows, 0 and 4 swap,
    // then 1 and 3, and row 2 stays.
    for (uint32_t y = 0; y < height / 2; y++) {
        std::swap_ranges(rgba + y * row, rgba + (y + 1) * row, rgba + (height - 1 - y) * row);
    }
    for (size_t i = 3; i < row * height; i += 4) rgba[i] = 255;
}

bool glc_reads_texture(uint32_t argument) { return (argument & 0xF) == GFX_TA_TEXTURE; }

// The alpha operation has no say here.
bool glc_stage_uses_texture(const uint32_t* st) {
    const uint32_t op = st[GFX_TSS_COLOROP];
    if (op == GFX_TOP_DISABLE) return false;
    if (op == GFX_TOP_SELECTARG2 && !glc_reads_texture(st[GFX_TSS_COLORARG2])) return false;
    return true;
}

namespace {

GlcStageHalf half_of(uint32_t op, uint32_t arg1, uint32_t arg2) {
    GlcStageOp kind;
    switch (op) {
        case GFX_TOP_DISABLE: kind = GLC_STAGE_DIFFUSE; break;
        case GFX_TOP_SELECTARG1: kind = GLC_STAGE_ARG1; break;
        case GFX_TOP_SELECTARG2: kind = GLC_STAGE_ARG2; break;
        default: kind = GLC_STAGE_PRODUCT; break;
    }
    // Both flags are filled in whatever the operation, so one can be true for an argument that
    // kind ignores.
    return GlcStageHalf{kind, glc_reads_texture(arg1), glc_reads_texture(arg2)};
}

}  // namespace

// texture_bound affects only the textured flag; a half can still name the texture when none is
// bound.
GlcStage glc_stage(const uint32_t* st, bool texture_bound) {
    return GlcStage{texture_bound && glc_stage_uses_texture(st),
                    half_of(st[GFX_TSS_COLOROP], st[GFX_TSS_COLORARG1], st[GFX_TSS_COLORARG2]),
                    half_of(st[GFX_TSS_ALPHAOP], st[GFX_TSS_ALPHAARG1], st[GFX_TSS_ALPHAARG2])};
}
