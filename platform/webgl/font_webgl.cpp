// Text on the WebGL device. The browser has no FreeType or fontconfig: the glyphs come from the
// atlases the build made with tools/make_glyph_atlas (the Linux build's face, printable ASCII,
// packed in one coverage image per weight) and packed into the page's files under /fonts as
// glyphs-<cell height>-<weight>.png / .txt. A font takes the atlas of its cell height whose weight
// is nearest the record's (0 counts as 400, normal). A height no atlas was made for, and a
// negative (character) height, are refused with GFX_ERR_NOT_AVAILABLE and the heights there are
// on stderr: text of another size than asked would break the caller's layout.
//
// Each text is laid out into quads as the OpenGL font lays it out (platform/glcommon/
// text_layout.h) and drawn in window pixels, 64 characters per draw from one buffer made with the
// font; the device's own state is put back before its next draw.

#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/glcommon/text_layout.h"
#include "platform/image/texture.h"
#include "platform/webgl/webgl_device.h"

namespace {

constexpr const char* FONT_FOLDER = "/fonts";
constexpr int BATCH_CHARS = 64;                   // characters per draw
constexpr int FLOATS_PER_CHAR = 6 * 4;            // two triangles of x, y, u, v
constexpr int DEFAULT_WEIGHT = 400;

const char* const TEXT_ATTRIBUTES[] = {"a_pixel", "a_uv", nullptr};

const char* const TEXT_VERTEX_SHADER = R"(
attribute vec2 a_pixel;  // window pixels, y down
attribute vec2 a_uv;
uniform vec2 u_screen;   // the back buffer's size
varying vec2 v_uv;
void main() {
    gl_Position = vec4(a_pixel.x / u_screen.x * 2.0 - 1.0, 1.0 - a_pixel.y / u_screen.y * 2.0, 0.0, 1.0);
    v_uv = a_uv;
}
)";

const char* const TEXT_FRAGMENT_SHADER = R"(
precision mediump float;
uniform sampler2D u_atlas;
uniform vec4 u_colour;
varying vec2 v_uv;
void main() {
    float a = texture2D(u_atlas, v_uv).a * u_colour.a;
    if (a <= 0.0) discard;  // uncovered pixels leave the picture alone
    gl_FragColor = vec4(u_colour.rgb, a);
}
)";

struct AtlasFile {
    int height = 0, weight = 0;
};

// The atlases in the font folder, from their names.
std::vector<AtlasFile> atlas_files() {
    std::vector<AtlasFile> files;
    DIR* dir = opendir(FONT_FOLDER);
    if (dir == nullptr) return files;
    while (const dirent* e = readdir(dir)) {
        AtlasFile f;
        char tail[8] = {};
        if (std::sscanf(e->d_name, "glyphs-%d-%d.%4s", &f.height, &f.weight, tail) == 3 &&
            std::strcmp(tail, "txt") == 0) {
            files.push_back(f);
        }
    }
    closedir(dir);
    return files;
}

bool read_text(const std::string& path, std::string& out) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
    std::fclose(f);
    return true;
}

}  // namespace

struct WebGlFont final : GfxFont {
    GLuint texture = 0;
    GLuint program = 0;
    GLuint buffer = 0;
    GLint screen_at = -1, colour_at = -1, atlas_at = -1;
    int cell_height = 0;  // pixels
    GlcTextFace face = {};
    std::vector<float> scratch;     // one draw's vertices, made with the font
    std::vector<uint8_t> coverage;  // the atlas, one byte a pixel: kept for a loss of the context

    int32_t draw(const char* text, int32_t count, const GfxRect& rect, uint32_t format, uint32_t colour) override;
    void device_gone() override;
    // Puts the atlas metrics of `text` into the font; false when they do not read as an atlas.
    bool parse(const std::string& text);
    // The program, the atlas texture and the vertex buffer, from the coverage; false when the
    // program does not build.
    bool make_gl();
};

bool WebGlFont::make_gl() {
    device_gone();
    program = webgl_link_program(TEXT_VERTEX_SHADER, TEXT_FRAGMENT_SHADER, TEXT_ATTRIBUTES);
    if (program == 0) return false;
    screen_at = glGetUniformLocation(program, "u_screen");
    colour_at = glGetUniformLocation(program, "u_colour");
    atlas_at = glGetUniformLocation(program, "u_atlas");
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, face.atlas_width, face.atlas_height, 0, GL_ALPHA, GL_UNSIGNED_BYTE,
                 coverage.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(scratch.size() * sizeof(float)), nullptr, GL_DYNAMIC_DRAW);
    return true;
}

bool WebGlFont::parse(const std::string& text) {
    if (text.rfind("stakovin glyph atlas 1\n", 0) != 0) return false;
    int seen = 0;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        int code;
        GlcGlyph g;
        if (std::sscanf(line.c_str(), "atlas %d %d", &face.atlas_width, &face.atlas_height) == 2) continue;
        if (std::sscanf(line.c_str(), "cell %d", &cell_height) == 1) continue;
        if (std::sscanf(line.c_str(), "ascent %d", &face.ascent) == 1) continue;
        if (std::sscanf(line.c_str(), "glyph %d %d %d %d %d %d %d %d", &code, &g.x, &g.y, &g.w, &g.h, &g.left, &g.top,
                        &g.advance) == 8 &&
            code >= GLC_FIRST_CHAR && code <= GLC_LAST_CHAR) {
            face.glyphs[code - GLC_FIRST_CHAR] = g;
            seen++;
        }
    }
    return seen == GLC_GLYPHS && face.atlas_width > 0 && face.atlas_height > 0 && cell_height > 0;
}

