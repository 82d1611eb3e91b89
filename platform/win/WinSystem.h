#pragma once
// System facts and services: the version (reported as Windows 10.0 with the
// OS's own name), COM initialisation (no-ops that succeed), sounds.
#include "platform/win/WinTypes.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Version comparison of the system (always as Windows 10.0, no service
// pack): TRUE when 10.0.0 >= major.minor.servicePackMajor.
BOOL IsWindowsVersionOrGreater(WORD major, WORD minor, WORD servicePackMajor);
// PRETTY_NAME of /etc/os-release ("Linux" when it cannot be read).
std::string GetOsPrettyName();

// A new random GUID (version 4) from the kernel's random source.
HRESULT CoCreateGuid(GUID* guid);
// The registry form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (upper-case hex)
// into text, terminated; the characters written with the zero (39), or 0
// when size is below 39.
int StringFromGUID2(const GUID& guid, char* text, int size);

HRESULT CoInitialize(LPVOID reserved);
HRESULT CoInitializeEx(LPVOID reserved, DWORD coInit);
void CoUninitialize();
HRESULT OleInitialize(LPVOID reserved);
void OleUninitialize();

// Sounds. All are silent unless a player is installed with SetSoundPlayer and
// a sound device exists (/dev/snd); a silent call plays nothing and fails.
inline constexpr DWORD SND_SYNC = 0x0;
inline constexpr DWORD SND_ASYNC = 0x1;
inline constexpr DWORD SND_NODEFAULT = 0x2;
inline constexpr DWORD SND_ALIAS = 0x10000;
inline constexpr DWORD SND_FILENAME = 0x20000;
inline constexpr UINT MB_OK = 0x0;
inline constexpr UINT MB_ICONINFORMATION = 0x40;
inline constexpr UINT MB_ICONWARNING = 0x30;
inline constexpr UINT MB_ICONERROR = 0x10;
inline constexpr DWORD ERROR_NOT_SUPPORTED = 50;

// Plays 16-bit little-endian PCM frames (interleaved channels) and returns
// when done; true when played.
using SoundPlayer =
    std::function<bool(const std::int16_t* samples, std::size_t frames, unsigned sampleRate, unsigned channels)>;
// deviceCount: the player's own count of output devices (the ALSA player
// asks ALSA); without one a device exists when /dev/snd does.
void SetSoundPlayer(SoundPlayer player, std::function<UINT()> deviceCount = {});
bool HasSoundPlayer();
// Number of output devices the installed player can use (0 without one).
UINT waveOutGetNumDevs();
// Plays through the installed player; FALSE (ERROR_NOT_SUPPORTED) without
// one or without a device.
BOOL PlayPcm(const std::int16_t* samples, std::size_t frames, unsigned rate, unsigned channels);

// Plays a PCM WAV file (SND_FILENAME) or a system alias (SND_ALIAS: the
// desktop's theme sound where libcanberra is installed, else a short tone);
// SND_ASYNC plays on a worker thread. FALSE when nothing was played.
BOOL PlaySound(const char* sound, HMODULE module, DWORD flags);
// A sine tone of frequencyHz for durationMs.
BOOL Beep(DWORD frequencyHz, DWORD durationMs);
BOOL MessageBeep(UINT type);

// The WAV reader of PlaySound: RIFF/WAVE with 16-bit PCM only. False for
// anything else or a truncated file.
bool ParseWavPcm16(const unsigned char* data, std::size_t size, std::vector<std::int16_t>* samples, unsigned* rate,
                   unsigned* channels);
