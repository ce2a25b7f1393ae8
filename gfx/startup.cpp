// Graphics start-up: the device with its fixed state, the two textures, the light and material,
// the font and the box model; and their release at shut-down.
//
// The device's three creation attempts and what they mean on the OpenGL device:
//   1. normal driver, hardware vertex processing  -> the platform's normal GL context with the
//      hardware-acceleration request (a GPU driver, or Mesa llvmpipe on a machine without one:
//      that is the machine's normal device);
//   2. normal driver, software vertex processing  -> a GL context without that request;
//   3. reference device, software processing      -> a forced software renderer; only this one
//      raises the "REF MODE" notice, so an ordinary run (llvmpipe under Xvfb) shows no box.
// No video system or no GL library at all is "create D3D failed"; all three failing is
// "create device failed".

#include <cstring>

#include "core/message.h"
#include "core/screen.h"
#include "gfx/context.h"
#include "gfx/startup.h"
#include "platform/file/data_folder.h"
#include "platform/image/texture.h"
#include "platform/mesh/mesh.h"
#include "play/shadow.h"

namespace {

// In the data folder (platform/file/data_folder.h).
constexpr const char* texture_files[TEXTURE_SLOTS] = {"dobrik.bmp", "shadow.dds"};

struct CreationAttempt {
    uint32_t device_type;
    uint32_t behaviour;
};

constexpr CreationAttempt creation_attempts[3] = {
    {GFX_DEVTYPE_HAL, GFX_CREATE_HARDWARE_VERTEXPROCESSING},
    {GFX_DEVTYPE_HAL, GFX_CREATE_SOFTWARE_VERTEXPROCESSING},
    {GFX_DEVTYPE_REF, GFX_CREATE_SOFTWARE_VERTEXPROCESSING},
};

int create_device() {
    for (int i = 0; i < 3; i++) {
        int32_t r = graphics_system_create_device(graphics.system, 0, creation_attempts[i].device_type,
                                                  creation_attempts[i].behaviour,
                                                  &graphics.present_params, &graphics.device);
        if (r >= 0) {
            graphics.device_lost = false;
            if (i == 2) show_message("D3D", "REF MODE");
            return 1;
        }
    }
    show_message("D3D ERROR", "create device failed");
    return 0;
}

void set_material_and_light() {
    set_scene_material(false);

    GfxLight light;
    std::memset(&light, 0, sizeof light);
    light.type = GFX_LIGHT_DIRECTIONAL;
    light.diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
    light.specular = {0.15f, 0.15f, 0.15f, 0.0f};
    light.ambient = {0.0f, 0.0f, 0.0f, 0.0f};
    light.position = {0.0f, 0.0f, 0.0f};
    light.direction = {SCENE_LIGHT_DIRECTION.x, SCENE_LIGHT_DIRECTION.y, SCENE_LIGHT_DIRECTION.z};
    device_set_light(graphics.device, 0, &light);
}

// The state the whole run draws with; order kept as the device is set up at start-up.
void set_fixed_state() {
    GfxDevice* d = graphics.device;
    device_set_render_state(d, GFX_RS_AMBIENT, 0xFF505050u);
    device_light_enable(d, 0, 1);
    device_set_render_state(d, GFX_RS_ZENABLE, GFX_ZB_TRUE);
    device_set_render_state(d, GFX_RS_CULLMODE, GFX_CULL_CCW);
    device_set_texture_stage_state(d, 0, GFX_TSS_MIPFILTER, GFX_TEXF_LINEAR);
    device_set_texture_stage_state(d, 0, GFX_TSS_MAGFILTER, GFX_TEXF_LINEAR);
    device_set_texture_stage_state(d, 0, GFX_TSS_MINFILTER, GFX_TEXF_LINEAR);
    device_set_texture_stage_state(d, 0, GFX_TSS_COLOROP, GFX_TOP_MODULATE);
    device_set_texture_stage_state(d, 0, GFX_TSS_COLORARG1, GFX_TA_TEXTURE);
    device_set_texture_stage_state(d, 0, GFX_TSS_COLORARG2, GFX_TA_DIFFUSE);
    device_set_texture_stage_state(d, 0, GFX_TSS_ALPHAOP, GFX_TOP_MODULATE);
    device_set_texture_stage_state(d, 0, GFX_TSS_ALPHAARG1, GFX_TA_TEXTURE);
    device_set_texture_stage_state(d, 0, GFX_TSS_ALPHAARG2, GFX_TA_DIFFUSE);
    device_set_render_state(d, GFX_RS_LIGHTING, 0);
    device_set_render_state(d, GFX_RS_SRCBLEND, GFX_BLEND_SRCALPHA);
    device_set_render_state(d, GFX_RS_DESTBLEND, GFX_BLEND_INVSRCALPHA);
    device_set_render_state(d, GFX_RS_ALPHABLENDENABLE, 1);
    device_set_render_state(d, GFX_RS_ALPHATESTENABLE, 1);
    device_set_render_state(d, GFX_RS_ALPHAFUNC, GFX_CMP_GREATER);
    device_set_render_state(d, GFX_RS_ALPHAREF, 1);
}

}  // namespace

