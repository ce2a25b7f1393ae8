// Text on the Direct3D 8 device: GDI makes the font from the record (CreateFontIndirectA), draws
// the printable ASCII characters once with TextOutA into a 32-bit DIB section, and their
// coverage becomes the alpha of a white texture in the managed pool. A text is then one list of
// pre-transformed quads (window pixels) written into a dynamic vertex buffer of the default
// pool and drawn with the device's state changed for it and put back afterwards.
//
// The face: the record asks for "MS Gothic" by its Shift-JIS name, fixed pitch, in the Japanese
// character set. Where that face is missing (Wine has none of that name) GDI picks a face of
// that character set itself, and that face may have no Latin letters at all (a CJK fallback
// face: every character would come out as the same empty box). So the face GDI gives is
// checked: it must have a glyph for every printable ASCII character and draw them all with one
// advance. Otherwise the next record of this fixed order is asked for, each with the record's
// height, weight and quality:
//   1. the record as asked;
//   2. its face name with the default character set (the face by its name, whatever its sets);
//   3. "Courier New", 4. "Lucida Console", 5. "Consolas", in the ANSI character set, fixed pitch;
//   6. no name, ANSI character set, fixed pitch, modern family: any fixed-pitch Latin face;
//   7. no name, default character set, fixed pitch, modern family.
// The first face that passes is kept (the first one when none does, said on stderr); its name
// and its place in the order (counted from 0 for the record as asked) are in the font record
// (d3d_font_face, d3d_font_choice).

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/d3d8/d3d8_device.h"

namespace {

constexpr int FIRST_CHAR = 32;
constexpr int LAST_CHAR = 126;
constexpr int GLYPHS = LAST_CHAR - FIRST_CHAR + 1;
constexpr int ATLAS_WIDTH = 256;
constexpr int MAX_TEXT_CHARS = 256;  // longer texts are cut: the line holds far fewer
constexpr int VERTICES_PER_CHAR = 6;
constexpr DWORD TEXT_FVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

struct TextVertex {
    float x, y, z, rhw;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(TextVertex) == 28, "pre-transformed vertex: position, rhw, colour, uv");

struct Cell {
    int16_t x, y;     // top left in the atlas
    int16_t advance;  // pixels; the cell is advance x cell_height
};

}  // namespace

struct D3dFont final : GfxFont {
    D3dDevice* owner;                  // the device it was made on, null once that is gone
    IDirect3DTexture8* texture;        // managed pool
    IDirect3DVertexBuffer8* vertices;  // default pool: let go before a reset
    int atlas_height;
    int cell_height;  // GDI's tmHeight: ascent + descent
    char face[LF_FACESIZE];
    int choice;  // the face's place in the order of records tried, from 0
    Cell cells[GLYPHS];

    int32_t draw(const char* text, int32_t count, const GfxRect& rect, uint32_t format, uint32_t colour) override;
    void device_gone() override;
};

