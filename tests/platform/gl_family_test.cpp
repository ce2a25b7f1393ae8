// The GL family's shared pieces (platform/glcommon): each state value against the GL enum it must
// become (the numbers GL and GLES define), the depth remap's end points, the read-back flip,
// texture stage 0 as the OpenGL and WebGL devices draw it, and the text layout both their fonts
// use.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/glcommon/gl_maps.h"
#include "platform/glcommon/text_layout.h"

namespace {

// Shared by the blend, comparison and primitive tables: the state value passed in and the number
// expected back. The expected side is a literal, so the tables do not depend on constants of the
// header under test.
struct EnumCase {
    uint32_t value;
    uint32_t gl;
};

TEST(GlFamilyMaps, BlendFactorsAreGlsOwnAndSaturateIsASourceFactorWhereAsked) {
    // Values 1 to 11 each have their own factor. Everything else tried here, 12, 13, 0 and 99,
    // must fall back to 0x0001 (GL_ONE) and not reach GL as an invalid enum.
    const EnumCase cases[] = {{1, 0x0000},  {2, 0x0001},  {3, 0x0300},  {4, 0x0301}, {5, 0x0302},
                              {6, 0x0303},  {7, 0x0304},  {8, 0x0305},  {9, 0x0306}, {10, 0x0307},
                              {11, 0x0308}, {12, 0x0001}, {13, 0x0001}, {0, 0x0001}, {99, 0x0001}};
    for (const EnumCase& k : cases) {
        EXPECT_EQ(glc_blend_factor(k.value, true), k.gl) << "factor " << k.value;
        // Only 11, the saturate factor, depends on the flag: 0x0308 with true, GL_ONE with false.
        // All other values must give the same result for both.
        EXPECT_EQ(glc_blend_factor(k.value, false), k.value == 11 ? 0x0001u : k.gl) << "factor " << k.value;
    }
}

TEST(GlFamilyMaps, ComparisonsFiltersPrimitivesAreGlsOwn) {
    // The eight comparisons run in GL's order, so value 1 is 0x0200 and 8 is 0x0207. Zero is not a
    // comparison and must become 0x0207 (GL_ALWAYS), which lets everything pass.
    const EnumCase compare[] = {{1, 0x0200}, {2, 0x0201}, {3, 0x0202}, {4, 0x0203}, {5, 0x0204},
                                {6, 0x0205}, {7, 0x0206}, {8, 0x0207}, {0, 0x0207}};
    for (const EnumCase& k : compare) EXPECT_EQ(glc_compare(k.value), k.gl) << "comparison " << k.value;

    // GL's mode 2 is the line loop, which has no counterpart in this table. The numbers therefore
    // jump from 1 to 3, and a plain offset from the state value would not do.
    const EnumCase primitives[] = {{GFX_PT_POINTLIST, 0},     {GFX_PT_LINELIST, 1},      {GFX_PT_LINESTRIP, 3},
                                   {GFX_PT_TRIANGLELIST, 4}, {GFX_PT_TRIANGLESTRIP, 5}, {GFX_PT_TRIANGLEFAN, 6}};
    for (const EnumCase& k : primitives) EXPECT_EQ(glc_primitive_mode(k.value), k.gl) << "primitive " << k.value;

    struct FilterCase {
        uint32_t min, mip, gl;
    };
    // Without mips the result is 0x2600 (nearest) or 0x2601 (linear). With mips it is 0x2700, plus
    // 1 for a linear min filter, plus 2 for linear mips: linear min with point mips gives 0x2701.
    // A min filter of none counts as point.
    const FilterCase filters[] = {
        {GFX_TEXF_POINT, GFX_TEXF_NONE, 0x2600},   {GFX_TEXF_LINEAR, GFX_TEXF_NONE, 0x2601},
        {GFX_TEXF_POINT, GFX_TEXF_POINT, 0x2700},  {GFX_TEXF_LINEAR, GFX_TEXF_POINT, 0x2701},
        {GFX_TEXF_POINT, GFX_TEXF_LINEAR, 0x2702}, {GFX_TEXF_LINEAR, GFX_TEXF_LINEAR, 0x2703},
        {GFX_TEXF_NONE, GFX_TEXF_NONE, 0x2600},    {GFX_TEXF_LINEAR, 3, 0x2701},  // anisotropic mips: nearest
    };
    for (const FilterCase& k : filters) {
        EXPECT_EQ(glc_min_filter(k.min, k.mip), k.gl) << "min " << k.min << " mip " << k.mip;
    }
    EXPECT_EQ(glc_mag_filter(GFX_TEXF_LINEAR), 0x2601u);
    EXPECT_EQ(glc_mag_filter(GFX_TEXF_POINT), 0x2600u);
}

// Clockwise faces are the front on every device: culling counter-clockwise ones (the default)
// keeps GL_CW as the front, culling clockwise ones makes GL_CCW the front.
TEST(GlFamilyMaps, CullModesKeepClockwiseFacesTheFront) {
    // With culling off only the switch is checked; front_face is left open because it has no
    // effect on what is culled.
    EXPECT_FALSE(glc_cull(GFX_CULL_NONE).enabled);
    EXPECT_TRUE(glc_cull(GFX_CULL_CCW).enabled);
    EXPECT_EQ(glc_cull(GFX_CULL_CCW).front_face, 0x0900u);
    EXPECT_TRUE(glc_cull(GFX_CULL_CW).enabled);
    EXPECT_EQ(glc_cull(GFX_CULL_CW).front_face, 0x0901u);
}

// After the remap a point on the near plane lands at clip depth -1 and one on the far plane at
// +1, with x, y and w as the projection left them.
TEST(GlFamilyMaps, DepthRemapPutsTheNearPlaneAtMinusOneAndTheFarPlaneAtOne) {
    const float zn = 0.5f, zf = 200.0f;
    GfxMatrix p;
    matrix_perspective_fov_lh(&p, 0.8f, 4.0f / 3.0f, zn, zf);
    const GfxMatrix before = p;
    glc_depth_to_minus_one_one(p);
    struct Case {
        float z, ndc;
    };
    for (const Case k : {Case{zn, -1.0f}, Case{zf, 1.0f}}) {
        // x and y grow with z, so both points lie on one ray through the eye and project to the
        // same x and y; only the depth differs between the two cases.
        const GfxVector v = {0.3f * k.z, -0.2f * k.z, k.z};
        const GfxVector c = vector_transform_coord(v, p);
        const GfxVector c0 = vector_transform_coord(v, before);
        EXPECT_NEAR(c.z, k.ndc, 1e-5f) << "z " << k.z;
        // The untouched matrix is checked at the same points, so a wrong projection is not
        // mistaken for a wrong remap. The near plane gives (-1 + 1) / 2 = 0 and the far plane (1 +
        // 1) / 2 = 1.
        EXPECT_NEAR(c0.z, (k.ndc + 1.0f) / 2.0f, 1e-5f) << "z " << k.z;  // the device's own 0..1
        EXPECT_FLOAT_EQ(c.x, c0.x);
        EXPECT_FLOAT_EQ(c.y, c0.y);
    }
    // Columns 0, 1 and 3 produce x, y and w, and must be bit for bit what they were. Column 2
    // produces z and is the only one the remap may change, so it is not compared here.
    for (int r = 0; r < 4; r++) {
        EXPECT_EQ(p.m[r * 4 + 0], before.m[r * 4 + 0]);
        EXPECT_EQ(p.m[r * 4 + 1], before.m[r * 4 + 1]);
        EXPECT_EQ(p.m[r * 4 + 3], before.m[r * 4 + 3]);
    }
}

// Rows come back top first whatever the height (an odd one keeps its middle row), every pixel
// opaque, the colours untouched.
TEST(GlFamilyMaps, ReadBackFlipsTheRowsAndMakesThePictureOpaque) {
    for (uint32_t height : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(testing::Message() << "height " << height);
        const uint32_t width = 2;
        std::vector<uint8_t> rgba(width * height * 4);
        for (uint32_t y = 0; y < height; y++)
            for (uint32_t x = 0; x < width; x++) {
                // Red records the row and green the column, so each pixel tells where it came from
                // after the flip. Alpha is at most 30 here, so a 255 afterwards can only have been
                // written by the call.
                uint8_t* p = &rgba[(y * width + x) * 4];
                p[0] = static_cast<uint8_t>(y);
                p[1] = static_cast<uint8_t>(x);
                p[2] = 7;
                p[3] = static_cast<uint8_t>(10 * y);
            }
        glc_flip_rows_opaque(rgba.data(), width, height);
        for (uint32_t y = 0; y < height; y++)
            for (uint32_t x = 0; x < width; x++) {
                const uint8_t* p = &rgba[(y * width + x) * 4];
                // With height 4, row 0 must now hold red 3. With height 3, row 1 keeps red 1, yet
                // its alpha must still become 255 although the row does not move.
                EXPECT_EQ(p[0], height - 1 - y);
                EXPECT_EQ(p[1], x);
                EXPECT_EQ(p[2], 7);
                EXPECT_EQ(p[3], 255);
            }
    }
}

struct StageCase {
    const char* name;
    uint32_t colour_op, colour_arg1, colour_arg2, alpha_op, alpha_arg1, alpha_arg2;
    bool bound;
    bool textured;
    GlcStageHalf colour, alpha;
};

TEST(GlFamilyStage, StageZeroIsDrawnFromItsOperationsAndArguments) {
    const uint32_t T = GFX_TA_TEXTURE, D = GFX_TA_DIFFUSE, C = GFX_TA_CURRENT;
    const uint32_t COMPLEMENT = 0x10;  // a modifier bit above the source
    // textured follows the colour half: when the diffuse colour is selected it is false even
    // though the alpha half selects the texture. Without a bound texture it is false too, but the
    // halves keep their operations. The two flags say whether each argument names the texture,
    // even for an operation that ignores that argument.
    const StageCase cases[] = {
        {"the default stage", GFX_TOP_MODULATE, T, C, GFX_TOP_SELECTARG1, T, C, true, true,
         {GLC_STAGE_PRODUCT, true, false}, {GLC_STAGE_ARG1, true, false}},
        {"no texture bound", GFX_TOP_MODULATE, T, C, GFX_TOP_SELECTARG1, T, C, false, false,
         {GLC_STAGE_PRODUCT, true, false}, {GLC_STAGE_ARG1, true, false}},
        {"a disabled stage", GFX_TOP_DISABLE, T, C, GFX_TOP_DISABLE, T, C, true, false,
         {GLC_STAGE_DIFFUSE, true, false}, {GLC_STAGE_DIFFUSE, true, false}},
        {"the diffuse colour selected", GFX_TOP_SELECTARG2, T, D, GFX_TOP_SELECTARG1, T, C, true, false,
         {GLC_STAGE_ARG2, true, false}, {GLC_STAGE_ARG1, true, false}},
        {"the texture selected as argument 2", GFX_TOP_SELECTARG2, D, T, GFX_TOP_SELECTARG2, D, T, true, true,
         {GLC_STAGE_ARG2, false, true}, {GLC_STAGE_ARG2, false, true}},
        {"the texture with a modifier is still the texture", GFX_TOP_SELECTARG2, D, T | COMPLEMENT,
         GFX_TOP_MODULATE, T | COMPLEMENT, D, true, true, {GLC_STAGE_ARG2, false, true},
         {GLC_STAGE_PRODUCT, true, false}},
        {"operations not drawn modulate", 7, T, D, 24, D, T, true, true, {GLC_STAGE_PRODUCT, true, false},
         {GLC_STAGE_PRODUCT, false, true}},
    };
    for (const StageCase& k : cases) {
        SCOPED_TRACE(k.name);
        // Indexed by the GFX_TSS_ values, so it must stay longer than the largest one used; the
        // entries not set below are zero.
        uint32_t st[32] = {};
        st[GFX_TSS_COLOROP] = k.colour_op;
        st[GFX_TSS_COLORARG1] = k.colour_arg1;
        st[GFX_TSS_COLORARG2] = k.colour_arg2;
        st[GFX_TSS_ALPHAOP] = k.alpha_op;
        st[GFX_TSS_ALPHAARG1] = k.alpha_arg1;
        st[GFX_TSS_ALPHAARG2] = k.alpha_arg2;
        const GlcStage s = glc_stage(st, k.bound);
        EXPECT_EQ(s.textured, k.textured);
        EXPECT_EQ(s.colour.op, k.colour.op);
        EXPECT_EQ(s.colour.arg1_texture, k.colour.arg1_texture);
        EXPECT_EQ(s.colour.arg2_texture, k.colour.arg2_texture);
        EXPECT_EQ(s.alpha.op, k.alpha.op);
        EXPECT_EQ(s.alpha.arg1_texture, k.alpha.arg1_texture);
        EXPECT_EQ(s.alpha.arg2_texture, k.alpha.arg2_texture);
    }
}

// A face of three glyphs in a 64 x 32 atlas: 'A' with ink, the space without, '?' with ink.
GlcTextFace test_face() {
    GlcTextFace face{};
    face.atlas_width = 64;
    face.atlas_height = 32;
    face.ascent = 12;
    // Every character starts with no ink and an advance of 10, so the space moves the pen without
    // giving a quad.
    for (GlcGlyph& g : face.glyphs) g = GlcGlyph{0, 0, 0, 0, 0, 0, 10};
    // In order: atlas x and y, width and height, offset right of the pen, height above the
    // baseline, advance.
    face.glyphs['A' - GLC_FIRST_CHAR] = GlcGlyph{2, 4, 8, 12, 1, 11, 10};
    face.glyphs['?' - GLC_FIRST_CHAR] = GlcGlyph{20, 4, 6, 12, 2, 12, 10};
    return face;
}

// Collects the quads in the order the layout emits them. A count of -1 lays out the text up to its
// terminator.
std::vector<GlcQuad> lay_out(const char* text, int32_t count, GfxRect rect, uint32_t format) {
    std::vector<GlcQuad> quads;
    glc_layout_text(test_face(), text, count, rect, format, [&](const GlcQuad& q) { quads.push_back(q); });
    return quads;
}

TEST(GlFamilyText, QuadsSitOnTheBaselineWithTheGlyphsOffsetsAndAtlasCoordinates) {
    const std::vector<GlcQuad> q = lay_out("A A", -1, GfxRect{100, 50, 800, 600}, 0);
    ASSERT_EQ(q.size(), 2u);  // the space has no ink but advances
    // Baseline at 50 + 12; the glyph's bitmap starts 1 right of the pen and 11 above it.
    EXPECT_EQ(q[0].x0, 101.0f);
    EXPECT_EQ(q[0].y0, 51.0f);
    EXPECT_EQ(q[0].x1, 109.0f);
    EXPECT_EQ(q[0].y1, 63.0f);
    // The texels 2 to 10 across and 4 to 16 down are divided by the atlas size. Both sides are
    // powers of two, so the fractions are exact and can be compared for equality.
    EXPECT_EQ(q[0].u0, 2.0f / 64.0f);
    EXPECT_EQ(q[0].v0, 4.0f / 32.0f);
    EXPECT_EQ(q[0].u1, 10.0f / 64.0f);
    EXPECT_EQ(q[0].v1, 16.0f / 32.0f);
    // The pen is at 100 + 2 * 10 = 120, and the glyph's own offset adds 1.
    EXPECT_EQ(q[1].x0, 121.0f);  // two advances on
}

TEST(GlFamilyText, TextStopsBeforeTheFirstCharacterPastTheRightEdgeUnlessNotClipped) {
    struct Case {
        const char* name;
        int32_t count;
        int32_t right;
        uint32_t format;
        size_t quads;
    };
    // The advance is measured, not the ink. The third glyph's ink ends at 120 + 1 + 8 = 129, but
    // its advance ends at 130, so it fits an edge at 130 and is dropped at 129. With the edge at
    // 105 even the first would be dropped, were it not for the flag.
    const Case cases[] = {
        {"all fit", -1, 130, 0, 3},
        {"the third ends one past the edge", -1, 129, 0, 2},
        {"not clipped", -1, 105, GFX_DT_NOCLIP, 3},
        {"a count shorter than the text", 2, 800, 0, 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(lay_out("AAA", k.count, GfxRect{100, 0, k.right, 600}, k.format).size(), k.quads);
    }
}

TEST(GlFamilyText, CharactersOutsideTheAtlasAreDrawnAsQuestionMarks) {
    // The last byte, 0xe9, is negative where char is signed, so it must be caught before it is
    // used as an index into the glyphs.
    const char text[] = {'\x7f', '\x01', '\xe9', '\0'};
    const std::vector<GlcQuad> q = lay_out(text, -1, GfxRect{0, 0, 800, 600}, 0);
    ASSERT_EQ(q.size(), 3u);
    for (const GlcQuad& quad : q) EXPECT_EQ(quad.u0, 20.0f / 64.0f);
    // The substitutes advance like the question mark: the third pen is at 20, and the glyph's
    // offset of 2 puts its quad at 22.
    EXPECT_EQ(q[2].x0, 22.0f);
}

}  // namespace
