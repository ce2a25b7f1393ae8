/*
 * Reads a whole file into memory in 64 KiB pieces under a size limit, or asks the file system for
 * a file's size without reading it, with false as the sign of failure in both cases.
 */
#include "platform/file/read_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

bool read_whole_file(const char* path, size_t max_size, std::vector<uint8_t>& data, std::string& problem) {
    data.clear();
    FILE* f = std::fopen(path, "rb");
    if (!f) {
        problem = std::string("cannot open: ") + std::strerror(errno);
        return false;
    }
    uint8_t buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        // Checked before the insert, so data stays within max_size; a file of exactly max_size
        // bytes passes.
        if (data.size() + got > max_size) {
            std::fclose(f);
            problem = "file larger than " + std::to_string(max_size >> 20) + " MiB";
            return false;
        }
        data.insert(data.end(), buffer, buffer + got);
    }
    // fread returns 0 at the end and on an error alike; ferror tells them apart and needs the file
    // still open.
    const bool read_error = std::ferror(f);
    std::fclose(f);
    if (read_error) {
        problem = "read error";
        return false;
    }
    return true;
}

bool file_size(const char* path, uint64_t& size_out) {
    std::error_code ec;
    const std::filesystem::path p(path);
    if (!std::filesystem::is_regular_file(p, ec) || ec) return false;
    const std::uintmax_t size = std::filesystem::file_size(p, ec);
    if (ec) return false;
    size_out = static_cast<uint64_t>(size);
    return true;
}
