/*
 * Runs zlib in single Z_FINISH calls on whole buffers, raw deflate one way and raw inflate the
 * other, and sorts inflate's result into the three endings the tests compare.
 */
#include "zlib_reference.h"

#include <zlib.h>

std::vector<uint8_t> zlib_raw_deflate(const std::vector<uint8_t>& data, int level, const std::vector<uint8_t>& dictionary) {
    z_stream z{};
    deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    if (!dictionary.empty()) deflateSetDictionary(&z, dictionary.data(), uInt(dictionary.size()));
    // deflateBound is asked after the settings are fixed, so one call has room to finish.
    std::vector<uint8_t> out(deflateBound(&z, uLong(data.size())) + 16);
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = uInt(data.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

InflateOutcome zlib_raw_inflate(const std::vector<uint8_t>& stream, size_t room, const std::vector<uint8_t>& dictionary) {
    z_stream z{};
    inflateInit2(&z, -MAX_WBITS);
    if (!dictionary.empty()) inflateSetDictionary(&z, dictionary.data(), uInt(dictionary.size()));
    // The spare byte keeps next_out non-null when room is 0; zlib answers a null one with a stream
    // error, which would count as BadData.
    std::vector<uint8_t> out(room + 1);
    z.next_in = const_cast<Bytef*>(stream.data());
    z.avail_in = uInt(stream.size());
    z.next_out = out.data();
    z.avail_out = uInt(room);
    const int r = inflate(&z, Z_FINISH);
    out.resize(size_t(z.next_out - out.data()));
    inflateEnd(&z);
    const InflateEnd end = r == Z_STREAM_END ? InflateEnd::Finished
                           : (r == Z_BUF_ERROR || r == Z_OK) ? InflateEnd::OutOfRoomOrInput
                                                             : InflateEnd::BadData;
    return {end, out};
}
