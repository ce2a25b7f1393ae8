// Writing a run as a video file: frames of 8-bit RGBA (top row first, as device_read_frame
// gives them) encoded at a fixed rate into an MP4 file (H.264) or an animated GIF. The file
// kind comes from the name's extension. Everything a frame needs (the RGBA buffer, the scaled
// and converted picture, the packet) is allocated when the file is opened; writing a frame
// allocates nothing of ours. FFmpeg stays inside platform/; this header is plain C++.
// Writer: the caller that opened the file; one writer per file.
#pragma once

#include <cstddef>
#include <cstdint>

struct VideoWriter;

enum VideoFormat : int32_t { VIDEO_FORMAT_UNKNOWN = 0, VIDEO_FORMAT_MP4, VIDEO_FORMAT_GIF };

// Whether this build writes video files at all (false where it has no FFmpeg: every open is
// refused).
bool video_files_supported();

// By the extension, case-insensitive: ".mp4" or ".gif"; anything else is unknown.
VideoFormat video_format_of(const char* path);

// Creates path and writes its header. Frames are given at width x height and written at
// out_width x out_height (even numbers; 0 takes the given size), fps frames per second.
// Returns the writer, or nullptr with "<path>: <cause>" in error (always terminated).
VideoWriter* video_open(const char* path, uint32_t width, uint32_t height, uint32_t out_width,
                        uint32_t out_height, int32_t fps, char* error, size_t error_size);
// The writer's frame buffer: width * height * 4 bytes, filled by the caller before each
// video_write_frame.
uint8_t* video_frame_buffer(VideoWriter* writer);
// Encodes the buffer as the next frame. 1, or 0 with the cause in error; after a failure the
// writer refuses further frames.
int video_write_frame(VideoWriter* writer, char* error, size_t error_size);
// Frames written so far.
int64_t video_frame_count(const VideoWriter* writer);
// Flushes the encoder, writes the trailer, closes the file and frees the writer (nullptr is
// skipped). 1 when the whole file was written, 0 with the cause in error.
int video_close(VideoWriter* writer, char* error, size_t error_size);
