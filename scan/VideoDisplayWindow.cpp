// The presenter window: set-up, the live picture, recording, snapshots,
// aspect, focus and closing. The tools are in VideoDisplayWindowTools.cpp.
#include "scan/VideoDisplayWindow.h"

#include "core/EdgeGeometry.h"
#include "core/FontsEnumerator.h"
#include "core/Globals.h"
#include "core/LanguageXml.h"
#include "core/LogWriter.h"
#include "core/ProgramMessages.h"
#include "core/PublicData.h"
#include "core/ScanSettings.h"
#include "core/ServiceRequest.h"
#include "core/ui/ContainerButton.h"
#include "core/ui/MsgDialog.h"
#include "core/ui/SkinFrame.h"
#include "core/ui/TipWindow.h"
#include "core/ui/TranslateText.h"
#include "core/ui/WaitDialog.h"
#include "scan/CaptureDeviceList.h"
#include "scan/FocusChange.h"
#include "scan/PresenterRules.h"
#include "scan/PreviewVideoControl.h"
#include "scan/ScanPreviewWindow.h"

#include <strings.h>

#include <chrono>
#include <ctime>
#include <thread>

namespace {

// The tool controls, disabled until the preview is open.
constexpr const char* kToolNames[] = {
    "StartRecording", "StopRecording",    "MuteBtn",      "UnMuteBtn",       "video_automatic", "video_exposure_slider",
    "video_slash",    "video_curve",      "video_oval",   "video_rectangle", "video_triangle",  "Color1",
    "Color2",         "Color3",           "Color4",       "Color5",          "ColorUser",       "Video_DrawLineType",
    "Normal_Btn",     "LaserPointer_Btn", "Clear_Btn",    "BackOff_Btn",     "Enlarge_Btn",     "Narrow_Btn",
    "Reset_Btn",      "TempSign",         "SaveImageBtn", "Freeze",          "optEraser",       "optText",
    "cmbFont",        "sldFontSize"};

// localtime_r fills the caller's own tm, so no static buffer is shared with other threads. The
// result names the recordings and snapshots.
std::tm LocalNow() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return tm;
}

// The cast gives null for a missing control as well as for one of another class, so callers can
// pass the result of Find unchecked.
void SetSliderValue(CControlUI* c, int value) {
    if (auto* s = dynamic_cast<CProgressUI*>(c)) s->SetValue(value);
}

}  // namespace

CVideoDisplayWindow::CVideoDisplayWindow(VideoDisplayOwner* owner) : m_pOwner(owner) {}

// The preview is stopped before the popups go. The video control is not deleted here, as it was
// added to the skin's video container in OnWindowInit.
CVideoDisplayWindow::~CVideoDisplayWindow() {
    if (m_bCurveSampling && m_hWnd) KillTimer(m_hWnd, kCurveSampleTimer);
    if (m_pVideoCtrl) m_pVideoCtrl->StopPreview();
    CloseWaitPopup();
    CloseFocusPopup(10);
}

// The two parts are joined as they are, so any separator between them has to be in one of the
// parts.
CDuiString CVideoDisplayWindow::GetSkinFolder() {
    return WorkingFolders.m_strProgramDir + GetLanguageSkinFolder(g_strLanguage);
}

// Supplies the two control classes that the skin names but the dialog builder does not know. The
// comparison ignores case, and null means the name is not one of these.
CControlUI* CVideoDisplayWindow::CreateControl(LPCTSTR pstrClass) {
    if (strcasecmp(pstrClass, "AnimLayout") == 0) return new CAnimLayoutUI;
    if (strcasecmp(pstrClass, "ContainerButton") == 0) return new CContainerButton;
    return nullptr;
}

// Gives null when the skin has no control of that name. The helpers below test for it, so a skin
// may leave controls out and the calls for them do nothing.
CControlUI* CVideoDisplayWindow::Find(LPCTSTR name) const { return m_PaintManager.FindControl(name); }
void CVideoDisplayWindow::Show(LPCTSTR name, bool show) {
    if (CControlUI* c = Find(name)) c->SetVisible(show);
}
void CVideoDisplayWindow::Enable(LPCTSTR name, bool enable) {
    if (CControlUI* c = Find(name)) c->SetEnabled(enable);
}
void CVideoDisplayWindow::Select(LPCTSTR name, bool selected) {
    if (auto* o = dynamic_cast<COptionUI*>(Find(name))) o->Selected(selected);
}
// False also stands for a missing control or one that is not an option, so it does not prove that
// the option exists.
bool CVideoDisplayWindow::IsSelected(LPCTSTR name) const {
    auto* o = dynamic_cast<COptionUI*>(Find(name));
    return o && o->IsSelected();
}
bool CVideoDisplayWindow::IsShown(LPCTSTR name) const {
    CControlUI* c = Find(name);
    return c && c->IsVisible();
}

