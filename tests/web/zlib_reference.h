// zlib's own raw deflate and inflate, the reference for the stand-in of platform/web/zlib.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Raw deflate (no header) of data at level 0..9, with a preset dictionary when dictionary is
// not empty.
std::vector<uint8_t> zlib_raw_deflate(const std::vector<uint8_t>& data, int level, const std::vector<uint8_t>& dictionary);

enum class InflateEnd { Finished, OutOfRoomOrInput, BadData };
struct InflateOutcome {
    InflateEnd end;
    std::vector<uint8_t> out;  // what was written to the output buffer
};

// One inflate(Z_FINISH) call as the .x loader makes it: room for `room` bytes of output.
InflateOutcome zlib_raw_inflate(const std::vector<uint8_t>& stream, size_t room, const std::vector<uint8_t>& dictionary);
