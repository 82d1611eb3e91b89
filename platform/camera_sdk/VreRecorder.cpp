/*
 * Records pictures and 16-bit sound into an MP4 file with FFmpeg. VRE_Startup opens the encoders
 * and a fragmented temporary file, then starts an encoder thread. VRE_X264Encode draws each
 * picture on its caller's thread and queues it for that thread, while VRE_FAACEncode converts and
 * encodes sound on the thread that brings it. Both stamp their data from one clock that starts in
 * VRE_Startup and write to the same file under the recorder's lock. VRE_Cleanup drains the queue
 * and both encoders, then rewrites the temporary file under its final name; VRE_Recover does that
 * last step for a file left by a crash.
 */
#include "platform/base/FileReplace.h"
#include "platform/camera_sdk/LibVRE.h"
#include "platform/camera_sdk/VgrDraw.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// A drawn frame waiting for the encoder, with its time stamp.
struct QueuedFrame {
    // 8-bit BGR at the video's size; once encoded it moves to the spare list, so its memory serves
    // a later frame.
    cv::Mat canvas;
    // Milliseconds since the recorder's start, strictly rising from frame to frame.
    std::int64_t ms = 0;
};

// Frames drawn but not yet encoded: at most this many bytes of them (and at
// least two frames), about a second of 1080p.
constexpr std::size_t kQueueBytes = 192u << 20;

// State of one recording, reusable for another after VRE_Cleanup. Where both mutexes are held,
// lock is taken before queueLock; keep that order, or two threads can block each other.
struct Recorder {
    std::mutex lock;  // the file and the sound encoder: sound and picture arrive on two threads
    bool started = false;
    // temp is target with ".part" added; the recording grows there and takes the target name only
    // at the end.
    std::string target, temp;
    VRE_CALLBACK callback = nullptr;
    void* context = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    SwsContext* sws = nullptr;
    SwrContext* swr = nullptr;
    AVAudioFifo* fifo = nullptr;
    AVFrame* videoFrame = nullptr;
    AVFrame* audioFrame = nullptr;
    AVPacket* packet = nullptr;
    // Layout of the incoming interleaved samples, used to turn byte lengths into sample counts and
    // milliseconds into samples.
    int inChannels = 1, inRate = 48000;
    // Time stamp of the next sound block, counted in samples; it includes the offset at which the
    // first block arrived.
    std::int64_t audioSamples = 0;
    // Starts at -1 so that a first frame at 0 ms already counts as later.
    std::int64_t lastVideoPts = -1;
    std::chrono::steady_clock::time_point start;
    // Separate from packet because the encoder thread fills it without holding lock, while the
    // sound thread may be using packet.
    AVPacket* videoPacket = nullptr;
    vgr::TextPainter texts;
    bool textsLoaded = false;

    // The picture is drawn on the caller's thread and encoded on the encoder
    // thread, so a slow frame does not hold up the next one.
    std::mutex queueLock;
    std::condition_variable queueWake;
    std::deque<QueuedFrame> queue;
    std::vector<cv::Mat> spare;  // canvases for reuse
    std::size_t mostQueued = 2;
    int width = 0, height = 0;  // the video's
    // True only between a successful start and the stop; frames are refused otherwise.
    bool accepting = false;
    // Asks the encoder thread to end, which it does only once the queue is empty.
    bool stopping = false;
    int encodeError = 0;  // the first failure on the encoder thread
    std::thread encoder;
};

// Writes the packets the encoder has ready; the file's lock is taken for
// each write when fileLock is given (else the caller holds it).
int Drain(Recorder* r, AVCodecContext* codec, AVStream* stream, AVPacket* packet, std::mutex* fileLock = nullptr) {
    for (;;) {
        const int rc = avcodec_receive_packet(codec, packet);
        // Both are normal ends: the encoder wants more input, or it has been flushed and has
        // nothing left.
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return VRE_OK;
        if (rc < 0) return VRE_ERR_ENCODER;
        // Writing the file header may replace the time base asked for the stream, so stamps are
        // converted from the codec's units here.
        av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        // The guard is only tied to a mutex here and locked when fileLock is given. Locking in the
        // other case would deadlock, as the caller already holds r->lock.
        std::unique_lock g(fileLock ? *fileLock : r->lock, std::defer_lock);
        if (fileLock) g.lock();
        const int w = av_interleaved_write_frame(r->format, packet);
        av_packet_unref(packet);
        if (w < 0) return VRE_ERR_FILE;
    }
}