namespace {

bool make_vertex_buffer(D3dFont* font) {
    const HRESULT hr = font->owner->device->CreateVertexBuffer(
        MAX_TEXT_CHARS * VERTICES_PER_CHAR * sizeof(TextVertex), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, TEXT_FVF,
        D3DPOOL_DEFAULT, &font->vertices);
    if (FAILED(hr)) {
        std::fprintf(stderr, "font: its vertex buffer cannot be made (0x%08lx)\n", static_cast<unsigned long>(hr));
        font->vertices = nullptr;
        return false;
    }
    return true;
}

// The order of the records tried (see the top of the file): the face name (null: the record's
// own) and the character set and pitch that replace the record's (0: the record's own).
struct FaceChoice {
    const char* face;
    uint8_t char_set;
    uint8_t pitch_and_family;
    bool keep_char_set;
};

constexpr FaceChoice FACE_ORDER[] = {
    {nullptr, 0, 0, true},
    {nullptr, DEFAULT_CHARSET, 0, false},
    {"Courier New", ANSI_CHARSET, FIXED_PITCH | FF_MODERN, false},
    {"Lucida Console", ANSI_CHARSET, FIXED_PITCH | FF_MODERN, false},
    {"Consolas", ANSI_CHARSET, FIXED_PITCH | FF_MODERN, false},
    {"", ANSI_CHARSET, FIXED_PITCH | FF_MODERN, false},
    {"", DEFAULT_CHARSET, FIXED_PITCH | FF_MODERN, false},
};
constexpr int FACE_CHOICES = sizeof FACE_ORDER / sizeof FACE_ORDER[0];

// Tests: replaces the face name and character set of the record as asked (the first choice).
char forced_first_face[LF_FACESIZE];
int forced_first_char_set = -1;

LOGFONTA record_of(const GfxLogFont& lf, const FaceChoice& choice) {
    LOGFONTA record = {};
    record.lfHeight = lf.height;
    record.lfWidth = lf.width;
    record.lfEscapement = lf.escapement;
    record.lfOrientation = lf.orientation;
    record.lfWeight = lf.weight;
    record.lfItalic = lf.italic;
    record.lfUnderline = lf.underline;
    record.lfStrikeOut = lf.strike_out;
    record.lfCharSet = lf.char_set;
    record.lfOutPrecision = lf.out_precision;
    record.lfClipPrecision = lf.clip_precision;
    record.lfQuality = lf.quality;
    record.lfPitchAndFamily = lf.pitch_and_family;
    static_assert(sizeof record.lfFaceName == sizeof lf.face_name, "face names are 32 bytes");
    std::memcpy(record.lfFaceName, lf.face_name, sizeof record.lfFaceName);
    if (forced_first_char_set >= 0) {
        std::memcpy(record.lfFaceName, forced_first_face, sizeof record.lfFaceName);
        record.lfCharSet = static_cast<BYTE>(forced_first_char_set);
    }
    if (!choice.keep_char_set) record.lfCharSet = choice.char_set;
    if (choice.pitch_and_family != 0) record.lfPitchAndFamily = choice.pitch_and_family;
    if (choice.face != nullptr) std::snprintf(record.lfFaceName, sizeof record.lfFaceName, "%s", choice.face);
    record.lfFaceName[LF_FACESIZE - 1] = '\0';
    return record;
}

// The face selected into dc draws the text line: a glyph of its own for every printable ASCII
// character, not all of them one glyph, and one advance for all of them.
bool face_draws_ascii(HDC dc) {
    char text[GLYPHS];
    for (int i = 0; i < GLYPHS; i++) text[i] = static_cast<char>(FIRST_CHAR + i);
    // The space has no outline and may have no glyph of its own in a face that draws it.
    WORD glyphs[GLYPHS - 1];
    if (GetGlyphIndicesA(dc, text + 1, GLYPHS - 1, glyphs, GGI_MARK_NONEXISTING_GLYPHS) != GLYPHS - 1) return false;
    bool all_alike = true;
    for (WORD g : glyphs) {
        if (g == 0xFFFF) return false;
        all_alike = all_alike && g == glyphs[0];
    }
    if (all_alike) return false;
    INT widths[GLYPHS];
    if (!GetCharWidth32A(dc, FIRST_CHAR, LAST_CHAR, widths)) return false;
    return widths[0] > 0 && std::all_of(widths, widths + GLYPHS, [&](INT w) { return w == widths[0]; });
}

// Selects into dc the first face of FACE_ORDER that draws the text line (or the first one when
// none does); returns the font, null when GDI makes none at all.
HFONT choose_face(const GfxLogFont& lf, HDC dc, int& choice) {
    HFONT first = nullptr;
    for (int i = 0; i < FACE_CHOICES; i++) {
        const LOGFONTA record = record_of(lf, FACE_ORDER[i]);
        HFONT font = CreateFontIndirectA(&record);
        if (font == nullptr) continue;
        SelectObject(dc, font);
        if (face_draws_ascii(dc)) {
            if (first != nullptr) DeleteObject(first);
            choice = i;
            return font;
        }
        if (first == nullptr) {
            first = font;
        } else {
            SelectObject(dc, first);
            DeleteObject(font);
        }
    }
    if (first != nullptr) {
        SelectObject(dc, first);
        std::fprintf(stderr, "font: no face of height %d draws every ASCII character; the first one is kept\n",
                     lf.height);
    }
    choice = 0;
    return first;
}

// Draws the glyphs with GDI and lays them out in rows of cells; fills the cells, the cell height
// and the face name, and returns the atlas as 32-bit top-down pixels (GDI's white on black).
bool rasterise(const GfxLogFont& lf, D3dFont* font, std::vector<uint32_t>& pixels) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old_font = GetCurrentObject(dc, OBJ_FONT);
    HFONT gdi_font = choose_face(lf, dc, font->choice);
    if (gdi_font == nullptr) {
        std::fprintf(stderr, "font: GDI cannot make a font of height %d\n", lf.height);
        DeleteDC(dc);
        return false;
    }
    TEXTMETRICA metrics = {};
    GetTextMetricsA(dc, &metrics);
    GetTextFaceA(dc, LF_FACESIZE, font->face);
    font->cell_height = metrics.tmHeight;

