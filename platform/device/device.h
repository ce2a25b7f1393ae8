// The graphics device the drawing code talks to: a fixed-function device in the style of the
// Direct3D 8 family (graphics object, device with render and texture-stage states, one light and
// material, world / view / projection transforms, drawing of mesh subsets and of vertices from
// memory), a text font, and the left-handed row-vector matrix helpers.
//
// The device and font functions are one front-end shared by every implementation (plat_device:
// platform/device/device_front.cpp, with the back-end interface in device_backend.h). The
// front-end owns the argument checks, the state mirror and its default table, the live device,
// the release hooks and the lists of the textures and meshes that have GPU copies; it calls no
// back end by name. A back end applies state, makes and frees the copies it is asked for, draws,
// presents and reads back; it is chosen at link time (the program declares it):
//   plat_gfx_gl (platform/gl): OpenGL on the SDL shell's main window, text from FreeType glyph
//     atlases (platform/glyphs); the program on Linux.
//   plat_gfx_webgl (platform/webgl): WebGL 1 on the browser shell's canvas, the fixed-function
//     state in GLSL ES, text from glyph atlases made at build time; the program in the browser.
//   plat_gfx_d3d8 (platform/d3d8): Direct3D 8, loaded at run time, on the Win32 shell's window,
//     text from GDI; the program on Windows.
//   plat_gfx_rec (platform/rec): records every call, for unit tests (platform/rec/device_rec.h).
// The OpenGL and Direct3D 8 devices take their window from the shell contract
// (platform_window_handle in platform/shell/window.h), never from a shell's own header; the WebGL
// device finds the page's canvas by its selector. The OpenGL and WebGL back ends share their
// state maps, depth remap, read-back flip and text layout (platform/glcommon). The matrix
// helpers and the PNG writer are in plat_device as well.
//
// Results follow the family's convention: 0 (GFX_OK) or a positive value is success, a negative
// 32-bit code is a failure. Every object is released once through its release function; callers
// empty their reference afterwards.
//
// Refused calls: GFX_ERR_INVALID_CALL, with the device's state and picture unchanged, for a null
// device, object or record pointer where one is needed; a render state id of 256 or more, a
// texture stage of 8 or more or a stage state id of 32 or more; a value outside its enumeration
// (depth buffer kind 0..2, blend factor 1..13, cull mode 1..3, comparison 1..8, stage operation
// 1..26, filter 0..5); a light index of 8 or more or a light of no known type; a transform other
// than world, view or projection; a clear with rectangles missing, unknown flags or a depth
// outside 0..1; an unknown primitive type, or vertices drawn without a position in the vertex
// format or with a stride shorter than it; a read-back of another size than the back buffer; a
// reset or creation with a back buffer of no size or over 8192 pixels a side; a font height of 0
// or beyond +-512. Creating a second device while one lives answers GFX_ERR_NOT_AVAILABLE.
// States of stages 1..7 are accepted and not drawn (stage 0 is the only stage used).
//
// A device starts (and returns after a reset) in the family's documented default state: depth
// test on exactly when it has its own depth buffer (enable_auto_depth_stencil), depth writes on,
// depth function LESSEQUAL, cull counter-clockwise, blending off with ONE / ZERO, alpha test off
// with ALWAYS and reference 0, lighting on with no ambient and specular off; stage 0 colour =
// texture x current, alpha = the texture's alpha, point filtering without mip levels; identity
// transforms, no light, a zero material, no texture.
#pragma once

#include <cstdint>

struct Mesh;
struct Texture;

struct GfxSystem;  // the graphics object: the platform's graphics library on the main window
struct GfxDevice;  // the device: one drawing context with its back buffer and depth buffer
struct GfxFont;    // a rasterised font

