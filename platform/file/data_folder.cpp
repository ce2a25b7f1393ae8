/*
 * Finds the data folder beside the running executable and keeps the folder that data files are
 * read from. The two are separate: program_data_folder only fills the caller's buffers, while
 * data_folder_set changes the folder in use. data_file puts that folder straight in front of a
 * name, so the stored text must end in a separator.
 */
#include "platform/file/data_folder.h"

#include <cstdio>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#elif defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <unistd.h>
#endif

namespace {

char folder_in_use[DATA_FOLDER_MAX] = "./data/";

}  // namespace

bool program_data_folder(char* data_out, char* folder_out, size_t size) {
    if (size == 0) return false;
    data_out[0] = '\0';
    if (folder_out != nullptr) folder_out[0] = '\0';
    char exe[4096];
    size_t len = 0;
#if defined(_WIN32)
    wchar_t wide[4096];
    const DWORD n = GetModuleFileNameW(nullptr, wide, static_cast<DWORD>(sizeof wide / sizeof wide[0]));
    // A full buffer means the path was cut short, so it counts as failure.
    if (n == 0 || n >= sizeof wide / sizeof wide[0]) return false;
    // The C library opens files by names in the system's code page.
    const int m = WideCharToMultiByte(CP_ACP, 0, wide, static_cast<int>(n), exe, static_cast<int>(sizeof exe) - 1,
                                      nullptr, nullptr);
    if (m <= 0) return false;
    len = static_cast<size_t>(m);
#elif defined(__linux__) && !defined(__EMSCRIPTEN__)
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    // readlink cuts long paths silently and adds no terminator, so a result that fills the space
    // is refused and the null is written below.
    if (n <= 0 || static_cast<size_t>(n) >= sizeof exe - 1) return false;
    len = static_cast<size_t>(n);
#else
    return false;
#endif
    exe[len] = '\0';
    // The folder: everything up to and including the last separator.
    size_t cut = 0;
    for (size_t i = len; i > 0; --i) {
        if (exe[i - 1] == '/' || exe[i - 1] == '\\') {
            cut = i;
            break;
        }
    }
    if (cut == 0) return false;
    exe[cut] = '\0';
    const int d = std::snprintf(data_out, size, "%sdata/", exe);
    if (d < 0 || static_cast<size_t>(d) >= size) {
        data_out[0] = '\0';
        return false;
    }
    if (folder_out != nullptr) {
        const int f = std::snprintf(folder_out, size, "%s", exe);
        if (f < 0 || static_cast<size_t>(f) >= size) {
            folder_out[0] = '\0';
            return false;
        }
    }
    return true;
}

// Points at the shared buffer, so a later data_folder_set changes the text a caller holds.
const char* data_folder() { return folder_in_use; }

bool data_folder_set(const char* folder) {
    if (folder == nullptr || folder[0] == '\0') return false;
    size_t len = std::strlen(folder);
    const bool slash = folder[len - 1] == '/' || folder[len - 1] == '\\';
    // Room is needed for an added separator and the null: "game" takes 6 bytes. A refusal leaves
    // the old folder in place.
    if (len + (slash ? 0 : 1) >= DATA_FOLDER_MAX) return false;
    std::memcpy(folder_in_use, folder, len);
    if (!slash) folder_in_use[len++] = '/';
    folder_in_use[len] = '\0';
    return true;
}

bool data_file(const char* name, char* out, size_t size) {
    const int n = std::snprintf(out, size, "%s%s", folder_in_use, name);
    // On false, the name did not fit and out must not be used.
    return n >= 0 && static_cast<size_t>(n) < size;
}
