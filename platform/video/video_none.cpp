// The video contract in a build without FFmpeg (the Windows cross build): every file is
// refused with the reason, so --video fails at start-up with a clear message.

#include <cstdio>

#include "platform/video/video.h"

bool video_files_supported() { return false; }

VideoWriter* video_open(const char* path, uint32_t, uint32_t, uint32_t, uint32_t, int32_t,
                        char* error, size_t error_size) {
    std::snprintf(error, error_size, "%s: this build writes no video (it has no FFmpeg)",
                  path != nullptr ? path : "video");
    return nullptr;
}

uint8_t* video_frame_buffer(VideoWriter*) { return nullptr; }

int video_write_frame(VideoWriter*, char* error, size_t error_size) {
    std::snprintf(error, error_size, "this build writes no video");
    return 0;
}

int64_t video_frame_count(const VideoWriter*) { return 0; }

int video_close(VideoWriter*, char*, size_t) { return 1; }
