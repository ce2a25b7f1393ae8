/*
 * Turns RGBA pictures into an MP4 or GIF file through FFmpeg. Opening builds the whole chain of
 * scaler, encoder and container and writes the file header, so the writer it returns is ready for
 * pictures. Each write scales the caller's buffer into one reused frame, sends it to the encoder
 * and moves the finished packets into the container. Closing flushes the pictures the encoder
 * still holds, writes the trailer and frees everything. A failed write marks the writer, which
 * then takes no more pictures.
 */
#include "platform/video/video.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Owns everything it points to except stream, which belongs to container and goes with it.
struct VideoWriter {
    VideoFormat format;
    uint32_t width, height;          // frames as given
    uint32_t out_width, out_height;  // frames as written
    AVFormatContext* container;
    AVCodecContext* encoder;
    AVStream* stream;
    SwsContext* scaler;
    AVFrame* frame;                  // the picture handed to the encoder
    AVPacket* packet;
    uint8_t* rgba;                   // the caller's frame buffer
    uint8_t* rgb;                    // GIF: the scaled picture before the palette is applied
    // Also the timestamp of the next picture, as the encoder's clock ticks once per frame.
    int64_t frames;
    bool header_written;
    bool failed;
    // Only for messages, so a name cut at 511 characters does no harm: the file is opened with the
    // caller's full path.
    char path[512];
};

bool video_files_supported() { return true; }

