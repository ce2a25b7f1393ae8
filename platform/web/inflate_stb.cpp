// zlib's inflate calls (platform/web/zlib/zlib.h) on stb_image's raw-deflate decoder. stb's
// decoder resolves a back-reference against everything before it in its output buffer, so a
// preset dictionary is the dictionary copied in front of the output. Its own copy of stb_image
// (static, PNG only, which carries the inflate) keeps these internals out of the image decoders'.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#include <stb/stb_image.h>

#include <cstring>
#include <vector>

#include "zlib.h"

struct StkInflateState {
    std::vector<char> dictionary;  // at most the 32 KiB window, oldest byte first
    std::vector<char> scratch;     // dictionary, then the output and one longest write of room
    std::vector<stbi_uc> input;    // the input and zero padding
};

namespace {

constexpr size_t WINDOW = size_t(1) << MAX_WBITS;
// stb checks room for a whole match or a whole stored block before writing any of it.
constexpr size_t LONGEST_WRITE = 65535;
// stb reads ahead of what it decodes and, past the end of its input, feeds itself zeros without
// moving its pointer. With this much real padding after the input, a stream that runs past its
// end is told by the bits it used: the pointer then stops beyond the padding.
constexpr size_t INPUT_PADDING = 64;

}  // namespace

int stk_inflateInit2(z_stream* z, int window_bits) {
    if (z == nullptr) return Z_STREAM_ERROR;
    z->msg = nullptr;
    z->state = nullptr;
    if (window_bits > -8 || window_bits < -MAX_WBITS) return Z_STREAM_ERROR;  // raw deflate only
    z->state = new StkInflateState{};
    z->total_in = z->total_out = 0;
    return Z_OK;
}

int stk_inflateReset(z_stream* z) {
    if (z == nullptr || z->state == nullptr) return Z_STREAM_ERROR;
    z->state->dictionary.clear();
    z->total_in = z->total_out = 0;
    z->msg = nullptr;
    return Z_OK;
}

int stk_inflateSetDictionary(z_stream* z, const Bytef* dictionary, uInt length) {
    if (z == nullptr || z->state == nullptr || (dictionary == nullptr && length > 0)) return Z_STREAM_ERROR;
    const size_t kept = length < WINDOW ? length : WINDOW;
    const char* from = reinterpret_cast<const char*>(dictionary) + (length - kept);
    z->state->dictionary.assign(from, from + kept);
    return Z_OK;
}

// The whole stream in one call: Z_STREAM_END when it ends within avail_out; Z_BUF_ERROR with
// the output full when it inflates to more, or with what it made when the input stops short of
// its end; Z_DATA_ERROR (and msg) when the data is not deflate.
int stk_inflate(z_stream* z, int flush) {
    if (z == nullptr || z->state == nullptr || (z->next_in == nullptr && z->avail_in > 0) ||
        (z->next_out == nullptr && z->avail_out > 0) || flush != Z_FINISH) {
        return Z_STREAM_ERROR;
    }
    StkInflateState& s = *z->state;
    const size_t history = s.dictionary.size();
    // Room for one longest write (a stored block) past avail_out: when stb runs out of room, it
    // has already made more than avail_out bytes, as zlib would have filled the buffer.
    s.scratch.resize(history + z->avail_out + LONGEST_WRITE);
    if (history > 0) std::memcpy(s.scratch.data(), s.dictionary.data(), history);
    s.input.assign(z->next_in, z->next_in + z->avail_in);
    s.input.resize(size_t(z->avail_in) + INPUT_PADDING, 0);

    stbi__zbuf a{};
    a.zbuffer = s.input.data();
    a.zbuffer_end = s.input.data() + s.input.size();
    a.zout_start = s.scratch.data();
    a.zout = s.scratch.data() + history;
    a.zout_end = s.scratch.data() + s.scratch.size();
    a.z_expandable = 0;
    stbi__g_failure_reason = nullptr;
    const bool decoded = stbi__parse_zlib(&a, 0) != 0;
    const char* reason = stbi__g_failure_reason;

    const size_t made = size_t(a.zout - (s.scratch.data() + history));
    const size_t copied = made < z->avail_out ? made : z->avail_out;
    if (copied > 0) std::memcpy(z->next_out, s.scratch.data() + history, copied);
    z->next_out += copied;
    z->avail_out -= uInt(copied);
    z->total_out += copied;

    const size_t used_bits = size_t(a.zbuffer - s.input.data()) * 8 - size_t(a.num_bits);
    const bool overran = used_bits > size_t(z->avail_in) * 8;
    const size_t used_bytes = overran ? z->avail_in : (used_bits + 7) / 8;
    z->next_in += used_bytes;
    z->avail_in -= uInt(used_bytes);
    z->total_in += used_bytes;

    const bool out_of_room = made > copied || (reason != nullptr && std::strcmp(reason, "output buffer limit") == 0);
    if (out_of_room) return Z_BUF_ERROR;
    // A stored block longer than the input left is the input cut short, as is a stream whose
    // bits run past its end.
    if (overran || (reason != nullptr && std::strcmp(reason, "read past buffer") == 0)) return Z_BUF_ERROR;
    if (!decoded) {
        z->msg = reason != nullptr ? reason : "invalid block type";
        return Z_DATA_ERROR;
    }
    return Z_STREAM_END;
}

int stk_inflateEnd(z_stream* z) {
    if (z == nullptr || z->state == nullptr) return Z_STREAM_ERROR;
    delete z->state;
    z->state = nullptr;
    return Z_OK;
}