// The base class runs first because it builds the controls from the skin; the device limits and
// the hiding below need them to exist.
LRESULT CVideoDisplayWindow::OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    const LRESULT r = WindowImplBase::OnCreate(uMsg, wParam, lParam, bHandled);
    CPublicData::ApplyDeviceUiLimits("Video_Display.xml", m_PaintManager, g_vecDeviceUILimits);
    if (g_nWindowsGeneration == 0 && m_PaintManager.GetRoot()) Show("Recording_Video", false);
    return r;
}

// Any size message other than minimising puts the window back to full screen. The IsFullScreen
// test keeps the request from being repeated once the state is reached.
LRESULT CVideoDisplayWindow::OnSize(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    if (wParam != SIZE_MINIMIZED && !IsFullScreen()) {
        FullScreen(true);
        ::ShowWindow(m_hWnd, SW_SHOW);
        ::SetFocus(m_hWnd);
    }
    return WindowImplBase::OnSize(uMsg, wParam, lParam, bHandled);
}

// The picture may still be frozen when the window goes, so the poll timer is ended here, with the
// handle passed in.
void CVideoDisplayWindow::OnFinalMessage(HWND hWnd) {
    KillTimer(hWnd, kFreezePollTimer);
    WindowImplBase::OnFinalMessage(hWnd);
}

void CVideoDisplayWindow::AddFileToMainList(const std::string& path) {
    if (m_pOwner) m_pOwner->AddFilesToMainList({path});
}

// ---- Set-up ------------------------------------------------------------------------

void CVideoDisplayWindow::BuildToolControlList() {
    // Cleared first so that the list can be built again. Names the skin lacks are skipped, so the
    // list may be shorter than kToolNames but holds no null; the loops over it rely on that.
    m_vecToolControls.clear();
    if (!Find("horVideoWindow")) return;
    for (const char* name : kToolNames)
        if (CControlUI* c = Find(name)) m_vecToolControls.push_back(c);
}

// Runs the set-up in one pass: tool list, video control, tool defaults, then sizes. If one of the
// three required controls is missing it stops before the video control is created, which is why
// the other methods test m_pVideoCtrl for null.
void CVideoDisplayWindow::OnWindowInit() {
    BuildToolControlList();
    m_pVideoHor = Find("VideoHor");
    m_pVideoContainer = Find("VideoShowContainer");
    if (!m_pVideoHor || !m_pVideoContainer || !Find("RecordingVideoInfo")) {
        LOG_ERROR("Video_Display.xml lacks VideoHor, VideoShowContainer or RecordingVideoInfo");
        return;
    }
    // The disabled state is also a signal: OnLiveFrame takes a disabled save button to mean that
    // the idle layout still has to be brought back.
    Enable("SaveImageBtn", false);
    // The test keeps a second run of the set-up from adding another video control. The messages
    // registered here come back to this window and are sorted out in HandleCustomMessage.
    if (!m_pVideoCtrl) {
        m_pVideoCtrl = new CPreviewVideoControl(m_hWnd);
        static_cast<CContainerUI*>(m_pVideoContainer)->Add(m_pVideoCtrl);
        m_pVideoCtrl->SetVisible(true);
        m_pVideoCtrl->SetFinishMessage(WM_VIDEO_LIVE_FINISH);
        m_pVideoCtrl->SetNoticeMessage(WM_VIDEO_LIVE_NOTICE);
        m_pVideoCtrl->SetFrameMessage(WM_VIDEO_LIVE_FRAME, 0);
        m_pVideoCtrl->SetRecordProgressMessage(WM_VIDEO_RECORD_PROGRESS);
    }
    m_pExposureSlider = Find("video_exposure_slider");
    // Kept here and shown on the slider for now; the video control gets the value in
    // OnPreviewOpened.
    m_nExposure = kAutoExposure;
    SetSliderValue(m_pExposureSlider, m_nExposure);
    Select("video_automatic", true);

    m_pLineWidthSlider = Find("Line_width_slider");
    // The limits are set before the value goes in further down, so the starting pen width of 5
    // falls inside the range 1 to 100.
    if (auto* s = dynamic_cast<CProgressUI*>(m_pLineWidthSlider)) {
        s->SetMaxValue(100);
        s->SetMinValue(1);
    }
    // The members, the combo image and the video control's drawing parameters have to agree from
    // the start: tool 0, line type 4 and the current width and colour. Change one and the others
    // must follow.
    m_nTool = 0;
    m_nLineType = 4;
    SetSliderValue(m_pLineWidthSlider, m_nPenWidth);
    if (auto* combo = dynamic_cast<CComboUI*>(Find("Video_DrawLineType")))
        combo->SetNormalImage(LineTypeImage(4).c_str());
    m_pVideoCtrl->SetDrawParams(0, 4, m_dwColour, static_cast<std::uint8_t>(m_nPenWidth));

    for (CControlUI* c : m_vecToolControls)
        if (auto* o = dynamic_cast<COptionUI*>(c); o && std::string(o->GetGroup()) == "group_operation")
            o->Selected(false, false);
    Enable("StartRecording", false);
    // Left unselected while the tools are off; OnPreviewOpened selects it when it enables them.
    Select("Normal_Btn", false);
    for (CControlUI* c : m_vecToolControls) c->SetEnabled(false);
    if (CPublicData::GetOsName() != "Windows XP")
        if (auto* anim = dynamic_cast<CAnimLayoutUI*>(Find("AnimLayoutBk"))) anim->StartEffect(45);
    Select("Color1", true);
    FillFontList();

    // The recording size follows the shape of the preview, not its exact size. A preview of 2592
    // by 1944 is 4 x 648 by 3 x 648, so it records at 1600 by 1200; other shapes record at 1920 by
    // 1080. Just the button of the current shape is shown.
    if (IsAspect4To3(g_nVideoPreviewWidth, g_nVideoPreviewHeight)) {
        g_nVideoFrameWidth = 1600;
        g_nVideoFrameHeight = 1200;
        Show("conBtn4to3", true);
        Show("conBtn16to9", false);
    } else {
        g_nVideoFrameWidth = 1920;
        g_nVideoFrameHeight = 1080;
        Show("conBtn4to3", false);
        Show("conBtn16to9", true);
    }
    // Two ints of up to 11 characters each, the separator and the terminator fit well within 48
    // bytes.
    char size[48];
    std::snprintf(size, sizeof size, "%d × %d", g_nVideoFrameWidth, g_nVideoFrameHeight);
    if (CControlUI* c = Find("labRecordResolution")) c->SetText(size);
}