// Frees whatever exists, so it also serves a start that failed halfway: the free functions used
// without a check accept null. Pointers end up null and counters at their first values, ready for
// another start. The encoder thread must not be using the recorder by then.
void Release(Recorder* r) {
    avcodec_free_context(&r->video);
    avcodec_free_context(&r->audio);
    if (r->format) {
        // avformat_free_context does not close the file, so that comes first.
        if (r->format->pb) avio_closep(&r->format->pb);
        avformat_free_context(r->format);
        r->format = nullptr;
    }
    sws_freeContext(r->sws);
    r->sws = nullptr;
    swr_free(&r->swr);
    if (r->fifo) av_audio_fifo_free(r->fifo);
    r->fifo = nullptr;
    av_frame_free(&r->videoFrame);
    av_frame_free(&r->audioFrame);
    av_packet_free(&r->packet);
    av_packet_free(&r->videoPacket);
    r->videoStream = r->audioStream = nullptr;
    r->audioSamples = 0;
    r->lastVideoPts = -1;
    r->started = false;
}

// On failure it leaves what it has created in the recorder for VRE_Startup to release. fps guides
// the encoder and the key frame distance; the real timing comes from the frames' stamps.
int OpenVideo(Recorder* r, int width, int height, int fps, int speed, int quality) {
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec) codec = avcodec_find_encoder(AV_CODEC_ID_H264);
    if (!codec) return VRE_ERR_ENCODER;
    r->videoStream = avformat_new_stream(r->format, nullptr);
    r->video = avcodec_alloc_context3(codec);
    if (!r->videoStream || !r->video) return VRE_ERR_MEMORY;
    r->video->width = width;
    r->video->height = height;
    r->video->pix_fmt = AV_PIX_FMT_YUV420P;
    r->video->time_base = AVRational{1, 1000};  // frames carry their wall-clock time
    r->video->framerate = AVRational{fps, 1};
    r->video->gop_size = fps;  // a key frame, and so a fragment, every second
    // Without B-frames, packets leave in display order and no frame waits for a later one.
    r->video->max_b_frames = 0;
    // MP4 keeps the codec's parameter sets in its header rather than in the stream, so the encoder
    // must supply them when it is opened.
    if (r->format->oformat->flags & AVFMT_GLOBALHEADER) r->video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    static const char* presets[] = {"ultrafast", "superfast", "veryfast", "faster", "fast", "medium"};
    // The results of these option calls are not checked, so an H.264 encoder without such options
    // keeps its own settings.
    av_opt_set(r->video->priv_data, "preset", presets[std::clamp(speed, 0, 5)], 0);
    // Maps quality 0..100 to a rate factor of 18..33, where a higher number means a smaller,
    // coarser picture. The default 35 gives 18 + 35 * 15 / 100 = 18 + 5 = 23.
    const int crf = 18 + std::clamp(quality, 0, 100) * 15 / 100;
    av_opt_set_int(r->video->priv_data, "crf", crf, 0);
    av_opt_set(r->video->priv_data, "tune", "zerolatency", 0);
    if (avcodec_open2(r->video, codec, nullptr) < 0) return VRE_ERR_ENCODER;
    if (avcodec_parameters_from_context(r->videoStream->codecpar, r->video) < 0) return VRE_ERR_ENCODER;
    r->videoStream->time_base = r->video->time_base;
    r->videoFrame = av_frame_alloc();
    if (!r->videoFrame) return VRE_ERR_MEMORY;
    r->videoFrame->format = AV_PIX_FMT_YUV420P;
    r->videoFrame->width = width;
    r->videoFrame->height = height;
    if (av_frame_get_buffer(r->videoFrame, 0) < 0) return VRE_ERR_MEMORY;
    r->sws = sws_getContext(width, height, AV_PIX_FMT_BGR24, width, height, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr,
                            nullptr, nullptr);
    return r->sws ? VRE_OK : VRE_ERR_MEMORY;
}

