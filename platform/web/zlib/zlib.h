// The part of zlib's inflate interface that the .x loader (platform/mesh/xfile.cpp) uses, for
// builds that have no zlib library: the browser build, where Emscripten's zlib would have to be
// downloaded. Raw deflate only (windowBits -8..-15), one whole stream per inflate(Z_FINISH)
// call, a preset dictionary through inflateSetDictionary. The decoding is stb_image's inflate
// (platform/web/inflate_stb.cpp); the names are mapped to stk_ ones so that a program may link
// this and the real zlib side by side (the tests do).
#pragma once

#include <cstddef>

using Bytef = unsigned char;
using uInt = unsigned int;
using uLong = unsigned long;

inline constexpr int MAX_WBITS = 15;
inline constexpr int Z_OK = 0;
inline constexpr int Z_STREAM_END = 1;
inline constexpr int Z_STREAM_ERROR = -2;
inline constexpr int Z_DATA_ERROR = -3;
inline constexpr int Z_MEM_ERROR = -4;
inline constexpr int Z_BUF_ERROR = -5;
inline constexpr int Z_NO_FLUSH = 0;
inline constexpr int Z_FINISH = 4;

struct StkInflateState;

struct z_stream {
    const Bytef* next_in;
    uInt avail_in;
    uLong total_in;
    Bytef* next_out;
    uInt avail_out;
    uLong total_out;
    const char* msg;
    StkInflateState* state;
};

int stk_inflateInit2(z_stream* z, int window_bits);
int stk_inflateReset(z_stream* z);
int stk_inflateSetDictionary(z_stream* z, const Bytef* dictionary, uInt length);
int stk_inflate(z_stream* z, int flush);
int stk_inflateEnd(z_stream* z);

#define inflateInit2 stk_inflateInit2
#define inflateReset stk_inflateReset
#define inflateSetDictionary stk_inflateSetDictionary
#define inflate stk_inflate
#define inflateEnd stk_inflateEnd
