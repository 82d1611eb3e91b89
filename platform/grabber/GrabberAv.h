#pragma once
// Internal: opening video files with the FFmpeg libraries, shared by the
// media information and the player.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <memory>
#include <string>

namespace vidrel {

struct InputCloser {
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

std::string AvError(int code);
// The libraries' own messages stay off the terminal; failures go to our log.
void QuietAv();
// The file opened with its stream information, and its best video stream: a
// moving picture (a still picture file is not a video). Null with the reason.
Input OpenVideo(const std::string& path, int* stream, std::string* why);
// A decoder of the stream on that many threads, opened; null when there is none.
AVCodecContext* OpenDecoder(AVFormatContext* input, int stream, int threads = 2);

}  // namespace vidrel
