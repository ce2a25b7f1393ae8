// make_glyph_atlas: writes the glyph atlas of the program's text for the browser build.
//   make_glyph_atlas [--face FILE] [--weight W] [--height PX] [--out FOLDER] [--name NAME]
// Without --face the face is fontconfig's "monospace" of the weight (default 500, medium, as the
// Linux build's text uses; 700 is bold); the height defaults to the program's 20-pixel cell.
// Writes FOLDER/NAME.png and FOLDER/NAME.txt (default ./glyphs.*); the same face and height give
// the same bytes. The browser's device reads FOLDER/glyphs-<height>-<weight>.* (scripts/build-web
// makes those).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/glyphs/glyph_atlas.h"

namespace {

constexpr int PROGRAM_TEXT_HEIGHT = 20;  // the cell height the program asks for its one font
constexpr int PROGRAM_TEXT_WEIGHT = 500;

int usage() {
    std::fprintf(stderr, "usage: make_glyph_atlas [--face FILE] [--weight W] [--height PX] [--out FOLDER] [--name NAME]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string face, folder = ".", name = "glyphs";
    int height = PROGRAM_TEXT_HEIGHT;
    int weight = PROGRAM_TEXT_WEIGHT;
    for (int i = 1; i < argc; i++) {
        const bool has_value = i + 1 < argc;
        if (std::strcmp(argv[i], "--face") == 0 && has_value) {
            face = argv[++i];
        } else if (std::strcmp(argv[i], "--height") == 0 && has_value) {
            char* end = nullptr;
            const long h = std::strtol(argv[++i], &end, 10);
            if (end == argv[i] || *end != '\0' || h <= 0 || h > 512) return usage();
            height = static_cast<int>(h);
        } else if (std::strcmp(argv[i], "--weight") == 0 && has_value) {
            char* end = nullptr;
            const long w = std::strtol(argv[++i], &end, 10);
            if (end == argv[i] || *end != '\0' || w < 1 || w > 1000) return usage();
            weight = static_cast<int>(w);
        } else if (std::strcmp(argv[i], "--out") == 0 && has_value) {
            folder = argv[++i];
        } else if (std::strcmp(argv[i], "--name") == 0 && has_value) {
            name = argv[++i];
        } else {
            return usage();
        }
    }
    if (face.empty()) face = glyph_atlas_match_face(weight);
    GlyphAtlas atlas;
    std::string error;
    if (!glyph_atlas_render(face, height, atlas, error) || !glyph_atlas_write(atlas, folder, name, error)) {
        std::fprintf(stderr, "make_glyph_atlas: %s\n", error.c_str());
        return 1;
    }
    std::printf("make_glyph_atlas: %s/%s.png (%d x %d) and %s.txt from %s at %d px\n", folder.c_str(), name.c_str(),
                atlas.width, atlas.height, name.c_str(), face.c_str(), height);
    return 0;
}