// Input and output share rate and channel count, so the resampler only turns interleaved 16-bit
// samples into the planar floats the encoder takes.
int OpenAudio(Recorder* r, int channels, int rate) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec) return VRE_ERR_ENCODER;
    r->audioStream = avformat_new_stream(r->format, nullptr);
    r->audio = avcodec_alloc_context3(codec);
    if (!r->audioStream || !r->audio) return VRE_ERR_MEMORY;
    r->inChannels = channels;
    r->inRate = rate;
    r->audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
    r->audio->sample_rate = rate;
    av_channel_layout_default(&r->audio->ch_layout, channels);
    r->audio->bit_rate = 96000;
    r->audio->time_base = AVRational{1, rate};
    if (r->format->oformat->flags & AVFMT_GLOBALHEADER) r->audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(r->audio, codec, nullptr) < 0) return VRE_ERR_ENCODER;
    if (avcodec_parameters_from_context(r->audioStream->codecpar, r->audio) < 0) return VRE_ERR_ENCODER;
    r->audioStream->time_base = r->audio->time_base;
    AVChannelLayout in{};
    av_channel_layout_default(&in, channels);
    if (swr_alloc_set_opts2(&r->swr, &r->audio->ch_layout, AV_SAMPLE_FMT_FLTP, rate, &in, AV_SAMPLE_FMT_S16, rate, 0,
                            nullptr) < 0 ||
        swr_init(r->swr) < 0)
        return VRE_ERR_ENCODER;
    // Callers bring blocks of any length while the encoder wants a fixed one; this buffer evens
    // that out. 4096 is only its first size, as it grows on writing.
    r->fifo = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, channels, 4096);
    r->audioFrame = av_frame_alloc();
    if (!r->fifo || !r->audioFrame) return VRE_ERR_MEMORY;
    r->audioFrame->format = AV_SAMPLE_FMT_FLTP;
    r->audioFrame->nb_samples = r->audio->frame_size > 0 ? r->audio->frame_size : 1024;
    av_channel_layout_copy(&r->audioFrame->ch_layout, &r->audio->ch_layout);
    r->audioFrame->sample_rate = rate;
    return av_frame_get_buffer(r->audioFrame, 0) < 0 ? VRE_ERR_MEMORY : VRE_OK;
}

// The caller must hold r->lock, since Drain is called without a lock to take. With 1024-sample
// blocks and 2500 samples waiting, two blocks are encoded and 452 samples stay; with flush a third
// block follows, padded with 572 silent samples.
int EncodeAudioFrames(Recorder* r, bool flush) {
    const int size = r->audioFrame->nb_samples;
    while (av_audio_fifo_size(r->fifo) >= size || (flush && av_audio_fifo_size(r->fifo) > 0)) {
        // The encoder may still refer to the buffers of the block before; this gives the frame its
        // own before they are overwritten.
        if (av_frame_make_writable(r->audioFrame) < 0) return VRE_ERR_MEMORY;
        const int n = av_audio_fifo_read(r->fifo, reinterpret_cast<void**>(r->audioFrame->data), size);
        if (n < size)  // last, short block: pad with silence
            for (int c = 0; c < r->audioFrame->ch_layout.nb_channels; ++c)
                std::fill(reinterpret_cast<float*>(r->audioFrame->data[c]) + n,
                          reinterpret_cast<float*>(r->audioFrame->data[c]) + size, 0.0f);
        r->audioFrame->pts = r->audioSamples;
        r->audioSamples += size;
        if (avcodec_send_frame(r->audio, r->audioFrame) < 0) return VRE_ERR_ENCODER;
        const int rc = Drain(r, r->audio, r->audioStream, r->packet);
        if (rc) return rc;
    }
    return VRE_OK;
}

