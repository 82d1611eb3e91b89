// Opening video files with the FFmpeg libraries.
#include "platform/grabber/GrabberAv.h"

#include <cstring>

namespace vidrel {

std::string AvError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

void QuietAv() {
    // The static is initialised once, on the first call, even with several threads. The comma
    // gives the void call a value to store.
    static const bool quiet = (av_log_set_level(AV_LOG_QUIET), true);
    (void)quiet;
}

Input OpenVideo(const std::string& path, int* stream, std::string* why) {
    QuietAv();
    AVFormatContext* raw = nullptr;
    // raw must be null for the library to allocate the context; on failure nothing is left to
    // close.
    int e = avformat_open_input(&raw, path.c_str(), nullptr, nullptr);
    if (e < 0) {
        *why = "avformat_open_input: " + AvError(e);
        return nullptr;
    }
    Input input(raw);
    // Picture files are read by demuxers of their own ("image2", "jpeg_pipe", ...).
    const char* name = input->iformat ? input->iformat->name : "";
    // Matched as part of the name: "png_pipe" is caught by "_pipe". Done before the stream search,
    // so a still costs no probing.
    if (std::strstr(name, "image2") || std::strstr(name, "_pipe")) {
        *why = std::string("a still picture (") + name + ")";
        return nullptr;
    }
    if ((e = avformat_find_stream_info(input.get(), nullptr)) < 0) {
        *why = "avformat_find_stream_info: " + AvError(e);
        return nullptr;
    }
    *stream = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    // The sign is tested first, as a negative result is no index. An attached picture is cover
    // art, such as a song's, which the library lists as a video stream.
    if (*stream < 0 || (input->streams[*stream]->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
        *why = "no video stream";
        return nullptr;
    }
    return input;
}

// The caller owns the returned context and frees it, for example through CodecCloser.
AVCodecContext* OpenDecoder(AVFormatContext* input, int stream, int threads) {
    const AVCodecParameters* par = input->streams[stream]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    if (!codec) return nullptr;
    AVCodecContext* c = avcodec_alloc_context3(codec);
    if (!c) return nullptr;
    // Set before avcodec_open2, which sets up the decoder's threads.
    c->thread_count = threads;
    if (avcodec_parameters_to_context(c, par) < 0 || avcodec_open2(c, codec, nullptr) < 0) {
        avcodec_free_context(&c);
        return nullptr;
    }
    return c;
}

}  // namespace vidrel
