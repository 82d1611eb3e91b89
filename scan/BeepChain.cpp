/*
 * Plays the capture beep and explains in the log why it could not be heard. StartCaptureBeep
 * queues a work item that hands the system's methods to RunBeepChain, which tries them in order
 * and stops at the first that reports success. Because the methods arrive as a struct of
 * callables, the chain itself touches no sound device. Sound calls block the worker, and a mutex
 * there keeps beeps from overlapping.
 */
#include "scan/BeepChain.h"

#include "core/LogWriter.h"
#include "platform/dui/UIWin32.h"
#include "platform/win/WinSound.h"
#include "platform/win/WinThreadpool.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

int ForcePlayBeep(int frequencyHz, int durationMs, bool log) {
    // A negative duration counts as 0. For 200 ms this gives 200 * 44100 / 1000 = 8820 samples.
    const std::size_t n = static_cast<std::size_t>(durationMs > 0 ? durationMs : 0) * 44100 / 1000;
    std::vector<std::int16_t> samples;
    try {
        samples.resize(n);
    } catch (...) {
        return 0;
    }
    for (std::size_t i = 0; i < n; ++i)
        samples[i] =
            static_cast<std::int16_t>(std::sin(6.28318 * frequencyHz * static_cast<double>(i) / 44100.0) * 9830.1);
    // The derived fields must agree with the others: 16 bits on one channel make a 2-byte block,
    // and 44100 blocks of 2 bytes make 88200 bytes per second.
    const WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 44100, 88200, 2, 16, 0};
    HWAVEOUT device = nullptr;
    if (const MMRESULT r = waveOutOpen(&device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL)) {
        if (log) g_LogWriter.Error("[ForcePlayBeep] waveOutOpen失败，错误代码: %d", static_cast<int>(r));
        return 0;
    }
    WAVEHDR header{};
    header.lpData = reinterpret_cast<char*>(samples.data());
    // The length is in bytes, two per sample: 8820 samples give 17640.
    header.dwBufferLength = static_cast<DWORD>(n * 2);
    if (const MMRESULT r = waveOutPrepareHeader(device, &header, sizeof header)) {
        if (log) g_LogWriter.Error("[ForcePlayBeep] waveOutPrepareHeader失败，错误代码: %d", static_cast<int>(r));
        waveOutClose(device);
        return 0;
    }
    if (const MMRESULT r = waveOutWrite(device, &header, sizeof header)) {
        if (log) g_LogWriter.Error("[ForcePlayBeep] waveOutWrite失败，错误代码: %d", static_cast<int>(r));
        // Undoes the steps in reverse: the header is released while the device is still open.
        waveOutUnprepareHeader(device, &header, sizeof header);
        waveOutClose(device);
        return 0;
    }
    // Unpreparing doubles as the wait, since it is refused while the buffer is still playing. The
    // samples and the header are locals the device reads from, so the function must not return
    // earlier.
    while (waveOutUnprepareHeader(device, &header, sizeof header) == WAVERR_STILLPLAYING)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    waveOutClose(device);
    if (log) g_LogWriter.Info("[ForcePlayBeep] 直接音频播放成功");
    return 1;
}

int CheckAudioSystemStatus(bool log) {
    // Findings can only lower this to 0, and no check returns early, so one run logs the service,
    // the volume and the devices together.
    int result = 1;
    if (SC_HANDLE manager = OpenSCManager(nullptr, nullptr, SC_MANAGER_CONNECT)) {
        if (SC_HANDLE service = OpenService(manager, "AudioSrv", SERVICE_QUERY_STATUS)) {
            SERVICE_STATUS status{};
            if (QueryServiceStatus(service, &status) && status.dwCurrentState == SERVICE_RUNNING) {
                if (log) g_LogWriter.Info("[CheckAudioSystemStatus] Windows Audio服务运行正常");
            } else {
                if (log)
                    g_LogWriter.Error("[CheckAudioSystemStatus] Windows Audio服务未运行，状态: %d",
                                      static_cast<int>(status.dwCurrentState));
                result = 0;
            }
            CloseServiceHandle(service);
        } else {
            if (log) g_LogWriter.Error("[CheckAudioSystemStatus] 无法访问Windows Audio服务");
            result = 0;
        }
        CloseServiceHandle(manager);
    }
    DWORD volume = 0;
    if (waveOutGetVolume(nullptr, &volume) == MMSYSERR_NOERROR) {
        // The low word is the left channel, the high word the right. 0xFFFF0000 is left 0 and
        // right 65535, which passes: only silence on both sides counts as volume 0.
        const unsigned left = volume & 0xFFFF, right = volume >> 16;
        if (left == 0 && right == 0) {
            if (log) g_LogWriter.Error("[CheckAudioSystemStatus] 系统音量为0");
            result = 0;
        } else if (log) {
            g_LogWriter.Info("[CheckAudioSystemStatus] 系统音量正常 - 左声道:%u, 右声道:%u", left, right);
        }
    }
    const UINT devices = waveOutGetNumDevs();
    if (devices == 0) {
        if (log) g_LogWriter.Error("[CheckAudioSystemStatus] 没有检测到音频输出设备");
        result = 0;
    } else if (log) {
        g_LogWriter.Info("[CheckAudioSystemStatus] 检测到 %u 个音频输出设备", devices);
    }
    return result;
}

