// The stand-in for zlib's inflate (platform/web/zlib, on stb's decoder) against zlib itself, on
// streams zlib made: the same bytes out and the same kind of ending, with and without a preset
// dictionary, with too little room, with the input cut short, and on data that is not deflate.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/web/zlib_reference.h"
#include "zlib.h"

namespace {

// Text with long and short repeats, so the stream is full of matches reaching far back.
std::vector<uint8_t> repetitive(size_t size, uint32_t seed) {
    std::vector<uint8_t> out;
    uint32_t s = seed;
    const std::string words[] = {"MeshNormals ", "0.250000;", "-1.000000,", "Material {\n", "3;0,1,2;,\n", "TextureFilename"};
    while (out.size() < size) {
        s = s * 1664525u + 1013904223u;
        const std::string& w = words[(s >> 16) % 6];
        out.insert(out.end(), w.begin(), w.end());
    }
    out.resize(size);
    return out;
}

// Noise: deflate stores most of it, so stored blocks are exercised.
std::vector<uint8_t> noise(size_t size, uint32_t seed) {
    std::vector<uint8_t> out(size);
    uint32_t s = seed;
    for (auto& b : out) {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        b = uint8_t(s);
    }
    return out;
}

InflateOutcome stand_in_inflate(const std::vector<uint8_t>& stream, size_t room, const std::vector<uint8_t>& dictionary) {
    z_stream z{};
    EXPECT_EQ(inflateInit2(&z, -MAX_WBITS), Z_OK);
    EXPECT_EQ(inflateReset(&z), Z_OK);
    if (!dictionary.empty()) {
        EXPECT_EQ(inflateSetDictionary(&z, dictionary.data(), uInt(dictionary.size())), Z_OK);
    }
    std::vector<uint8_t> out(room + 1, 0xEE);
    z.next_in = const_cast<Bytef*>(stream.data());
    z.avail_in = uInt(stream.size());
    z.next_out = out.data();
    z.avail_out = uInt(room);
    const int r = inflate(&z, Z_FINISH);
    EXPECT_EQ(out[room], 0xEE) << "wrote past avail_out";
    out.resize(size_t(z.next_out - out.data()));
    EXPECT_EQ(z.total_out, out.size());
    if (r == Z_DATA_ERROR) {
        EXPECT_NE(z.msg, nullptr);
    }
    EXPECT_EQ(inflateEnd(&z), Z_OK);
    const InflateEnd end = r == Z_STREAM_END ? InflateEnd::Finished
                           : (r == Z_BUF_ERROR || r == Z_OK) ? InflateEnd::OutOfRoomOrInput
                                                             : InflateEnd::BadData;
    return {end, out};
}

struct Case {
    const char* name;
    std::vector<uint8_t> data;
    std::vector<uint8_t> dictionary;
};

std::vector<Case> cases() {
    const std::vector<uint8_t> text = repetitive(40000, 1);
    // The loader hands the previous chunk's last 32 KiB as the dictionary; this text goes on
    // from it and repeats its words.
    const std::vector<uint8_t> history = repetitive(32768, 2);
    return {
        {"text", text, {}},
        {"noise", noise(20000, 3), {}},
        {"one byte", {0x42}, {}},
        {"empty", {}, {}},
        {"text after a dictionary", repetitive(30000, 4), history},
        {"noise after a dictionary", noise(5000, 5), history},
        {"a dictionary longer than the window", repetitive(20000, 6), repetitive(50000, 7)},
    };
}

void expect_same(const InflateOutcome& got, const InflateOutcome& want, const std::string& what) {
    EXPECT_EQ(int(got.end), int(want.end)) << what;
    EXPECT_EQ(got.out.size(), want.out.size()) << what;
    EXPECT_TRUE(got.out == want.out) << what << ": the bytes differ";
}

TEST(WebInflate, InflatesWhatZlibDeflatedAtEveryLevel) {
    for (const Case& c : cases()) {
        for (int level : {0, 1, 6, 9}) {
            const std::string what = std::string(c.name) + ", level " + std::to_string(level);
            const auto stream = zlib_raw_deflate(c.data, level, c.dictionary);
            const InflateOutcome got = stand_in_inflate(stream, c.data.size(), c.dictionary);
            EXPECT_EQ(int(got.end), int(InflateEnd::Finished)) << what;
            EXPECT_TRUE(got.out == c.data) << what << ": the bytes differ";
            expect_same(got, zlib_raw_inflate(stream, c.data.size(), c.dictionary), what);
        }
    }
}

// The loader gives one spare byte of room and reads a full buffer as "inflates too far": the
// stand-in must fill the room as zlib does, also when the room ends inside a long match.
TEST(WebInflate, TooLittleRoomFillsItAsZlibDoes) {
    for (const Case& c : cases()) {
        if (c.data.size() < 2) continue;
        const auto stream = zlib_raw_deflate(c.data, 9, c.dictionary);
        for (size_t room : {c.data.size() - 1, c.data.size() / 2, size_t(1), size_t(0)}) {
            const std::string what = std::string(c.name) + ", room " + std::to_string(room);
            expect_same(stand_in_inflate(stream, room, c.dictionary), zlib_raw_inflate(stream, room, c.dictionary), what);
        }
    }
}

TEST(WebInflate, InputCutShortDoesNotFinish) {
    for (const Case& c : cases()) {
        if (c.data.size() < 100) continue;
        const auto whole = zlib_raw_deflate(c.data, 6, c.dictionary);
        for (size_t cut : {size_t(1), size_t(5), whole.size() / 2}) {
            const std::vector<uint8_t> stream(whole.begin(), whole.end() - long(cut));
            const std::string what = std::string(c.name) + ", " + std::to_string(cut) + " bytes cut";
            const InflateOutcome got = stand_in_inflate(stream, c.data.size(), c.dictionary);
            EXPECT_EQ(int(got.end), int(zlib_raw_inflate(stream, c.data.size(), c.dictionary).end)) << what;
            EXPECT_NE(int(got.end), int(InflateEnd::Finished)) << what;
        }
    }
}

TEST(WebInflate, RefusesWhatIsNotDeflate) {
    const std::vector<uint8_t> text = repetitive(3000, 8);
    const std::vector<uint8_t> history = repetitive(32768, 9);
    std::vector<std::pair<std::string, std::vector<uint8_t>>> bad = {
        {"block type 3", {0x07, 0x00, 0x00}},
        {"stored block with a bad length check", {0x01, 0x05, 0x00, 0x00, 0x00, 'a', 'b', 'c', 'd', 'e'}},
    };
    // A stream that reaches back into a dictionary, inflated without it.
    bad.emplace_back("a match before the start", zlib_raw_deflate(text, 9, history));
    for (const auto& [name, stream] : bad) {
        const InflateOutcome got = stand_in_inflate(stream, 4000, {});
        EXPECT_EQ(int(got.end), int(InflateEnd::BadData)) << name;
        EXPECT_EQ(int(got.end), int(zlib_raw_inflate(stream, 4000, {}).end)) << name;
    }
}

TEST(WebInflate, RefusesWhatTheLoaderNeverAsks) {
    z_stream z{};
    EXPECT_EQ(inflateInit2(&z, MAX_WBITS), Z_STREAM_ERROR) << "zlib-wrapped streams are not read";
    ASSERT_EQ(inflateInit2(&z, -MAX_WBITS), Z_OK);
    uint8_t in[1] = {0x03}, out[4];
    z.next_in = in;
    z.avail_in = 1;
    z.next_out = out;
    z.avail_out = 4;
    EXPECT_EQ(inflate(&z, Z_NO_FLUSH), Z_STREAM_ERROR) << "only whole streams";
    EXPECT_EQ(inflateEnd(&z), Z_OK);
    EXPECT_EQ(inflateEnd(&z), Z_STREAM_ERROR);
}

}  // namespace
