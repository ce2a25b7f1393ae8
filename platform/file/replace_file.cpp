#include "platform/file/replace_file.h"

#include <cerrno>
#include <cstdio>

#if defined(_WIN32)
#include <windows.h>
#endif

int replace_file(const char* from, const char* to) {
#if defined(_WIN32)
    // The C library's rename() refuses an existing target on Windows.
    if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 1;
    errno = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
    return 0;
#else
    return std::rename(from, to) == 0 ? 1 : 0;
#endif
}