void set_scene_material(bool highlighted) {
    GfxMaterial material;
    std::memset(&material, 0, sizeof material);
    material.diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    material.ambient = {1.0f, 1.0f, 1.0f, 1.0f};
    material.specular = {0.15f, 0.15f, 0.15f, 0.15f};
    // A warm glow of its own marks the box the mouse holds, whatever the light.
    material.emissive = highlighted ? GfxColour{0.45f, 0.35f, 0.1f, 0.0f} : GfxColour{0.0f, 0.0f, 0.0f, 0.0f};
    material.power = 3.0f;
    device_set_material(graphics.device, &material);
}

int graphics_create() {
    graphics.system = graphics_system_create(GFX_SDK_VERSION);
    if (graphics.system == nullptr) {
        show_message("D3D ERROR", "create D3D failed");
        return 0;
    }
    GfxDisplayMode mode;
    std::memset(&mode, 0, sizeof mode);
    graphics_system_display_mode(graphics.system, 0, &mode);

    std::memset(&graphics.present_params, 0, sizeof graphics.present_params);
    GfxPresentParams& p = graphics.present_params;
    p.back_buffer_width = SCREEN_WIDTH;
    p.back_buffer_height = SCREEN_HEIGHT;
    p.back_buffer_format = mode.format;
    p.back_buffer_count = 1;
    p.multi_sample_type = GFX_MULTISAMPLE_NONE;
    p.swap_effect = GFX_SWAPEFFECT_COPY;
    p.device_window = nullptr;
    p.windowed = 1;
    p.enable_auto_depth_stencil = 1;
    p.auto_depth_stencil_format = GFX_FMT_D16;
    p.flags = 0;
    p.full_screen_refresh_rate_hz = 0;
    p.full_screen_presentation_interval = 0;

    if (!create_device()) return 0;

    // A missing or unreadable file leaves its slot empty (the loader says why on stderr); the
    // drawing then binds no texture for it.
    for (int i = 0; i < TEXTURE_SLOTS; i++) {
        if (texture_files[i] != nullptr && graphics.texture_table[i] == nullptr) {
            char path[DATA_FOLDER_MAX + 32];
            data_file(texture_files[i], path, sizeof path);
            graphics.texture_table[i] = texture_load_file(path);
        }
    }

    set_material_and_light();
    set_fixed_state();
    return 1;
}

void graphics_release() {
    for (int i = 0; i < TEXTURE_SLOTS; i++) texture_release(graphics.texture_table[i]);
    if (graphics.device != nullptr) {
        device_release(graphics.device);
        graphics.device = nullptr;
    }
    if (graphics.system != nullptr) {
        graphics_system_release(graphics.system);
        graphics.system = nullptr;
    }
}

// The face asked for is a fixed-pitch Japanese gothic named in Shift-JIS. The devices match it
// by its pitch and weight instead of its name (the OpenGL one asks fontconfig for a monospace
// face of medium weight); the record is passed on unchanged.
int font_create(int slot, int height) {
    if (slot < 0 || slot >= FONT_SLOTS || graphics.device == nullptr) return GFX_ERR_INVALID_CALL;
    GfxLogFont f;
    std::memset(&f, 0, sizeof f);
    f.height = height;
    f.width = 0;
    f.escapement = 0;
    f.orientation = 0;
    f.weight = 500;
    f.italic = 0;
    f.underline = 0;
    f.strike_out = 0;
    f.char_set = 128;
    f.out_precision = 7;
    f.clip_precision = 0;
    f.quality = 1;
    f.pitch_and_family = 1;
    static const unsigned char face[13] = {0x82, 0x6C, 0x82, 0x72, 0x20, 0x83, 0x53,
                                           0x83, 0x56, 0x83, 0x62, 0x83, 0x4E};
    std::memcpy(f.face_name, face, sizeof face);
    // A font already in the slot would be stranded by a second create.
    if (graphics.fonts[slot] != nullptr) {
        text_font_release(graphics.fonts[slot]);
        graphics.fonts[slot] = nullptr;
    }
    return text_font_create(graphics.device, &f, &graphics.fonts[slot]);
}

void font_release() {
    if (graphics.fonts[0] != nullptr) {
        text_font_release(graphics.fonts[0]);
        graphics.fonts[0] = nullptr;
    }
}

int box_model_load(const char* path, int slot) {
    if (slot < 0 || slot >= MODEL_SLOTS || path == nullptr) return GFX_ERR_INVALID_CALL;
    mesh_release(graphics.box_meshes[slot]);
    Mesh* mesh = mesh_load_x(path);
    if (mesh == nullptr) return GFX_ERR_INVALID_CALL;
    graphics.box_meshes[slot] = mesh;
    graphics.box_material_counts[slot] = static_cast<uint32_t>(mesh->materials.size());
    return GFX_OK;
}

void box_models_release() {
    for (int i = 0; i < MODEL_SLOTS; i++) mesh_release(graphics.box_meshes[i]);
}
