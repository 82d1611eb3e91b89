/*
 * Exercises the folder, time, version, sound, WAV and GUID calls through their public functions.
 * The folder tests steer the results with ScopedEnv variables and a temporary home, so the
 * expected strings can be built exactly. The lookups keep no cache, so a change to a variable or
 * to user-dirs.dirs shows in the next call, and later expectations build on earlier state. The
 * sound tests clear the player before they end, because the lambdas they install refer to local
 * variables.
 */
#include "platform/win/WinFolders.h"

#include "platform/win/WinSystem.h"
#include "platform/win/WinTime.h"
#include "testing/ScopedEnv.h"
#include "testing/TestHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

using yp::testing::ScopedEnv;

TEST(KnownFolders, FollowXdgRules) {
    fs::path home = yp::testing::MakeTempDir("home");
    fs::path config = home / "cfg";
    fs::create_directories(config);
    // HOME and XDG_CONFIG_HOME point into the temporary tree, so the real user's user-dirs.dirs
    // cannot affect the results.
    ScopedEnv h("HOME", home.c_str());
    ScopedEnv c("XDG_CONFIG_HOME", config.c_str());
    ScopedEnv docEnv("XDG_DOCUMENTS_DIR", nullptr);
    ScopedEnv deskEnv("XDG_DESKTOP_DIR", nullptr);
    {
        ScopedEnv data("XDG_DATA_HOME", nullptr);
        EXPECT_EQ(GetRoamingAppDataDir(), home.string() + "/.local/share/");
        ScopedEnv relative("XDG_DATA_HOME", "relative/path");  // ignored, as the XDG base-directory rules say
        EXPECT_EQ(GetRoamingAppDataDir(), home.string() + "/.local/share/");
    }
    {
        // A value that already ends in a slash must not get a second one.
        ScopedEnv data("XDG_DATA_HOME", "/srv/data/");
        EXPECT_EQ(GetRoamingAppDataDir(), "/srv/data/");
    }
    // No user-dirs.dirs: the defaults.
    EXPECT_EQ(GetDocumentsDir(), home.string() + "/Documents/");
    EXPECT_EQ(GetDesktopDir(), home.string() + "/Desktop/");
    // The file covers a comment line, a $HOME prefix and escaped quotes, which must come back
    // without their backslashes.
    yp::testing::WriteFile(config / "user-dirs.dirs",
                           "# written by xdg-user-dirs-update\n"
                           "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                           "XDG_DOCUMENTS_DIR=\"/data/My \\\"Docs\\\"\"\n");
    EXPECT_EQ(GetDocumentsDir(), "/data/My \"Docs\"/");
    EXPECT_EQ(GetDesktopDir(), home.string() + "/Schreibtisch/");
    // The environment goes before the file, which still names another folder.
    ScopedEnv docs("XDG_DOCUMENTS_DIR", "/env/docs");
    EXPECT_EQ(GetDocumentsDir(), "/env/docs/");
}

TEST(KnownFolders, ProgramFolderAndModule) {
    {
        ScopedEnv over("YP_PROGRAM_DIR", nullptr);
        // Resolving the link through the filesystem library gives an expected value that does not
        // depend on ExePath.
        std::string exe = fs::canonical("/proc/self/exe").string();
        EXPECT_EQ(GetProgramDir(), exe.substr(0, exe.rfind('/') + 1));
        EXPECT_EQ(GetModuleFileName(), exe);
    }
    ScopedEnv over("YP_PROGRAM_DIR", "/opt/yelk");
    EXPECT_EQ(GetProgramDir(), "/opt/yelk/");
    // Just the prefix is compared, since the file name after it is the test program's own.
    EXPECT_EQ(GetModuleFileName().rfind("/opt/yelk/", 0), 0u);
    EXPECT_EQ(GetModuleFileName(reinterpret_cast<HMODULE>(8)), "");
    ScopedEnv tmp("TMPDIR", "/var/tmp");
    EXPECT_EQ(GetTempDir(), "/var/tmp/");
}

TEST(Time, LocalTimeTicksAndFileTimes) {
    SYSTEMTIME local{}, utc{};
    GetLocalTime(&local);
    GetSystemTime(&utc);
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&now, &tm);
    EXPECT_EQ(local.wYear, tm.tm_year + 1900);
    EXPECT_GE(local.wMonth, 1);
    EXPECT_LE(local.wMonth, 12);
    EXPECT_LT(local.wMilliseconds, 1000);
    EXPECT_LT(utc.wHour, 24);

    ULONGLONG t0 = GetTickCount64();
    Sleep(20);
    ULONGLONG t1 = GetTickCount64();
    EXPECT_GE(t1 - t0, 20u);
    // Narrowing the difference to DWORD makes it wrap, so it stays small even if the 32-bit
    // counter passes zero between the two readings.
    EXPECT_LE(static_cast<DWORD>(GetTickCount() - static_cast<DWORD>(t1)), 1000u);

    // 2026-01-12 08:30:38.005 UTC.
    FILETIME ft = UnixTimeToFileTime(1768206638, 5000000);
    SYSTEMTIME st{};
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &st));
    EXPECT_EQ(st.wYear, 2026);
    EXPECT_EQ(st.wMonth, 1);
    EXPECT_EQ(st.wDay, 12);
    EXPECT_EQ(st.wHour, 8);
    EXPECT_EQ(st.wMinute, 30);
    EXPECT_EQ(st.wSecond, 38);
    // The second argument of UnixTimeToFileTime is in nanoseconds: 5000000 / 1000000 gives 5 ms.
    EXPECT_EQ(st.wMilliseconds, 5);
    EXPECT_EQ(st.wDayOfWeek, 1);  // a Monday
}