// ---- result codes ----
inline constexpr int32_t GFX_OK = 0;
inline constexpr int32_t GFX_ERR_DEVICE_LOST = static_cast<int32_t>(0x88760868u);
inline constexpr int32_t GFX_ERR_DEVICE_NOT_RESET = static_cast<int32_t>(0x88760869u);
inline constexpr int32_t GFX_ERR_NOT_AVAILABLE = static_cast<int32_t>(0x8876086Au);
inline constexpr int32_t GFX_ERR_INVALID_CALL = static_cast<int32_t>(0x8876086Cu);
inline constexpr int32_t GFX_ERR_OUT_OF_MEMORY = static_cast<int32_t>(0x8007000Eu);
inline constexpr int32_t GFX_ERR_FAIL = static_cast<int32_t>(0x80004005u);

inline constexpr uint32_t GFX_SDK_VERSION = 220;

// ---- device creation ----
inline constexpr uint32_t GFX_DEVTYPE_HAL = 1;  // the machine's normal driver
inline constexpr uint32_t GFX_DEVTYPE_REF = 2;  // a forced software renderer
inline constexpr uint32_t GFX_CREATE_SOFTWARE_VERTEXPROCESSING = 0x20;
inline constexpr uint32_t GFX_CREATE_HARDWARE_VERTEXPROCESSING = 0x40;

// Pixel formats (the family's numbering).
inline constexpr uint32_t GFX_FMT_UNKNOWN = 0;
inline constexpr uint32_t GFX_FMT_A8R8G8B8 = 21;
inline constexpr uint32_t GFX_FMT_X8R8G8B8 = 22;
inline constexpr uint32_t GFX_FMT_R5G6B5 = 23;
inline constexpr uint32_t GFX_FMT_D16 = 80;

inline constexpr uint32_t GFX_MULTISAMPLE_NONE = 0;
inline constexpr uint32_t GFX_SWAPEFFECT_DISCARD = 1;
inline constexpr uint32_t GFX_SWAPEFFECT_FLIP = 2;
inline constexpr uint32_t GFX_SWAPEFFECT_COPY = 3;  // the back buffer survives a present

struct GfxDisplayMode {
    uint32_t width;
    uint32_t height;
    uint32_t refresh_rate;
    uint32_t format;
};

// The presentation parameters of the back buffer, passed to creation and again to a reset.
// device_window is the platform's window handle; null means the main window.
struct GfxPresentParams {
    uint32_t back_buffer_width;
    uint32_t back_buffer_height;
    uint32_t back_buffer_format;
    uint32_t back_buffer_count;
    uint32_t multi_sample_type;
    uint32_t swap_effect;
    void* device_window;
    int32_t windowed;
    int32_t enable_auto_depth_stencil;
    uint32_t auto_depth_stencil_format;
    uint32_t flags;
    uint32_t full_screen_refresh_rate_hz;
    uint32_t full_screen_presentation_interval;
};

// ---- render states (the family's numbering) and their values ----
inline constexpr uint32_t GFX_RS_ZENABLE = 7;
inline constexpr uint32_t GFX_RS_ZWRITEENABLE = 14;
inline constexpr uint32_t GFX_RS_ALPHATESTENABLE = 15;
inline constexpr uint32_t GFX_RS_SRCBLEND = 19;
inline constexpr uint32_t GFX_RS_DESTBLEND = 20;
inline constexpr uint32_t GFX_RS_CULLMODE = 22;
inline constexpr uint32_t GFX_RS_ZFUNC = 23;
inline constexpr uint32_t GFX_RS_ALPHAREF = 24;
inline constexpr uint32_t GFX_RS_ALPHAFUNC = 25;
inline constexpr uint32_t GFX_RS_ALPHABLENDENABLE = 27;
inline constexpr uint32_t GFX_RS_SPECULARENABLE = 29;
inline constexpr uint32_t GFX_RS_LIGHTING = 137;
inline constexpr uint32_t GFX_RS_AMBIENT = 139;