// ---- Messages ------------------------------------------------------------------------

LRESULT CVideoDisplayWindow::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    // Swallowed before the base class sees them, so no control in the window gets a double click
    // or a right button press.
    if (uMsg == WM_LBUTTONDBLCLK || uMsg == WM_RBUTTONDOWN) return 0;
    // After its own three timers the message still goes on to the base class, so timers with other
    // ids are not lost.
    if (uMsg == WM_TIMER) {
        if (wParam == kFreezePollTimer && m_pVideoCtrl) m_pVideoCtrl->PollTimer();
        if (wParam == kPresenterFocusTimer) OnFocusTimer();
        if (wParam == kCurveSampleTimer) SampleCurve();
    }
    return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

LRESULT CVideoDisplayWindow::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    // Handled is assumed for the cases below; the end of the function takes it back for other
    // messages so that the base class goes on with them.
    bHandled = TRUE;
    switch (uMsg) {
        // The sender passes on a char array made with new[]. Its text is not used, but it has to
        // be released here or it would leak.
        case WM_VIDEO_RECORD_INFO:
            delete[] reinterpret_cast<char*>(wParam);
            return 0;
        case WM_VIDEO_PREVIEW_OPENED:
            OnPreviewOpened();
            return 0;
        case WM_VIDEO_LIVE_FINISH:
            OnLiveFinished();
            return 0;
        case WM_VIDEO_LIVE_NOTICE:
            OnNotice(wParam);
            return 0;
        case WM_VIDEO_LIVE_FRAME:
            OnLiveFrame(reinterpret_cast<VidrelRecord*>(wParam));
            return 0;
        case WM_VIDEO_RECORD_PROGRESS:
            OnRecordProgress(reinterpret_cast<VidrelRecord*>(wParam));
            return 0;
        case WM_ASPECT_CHOSEN:
            OnAspectChosen(wParam);
            return 0;
        case WM_VIDEO_CONTROL_CLICK:
            OnDrawingState(wParam);
            return 0;
        case WM_SHOW_WAIT_DIALOG:
            ShowWaitPopup();
            return 0;
        case WM_HIDE_WAIT_DIALOG:
            HideWaitPopup();
            return 0;
        case WM_CLOSE_SCAN_WINDOW:
            Close(1);
            return 0;
        default:
            break;
    }
    (void)lParam;
    bHandled = FALSE;
    return 0;
}