    // Cells in rows across the atlas, one pixel apart so linear neighbours never bleed in.
    int pen_x = 0, pen_y = 0;
    for (int i = 0; i < GLYPHS; i++) {
        const char c = static_cast<char>(FIRST_CHAR + i);
        SIZE size = {0, 0};
        GetTextExtentPoint32A(dc, &c, 1, &size);
        if (pen_x + size.cx + 1 > ATLAS_WIDTH) {
            pen_x = 0;
            pen_y += metrics.tmHeight + 1;
        }
        font->cells[i] = Cell{static_cast<int16_t>(pen_x), static_cast<int16_t>(pen_y), static_cast<int16_t>(size.cx)};
        pen_x += size.cx + 1;
    }
    int height = 1;
    while (height < pen_y + metrics.tmHeight) height *= 2;
    font->atlas_height = height;

    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = ATLAS_WIDTH;
    info.bmiHeader.biHeight = -height;  // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool ok = bitmap != nullptr && bits != nullptr;
    if (ok) {
        HGDIOBJ old_bitmap = SelectObject(dc, bitmap);
        std::memset(bits, 0, static_cast<size_t>(ATLAS_WIDTH) * height * 4);
        SetTextColor(dc, RGB(255, 255, 255));
        SetBkMode(dc, TRANSPARENT);
        SetTextAlign(dc, TA_TOP | TA_LEFT | TA_NOUPDATECP);
        for (int i = 0; i < GLYPHS; i++) {
            const char c = static_cast<char>(FIRST_CHAR + i);
            TextOutA(dc, font->cells[i].x, font->cells[i].y, &c, 1);
        }
        GdiFlush();
        pixels.assign(static_cast<const uint32_t*>(bits),
                      static_cast<const uint32_t*>(bits) + static_cast<size_t>(ATLAS_WIDTH) * height);
        SelectObject(dc, old_bitmap);
        DeleteObject(bitmap);
    } else {
        std::fprintf(stderr, "font: no %dx%d bitmap for the glyphs\n", ATLAS_WIDTH, height);
    }
    SelectObject(dc, old_font);
    DeleteDC(dc);
    DeleteObject(gdi_font);
    return ok;
}

}  // namespace