inline constexpr uint32_t GFX_ZB_FALSE = 0;
inline constexpr uint32_t GFX_ZB_TRUE = 1;
inline constexpr uint32_t GFX_CULL_NONE = 1;
inline constexpr uint32_t GFX_CULL_CW = 2;
inline constexpr uint32_t GFX_CULL_CCW = 3;
inline constexpr uint32_t GFX_BLEND_ZERO = 1;
inline constexpr uint32_t GFX_BLEND_ONE = 2;
inline constexpr uint32_t GFX_BLEND_SRCALPHA = 5;
inline constexpr uint32_t GFX_BLEND_INVSRCALPHA = 6;
inline constexpr uint32_t GFX_CMP_NEVER = 1;
inline constexpr uint32_t GFX_CMP_LESS = 2;
inline constexpr uint32_t GFX_CMP_EQUAL = 3;
inline constexpr uint32_t GFX_CMP_LESSEQUAL = 4;
inline constexpr uint32_t GFX_CMP_GREATER = 5;
inline constexpr uint32_t GFX_CMP_NOTEQUAL = 6;
inline constexpr uint32_t GFX_CMP_GREATEREQUAL = 7;
inline constexpr uint32_t GFX_CMP_ALWAYS = 8;

// ---- texture stage states (stage 0 is the only stage used) ----
inline constexpr uint32_t GFX_TSS_COLOROP = 1;
inline constexpr uint32_t GFX_TSS_COLORARG1 = 2;
inline constexpr uint32_t GFX_TSS_COLORARG2 = 3;
inline constexpr uint32_t GFX_TSS_ALPHAOP = 4;
inline constexpr uint32_t GFX_TSS_ALPHAARG1 = 5;
inline constexpr uint32_t GFX_TSS_ALPHAARG2 = 6;
inline constexpr uint32_t GFX_TSS_MAGFILTER = 16;
inline constexpr uint32_t GFX_TSS_MINFILTER = 17;
inline constexpr uint32_t GFX_TSS_MIPFILTER = 18;

inline constexpr uint32_t GFX_TOP_DISABLE = 1;
inline constexpr uint32_t GFX_TOP_SELECTARG1 = 2;
inline constexpr uint32_t GFX_TOP_SELECTARG2 = 3;
inline constexpr uint32_t GFX_TOP_MODULATE = 4;
inline constexpr uint32_t GFX_TA_DIFFUSE = 0;
inline constexpr uint32_t GFX_TA_CURRENT = 1;
inline constexpr uint32_t GFX_TA_TEXTURE = 2;
inline constexpr uint32_t GFX_TEXF_NONE = 0;
inline constexpr uint32_t GFX_TEXF_POINT = 1;
inline constexpr uint32_t GFX_TEXF_LINEAR = 2;

// ---- transforms, primitives, clear flags, vertex formats ----
inline constexpr uint32_t GFX_TS_VIEW = 2;
inline constexpr uint32_t GFX_TS_PROJECTION = 3;
inline constexpr uint32_t GFX_TS_WORLD = 256;

inline constexpr uint32_t GFX_PT_POINTLIST = 1;
inline constexpr uint32_t GFX_PT_LINELIST = 2;
inline constexpr uint32_t GFX_PT_LINESTRIP = 3;
inline constexpr uint32_t GFX_PT_TRIANGLELIST = 4;
inline constexpr uint32_t GFX_PT_TRIANGLESTRIP = 5;
inline constexpr uint32_t GFX_PT_TRIANGLEFAN = 6;

inline constexpr uint32_t GFX_CLEAR_TARGET = 1;
inline constexpr uint32_t GFX_CLEAR_ZBUFFER = 2;
inline constexpr uint32_t GFX_CLEAR_STENCIL = 4;

// Fixed-function vertex format bits. XYZ | DIFFUSE | TEX1 (0x142) is the 24-byte vertex
// x, y, z floats, colour ARGB 32-bit, u, v floats: the only format drawn from memory.
inline constexpr uint32_t GFX_FVF_XYZ = 0x002;
inline constexpr uint32_t GFX_FVF_NORMAL = 0x010;
inline constexpr uint32_t GFX_FVF_DIFFUSE = 0x040;
inline constexpr uint32_t GFX_FVF_TEX1 = 0x100;

// ---- lights and materials ----
struct GfxColour {
    float r, g, b, a;
};

