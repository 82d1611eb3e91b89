#pragma once
// The presenter's live picture: a control over the second grabber. It opens
// the current camera with its microphone (once more under the second
// microphone name when that fails), retries every 100 ms until the camera is
// there, picks the capture size by recording state, draws the grabber's
// picture, and forwards the presenter's commands and mouse input.
#include "platform/dui/UIlib.h"
#include "platform/grabber/YelkCammerGrabberImp.h"

#include <string>

// Messages of the presenter window (the grabber's and the control's own).
inline constexpr UINT WM_VIDEO_RECORD_INFO = 1224;
inline constexpr UINT WM_VIDEO_PREVIEW_OPENED = 1325;
inline constexpr UINT WM_VIDEO_LIVE_FINISH = 1368;
inline constexpr UINT WM_VIDEO_LIVE_NOTICE = 1369;
inline constexpr UINT WM_VIDEO_LIVE_FRAME = 1370;
inline constexpr UINT WM_VIDEO_RECORD_PROGRESS = 1371;
inline constexpr UINT WM_VIDEO_CONTROL_CLICK = 1432;
inline constexpr UINT WM_SHOW_WAIT_DIALOG = 1433;
inline constexpr UINT WM_HIDE_WAIT_DIALOG = 1434;
inline constexpr UINT kVideoOpenTimer = 27;
// The laser pointer's cursor resource.
inline constexpr UINT kLaserCursorId = 140;

// States of the control.
enum VideoControlState {
    kVideoCreated = 0,
    kVideoStopped = 1,
    kVideoOpening = 2,
    kVideoPreviewing = 4,
    kVideoFrozen = 5,
    kVideoRecording = 6,
    kVideoRecordPaused = 7,
};

// The grabber's log file: "<info>QX_log/Vidrel.log".
std::string GrabberLogPath(const std::string& infoDir);
// The microphone to try again with when the first one fails ("" for none).
std::string RetryAudioName(const std::string& audioName);
// The draw code of a tool and a line type (4, 5 or 6): tool + line type - 4,
// the line type taken as 4 for tool 0.
int DrawCodeOf(int tool, int lineType);

class CPreviewVideoControl : public CControlUI {
public:
    explicit CPreviewVideoControl(HWND notifyWindow);
    ~CPreviewVideoControl() override;

    LPCTSTR GetClass() const override { return "PreviewVideoControl"; }
    UINT GetControlFlags() const override;
    void SetPos(RECT rc, bool bNeedInvalidate = true) override;
    void DoInit() override {}
    void DoEvent(TEventUI& event) override;
    void DoPaint(HDC hDC, const RECT& rcPaint) override;
    void PaintBkColor(HDC) override {}
    void PaintBkImage(HDC) override {}
    void PaintStatusImage(HDC) override {}
    void PaintText(HDC hDC) override;
    void PaintBorder(HDC) override {}

    void SetFinishMessage(UINT msg);
    void SetNoticeMessage(UINT msg);
    void SetFrameMessage(UINT msg, int value);
    void SetRecordProgressMessage(UINT msg);

    int StartPreview();
    int StopPreview();
    int StartRecord(const std::string& path, int option);
    int StopRecord();
    int PauseRecord();
    int ContinueRecord();
    int GetState() const { return m_nState; }
    void SetState(int state) { m_nState = state; }

    int SetDrawParams(std::uint8_t tool, std::uint8_t lineType, DWORD colour, std::uint8_t width);
    int GetDrawCode() const { return m_nDrawCode; }
    void SetLaser(bool on) { m_bLaser = on ? 1 : 0; }
    bool IsLaser() const { return m_bLaser != 0; }
    void HandleFrameEvent(VidrelRecord* record);
    void MouseUp(WPARAM keys, int x, int y);

    // Forwarding to the grabber.
    int UndoDrawing();
    int ClearDrawing();
    int ZoomStep(int step);
    int ResetZoom();
    int SetExposure(int value);
    int SetTempSign(int flag);
    int SaveSnapshot(const std::string& path);
    bool GetMediaInfo(const std::string& path);
    int DrawTextAt(const std::string& text, const LOGFONT& font, int x, int y);
    int AnswerNotice(int a, int b);
    int PollTimer();
    void FreeEventRecord(VidrelRecord* record);
    int OnLButtonDown(WPARAM keys, int x, int y);
    int OnMouseMove(WPARAM keys, int x, int y);
    bool IsFinishingRecord() const;

    CYelkCammerGrabberImp* GetGrabber() const { return m_pGrabber; }
    const std::string& GetRetryAudioName() const { return m_strRetryAudio; }
    // OpenDevice calls of the last StartPreview (for tests).
    int GetLastOpenCalls() const { return m_nLastOpenCalls; }

private:
    int m_bLaser = 0;
    std::string m_strRetryAudio;
    CYelkCammerGrabberImp* m_pGrabber = nullptr;
    HWND m_hNotify = nullptr;
    int m_nState = kVideoCreated;
    int m_nDrawCode = 0;
    int m_bFirstFrame = 1;
    std::string m_strLogPath;
    UINT m_nFinishMsg = 0, m_nNoticeMsg = 0, m_nFrameMsg = 0, m_nRecordMsg = 0;
    int m_nFrameValue = 0;
    bool m_bRecording = false;
    int m_nLastOpenCalls = 0;
    bool m_bRetrying = false;  // the retry timer runs
};
