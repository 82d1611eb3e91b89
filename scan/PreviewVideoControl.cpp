// The presenter's live picture over the second grabber.
#include "scan/PreviewVideoControl.h"

#include "core/CurrentDevice.h"
#include "core/Globals.h"
#include "core/LogWriter.h"
#include "core/PublicData.h"
#include "core/ScanSettings.h"
#include "scan/CaptureDeviceList.h"

#include <cstring>

std::string GrabberLogPath(const std::string& infoDir) { return infoDir + "QX_log/Vidrel.log"; }

// A name other than "YELK MIC" gives an empty string, which StartPreview takes as no second try.
std::string RetryAudioName(const std::string& audioName) {
    return audioName == "YELK MIC" ? "USB Microphone" : std::string();
}

// Tool 7 with line type 6 gives 9. Tool 0 gives 0 whatever line type comes in, and SetDrawParams
// and the cursor choice in DoEvent rely on that 0.
int DrawCodeOf(int tool, int lineType) {
    if (tool == 0) lineType = 4;
    return tool + lineType - 4;
}

CPreviewVideoControl::CPreviewVideoControl(HWND notifyWindow) : m_hNotify(notifyWindow) {
    // The laser pointer: a red dot of 32 x 32 pixels, its centre the hot spot.
    RegisterCursorResource(kLaserCursorId, (WorkingFolders.m_strProgramDir + "skin/laser_cursor.png").c_str(), 16, 15);
    // The rectangle the control has at construction is just a start value; SetPos and DoPaint hand
    // the grabber the current one later.
    RECT rc = GetPos();
    m_pGrabber = CYelkCammerGrabberImp::CreateSelfInstance(notifyWindow, rc.left, rc.top, rc.right, rc.bottom);
    m_strLogPath = GrabberLogPath(CPublicData::GetInfoDir());
    if (m_pGrabber) m_pGrabber->SetLogFile(m_strLogPath);
}

CPreviewVideoControl::~CPreviewVideoControl() {
    // The timer is registered for this control, so it has to go before the control does, or a tick
    // could reach a deleted object.
    if (m_pManager) m_pManager->KillTimer(this);
    if (m_pGrabber) m_pGrabber->Release();
}

// The flag asks the manager for UIEVENT_SETCURSOR, which DoEvent answers with the laser, move or
// text cursor. A disabled control falls back to the base flags.
UINT CPreviewVideoControl::GetControlFlags() const {
    return IsEnabled() ? UIFLAG_SETCURSOR : CControlUI::GetControlFlags();
}

// The number is kept as well as forwarded, because StartPreview gives the grabber all four
// messages again before it opens the camera. The three setters below work the same way.
void CPreviewVideoControl::SetFinishMessage(UINT msg) {
    m_nFinishMsg = msg;
    if (m_pGrabber) m_pGrabber->SetFinishMessage(msg);
}
void CPreviewVideoControl::SetNoticeMessage(UINT msg) {
    m_nNoticeMsg = msg;
    if (m_pGrabber) m_pGrabber->SetEventMessage2(msg);
}
void CPreviewVideoControl::SetFrameMessage(UINT msg, int value) {
    m_nFrameMsg = msg;
    m_nFrameValue = value;
    if (m_pGrabber) m_pGrabber->SetFrameMessage(msg, value);
}
void CPreviewVideoControl::SetRecordProgressMessage(UINT msg) {
    m_nRecordMsg = msg;
    if (m_pGrabber) m_pGrabber->SetRecordProgressMessage(msg);
}