// One queued frame into the video encoder and its packets into the file.
int EncodeQueued(Recorder* r, const QueuedFrame& f) {
    if (av_frame_make_writable(r->videoFrame) < 0) return VRE_ERR_MEMORY;
    // BGR is one packed plane, so one pointer and one row length describe it; step also covers
    // padding at the row ends.
    const std::uint8_t* src[1] = {f.canvas.data};
    const int stride[1] = {static_cast<int>(f.canvas.step)};
    sws_scale(r->sws, src, stride, 0, f.canvas.rows, r->videoFrame->data, r->videoFrame->linesize);
    // Milliseconds fit unconverted because the codec's time base is 1/1000.
    r->videoFrame->pts = f.ms;
    if (avcodec_send_frame(r->video, r->videoFrame) < 0) return VRE_ERR_ENCODER;
    // The lock is handed over rather than held, so sound waits only for a file write and not for
    // the picture's encoding.
    return Drain(r, r->video, r->videoStream, r->videoPacket, &r->lock);
}

// The encoder thread: every queued frame in order, until stopped with the
// queue empty. After a failure frames are only taken off the queue; the
// failure is reported to the next caller and by VRE_Cleanup.
void EncodeFrames(Recorder* r) {
    for (;;) {
        QueuedFrame f;
        {
            std::unique_lock g(r->queueLock);
            r->queueWake.wait(g, [r] { return !r->queue.empty() || r->stopping; });
            // The wait has ended with nothing queued, so stopping must be set; frames queued
            // before the stop have been taken by now.
            if (r->queue.empty()) return;
            f = std::move(r->queue.front());
            r->queue.pop_front();
        }
        int rc;
        {
            std::lock_guard g(r->queueLock);
            rc = r->encodeError;
        }
        if (!rc) rc = EncodeQueued(r, f);
        std::int64_t bytes = 0;
        if (!rc) {
            // Sound written on the other thread moves the file position too, so it is read under
            // the file's lock.
            std::lock_guard g(r->lock);
            bytes = r->format->pb ? avio_tell(r->format->pb) : 0;
        }
        {
            std::lock_guard g(r->queueLock);
            // Only the first failure is kept, as later ones tend to follow from it.
            if (rc && !r->encodeError) r->encodeError = rc;
            r->spare.push_back(std::move(f.canvas));
        }
        r->queueWake.notify_all();
        // Runs on the encoder thread with neither lock held, and only for frames that were
        // encoded. It must not call VRE_Cleanup, which would wait for this very thread.
        if (!rc && r->callback) r->callback(f.ms, bytes, r->context);
    }
}

// Stops the encoder thread once it has encoded what was queued.
void StopEncoder(Recorder* r) {
    {
        std::lock_guard g(r->queueLock);
        // Cleared together with setting stopping, so no frame can enter the queue after the thread
        // has seen it empty and left.
        r->accepting = false;
        r->stopping = true;
    }
    r->queueWake.notify_all();
    // No lock may be held here: the thread needs both to finish its frames. A recorder that was
    // not started has no thread to join.
    if (r->encoder.joinable()) r->encoder.join();
    std::lock_guard g(r->queueLock);
    r->stopping = false;
}

