#include "platform/image/texture.h"

#include <cstdio>

void (*texture_gpu_release_hook)(Texture& texture) = nullptr;

Texture* texture_load_file(const char* path, std::string* error_out) {
    std::string msg = std::string(path) + ": the image decoders are not built yet";
    std::fprintf(stderr, "%s\n", msg.c_str());
    if (error_out) *error_out = msg;
    return nullptr;
}

Texture* texture_load_memory(const uint8_t*, size_t, const char* name, std::string* error_out) {
    return texture_load_file(name, error_out);
}

void texture_release(Texture*& texture) {
    if (!texture) return;
    if (texture_gpu_release_hook) texture_gpu_release_hook(*texture);
    delete texture;
    texture = nullptr;
}
