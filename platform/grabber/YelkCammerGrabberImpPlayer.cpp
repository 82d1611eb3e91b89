// The player: a decode thread that shows pictures on its own clock, and a
// sound thread that writes the sound to ALSA.
#include "platform/grabber/YelkCammerGrabberImpPlayer.h"

#include "platform/grabber/GrabberAv.h"
#include "platform/grabber/GrabberFrameDraw.h"
#include "platform/grabber/GrabberPicturePool.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <memory>

#include <pthread.h>

// Plays a file on two threads that Open starts and Stop joins. Decode reads packets, shows each
// picture when the clock reaches it and queues converted sound; Speak takes the queued blocks and
// writes them to ALSA. They and the calling thread meet in the fields guarded by lock, and wake
// tells the waiting ones of a change. Both threads measure against the time line set by baseMs, so
// a pause or seek only shifts that base. Stop has to run before new threads are started, because
// assigning over a joinable std::thread ends the process.
struct vidrel::Media {
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    int videoStream = -1, audioStream = -1;
    SwrContext* swr = nullptr;
    ~Media() {
        // These free functions accept null contexts, so a half-filled Media may be destroyed at
        // any early return of OpenMedia.
        swr_free(&swr);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        avformat_close_input(&format);
    }
};

namespace {

using Player = CYelkCammerGrabberImp::Player;
using vidrel::Media;
using vidrel::OpenDecoder;

// All sound is converted to this rate in 16-bit stereo, so the ALSA setup does not depend on the
// file.
constexpr int kSoundRate = 48000;
// Marks the first picture after opening, seeking or resuming, and the closing record of a file.
constexpr std::int32_t kShowKind = 2;

// The file opened for playing: a video stream that decodes, and its sound when there is one.
std::unique_ptr<Media> OpenMedia(const std::string& path, std::string* why) {
    auto m = std::make_unique<Media>();
    vidrel::Input input = vidrel::OpenVideo(path, &m->videoStream, why);
    if (!input) return nullptr;
    m->format = input.release();
    if (!(m->video = OpenDecoder(m->format, m->videoStream))) {
        *why = "no video stream that decodes";
        return nullptr;
    }
    if (m->video->width <= 0 || m->video->height <= 0 || m->video->width > 16384 || m->video->height > 16384) {
        *why = "unusable frame size";
        return nullptr;
    }
    // Naming the video stream makes FFmpeg prefer sound of the same program. A negative result
    // means no sound, which is not an error.
    m->audioStream = av_find_best_stream(m->format, AVMEDIA_TYPE_AUDIO, -1, m->videoStream, nullptr, 0);
    if (m->audioStream >= 0) m->audio = OpenDecoder(m->format, m->audioStream);
    if (m->audio) {
        AVChannelLayout out;
        av_channel_layout_default(&out, 2);
        if (swr_alloc_set_opts2(&m->swr, &out, AV_SAMPLE_FMT_S16, kSoundRate, &m->audio->ch_layout,
                                m->audio->sample_fmt, m->audio->sample_rate, 0, nullptr) < 0 ||
            swr_init(m->swr) < 0) {
            // Dropping the decoder along with the converter keeps the rule Decode relies on: audio
            // is set only when swr is ready.
            swr_free(&m->swr);
            avcodec_free_context(&m->audio);
        }
    }
    return m;
}

// The playing decoder's threads: one while one keeps pace with ease (up to
// 1920 x 1080 at 30 frames a second), as a second costs about a tenth more
// CPU in handing the frames between them; two for larger or quicker videos.
int DecodeThreads(const AVStream* stream) {
    AVRational rate = stream->avg_frame_rate;
    if (rate.num <= 0 || rate.den <= 0) rate = stream->r_frame_rate;
    // An unknown rate counts as 60. At 1920 x 1080, 29.97 frames a second give about 62.1 million
    // pixels, under the limit of 63.2 million: one thread. An unknown rate gives 124.4 million:
    // two.
    const double fps = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 60.0;
    const double pixelsPerSecond = static_cast<double>(stream->codecpar->width) * stream->codecpar->height * fps;
    return pixelsPerSecond <= 1920.0 * 1080.0 * 30.5 ? 1 : 2;
}

// Milliseconds from the stream's own start, or -1 without a timestamp. With time base 1/90000 and
// start 1000, a timestamp of 91000 gives 1000 ms. Decode raises -1 to 0 for pictures; sound keeps
// it and is played without waiting.
std::int64_t FrameMs(const AVFrame* frame, const AVStream* stream) {
    std::int64_t ts = frame->best_effort_timestamp;
    if (ts == AV_NOPTS_VALUE) ts = frame->pts;
    if (ts == AV_NOPTS_VALUE) return -1;
    std::int64_t start = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
    return av_rescale_q(ts - start, stream->time_base, AVRational{1, 1000});
}

// CPU time of the calling thread only: time spent asleep does not count, nor does work on the
// decoder's helper threads.
std::int64_t ThreadCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// ALSA's own messages go to our log through this.
CYelkCammerGrabberImp::Shared* g_alsaLog = nullptr;
// The handler gets no user pointer, hence the global. Text beyond 511 characters is cut, and the
// error's name is added only when err is not zero.
void AlsaToLog(const char* file, int line, const char* function, int err, const char* fmt, ...) {
    (void)file;
    (void)line;
    if (!g_alsaLog) return;
    char text[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    g_alsaLog->Log(std::string("ALSA ") + (function ? function : "") + ": " + text +
                   (err ? std::string(" (") + snd_strerror(err) + ")" : std::string()));
}

}  // namespace

// The pointer is borrowed: s must outlive the player, whose threads log and post through it.
CYelkCammerGrabberImp::Player::Player(Shared* s) : shared(s) {}

CYelkCammerGrabberImp::Player::~Player() {
    // The decode thread presents to the surface, so it must be joined before the surface goes.
    Stop();
    if (surface) DestroyChildSurface(surface);
}

// The caller must hold lock. With base 10000 and the clock at 12500 the position is 2500; paused
// at 12000 it stays 2000 however long the pause lasts.
std::int64_t CYelkCammerGrabberImp::Player::PositionLocked() const {
    const std::int64_t now = paused ? pausedAtMs : vidrel::NowMs();
    return std::max<std::int64_t>(0, now - baseMs);
}

// Returns the length in whole seconds, or 0 when the file is refused. Whatever played before is
// stopped in either case.
std::int64_t CYelkCammerGrabberImp::Player::Open(const std::string& path) {
    Stop();
    std::string why;
    std::unique_ptr<Media> probe = OpenMedia(path, &why);
    if (!probe) {
        shared->Log("OpenMediaFile " + path + ": " + why);
        return 0;
    }
    const std::int64_t durationUs = probe->format->duration;
    // FFmpeg's mark for an unknown duration is negative, so this refuses such files too.
    if (durationUs <= 0) {
        shared->Log("OpenMediaFile " + path + ": no duration");
        return 0;
    }
    const vidrel::Box r = shared->Rect();
    // The surface is made once and used again for later files; Stop only hides it.
    if (!surface) surface = CreateChildSurface(shared->Notify(), r.left, r.top, r.right, r.bottom);
    PlaceChildSurface(surface, r.left, r.top, r.right, r.bottom, true);
    {
        // Reset before the threads start: a stopping flag left from the last file would end them
        // at once.
        std::lock_guard g(lock);
        running = true;
        stopping = false;
        paused = false;
        seekMs = -1;
        markNext = true;
        baseMs = vidrel::NowMs();
        sound.clear();
    }
    // The file opened here is the one the decode thread plays.
    decoder = std::thread([this, path, media = std::move(probe)]() mutable { Decode(path, std::move(media)); });
    speaker = std::thread([this] { Speak(); });
    // Rounds to the nearest second: 2600000 plus 500000, divided by 1000000, gives 3.
    return (durationUs + AV_TIME_BASE / 2) / AV_TIME_BASE;
}

void CYelkCammerGrabberImp::Player::Pause(bool pause) {
    {
        std::lock_guard g(lock);
        // A repeated call must change nothing: a second pause would move pausedAtMs, and a second
        // resume would shift the base again.
        if (!running || paused == pause) return;
        if (pause) {
            pausedAtMs = vidrel::NowMs();
        } else {
            // Moves the base by the length of the pause. Paused at 5000 and resumed at 8000, it
            // grows by 3000 and the position goes on where it stood.
            baseMs += vidrel::NowMs() - pausedAtMs;
            markNext = true;
        }
        paused = pause;
    }
    wake.notify_all();
}

// Only leaves a request; Decode does the seeking on its own thread. Of several quick calls the
// last one wins, since each overwrites seekMs.
void CYelkCammerGrabberImp::Player::Seek(std::int64_t seconds) {
    {
        std::lock_guard g(lock);
        if (!running) return;
        seekMs = std::max<std::int64_t>(0, seconds) * 1000;
        // Drops sound of the old position and lets Decode out of its wait for the queue to shrink.
        sound.clear();
    }
    wake.notify_all();
}

// May be called again or with nothing playing. It must not be called from either thread or with
// lock held, since it waits for both threads and they need lock to see the flag.
void CYelkCammerGrabberImp::Player::Stop() {
    {
        std::lock_guard g(lock);
        stopping = true;
    }
    wake.notify_all();
    if (decoder.joinable()) decoder.join();
    if (speaker.joinable()) speaker.join();
    {
        std::lock_guard g(lock);
        running = false;
        sound.clear();
    }
    if (surface) {
        const vidrel::Box r = shared->Rect();
        PlaceChildSurface(surface, r.left, r.top, r.right, r.bottom, false);
    }
}

// The running flag is copied so that the window call is made without the lock. Pictures take the
// new size by themselves, as showFrame reads the rectangle for each one.
void CYelkCammerGrabberImp::Player::Place() {
    if (!surface) return;
    const vidrel::Box r = shared->Rect();
    bool show;
    {
        std::lock_guard g(lock);
        show = running;
    }
    PlaceChildSurface(surface, r.left, r.top, r.right, r.bottom, show);
}

bool CYelkCammerGrabberImp::Player::Playing() const {
    std::lock_guard g(lock);
    return running && !paused;
}

// Owns the opened file until it returns. Each turn serves a pending seek, reads one packet, feeds
// it to its decoder and takes out the sound and pictures that are ready.
void CYelkCammerGrabberImp::Player::Decode(std::string path, std::unique_ptr<Media> m) {
    pthread_setname_np(pthread_self(), "vidrel-decode");
    {
        std::lock_guard g(lock);
        // Speak waits for a rate other than 0. A silent file leaves 0, and Speak then has nothing
        // to open.
        soundRate = m->swr ? kSoundRate : 0;
        soundChannels = m->swr ? 2 : 0;
    }
    wake.notify_all();
    AVStream* vs = m->format->streams[m->videoStream];
    AVStream* as = m->audio ? m->format->streams[m->audioStream] : nullptr;
    std::unique_ptr<AVPacket, void (*)(AVPacket*)> packet(av_packet_alloc(), [](AVPacket* p) { av_packet_free(&p); });
    std::unique_ptr<AVFrame, void (*)(AVFrame*)> frame(av_frame_alloc(), [](AVFrame* f) { av_frame_free(&f); });
    if (!pictures) pictures = vidrel::PicturePool::Make();
    vidrel::FrameDrawer drawer;
    std::int64_t lastShownMs = 0;
    std::int64_t skipUntilMs = -1;  // after a seek: frames before the target are not shown
    bool ended = false, failed = false;
    // The video decoder is opened again on this thread, so that its threads
    // carry this thread's name (profilers see the decoding where it is).
    avcodec_free_context(&m->video);
    if (!(m->video = OpenDecoder(m->format, m->videoStream, DecodeThreads(vs)))) {
        shared->Log("playing " + path + ": the video decoder does not open");
        // Skips the loop but not the ending below, so the window is still told that playing is
        // over.
        ended = failed = true;
    }

    // Returns false only when playing stops. A pending seek returns true with nothing shown, so
    // that the main loop can serve it.
    auto showFrame = [&](std::int64_t ms) -> bool {
        // Waits for the frame's time (or a seek, pause or stop).
        std::unique_lock g(lock);
        for (;;) {
            if (stopping) return false;
            if (seekMs >= 0) return true;  // handled by the loop
            if (!paused) {
                const std::int64_t wait = ms - PositionLocked();
                if (wait <= 0) break;
                // Sleeps 50 ms at most and then reads the clock again; Pause, Seek and Stop wake
                // it sooner.
                wake.wait_for(g, std::chrono::milliseconds(std::min<std::int64_t>(wait, 50)));
            } else if (markNext) {
                break;  // the first picture after a seek shows while paused
            } else {
                wake.wait_for(g, std::chrono::milliseconds(50));
            }
        }
        const bool mark = markNext;
        markNext = false;
        // Drawing goes on without the lock, so the sound thread and the callers are not held up by
        // it.
        g.unlock();
        const vidrel::Box r = shared->Rect();
        const int w = std::max(1, static_cast<int>(r.right - r.left)),
                  h = std::max(1, static_cast<int>(r.bottom - r.top));
        // The picture as large as fits, its proportions kept, on black.
        int fw = w, fh = static_cast<int>(static_cast<std::int64_t>(w) * frame->height / std::max(1, frame->width));
        if (fh > h) {
            fh = h;
            // A 320 x 240 picture in a 400 x 240 area would be 300 high at full width, so the
            // height becomes 240 and the width 320, leaving bars of 40 on either side.
            fw = static_cast<int>(static_cast<std::int64_t>(h) * frame->width / std::max(1, frame->height));
        }
        // Extreme proportions can round a side to 0: 16384 x 16 at width 320 gives a height of 0,
        // raised to 1.
        fw = std::max(1, fw);
        fh = std::max(1, fh);
        // The display picture: rows aligned with room to spare (swscale
        // writes whole vectors); its bars are drawn when it is made.
        const int stride = ((w * 4 + 63) & ~63) + 64;
        // The stride for a width of 200: 800 bytes round up to 832, and 64 spare bytes make 896.
        const vidrel::PicturePool::Layout layout{w, h, stride, (w - fw) / 2, (h - fh) / 2, fw, fh};
        std::shared_ptr<std::uint8_t> picture = pictures->Take(layout);
        const std::int64_t drawStart = ThreadCpuNs();
        const bool drawn = picture && drawer.Draw(frame.get(), layout, picture.get());
        // Atomic because PlaybackDrawCpuMs may read it from another thread. Open does not reset
        // it, so it adds up over files.
        drawCpuNs += ThreadCpuNs() - drawStart;
        if (drawn) {
            SurfaceFrame f;
            f.pixels = picture.get();
            f.width = w;
            f.height = h;
            f.stride = stride;
            // Shared ownership moves into the frame, so the pixels stay alive as long as a copy of
            // it is held. The raw pointer had to be taken before this move.
            f.keep = std::move(picture);
            if (surface) PresentToWindow(surface, f);
        }
        lastShownMs = ms;
        // Posted even when nothing could be drawn, so the reported position keeps advancing.
        shared->PostRecord(progressMsg, ms, mark ? kShowKind : 0, 0);
        return true;
    };

    auto takeSound = [&](AVFrame* f) {
        const std::int64_t ms = FrameMs(f, as);
        // An upper bound per channel that includes samples held in the converter. 1024 samples at
        // 44100 Hz become about 1115 at 48000; the block is cut to the real count after
        // converting.
        const int out = swr_get_out_samples(m->swr, f->nb_samples);
        if (out <= 0) return;
        Sound s;
        s.atMs = ms;
        s.samples.resize(static_cast<std::size_t>(out) * 2);
        std::uint8_t* planes[1] = {reinterpret_cast<std::uint8_t*>(s.samples.data())};
        const int got =
            swr_convert(m->swr, planes, out, const_cast<const std::uint8_t**>(f->extended_data), f->nb_samples);
        if (got <= 0) return;
        s.samples.resize(static_cast<std::size_t>(got) * 2);
        std::lock_guard g(lock);
        // Between a seek and its first picture, sound from before the target is dropped. A block
        // without a time passes.
        if (skipUntilMs >= 0 && ms >= 0 && ms < skipUntilMs) return;
        sound.push_back(std::move(s));
    };

    while (!ended) {
        std::int64_t target = -1;
        {
            std::unique_lock g(lock);
            if (stopping) break;
            // Do not run far ahead of the clock: the sound queue holds at most about a second.
            while (!stopping && seekMs < 0 && !sound.empty() && sound.back().atMs - PositionLocked() > 1000)
                wake.wait_for(g, std::chrono::milliseconds(20));
            if (stopping) break;
            if (seekMs >= 0) {
                target = seekMs;
                seekMs = -1;
                markNext = true;
                // Decode may have queued another old block after Seek emptied the queue, so it is
                // emptied again here.
                sound.clear();
            }
        }
        if (target >= 0) {
            // The reverse of FrameMs: 2000 ms at time base 1/90000 with start 1000 gives 181000.
            const std::int64_t ts = av_rescale_q(target, AVRational{1, 1000}, vs->time_base) +
                                    (vs->start_time == AV_NOPTS_VALUE ? 0 : vs->start_time);
            // Lands on a key frame at or before the target. The pictures from there to the target
            // must be decoded, but are not shown.
            if (av_seek_frame(m->format, m->videoStream, ts, AVSEEK_FLAG_BACKWARD) < 0)
                shared->Log("seek to " + std::to_string(target) + " ms failed");
            // Without a flush the decoders would still give out frames of the old position and
            // build new ones on them.
            avcodec_flush_buffers(m->video);
            if (m->audio) avcodec_flush_buffers(m->audio);
            skipUntilMs = target;
            std::lock_guard g(lock);
            // The clock restarts at the target.
            const std::int64_t now = vidrel::NowMs();
            baseMs = now - target;
            // While paused the position is taken from pausedAtMs, so both values must move for it
            // to equal the target.
            if (paused) pausedAtMs = now;
        }
        const int e = av_read_frame(m->format, packet.get());
        const bool atEnd = e < 0;
        // A read error is logged and then treated like the end, so pictures still inside the
        // decoder come out.
        if (atEnd && e != AVERROR_EOF) {
            shared->Log("reading " + path + ": " + vidrel::AvError(e) + "; playing ends here");
            failed = true;
        }
        AVCodecContext* codec = nullptr;
        if (atEnd)
            codec = m->video;
        else if (packet->stream_index == m->videoStream)
            codec = m->video;
        else if (m->audio && packet->stream_index == m->audioStream)
            codec = m->audio;
        // Packets of other streams, subtitles for example, are dropped.
        if (!codec) {
            av_packet_unref(packet.get());
            continue;
        }
        // A null packet makes a decoder give out the frames it has held back.
        if (atEnd && m->audio) avcodec_send_packet(m->audio, nullptr);
        int sent = avcodec_send_packet(codec, atEnd ? nullptr : packet.get());
        av_packet_unref(packet.get());
        // Only a video error ends playing; a damaged sound packet costs no more than its own
        // sound.
        if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_EOF && codec == m->video) {
            shared->Log("decoding " + path + ": " + vidrel::AvError(sent) + "; playing ends here");
            failed = true;
            break;
        }
        if (m->audio) {
            // Both loops share one frame, so it is emptied after each use.
            while (avcodec_receive_frame(m->audio, frame.get()) == 0) {
                takeSound(frame.get());
                av_frame_unref(frame.get());
            }
        }
        while (avcodec_receive_frame(m->video, frame.get()) == 0) {
            const std::int64_t ms = std::max<std::int64_t>(0, FrameMs(frame.get(), vs));
            // One millisecond of slack for rounding: after a seek to 2000, a picture at 1999 is
            // shown and one at 1998 is skipped.
            if (skipUntilMs >= 0 && ms + 1 < skipUntilMs) {
                av_frame_unref(frame.get());
                continue;
            }
            skipUntilMs = -1;
            const bool ok = showFrame(ms);
            av_frame_unref(frame.get());
            if (!ok) {
                ended = true;
                break;
            }
            std::lock_guard g(lock);
            // Pictures still in the decoder belong to the old position, so a pending seek leaves
            // them there.
            if (seekMs >= 0) break;
        }
        if (atEnd || failed) ended = true;
    }
    bool stopped;
    {
        std::lock_guard g(lock);
        stopped = stopping;
        // Sound still queued plays out before the end is told.
    }
    if (!stopped) {
        std::unique_lock g(lock);
        while (!stopping && !sound.empty()) wake.wait_for(g, std::chrono::milliseconds(20));
        // Stop may have come while the queue emptied; then no end is posted.
        stopped = stopping;
    }
    if (!stopped) {
        // The last position is repeated as a marked record, and the finish message follows it. A
        // playback ended by Stop posts neither.
        shared->PostRecord(progressMsg, lastShownMs, kShowKind, 0);
        shared->Post(finishMsg, 0, 0);
    }
    std::lock_guard g(lock);
    // From here Pause and Seek do nothing and Playing is false, though the threads still wait to
    // be joined by Stop.
    running = false;
    stopping = true;  // the sound thread ends too
    wake.notify_all();
}