TEST(System, VersionComInitAndSilentSounds) {
    EXPECT_TRUE(IsWindowsVersionOrGreater(10, 0, 0));
    EXPECT_TRUE(IsWindowsVersionOrGreater(6, 3, 0));
    // 5.1.3 is higher than 10.0.0 in its second and third parts, so this holds only if the major
    // number decides first.
    EXPECT_TRUE(IsWindowsVersionOrGreater(5, 1, 3));
    EXPECT_FALSE(IsWindowsVersionOrGreater(10, 0, 1));
    EXPECT_FALSE(IsWindowsVersionOrGreater(10, 1, 0));
    EXPECT_FALSE(IsWindowsVersionOrGreater(11, 0, 0));
    EXPECT_FALSE(GetOsPrettyName().empty());
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    EXPECT_EQ(OleInitialize(nullptr), S_OK);
    CoUninitialize();

    // With no player nothing plays, and the calls say so.
    SetSoundPlayer(nullptr);
    EXPECT_EQ(waveOutGetNumDevs(), 0u);
    EXPECT_FALSE(Beep(800, 200));
    EXPECT_FALSE(MessageBeep(MB_ICONINFORMATION));
    EXPECT_FALSE(PlaySound("SystemDefault", nullptr, SND_ALIAS));
}

TEST(System, PlayerGetsTheSamples) {
    // What Beep does depends on the machine, so there is one branch with a sound device folder and
    // one without.
    if (!fs::is_directory("/dev/snd")) {
        // Without a device even an installed player stays silent.
        int calls = 0;
        // The lambda would report success if it were called, so the false result below comes from
        // the missing device.
        SetSoundPlayer([&](const std::int16_t*, std::size_t, unsigned, unsigned) { return ++calls > 0; });
        EXPECT_FALSE(Beep(800, 200));
        EXPECT_EQ(calls, 0);
        SetSoundPlayer(nullptr);
        return;
    }
    std::size_t frames = 0;
    unsigned rate = 0;
    SetSoundPlayer([&](const std::int16_t*, std::size_t n, unsigned r, unsigned) {
        frames = n;
        rate = r;
        return true;
    });
    EXPECT_TRUE(Beep(800, 200));
    // 200 ms at 44100 frames a second: 44100 * 200 / 1000 = 8820.
    EXPECT_EQ(frames, 8820u);
    EXPECT_EQ(rate, 44100u);
    SetSoundPlayer(nullptr);
}

TEST(System, WavReader) {
    // Builds a small WAV image in memory, numbers stored low byte first. The header claims dataLen
    // bytes but at most 8 follow, so a larger dataLen yields a truncated file.
    auto wav = [](std::uint16_t format, std::uint16_t channels, std::uint16_t bits, std::uint32_t dataLen) {
        std::string s = "RIFF....WAVEfmt ";
        auto u32 = [&](std::uint32_t v) {
            for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
        };
        auto u16 = [&](std::uint16_t v) {
            s += static_cast<char>(v & 0xFF);
            s += static_cast<char>(v >> 8);
        };
        // Byte length of the format fields that follow: 2 + 2 + 4 + 4 + 2 + 2 = 16.
        u32(16);
        u16(format);
        u16(channels);
        u32(44100);
        u32(44100u * channels * bits / 8);
        u16(static_cast<std::uint16_t>(channels * bits / 8));
        u16(bits);
        s += "data";
        u32(dataLen);
        s += std::string(std::min<std::uint32_t>(dataLen, 8), '\x01');
        return s;
    };
    std::vector<std::int16_t> samples;
    unsigned rate = 0, channels = 0;
    std::string good = wav(1, 2, 16, 8);
    ASSERT_TRUE(
        ParseWavPcm16(reinterpret_cast<const unsigned char*>(good.data()), good.size(), &samples, &rate, &channels));
    // 8 data bytes make 4 samples of 16 bits, counted over both channels together. Two bytes of
    // 0x01 make each one 0x0101.
    EXPECT_EQ(samples.size(), 4u);
    EXPECT_EQ(samples[0], 0x0101);
    EXPECT_EQ(channels, 2u);
    // In order: format 3 with 32-bit samples, 8-bit samples, 1000 bytes promised with 8 present,
    // and a header cut off after four bytes.
    for (const std::string& bad : {wav(3, 1, 32, 8), wav(1, 1, 8, 8), wav(1, 1, 16, 1000), std::string("RIFF")}) {
        EXPECT_FALSE(
            ParseWavPcm16(reinterpret_cast<const unsigned char*>(bad.data()), bad.size(), &samples, &rate, &channels));
    }
}

}  // namespace

namespace {

TEST(System, GuidsInTheirRegistryForm) {
    GUID a{}, b{};
    ASSERT_EQ(CoCreateGuid(&a), S_OK);
    ASSERT_EQ(CoCreateGuid(&b), S_OK);
    EXPECT_FALSE(a == b);
    // The top four bits of Data3 hold the UUID version, and 4 marks a random one.
    EXPECT_EQ(a.Data3 >> 12, 4);
    char text[39];
    // The text has 32 hex digits, 4 hyphens and 2 braces, 38 characters in all. With the
    // terminating zero it needs 39, so a size of 38 must fail.
    EXPECT_EQ(StringFromGUID2(a, text, 38), 0);
    ASSERT_EQ(StringFromGUID2(GUID{0xB433683D, 0x1258, 0x4C8C, {0x91, 0x21, 0x3E, 0x12, 0xF6, 0x05, 0xD1, 0x5B}}, text,
                              sizeof text),
              39);
    EXPECT_STREQ(text, "{B433683D-1258-4C8C-9121-3E12F605D15B}");
    EXPECT_EQ(CoCreateGuid(nullptr), E_INVALIDARG);
}

}  // namespace
