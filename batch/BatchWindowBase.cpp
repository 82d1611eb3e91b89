/*
 * Shared behaviour of the batch windows: stepping through a preview list, showing progress and
 * running file work on one worker thread. StartFileRun wraps a per-file operation into a body for
 * StartWorker; the thread stores the failed paths, clears m_bWorkerRunning and is then noticed by
 * a posted message or by the poll timer. Both lead to OnWorkerEnded, which joins the thread, lets
 * the derived window finish and closes. StopWorker is the one place that waits for the thread and
 * releases its handle, so closing and destruction go through it too.
 */
#include "batch/BatchWindowBase.h"

#include "batch/BatchCutJobs.h"
#include "batch/DlgAuxProcessSave.h"
#include "canvas/ImageControlEx2.h"
#include "core/JpegResolution.h"
#include "core/LogWriter.h"
#include "core/QueueWork.h"
#include "core/SavedEdits.h"
#include "core/ui/MsgDialog.h"
#include "core/ui/TranslateText.h"
#include "platform/win/WinSync.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <filesystem>

namespace {

// Output is cut to 63 characters; two ints with a short separator stay well below that.
std::string Format(const char* format, int a, int b) {
    char text[64];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

}  // namespace

void PreviewPosition::SetCount(int count) {
    m_nCount = std::max(0, count);
    m_nIndex = 0;
}

// Wraps around: with 5 pictures, index 0 steps back to 4. An empty list leaves the index alone.
void PreviewPosition::Previous() {
    if (m_nCount <= 0) return;
    m_nIndex = m_nIndex == 0 ? m_nCount - 1 : m_nIndex - 1;
}

void PreviewPosition::Next() {
    if (m_nCount <= 0) return;
    m_nIndex = (m_nIndex + 1) % m_nCount;
}

void PreviewPosition::Last() { m_nIndex = std::max(0, m_nCount - 1); }

// Takes a 1-based number and stores it 0-based. With 5 pictures, "12" returns 5, sets clamped and
// leaves index 4; "0" or text without a number gives 1. With no pictures the result is 1 and the
// index 0.
int PreviewPosition::Type(const std::string& text, bool* clamped) {
    const int typed = LeadingNumber(text);
    const int number = m_nCount <= 0 ? 1 : std::clamp(typed, 1, m_nCount);
    if (clamped) *clamped = number != typed;
    m_nIndex = m_nCount <= 0 ? 0 : number - 1;
    return number;
}

// Reads leading spaces, one sign and digits, and ignores the rest: " 12ab" gives 12, while "" and
// "abc" give 0. Values outside the int range saturate instead of wrapping.
int LeadingNumber(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + (text[i] - '0');
        // Holding the value at one past INT_MAX keeps a long digit string from overflowing the
        // long long, yet still marks it as too large for the return below.
        if (value > INT_MAX) value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) return value > INT_MAX ? INT_MIN : static_cast<int>(-value);
    return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

CBatchWindowBase::CBatchWindowBase(LPCTSTR skinFile, IBatchFileHost* host)
    : CDuiWindowBase(skinFile), CControlsByName(m_pm), m_pHost(host) {}

// The worker's lambda writes to members of this object, so the thread must have ended before they
// are destroyed.
CBatchWindowBase::~CBatchWindowBase() { StopWorker(); }

LPCTSTR CBatchWindowBase::GetWindowClassName() const { return "UISkinPickerDialog"; }

// Takes ownership of the preview in either case: the panel gets it as a child, or it is deleted
// here when the skin has no container of that name. The caller must not use its pointer after a
// failure; m_pPreview is null then, and the other preview methods check for that.
void CBatchWindowBase::AddPreview(ImageControlEx2* preview) {
    m_pPreview = preview;
    m_pImagePanel = static_cast<CContainerUI*>(m_pm.FindControl("imgpanel"));
    if (!m_pImagePanel || !m_pImagePanel->GetInterface("Container")) {
        delete preview;
        m_pPreview = nullptr;
        m_pImagePanel = nullptr;
        FindSkinControl(m_pm, "imgpanel");  // logs the skin fault
        return;
    }
    m_pImagePanel->Add(preview);
    // A floating child is placed by its own position and not by the container's layout, so
    // FitPreview can centre it with SetPos.
    preview->SetAttribute("float", "true");
    preview->SetAttribute("pos", "20,0,0,0");
}

RECT CBatchWindowBase::PanelRect() const { return m_pImagePanel ? m_pImagePanel->GetPos() : RECT{}; }

// Centres the picture in the panel, shrinking it to fit but never enlarging it. A view of 800x400
// in a 400x300 panel scales by min(0.5, 0.75) = 0.5 to 400x200, 50 pixels below the panel's top. A
// view without a size collapses to an empty rectangle in the middle.
void CBatchWindowBase::FitPreview() {
    if (!m_pPreview || m_pPreview->GetImageFile().empty()) return;
    const RECT panel = PanelRect();
    const int pw = panel.right - panel.left;
    const int ph = panel.bottom - panel.top;
    const int w = m_pPreview->GetViewImageWidth();
    const int h = m_pPreview->GetViewImageHeight();
    int width = 0;
    int height = 0;
    if (w > 0 && h > 0) {
        width = w;
        height = h;
        if (w > pw || h > ph) {
            const float s = std::min(static_cast<float>(pw) / static_cast<float>(w),
                                     static_cast<float>(ph) / static_cast<float>(h));
            width = static_cast<int>(static_cast<float>(w) * s);
            height = static_cast<int>(static_cast<float>(h) * s);
        }
    }
    const int left = panel.left + static_cast<int>((pw - width) * 0.5);
    const int top = panel.top + static_cast<int>((ph - height) * 0.5);
    m_pPreview->SetPos(RECT{left, top, left + width, top + height});
    m_pPreview->Invalidate();
}

// Returns true when the notification belonged to the navigation controls, which are recognised by
// m_strNavPrefix plus a fixed part. An empty prefix turns navigation off; otherwise it would match
// every control name.
bool CBatchWindowBase::HandleNavigation(TNotifyUI& msg) {
    if (!msg.pSender || m_strNavPrefix.empty()) return false;
    const std::string& name = msg.pSender->GetName();
    if (name.compare(0, m_strNavPrefix.size(), m_strNavPrefix) != 0) return false;
    const std::string part = name.substr(m_strNavPrefix.size());
    if (msg.sType == DUI_MSGTYPE_KILLFOCUS && part == "Picid") {
        bool clamped = false;
        const int number = m_position.Type(msg.pSender->GetText(), &clamped);
        if (clamped) msg.pSender->SetText(std::to_string(number).c_str());
        // True tells the derived window that the number was typed; the buttons pass false.
        if (m_position.Count() > 0) OnPositionChanged(true);
        WritePosition();
        return true;
    }
    if (msg.sType != DUI_MSGTYPE_CLICK) return false;
    if (part == "First")
        m_position.First();
    else if (part == "Preview")
        m_position.Previous();
    else if (part == "Nextview")
        m_position.Next();
    else if (part == "Last")
        m_position.Last();
    else
        return false;
    // With no pictures the click still counts as handled, but no position change is announced.
    if (m_position.Count() <= 0) return true;
    WritePosition();
    OnPositionChanged(false);
    return true;
}

// Shows the 0-based index as a 1-based number. For an empty list the edit box shows 1 while the
// info text gets 0 of 0.
void CBatchWindowBase::WritePosition() {
    const int number = m_position.Count() > 0 ? m_position.Index() + 1 : 0;
    if (CControlUI* picid = Control((m_strNavPrefix + "Picid").c_str()))
        picid->SetText(std::to_string(std::max(number, 1)).c_str());
    if (CControlUI* info = Control("txt_info"))
        info->SetText(FillNumbers(TranslateText("（%d/%d）"), {number, m_position.Count()}).c_str());
}

// Entries may be null when the skin lacks a control; EnableControls skips those.
std::vector<CControlUI*> CBatchWindowBase::NavigationControls() {
    std::vector<CControlUI*> controls;
    for (const char* part : {"First", "Preview", "Nextview", "Last", "Picid"})
        controls.push_back(Control((m_strNavPrefix + part).c_str()));
    controls.push_back(Control("txt_info"));
    return controls;
}

void CBatchWindowBase::ShowProgress(int done, int total) {
    if (auto* bar = static_cast<CProgressUI*>(m_pm.FindControl("MProgressCtrl"))) {
        if (bar->GetInterface("Progress")) {
            // A maximum of at least 1 keeps the bar's range valid when total is 0.
            bar->SetMaxValue(std::max(total, 1));
            bar->SetValue(done);
        }
    }
    if (CControlUI* text = Control("MProgress")) text->SetText(Format("%d / %d", done, total).c_str());
}

void CBatchWindowBase::ShowNothingChecked() {
    if (CControlUI* status = Control("Status")) {
        status->SetVisible(true);
        if (auto* label = static_cast<CLabelUI*>(status->GetInterface("Label"))) label->SetTextColor(kStatusRed);
        status->SetText(kNothingCheckedText);
    }
}

void CBatchWindowBase::ShowProgressControls(bool show) {
    for (LPCTSTR name : {"MProgress", "Status", "MProgressCtrl"})
        if (CControlUI* c = Control(name)) c->SetVisible(show);
}

void CBatchWindowBase::EnableControls(const std::vector<CControlUI*>& controls, bool enable) {
    for (CControlUI* c : controls)
        if (c) c->SetEnabled(enable);
}

std::vector<CheckedFile> CBatchWindowBase::CheckedJpegs() {
    return m_pHost ? m_pHost->GetCheckedItems(false) : std::vector<CheckedFile>{};
}

// An empty result means the status line already tells the user, so the caller only has to return.
std::vector<CheckedFile> CBatchWindowBase::CheckedJpegsForRun() {
    std::vector<CheckedFile> files = CheckedJpegs();
    if (files.empty()) ShowNothingChecked();
    return files;
}

void CBatchWindowBase::SetCloseAndProgress(bool idle) {
    EnableControl("closebtn", idle);
    ShowProgressControls(!idle);
}

void CBatchWindowBase::LoadPreviewList() {
    m_previewList.clear();
    for (const CheckedFile& f : CheckedJpegs()) m_previewList.push_back(f.path);
    m_position.SetCount(static_cast<int>(m_previewList.size()));
    WritePosition();
}

// Null for an empty list: the index is 0 then, which is not below the size of 0.
const std::string* CBatchWindowBase::CurrentPreviewPath() const {
    const auto index = static_cast<std::size_t>(m_position.Index());
    return index < m_previewList.size() ? &m_previewList[index] : nullptr;
}

void CBatchWindowBase::ShowPreviewFile(const std::string& path) {
    if (!m_pPreview) return;
    const RECT panel = PanelRect();
    m_pPreview->SetImageFile(path, panel.right - panel.left, panel.bottom - panel.top, 0);
    m_pPreview->SetPendingCommand(9);
}

// The operation runs on the worker thread, so it must not touch controls directly. The files and
// the operation are moved into the body because the thread goes on after this call has returned;
// the window handle is likewise read here, ahead of the thread.
void CBatchWindowBase::StartFileRun(std::vector<CheckedFile> files, FileOperation operation, const char* who,
                                    bool checkFiles, bool pollTimer) {
    ShowProgress(0, static_cast<int>(files.size()));
    if (CControlUI* status = Control("Status")) status->SetText("");
    const HWND window = m_hWnd;
    StartWorker(
        [this, files = std::move(files), operation = std::move(operation), who, checkFiles, window] {
            return RunCutFiles(
                files.size(), [&](std::size_t i) { return files[i].path; },
                [&](std::size_t i) {
                    const std::string& path = files[i].path;
                    if (checkFiles) {
                        std::error_code ec;
                        // The error_code form makes an unreadable path count as a missing file
                        // instead of throwing out of the worker.
                        if (!std::filesystem::is_regular_file(path, ec)) {
                            g_LogWriter.Error("[%s--%d]File [%s] does not exist", who, __LINE__, path.c_str());
                            return CutOutcome::Failed;
                        }
                        if (!IsJPGFile(path)) {
                            g_LogWriter.Error("[%s--%d]File [%s] is not JPG File", who, __LINE__, path.c_str());
                            return CutOutcome::Failed;
                        }
                    }
                    const CutOutcome outcome = operation(files[i]);
                    // The page the colour modes start from gets the same change.
                    if (outcome == CutOutcome::Written)
                        FollowRewrittenPicture(path, [&](const std::string& page) {
                            // The page is handed over under its own path but with the list index
                            // of the checked file. Its result does not alter the outcome returned
                            // for that file.
                            return operation(CheckedFile{page, files[i].index}) == CutOutcome::Written;
                        });
                    return outcome;
                },
                window, m_bStop);
        },
        pollTimer);
}

// One worker at a time: a call while a handle is held does nothing. With pollTimer the window
// finds the end by checking the flag on each tick, otherwise the thread posts WM_BATCH_RUN_DONE.
void CBatchWindowBase::StartWorker(std::function<std::vector<std::string>()> body, bool pollTimer) {
    if (m_hWorker) return;
    m_bStop = false;
    // Set before the thread exists, since a short run could clear the flag before StartThread
    // returns.
    m_bWorkerRunning = true;
    m_bPollTimer = pollTimer;
    m_failed.clear();
    if (pollTimer) ::SetTimer(m_hWnd, kBatchPollTimer, kBatchPollMs, nullptr);
    const HWND window = m_hWnd;
    m_hWorker = ::StartThread([this, window, pollTimer, body = std::move(body)]() -> DWORD {
        std::vector<std::string> failed = body();
        m_failed = std::move(failed);  // read by the window after the thread ended
        m_bWorkerRunning = false;
        if (!pollTimer) ::PostMessage(window, WM_BATCH_RUN_DONE, 0, 0);
        return 0;
    });
    // Without a thread nothing will report an end, so the flag and the timer are taken back here.
    if (!m_hWorker) {
        m_bWorkerRunning = false;
        if (pollTimer) ::KillTimer(m_hWnd, kBatchPollTimer);
    }
}

// Also joins a thread that has finished by itself, and may be called again because the handle is
// cleared.
void CBatchWindowBase::StopWorker() {
    if (m_hWnd && m_bPollTimer) ::KillTimer(m_hWnd, kBatchPollTimer);
    m_bStop = true;
    if (m_hWorker) {
        // Sent messages are served during the wait, so a worker blocked in a SendMessage to this
        // window can go on and end.
        DuiWaitServingSentMessages(m_hWorker, INFINITE);
        ::CloseHandle(m_hWorker);
        m_hWorker = nullptr;
    }
}

void CBatchWindowBase::OnWorkerEnded() {
    // A done message still queued after a close has joined the worker finds no handle and is
    // ignored.
    if (m_bEnding || !m_hWorker || m_bWorkerRunning) return;
    // Set before the join and the message box, both of which can let messages in; a timer tick
    // then cannot start a second ending.
    m_bEnding = true;
    StopWorker();
    OnRunEnded();
    CloseAfterRun();
}

// The failed files are shown first, while the window still exists to own the message box.
void CBatchWindowBase::CloseAfterRun() {
    if (!m_failed.empty()) ShowMessageDialog(m_hWnd, FailedFilesText(m_failed), "", MSG_ICON_INFO);
    Close(m_nRunDoneCode);
}

void CBatchWindowBase::RunPreviewDialog(IAuxProcessOwner* owner, int mode, const char* caption) {
    CDlgAuxProcessSave dialog("DlgChangeOneModal.xml", owner);
    dialog.SetProcessType(mode);
    if (!dialog.Create(m_hWnd, caption, UI_WNDSTYLE_DIALOG, WS_EX_WINDOWEDGE)) return;
    // Hidden while it is centred, so the user does not see it jump.
    dialog.ShowWindow(false);
    dialog.CenterWindow();
    dialog.ShowWindow(true);
    dialog.ShowModal();
}

LRESULT CBatchWindowBase::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    switch (uMsg) {
        case WM_BATCH_PROGRESS:
            ShowProgress(static_cast<int>(wParam), static_cast<int>(lParam));
            return 0;
        case WM_BATCH_RUN_DONE:
            OnWorkerEnded();
            return 0;
        case WM_TIMER:
            if (wParam == kBatchPollTimer) {
                // Ticks during the run are swallowed; the first one after the flag drops ends the
                // run.
                if (!m_bWorkerRunning) OnWorkerEnded();
                return 0;
            }
            break;
        case WM_CLOSE:
            // A close while the worker runs ends it after its current file.
            if (m_hWorker && !m_bEnding) StopWorker();
            break;
        default:
            break;
    }
    // Messages that reach this point, WM_CLOSE included, are left to the default handling.
    bHandled = FALSE;
    return 0;
}
