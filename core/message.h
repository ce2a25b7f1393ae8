// The modal message box, for failures a person must see (device creation, a failed reset).
#pragma once

inline constexpr int SHOW_MESSAGE_BUFFER = 256;  // bytes, terminating zero included

// printf-style text in a modal OK box owned by the main window; caption first. A format with
// neither '%' nor '\' is shown unchanged. The text is cut to 255 characters. Returns the box's
// result (1, OK).
int show_message(const char* caption, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
