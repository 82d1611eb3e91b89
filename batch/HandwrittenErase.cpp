/*
 * Shows the checked pictures one by one and, on the start click, runs the erase operation over the
 * JPEG files on a worker. Arrow keys are turned into clicks on the paging buttons, so keys and
 * mouse take the same path through HandleNavigation. The white-background box is the one setting
 * shared with the running worker, held in an atomic flag.
 */
#include "batch/HandwrittenErase.h"

#include "batch/BatchCutJobs.h"
#include "batch/InProcessAlgorithms.h"
#include "canvas/ImageControlEx2.h"
#include "core/JpegResolution.h"
#include "core/LogWriter.h"

#include <filesystem>

namespace {

constexpr const char* kWho = "CBatchHandwrittenEraseWindow::EraseWorker";

}  // namespace

bool PageByArrowKey(CPaintManagerUI& pm, const std::string& prefix, WPARAM key) {
    const char* part = key == VK_LEFT ? "Preview" : key == VK_RIGHT ? "Nextview" : nullptr;
    if (!part) return false;
    CControlUI* button = pm.FindControl((prefix + part).c_str());
    // A disabled or hidden button swallows the key: nothing is sent, yet the result is still true
    // because the key was an arrow.
    if (button && button->IsEnabled() && button->IsVisible()) pm.SendNotify(button, DUI_MSGTYPE_CLICK);
    return true;
}

CBatchHandwrittenEraseWindow::CBatchHandwrittenEraseWindow(LPCTSTR skinFile, IBatchFileHost* host)
    : CBatchWindowBase(skinFile, host), m_erase(&HandwrittenErase) {
    SetNavigationPrefix("HueContrast_");
}

LRESULT CBatchHandwrittenEraseWindow::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    // Once the layout is loaded, key presses end here, including those that are no arrows.
    if (uMsg == WM_KEYDOWN && m_pm.GetRoot()) {
        PageByArrowKey(m_pm, "HueContrast_", wParam);
        return 0;
    }
    if (uMsg == WM_TIMER && wParam != kBatchPollTimer) return 0;
    return CBatchWindowBase::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
}

void CBatchHandwrittenEraseWindow::Notify(TNotifyUI& msg) {
    if (msg.sType == DUI_MSGTYPE_WINDOWINIT) {
        OnWindowInit();
        return;
    }
    if (msg.sType == DUI_MSGTYPE_SELECTCHANGED) {
        if (auto* box = static_cast<CCheckBoxUI*>(m_pm.FindControl("chk_bk_white")))
            if (box->GetInterface("Option")) m_bWhiteBackground = box->IsSelected();
        return;
    }
    // Navigation comes first; a message it has handled must not be looked at again as a button
    // click.
    if (HandleNavigation(msg) || msg.sType != DUI_MSGTYPE_CLICK || !msg.pSender) return;
    const std::string& name = msg.pSender->GetName();
    if (name == "ScanCheckButton") {
        Start();
    } else if (name == "closebtn") {
        Close(IDCANCEL);
    }
}

void CBatchHandwrittenEraseWindow::OnWindowInit() {
    // The preview control must exist before a picture can be shown in it, and the list must be
    // loaded before there is a current path.
    AddPreview(new ImageControlEx2(this));
    LoadPreviewList();
    SetCloseAndProgress(true);
    ShowCurrentFile();
    FitPreview();
}

void CBatchHandwrittenEraseWindow::ShowCurrentFile() {
    if (const std::string* path = CurrentPreviewPath()) ShowPreviewFile(*path);
}

void CBatchHandwrittenEraseWindow::OnPositionChanged(bool) {
    ShowCurrentFile();
    FitPreview();
}

void CBatchHandwrittenEraseWindow::Start() {
    EnableControl("ScanCheckButton", false);
    std::vector<CheckedFile> files = CheckedJpegsForRun();
    if (files.empty()) return;
    SetCloseAndProgress(false);
    StartFileRun(
        std::move(files),
        [this, erase = m_erase](const CheckedFile& f) {
            // Read afresh for each file, so a box ticked during file 1 takes effect from file 2.
            // Source and destination are the same path, and a result of 0 from the operation
            // counts as written.
            const unsigned char white = m_bWhiteBackground.load() ? 1 : 0;
            return erase(f.path.c_str(), f.path.c_str(), white) == 0 ? CutOutcome::Written : CutOutcome::Failed;
        },
        kWho, true, false);
}