namespace {

// GIF palette: 6 levels of red, 7 of green (the eye's most sensitive channel), 6 of blue.
constexpr int GIF_RED_LEVELS = 6;
constexpr int GIF_GREEN_LEVELS = 7;
// The product of the three counts must stay within the 256 entries of a GIF palette: 6 * 7 * 6 =
// 252.
constexpr int GIF_BLUE_LEVELS = 6;

// A null or zero-sized buffer drops the message; a long message is cut to fit and still
// terminated.
void set_error(char* error, size_t error_size, const char* format, ...) {
    if (error == nullptr || error_size == 0) return;
    va_list args;
    va_start(args, format);
    std::vsnprintf(error, error_size, format, args);
    va_end(args);
}

// Returns the caller's buffer, so the call can stand directly among the arguments of set_error.
const char* av_error_text(int code, char* buffer, size_t size) {
    if (av_strerror(code, buffer, size) < 0) std::snprintf(buffer, size, "error %d", code);
    return buffer;
}

// 4 x 4 ordered dither thresholds, 0..15: spreads the step between two palette levels over
// neighbouring pixels, so smooth shading does not turn into bands.
constexpr uint8_t BAYER4[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// The palette level of a 0..255 value, dithered by threshold (0..15).
uint8_t level_of(uint8_t value, int levels, int threshold) {
    // Scaled by 16 so that the threshold counts in sixteenths of a level. Value 128 with 6 levels
    // gives 10368 / 4080 = 2 at threshold 0 and 12408 / 4080 = 3 at threshold 8. The values 0 and
    // 255 keep their end levels at every threshold, so plain black and white show no dither
    // pattern.
    const int level = (value * (levels - 1) * 16 + threshold * 255 + 128) / (255 * 16);
    return static_cast<uint8_t>(std::min(levels - 1, level));
}

// The order of the loops fixes the index as (r * 7 + g) * 6 + b, which video_write_frame computes
// for each pixel; change both together. Levels 2, 3, 1 land on entry 103.
void fill_gif_palette(uint32_t* palette) {
    int i = 0;
    for (int r = 0; r < GIF_RED_LEVELS; ++r)
        for (int g = 0; g < GIF_GREEN_LEVELS; ++g)
            for (int b = 0; b < GIF_BLUE_LEVELS; ++b) {
                const uint32_t rr = static_cast<uint32_t>(r * 255 / (GIF_RED_LEVELS - 1));
                const uint32_t gg = static_cast<uint32_t>(g * 255 / (GIF_GREEN_LEVELS - 1));
                const uint32_t bb = static_cast<uint32_t>(b * 255 / (GIF_BLUE_LEVELS - 1));
                palette[i++] = 0xFF000000u | (rr << 16) | (gg << 8) | bb;
            }
    // The four entries left over, 252 to 255, are opaque black; no pixel refers to them.
    for (; i < 256; ++i) palette[i] = 0xFF000000u;
}

// Also takes a half-built writer from a failed video_open: the members not yet made are null,
// which each of these calls accepts. The file is closed first because its handle is reached
// through the container.
void free_writer(VideoWriter* w) {
    if (w == nullptr) return;
    if (w->container != nullptr && w->container->pb != nullptr) avio_closep(&w->container->pb);
    avformat_free_context(w->container);
    avcodec_free_context(&w->encoder);
    sws_freeContext(w->scaler);
    av_frame_free(&w->frame);
    av_packet_free(&w->packet);
    std::free(w->rgba);
    std::free(w->rgb);
    delete w;
}

// Hands every packet the encoder has ready to the container. 1, or 0 with the cause.
int drain(VideoWriter* w, char* error, size_t error_size) {
    char text[128];
    while (true) {
        const int r = avcodec_receive_packet(w->encoder, w->packet);
        // EAGAIN means the encoder wants another picture first, EOF that a flush is complete; both
        // end the loop as success.
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return 1;
        if (r < 0) {
            set_error(error, error_size, "%s: the video encoder failed: %s", w->path,
                      av_error_text(r, text, sizeof text));
            return 0;
        }
        // Every frame lasts one frame time; without it MP4 cuts the last frame off its edit list.
        if (w->packet->duration == 0) w->packet->duration = 1;
        // From frame counts to the container's clock: if the stream counts in 1/100 s, frame 1 at
        // 30 per second becomes 3. The duration is set before this because it is converted along
        // with the timestamps.
        av_packet_rescale_ts(w->packet, w->encoder->time_base, w->stream->time_base);
        w->packet->stream_index = w->stream->index;
        // Takes over the packet's data and leaves the packet blank, so the next round can reuse it
        // without an unref.
        const int written = av_interleaved_write_frame(w->container, w->packet);
        if (written < 0) {
            set_error(error, error_size, "%s: cannot write the video: %s", w->path,
                      av_error_text(written, text, sizeof text));
            return 0;
        }
    }
}

}  // namespace

VideoWriter* video_open(const char* path, uint32_t width, uint32_t height, uint32_t out_width,
                        uint32_t out_height, int32_t fps, char* error, size_t error_size) {
    char text[128];
    const VideoFormat format = video_format_of(path);
    if (format == VIDEO_FORMAT_UNKNOWN) {
        set_error(error, error_size, "%s: unknown video format (the name must end in .mp4 or .gif)",
                  path != nullptr ? path : "(no path)");
        return nullptr;
    }
    if (width == 0 || height == 0 || width > 8192 || height > 8192 || fps <= 0) {
        set_error(error, error_size, "%s: cannot write %ux%u frames at %d per second", path, width,
                  height, fps);
        return nullptr;
    }
    if (out_width == 0) out_width = width;
    if (out_height == 0) out_height = height;
    // Clearing the lowest bit turns 641 into 640. A requested size of 1 becomes 0 and is refused
    // below.
    out_width &= ~1u;  // 4:2:0 pictures need even sizes
    out_height &= ~1u;
    if (out_width == 0 || out_height == 0 || out_width > width || out_height > height) {
        set_error(error, error_size, "%s: cannot write the video at %ux%u from %ux%u frames", path,
                  out_width, out_height, width, height);
        return nullptr;
    }
    av_log_set_level(AV_LOG_ERROR);  // the encoders' progress notes are not for the user

    // The braces zero every member, which free_writer relies on when a later step fails.
    auto* w = new VideoWriter{};
    w->format = format;
    w->width = width;
    w->height = height;
    w->out_width = out_width;
    w->out_height = out_height;
    std::snprintf(w->path, sizeof w->path, "%s", path);

    const bool gif = format == VIDEO_FORMAT_GIF;
    int r = avformat_alloc_output_context2(&w->container, nullptr, gif ? "gif" : "mp4", path);
    // x264 is asked for by name first because the preset and crf options below are its own; any
    // other H.264 encoder is the fallback.
    const AVCodec* codec = gif ? avcodec_find_encoder(AV_CODEC_ID_GIF)
                               : avcodec_find_encoder_by_name("libx264");
    if (codec == nullptr && !gif) codec = avcodec_find_encoder(AV_CODEC_ID_H264);
    if (r < 0 || w->container == nullptr || codec == nullptr) {
        set_error(error, error_size, "%s: this FFmpeg has no %s writer", path,
                  gif ? "GIF" : "MP4 / H.264");
        free_writer(w);
        return nullptr;
    }
    w->stream = avformat_new_stream(w->container, nullptr);
    w->encoder = avcodec_alloc_context3(codec);
    w->frame = av_frame_alloc();
    w->packet = av_packet_alloc();
    w->rgba = static_cast<uint8_t*>(std::malloc(size_t{width} * height * 4));
    if (gif) w->rgb = static_cast<uint8_t*>(std::malloc(size_t{out_width} * out_height * 3));
    if (w->stream == nullptr || w->encoder == nullptr || w->frame == nullptr ||
        w->packet == nullptr || w->rgba == nullptr || (gif && w->rgb == nullptr)) {
        set_error(error, error_size, "%s: out of memory for the video", path);
        free_writer(w);
        return nullptr;
    }
    // A picture written before the caller has filled the buffer is then black instead of leftover
    // memory.
    std::memset(w->rgba, 0, size_t{width} * height * 4);

    AVCodecContext* c = w->encoder;
    c->width = static_cast<int>(out_width);
    c->height = static_cast<int>(out_height);
    // One tick per frame, so a picture's timestamp is simply its number.
    c->time_base = AVRational{1, fps};
    c->framerate = AVRational{fps, 1};
    c->pix_fmt = gif ? AV_PIX_FMT_PAL8 : AV_PIX_FMT_YUV420P;
    c->thread_count = 2;
    // At most two seconds between key frames, 60 pictures at 30 per second, which keeps seeking
    // quick.
    if (!gif) c->gop_size = fps * 2;
    // MP4 keeps the H.264 parameter sets in its header, not in the stream; the encoder must know
    // this before it is opened.
    if (w->container->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    if (!gif) {
        av_dict_set(&options, "preset", "veryfast", 0);
        av_dict_set(&options, "crf", "20", 0);
    }
    r = avcodec_open2(c, codec, &options);
    // Options the encoder did not recognise are left in the dictionary, so it is freed on success
    // and failure alike.
    av_dict_free(&options);
    if (r < 0) {
        set_error(error, error_size, "%s: cannot start the video encoder: %s", path,
                  av_error_text(r, text, sizeof text));
        free_writer(w);
        return nullptr;
    }
    // Only a proposal: writing the header may replace it, so drain reads the stream's value afresh
    // for each packet.
    w->stream->time_base = c->time_base;
    // Must follow avcodec_open2, which produces the header data copied here.
    avcodec_parameters_from_context(w->stream->codecpar, c);

    w->frame->format = c->pix_fmt;
    w->frame->width = c->width;
    w->frame->height = c->height;
    if (av_frame_get_buffer(w->frame, 0) < 0) {
        set_error(error, error_size, "%s: out of memory for the video", path);
        free_writer(w);
        return nullptr;
    }
    // GIF goes to plain RGB first, as the palette step in video_write_frame does its own
    // dithering; MP4 goes straight to the encoder's format.
    w->scaler = sws_getContext(static_cast<int>(width), static_cast<int>(height), AV_PIX_FMT_RGBA,
                               c->width, c->height, gif ? AV_PIX_FMT_RGB24 : AV_PIX_FMT_YUV420P,
                               out_width == width ? SWS_POINT : SWS_AREA, nullptr, nullptr, nullptr);
    if (w->scaler == nullptr) {
        set_error(error, error_size, "%s: cannot convert %ux%u pictures to %ux%u", path, width,
                  height, out_width, out_height);
        free_writer(w);
        return nullptr;
    }

    // Opened this late so that the earlier failures neither create a file nor empty an existing
    // one.
    r = avio_open(&w->container->pb, path, AVIO_FLAG_WRITE);
    if (r < 0) {
        set_error(error, error_size, "%s: cannot write the video: %s", path,
                  av_error_text(r, text, sizeof text));
        free_writer(w);
        return nullptr;
    }
    r = avformat_write_header(w->container, nullptr);
    if (r < 0) {
        set_error(error, error_size, "%s: cannot write the video: %s", path,
                  av_error_text(r, text, sizeof text));
        // Closes the file before it is removed.
        free_writer(w);
        std::remove(path);
        return nullptr;
    }
    w->header_written = true;
    return w;
}

uint8_t* video_frame_buffer(VideoWriter* writer) { return writer != nullptr ? writer->rgba : nullptr; }

// Counts pictures the encoder has accepted; some may still wait inside it for later ones or the
// flush.
int64_t video_frame_count(const VideoWriter* writer) { return writer != nullptr ? writer->frames : 0; }

int video_write_frame(VideoWriter* w, char* error, size_t error_size) {
    if (w == nullptr || w->failed) {
        set_error(error, error_size, "%s: the video failed earlier", w != nullptr ? w->path : "video");
        return 0;
    }
    char text[128];
    // Only copies when the encoder still holds the previous picture.
    if (av_frame_make_writable(w->frame) < 0) {
        set_error(error, error_size, "%s: out of memory for the video", w->path);
        w->failed = true;
        return 0;
    }
    const uint8_t* source[1] = {w->rgba};
    const int source_stride[1] = {static_cast<int>(w->width * 4)};
    if (w->format == VIDEO_FORMAT_GIF) {
        uint8_t* rgb[1] = {w->rgb};
        const int rgb_stride[1] = {static_cast<int>(w->out_width * 3)};
        sws_scale(w->scaler, source, source_stride, 0, static_cast<int>(w->height), rgb, rgb_stride);
        for (uint32_t y = 0; y < w->out_height; ++y) {
            const uint8_t* in = w->rgb + size_t{y} * w->out_width * 3;
            // Rows are stepped by linesize, which may be wider than the picture because FFmpeg
            // pads rows for alignment.
            uint8_t* out = w->frame->data[0] + static_cast<ptrdiff_t>(y) * w->frame->linesize[0];
            for (uint32_t x = 0; x < w->out_width; ++x, in += 3) {
                const int t = BAYER4[y & 3][x & 3];
                out[x] = static_cast<uint8_t>(
                    (level_of(in[0], GIF_RED_LEVELS, t) * GIF_GREEN_LEVELS + level_of(in[1], GIF_GREEN_LEVELS, t)) *
                        GIF_BLUE_LEVELS +
                    level_of(in[2], GIF_BLUE_LEVELS, t));
            }
        }
        // In the PAL8 format the palette travels with the picture, as 256 32-bit entries in
        // data[1].
        fill_gif_palette(reinterpret_cast<uint32_t*>(w->frame->data[1]));
    } else {
        sws_scale(w->scaler, source, source_stride, 0, static_cast<int>(w->height), w->frame->data,
                  w->frame->linesize);
    }
    w->frame->pts = w->frames;
    const int r = avcodec_send_frame(w->encoder, w->frame);
    if (r < 0) {
        set_error(error, error_size, "%s: the video encoder failed: %s", w->path,
                  av_error_text(r, text, sizeof text));
        w->failed = true;
        return 0;
    }
    ++w->frames;
    // Emptying the encoder after each picture makes room for the next one; having no packet yet is
    // normal and counts as success.
    if (!drain(w, error, error_size)) {
        w->failed = true;
        return 0;
    }
    return 1;
}

// Frees the writer whatever the result, so the pointer is dead afterwards. The first cause is the
// one reported: later steps still run but write their message only while ok holds.
int video_close(VideoWriter* w, char* error, size_t error_size) {
    if (w == nullptr) return 1;
    bool ok = !w->failed;
    // A null picture starts the flush; drain then runs until the encoder reports its end.
    if (ok && avcodec_send_frame(w->encoder, nullptr) >= 0)
        ok = drain(w, error, error_size) != 0;
    if (w->header_written && av_write_trailer(w->container) < 0 && ok) {
        set_error(error, error_size, "%s: cannot finish the video file", w->path);
        ok = false;
    }
    // Buffered data may reach the disk only here, so the result counts. The call also nulls pb,
    // which keeps free_writer from closing it again.
    if (w->container->pb != nullptr && avio_closep(&w->container->pb) < 0 && ok) {
        set_error(error, error_size, "%s: cannot close the video file", w->path);
        ok = false;
    }
    // Reads error before writing it, so the caller must pass a terminated string; a cause left
    // there by the failed write is kept.
    if (w->failed && error != nullptr && error_size > 0 && error[0] == '\0')
        set_error(error, error_size, "%s: the video is incomplete", w->path);
    free_writer(w);
    return ok ? 1 : 0;
}