// Returns 1 when no camera is connected, otherwise the result of the last OpenDevice call. A
// failure leaves the retry timer alone, so the next tick tries again.
int CPreviewVideoControl::StartPreview() {
    m_nLastOpenCalls = 0;
    if (!IsCameraConnected()) return 1;
    // Without a record the globals keep their earlier values, and the open below uses that
    // microphone name.
    if (const CPublicData::DEVICE_PARAM* d = CurrentDeviceRecord()) {
        g_strDeviceAudioName = d->audioName;
        g_strDeviceVid = d->vid;
    }
    const std::string video = CurrentDeviceOpenName();
    m_pGrabber->SetNotifyWindow(m_hNotify);
    m_pGrabber->SetFinishMessage(m_nFinishMsg);
    m_pGrabber->SetEventMessage2(m_nNoticeMsg);
    m_pGrabber->SetFrameMessage(m_nFrameMsg, m_nFrameValue);
    m_pGrabber->SetRecordProgressMessage(m_nRecordMsg);
    // The flag decides, not m_nState: StartRecord sets it before it reopens the camera, while the
    // state does not say recording yet.
    if (m_bRecording)
        m_pGrabber->SetCaptureSize(g_nVideoFrameWidth, g_nVideoFrameHeight);
    else
        m_pGrabber->SetCaptureSize(g_nVideoPreviewWidth, g_nVideoPreviewHeight);
    HRESULT hr = m_pGrabber->OpenDevice(video, g_strDeviceAudioName);
    ++m_nLastOpenCalls;
    if (hr == S_OK) {
        LOG_INFO("FFmpeg_OpenDevice By [VideoPid:%s And AudioName:%s] OK", g_strDevicePid.c_str(),
                 g_strDeviceAudioName.c_str());
    } else if (hr == VIDREL_E_POINTER) {
        LOG_ERROR("FFmpeg_OpenDevice By [VideoPid:%s And AudioName:%s] Failed", g_strDevicePid.c_str(),
                  g_strDeviceAudioName.c_str());
        // Just this error leads to a second try; other failures return at once. For "YELK MIC" the
        // camera is opened again with "USB Microphone", so m_nLastOpenCalls ends at 2. The name
        // stays readable through GetRetryAudioName until an open succeeds.
        m_strRetryAudio = RetryAudioName(g_strDeviceAudioName);
        if (!m_strRetryAudio.empty()) {
            hr = m_pGrabber->OpenDevice(video, m_strRetryAudio);
            ++m_nLastOpenCalls;
            if (hr == S_OK)
                LOG_INFO("Retry FFmpeg_OpenDevice By [VideoPid:%s And AudioName:%s] OK", g_strDevicePid.c_str(),
                         m_strRetryAudio.c_str());
        }
    }
    // Reached by the first or the second try. Killing the timer and clearing m_bRetrying belong
    // together: with the flag left on, DoPaint would not start a timer for the next opening.
    if (hr == S_OK) {
        m_strRetryAudio.clear();
        m_nState = kVideoPreviewing;
        if (m_pManager) m_pManager->KillTimer(this, kVideoOpenTimer);
        m_bRetrying = false;
        PostMessage(m_hNotify, WM_VIDEO_PREVIEW_OPENED, 0, 0);
    }
    return hr;
}

// Created and stopped have nothing to close, so repeated calls are harmless. Setting m_bFirstFrame
// makes HandleFrameEvent drop the first frame after the next open.
int CPreviewVideoControl::StopPreview() {
    if (m_nState > kVideoStopped) {
        m_pGrabber->StopPreview(0);
        m_nState = kVideoStopped;
        m_bFirstFrame = 1;
    }
    return 0;
}

// From kVideoPreviewing up this draws the picture. In a lower state the paint itself drives the
// opening: it enters kVideoOpening and starts the 100 ms timer, whose ticks in DoEvent call
// StartPreview. Stopping the preview is therefore enough to have it reopened at the next repaint.
void CPreviewVideoControl::DoPaint(HDC hDC, const RECT& rcPaint) {
    (void)rcPaint;
    if (m_nState > 3) {
        // The grabber's last picture, 1:1 at the display rectangle.
        m_pGrabber->Paint([&](const SurfaceFrame& f, int left, int top) {
            BITMAPINFO info{};
            info.bmiHeader.biWidth = f.width;
            // A negative height marks the rows as running from top to bottom; a positive one would
            // show the picture upside down.
            info.bmiHeader.biHeight = -f.height;
            info.bmiHeader.biBitCount = 32;
            SetDIBitsToDevice(hDC, left, top, static_cast<DWORD>(f.width), static_cast<DWORD>(f.height), 0, 0, 0,
                              static_cast<UINT>(f.height), f.pixels, &info, DIB_RGB_COLORS);
        });
        return;
    }
    // A repaint while opening neither restarts the retry timer nor asks for
    // the cover again (the cover's own repaint would do so for ever).
    const bool wasOpening = m_nState == kVideoOpening;
    // This turns opening into stopped, which is why wasOpening is read before it.
    StopPreview();
    const RECT rc = GetPos();
    m_pGrabber->SetDisplayRect(rc.left, rc.top, rc.right, rc.bottom);
    m_nState = kVideoOpening;
    // m_bRetrying takes the result of SetTimer, so a timer that could not be started is asked for
    // again at the next paint.
    if (m_pManager && !m_bRetrying) m_bRetrying = m_pManager->SetTimer(this, kVideoOpenTimer, 100);
    if (!wasOpening) PaintText(hDC);
}