struct GfxVector {
    float x, y, z;
};

inline constexpr uint32_t GFX_LIGHT_POINT = 1;
inline constexpr uint32_t GFX_LIGHT_SPOT = 2;
inline constexpr uint32_t GFX_LIGHT_DIRECTIONAL = 3;

struct GfxLight {
    uint32_t type;
    GfxColour diffuse;
    GfxColour specular;
    GfxColour ambient;
    GfxVector position;
    GfxVector direction;  // the direction the light travels
    float range, falloff, attenuation0, attenuation1, attenuation2, theta, phi;
};

struct GfxMaterial {
    GfxColour diffuse;
    GfxColour ambient;
    GfxColour specular;
    GfxColour emissive;
    float power;
};

// Rows of a 4 x 4 matrix for row vectors (v' = v * M), stored row by row: the translation is
// in m[12], m[13], m[14].
struct GfxMatrix {
    float m[16];
};

struct GfxRect {
    int32_t left, top, right, bottom;
};

// ---- the graphics object ----

// Opens the platform's graphics library on the main window; null when there is no video or no
// GL at all. sdk_version must be GFX_SDK_VERSION.
GfxSystem* graphics_system_create(uint32_t sdk_version);
int32_t graphics_system_display_mode(GfxSystem* system, uint32_t adapter, GfxDisplayMode* out);
// Creates the device on the main window. Each (device_type, behaviour_flags) pair is one
// creation attempt; a negative result leaves *device_out null.
int32_t graphics_system_create_device(GfxSystem* system, uint32_t adapter, uint32_t device_type,
                                      uint32_t behaviour_flags, GfxPresentParams* params,
                                      GfxDevice** device_out);
void graphics_system_release(GfxSystem* system);

// ---- the device ----
int32_t device_set_render_state(GfxDevice* device, uint32_t state, uint32_t value);
int32_t device_set_texture_stage_state(GfxDevice* device, uint32_t stage, uint32_t type,
                                       uint32_t value);
int32_t device_set_light(GfxDevice* device, uint32_t index, const GfxLight* light);
int32_t device_light_enable(GfxDevice* device, uint32_t index, int32_t enable);
int32_t device_set_material(GfxDevice* device, const GfxMaterial* material);
int32_t device_set_transform(GfxDevice* device, uint32_t which, const GfxMatrix* matrix);
int32_t device_clear(GfxDevice* device, uint32_t rect_count, const GfxRect* rects, uint32_t flags,
                     uint32_t colour, float z, uint32_t stencil);
int32_t device_begin_scene(GfxDevice* device);
int32_t device_end_scene(GfxDevice* device);
// Shows the back buffer. GFX_ERR_DEVICE_LOST means the device must be reset before it draws
// again. source and dirty_region may be null; dest_window null means the device's window.
int32_t device_present(GfxDevice* device, const GfxRect* source, const GfxRect* dest,
                       void* dest_window, const void* dirty_region);
// Whether the device can draw: GFX_OK; GFX_ERR_DEVICE_LOST while it is lost and cannot be
// reset yet (another application holds the screen); GFX_ERR_DEVICE_NOT_RESET once it is lost and
// may be reset. Devices that are never lost always answer GFX_OK.
int32_t device_test_cooperative_level(GfxDevice* device);
// Lets go of every binding first (vertex streams, indices, the textures of every stage: a bound
// resource is still referenced, and one of the default pool keeps a reset from succeeding), then
// resets; on success the state the caller set is back, the textures bound again included, and
// every texture, mesh and font made before draws as it did (made again where the loss took it).
int32_t device_reset(GfxDevice* device, GfxPresentParams* params);
// Stage 0 only; a null texture unbinds. The device makes its own copy of the texture's levels
// on first use (Texture::gpu_data) and keeps it until the texture or the device is released.
int32_t device_set_texture(GfxDevice* device, uint32_t stage, Texture* texture);
int32_t device_set_vertex_shader(GfxDevice* device, uint32_t fvf);
// Draws vertices from memory in the format of the last device_set_vertex_shader (0x142).
int32_t device_draw_primitive_up(GfxDevice* device, uint32_t primitive_type,
                                 uint32_t primitive_count, const void* vertices, uint32_t stride);