BeepMethods SystemBeepMethods() {
    BeepMethods m;
    m.forcePlay = [] { return ForcePlayBeep(800, 200) == 1; };
    m.playAlias = [](const char* alias) { return PlaySound(alias, nullptr, SND_ALIAS) != FALSE; };
    m.beep = [] { return Beep(800, 200) != FALSE; };
    m.messageBeep = [] { return MessageBeep(MB_ICONINFORMATION) != FALSE; };
    m.checkAudio = [] { return CheckAudioSystemStatus(); };
    m.beepEnabled = [] {
        BOOL on = FALSE;
        // A failed query reads as a disabled beep.
        return SystemParametersInfo(SPI_GETBEEP, 0, &on, 0) && on;
    };
    m.volume = [] {
        DWORD v = 0;
        return waveOutGetVolume(nullptr, &v) == MMSYSERR_NOERROR ? static_cast<unsigned>(v) : 0u;
    };
    m.lastError = [] { return static_cast<unsigned>(GetLastError()); };
    return m;
}

// An empty callable counts as a method that failed, and a null firstUse as not the first use, so
// callers may fill in just part of the struct.
int RunBeepChain(const BeepMethods& m, bool* firstUse) {
    if (firstUse && *firstUse) {
        LOG_INFO("首次使用蜂鸣器，进行音频系统诊断...");
        // Run for its log lines; the result does not change which methods are tried.
        if (m.checkAudio) m.checkAudio();
        *firstUse = false;
    }
    if (m.forcePlay && m.forcePlay()) {
        LOG_INFO("ForcePlayBeep 直接音频播放成功");
        return 0;
    }
    const char* aliases[3] = {"SystemDefault", "SystemNotification", "SystemAsterisk"};
    for (int i = 0; i < 3; ++i) {
        if (m.playAlias && m.playAlias(aliases[i])) {
            LOG_INFO("PlaySound %s 成功播放", aliases[i]);
            // Code 0 belongs to the tone, so the aliases start at 1: SystemNotification, at index
            // 1, returns 2.
            return i + 1;
        }
    }
    if (m.beep && m.beep()) {
        LOG_INFO("Beep 硬件蜂鸣器成功播放");
        return 4;
    }
    if (m.messageBeep && m.messageBeep()) {
        LOG_INFO("MessageBeep 成功播放");
        return 5;
    }
    LOG_ERROR("所有蜂鸣器方法都失败! 开始详细诊断...");
    const int audio = m.checkAudio ? m.checkAudio() : 0;
    const bool enabled = m.beepEnabled && m.beepEnabled();
    const unsigned volume = m.volume ? m.volume() : 0;
    LOG_ERROR("诊断结果 - 音频系统:%s, 系统蜂鸣器:%s, 音量:%u, 错误代码:%u", audio ? "正常" : "异常",
              enabled ? "启用" : "禁用", volume, m.lastError ? m.lastError() : 0u);
    // The first match wins, so one cause is advised even when several apply: with a failed audio
    // check, a disabled beep shows up only in the diagnosis line above.
    if (!audio)
        LOG_INFO("建议: Windows音频服务异常，请重启Windows Audio服务");
    else if (!enabled)
        LOG_INFO("建议: 系统蜂鸣器被禁用，请在控制面板->声音中启用");
    else if (volume != 0)
        LOG_INFO("建议: 音频驱动可能有问题，请检查音频设备驱动");
    else
        LOG_INFO("建议: 系统音量为0，请调整系统音量");
    return -1;
}

void StartCaptureBeep() {
    static std::mutex lock;  // one beep at a time; the first-use flag under it
    static bool firstUse = true;
    // Done before queueing, so the player is in place by the time the worker opens the device.
    InstallDefaultSoundPlayer();
    // The lambda needs no captures: both statics outlive this call, which returns without waiting
    // for the beep. The lock is held for the whole chain, so a second capture's beep waits its
    // turn.
    QueueWorkItem([] {
        std::lock_guard g(lock);
        RunBeepChain(SystemBeepMethods(), &firstUse);
    });
}