// Draws nothing: it asks the presenter window for the wait dialog, by a posted message so that the
// dialog does not open in the middle of a paint.
void CPreviewVideoControl::PaintText(HDC) {
    if (m_nState < kVideoPreviewing) PostMessage(m_hNotify, WM_SHOW_WAIT_DIALOG, 0, 0);
}

void CPreviewVideoControl::SetPos(RECT rc, bool bNeedInvalidate) {
    CControlUI::SetPos(rc, bNeedInvalidate);
    if (m_pGrabber) m_pGrabber->SetDisplayRect(rc.left, rc.top, rc.right, rc.bottom);
}

void CPreviewVideoControl::DoEvent(TEventUI& event) {
    if (event.Type == UIEVENT_TIMER && event.wParam == kVideoOpenTimer) {
        // StopPreview must see the old state to know whether the grabber needs closing, so the
        // reset to kVideoCreated comes after it. StartPreview raises the state on success; the
        // timer runs on otherwise.
        StopPreview();
        m_nState = kVideoCreated;
        StartPreview();
        return;
    }
    // The laser goes before the draw code. Code 0 shows the move cursor, 25 the text cursor, other
    // codes the arrow.
    if (event.Type == UIEVENT_SETCURSOR || event.Type == UIEVENT_MOUSEMOVE) {
        const RECT rc = GetPos();
        const bool inside = ::PtInRect(&rc, event.ptMouse);
        if (!inside)
            ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
        else if (m_bLaser)
            ::SetCursor(::LoadCursor(nullptr, MAKEINTRESOURCE(kLaserCursorId)));
        else if (m_nDrawCode == 0)
            ::SetCursor(::LoadCursor(nullptr, IDC_SIZEALL));
        else if (m_nDrawCode == 25)
            ::SetCursor(::LoadCursor(nullptr, IDC_IBEAM));
        else
            ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
        // The cursor request ends here, since the base class could set another cursor; a mouse
        // move still goes on to it.
        if (event.Type == UIEVENT_SETCURSOR) return;
    }
    CControlUI::DoEvent(event);
}

// Needs a live picture and returns 1 without one. The flag is set first, so that a reopening below
// takes the recording size.
int CPreviewVideoControl::StartRecord(const std::string& path, int option) {
    if (m_nState < kVideoPreviewing) return 1;
    m_bRecording = true;
    if (g_nVideoPreviewWidth != g_nVideoFrameWidth && g_nVideoPreviewHeight != g_nVideoFrameHeight) {
        // The capture size is handed over in StartPreview, so a running preview is closed and
        // opened again, for example to go from 1280 x 720 to 1920 x 1080.
        StopPreview();
        StartPreview();
    }
    m_pGrabber->SetRecordOption(option);
    // When this fails, StopRecord clears m_bRecording again, so a later open takes the preview
    // size.
    const HRESULT hr = m_pGrabber->StartRecord(path);
    if (hr == S_OK)
        m_nState = kVideoRecording;
    else
        StopRecord();
    return hr;
}

// Clears m_bRecording before the preview may be stopped, so the reopening started by the next
// DoPaint uses the preview size.
int CPreviewVideoControl::StopRecord() {
    m_pGrabber->StopRecord();
    m_bRecording = false;
    if (m_nState > kVideoPreviewing) {
        m_nState = kVideoPreviewing;
        // With no listed camera connected, the record of an unlisted current device stands in for
        // the size comparison.
        std::vector<CPublicData::DEVICE_PARAM> connected = CPublicData::FindConnectedDevicesEx(g_vecDeviceParams);
        if (connected.empty() && !IsListedDevice() && CurrentDeviceRecord())
            connected.push_back(*CurrentDeviceRecord());
        if (!connected.empty() && connected.front().VideoWidth != g_nVideoFrameWidth &&
            connected.front().VideoHeight != g_nVideoFrameHeight)
            StopPreview();
    }
    return 0;
}

int CPreviewVideoControl::PauseRecord() {
    LOG_INFO("status is %d", m_nState);
    const HRESULT hr = m_pGrabber->PauseRecord(1);
    // The grabber has one pause for both cases; the state remembers which it was. Previewing
    // becomes frozen, recording becomes record paused.
    if (hr == S_OK) m_nState = m_nState == kVideoPreviewing ? kVideoFrozen : kVideoRecordPaused;
    return hr;
}

// The reverse of PauseRecord: frozen returns to previewing, and a state other than frozen becomes
// recording, so call it after a successful pause.
int CPreviewVideoControl::ContinueRecord() {
    const HRESULT hr = m_pGrabber->PauseRecord(0);
    if (hr == S_OK) m_nState = m_nState == kVideoFrozen ? kVideoPreviewing : kVideoRecording;
    LOG_INFO("status is %d", m_nState);
    return hr;
}

