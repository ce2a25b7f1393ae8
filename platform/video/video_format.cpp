// The file kind from its name, shared by the encoder and the build without one.

#include <cctype>
#include <cstring>

#include "platform/video/video.h"

VideoFormat video_format_of(const char* path) {
    if (path == nullptr) return VIDEO_FORMAT_UNKNOWN;
    const char* dot = std::strrchr(path, '.');
    if (dot == nullptr || std::strchr(dot, '/') != nullptr) return VIDEO_FORMAT_UNKNOWN;
    char ext[8] = {};
    const size_t n = std::strlen(dot + 1);
    if (n >= sizeof ext) return VIDEO_FORMAT_UNKNOWN;
    for (size_t i = 0; i < n; ++i)
        ext[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(dot[1 + i])));
    if (std::strcmp(ext, "mp4") == 0) return VIDEO_FORMAT_MP4;
    if (std::strcmp(ext, "gif") == 0) return VIDEO_FORMAT_GIF;
    return VIDEO_FORMAT_UNKNOWN;
}
