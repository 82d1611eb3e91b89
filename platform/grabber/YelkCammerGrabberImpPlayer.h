#pragma once
// Internal: the player. A decode thread reads the file, shows each picture
// at its time on the monotonic clock in a child surface of the notify
// window, posts a progress record for it and hands the sound to the sound
// thread, which writes it to ALSA as its time comes.
#include "platform/grabber/YelkCammerGrabberImpShared.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <thread>
#include <vector>

namespace vidrel {
struct Media;  // an opened file with its decoders
class PicturePool;
}  // namespace vidrel

struct CYelkCammerGrabberImp::Player {
    explicit Player(Shared* shared);
    ~Player();

    std::int64_t Open(const std::string& path);
    void Pause(bool pause);
    void Seek(std::int64_t seconds);
    void Stop();
    void Place();  // follows the display rectangle
    bool Playing() const;

    Shared* shared;
    std::atomic<UINT> progressMsg{0}, finishMsg{0};
    HWND surface = nullptr;  // UI thread only
    // Display pictures lent to the surface, which shows them without a copy;
    // kept for the next file (decode thread only).
    std::shared_ptr<vidrel::PicturePool> pictures;
    // CPU the decode thread spent drawing frames into display pictures.
    std::atomic<std::int64_t> drawCpuNs{0};

    struct Sound {
        std::int64_t atMs;  // its place on the file's time line
        std::vector<std::int16_t> samples;
    };

    mutable std::mutex lock;
    std::condition_variable wake;
    bool running = false;
    bool paused = false;
    bool stopping = false;
    std::int64_t seekMs = -1;  // a pending seek
    bool markNext = false;     // the next record is of kind 2
    // The file's time line on the clock: position = clock - base (while not paused).
    std::int64_t baseMs = 0;
    std::int64_t pausedAtMs = 0;
    std::deque<Sound> sound;
    int soundRate = 0, soundChannels = 0;
    std::thread decoder, speaker;

private:
    void Decode(std::string path, std::unique_ptr<vidrel::Media> media);
    void Speak();
    std::int64_t PositionLocked() const;
};