int CPreviewVideoControl::SetDrawParams(std::uint8_t tool, std::uint8_t lineType, DWORD colour, std::uint8_t width) {
    const int code = DrawCodeOf(tool, lineType);
    const int effectiveLine = tool == 0 ? 4 : lineType;
    // Tool 25 gives the grabber just the line part: with line type 5 it gets 1, while m_nDrawCode
    // holds 26. With line type 4 it gets 0, the same as for tool 0, and m_nDrawCode 25 tells the
    // two apart for the cursor.
    m_pGrabber->SetDrawMode(tool == 25 ? effectiveLine - 4 : code);
    // The lowest byte goes first: 0x0000FF gives 255, 0, 0.
    m_pGrabber->SetPenColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                            static_cast<int>((colour >> 16) & 0xFF));
    m_pGrabber->SetLineWidth(width);
    m_nDrawCode = code;
    return 0;
}

// The first frame after a start or stop goes back to the grabber unprocessed, but still has to be
// freed. Invalidate then leads to DoPaint, which draws the grabber's picture.
void CPreviewVideoControl::HandleFrameEvent(VidrelRecord* record) {
    if (m_bFirstFrame) {
        m_pGrabber->FreeEventRecord(record);
        m_bFirstFrame = 0;
    } else {
        m_pGrabber->ProcessFrameEvent(record, 0);
    }
    Invalidate();
}

void CPreviewVideoControl::MouseUp(WPARAM keys, int x, int y) {
    m_pGrabber->OnLButtonUp(static_cast<UINT>(keys), x, y);
    // Asked after the button release has reached the grabber, so the state already includes it; 0
    // posts nothing.
    if (const int state = m_pGrabber->GetDrawingState())
        PostMessage(m_hNotify, WM_VIDEO_CONTROL_CLICK, static_cast<WPARAM>(state), 0);
}

// The 0 returned here and by the drawing, zoom and exposure calls below says that the call was
// passed on, not that it worked.
int CPreviewVideoControl::UndoDrawing() {
    m_pGrabber->UndoDrawing();
    return 0;
}
int CPreviewVideoControl::ClearDrawing() {
    m_pGrabber->ClearDrawing();
    return 0;
}
int CPreviewVideoControl::ZoomStep(int step) {
    m_pGrabber->ZoomStep(step);
    return 0;
}
int CPreviewVideoControl::ResetZoom() {
    m_pGrabber->ResetZoom();
    return 0;
}
int CPreviewVideoControl::SetExposure(int value) {
    m_pGrabber->SetExposure(value);
    return 0;
}
int CPreviewVideoControl::SetTempSign(int flag) {
    m_pGrabber->SetTempSign(flag, -1);
    return 0;
}
int CPreviewVideoControl::SaveSnapshot(const std::string& path) { return m_pGrabber->SaveSnapshot(path); }
// Duration and size are dropped; the caller learns whether the grabber could give them.
bool CPreviewVideoControl::GetMediaInfo(const std::string& path) {
    int duration = 0, width = 0, height = 0;
    return m_pGrabber->GetMediaInfo(path, &duration, &width, &height) != 0;
}
int CPreviewVideoControl::DrawTextAt(const std::string& text, const LOGFONT& font, int x, int y) {
    // LOGFONT heights may be negative, so -24 and 24 both give 24. A weight counts as bold from
    // FW_BOLD, 700, upwards.
    const int height = font.lfHeight < 0 ? -font.lfHeight : font.lfHeight;
    m_pGrabber->DrawTextAt(text, font.lfFaceName, height, font.lfWeight >= FW_BOLD, font.lfItalic != 0, x, y);
    return 0;
}
int CPreviewVideoControl::AnswerNotice(int a, int b) {
    m_pGrabber->AnswerNotice(a, b);
    return 0;
}
int CPreviewVideoControl::PollTimer() { return m_pGrabber->PollTimer(); }
void CPreviewVideoControl::FreeEventRecord(VidrelRecord* record) { m_pGrabber->FreeEventRecord(record); }
int CPreviewVideoControl::OnLButtonDown(WPARAM keys, int x, int y) {
    m_pGrabber->OnLButtonDown(static_cast<UINT>(keys), x, y);
    return 0;
}
int CPreviewVideoControl::OnMouseMove(WPARAM keys, int x, int y) {
    m_pGrabber->OnMouseMove(static_cast<UINT>(keys), x, y);
    return 0;
}
bool CPreviewVideoControl::IsFinishingRecord() const { return m_pGrabber->IsFinishingRecord(); }