// Reuses the window that HideWaitPopup left hidden and creates one when there is none. Text and
// position are set on each showing, since the reason for waiting and the video area may have
// changed.
void CVideoDisplayWindow::ShowWaitPopup() {
    if (m_pWaitDialog && m_pWaitDialog->GetHWND()) {
        ::ShowWindow(m_pWaitDialog->GetHWND(), SW_SHOW);
        ::SetFocus(m_pWaitDialog->GetHWND());
    } else {
        m_pWaitDialog = new CWaitDialog("WaitDialog.xml");
        m_pWaitDialog->Create(m_hWnd, "pWaitDialog", WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW);
        m_pWaitDialog->CenterWindow();
        m_pWaitDialog->SetBackgroundColor(0xFF000001);
    }
    // StopRecording fills m_strFinishingPath before it posts the request to show this window, so
    // the saving text is chosen in that case and the connecting text otherwise.
    if (CControlUI* text = m_pWaitDialog->GetPaintManager().FindControl("WaitText"))
        text->SetText(IsFinishingRecording() ? "正在保存录像，请稍候..." : "设备连接中，请稍候...");
    if (m_pVideoHor) {
        // Over the video area, as wide as it, centred down it.
        RECT area = m_pVideoHor->GetPos();
        // GetPos is relative to the client area, while a popup is placed in screen coordinates, so
        // both corners are converted.
        POINT tl{area.left, area.top}, br{area.right, area.bottom};
        ::ClientToScreen(m_hWnd, &tl);
        ::ClientToScreen(m_hWnd, &br);
        RECT self{};
        ::GetWindowRect(m_pWaitDialog->GetHWND(), &self);
        const int areaH = br.y - tl.y;
        // A popup taller than the video area is cut to its height. With an area 900 high and a
        // popup 200 high, the top lies (900 - 200) / 2 = 350 below the area's top; if the popup
        // was cut, the offset is 0.
        const int h = std::min(static_cast<int>(self.bottom - self.top), areaH);
        ::SetWindowPos(m_pWaitDialog->GetHWND(), HWND_TOP, tl.x, tl.y + (areaH - h) / 2, br.x - tl.x, h,
                       SWP_SHOWWINDOW);
    }
    m_PaintManager.Invalidate();
}

// The object is kept for the next showing; CloseWaitPopup is what destroys it.
void CVideoDisplayWindow::HideWaitPopup() {
    if (m_pWaitDialog && m_pWaitDialog->GetHWND()) ::ShowWindow(m_pWaitDialog->GetHWND(), SW_HIDE);
}

// SendMessage returns after the close has been handled, so the object is deleted after that.
// Clearing the pointer makes a second call harmless and lets ShowWaitPopup create a new window.
void CVideoDisplayWindow::CloseWaitPopup() {
    if (!m_pWaitDialog) return;
    if (m_pWaitDialog->GetHWND()) m_pWaitDialog->SendMessage(WM_CLOSE);
    delete m_pWaitDialog;
    m_pWaitDialog = nullptr;
}

// Arms the one-time work of OnLiveFrame and, unless a recording runs, turns on the tools that the
// set-up or ResetForReopen turned off.
void CVideoDisplayWindow::OnPreviewOpened() {
    m_bFirstFrame = 1;
    if (g_bVideoRecording == 0) {
        for (CControlUI* c : m_vecToolControls) c->SetEnabled(true);
        Select("Normal_Btn", true);
        SetSliderValue(m_pExposureSlider, m_nExposure);
        // The eraser is offered only while there are marks.
        if (m_pVideoCtrl && m_pVideoCtrl->GetGrabber()->GetDrawingState() == 0) Enable("optEraser", false);
    }
    // Sent on each opening, also during a recording, so the device gets the exposure kept in this
    // window.
    if (m_pVideoCtrl) m_pVideoCtrl->SetExposure(m_nExposure);
}

