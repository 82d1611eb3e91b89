/*
 * Fills punched holes in the checked JPEG files, with an optional live preview of the result.
 * Clicks, option changes and finished radius edits arrive in Notify; the edits end up in two
 * atomic radii that both fill paths read. For the preview, ShowCurrentFile stores the source path
 * and opens the processing dialog, which calls back through RunAuxOperation to write a temp copy
 * that is then shown. For the run, Start hands the files and a callback to StartFileRun, and the
 * callback fills each file in place.
 */
#include "batch/HoleFillHole.h"

#include "batch/BatchCutJobs.h"
#include "batch/HandwrittenErase.h"
#include "batch/InProcessAlgorithms.h"
#include "canvas/ImageControlEx2.h"
#include "core/Globals.h"
#include "core/JpegResolution.h"
#include "core/LogWriter.h"
#include "core/PublicData.h"
#include "core/ui/MsgDialog.h"

#include <filesystem>

namespace {

constexpr const char* kWho = "CBatchFillHoleWindow::FillWorker";
constexpr DWORD kPreviewOnColour = 0xFFFFA302;
constexpr DWORD kPreviewOffColour = 0xFF808080;

}  // namespace

// The name is appended without a separator, so the temp folder string has to end with one. The
// name is fixed, so a new preview replaces the last.
std::string FillHolePreviewPath() { return WorkingFolders.m_strTempDir + "_FillHole.jpg"; }

CBatchFillHoleWindow::CBatchFillHoleWindow(LPCTSTR skinFile, IBatchFileHost* host)
    : CBatchWindowBase(skinFile, host), m_fill(&HoleFill) {
    // HandleCustomMessage pages with the same prefix; change both together.
    SetNavigationPrefix("HueContrast_");
}

LRESULT CBatchFillHoleWindow::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    if (uMsg == WM_KEYDOWN) {
        // A key can arrive before the skin has a root control; it is then dropped.
        if (m_pm.GetRoot()) PageByArrowKey(m_pm, "HueContrast_", wParam);
        return 0;
    }
    // Timers other than the poll timer end here and do not reach the base class.
    if (uMsg == WM_TIMER && wParam != kBatchPollTimer) return 0;
    return CBatchWindowBase::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
}

void CBatchFillHoleWindow::Notify(TNotifyUI& msg) {
    if (msg.sType == DUI_MSGTYPE_WINDOWINIT) {
        OnWindowInit();
        return;
    }
    if (!msg.pSender) return;
    const std::string& name = msg.pSender->GetName();
    if (msg.sType == DUI_MSGTYPE_SELECTCHANGED && name == "OptOpenPreview") {
        auto* option = static_cast<COptionUI*>(msg.pSender);
        // GetInterface confirms the class before IsSelected is called through the cast pointer; a
        // control of another class counts as off.
        m_bLivePreview = option->GetInterface("Option") && option->IsSelected();
        if (auto* text = static_cast<CLabelUI*>(m_pm.FindControl("OptOpenPreviewText")))
            text->SetTextColor(m_bLivePreview ? kPreviewOnColour : kPreviewOffColour);
        RefreshPreview();
        return;
    }
    // Radii are taken when the field loses focus, so a half-typed "5" on the way to "50" is not
    // refused.
    if (msg.sType == DUI_MSGTYPE_KILLFOCUS && (name == "MinRadius" || name == "MaxRadius")) {
        OnRadiusEdited(name == "MinRadius");
        return;
    }
    if (HandleNavigation(msg) || msg.sType != DUI_MSGTYPE_CLICK) return;
    if (name == "ScanCheckButton") {
        Start();
    } else if (name == "closebtn") {
        Close(IDCANCEL);
    }
}

void CBatchFillHoleWindow::OnWindowInit() {
    AddPreview(new ImageControlEx2(this));
    LoadPreviewList();
    SetCloseAndProgress(true);
    RefreshPreview();
}

void CBatchFillHoleWindow::RefreshPreview() {
    ShowCurrentFile();
    FitPreview();
}

void CBatchFillHoleWindow::ShowCurrentFile() {
    const std::string* current = CurrentPreviewPath();
    if (!m_pPreview || !current) return;
    if (!m_bLivePreview) {
        ShowPreviewFile(*current);
        return;
    }
    // Set before the dialog opens, because its worker reads this path in RunPreviewFill.
    m_strPreviewSource = *current;
    // The 11 comes back as the mode in RunAuxOperation.
    RunPreviewDialog(this, 11, "BatchFillHoleWindow");
    // The dialog has closed: the view changes here only.
    ShowPreviewFile(FillHolePreviewPath());
    m_pPreview->Invalidate();
}

int CBatchFillHoleWindow::RunAuxOperation(AuxDialogKind kind, int mode) {
    if (kind != AuxDialogKind::Save || mode != 11) return 0;
    return RunPreviewFill();
}

int CBatchFillHoleWindow::RunPreviewFill() {
    const std::string target = FillHolePreviewPath();
    return HoleFill(m_strPreviewSource.c_str(), target.c_str(), m_nMinRadius.load(), m_nMaxRadius.load());
}

// With the live preview on, showing the new file runs the fill again for it.
void CBatchFillHoleWindow::OnPositionChanged(bool typed) {
    ShowCurrentFile();
    if (!typed && m_pPreview) m_pPreview->SetPendingCommand(39);
    FitPreview();
}

void CBatchFillHoleWindow::OnRadiusEdited(bool minimum) {
    CControlUI* edited = Control(minimum ? "MinRadius" : "MaxRadius");
    CControlUI* other = Control(minimum ? "MaxRadius" : "MinRadius");
    if (!edited) return;
    const char* fallback = minimum ? "20" : "80";
    const std::string typed = edited->GetText();
    // The typed copy stays empty here, so an empty field is still refused below and the message
    // appears.
    if (typed.empty()) edited->SetText(fallback);
    const int v = LeadingNumber(typed);
    const int otherValue = other ? LeadingNumber(other->GetText()) : 0;
    // A minimum of 50 beside a maximum of 40 fails on 50 < 40, and a maximum of 20 fails on 20 >=
    // 21. The opposite field is judged by its text, not by the stored radius.
    const bool accepted = minimum ? (v >= 20 && v <= 79 && v < otherValue) : (v >= 21 && v <= 80 && otherValue < v);
    if (!accepted) {
        ShowMessageDialog(m_hWnd, minimum ? "20 <= px < 80" : "20 < px <= 80", "", MSG_ICON_INFO);
        // The fallbacks keep the order: 20 is below any accepted maximum (21 and up), and 80 is
        // above any accepted minimum (79 at most).
        edited->SetText(fallback);
    }
    (minimum ? m_nMinRadius : m_nMaxRadius) = LeadingNumber(edited->GetText());
    RefreshPreview();
}

void CBatchFillHoleWindow::Start() {
    EnableControl("ScanCheckButton", false);
    std::vector<CheckedFile> files = CheckedJpegsForRun();
    if (files.empty()) return;
    SetCloseAndProgress(false);
    // The callback captures the window to load the radii anew for each file, so the window must
    // outlive the run. The operation is captured as a copy, so replacing it later does not touch a
    // run under way.
    StartFileRun(
        std::move(files),
        [this, fill = m_fill](const CheckedFile& f) {
            return fill(f.path.c_str(), f.path.c_str(), m_nMinRadius.load(), m_nMaxRadius.load()) == 0
                       ? CutOutcome::Written
                       : CutOutcome::Failed;
        },
        kWho, true, false);
}
