// The GL family's side of the device state (the OpenGL and WebGL devices): the enum each state
// value becomes, the depth remap for a device without a zero-to-one clip range, the read-back
// flip, and how texture stage 0 is drawn. For platform/gl and platform/webgl only.
//
// The GL numbers are the ones desktop GL and GLES 2 share; each device checks them against its
// own header (static_asserts beside its includes), so this header needs none.
#pragma once

#include <cstdint>

#include "platform/device/device.h"

// ---- GL enum values (the same in GL and GLES 2) ----
inline constexpr uint32_t GLC_ZERO = 0;
inline constexpr uint32_t GLC_ONE = 1;
inline constexpr uint32_t GLC_SRC_COLOR = 0x0300;
inline constexpr uint32_t GLC_ONE_MINUS_SRC_COLOR = 0x0301;
inline constexpr uint32_t GLC_SRC_ALPHA = 0x0302;
inline constexpr uint32_t GLC_ONE_MINUS_SRC_ALPHA = 0x0303;
inline constexpr uint32_t GLC_DST_ALPHA = 0x0304;
inline constexpr uint32_t GLC_ONE_MINUS_DST_ALPHA = 0x0305;
inline constexpr uint32_t GLC_DST_COLOR = 0x0306;
inline constexpr uint32_t GLC_ONE_MINUS_DST_COLOR = 0x0307;
inline constexpr uint32_t GLC_SRC_ALPHA_SATURATE = 0x0308;

inline constexpr uint32_t GLC_NEVER = 0x0200;
inline constexpr uint32_t GLC_LESS = 0x0201;
inline constexpr uint32_t GLC_EQUAL = 0x0202;
inline constexpr uint32_t GLC_LEQUAL = 0x0203;
inline constexpr uint32_t GLC_GREATER = 0x0204;
inline constexpr uint32_t GLC_NOTEQUAL = 0x0205;
inline constexpr uint32_t GLC_GEQUAL = 0x0206;
inline constexpr uint32_t GLC_ALWAYS = 0x0207;

inline constexpr uint32_t GLC_NEAREST = 0x2600;
inline constexpr uint32_t GLC_LINEAR = 0x2601;
inline constexpr uint32_t GLC_NEAREST_MIPMAP_NEAREST = 0x2700;
inline constexpr uint32_t GLC_LINEAR_MIPMAP_NEAREST = 0x2701;
inline constexpr uint32_t GLC_NEAREST_MIPMAP_LINEAR = 0x2702;
inline constexpr uint32_t GLC_LINEAR_MIPMAP_LINEAR = 0x2703;

inline constexpr uint32_t GLC_CW = 0x0900;
inline constexpr uint32_t GLC_CCW = 0x0901;

inline constexpr uint32_t GLC_POINTS = 0x0000;
inline constexpr uint32_t GLC_LINES = 0x0001;
inline constexpr uint32_t GLC_LINE_STRIP = 0x0003;
inline constexpr uint32_t GLC_TRIANGLES = 0x0004;
inline constexpr uint32_t GLC_TRIANGLE_STRIP = 0x0005;
inline constexpr uint32_t GLC_TRIANGLE_FAN = 0x0006;

// ---- state values to GL ----

// A blend factor (GFX_BLEND_*, 1..13). The two "both" factors (12, 13) and unknown ones give ONE.
// GLES 2 takes SRC_ALPHA_SATURATE as a source factor only: with saturate_allowed false it gives
// ONE instead.
uint32_t glc_blend_factor(uint32_t factor, bool saturate_allowed);
// A comparison (GFX_CMP_*, 1..8); unknown ones give ALWAYS.
uint32_t glc_compare(uint32_t comparison);
// The minification filter of the stage's min and mip filters (GFX_TEXF_*): POINT and unknown
// ones are nearest; a mip filter of NONE reads level 0 alone.
uint32_t glc_min_filter(uint32_t min_filter, uint32_t mip_filter);
uint32_t glc_mag_filter(uint32_t mag_filter);
// A primitive type (GFX_PT_*, 1..6) as the GL mode drawing it.
uint32_t glc_primitive_mode(uint32_t primitive_type);

// The cull mode (GFX_CULL_*). The device's front faces run clockwise on screen; GL culls its
// back faces (glCullFace(GL_BACK)), so culling counter-clockwise faces means calling clockwise
// the front, and the other way round.
struct GlcCull {
    bool enabled;
    uint32_t front_face;  // GLC_CW or GLC_CCW; meaningful while enabled
};
GlcCull glc_cull(uint32_t cull_mode);

// The device's projection maps depth to [0, w] in clip space (0 at the near plane); GL without
// a zero-to-one clip control clips to [-w, w]. z' = 2z - w on each row puts the one onto the
// other: near plane at -1, far plane at +1.
void glc_depth_to_minus_one_one(GfxMatrix& projection);

// GL reads the picture bottom row first; the device's picture goes top row first. Flips the rows
// in place and makes every pixel opaque: the back buffer has no alpha of its own (X8R8G8B8), so
// what blending left there is not part of the picture.
void glc_flip_rows_opaque(uint8_t* rgba, uint32_t width, uint32_t height);

// ---- texture stage 0 ----

// What one half (colour or alpha) of stage 0 outputs. The numbers are the ones the WebGL scene
// shader reads.
enum GlcStageOp : int {
    GLC_STAGE_DIFFUSE = 0,  // the diffuse value passes unchanged (a disabled half)
    GLC_STAGE_ARG1 = 1,
    GLC_STAGE_ARG2 = 2,
    GLC_STAGE_PRODUCT = 3,  // arg1 x arg2: modulate, and the operations not drawn
};

struct GlcStageHalf {
    GlcStageOp op;
    bool arg1_texture;  // the argument is the texture; otherwise the diffuse ("current") colour
    bool arg2_texture;
};

struct GlcStage {
    bool textured;  // a texture is bound and the stage reads it
    GlcStageHalf colour, alpha;
};

// Whether an argument (GFX_TA_*, modifier bits above the low four ignored) reads the texture.
// Stage 0 has no earlier stage: its "current" colour is the diffuse one.
bool glc_reads_texture(uint32_t argument);
// A disabled stage, or one whose colour only selects a non-texture argument 2, draws untextured.
bool glc_stage_uses_texture(const uint32_t* stage_state);
// Stage 0 from the mirror's stage states (indexed by GFX_TSS_*), with or without a bound texture.
GlcStage glc_stage(const uint32_t* stage_state, bool texture_bound);