void CVideoDisplayWindow::OnLiveFrame(VidrelRecord* record) {
    // Done once for each opening. Hiding the wait window is posted, not called, so that a request
    // to show it that is still in the queue is handled first; otherwise the window could appear
    // after the picture and stay.
    if (m_bFirstFrame) {
        ::PostMessage(m_hWnd, WM_HIDE_WAIT_DIALOG, 0, 0);
        m_bFirstFrame = 0;
        // Zero means the version was read. The rfind call is a prefix test: FXQ1 passes, AFXQ does
        // not. Focusing starts here just for such firmware and when the skin shows the autofocus
        // button.
        if (ReadFwVersion(m_strFirmware) == 0) {
            LOG_INFO("FW Version:%s", m_strFirmware.c_str());
            if (m_strFirmware.rfind("FXQ", 0) == 0 && IsShown("BtnAutoFocus")) {
                ShowFocusPopup();
                SetDeviceFocusMode(2, 0);
            }
        } else {
            // With an empty version the prefix test in OnFocusTimer fails too, so no focus state
            // is asked for.
            m_strFirmware.clear();
            LOG_ERROR("Can Not Read FW Version From Device");
        }
    }
    // The disabled save button makes this run on the first suitable frame and not on each one.
    // While a recording runs or its file is being finished, the block is skipped so that it does
    // not enable the buttons too early.
    if (CControlUI* save = Find("SaveImageBtn");
        save && !save->IsEnabled() && g_bVideoRecording == 0 && !IsFinishingRecording()) {
        save->SetEnabled(true);
        Show("StartRecording", true);
        Enable("StartRecording", true);
        Enable("Freeze", true);
        Show("Freeze", true);
        Show("StartRecordingLabel", true);
        Show("RecordingVideoInfo", true);
        if (CControlUI* info = Find("RecordingVideoInfo")) info->SetText(kPresenterIdleInfo);
    }
    // The record is handed on last and for every frame, whatever happened to the buttons above.
    if (m_pVideoCtrl) m_pVideoCtrl->HandleFrameEvent(record);
}

void CVideoDisplayWindow::OnLiveFinished() {
    // StopRecording has to come before the path is cleared: it moves the path to
    // m_strFinishingPath, so the file can still reach the list after the camera has stopped.
    if (m_pVideoCtrl && m_pVideoCtrl->GetState() >= kVideoRecording) StopRecording();
    m_strRecordingPath.clear();
    if (m_pVideoCtrl) {
        m_pVideoCtrl->StopPreview();
        m_pVideoCtrl->SetState(kVideoCreated);
        m_pVideoCtrl->Invalidate();
    }
    ResetForReopen();
    g_bVideoRecording = 0;
}

// The tools off until the camera is open again.
void CVideoDisplayWindow::ResetForReopen() {
    // The tool list also holds plain buttons and sliders; the cast and the group name pick out the
    // drawing options.
    for (CControlUI* c : m_vecToolControls)
        if (auto* o = dynamic_cast<COptionUI*>(c); o && std::string(o->GetGroup()) == "group_operation")
            o->Selected(false, false);
    // TempSign and Freeze are reset by name, whatever group the skin puts them in.
    Select("TempSign", false);
    if (auto* freeze = dynamic_cast<COptionUI*>(Find("Freeze"))) {
        freeze->Selected(false, false);
        freeze->SetVisible(true);
    }
    for (CControlUI* c : m_vecToolControls) c->SetEnabled(false);
}

void CVideoDisplayWindow::OnNotice(WPARAM wParam) {
    // Answered before the returns below, so that each kind of notice gets its answer.
    if (m_pVideoCtrl) m_pVideoCtrl->AnswerNotice(0, 0);
    if (wParam == VIDREL_NOTICE_RECORD_FAILED) {
        // The recording ended by itself: back to the preview; the file follows when finished.
        if (g_bVideoRecording) StopRecording();
        return;
    }
    // The finished notice can come twice, once from the grabber and once posted by StopRecording.
    // The first one empties the path, so the second ends here and the file enters the list once.
    if (wParam != VIDREL_NOTICE_RECORD_FINISHED || m_strFinishingPath.empty()) return;
    if (m_pVideoCtrl && m_pVideoCtrl->IsFinishingRecord()) return;  // another one is still being finished
    const std::string path = m_strFinishingPath;
    // Emptied before the file is handed over, so IsFinishingRecording is already false while the
    // rest of this method runs.
    m_strFinishingPath.clear();
    HideWaitPopup();
    HandOverRecording(path);
    // Set by OnCloseClick when the user left while the file was being finished. The close put off
    // there happens now, and the buttons need no restoring.
    if (m_bCloseWhenFinished) {
        CloseWaitPopup();
        ::PostMessage(m_hWnd, WM_CLOSE, 0, 0);
        return;
    }
    // If the preview has ended in the meantime, the buttons stay off and OnLiveFrame brings them
    // back with the next picture.
    if (m_pVideoCtrl && m_pVideoCtrl->GetState() >= kVideoPreviewing) {
        Enable("SaveImageBtn", true);
        Enable("StartRecording", true);
    }
}

// Reading the media information doubles as a check: a file for which it fails is not put in the
// list.
void CVideoDisplayWindow::HandOverRecording(const std::string& path) {
    if (!path.empty() && m_pVideoCtrl && m_pVideoCtrl->GetMediaInfo(path)) AddFileToMainList(path);
}

// ---- Recording -----------------------------------------------------------------------

