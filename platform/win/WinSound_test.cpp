/*
 * Tests wave-out playback, the ALSA player and the sound service check without needing sound
 * hardware. A fake player that blocks on a flag holds a buffer in the playing state, ALSA's
 * default device is redirected into a file, and a local socket plays the sound server. The
 * installed player, .asoundrc and PULSE_SERVER outlast a single test, so a test that runs to its
 * end clears what it set.
 */
#include "platform/win/WinSound.h"

#include "testing/TestHome.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// One channel of 16 bits makes a block of 2 bytes, and 44100 blocks a second make 88200 bytes.
WAVEFORMATEX Mono44k() { return WAVEFORMATEX{WAVE_FORMAT_PCM, 1, 44100, 88200, 2, 16, 0}; }

TEST(WaveOut, PlaysAWrittenBufferThroughThePlayer) {
    std::atomic<std::size_t> frames{0};
    std::atomic<bool> release{false};
    // The player runs on a worker thread while the test goes on, hence the atomics. It captures
    // the test's locals by reference, so it has to be removed before they go out of scope.
    SetSoundPlayer(
        [&](const std::int16_t*, std::size_t n, unsigned rate, unsigned channels) {
            while (!release) std::this_thread::sleep_for(1ms);
            // A wrong rate or channel count turns the result into 0, so the later check for 8820
            // frames covers the format as well.
            frames = n * (rate == 44100 && channels == 1 ? 1 : 0);
            return true;
        },
        [] { return 1u; });
    WAVEFORMATEX format = Mono44k();
    HWAVEOUT out = nullptr;
    ASSERT_EQ(waveOutOpen(&out, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    std::vector<std::int16_t> tone(8820, 100);
    WAVEHDR header{};
    header.lpData = reinterpret_cast<char*>(tone.data());
    // The length is in bytes: 8820 samples of 2 bytes give 17640, which is again 8820 mono frames.
    header.dwBufferLength = static_cast<DWORD>(tone.size() * 2);
    EXPECT_EQ(waveOutWrite(out, &header, sizeof header), WAVERR_UNPREPARED);
    ASSERT_EQ(waveOutPrepareHeader(out, &header, sizeof header), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(out, &header, sizeof header), MMSYSERR_NOERROR);
    // The player is still held by release, so the buffer cannot have finished and both calls must
    // refuse.
    EXPECT_EQ(waveOutUnprepareHeader(out, &header, sizeof header), WAVERR_STILLPLAYING);
    EXPECT_EQ(waveOutClose(out), WAVERR_STILLPLAYING);
    release = true;
    MMRESULT r = WAVERR_STILLPLAYING;
    // Playback ends on the worker, so poll; 2000 passes of at least 1 ms give it two seconds or
    // more.
    for (int i = 0; i < 2000 && r == WAVERR_STILLPLAYING; ++i) {
        r = waveOutUnprepareHeader(out, &header, sizeof header);
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(r, MMSYSERR_NOERROR);
    EXPECT_TRUE(header.dwFlags & WHDR_DONE);
    EXPECT_EQ(frames.load(), 8820u);
    EXPECT_EQ(waveOutClose(out), MMSYSERR_NOERROR);

    // Formats it cannot play, and no device at all.
    WAVEFORMATEX eight = format;
    eight.wBitsPerSample = 8;
    EXPECT_EQ(waveOutOpen(&out, WAVE_MAPPER, &eight, 0, 0, CALLBACK_NULL), WAVERR_BADFORMAT);
    // The fake player reports one device, so index 3 is out of range.
    EXPECT_EQ(waveOutOpen(&out, 3, &format, 0, 0, CALLBACK_NULL), MMSYSERR_BADDEVICEID);
    SetSoundPlayer(nullptr);
    EXPECT_EQ(waveOutGetNumDevs(), 0u);
    EXPECT_EQ(waveOutOpen(&out, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL), MMSYSERR_NODRIVER);
    EXPECT_EQ(out, nullptr);
}

// ALSA's "default" PCM pointed at a file by the test home's .asoundrc.
TEST(WaveOut, AlsaPlayerWritesWhatItPlays) {
    const fs::path raw = yp::testing::MakeTempDir("alsa") / "played.raw";
    // The "!" replaces ALSA's own default definition instead of merging with it; the file plugin
    // writes the samples and passes them on to the null device.
    yp::testing::WriteFile(
        yp::testing::TestHome() / ".asoundrc",
        "pcm.!default { type file slave.pcm \"null\" file \"" + raw.string() + "\" format \"raw\" }\n");
    // InstallDefaultSoundPlayer only acts when no player is set.
    SetSoundPlayer(nullptr);
    ASSERT_TRUE(InstallDefaultSoundPlayer());
    ASSERT_TRUE(HasSoundPlayer());
    if (waveOutGetNumDevs() == 0) GTEST_SKIP() << "ALSA's file plugin is not available";
    std::vector<std::int16_t> tone(4410);
    for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<std::int16_t>(1000 * std::sin(i * 0.1));
    EXPECT_TRUE(PlayPcm(tone.data(), tone.size(), 44100, 1));
    // 4410 mono samples of 2 bytes make 8820 bytes, all on disk by the time PlayPcm returns.
    EXPECT_EQ(fs::file_size(raw), tone.size() * 2);
    unsigned l = 0, r = 0;
    DWORD volume = 0;
    // No mixer behind a file.
    EXPECT_EQ(AlsaMasterVolume(&l, &r) ? MMSYSERR_NOERROR : MMSYSERR_NOTSUPPORTED, waveOutGetVolume(nullptr, &volume));
    SetSoundPlayer(nullptr);
    fs::remove(yp::testing::TestHome() / ".asoundrc");
}

TEST(Services, SoundServiceRunsWhileItsSocketAnswers) {
    SC_HANDLE manager = OpenSCManager(nullptr, nullptr, SC_MANAGER_CONNECT);
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(OpenService(manager, "Spooler", SERVICE_QUERY_STATUS), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_DOES_NOT_EXIST);
    SC_HANDLE service = OpenService(manager, "AudioSrv", SERVICE_QUERY_STATUS);
    ASSERT_NE(service, nullptr);
    const std::string path = (yp::testing::MakeTempDir("pulse") / "native").string();
    ::setenv("PULSE_SERVER", ("unix:" + path).c_str(), 1);
    // Nothing listens at the path yet: the query itself succeeds and reports a stopped service.
    SERVICE_STATUS status{};
    ASSERT_TRUE(QueryServiceStatus(service, &status));
    EXPECT_EQ(status.dwCurrentState, SERVICE_STOPPED);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, path.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // Listening is enough without an accept, because the kernel completes connections into the
    // backlog.
    ASSERT_EQ(listen(fd, 4), 0);
    ASSERT_TRUE(QueryServiceStatus(service, &status));
    EXPECT_EQ(status.dwCurrentState, SERVICE_RUNNING);
    close(fd);
    ::unsetenv("PULSE_SERVER");
    // A manager handle is not a service handle, so the query has to fail.
    EXPECT_FALSE(QueryServiceStatus(manager, &status));
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
}

}  // namespace