int32_t D3dDevice::create_font(const GfxLogFont& log_font, GfxFont** font_out) {
    const GfxLogFont* lf = &log_font;
    D3dDevice* device = this;
    auto* font = new D3dFont{};
    font->owner = device;
    std::vector<uint32_t> pixels;
    if (!rasterise(*lf, font, pixels)) {
        delete font;
        return GFX_ERR_NOT_AVAILABLE;
    }
    HRESULT hr = device->device->CreateTexture(ATLAS_WIDTH, static_cast<UINT>(font->atlas_height), 1, 0,
                                               D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &font->texture);
    D3DLOCKED_RECT locked;
    if (SUCCEEDED(hr)) hr = font->texture->LockRect(0, &locked, nullptr, 0);
    if (FAILED(hr)) {
        std::fprintf(stderr, "font: its %dx%d texture cannot be made (0x%08lx)\n", ATLAS_WIDTH, font->atlas_height,
                     static_cast<unsigned long>(hr));
        if (font->texture) font->texture->Release();
        delete font;
        return hr;
    }
    // White everywhere; GDI's grey level (the largest channel) becomes the alpha.
    for (int y = 0; y < font->atlas_height; y++) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + static_cast<ptrdiff_t>(y) * locked.Pitch);
        for (int x = 0; x < ATLAS_WIDTH; x++) {
            const uint32_t p = pixels[static_cast<size_t>(y) * ATLAS_WIDTH + x];
            const uint32_t coverage = std::max({p & 0xFFu, (p >> 8) & 0xFFu, (p >> 16) & 0xFFu});
            row[x] = (coverage << 24) | 0x00FFFFFFu;
        }
    }
    font->texture->UnlockRect(0);
    if (!make_vertex_buffer(font)) {
        font->texture->Release();
        delete font;
        return GFX_ERR_OUT_OF_MEMORY;
    }
    *font_out = font;
    return GFX_OK;
}