void CVideoDisplayWindow::StartRecording() {
    if (!m_pVideoCtrl) return;
    const int state = m_pVideoCtrl->GetState();
    // Relies on the order of the states: recording can start from kVideoOpening up to, but not
    // including, kVideoRecording. It also waits for the previous file, because m_strFinishingPath
    // has room for one path.
    if (state >= kVideoRecording || state < kVideoOpening || IsFinishingRecording()) return;
    m_pVideoCtrl->SetExposure(m_nExposure);
    m_strRecordingPath =
        PresenterFilePath(WorkingFolders.m_strScanStorageDir, TranslateText("video_"), LocalNow(), ".mp4");
    const int result = m_pVideoCtrl->StartRecord(m_strRecordingPath, 1);
    if (result != 0) {
        // Nothing records: the preview layout stays, and the user is told.
        LOG_ERROR("the recording %s could not start (%d)", m_strRecordingPath.c_str(), result);
        // An empty path tells StopRecording that there is no file to finish.
        m_strRecordingPath.clear();
        g_bVideoRecording = 0;
        ShowMessageDialog(m_hWnd, "录像启动失败！", "", MSG_ICON_INFO, 0, 0);
        return;
    }
    // OnPreviewOpened and OnLiveFrame read this flag and leave the buttons alone while it is set.
    g_bVideoRecording = 1;
    Show("StartRecording", false);
    Show("StopRecording", true);
    Show("StartRecordingLabel", false);
    Show("RecordingLabel", true);
    Show("StopRecordingLabel", false);
    // Choosing an aspect stops and restarts the preview, so it is locked until the recording has
    // ended.
    Enable("conBtn4to3", false);
    Enable("conBtn16to9", false);
    Enable("Freeze", false);
}

void CVideoDisplayWindow::ShowPreviewLayout() {
    Enable("StartRecording", true);
    Show("StartRecording", true);
    Show("StopRecording", false);
    Enable("Freeze", true);
    Show("StartRecordingLabel", false);
    Show("RecordingLabel", false);
    Show("StopRecordingLabel", true);
    Enable("conBtn4to3", true);
    Enable("conBtn16to9", true);
}

void CVideoDisplayWindow::StopRecording() {
    if (m_pVideoCtrl) m_pVideoCtrl->StopRecord();
    // Enables the start button, so it has to run before the lines below that disable it again
    // while the file is being finished.
    ShowPreviewLayout();
    g_bVideoRecording = 0;
    if (m_strRecordingPath.empty()) return;
    // The file is finished on the grabber's thread under the wait cover; it
    // reaches the list when whole (the grabber's notice).
    m_strFinishingPath = m_strRecordingPath;
    // Moving the path from one member to the other turns IsFinishingRecording on, which blocks a
    // new recording until OnNotice has handed this one over.
    m_strRecordingPath.clear();
    Enable("SaveImageBtn", false);
    Enable("StartRecording", false);
    ::PostMessage(m_hWnd, WM_SHOW_WAIT_DIALOG, 0, 0);
    // OnNotice ignores a finished notice while m_strFinishingPath is empty, so one that came too
    // soon is repeated here; without it the wait window would stay. The queue keeps the order, so
    // the window is shown first and then hidden.
    if (m_pVideoCtrl && !m_pVideoCtrl->IsFinishingRecord()) {
        // Already finished (or nothing to finish): the notice may have come first.
        ::PostMessage(m_hWnd, WM_VIDEO_LIVE_NOTICE, VIDREL_NOTICE_RECORD_FINISHED, 0);
    }
}

void CVideoDisplayWindow::OnRecordProgress(VidrelRecord* record) {
    if (record) {
        const std::string text = PresenterTimeText(record->value) + PresenterSizeText(record->bytes);
        if (CControlUI* info = Find("RecordingVideoInfo")) info->SetText(text.c_str());
    }
    // Given back to the video control after the time and size have been read from it, and also
    // when there was no label to show them.
    if (m_pVideoCtrl) m_pVideoCtrl->FreeEventRecord(record);
}

// endHandling becomes true in one case: the picture is unfrozen when no preview is open. Then
// there is nothing to continue and the buttons stay disabled.
void CVideoDisplayWindow::OnFreeze(bool selected, bool& endHandling) {
    endHandling = false;
    if (!m_pVideoCtrl) return;
    if (selected) {
        m_pVideoCtrl->PauseRecord();
        // The timer, five times a second, is started just when the control has really reached the
        // frozen state, and ended below when it has really left it.
        if (m_pVideoCtrl->GetState() == kVideoFrozen) SetTimer(m_hWnd, kFreezePollTimer, 200, nullptr);
        for (LPCTSTR n : {"StartRecording", "StopRecording", "BtnAutoFocus"}) Enable(n, false);
        return;
    }
    if (m_pVideoCtrl->GetState() < kVideoOpening) {
        endHandling = true;
        return;
    }
    m_pVideoCtrl->ContinueRecord();
    if (m_pVideoCtrl->GetState() != kVideoFrozen) KillTimer(m_hWnd, kFreezePollTimer);
    for (LPCTSTR n : {"StartRecording", "StopRecording", "BtnAutoFocus"}) Enable(n, true);
}

