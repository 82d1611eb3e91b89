#pragma once
// Sound output as the system's code calls it: wave-out devices (over the
// installed player of WinSystem.h), the ALSA player and mixer behind them,
// and the sound service check.
#include "platform/win/WinSystem.h"
#include "platform/win/WinTypes.h"

#include <cstdint>

// ---- The ALSA player --------------------------------------------------------
// Installs the ALSA player ("default" PCM) and its device count when no
// player is installed yet; true when one is installed afterwards.
bool InstallDefaultSoundPlayer();
// Plays 16-bit PCM on ALSA's "default" PCM and returns when it was played.
bool AlsaPlayPcm(const std::int16_t* samples, std::size_t frames, unsigned rate, unsigned channels);
// 1 when ALSA's "default" playback PCM opens, else 0.
UINT AlsaOutputDeviceCount();
// The "Master" playback volume of the default mixer, 0..0xFFFF per channel.
bool AlsaMasterVolume(unsigned* left, unsigned* right);
// An event sound of the desktop's sound theme (libcanberra, when installed)
// for a system alias ("SystemDefault" the bell, "SystemNotification" a
// message, "SystemAsterisk" information, ...); false without one.
bool PlaySoundThemeEvent(const char* alias);

// ---- Wave-out -----------------------------------------------------------
using MMRESULT = UINT;
using HWAVEOUT = struct WaveOutDevice*;
inline constexpr MMRESULT MMSYSERR_NOERROR = 0;
inline constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
inline constexpr MMRESULT MMSYSERR_NODRIVER = 6;
inline constexpr MMRESULT MMSYSERR_NOMEM = 7;
inline constexpr MMRESULT MMSYSERR_NOTSUPPORTED = 8;
inline constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
inline constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
inline constexpr MMRESULT WAVERR_BADFORMAT = 32;
inline constexpr MMRESULT WAVERR_STILLPLAYING = 33;
inline constexpr MMRESULT WAVERR_UNPREPARED = 34;
inline constexpr UINT WAVE_MAPPER = 0xFFFFFFFFu;
inline constexpr DWORD CALLBACK_NULL = 0;
inline constexpr WORD WAVE_FORMAT_PCM = 1;
inline constexpr DWORD WHDR_DONE = 0x1;
inline constexpr DWORD WHDR_PREPARED = 0x2;
inline constexpr DWORD WHDR_INQUEUE = 0x10;

struct WAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;
};

struct WAVEHDR {
    char* lpData;
    DWORD dwBufferLength;
    DWORD dwBytesRecorded;
    DWORD_PTR dwUser;
    DWORD dwFlags;
    DWORD dwLoops;
    WAVEHDR* lpNext;
    DWORD_PTR reserved;
};

// Only 16-bit PCM of 1 or 2 channels, no callbacks. A written buffer plays
// on a worker through the installed player; WHDR_DONE is set when it has.
MMRESULT waveOutOpen(HWAVEOUT* out, UINT device, const WAVEFORMATEX* format, DWORD_PTR callback, DWORD_PTR instance,
                     DWORD flags);
MMRESULT waveOutPrepareHeader(HWAVEOUT device, WAVEHDR* header, UINT size);
MMRESULT waveOutWrite(HWAVEOUT device, WAVEHDR* header, UINT size);
// WAVERR_STILLPLAYING while the buffer plays.
MMRESULT waveOutUnprepareHeader(HWAVEOUT device, WAVEHDR* header, UINT size);
// WAVERR_STILLPLAYING while a buffer plays.
MMRESULT waveOutClose(HWAVEOUT device);
// Left channel in the low word, right in the high word (0..0xFFFF each), from
// the mixer's "Master" control; device may be null (the default device).
MMRESULT waveOutGetVolume(HWAVEOUT device, DWORD* volume);

// ---- Services -----------------------------------------------------------
// The service control manager, far enough for one question: is the sound
// service ("AudioSrv": a PulseAudio or PipeWire server of the user)
// running. Other service names are not found.
using SC_HANDLE = struct ServiceHandle*;
inline constexpr DWORD SC_MANAGER_CONNECT = 0x0001;
inline constexpr DWORD SERVICE_QUERY_STATUS = 0x0004;
inline constexpr DWORD SERVICE_STOPPED = 1;
inline constexpr DWORD SERVICE_RUNNING = 4;
inline constexpr DWORD ERROR_SERVICE_DOES_NOT_EXIST = 1060;

struct SERVICE_STATUS {
    DWORD dwServiceType;
    DWORD dwCurrentState;
    DWORD dwControlsAccepted;
    DWORD dwWin32ExitCode;
    DWORD dwServiceSpecificExitCode;
    DWORD dwCheckPoint;
    DWORD dwWaitHint;
};

SC_HANDLE OpenSCManager(const char* machine, const char* database, DWORD access);
SC_HANDLE OpenService(SC_HANDLE manager, const char* name, DWORD access);
// Running while the sound server's socket ($PULSE_SERVER, else the runtime
// folder's "pulse/native" or "pipewire-0") takes a connection.
BOOL QueryServiceStatus(SC_HANDLE service, SERVICE_STATUS* status);
BOOL CloseServiceHandle(SC_HANDLE handle);
