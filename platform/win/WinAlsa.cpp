// The ALSA player and mixer behind the sound calls, and the desktop's sound
// theme through libcanberra where it is installed (loaded at run time).
#include "platform/win/WinSound.h"

#include <alsa/asoundlib.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdarg>
#include <mutex>
#include <string>

namespace {

// ALSA reports every failure on stderr as well; the callers log their own.
void Quiet(const char*, int, const char*, int, const char*, ...) {}

void SilenceAlsa() {
    // The handler needs setting only once, and the sound calls may come from several threads.
    static std::once_flag once;
    std::call_once(once, [] { snd_lib_error_set_handler(Quiet); });
}

}  // namespace

// Blocks until the sound has been played. One frame is a sample for each channel, interleaved, so
// samples must hold frames * channels values.
bool AlsaPlayPcm(const std::int16_t* samples, std::size_t frames, unsigned rate, unsigned channels) {
    if (!samples || frames == 0 || channels == 0 || rate == 0) return false;
    SilenceAlsa();
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0) < 0) return false;
    // The 1 allows ALSA to resample when the device lacks this rate; 500000 is the latency in
    // microseconds.
    bool ok =
        snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, channels, rate, 1, 500000) >= 0;
    std::size_t done = 0;
    while (ok && done < frames) {
        // May take fewer frames than offered, hence the loop. With two channels and 100 frames
        // done, the next write starts at samples + 200.
        const snd_pcm_sframes_t n = snd_pcm_writei(pcm, samples + done * channels, frames - done);
        if (n < 0) {
            // Recovers from an underrun or a suspend, and the same frames are then offered again.
            // Another error makes ok false and ends the loop.
            ok = snd_pcm_recover(pcm, static_cast<int>(n), 1) >= 0;
            continue;
        }
        done += static_cast<std::size_t>(n);
    }
    // Closing at once would cut off what is still in the buffer.
    if (ok) snd_pcm_drain(pcm);
    snd_pcm_close(pcm);
    return ok;
}

UINT AlsaOutputDeviceCount() {
    SilenceAlsa();
    snd_pcm_t* pcm = nullptr;
    // Non-blocking, so that a busy device fails the open at once instead of holding up the caller.
    if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) return 0;
    snd_pcm_close(pcm);
    return 1;
}

// Writes left and right only on success, each scaled to 0..0xFFFF.
bool AlsaMasterVolume(unsigned* left, unsigned* right) {
    if (!left || !right) return false;
    SilenceAlsa();
    snd_mixer_t* mixer = nullptr;
    if (snd_mixer_open(&mixer, 0) < 0) return false;
    bool ok = false;
    if (snd_mixer_attach(mixer, "default") >= 0 && snd_mixer_selem_register(mixer, nullptr, nullptr) >= 0 &&
        snd_mixer_load(mixer) >= 0) {
        snd_mixer_selem_id_t* id = nullptr;
        snd_mixer_selem_id_alloca(&id);
        snd_mixer_selem_id_set_index(id, 0);
        snd_mixer_selem_id_set_name(id, "Master");
        if (snd_mixer_elem_t* e = snd_mixer_find_selem(mixer, id); e && snd_mixer_selem_has_playback_volume(e)) {
            long low = 0, high = 0, l = 0, r = 0;
            snd_mixer_selem_get_playback_volume_range(e, &low, &high);
            // An empty range is refused here because scale divides by high - low.
            if (high > low && snd_mixer_selem_get_playback_volume(e, SND_MIXER_SCHN_FRONT_LEFT, &l) >= 0) {
                // A control without a right channel reports the left value for both.
                if (snd_mixer_selem_get_playback_volume(e, SND_MIXER_SCHN_FRONT_RIGHT, &r) < 0) r = l;
                auto scale = [&](long v) {
                    // With a range of 0 to 100, a volume of 50 gives 50 * 65535 / 100 = 32767.
                    return static_cast<unsigned>((std::clamp(v, low, high) - low) * 0xFFFF / (high - low));
                };
                *left = scale(l);
                *right = scale(r);
                ok = true;
            }
        }
    }
    snd_mixer_close(mixer);
    return ok;
}

bool InstallDefaultSoundPlayer() {
    // A player set earlier is kept.
    if (HasSoundPlayer()) return true;
    SetSoundPlayer(AlsaPlayPcm, AlsaOutputDeviceCount);
    return true;
}

// ---- The sound theme -------------------------------------------------------

namespace {

// A null play means the library is not usable. The library is never unloaded, since play points
// into it.
struct Canberra {
    using Create = int (*)(void**);
    using Play = int (*)(void*, std::uint32_t, ...);
    void* context = nullptr;
    Play play = nullptr;
    Canberra() {
        void* lib = dlopen("libcanberra.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!lib) return;
        auto create = reinterpret_cast<Create>(dlsym(lib, "ca_context_create"));
        play = reinterpret_cast<Play>(dlsym(lib, "ca_context_play"));
        if (!create || !play || create(&context) != 0) {
            context = nullptr;
            play = nullptr;
        }
    }
};

}  // namespace

bool PlaySoundThemeEvent(const char* alias) {
    // Loaded on the first call and kept for the life of the process.
    static Canberra canberra;
    static std::mutex lock;
    if (!canberra.play || !alias) return false;
    const std::string a = alias;
    // An alias not listed here falls back to "bell".
    const char* event = a == "SystemNotification"  ? "message"
                        : a == "SystemAsterisk"    ? "dialog-information"
                        : a == "SystemExclamation" ? "dialog-warning"
                        : a == "SystemHand"        ? "dialog-error"
                                                   : "bell";
    std::lock_guard g(lock);
    // The property list is variadic and must end with a null pointer.
    return canberra.play(canberra.context, 0, "event.id", event, nullptr) == 0;
}