int32_t WebGlDevice::create_font(const GfxLogFont& lf, GfxFont** font_out) {
    const std::vector<AtlasFile> files = atlas_files();
    const int weight = lf.weight > 0 ? lf.weight : DEFAULT_WEIGHT;
    const AtlasFile* best = nullptr;
    for (const AtlasFile& f : files) {
        if (f.height != lf.height) continue;
        if (best == nullptr || std::abs(f.weight - weight) < std::abs(best->weight - weight)) best = &f;
    }
    if (best == nullptr) {
        std::string heights;
        for (const AtlasFile& f : files) heights += " " + std::to_string(f.height) + "/" + std::to_string(f.weight);
        std::fprintf(stderr, "font: no glyph atlas of cell height %d in %s (there are, height/weight:%s)\n", lf.height,
                     FONT_FOLDER, heights.empty() ? " none" : heights.c_str());
        return GFX_ERR_NOT_AVAILABLE;
    }
    const std::string base =
        std::string(FONT_FOLDER) + "/glyphs-" + std::to_string(best->height) + "-" + std::to_string(best->weight);

    auto* font = new WebGlFont;
    std::string metrics;
    if (!read_text(base + ".txt", metrics) || !font->parse(metrics)) {
        std::fprintf(stderr, "font: %s.txt does not read as a glyph atlas\n", base.c_str());
        delete font;
        return GFX_ERR_NOT_AVAILABLE;
    }
    // The coverage image is grey: any colour channel of the decoded picture holds it.
    Texture* image = texture_load_file((base + ".png").c_str());
    if (image == nullptr) {
        delete font;
        return GFX_ERR_NOT_AVAILABLE;
    }
    const TextureLevel& level = image->levels[0];
    if (level.width != font->face.atlas_width || level.height != font->face.atlas_height) {
        std::fprintf(stderr, "font: %s.png is %dx%d, its metrics say %dx%d\n", base.c_str(), level.width, level.height,
                     font->face.atlas_width, font->face.atlas_height);
        texture_release(image);
        delete font;
        return GFX_ERR_NOT_AVAILABLE;
    }
    font->coverage.resize(static_cast<size_t>(level.width) * level.height);
    for (size_t i = 0; i < font->coverage.size(); i++) font->coverage[i] = level.rgba[i * 4];
    texture_release(image);

    font->scratch.resize(static_cast<size_t>(BATCH_CHARS) * FLOATS_PER_CHAR);
    // On a lost context the objects are made by the reset after the loss.
    if (!context_lost && !font->make_gl()) {
        delete font;
        return GFX_ERR_NOT_AVAILABLE;
    }
    invalidate();  // the texture binding and the buffer changed under the device
    *font_out = font;
    return GFX_OK;
}

int32_t WebGlFont::draw(const char* text, int32_t count, const GfxRect& rect, uint32_t format, uint32_t colour) {
    auto* d = static_cast<WebGlDevice*>(device);
    if (d->context_lost || program == 0) return cell_height;  // nothing is drawn on a lost device
    glUseProgram(program);
    glUniform2f(screen_at, static_cast<float>(d->params.back_buffer_width),
                static_cast<float>(d->params.back_buffer_height));
    glUniform4f(colour_at, static_cast<float>((colour >> 16) & 0xFF) / 255.0f,
                static_cast<float>((colour >> 8) & 0xFF) / 255.0f, static_cast<float>(colour & 0xFF) / 255.0f,
                static_cast<float>(colour >> 24) / 255.0f);
    glUniform1i(atlas_at, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(8));
    glDisableVertexAttribArray(2);
    glDisableVertexAttribArray(3);

    int queued = 0;
    auto flush = [&] {
        if (queued == 0) return;
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(queued) * FLOATS_PER_CHAR * sizeof(float),
                        scratch.data());
        glDrawArrays(GL_TRIANGLES, 0, queued * 6);
        queued = 0;
    };
    glc_layout_text(face, text, count, rect, format, [&](const GlcQuad& q) {
        const float quad[FLOATS_PER_CHAR] = {q.x0, q.y0, q.u0, q.v0, q.x1, q.y0, q.u1, q.v0, q.x1, q.y1, q.u1, q.v1,
                                             q.x0, q.y0, q.u0, q.v0, q.x1, q.y1, q.u1, q.v1, q.x0, q.y1, q.u0, q.v1};
        std::memcpy(&scratch[static_cast<size_t>(queued) * FLOATS_PER_CHAR], quad, sizeof quad);
        if (++queued == BATCH_CHARS) flush();
    });
    flush();
    d->invalidate();
    return cell_height;
}

void WebGlFont::device_gone() {
    if (texture) glDeleteTextures(1, &texture);
    if (buffer) glDeleteBuffers(1, &buffer);
    if (program) glDeleteProgram(program);
    texture = buffer = program = 0;
}

void webgl_font_drop(GfxFont* font) { static_cast<WebGlFont*>(font)->device_gone(); }

bool webgl_font_remake(GfxFont* font) { return static_cast<WebGlFont*>(font)->make_gl(); }
