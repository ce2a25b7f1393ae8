/*
 * Streams presented frames into a temporary video file and gives it the requested name only once
 * the encoder has closed cleanly and no frame has failed. Open sets the shared writer, each frame
 * call feeds it, and close or discard ends it. A null writer means no video is open, which turns
 * the other calls into no-ops.
 */
#include "app/video_output.h"

#include <cstdio>
#include <string>

#include "app/output_file.h"
#include "gfx/context.h"
#include "gfx/render.h"
#include "platform/video/video.h"

namespace {

VideoWriter* writer = nullptr;
// Stays set until the next successful open: it stops further frames and makes close delete the
// temporary file.
bool frame_failed = false;
std::string video_path;
std::string video_temporary;  // written there, renamed to video_path when whole

}  // namespace

int video_output_open(const char* path, int32_t width) {
    char error[600];
    const uint32_t out_width = width > 0 ? static_cast<uint32_t>(width) : uint32_t{SCREEN_WIDTH};
    // Multiplies before dividing, because 600 / 800 in integers would be 0. The result rounds
    // down: width 401 gives 240600 / 800 = 300.
    const uint32_t out_height = out_width * SCREEN_HEIGHT / SCREEN_WIDTH;
    const std::string temporary = output_temporary_name(path);
    writer = video_open(temporary.c_str(), SCREEN_WIDTH, SCREEN_HEIGHT, out_width, out_height, VIDEO_FPS, error,
                        sizeof error);
    if (writer == nullptr) {
        std::fprintf(stderr, "stakovin: %s\n", error);
        return 0;
    }
    frame_failed = false;
    video_path = path;
    video_temporary = temporary;
    return 1;
}

bool video_output_active() { return writer != nullptr; }

void video_output_frame() {
    if (writer == nullptr || frame_failed || graphics.device == nullptr) return;
    if (device_read_frame(graphics.device, video_frame_buffer(writer), SCREEN_WIDTH, SCREEN_HEIGHT) < 0) {
        std::fprintf(stderr, "stakovin: %s: the frame could not be read back; the video ends here\n",
                     video_path.c_str());
        frame_failed = true;
        return;
    }
    char error[600];
    if (!video_write_frame(writer, error, sizeof error)) {
        std::fprintf(stderr, "stakovin: %s\n", error);
        frame_failed = true;
    }
}

int video_output_close() {
    if (writer == nullptr) return 1;
    char error[600] = "";
    const bool closed = video_close(writer, error, sizeof error) != 0;
    // Cleared even when closing failed, so a second close returns 1 and does nothing.
    writer = nullptr;
    if (!closed) std::fprintf(stderr, "stakovin: %s\n", error);
    if (!closed || frame_failed) {
        std::remove(video_temporary.c_str());
        return 0;
    }
    return output_temporary_commit(video_temporary.c_str(), video_path.c_str(), "the video");
}

void video_output_discard() {
    if (writer == nullptr) return;
    char error[600];
    // The result is ignored because the file is removed either way.
    video_close(writer, error, sizeof error);
    writer = nullptr;
    std::remove(video_temporary.c_str());
}
