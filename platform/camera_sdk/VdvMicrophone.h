#pragma once
// The sound of a V4L2 camera: an ALSA capture device, read on a thread of
// its own while the preview runs.
#include "platform/camera_sdk/VdvInternal.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace vdv {

class Microphone {
public:
    // The first of these that opens: the sound card audioName names (an
    // ALSA card id or device name), the USB sound capture device on the
    // camera's USB device, ALSA's default capture device. Null (one line in
    // the log) when none does.
    static std::unique_ptr<Microphone> Open(const std::string& audioName, const std::string& usbFolder, Sink* sink);
    ~Microphone();
    Microphone(const Microphone&) = delete;
    Microphone& operator=(const Microphone&) = delete;

    // 48 kHz mono, 16-bit blocks of 20 ms to the sink.
    void Start();
    void Stop();
    VDV_AUDIO_FORMAT Format() const { return {1, kRate, 16}; }
    const std::string& Name() const { return name_; }

    static constexpr int kRate = 48000;

private:
    Microphone(void* pcm, std::string name, Sink* sink) : pcm_(pcm), name_(std::move(name)), sink_(sink) {}
    void Run();

    void* pcm_;  // snd_pcm_t
    std::string name_;
    Sink* sink_;
    std::atomic<bool> running_{false};
    std::thread thread_;
};

}  // namespace vdv
