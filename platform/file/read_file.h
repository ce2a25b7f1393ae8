// Whole-file reading for the loaders that parse from memory (.x meshes, images). Plain C
// stdio: no window system or graphics here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Reads the file at path into data (replacing what it held). A file longer than max_size bytes
// is refused as soon as the read passes that size. On failure returns false with problem set to
// one of "cannot open: <system reason>", "file larger than <max_size in MiB> MiB" or
// "read error"; the caller puts the file name in front.
bool read_whole_file(const char* path, size_t max_size, std::vector<uint8_t>& data, std::string& problem);

// The size in bytes of the regular file at path, from the file system (nothing is read); false
// when it cannot be told (no such file, not a regular file).
bool file_size(const char* path, uint64_t& size_out);
