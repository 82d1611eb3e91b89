/*
 * Answers system queries, makes GUIDs and plays sounds through a replaceable player. File sounds
 * are parsed from WAV and tones are computed, and both go through Play to PlayPcm, which checks
 * for a player and a device before it hands over the frames. The player and its device counter are
 * shared state under g_soundMutex; callers copy them under the lock and call them outside it, so a
 * long sound does not block SetSoundPlayer. An alias is first offered to PlaySoundThemeEvent,
 * which bypasses the installed player.
 */
#include "platform/win/WinSystem.h"

#include "platform/win/WinSound.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sys/random.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

std::mutex g_soundMutex;
SoundPlayer g_soundPlayer;
std::function<UINT()> g_soundDevices;

// Returns a copy, so a player replaced during playback stays alive until that call ends.
SoundPlayer CurrentPlayer() {
    std::lock_guard<std::mutex> lock(g_soundMutex);
    return g_soundPlayer;
}

bool SoundDevicePresent() {
    std::function<UINT()> count;
    {
        std::lock_guard<std::mutex> lock(g_soundMutex);
        count = g_soundDevices;
    }
    // Called with the lock released: the mutex is not recursive, so a counter that called back
    // into this code would deadlock.
    if (count) return count() > 0;
    struct stat st {};
    return ::stat("/dev/snd", &st) == 0 && S_ISDIR(st.st_mode);
}

// Turns a sample count into frames: 8820 samples in 2 channels are 4410 frames. The test for zero
// channels guards the division.
BOOL Play(const std::vector<std::int16_t>& samples, unsigned rate, unsigned channels) {
    return channels ? PlayPcm(samples.data(), samples.size() / channels, rate, channels) : FALSE;
}

std::vector<std::int16_t> Tone(DWORD frequencyHz, DWORD durationMs) {
    constexpr unsigned kRate = 44100;
    // Widened before multiplying, since a 32-bit product would overflow beyond about 97 seconds.
    // 150 ms gives 150 * 44100 / 1000 = 6615 samples.
    std::size_t n = static_cast<std::size_t>(durationMs) * kRate / 1000;
    std::vector<std::int16_t> samples(n);
    for (std::size_t i = 0; i < n; ++i)
        samples[i] =
            static_cast<std::int16_t>(std::sin(6.283185307 * frequencyHz * static_cast<double>(i) / kRate) * 9830.1);
    return samples;
}

std::uint32_t Le32(const unsigned char* p) {
    // The top byte is cast first because shifting it as an int could reach the sign bit.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t Le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

// Walks the chunks until the first "data" chunk and skips unknown ones. The outputs may already be
// changed when it returns false.
bool ParseWavPcm16(const unsigned char* data, std::size_t size, std::vector<std::int16_t>* samples, unsigned* rate,
                   unsigned* channels) {
    if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0) return false;
    bool haveFormat = false;
    std::size_t pos = 12;
    while (pos + 8 <= size) {
        const unsigned char* chunk = data + pos;
        std::uint32_t length = Le32(chunk + 4);
        std::size_t body = pos + 8;
        // The loop condition keeps body within size, so the subtraction cannot wrap, whereas body
        // + length could where size_t is 32 bits.
        if (length > size - body) return false;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // The fields read below end at byte 15 of the chunk.
            if (length < 16) return false;
            std::uint16_t format = Le16(data + body);
            *channels = Le16(data + body + 2);
            *rate = Le32(data + body + 4);
            std::uint16_t bits = Le16(data + body + 14);
            if (format != 1 || bits != 16 || *channels == 0 || *channels > 8 || *rate == 0 || *rate > 384000)
                return false;
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // The channel count is needed to cut the data into frames, so the format has to come
            // first.
            if (!haveFormat) return false;
            std::size_t count = length / 2;
            // Drops an incomplete last frame: 11 bytes in 2 channels are 5 samples, of which 4 are
            // kept.
            count -= count % *channels;
            samples->resize(count);
            for (std::size_t i = 0; i < count; ++i)
                (*samples)[i] = static_cast<std::int16_t>(Le16(data + body + 2 * i));
            return true;
        }
        // Chunks are padded to an even length, so one of 5 bytes takes up 6.
        pos = body + length + (length & 1);
    }
    return false;
}

BOOL IsWindowsVersionOrGreater(WORD major, WORD minor, WORD servicePackMajor) {
    // 6.3 gives TRUE, while 11.0 and 10.0 with service pack 1 give FALSE.
    if (major != 10) return major < 10 ? TRUE : FALSE;
    if (minor != 0) return FALSE;
    return servicePackMajor == 0 ? TRUE : FALSE;
}

std::string GetOsPrettyName() {
    for (const char* file : {"/etc/os-release", "/usr/lib/os-release"}) {
        std::ifstream in(file);
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("PRETTY_NAME=", 0) != 0) continue;
            std::string value = line.substr(12);
            // The size test keeps a lone quote from counting as both the opening and the closing
            // one.
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
                value = value.substr(1, value.size() - 2);
            std::string out;
            for (std::size_t i = 0; i < value.size(); ++i) {
                // A backslash is dropped and the character after it kept; one at the very end
                // stays.
                if (value[i] == '\\' && i + 1 < value.size()) ++i;
                out += value[i];
            }
            // An empty name does not count: the search goes on to later lines, then the second
            // file, then "Linux".
            if (!out.empty()) return out;
        }
    }
    return "Linux";
}

