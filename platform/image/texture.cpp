/*
 * Loads an image from a file or from memory into a Texture with a full mip chain, and frees it
 * again. texture_load_file reads the bytes and hands them to texture_load_memory, which picks a
 * decoder by the leading bytes and, when just one level comes back, has texture_build_mips derive
 * the rest through halve and make_taps. Failed loads end in fail, which reports the problem and
 * yields nullptr. The DDS and stb decoders call back to check_size before they decode pixels.
 */
#include "platform/image/texture.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/file/read_file.h"
#include "platform/image/image_decode.h"

void (*texture_gpu_release_hook)(Texture& texture) = nullptr;

namespace {

constexpr size_t MAX_FILE_SIZE = 256u * 1024 * 1024;

// Returns nullptr so that callers can report and return in one statement; error_out may be null.
Texture* fail(const char* name, const std::string& problem, std::string* error_out) {
    std::string line = std::string(name) + ": " + problem;
    std::fprintf(stderr, "%s\n", line.c_str());
    if (error_out) *error_out = std::move(line);
    return nullptr;
}

// One axis of a halving step: for each texel of the smaller level, the texels of the larger
// one it covers and their share (they sum to 1).
struct Taps {
    int first;
    int count;
    float weight[4];
};

// Texel i covers i * scale to (i + 1) * scale of the larger axis, and each weight is the covered
// length over scale. From 5 to 2, scale is 2.5: texel 0 takes texels 0 to 2 with 0.4, 0.4 and 0.2,
// texel 1 takes 2 to 4 with 0.2, 0.4 and 0.4.
std::vector<Taps> make_taps(int from, int to) {
    std::vector<Taps> taps(static_cast<size_t>(to));
    const double scale = double(from) / to;  // 1 <= scale <= 3
    for (int i = 0; i < to; ++i) {
        const double lo = i * scale, hi = (i + 1) * scale;
        Taps& t = taps[size_t(i)];
        t.first = int(lo);
        t.count = 0;
        for (int k = t.first; k < from && k < hi && t.count < 4; ++k) {
            const double cover = std::fmin(hi, k + 1.0) - std::fmax(lo, double(k));
            t.weight[t.count++] = float(cover / scale);
        }
    }
    return taps;
}

// The axes are independent, so a source texel's weight is the product of its row and column
// weights; a side already at 1 keeps weight 1.
TextureLevel halve(const TextureLevel& src) {
    TextureLevel dst;
    dst.width = src.width > 1 ? src.width / 2 : 1;
    dst.height = src.height > 1 ? src.height / 2 : 1;
    dst.rgba.resize(size_t(dst.width) * dst.height * 4);
    const std::vector<Taps> tx = make_taps(src.width, dst.width), ty = make_taps(src.height, dst.height);
    for (int y = 0; y < dst.height; ++y) {
        const Taps& vy = ty[size_t(y)];
        for (int x = 0; x < dst.width; ++x) {
            const Taps& vx = tx[size_t(x)];
            float sum[4] = {0, 0, 0, 0};
            for (int j = 0; j < vy.count; ++j) {
                const uint8_t* row = src.rgba.data() + (size_t(vy.first + j) * src.width) * 4;
                for (int i = 0; i < vx.count; ++i) {
                    const uint8_t* p = row + size_t(vx.first + i) * 4;
                    const float w = vy.weight[j] * vx.weight[i];
                    for (int c = 0; c < 4; ++c) sum[c] += w * p[c];
                }
            }
            uint8_t* d = dst.rgba.data() + (size_t(y) * dst.width + x) * 4;
            for (int c = 0; c < 4; ++c) {
                // The half rounds to nearest; the cap keeps 255, and float weights that sum
                // slightly above 1, within a byte.
                const float v = sum[c] + 0.5f;
                d[c] = uint8_t(v >= 255.0f ? 255 : int(v));
            }
        }
    }
    return dst;
}

}  // namespace

namespace image {

bool check_size(int64_t width, int64_t height, const TextureLimit& limit, std::string& error) {
    if (width < 1 || height < 1) {
        error = "image size " + std::to_string(width) + " x " + std::to_string(height) + " is empty";
        return false;
    }
    // The sides are tested first, so the product is of two int-sized values and cannot overflow 64
    // bits.
    if (width > limit.max_side || height > limit.max_side || width * height > limit.max_pixels) {
        error = "image size " + std::to_string(width) + " x " + std::to_string(height) + " is larger than accepted";
        return false;
    }
    return true;
}

}  // namespace image

void texture_build_mips(Texture& texture) {
    texture.levels.resize(1);
    while (texture.levels.back().width > 1 || texture.levels.back().height > 1)
        texture.levels.push_back(halve(texture.levels.back()));
}

Texture* texture_load_memory(const uint8_t* data, size_t size, const char* name, std::string* error_out,
                             TextureLimit limit) {
    if (size == 0) return fail(name, "empty file", error_out);
    if (size > MAX_FILE_SIZE) return fail(name, "file larger than " + std::to_string(MAX_FILE_SIZE >> 20) + " MiB", error_out);
    Texture* texture = new Texture;
    std::string problem;
    bool ok;
    try {
        // decode_bmp and decode_stb fill one existing level, so it is made before the call;
        // decode_dds sizes the vector itself.
        if (size >= 2 && data[0] == 'B' && data[1] == 'M') {
            texture->levels.resize(1);
            ok = image::decode_bmp(data, size, limit, texture->levels[0], problem);
        } else if (size >= 4 && std::memcmp(data, "DDS ", 4) == 0) {
            ok = image::decode_dds(data, size, limit, texture->levels, problem);
        } else {
            texture->levels.resize(1);
            ok = image::decode_stb(data, size, limit, texture->levels[0], problem);
        }
        if (ok && texture->levels.size() == 1) texture_build_mips(*texture);
    } catch (const std::bad_alloc&) {
        ok = false;
        problem = "out of memory";
    }
    // Also reached after running out of memory, so a half-filled texture is freed on both kinds of
    // failure.
    if (!ok) {
        delete texture;
        return fail(name, problem, error_out);
    }
    return texture;
}

Texture* texture_load_file(const char* path, std::string* error_out, TextureLimit limit) {
    std::vector<uint8_t> data;
    std::string problem;
    if (!read_whole_file(path, MAX_FILE_SIZE, data, problem)) return fail(path, problem, error_out);
    return texture_load_memory(data.data(), data.size(), path, error_out, limit);
}

void texture_release(Texture*& texture) {
    if (!texture) return;
    // The hook runs before the delete because it still needs the texture and its gpu_data.
    if (texture_gpu_release_hook) texture_gpu_release_hook(*texture);
    delete texture;
    texture = nullptr;
}
