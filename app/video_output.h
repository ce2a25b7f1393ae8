// --video: every drawn frame of the run, read back from the graphics device after the present
// and written at 25 frames per second (the program's frame rate) through platform/video.
// Writer: the shell opens and closes the file; run_frame adds each drawn frame.
#pragma once

#include <cstdint>

inline constexpr int32_t VIDEO_FPS = 25;

// Creates the file (frames 800 x 600, written width x 3/4 width; 0: 800). 1, or 0 with the
// file and the cause on stderr.
int video_output_open(const char* path, int32_t width);
bool video_output_active();
// Reads back the frame just presented and encodes it. Nothing when no video is open or there is
// no device. After a failure (named on stderr once) no more frames are written.
void video_output_frame();
// Finishes the file. 1 when it was written whole (or none was asked for), 0 with the cause on
// stderr.
int video_output_close();
// Start-up failed after the file was opened: closes it and removes it.
void video_output_discard();
