#include <stb/stb_image.h>

#include <cstring>

#include "platform/image/image_decode.h"

namespace image {

bool decode_stb(const uint8_t* data, size_t size, TextureLevel& out, std::string& error) {
    if (size > 0x7fffffff) {
        error = "file too large for the image decoder";
        return false;
    }
    // PNG and JPEG announce themselves; TGA has no signature, so anything else is tried as one.
    const bool png = size >= 8 && std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0;
    const bool jpeg = size >= 3 && data[0] == 0xff && data[1] == 0xd8 && data[2] == 0xff;
    const char* kind = png ? "PNG" : jpeg ? "JPEG" : "TGA";
    auto damaged = [&] {
        const char* why = stbi_failure_reason();
        error = std::string("damaged ") + kind + " image" + (why ? std::string(" (") + why + ")" : "");
        return false;
    };
    int width = 0, height = 0, channels = 0;
    if (!stbi_info_from_memory(data, int(size), &width, &height, &channels)) {
        if (png || jpeg) return damaged();
        error = "not a BMP, DDS, PNG, TGA or JPEG image";
        return false;
    }
    if (!check_size(width, height, error)) return false;
    // Four channels requested: grey, grey+alpha and RGB come back with alpha 255 where absent.
    stbi_uc* pixels = stbi_load_from_memory(data, int(size), &width, &height, &channels, 4);
    if (!pixels) return damaged();
    out.width = width;
    out.height = height;
    out.rgba.assign(pixels, pixels + size_t(width) * height * 4);
    stbi_image_free(pixels);
    return true;
}

}  // namespace image