HRESULT CoCreateGuid(GUID* guid) {
    if (!guid) return E_INVALIDARG;
    unsigned char b[16];
    std::size_t got = 0;
    while (got < sizeof b) {
        // May be interrupted by a signal or deliver fewer bytes than asked, hence the loop.
        const ssize_t n = ::getrandom(b + got, sizeof b - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return E_FAIL;
        }
        got += static_cast<std::size_t>(n);
    }
    // Keeps the low four bits and sets the high ones: 0xAB becomes 0x4B.
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);  // version 4
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
    // Assembled high byte first, so the printed digits follow the order of b and the version digit
    // leads the third group.
    guid->Data1 = (static_cast<std::uint32_t>(b[0]) << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
    guid->Data2 = static_cast<std::uint16_t>((b[4] << 8) | b[5]);
    guid->Data3 = static_cast<std::uint16_t>((b[6] << 8) | b[7]);
    std::memcpy(guid->Data4, b + 8, 8);
    return S_OK;
}

int StringFromGUID2(const GUID& g, char* text, int size) {
    // 32 digits, 4 hyphens, 2 braces and the terminating zero make 39.
    if (!text || size < 39) return 0;
    std::snprintf(text, static_cast<std::size_t>(size), "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1,
                  g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
                  g.Data4[7]);
    return 39;
}

HRESULT CoInitialize(LPVOID) { return S_OK; }
HRESULT CoInitializeEx(LPVOID, DWORD) { return S_OK; }
void CoUninitialize() {}
HRESULT OleInitialize(LPVOID) { return S_OK; }
void OleUninitialize() {}

void SetSoundPlayer(SoundPlayer player, std::function<UINT()> deviceCount) {
    std::lock_guard<std::mutex> lock(g_soundMutex);
    g_soundPlayer = std::move(player);
    // Tests the stored player, as the parameter has been moved from. Removing the player drops its
    // counter too.
    g_soundDevices = g_soundPlayer ? std::move(deviceCount) : std::function<UINT()>();
}

bool HasSoundPlayer() { return static_cast<bool>(CurrentPlayer()); }

UINT waveOutGetNumDevs() { return CurrentPlayer() && SoundDevicePresent() ? 1u : 0u; }

BOOL PlayPcm(const std::int16_t* samples, std::size_t frames, unsigned rate, unsigned channels) {
    SoundPlayer player = CurrentPlayer();
    // Only these refusals set the error here; when the player itself returns false, no code is
    // set.
    if (!player || !SoundDevicePresent() || channels == 0 || frames == 0 || !samples) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    return player(samples, frames, rate, channels) ? TRUE : FALSE;
}

BOOL PlaySound(const char* sound, HMODULE, DWORD flags) {
    if (!sound) return TRUE;  // stops a playing sound: nothing plays here
    std::vector<std::int16_t> samples;
    unsigned rate = 44100, channels = 1;
    if (flags & SND_FILENAME) {
        std::ifstream in(sound, std::ios::binary);
        std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // True when the file could not be opened. The iterators read the stream buffer directly
        // and leave the stream's state alone.
        if (!in.good() && !in.eof()) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return FALSE;
        }
        if (bytes.empty() || !ParseWavPcm16(bytes.data(), bytes.size(), &samples, &rate, &channels)) {
            // An empty file is reported like a missing one; bytes that do not parse are a bad
            // parameter.
            SetLastError(bytes.empty() ? ERROR_FILE_NOT_FOUND : ERROR_INVALID_PARAMETER);
            return FALSE;
        }
    } else {
        // A system alias: the desktop's theme sound, else one short tone.
        if (PlaySoundThemeEvent(sound)) return TRUE;
        samples = Tone(880, 150);
    }
    if (flags & SND_ASYNC) {
        // Checked before the thread starts, because its result is lost. TRUE therefore means
        // started, not played to the end.
        if (!CurrentPlayer() || !SoundDevicePresent()) {
            SetLastError(ERROR_NOT_SUPPORTED);
            return FALSE;
        }
        // The samples move into the thread, which outlives this call.
        std::thread([samples = std::move(samples), rate, channels] { Play(samples, rate, channels); }).detach();
        return TRUE;
    }
    return Play(samples, rate, channels);
}

BOOL Beep(DWORD frequencyHz, DWORD durationMs) {
    // Checked first, so a bad frequency is reported as such even when no sound could be played.
    if (frequencyHz < 37 || frequencyHz > 32767) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return Play(Tone(frequencyHz, durationMs), 44100, 1);
}

// Blocks for the length of the tone, as Play runs on the calling thread.
BOOL MessageBeep(UINT type) { return Play(Tone(type == MB_ICONERROR ? 440 : 880, 150), 44100, 1); }