// ---- Snapshot ---------------------------------------------------------------------------

void CVideoDisplayWindow::TakeSnapshot() {
    if (!m_pVideoCtrl || m_pVideoCtrl->GetState() < kVideoOpening) return;
    const std::string path =
        PresenterFilePath(WorkingFolders.m_strScanStorageDir, TranslateText("image_"), LocalNow(), ".jpg");
    const bool saved = m_pVideoCtrl->SaveSnapshot(path) == 0;
    if (saved) {
        m_strLastSnapshot = path;
        AddFileToMainList(path);
    } else {
        LOG_ERROR("the snapshot %s was not written", path.c_str());
    }
    // Kept in a member and set before the modal tip, so GetLastTipText can give it during and
    // after the showing.
    m_strLastTip = saved ? "截图已保存。" : "截图未能保存。";
    // The tip can live on the stack because ShowModal returns once its window has closed.
    CTipWindow tip("TipWindow.xml");
    tip.Create(m_hWnd, "TipWindow", WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW);
    if (CControlUI* text = tip.GetPaintManager().FindControl("TipText")) text->SetText(m_strLastTip.c_str());
    if (CControlUI* icon = tip.GetPaintManager().FindControl("TipIcon"); icon && !saved)
        icon->SetBkImage("../icon_msg_Info.png");
    tip.CenterWindow();
    tip.ShowModal();
}

// ---- Aspect -------------------------------------------------------------------------------

void CVideoDisplayWindow::OpenAspectPopup(CControlUI* button) {
    // A pointer that is set means a popup is open, and further clicks are ignored until
    // OnAspectChosen clears it.
    if (m_pAspectPopup || !button) return;
    if (auto* c = dynamic_cast<CContainerUI*>(button)) {
        if (CControlUI* sel = m_PaintManager.FindSubControlByName(c, "labSelect")) sel->SetVisible(true);
        if (CControlUI* unsel = m_PaintManager.FindSubControlByName(c, "labUnselect")) unsel->SetVisible(false);
    }
    m_pAspectPopup = new CSkinFrame(m_hWnd, button, "videoStyleWithResoluation.xml", kFrameAspectResolution);
}

void CVideoDisplayWindow::OnAspectChosen(WPARAM choice) {
    // Cleared before the early return below, so that a choice that changes nothing still lets the
    // popup open again.
    m_pAspectPopup = nullptr;
    // Both buttons are reset, since the message does not say which of them opened the popup.
    for (LPCTSTR name : {"conBtn4to3", "conBtn16to9"})
        if (auto* c = dynamic_cast<CContainerUI*>(Find(name))) {
            if (CControlUI* sel = m_PaintManager.FindSubControlByName(c, "labSelect")) sel->SetVisible(false);
            if (CControlUI* unsel = m_PaintManager.FindSubControlByName(c, "labUnselect")) unsel->SetVisible(true);
        }
    int previewW = 0, previewH = 0, recordW = 0, recordH = 0;
    LPCTSTR shown = nullptr;
    LPCTSTR hidden = nullptr;
    // Choice 1 is 4:3 and choice 2 is 16:9. The width alone tells whether it is already in use:
    // choice 2 with a preview 1920 wide returns with the picture still running, as does any other
    // value.
    if (choice == 1 && g_nVideoPreviewWidth != 2592) {
        previewW = 2592, previewH = 1944, recordW = 1600, recordH = 1200;
        shown = "conBtn4to3", hidden = "conBtn16to9";
    } else if (choice == 2 && g_nVideoPreviewWidth != 1920) {
        previewW = 1920, previewH = 1080, recordW = 1920, recordH = 1080;
        shown = "conBtn16to9", hidden = "conBtn4to3";
    } else {
        return;
    }
    ::PostMessage(m_hWnd, WM_SHOW_WAIT_DIALOG, 0, 0);
    // The order is stop, change the shared sizes, start again, so no preview runs while they
    // change.
    if (m_pVideoCtrl) m_pVideoCtrl->StopPreview();
    g_nVideoPreviewWidth = previewW;
    g_nVideoPreviewHeight = previewH;
    g_nVideoFrameWidth = recordW;
    g_nVideoFrameHeight = recordH;
    char size[48];
    std::snprintf(size, sizeof size, "%d × %d", recordW, recordH);
    if (CControlUI* c = Find("labRecordResolution")) c->SetText(size);
    if (!IsShown(shown)) {
        Show(shown, true);
        Show(hidden, false);
    }
    // Has to come before StartPreview, or it could undo what OnPreviewOpened enables. It also
    // disables the save button, which makes OnLiveFrame restore the idle layout.
    ResetForReopen();
    m_bFirstFrame = 1;
    if (m_pVideoCtrl) m_pVideoCtrl->StartPreview();
}

