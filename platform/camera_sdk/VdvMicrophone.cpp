// A camera's microphone through ALSA, paced by the clock: devices that do
// not pace themselves (ALSA's file plugin) give the sound at its own speed.
#include "platform/camera_sdk/VdvMicrophone.h"

#include <alsa/asoundlib.h>

#include <chrono>
#include <mutex>
#include <vector>

namespace vdv {
namespace {

// ALSA reports every failure on stderr as well; the log gets ours.
void Quiet(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

// Builds a list of ALSA names in order of preference and keeps the first that opens and accepts
// the format. The reasons for failures are collected and logged only when the whole list fails.
std::unique_ptr<Microphone> Microphone::Open(const std::string& audioName, const std::string& usbFolder, Sink* sink) {
    std::vector<std::pair<std::string, std::string>> tries;  // (ALSA name, why)
    auto card = [](const std::string& id) { return "plughw:CARD=" + id + ",DEV=0"; };
    if (!audioName.empty()) {
        // A name with a colon is already an ALSA device name and is used as it stands. Others are
        // looked up as a card; an unknown one adds no entry, and the search goes on with the
        // camera's own card.
        if (audioName.find(':') != std::string::npos || audioName == "default")
            tries.emplace_back(audioName, "the device's microphone");
        else if (const std::string id = SoundCardNamed(audioName); !id.empty())
            tries.emplace_back(card(id), "the device's microphone");
    }
    if (const std::string own = SoundCardOf(usbFolder); !own.empty()) tries.emplace_back(card(own), "the camera's own");
    tries.emplace_back("default", "the default capture device");
    static std::once_flag quiet;
    // The handler applies to the whole process, so it is set once, even when two opens run at the
    // same time.
    std::call_once(quiet, [] { snd_lib_error_set_handler(Quiet); });
    std::string failed;
    for (const auto& [name, why] : tries) {
        snd_pcm_t* pcm = nullptr;
        // Non-blocking, so a device in use fails here instead of holding up the open, and reads
        // return -EAGAIN instead of waiting.
        int e = snd_pcm_open(&pcm, name.c_str(), SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK);
        if (e >= 0) {
            // One channel with ALSA's resampling allowed and 200000 microseconds of latency.
            e = snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1, kRate, 1, 200000);
            if (e >= 0) {
                sink->Log("microphone: " + name + " (" + why + ")");
                return std::unique_ptr<Microphone>(new Microphone(pcm, name, sink));
            }
            snd_pcm_close(pcm);
        }
        failed += (failed.empty() ? "" : ", ") + name + ": " + snd_strerror(e);
    }
    sink->Log("no microphone opens (" + failed + "): the recording has no sound");
    return nullptr;
}

Microphone::~Microphone() {
    // The thread must have ended before the handle it reads from is closed.
    Stop();
    snd_pcm_close(static_cast<snd_pcm_t*>(pcm_));
}

void Microphone::Start() {
    // Run does not clear running_ when an error ends it, so a Stop is needed before sound can
    // start again.
    if (running_) return;
    running_ = true;
    thread_ = std::thread([this] { Run(); });
}

void Microphone::Stop() {
    running_ = false;
    // Joins before the drop, because the thread uses the same PCM handle. Calling it again is
    // allowed.
    if (thread_.joinable()) thread_.join();
    snd_pcm_drop(static_cast<snd_pcm_t*>(pcm_));
}

void Microphone::Run() {
    using clock = std::chrono::steady_clock;
    auto* pcm = static_cast<snd_pcm_t*>(pcm_);
    // Makes the device ready again after the drop of an earlier Stop.
    snd_pcm_prepare(pcm);
    // 48000 / 50 = 960 frames, which is 20 ms.
    constexpr snd_pcm_uframes_t kBlock = kRate / 50;
    std::vector<std::int16_t> block(kBlock);
    const auto start = clock::now();
    std::int64_t taken = 0;
    int index = 0;
    while (running_) {
        const std::int64_t us = std::chrono::duration_cast<std::chrono::microseconds>(clock::now() - start).count();
        const std::int64_t due = us * kRate / 1000000;
        // Reads only when a whole block is due by the clock. With 1920 frames taken, 50 ms make
        // 2400 due, 480 too few, so it sleeps; at 60 ms 2880 are due and a block is read.
        if (due - taken < static_cast<std::int64_t>(kBlock)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        snd_pcm_sframes_t n = snd_pcm_readi(pcm, block.data(), kBlock);
        if (n == -EAGAIN) {
            snd_pcm_wait(pcm, 20);
            continue;
        }
        // A successful recovery from an overrun or suspend returns 0, which the test below turns
        // into another round; a negative result ends the thread.
        if (n < 0) n = snd_pcm_recover(pcm, static_cast<int>(n), 1);
        if (n < 0) {
            sink_->Log(std::string("microphone ") + name_ + ": " + snd_strerror(static_cast<int>(n)) +
                       ", the sound stops");
            return;
        }
        if (n == 0) continue;
        // Counts the frames really read, since a read may return less than a block.
        taken += n;
        // Passes the block number, the time at the block's end and the size in bytes: 0, 20 and
        // 1920 for a full first block.
        sink_->Audio(index++, static_cast<int>(taken * 1000 / kRate), block.data(),
                     static_cast<int>(n * static_cast<snd_pcm_sframes_t>(sizeof(std::int16_t))));
    }
}

}  // namespace vdv