// Rewrites the fragmented recording as a normal MP4 (index at the front)
// into part; frames counts the video frames copied. A packet cut short by
// the end of the file (a killed recorder's last fragment) is left out; a
// recording that cannot be read as MP4 at all holds no frame.
int RemuxInto(const std::string& from, const std::string& part, int* frames) {
    // Each step runs only while rc is VRE_OK, and the closing calls at the end run in every case,
    // so a failure at any point frees what was opened.
    AVFormatContext* in = nullptr;
    AVFormatContext* out = nullptr;
    AVPacket* packet = av_packet_alloc();
    int rc = packet ? VRE_OK : VRE_ERR_MEMORY;
    if (!rc) {
        const int opened = avformat_open_input(&in, from.c_str(), nullptr, nullptr);
        if (opened == AVERROR_INVALIDDATA || opened == AVERROR_EOF)
            rc = VRE_ERR_EMPTY;
        else if (opened < 0 || avformat_find_stream_info(in, nullptr) < 0)
            rc = VRE_ERR_FILE;
    }
    if (!rc && (avformat_alloc_output_context2(&out, nullptr, "mp4", part.c_str()) < 0 || !out)) rc = VRE_ERR_MEMORY;
    for (unsigned i = 0; !rc && i < in->nb_streams; ++i) {
        AVStream* s = avformat_new_stream(out, nullptr);
        if (!s || avcodec_parameters_copy(s->codecpar, in->streams[i]->codecpar) < 0)
            rc = VRE_ERR_MEMORY;
        else {
            // The tag belongs to the source container; zero lets the MP4 muxer choose its own.
            s->codecpar->codec_tag = 0;
            s->time_base = in->streams[i]->time_base;
        }
    }
    if (!rc && avio_open(&out->pb, part.c_str(), AVIO_FLAG_WRITE) < 0) rc = VRE_ERR_FILE;
    if (!rc) {
        AVDictionary* options = nullptr;
        // The index is known only at the end; with this option the trailer step moves the data to
        // make room for it in front.
        av_dict_set(&options, "movflags", "faststart", 0);
        if (avformat_write_header(out, &options) < 0) rc = VRE_ERR_FILE;
        av_dict_free(&options);
    }
    // A read error ends the loop just as the end of the file does, so the packets read up to there
    // are kept.
    while (!rc && av_read_frame(in, packet) >= 0) {
        const AVStream* from = in->streams[packet->stream_index];
        if (packet->flags & AV_PKT_FLAG_CORRUPT) {
            av_packet_unref(packet);
            continue;
        }
        if (from->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) ++*frames;
        av_packet_rescale_ts(packet, from->time_base, out->streams[packet->stream_index]->time_base);
        // The byte position in the old file means nothing in the new one.
        packet->pos = -1;
        if (av_interleaved_write_frame(out, packet) < 0) rc = VRE_ERR_FILE;
        av_packet_unref(packet);
    }
    if (!rc && av_write_trailer(out) < 0) rc = VRE_ERR_FILE;
    // Buffered data is written on closing, so a full disk may show only here; an earlier error
    // keeps precedence.
    if (out && out->pb && avio_closep(&out->pb) < 0 && !rc) rc = VRE_ERR_FILE;
    avformat_free_context(out);
    avformat_close_input(&in);
    av_packet_free(&packet);
    return rc;
}

// The same, replacing to whole; a recording without a frame makes no file
// unless keepEmpty.
int Remux(const std::string& from, const std::string& to, bool keepEmpty) {
    int rc = VRE_OK;
    const bool ok = yp::base::ReplaceFileFrom(to, [&](const std::string& part) {
        int frames = 0;
        rc = RemuxInto(from, part, &frames);
        if (rc == VRE_OK && frames == 0 && !keepEmpty) rc = VRE_ERR_EMPTY;
        return rc == VRE_OK;
    });
    if (ok) return VRE_OK;
    // When rc is VRE_OK here, the copy was written but the replacement reported failure, which
    // counts as a file error.
    return rc ? rc : VRE_ERR_FILE;
}

// The recording from its fragmented file: rewritten under its name, or,
// when that cannot be done (no room for the copy), the fragmented file
// itself takes the name: it plays up to its last fragment. A recording
// without a frame goes. Returns the rewrite's result.
int FinishRecording(const std::string& part, const std::string& target, bool keepEmpty) {
    const int rc = Remux(part, target, keepEmpty);
    std::error_code ec;
    // The fragmented file is removed only when its copy is complete or it holds nothing to keep;
    // after other failures it is the only copy left and is renamed.
    if (rc == VRE_OK || rc == VRE_ERR_EMPTY)
        std::filesystem::remove(part, ec);
    else if (std::filesystem::exists(part, ec))
        std::filesystem::rename(part, target, ec);
    return rc;
}

}  // namespace

