// Recording the live picture with sound into an MP4 file.
#include "camera_control/DLL_Ostrix.h"

#include "platform/camera_sdk/LibVGR.h"
#include "platform/camera_sdk/LibVRE.h"
#include "platform/camera_sdk/LibVUT.h"
#include "platform/win/WinMessages.h"

#include <algorithm>

// Opens the device, starts the renderer, then the recorder, and the preview last; each failing
// step undoes the ones before it. The device must be closed on entry, since recording does its own
// open.
int CDLL_Ostrix::YELK_StartRecord(int index, int width, int height, const char* bsrFileName) {
    if (!m_bInitialized) return VX_ERR_NOT_INITIALIZED;
    if (!bsrFileName) return VX_ERR_INVALID_ARGUMENT;
    if (index < 0 || index > 1) return VX_ERR_INVALID_INDEX;
    {
        // The type comes from the file name's last component.
        const std::string name = ostrix::FileNamePart(bsrFileName);
        // Searching only the last component keeps a dot in a folder name from counting: "v.mp4/x"
        // has no extension and is refused, while "v.MP4" passes after lowercasing.
        const std::size_t dot = name.find_last_of('.');
        std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
        if (ext != "mp4") return VX_ERR_UNSUPPORTED_RECORD_FORMAT;
    }
    // Tested before m_bOpen because a recording sets both flags; a second start thus returns
    // VX_ERR_BUSY (23), not VX_ERR_ALREADY_OPEN (16).
    if (m_bRecording) return VX_ERR_BUSY;
    if (m_bOpen) return VX_ERR_ALREADY_OPEN;

    ResetOpenState(width, height);
    // Cleared so that no values from an earlier open remain; VDV_OpenDevice gets its address, and
    // the encoder settings below are read from it.
    m_audioFormat = VDV_AUDIO_FORMAT{};
    if (int e = VDV_OpenDevice(m_hDevice, m_hWnd.load(), m_msgDeviceStatus.load(), m_strVideoDevice.c_str(),
                               &m_videoFormat, &CDLL_Ostrix::VideoCallback, m_strAudioDevice.c_str(), &m_audioFormat,
                               &CDLL_Ostrix::AudioCallback, this)) {
        Log("YELK_StartRecord, VDV_OpenDevice() error: %s", VDV_GetErrorStr(e));
        return ostrix::DeviceOpenError(e);
    }
    if (int r = QueueRenderCommand(2)) {
        // m_bOpen is still false here, so the device is closed directly and not through
        // YELK_CloseDevice.
        VDV_CloseDevice(m_hDevice);
        Log("YELK_StartRecord, VGR_Startup() error: %s", VGR_GetErrorStr(r));
        return VX_ERR_FAILED;
    }
    m_view.Recompute();
    m_bOpen = true;
    const std::int32_t encoder[2] = {3, 35};
    const std::int32_t video[4] = {0, width, height, 10};
    const std::int32_t audio[3] = {m_audioFormat.channels, m_audioFormat.samplesPerSec, m_audioFormat.bitsPerSample};
    if (int e = VRE_Startup(m_hRecorder, m_hImage, bsrFileName, encoder, video, audio, &CDLL_Ostrix::RecordCallback,
                            this)) {
        YELK_CloseDevice(index);
        Log("YELK_StartRecord, VRE_Startup() error: %s", VRE_GetErrorStr(e));
        return ostrix::RecorderStartError(e);
    }
    // Set before the preview starts, so a frame arriving during VDV_StartPreview already finds it
    // true.
    m_bRecording = true;
    if (int e = VDV_StartPreview(m_hDevice)) {
        // Must be cleared first, because YELK_CloseDevice answers VX_ERR_BUSY during a recording
        // and would leave the device open. The recorder is cleaned up only after the device is
        // closed.
        m_bRecording = false;
        YELK_CloseDevice(index);
        VRE_Cleanup(m_hRecorder);
        Log("YELK_StartRecord, VDV_StartPreview() error: %s", VDV_GetErrorStr(e));
        return ostrix::DeviceOpenError(e);
    }
    return VX_OK;
}

// Posts one newly allocated record for each call, which the host releases with FreeEventBuffer.
// When allocation fails only this progress message is dropped; nothing here stops the recording.
void CDLL_Ostrix::RecordCallback(std::int64_t elapsedMs, std::int64_t bytesWritten, void* context) {
    auto* self = static_cast<CDLL_Ostrix*>(context);
    auto* progress = static_cast<CamRecordProgress*>(VUT_Alloc(sizeof(CamRecordProgress)));
    if (!progress) {
        self->Log("record_callback, VUT_Alloc() error: Out Of Memory");
        return;
    }
    progress->bytesWritten = bytesWritten;
    progress->elapsedMs = elapsedMs;
    self->Post(self->m_msgRecord, reinterpret_cast<WPARAM>(progress), 0);
}