// Takes blocks off the queue at their time, whether or not there is a device to write them to.
void CYelkCammerGrabberImp::Player::Speak() {
    pthread_setname_np(pthread_self(), "vidrel-sound");
    // Waits for the decoder to tell the sound format.
    int rate = 0, channels = 0;
    {
        std::unique_lock g(lock);
        while (!stopping && soundRate == 0 && running) {
            wake.wait_for(g, std::chrono::milliseconds(20));
            if (soundRate == 0 && soundChannels == 0 && !running) break;
        }
        rate = soundRate;
        channels = soundChannels;
    }
    snd_pcm_t* pcm = nullptr;
    if (rate > 0) {
        g_alsaLog = shared;
        // Set before opening the device, so that ALSA's messages about a failed opening are logged
        // too.
        snd_lib_error_set_handler(&AlsaToLog);
        if (int e = snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0); e < 0) {
            shared->Log(std::string("no sound output (") + snd_strerror(e) + "): playing silently");
            // With no device the blocks still leave the queue on time. Decode depends on that, as
            // it waits for the queue both while reading ahead and at the end.
            pcm = nullptr;
        } else if ((e = snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED,
                                           static_cast<unsigned>(channels), static_cast<unsigned>(rate), 1, 200000)) <
                   0) {
            shared->Log(std::string("sound output refused the format (") + snd_strerror(e) + "): playing silently");
            snd_pcm_close(pcm);
            pcm = nullptr;
        }
    }
    std::unique_lock g(lock);
    while (!stopping) {
        if (paused || sound.empty()) {
            wake.wait_for(g, std::chrono::milliseconds(10));
            continue;
        }
        // A block is written when its time has come (a device that does not
        // pace itself gets the sound at the clock's speed).
        const std::int64_t pos = PositionLocked();
        Sound& s = sound.front();
        // A block is due 20 ms ahead of its time. One at 1100 with the position at 1000 waits 20
        // ms, and then all is checked afresh, since a seek may have replaced the front.
        if (s.atMs > pos + 20) {
            wake.wait_for(g, std::chrono::milliseconds(std::min<std::int64_t>(s.atMs - pos - 20, 20)));
            continue;
        }
        // Moved out of the queue, so Seek or Stop may clear it while this block is being written.
        Sound block = std::move(s);
        sound.pop_front();
        wake.notify_all();
        // Writing can block until the device has room, which must not keep the others from the
        // lock.
        g.unlock();
        // A late block still plays whole: the sound keeps its length (a seek empties the queue).
        const std::int16_t* at = block.samples.data();
        // ALSA counts frames, here pairs of samples, so the pointer below moves by two for each
        // frame written.
        auto left = static_cast<snd_pcm_uframes_t>(block.samples.size() / 2);
        while (pcm && left > 0) {
            snd_pcm_sframes_t n = snd_pcm_writei(pcm, at, left);
            // Recovers from an underrun or a suspended device. Success gives 0, so the same
            // samples are tried again; on failure the rest of the block is dropped.
            if (n < 0) n = snd_pcm_recover(pcm, static_cast<int>(n), 1);
            if (n < 0) {
                shared->Log(std::string("sound output: ") + snd_strerror(static_cast<int>(n)));
                break;
            }
            at += n * 2;
            left -= static_cast<snd_pcm_uframes_t>(n);
        }
        g.lock();
    }
    g.unlock();
    if (pcm) {
        // Lets the device play what it still holds. Stop waits for this too, as it joins the
        // thread.
        snd_pcm_drain(pcm);
        snd_pcm_close(pcm);
    }
}

// ---- The object's playback operations ------------------------------------------

void CYelkCammerGrabberImp::SetProgressMessage(UINT message) { m_player->progressMsg = message; }
std::int64_t CYelkCammerGrabberImp::OpenMediaFile(const std::string& path) { return m_player->Open(path); }
void CYelkCammerGrabberImp::PausePlayback(int pause) { m_player->Pause(pause != 0); }
void CYelkCammerGrabberImp::SeekPlayback(std::int64_t seconds) { m_player->Seek(seconds); }
void CYelkCammerGrabberImp::StopPlayback() { m_player->Stop(); }
// Draws nothing: it gives a progress record back, and Take frees it.
void CYelkCammerGrabberImp::ShowPlaybackFrame(VidrelRecord* record) { m_shared->Take(record); }
bool CYelkCammerGrabberImp::IsPlaying() const { return m_player->Playing(); }

double CYelkCammerGrabberImp::PlaybackDrawCpuMs() const {
    return static_cast<double>(m_player->drawCpuNs.load()) / 1e6;
}
