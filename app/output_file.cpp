/*
 * Writes an output under a temporary name and moves it to its final path once it is complete, so a
 * failed write does not replace an earlier file there. The caller begins, writes to out.file, then
 * commits or discards; both close the stream and clear out.file, after which a further commit
 * returns 0 and a discard does nothing.
 */
#include "app/output_file.h"

#include <cerrno>
#include <cstring>

#include "platform/file/replace_file.h"

std::string output_temporary_name(const char* path) {
    // The extension stays last: the video writer picks its format by it.
    const std::string whole(path);
    const size_t folder = whole.find_last_of("/\\");
    const size_t dot = whole.find_last_of('.');
    // "out/run.mp4" becomes "out/run.tmp.mp4". A dot in a folder name ("out.d/run") or at the
    // start of the file name (".gif") is no extension, so .tmp goes at the end.
    if (dot == std::string::npos || (folder != std::string::npos && dot < folder) ||
        dot == (folder == std::string::npos ? 0 : folder + 1))
        return whole + ".tmp";
    return whole.substr(0, dot) + ".tmp" + whole.substr(dot);
}

int output_path_check(const char* path, const char* what) {
    const std::string temporary = output_temporary_name(path);
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "%s: cannot write %s: %s\n", path, what, std::strerror(errno));
        return 0;
    }
    std::fclose(file);
    std::remove(temporary.c_str());
    return 1;
}

int output_file_begin(OutputFile& out, const char* path, const char* what) {
    out.path = path;
    out.temporary = output_temporary_name(path);
    out.what = what;
    out.file = std::fopen(out.temporary.c_str(), "wb");
    if (out.file == nullptr) {
        std::fprintf(stderr, "%s: cannot write %s: %s\n", path, what, std::strerror(errno));
        return 0;
    }
    return 1;
}

int output_temporary_commit(const char* temporary, const char* path, const char* what) {
    if (replace_file(temporary, path)) return 1;
    std::fprintf(stderr, "%s: cannot put %s in place: %s\n", path, what, std::strerror(errno));
    std::remove(temporary);
    return 0;
}

int output_file_commit(OutputFile& out) {
    if (out.file == nullptr) return 0;
    // ferror has to be read while the stream is open. fclose can fail by itself, because it
    // flushes what is still buffered.
    const bool failed = std::ferror(out.file) != 0;
    const bool closed = std::fclose(out.file) == 0;
    out.file = nullptr;
    if (failed || !closed) {
        std::fprintf(stderr, "%s: %s could not be written completely\n", out.path.c_str(), out.what);
        std::remove(out.temporary.c_str());
        return 0;
    }
    return output_temporary_commit(out.temporary.c_str(), out.path.c_str(), out.what);
}

void output_file_discard(OutputFile& out) {
    if (out.file == nullptr) return;
    std::fclose(out.file);
    out.file = nullptr;
    std::remove(out.temporary.c_str());
}
