// Media information and first frames of video files.
#include "platform/grabber/YelkCammerGrabberImp.h"

#include "platform/grabber/GrabberAv.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <memory>

using vidrel::CodecCloser;
using vidrel::FrameCloser;
using vidrel::Input;
using vidrel::OpenVideo;
using vidrel::PacketCloser;

// Answers two questions about a video file through FFmpeg: its length and frame size, read from
// the stream parameters without decoding, and its first picture as 24-bit BGR. Both calls open the
// file afresh and share no decoding state, so they can be made in either order. A failure is
// logged with the path and leaves the caller's outputs untouched.
int CYelkCammerGrabberImp::GetMediaInfo(const std::string& path, int* durationMs, int* width, int* height) {
    int stream = -1;
    std::string why;
    Input input = OpenVideo(path, &stream, &why);
    if (!input) {
        Log("GetMediaInfo " + path + ": " + why);
        return 0;
    }
    const AVCodecParameters* par = input->streams[stream]->codecpar;
    if (par->width <= 0 || par->height <= 0) {
        Log("GetMediaInfo " + path + ": no frame size");
        return 0;
    }
    if (width) *width = par->width;
    if (height) *height = par->height;
    // The container's duration counts microseconds, so dividing by 1000 gives milliseconds:
    // 12345678 becomes 12345. An unknown duration is negative in FFmpeg and is reported as 0,
    // still with success.
    if (durationMs) *durationMs = input->duration > 0 ? static_cast<int>(input->duration / (AV_TIME_BASE / 1000)) : 0;
    return 1;
}

bool CYelkCammerGrabberImp::GetFirstFrame(const std::string& path, std::vector<std::uint8_t>& bgr, int* width,
                                          int* height) {
    int stream = -1;
    std::string why;
    Input input = OpenVideo(path, &stream, &why);
    if (!input) {
        Log("GetFirstFrame " + path + ": " + why);
        return false;
    }
    std::unique_ptr<AVCodecContext, CodecCloser> ctx(vidrel::OpenDecoder(input.get(), stream));
    if (!ctx) {
        Log("GetFirstFrame " + path + ": no decoder");
        return false;
    }
    std::unique_ptr<AVFrame, FrameCloser> frame(av_frame_alloc());
    std::unique_ptr<AVPacket, PacketCloser> packet(av_packet_alloc());
    bool got = false;
    // A bounded number of packets: a stream that never yields a frame ends.
    for (int reads = 0; !got && reads < 2000; ++reads) {
        // End of file and a read error are treated alike: both drain the decoder once, which can
        // still release a frame it held back for reordering. Packets of other streams count
        // towards the limit too.
        const int e = av_read_frame(input.get(), packet.get());
        const bool flushing = e < 0;
        if (!flushing && packet->stream_index != stream) {
            av_packet_unref(packet.get());
            continue;
        }
        avcodec_send_packet(ctx.get(), flushing ? nullptr : packet.get());
        // The decoder keeps its own reference to the data, so the packet must be released here
        // before the next read reuses it.
        av_packet_unref(packet.get());
        got = avcodec_receive_frame(ctx.get(), frame.get()) == 0;
        if (flushing) break;
    }
    if (!got || frame->width <= 0 || frame->height <= 0) {
        Log("GetFirstFrame " + path + ": no frame decoded");
        return false;
    }
    SwsContext* sws =
        sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), frame->width,
                       frame->height, AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!sws) {
        Log("GetFirstFrame " + path + ": no conversion");
        return false;
    }
    // Rows are packed without padding: 1920 x 1080 takes 5760 bytes a row and 6220800 in all. The
    // size is the decoded frame's, which may differ from what GetMediaInfo reports.
    bgr.assign(static_cast<std::size_t>(frame->width) * frame->height * 3, 0);
    std::uint8_t* planes[1] = {bgr.data()};
    const int strides[1] = {frame->width * 3};
    sws_scale(sws, frame->data, frame->linesize, 0, frame->height, planes, strides);
    sws_freeContext(sws);
    if (width) *width = frame->width;
    if (height) *height = frame->height;
    return true;
}