// Draws the triangles of material `subset` of a mesh with the current state, wherever they lie
// in its index list. The mesh's GPU copy is made on first use (Mesh::gpu_data) and kept until the
// mesh or the device is released.
int32_t device_draw_mesh_subset(GfxDevice* device, Mesh* mesh, uint32_t subset);
// Copies the last presented picture, top row first, 8-bit RGBA, into rgba (width * height * 4
// bytes). width and height must be the back buffer's. GFX_OK, or a failure with nothing copied.
int32_t device_read_frame(GfxDevice* device, uint8_t* rgba, uint32_t width, uint32_t height);
void device_release(GfxDevice* device);

// ---- fonts ----
// The record a font is asked for by; the face name is an 8-bit string in the character set
// named by char_set.
struct GfxLogFont {
    int32_t height;  // > 0 cell height in pixels, < 0 character height
    int32_t width;
    int32_t escapement;
    int32_t orientation;
    int32_t weight;  // 400 normal, 500 medium, 700 bold
    uint8_t italic;
    uint8_t underline;
    uint8_t strike_out;
    uint8_t char_set;
    uint8_t out_precision;
    uint8_t clip_precision;
    uint8_t quality;
    uint8_t pitch_and_family;
    char face_name[32];
};

inline constexpr uint32_t GFX_DT_TOP = 0x0;
inline constexpr uint32_t GFX_DT_LEFT = 0x0;
inline constexpr uint32_t GFX_DT_NOCLIP = 0x100;

// Rasterises the font once; drawing text later allocates nothing.
int32_t text_font_create(GfxDevice* device, const GfxLogFont* log_font, GfxFont** font_out);
// Draws text (count characters, or up to the terminating zero when count is -1) into rect, top
// left aligned, in one ARGB colour; characters past the rect's right edge are clipped. Returns
// the height drawn in pixels, 0 on failure.
int32_t text_font_draw(GfxFont* font, const char* text, int32_t count, const GfxRect* rect,
                       uint32_t format, uint32_t colour);
void text_font_release(GfxFont* font);

// ---- matrices (left-handed, row vectors; shared by every device) ----
GfxMatrix* matrix_identity(GfxMatrix* out);
GfxMatrix* matrix_look_at_lh(GfxMatrix* out, const GfxVector* eye, const GfxVector* at,
                             const GfxVector* up);
// Depth runs from 0 at zn to 1 at zf.
GfxMatrix* matrix_perspective_fov_lh(GfxMatrix* out, float fovy, float aspect, float zn, float zf);
// The same from the vertical scale, 1 / tan(fovy / 2), worked out by the caller (the program
// does so with its own sine and cosine, the same bits on every platform).
GfxMatrix* matrix_perspective_scale_lh(GfxMatrix* out, float y_scale, float aspect, float zn, float zf);
GfxMatrix* matrix_translation(GfxMatrix* out, float x, float y, float z);
GfxMatrix* matrix_scaling(GfxMatrix* out, float sx, float sy, float sz);
// Roll about Z first, then pitch about X, then yaw about Y.
GfxMatrix* matrix_rotation_yaw_pitch_roll(GfxMatrix* out, float yaw, float pitch, float roll);
// out = a * b: a's transformation first, then b's. out may alias a or b.
GfxMatrix* matrix_multiply(GfxMatrix* out, const GfxMatrix* a, const GfxMatrix* b);
// v * m for a point (w = 1), divided by the resulting w; for tests and picture checks.
GfxVector vector_transform_coord(const GfxVector& v, const GfxMatrix& m);

// ---- picture files ----
// Writes 8-bit RGBA rows, top first, as a PNG file. 1, or 0 with "<path>: <problem>" on stderr.
int picture_write_png(const char* path, const uint8_t* rgba, uint32_t width, uint32_t height);