// Gives null when memory runs out, so no exception leaves through the C interface.
void* VRE_Create() { return new (std::nothrow) Recorder; }

int VRE_Delete(void* recorder) {
    auto* r = static_cast<Recorder*>(recorder);
    if (!r) return VRE_ERR_PARAM;
    // Must come before the delete: destroying a std::thread that is still joinable ends the
    // process.
    VRE_Cleanup(r);
    delete r;
    return VRE_OK;
}

int VRE_Startup(void* recorder, void*, const char* file, const std::int32_t* encoder, const std::int32_t* video,
                const std::int32_t* audio, VRE_CALLBACK callback, void* context) {
    auto* r = static_cast<Recorder*>(recorder);
    if (!r || !file || !*file || !video) return VRE_ERR_PARAM;
    // Sizes are rounded down to even numbers, as 4:2:0 colour has one sample for every 2x2 pixels:
    // 641x481 becomes 640x480.
    const int width = video[1] & ~1, height = video[2] & ~1, fps = video[3] > 0 ? video[3] : 10;
    if (width < 16 || height < 16 || width > 8192 || height > 8192) return VRE_ERR_PARAM;
    std::lock_guard g(r->lock);
    if (r->started) return VRE_ERR_STATE;
    r->target = file;
    r->temp = r->target + ".part";
    r->callback = callback;
    r->context = context;
    if (avformat_alloc_output_context2(&r->format, nullptr, "mp4", r->temp.c_str()) < 0 || !r->format)
        return VRE_ERR_MEMORY;
    r->packet = av_packet_alloc();
    r->videoPacket = av_packet_alloc();
    int rc = r->packet && r->videoPacket ? VRE_OK : VRE_ERR_MEMORY;
    // Without encoder settings the speed is 3, the "faster" preset, and the quality 35, a rate
    // factor of 23.
    if (!rc) rc = OpenVideo(r, width, height, fps, encoder ? encoder[0] : 3, encoder ? encoder[1] : 35);
    // A null audio array, or one with no channels or rate, gives a recording without a sound
    // track; more than two channels are taken as two.
    if (!rc && audio && audio[0] > 0 && audio[1] > 0) rc = OpenAudio(r, std::clamp<int>(audio[0], 1, 2), audio[1]);
    if (!rc && avio_open(&r->format->pb, r->temp.c_str(), AVIO_FLAG_WRITE) < 0) rc = VRE_ERR_FILE;
    if (!rc) {
        // Fragmented while recording: each fragment is playable once written,
        // so a crash leaves NAME.part playable up to its last fragment.
        AVDictionary* options = nullptr;
        // The header is written at once without an index of frames, and each fragment then carries
        // its own index with offsets relative to itself.
        av_dict_set(&options, "movflags", "frag_keyframe+empty_moov+default_base_moof", 0);
        // In microseconds, so one second.
        av_dict_set(&options, "frag_duration", "1000000", 0);
        r->format->flags |= AVFMT_FLAG_FLUSH_PACKETS;  // each fragment reaches the file at once
        if (avformat_write_header(r->format, &options) < 0) rc = VRE_ERR_FILE;
        av_dict_free(&options);
        if (!rc) avio_flush(r->format->pb);
    }
    if (rc) {
        Release(r);
        std::error_code ec;
        std::filesystem::remove(r->temp, ec);
        return rc;
    }
    // The text painter is loaded once and kept for later recordings with this recorder.
    if (!r->textsLoaded) r->texts.Load("");
    r->textsLoaded = true;
    {
        std::lock_guard q(r->queueLock);
        r->queue.clear();
        r->spare.clear();
        r->encodeError = 0;
        r->stopping = false;
        const std::size_t frameBytes = static_cast<std::size_t>(width) * height * 3;
        // A 1920x1080 frame takes 6,220,800 bytes, so 32 fit in the 192 MiB; at 8192x8192 only one
        // would fit, and the minimum of two applies.
        r->mostQueued = std::max<std::size_t>(2, kQueueBytes / frameBytes);
        r->width = width;
        r->height = height;
    }
    try {
        // The thread finds an empty queue and waits, since no frame is accepted until the end of
        // this function.
        r->encoder = std::thread(EncodeFrames, r);
    } catch (const std::system_error&) {
        Release(r);
        std::error_code ec;
        std::filesystem::remove(r->temp, ec);
        return VRE_ERR_MEMORY;
    }
    // Set before frames are accepted, so none is stamped from an earlier recording's clock.
    r->start = std::chrono::steady_clock::now();
    r->started = true;
    std::lock_guard q(r->queueLock);
    r->accepting = true;
    return VRE_OK;
}

