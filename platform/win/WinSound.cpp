// Wave-out devices over the installed player, and the sound service check.
#include "platform/win/WinSound.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// One open output. The lock orders waveOutWrite against the end of each player thread; queued
// counts the buffers not yet done, which waveOutClose checks without the lock.
struct WaveOutDevice {
    WAVEFORMATEX format{};
    std::mutex lock;
    std::vector<std::thread> players;
    std::atomic<int> queued{0};
};

MMRESULT waveOutOpen(HWAVEOUT* out, UINT device, const WAVEFORMATEX* format, DWORD_PTR, DWORD_PTR, DWORD flags) {
    if (!out || !format) return MMSYSERR_INVALPARAM;
    *out = nullptr;
    // No callback is made: the caller learns the end of a buffer from WHDR_DONE.
    if (flags != CALLBACK_NULL) return MMSYSERR_NOTSUPPORTED;
    // 16-bit samples take 2 bytes per channel, so nBlockAlign must be 2 for mono and 4 for stereo.
    if (format->wFormatTag != WAVE_FORMAT_PCM || format->wBitsPerSample != 16 || format->nChannels < 1 ||
        format->nChannels > 2 || format->nSamplesPerSec == 0 || format->nBlockAlign != format->nChannels * 2)
        return WAVERR_BADFORMAT;
    const UINT devices = waveOutGetNumDevs();
    if (devices == 0) return MMSYSERR_NODRIVER;
    if (device != WAVE_MAPPER && device >= devices) return MMSYSERR_BADDEVICEID;
    auto* d = new (std::nothrow) WaveOutDevice;
    if (!d) return MMSYSERR_NOMEM;
    d->format = *format;
    *out = d;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutPrepareHeader(HWAVEOUT device, WAVEHDR* header, UINT size) {
    if (!device) return MMSYSERR_INVALHANDLE;
    if (!header || size < sizeof(WAVEHDR) || !header->lpData) return MMSYSERR_INVALPARAM;
    // WHDR_DONE from an earlier run is cleared so that a reused header does not look finished.
    header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

// Starts a thread for the buffer and returns without waiting for it. The header and its data must
// stay valid until WHDR_DONE is set, as the thread works on the caller's own memory.
MMRESULT waveOutWrite(HWAVEOUT device, WAVEHDR* header, UINT size) {
    if (!device) return MMSYSERR_INVALHANDLE;
    if (!header || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
    if (!(header->dwFlags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
    // Held until return, so the new thread cannot mark the header done while the player list is
    // still being changed.
    std::lock_guard g(device->lock);
    header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
    device->queued++;
    const WAVEFORMATEX f = device->format;
    try {
        device->players.emplace_back([device, header, f] {
            // Runs without the lock, so other calls on the device can go on meanwhile. The length
            // is turned into frames: 8820 bytes of stereo at 4 bytes each are 2205.
            PlayPcm(reinterpret_cast<const std::int16_t*>(header->lpData), header->dwBufferLength / f.nBlockAlign,
                    f.nSamplesPerSec, f.nChannels);
            std::lock_guard done(device->lock);
            header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
            device->queued--;
        });
    } catch (...) {
        // No thread was started, so the queue mark and the count are undone; the header stays
        // prepared and the write can be tried again.
        header->dwFlags &= ~WHDR_INQUEUE;
        device->queued--;
        return MMSYSERR_NOMEM;
    }
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT device, WAVEHDR* header, UINT size) {
    if (!device) return MMSYSERR_INVALHANDLE;
    if (!header || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
    std::lock_guard g(device->lock);
    if (header->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    header->dwFlags &= ~WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutClose(HWAVEOUT device) {
    if (!device) return MMSYSERR_INVALHANDLE;
    if (device->queued.load() > 0) return WAVERR_STILLPLAYING;
    // queued drops while a player still holds the lock, so each thread is joined before the device
    // and its mutex are deleted.
    for (std::thread& t : device->players)
        if (t.joinable()) t.join();
    delete device;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutGetVolume(HWAVEOUT, DWORD* volume) {
    if (!volume) return MMSYSERR_INVALPARAM;
    unsigned left = 0, right = 0;
    // Left fills the low word and right the high one: 0x8000 and 0xFFFF give 0xFFFF8000.
    if (!AlsaMasterVolume(&left, &right)) return MMSYSERR_NOTSUPPORTED;
    *volume = (left & 0xFFFF) | ((right & 0xFFFF) << 16);
    return MMSYSERR_NOERROR;
}

// ---- Services ---------------------------------------------------------------

struct ServiceHandle {
    // Tells the two handle kinds apart: OpenService needs a manager, QueryServiceStatus a service.
    bool manager = false;
};

namespace {

// The sockets a PulseAudio or PipeWire server of this user listens on.
std::vector<std::string> SoundServerSockets() {
    std::vector<std::string> out;
    if (const char* server = std::getenv("PULSE_SERVER"); server && *server) {
        std::string s = server;
        if (s.rfind("unix:", 0) == 0) s = s.substr(5);
        // Only a path can be tried, so unix:/run/a becomes /run/a while a tcp: address is dropped.
        if (!s.empty() && s[0] == '/') out.push_back(s);
    }
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        out.push_back(std::string(runtime) + "/pulse/native");
        out.push_back(std::string(runtime) + "/pipewire-0");
    }
    return out;
}

bool Answers(const std::string& path) {
    sockaddr_un addr{};
    if (path.size() >= sizeof addr.sun_path) return false;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    // A socket file left by a dead server refuses the connect, so this shows a live listener and
    // not just a file.
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return ok;
}

}  // namespace

SC_HANDLE OpenSCManager(const char*, const char*, DWORD) {
    auto* h = new (std::nothrow) ServiceHandle;
    if (h) h->manager = true;
    return h;
}

SC_HANDLE OpenService(SC_HANDLE manager, const char* name, DWORD) {
    if (!manager || !manager->manager) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (!name || std::strcmp(name, "AudioSrv") != 0) {
        SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
        return nullptr;
    }
    return new (std::nothrow) ServiceHandle;
}

BOOL QueryServiceStatus(SC_HANDLE service, SERVICE_STATUS* status) {
    if (!service || service->manager || !status) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::memset(status, 0, sizeof *status);
    status->dwServiceType = 0x20;  // a shared process
    // Stopped unless a socket answers; the call succeeds either way, and each call tries the
    // sockets anew.
    status->dwCurrentState = SERVICE_STOPPED;
    for (const std::string& socket : SoundServerSockets())
        if (Answers(socket)) status->dwCurrentState = SERVICE_RUNNING;
    return TRUE;
}

BOOL CloseServiceHandle(SC_HANDLE handle) {
    // Serves both handle kinds; deleting null does nothing.
    delete handle;
    return handle ? TRUE : FALSE;
}
