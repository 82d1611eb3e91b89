/*
 * Reads a video file's length, frame size and first picture with FFmpeg, and holds the grabber's
 * creation, release and error log. Both readers go through OpenVideo, which hands back an owned
 * input and a stream index, or null and a reason that the caller logs with the path. The first
 * picture then passes from packets through the decoder to swscale, which writes it as 24-bit BGR.
 * The closers free the FFmpeg objects on every return, and results reach the caller only on
 * success.
 */
#include "platform/grabber/YelkCammerGrabberImp.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <cstdio>
#include <ctime>
#include <memory>

namespace {

struct InputCloser {
    // The library wants the pointer's address so that it can null it; here that is the local copy,
    // which is enough for a unique_ptr.
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecCloser {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameCloser {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketCloser {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using Input = std::unique_ptr<AVFormatContext, InputCloser>;

std::string AvError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// The file opened with its stream information, and its best video stream.
Input OpenVideo(const std::string& path, int* stream, std::string* why) {
    // The libraries' own messages stay off the terminal; failures go to our log.
    static const bool quiet = (av_log_set_level(AV_LOG_QUIET), true);
    (void)quiet;
    AVFormatContext* raw = nullptr;
    int e = avformat_open_input(&raw, path.c_str(), nullptr, nullptr);
    if (e < 0) {
        *why = "avformat_open_input: " + AvError(e);
        return nullptr;
    }
    // Owned from here on, so the failures below close the file by returning.
    Input input(raw);
    if ((e = avformat_find_stream_info(input.get(), nullptr)) < 0) {
        *why = "avformat_find_stream_info: " + AvError(e);
        return nullptr;
    }
    *stream = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    // A negative value is the library's error code, not an index; callers use the index only when
    // the input is not null.
    if (*stream < 0) {
        *why = "no video stream";
        return nullptr;
    }
    return input;
}

}  // namespace

CYelkCammerGrabberImp* CYelkCammerGrabberImp::CreateSelfInstance(HWND notifyWindow, int left, int top, int right,
                                                                 int bottom) {
    // Made with new and owned by the caller, who ends it with Release.
    auto* grabber = new CYelkCammerGrabberImp;
    grabber->m_notify = notifyWindow;
    grabber->m_rect[0] = left;
    grabber->m_rect[1] = top;
    grabber->m_rect[2] = right;
    grabber->m_rect[3] = bottom;
    return grabber;
}

// The object is gone after this call, and it must have come from new.
void CYelkCammerGrabberImp::Release() { delete this; }

void CYelkCammerGrabberImp::SetLogFile(const std::string& path) { m_logFile = path; }

void CYelkCammerGrabberImp::Log(const std::string& text) const {
    // Without a file name nothing is logged. A file that cannot be opened is passed over silently
    // too, so logging never makes a caller fail.
    if (m_logFile.empty()) return;
    // Opened for appending and closed again for each line, so earlier lines stay and a new one is
    // on file at once.
    FILE* f = std::fopen(m_logFile.c_str(), "a");
    if (!f) return;
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    std::fprintf(f, "%02d:%02d:%02d-ERROR:%s\n", tm.tm_hour, tm.tm_min, tm.tm_sec, text.c_str());
    std::fclose(f);
}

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
    // The duration counts microseconds, so dividing by 1000 gives milliseconds: 12,345,678 becomes
    // 12345. An unknown duration is a negative marker and is reported as 0.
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
    const AVCodecParameters* par = input->streams[stream]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    // With no codec the context stays null, so the test below covers a missing decoder as well as
    // a failed allocation, before anything uses the pointer.
    std::unique_ptr<AVCodecContext, CodecCloser> ctx(codec ? avcodec_alloc_context3(codec) : nullptr);
    if (!ctx || avcodec_parameters_to_context(ctx.get(), par) < 0 || avcodec_open2(ctx.get(), codec, nullptr) < 0) {
        Log("GetFirstFrame " + path + ": no decoder");
        return false;
    }
    std::unique_ptr<AVFrame, FrameCloser> frame(av_frame_alloc());
    std::unique_ptr<AVPacket, PacketCloser> packet(av_packet_alloc());
    bool got = false;
    // A bounded number of packets: a stream that never yields a frame ends.
    for (int reads = 0; !got && reads < 2000; ++reads) {
        const int e = av_read_frame(input.get(), packet.get());
        // The end of the file and a read error are treated alike: the decoder is drained instead
        // of fed.
        const bool flushing = e < 0;
        // Packets of sound or other streams are dropped, but still count towards the 2000 reads.
        if (!flushing && packet->stream_index != stream) {
            av_packet_unref(packet.get());
            continue;
        }
        // A null packet asks the decoder for the frames it holds back. A short clip whose only
        // frame is still delayed at the end of the file is thus found.
        avcodec_send_packet(ctx.get(), flushing ? nullptr : packet.get());
        av_packet_unref(packet.get());
        // A decoder that needs more input returns an error code here, which just leads to the next
        // packet.
        got = avcodec_receive_frame(ctx.get(), frame.get()) == 0;
        if (flushing) break;
    }
    if (!got || frame->width <= 0 || frame->height <= 0) {
        Log("GetFirstFrame " + path + ": no frame decoded");
        return false;
    }
    // Built from the decoded frame's size and format, not the stream's parameters. Both sizes are
    // equal, so only the pixel format changes.
    SwsContext* sws =
        sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), frame->width,
                       frame->height, AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!sws) {
        Log("GetFirstFrame " + path + ": no conversion");
        return false;
    }
    // Rows are packed without padding: 640 x 480 takes 1920 bytes a row and 921,600 in all. The
    // cast comes first so that the product is not computed in int. Until here bgr is untouched, so
    // a failure leaves the caller's data as it was.
    bgr.assign(static_cast<std::size_t>(frame->width) * frame->height * 3, 0);
    std::uint8_t* planes[1] = {bgr.data()};
    const int strides[1] = {frame->width * 3};
    sws_scale(sws, frame->data, frame->linesize, 0, frame->height, planes, strides);
    // Freed by hand, as no closer holds it; a return added above this line would have to free it
    // too.
    sws_freeContext(sws);
    if (width) *width = frame->width;
    if (height) *height = frame->height;
    return true;
}