int VRE_Cleanup(void* recorder) {
    auto* r = static_cast<Recorder*>(recorder);
    if (!r) return VRE_ERR_PARAM;
    // Done before taking r->lock, because the encoder thread needs that lock to write its packets
    // and joining it would otherwise deadlock.
    StopEncoder(r);  // every frame queued is in the file first
    std::lock_guard g(r->lock);
    // Makes a second call, or one without a start, harmless and successful.
    if (!r->started) return VRE_OK;
    int rc;
    {
        std::lock_guard q(r->queueLock);
        rc = r->encodeError;
        r->spare.clear();
    }
    if (r->audio) {
        const int a = EncodeAudioFrames(r, true);
        if (!rc) rc = a;
        // A null frame tells the encoder that its input has ended, so that it gives out the
        // packets it still holds. Both encoders are emptied this way before the trailer is
        // written.
        avcodec_send_frame(r->audio, nullptr);
        if (!rc) rc = Drain(r, r->audio, r->audioStream, r->packet);
    }
    avcodec_send_frame(r->video, nullptr);
    const int v = Drain(r, r->video, r->videoStream, r->videoPacket);
    if (!rc) rc = v;
    if (av_write_trailer(r->format) < 0 && !rc) rc = VRE_ERR_FILE;
    if (avio_closep(&r->format->pb) < 0 && !rc) rc = VRE_ERR_FILE;
    // The file and the encoders are closed before the recording is read back for its rewrite.
    Release(r);
    // Whatever failed above, the fragments already in the file are kept.
    const int finished = FinishRecording(r->temp, r->target, true);
    return rc ? rc : finished;
}

int VRE_Recover(const char* part, const char* target) {
    if (!part || !*part || !target || !*target) return VRE_ERR_PARAM;
    const int rc = FinishRecording(part, target, false);
    std::error_code ec;
    // A failed rewrite still counts as recovered when the fragmented file has taken the target
    // name.
    return rc != VRE_ERR_EMPTY && std::filesystem::is_regular_file(target, ec) ? VRE_OK : rc;
}

