#include <stb/stb_image.h>

#include <cstring>

#include "platform/image/image_decode.h"

namespace image {
namespace {

// stb_image's reasons can quote bytes of the file (an unknown PNG chunk's name): keep the
// message on one printable line.
std::string printable_reason() {
    const char* why = stbi_failure_reason();
    if (!why) return std::string();
    std::string s = " (";
    for (const char* p = why; *p && s.size() < 80; ++p) s += (*p >= ' ' && *p < 0x7f) ? *p : '?';
    return s + ")";
}

// The stb_image of this system trusts a JPEG Huffman table's 16 code counts: more than 256
// codes in one table write past its arrays. Walks the segments the way its decoder meets them
// (lengths skipped, padding and entropy-coded data scanned for the next marker) and reads each
// table segment exactly as the decoder would, refusing such a table before it gets there.
bool jpeg_huffman_tables_fit(const uint8_t* data, size_t size, size_t p) {
    auto byte = [&](size_t i) -> unsigned { return i < size ? data[i] : 0; };  // 0 past the end, as stb
    while (p < size) {
        while (p < size && data[p] != 0xff) ++p;  // padding between segments
        while (p < size && data[p] == 0xff) ++p;  // fill bytes
        if (p >= size) break;
        const unsigned marker = data[p++];
        if (marker == 0xd9) break;                                              // end of image
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) continue;  // no length
        const long length = long((byte(p) << 8) | byte(p + 1));
        if (length < 2) break;  // the decoder refuses it
        if (marker == 0xc4) {
            size_t q = p + 2;
            long left = length - 2;
            while (left > 0) {
                const unsigned tc_th = byte(q++);
                if ((tc_th >> 4) > 1 || (tc_th & 15) > 3) return true;  // refused by the decoder itself
                unsigned n = 0;
                for (int i = 0; i < 16; ++i) n += byte(q++);
                if (n > 256) return false;
                q += n;
                left -= long(17 + n);
            }
            if (left != 0) return true;  // refused by the decoder itself
            p = q;
            continue;
        }
        p += size_t(length);
        if (marker == 0xda) {
            // Entropy-coded data runs to the next marker: FF followed by neither 00 (a stuffed
            // byte) nor a restart marker.
            while (p + 1 < size && !(data[p] == 0xff && data[p + 1] != 0x00 && data[p + 1] != 0xff &&
                                     (data[p + 1] < 0xd0 || data[p + 1] > 0xd7)))
                ++p;
        }
    }
    return true;
}

// The stb_image of this system grows its buffer for a PNG's data chunk to the length the chunk
// claims before it reads a byte of it: a file of a few hundred bytes whose chunk claims 2 GiB
// asks for 2 GiB. Walks the chunks up to the end chunk (length, type, data, CRC) and refuses one
// that runs past the end of the file; stb_image refuses such a file anyway, once it has read
// that far, so no image it would decode is lost.
bool png_chunks_fit(const uint8_t* data, size_t size) {
    size_t p = 8;  // after the signature
    while (p + 8 <= size) {
        const uint32_t length = (uint32_t(data[p]) << 24) | (uint32_t(data[p + 1]) << 16) |
                                (uint32_t(data[p + 2]) << 8) | uint32_t(data[p + 3]);
        if (length > size - p - 8) return false;
        if (std::memcmp(data + p + 4, "IEND", 4) == 0) break;
        p += size_t(8) + length + 4;
    }
    return true;
}

}  // namespace

bool decode_stb(const uint8_t* data, size_t size, const TextureLimit& limit, TextureLevel& out, std::string& error) {
    if (size > 0x7fffffff) {
        error = "file too large for the image decoder";
        return false;
    }
    // PNG and JPEG announce themselves; TGA has no signature, so anything else is tried as one.
    // A JPEG starts with its image marker FF D8, which the decoder accepts after more FF bytes.
    const bool png = size >= 8 && std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0;
    size_t after_fill = 0;
    while (after_fill < size && data[after_fill] == 0xff) ++after_fill;
    const bool jpeg = after_fill > 0 && after_fill < size && data[after_fill] == 0xd8;
    const char* kind = png ? "PNG" : jpeg ? "JPEG" : "TGA";
    auto damaged = [&] {
        error = std::string("damaged ") + kind + " image" + printable_reason();
        return false;
    };
    if (png && !png_chunks_fit(data, size)) {
        error = "damaged PNG image (a chunk runs past the end of the file)";
        return false;
    }
    if (jpeg && !jpeg_huffman_tables_fit(data, size, after_fill + 1)) {
        error = "damaged JPEG image (a Huffman table of more than 256 codes)";
        return false;
    }
    int width = 0, height = 0, channels = 0;
    if (!stbi_info_from_memory(data, int(size), &width, &height, &channels)) {
        if (png || jpeg) return damaged();
        error = "not a BMP, DDS, PNG, TGA or JPEG image";
        return false;
    }
    if (!check_size(width, height, limit, error)) return false;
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