int32_t D3dFont::draw(const char* text, int32_t count, const GfxRect& r, uint32_t format, uint32_t colour) {
    D3dFont* font = this;
    const GfxRect* rect = &r;
    if (owner == nullptr || vertices == nullptr) return 0;
    D3dDevice* d = owner;
    IDirect3DDevice8* dev = d->device;
    BYTE* bytes = nullptr;
    if (FAILED(font->vertices->Lock(0, 0, &bytes, D3DLOCK_DISCARD))) return 0;
    auto* v = reinterpret_cast<TextVertex*>(bytes);
    const float iw = 1.0f / static_cast<float>(ATLAS_WIDTH);
    const float ih = 1.0f / static_cast<float>(font->atlas_height);
    const bool clip = (format & GFX_DT_NOCLIP) == 0;
    int pen_x = rect->left;
    int quads = 0;
    for (int32_t i = 0; (count < 0 ? text[i] != '\0' : i < count) && quads < MAX_TEXT_CHARS; i++) {
        int c = static_cast<unsigned char>(text[i]);
        if (c < FIRST_CHAR || c > LAST_CHAR) c = '?';
        const Cell& cell = font->cells[c - FIRST_CHAR];
        // Clipped to the rectangle a whole character at a time.
        if (clip && pen_x + cell.advance > rect->right) break;
        if (c != ' ' && cell.advance > 0) {
            // Pixel edges sit half a pixel before pixel centres on this device.
            const float x0 = static_cast<float>(pen_x) - 0.5f, y0 = static_cast<float>(rect->top) - 0.5f;
            const float x1 = x0 + cell.advance, y1 = y0 + static_cast<float>(font->cell_height);
            const float u0 = cell.x * iw, v0 = cell.y * ih;
            const float u1 = (cell.x + cell.advance) * iw, v1 = (cell.y + font->cell_height) * ih;
            const TextVertex quad[VERTICES_PER_CHAR] = {
                {x0, y0, 0, 1, colour, u0, v0}, {x1, y0, 0, 1, colour, u1, v0}, {x1, y1, 0, 1, colour, u1, v1},
                {x0, y0, 0, 1, colour, u0, v0}, {x1, y1, 0, 1, colour, u1, v1}, {x0, y1, 0, 1, colour, u0, v1}};
            std::memcpy(v + quads * VERTICES_PER_CHAR, quad, sizeof quad);
            ++quads;
        }
        pen_x += cell.advance;
    }
    font->vertices->Unlock();

    if (quads > 0) {
        // The text's own state; everything changed here is put back from the device's record.
        static constexpr uint32_t CHANGED_STATES[] = {GFX_RS_LIGHTING,   GFX_RS_ZENABLE,        GFX_RS_CULLMODE,
                                                      GFX_RS_SRCBLEND,   GFX_RS_DESTBLEND,      GFX_RS_ALPHABLENDENABLE,
                                                      GFX_RS_ALPHATESTENABLE, GFX_RS_ALPHAFUNC, GFX_RS_ALPHAREF};
        static constexpr uint32_t CHANGED_STAGE[] = {GFX_TSS_COLOROP,   GFX_TSS_COLORARG1, GFX_TSS_COLORARG2,
                                                     GFX_TSS_ALPHAOP,   GFX_TSS_ALPHAARG1, GFX_TSS_ALPHAARG2,
                                                     GFX_TSS_MAGFILTER, GFX_TSS_MINFILTER, GFX_TSS_MIPFILTER};
        dev->SetRenderState(D3DRS_LIGHTING, FALSE);
        dev->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        dev->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
        dev->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
        dev->SetRenderState(D3DRS_ALPHAREF, 0);
        dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        dev->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        dev->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        dev->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
        dev->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
        dev->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_NONE);
        dev->SetTexture(0, font->texture);
        dev->SetVertexShader(TEXT_FVF);
        dev->SetStreamSource(0, font->vertices, sizeof(TextVertex));
        dev->DrawPrimitive(D3DPT_TRIANGLELIST, 0, static_cast<UINT>(quads * 2));

        for (uint32_t s : CHANGED_STATES) dev->SetRenderState(static_cast<D3DRENDERSTATETYPE>(s), d->state.render_state[s]);
        for (uint32_t s : CHANGED_STAGE)
            dev->SetTextureStageState(0, static_cast<D3DTEXTURESTAGESTATETYPE>(s), d->state.stage_state[s]);
        dev->SetTexture(0, d->texture != nullptr ? d->texture->texture : nullptr);  // the bound GPU copy
        if (d->state.fvf != 0) dev->SetVertexShader(d->state.fvf);
    }
    return font->cell_height;
}

ULONG font_release_default_pool(GfxFont* f) {
    auto* font = static_cast<D3dFont*>(f);
    const ULONG left = font->vertices != nullptr ? font->vertices->Release() : 0;
    font->vertices = nullptr;
    return left;
}

bool font_restore_default_pool(GfxFont* f) {
    auto* font = static_cast<D3dFont*>(f);
    return font->vertices != nullptr || make_vertex_buffer(font);
}

void D3dFont::device_gone() {
    font_release_default_pool(this);
    if (texture != nullptr) texture->Release();
    texture = nullptr;
    owner = nullptr;
}

int d3d_font_choice(const GfxFont* font) { return font != nullptr ? static_cast<const D3dFont*>(font)->choice : -1; }

void d3d_font_force_first_face(const char* face, int char_set) {
    forced_first_char_set = face != nullptr ? char_set : -1;
    std::snprintf(forced_first_face, sizeof forced_first_face, "%s", face != nullptr ? face : "");
}

const char* d3d_font_face(const GfxFont* font) {
    return font != nullptr ? static_cast<const D3dFont*>(font)->face : "";
}

int d3d_font_advance(const GfxFont* font, char c) {
    const int code = static_cast<unsigned char>(c);
    if (font == nullptr || code < FIRST_CHAR || code > LAST_CHAR) return 0;
    return static_cast<const D3dFont*>(font)->cells[code - FIRST_CHAR].advance;
}