int VRE_X264Encode(void* recorder, void* textList, int angle, int zoom, int, int, int, int width, int height,
                   const unsigned char* pixels) {
    auto* r = static_cast<Recorder*>(recorder);
    if (!r || !pixels || width <= 0 || height <= 0) return VRE_ERR_PARAM;
    QueuedFrame f;
    {
        std::lock_guard q(r->queueLock);
        if (!r->accepting) return VRE_ERR_STATE;
        if (r->encodeError) return r->encodeError;
        // Checked before drawing, so a frame that would be left out costs no drawing time.
        if (r->queue.size() >= r->mostQueued) return VRE_ERR_BEHIND;
        if (!r->spare.empty()) {
            f.canvas = std::move(r->spare.back());
            r->spare.pop_back();
        }
    }
    try {
        // Allocates only when the canvas is new or its size or type differs; a spare one from this
        // recording is used as it is.
        f.canvas.create(r->height, r->width, CV_8UC3);
        VGR_PICTURE picture{0, 0, 0, 0, width, height, 0, const_cast<unsigned char*>(pixels)};
        vgr::DrawView(picture, 0, 0, angle, zoom > 0 ? zoom : 100, f.canvas);
        if (textList) r->texts.Draw(textList, f.canvas);
    } catch (const cv::Exception&) {
        return VRE_ERR_FAILED;
    } catch (const std::bad_alloc&) {
        return VRE_ERR_MEMORY;
    }
    {
        std::lock_guard q(r->queueLock);
        // Asked again because VRE_Cleanup may have stopped the recorder while this frame was being
        // drawn without a lock.
        if (!r->accepting) return VRE_ERR_STATE;
        std::int64_t ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - r->start).count();
        // Two frames within one millisecond would get equal stamps: if the last was 40 and the
        // clock still says 40, this one gets 41.
        if (ms <= r->lastVideoPts) ms = r->lastVideoPts + 1;  // strictly rising time stamps
        r->lastVideoPts = ms;
        f.ms = ms;
        r->queue.push_back(std::move(f));
    }
    r->queueWake.notify_all();
    return VRE_OK;
}

int VRE_FAACEncode(void* recorder, int, int, int length, const void* samples) {
    auto* r = static_cast<Recorder*>(recorder);
    if (!r || !samples || length < 0) return VRE_ERR_PARAM;
    std::lock_guard g(r->lock);
    if (!r->started) return VRE_ERR_STATE;
    if (!r->audio) return VRE_OK;  // no sound track
    // Samples per channel at two bytes each: 4096 bytes of stereo are 1024. Bytes beyond the last
    // whole sample are left out.
    const int count = length / (2 * r->inChannels);
    if (count == 0) return VRE_OK;
    if (r->audioSamples == 0 && av_audio_fifo_size(r->fifo) == 0) {
        // Sound and picture share the recorder's clock: the first block
        // starts where it arrived, later ones follow sample by sample.
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - r->start).count();
        // A first block arriving 250 ms after the start at 48000 Hz begins at sample 12000.
        r->audioSamples = ms * r->inRate / 1000;
    }
    std::uint8_t** converted = nullptr;
    if (av_samples_alloc_array_and_samples(&converted, nullptr, r->audio->ch_layout.nb_channels, count,
                                           AV_SAMPLE_FMT_FLTP, 0) < 0)
        return VRE_ERR_MEMORY;
    const std::uint8_t* in[1] = {static_cast<const std::uint8_t*>(samples)};
    const int n = swr_convert(r->swr, converted, count, in, count);
    int rc = VRE_OK;
    if (n < 0 || av_audio_fifo_write(r->fifo, reinterpret_cast<void**>(converted), n) < n) rc = VRE_ERR_MEMORY;
    // The planes share one allocation, held by the first pointer; the array of pointers is a
    // second one and goes after it.
    av_freep(&converted[0]);
    av_freep(&converted);
    return rc ? rc : EncodeAudioFrames(r, false);
}

// Returns constant strings that the caller must not free; codes not listed give a general text
// rather than null.
const char* VRE_GetErrorStr(int code) {
    switch (code) {
        case VRE_OK:
            return "success";
        case VRE_ERR_FAILED:
            return "recording failed";
        case VRE_ERR_PARAM:
            return "invalid parameter";
        case VRE_ERR_STATE:
            return "the recorder is not started, or already started";
        case VRE_ERR_FILE:
            return "the video file cannot be written";
        case VRE_ERR_MEMORY:
            return "out of memory";
        case VRE_ERR_ENCODER:
            return "no H.264 or AAC encoder for these settings";
        case VRE_ERR_BEHIND:
            return "the encoder is behind: the frame was left out";
        case VRE_ERR_EMPTY:
            return "the recording holds no frame";
        default:
            return "unknown error";
    }
}
