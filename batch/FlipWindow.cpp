/*
 * Clicks drive this window: an option click sets the mode and reticks the pairs, while the start
 * click disables the controls and hands the checked JPEG files to a worker run. Before that run
 * begins, the mode and the quality of each file are copied into the work function, so the worker
 * takes neither from the window. FlipFile does the turning for one file at a time.
 */
#include "batch/FlipWindow.h"

#include "batch/BatchCutJobs.h"
#include "batch/FlipWork.h"
#include "core/FileListAccess.h"

#include <map>

namespace {

// The option pairs of the modes 1 to 5.
constexpr const char* kModeOptions[5][2] = {
    {"RotateL90", "RotateL90_"}, {"RotateR90", "RotateR90_"}, {"Rotate180", "Rotate180_"},
    {"RotateVer", "RotateVer_"}, {"RotateHor", "RotateHor_"},
};

// Either name of a pair gives the same mode, so "RotateR90_" gives 2. The 0 for other names is
// what lets Notify go on to test its buttons.
int ModeOfOption(const std::string& name) {
    for (int m = 0; m < 5; ++m)
        if (name == kModeOptions[m][0] || name == kModeOptions[m][1]) return m + 1;
    return 0;
}

}  // namespace

CFlipWindow::CFlipWindow(LPCTSTR skinFile, IBatchFileHost* host) : CBatchWindowBase(skinFile, host) {}

void CFlipWindow::Notify(TNotifyUI& msg) {
    if (msg.sType == DUI_MSGTYPE_WINDOWINIT) {
        OnWindowInit();
        return;
    }
    if (msg.sType != DUI_MSGTYPE_CLICK || !msg.pSender) return;
    const std::string& name = msg.pSender->GetName();
    if (const int mode = ModeOfOption(name)) {
        SelectMode(mode);
    } else if (name == "ScanCheckButton") {
        Start();
    } else if (name == "closebtn") {
        Close(IDCANCEL);
    }
}

void CFlipWindow::OnWindowInit() {
    SetControlsEnabled(true);
    SelectMode(1);
}

void CFlipWindow::SelectMode(int mode) {
    m_nMode = mode;
    for (int m = 0; m < 5; ++m)
        for (const char* name : kModeOptions[m])
            if (auto* option = static_cast<COptionUI*>(m_pm.FindControl(name)))
                if (option->GetInterface("Option")) option->Selected(m + 1 == mode, false);
}

void CFlipWindow::SetControlsEnabled(bool enable) {
    for (const auto& pair : kModeOptions)
        for (const char* name : pair) EnableControl(name, enable);
    EnableControl("ScanCheckButton", enable);
    SetCloseAndProgress(enable);
}

void CFlipWindow::Start() {
    std::vector<CheckedFile> files = CheckedJpegsForRun();
    // Leaving before the controls are disabled keeps the window usable when there is nothing to
    // do.
    if (files.empty()) return;
    // The JPEG quality of each file's record, read here on the user-interface thread.
    std::map<int, int> quality;
    for (const CheckedFile& f : files) {
        ImageUnitCells cell;
        quality[f.index] = FlipJpegQuality(CopyFileRecord(f.index, &cell) ? cell.processParam.nJpegQuality : 0);
    }
    SetControlsEnabled(false);
    const int mode = m_nMode;
    StartFileRun(
        std::move(files),
        [mode, quality = std::move(quality)](const CheckedFile& f) {
            // The map was filled from the same list before it was moved away, so at() finds an
            // entry for each file.
            return FlipFile(f.path, mode, quality.at(f.index), f.index);
        },
        "CFlipWindow::ChangeModal", false, true);
}
