// PNG output of a read-back frame (stb_image_write, built into this one file).

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/device/device.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

int picture_write_png(const char* path, const uint8_t* rgba, uint32_t width, uint32_t height) {
    if (path == nullptr || path[0] == '\0') {
        std::fprintf(stderr, "screenshot: no file name given\n");
        return 0;
    }
    if (rgba == nullptr || width == 0 || height == 0 || width > 16384 || height > 16384) {
        std::fprintf(stderr, "%s: no picture to write (%ux%u)\n", path, width, height);
        return 0;
    }
    // stb reports no cause; check that the file can be opened first so the message can say why.
    std::FILE* probe = std::fopen(path, "wb");
    if (probe == nullptr) {
        std::fprintf(stderr, "%s: cannot open for writing: %s\n", path, std::strerror(errno));
        return 0;
    }
    std::fclose(probe);
    if (!stbi_write_png(path, static_cast<int>(width), static_cast<int>(height), 4, rgba,
                        static_cast<int>(width) * 4)) {
        std::fprintf(stderr, "%s: writing the PNG failed\n", path);
        return 0;
    }
    return 1;
}