// ---- Focus ----------------------------------------------------------------------------------

void CVideoDisplayWindow::ShowFocusPopup() {
    // Removes an earlier popup first, so there is one at a time and the pointer is not
    // overwritten.
    CloseFocusPopup(10);
    m_pFocusPopup = new CFocusChange("FocusChange.xml");
    m_pFocusPopup->Create(m_hWnd, "", WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW);
    if (m_pVideoCtrl) {
        const RECT rc = m_pVideoCtrl->GetPos();
        POINT tl{rc.left, rc.top};
        ::ClientToScreen(m_hWnd, &tl);
        RECT self{};
        ::GetWindowRect(m_pFocusPopup->GetHWND(), &self);
        // Half of the spare room goes on each side: over a picture 1000 wide, a popup 200 wide
        // starts 400 in from the left.
        const int w = self.right - self.left, h = self.bottom - self.top;
        ::SetWindowPos(m_pFocusPopup->GetHWND(), nullptr, tl.x + (rc.right - rc.left - w) / 2,
                       tl.y + (rc.bottom - rc.top - h) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    ::ShowWindow(m_pFocusPopup->GetHWND(), SW_SHOW);
    // Twice a second OnFocusTimer asks the device whether it is done and closes the popup.
    SetTimer(m_hWnd, kPresenterFocusTimer, 500, nullptr);
}

// The ring is stopped and the window closed before the pause, and the object is deleted after it.
// The pause blocks the calling thread; zero or less skips it.
void CVideoDisplayWindow::CloseFocusPopup(int pauseMs) {
    if (!m_pFocusPopup) return;
    m_pFocusPopup->StopRing();
    if (m_pFocusPopup->GetHWND()) m_pFocusPopup->SendMessage(WM_CLOSE);
    if (pauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    delete m_pFocusPopup;
    m_pFocusPopup = nullptr;
}

void CVideoDisplayWindow::OnFocusTimer() {
    if (m_strFirmware.rfind("FXQ", 0) != 0) return;
    GetDeviceFocusInfo(&m_nFocusType, &m_nFocusPosition, &m_nFocusState);
    // State 1 ends the waiting; with other values the timer keeps asking. It is stopped before the
    // popup is closed.
    if (m_nFocusState == 1) {
        KillTimer(m_hWnd, kPresenterFocusTimer);
        CloseFocusPopup(150);
    }
}

// ---- Closing ----------------------------------------------------------------------------------

void CVideoDisplayWindow::ResetRecordControls() {
    // Leaves the enabled state of the start button alone, so one that StopRecording has disabled
    // stays so while the file is being finished.
    Show("StartRecording", true);
    Show("StopRecordingLabel", true);
    Show("StopRecording", false);
    Show("StartRecordingLabel", false);
    Show("RecordingLabel", false);
    Enable("Freeze", true);
    if (CControlUI* info = Find("RecordingVideoInfo")) info->SetText(kPresenterIdleInfo);
}

void CVideoDisplayWindow::OnCloseClick() {
    if (m_pVideoCtrl && m_pVideoCtrl->GetState() >= kVideoRecording) {
        const int answer = ShowMessageDialog(m_hWnd, "当前正在录像，是否保存录像文件并立即返回？", "", 1, 1, 0);
        // Any answer but 1 leaves the window open and the recording running.
        if (answer != 1) return;
        Show("StartRecording", true);
        Show("StopRecording", false);
        // Comes before the preview is stopped so that the path is already marked as being
        // finished; the test further down depends on it.
        StopRecording();
        m_pVideoCtrl->StopPreview();
        g_bVideoRecording = 0;
    }
    ResetRecordControls();
    // A recording still being finished is waited for under the cover (the
    // window keeps running): its file is handed over whole, then it closes.
    if (IsFinishingRecording()) {
        m_bCloseWhenFinished = true;
        ShowWaitPopup();
        return;
    }
    CloseWaitPopup();
    ::PostMessage(m_hWnd, WM_CLOSE, 0, 0);
}
