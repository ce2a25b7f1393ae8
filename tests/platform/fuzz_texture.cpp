// libFuzzer target: the image decoders on arbitrary bytes; a texture whose mip chain is not
// complete and consistent, or a refusal without a one-line message, aborts.
//
// Built twice: fuzz_texture with the program's limit on image sizes, and fuzz_texture_fast with
// FUZZ_TEXTURE_MAX_SIDE set, which refuses larger images from their headers. Most mutated
// headers claim large images, and decoding those (tens of megabytes, then their mip chains)
// takes the first build's time; the fast one spends it on the decoders' parsing instead.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/image/texture.h"

namespace {

#ifdef FUZZ_TEXTURE_MAX_SIDE
constexpr TextureLimit LIMIT{FUZZ_TEXTURE_MAX_SIDE, int64_t(FUZZ_TEXTURE_MAX_SIDE) * FUZZ_TEXTURE_MAX_SIDE};
#else
constexpr TextureLimit LIMIT{};
#endif

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    Texture* texture = texture_load_memory(data, size, "fuzz.img", &error, LIMIT);
    if (!texture) {
        check(error.rfind("fuzz.img: ", 0) == 0 && error.size() > 10, "refusal names the file and a problem");
        check(error.find('\n') == std::string::npos, "refusal is one line");
        return 0;
    }
    check(!texture->levels.empty(), "a first level");
    check(texture->levels[0].width <= LIMIT.max_side && texture->levels[0].height <= LIMIT.max_side &&
              int64_t(texture->levels[0].width) * texture->levels[0].height <= LIMIT.max_pixels,
          "the image within the limit");
    for (size_t i = 0; i < texture->levels.size(); ++i) {
        const TextureLevel& l = texture->levels[i];
        check(l.width >= 1 && l.height >= 1, "level not empty");
        check(l.rgba.size() == size_t(l.width) * l.height * 4, "level holds its texels");
        if (i > 0) {
            const TextureLevel& up = texture->levels[i - 1];
            check(l.width == (up.width > 1 ? up.width / 2 : 1) && l.height == (up.height > 1 ? up.height / 2 : 1),
                  "each level halves the one above");
        }
    }
    check(texture->levels.back().width == 1 && texture->levels.back().height == 1, "chain ends at 1 x 1");
    texture_release(texture);
    return 0;
}
