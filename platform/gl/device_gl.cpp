// The OpenGL device is being written; until then it reports no graphics library, so the program
// links and stops at start-up with "create D3D failed".

#include "platform/device/device.h"

GfxSystem* graphics_system_create(uint32_t) { return nullptr; }
int32_t graphics_system_display_mode(GfxSystem*, uint32_t, GfxDisplayMode*) { return GFX_ERR_NOT_AVAILABLE; }
int32_t graphics_system_create_device(GfxSystem*, uint32_t, uint32_t, uint32_t, GfxPresentParams*,
                                      GfxDevice** out) {
    if (out) *out = nullptr;
    return GFX_ERR_NOT_AVAILABLE;
}
void graphics_system_release(GfxSystem*) {}
int32_t device_set_render_state(GfxDevice*, uint32_t, uint32_t) { return GFX_ERR_INVALID_CALL; }
int32_t device_set_texture_stage_state(GfxDevice*, uint32_t, uint32_t, uint32_t) { return GFX_ERR_INVALID_CALL; }
int32_t device_set_light(GfxDevice*, uint32_t, const GfxLight*) { return GFX_ERR_INVALID_CALL; }
int32_t device_light_enable(GfxDevice*, uint32_t, int32_t) { return GFX_ERR_INVALID_CALL; }
int32_t device_set_material(GfxDevice*, const GfxMaterial*) { return GFX_ERR_INVALID_CALL; }
int32_t device_set_transform(GfxDevice*, uint32_t, const GfxMatrix*) { return GFX_ERR_INVALID_CALL; }
int32_t device_clear(GfxDevice*, uint32_t, const GfxRect*, uint32_t, uint32_t, float, uint32_t) { return GFX_ERR_INVALID_CALL; }
int32_t device_begin_scene(GfxDevice*) { return GFX_ERR_INVALID_CALL; }
int32_t device_end_scene(GfxDevice*) { return GFX_ERR_INVALID_CALL; }
int32_t device_present(GfxDevice*, const GfxRect*, const GfxRect*, void*, const void*) { return GFX_ERR_INVALID_CALL; }
int32_t device_reset(GfxDevice*, GfxPresentParams*) { return GFX_ERR_INVALID_CALL; }
int32_t device_set_texture(GfxDevice*, uint32_t, Texture*) { return GFX_ERR_INVALID_CALL; }
int32_t device_set_vertex_shader(GfxDevice*, uint32_t) { return GFX_ERR_INVALID_CALL; }
int32_t device_draw_primitive_up(GfxDevice*, uint32_t, uint32_t, const void*, uint32_t) { return GFX_ERR_INVALID_CALL; }
int32_t device_draw_mesh_subset(GfxDevice*, Mesh*, uint32_t) { return GFX_ERR_INVALID_CALL; }
int32_t device_read_frame(GfxDevice*, uint8_t*, uint32_t, uint32_t) { return GFX_ERR_INVALID_CALL; }
void device_release(GfxDevice*) {}
int32_t text_font_create(GfxDevice*, const GfxLogFont*, GfxFont** out) {
    if (out) *out = nullptr;
    return GFX_ERR_INVALID_CALL;
}
int32_t text_font_draw(GfxFont*, const char*, int32_t, const GfxRect*, uint32_t, uint32_t) { return 0; }
void text_font_release(GfxFont*) {}
