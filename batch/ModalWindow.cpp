/*
 * Lets the user try a colour mode on the checked pictures and then apply it to the JPEG files
 * among them. Choosing an option stores mode and level, fills m_preview on the user-interface
 * thread and opens the processing dialog, whose worker comes back through RunAuxOperation and
 * leaves its result in m_preview. Starting a run builds m_records and hands pointers into it to
 * m_groups, so that vector must stay as it is until the group has finished. Finished items are
 * written back to the file list one by one, and the window closes after the last.
 */
#include "batch/ModalWindow.h"

#include "canvas/ImageControlEx2.h"
#include "core/ColorMode.h"
#include "core/FileListAccess.h"
#include "core/Globals.h"
#include "core/PublicData.h"
#include "platform/pagora/Pagora.h"

#include <filesystem>

namespace {

// The first entry whose working file is path.
bool FindEntry(const std::string& path, ImageUnitCells* out) {
    // The entry is copied out under the lock, so callers work on their own cell without holding
    // the list.
    std::lock_guard<std::recursive_mutex> lock(FileListLock());
    for (const ImageUnitCells& cell : g_vecFileList) {
        if (cell.strFilePath == path) {
            *out = cell;
            return true;
        }
    }
    return false;
}

}  // namespace

// No separator is added, so m_strTempDir has to end with one. The name is fixed: a new preview
// replaces the last.
std::string ModalPreviewPath() { return WorkingFolders.m_strTempDir + "ModalPreView.jpg"; }

CModalWindow::CModalWindow(LPCTSTR skinFile, IBatchFileHost* host) : CBatchWindowBase(skinFile, host) {
    SetNavigationPrefix("Modal_");
}

CModalWindow::~CModalWindow() { m_groups.WaitAndFree(); }

LRESULT CModalWindow::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    if (uMsg == WM_CLOSE && m_groups.IsRunning()) return 0;  // the records are in use
    return CBatchWindowBase::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
}

void CModalWindow::Notify(TNotifyUI& msg) {
    if (msg.sType == DUI_MSGTYPE_WINDOWINIT) {
        OnWindowInit();
        return;
    }
    if (HandleNavigation(msg) || msg.sType != DUI_MSGTYPE_CLICK || !msg.pSender) return;
    const std::string& name = msg.pSender->GetName();
    if (name == "ScanCheckButton") {
        Start();
    } else if (name == "closebtn") {
        Close(IDCANCEL);
    } else if (ColorOptionMode(name, nullptr, nullptr)) {
        OnColorOption(name);
    }
}

void CModalWindow::OnWindowInit() {
    AddPreview(new ImageControlEx2(this));
    // A run needs a chosen mode, so the button stays off until OnColorOption has stored one.
    EnableControl("ScanCheckButton", false);
    LoadPreviewList();
    if (!m_previewList.empty()) {
        ShowCurrentFile();
        FitPreview();
    }
}

void CModalWindow::OnColorOption(const std::string& name) {
    // Navigation is off while the preview runs, so m_position keeps naming the picture being
    // converted. The early returns of RunModePreview also come back here, where it is turned on
    // again.
    EnableControls(NavigationControls(), false);
    if (ColorModeFromBatchOption(name) == ColorMode::Color) {
        for (ColorMode mode : kColorModes)
            if (auto* o = static_cast<COptionUI*>(m_pm.FindControl(BatchColorModeOption(mode))))
                if (o->GetInterface("Option")) o->Selected(mode == ColorMode::Color, false);
    }
    ColorOptionMode(name, &m_nColorMode, &m_nLevel);
    m_bModeChosen = true;
    RunModePreview();
    EnableControl("ScanCheckButton", true);
    EnableControls(NavigationControls(), true);
}

void CModalWindow::ShowCurrentFile() {
    if (!m_pPreview || m_position.Index() >= static_cast<int>(m_previewList.size())) return;
    const std::string& path = m_previewList[static_cast<std::size_t>(m_position.Index())];
    ImageUnitCells cell;
    // The entry may have left the list since m_previewList was loaded; the view is then emptied.
    if (!FindEntry(path, &cell)) {
        m_pPreview->SetImageFile("", 0, 0, 0);
        return;
    }
    const RECT panel = PanelRect();
    // Removes the message RunModePreview may have put on the panel for the previous picture.
    if (m_pImagePanel) m_pImagePanel->SetText("");
    m_pPreview->SetImageFile(path, panel.right - panel.left, panel.bottom - panel.top, 0);
    m_pPreview->SetPendingCommand(9);
    SetOptionsState(true);
    if (m_bModeChosen) RunModePreview();
}

void CModalWindow::RunModePreview() {
    const int mode = m_nColorMode;
    const int level = m_nLevel;
    const std::optional<ColorMode> named = ColorModeFromValue(mode);
    // A mode with an intensity needs a level from 1 to 5: the initial level 0 ends the preview
    // here, while modes without one pass with 0.
    if (!named || (HasIntensityLevel(*named) && (level < 1 || level > 5))) return;
    if (m_position.Index() >= static_cast<int>(m_previewList.size())) return;
    ImageUnitCells cell;
    if (!FindEntry(m_previewList[static_cast<std::size_t>(m_position.Index())], &cell)) return;
    // A fresh job clears sourceMissing and converted, which would otherwise still tell of the
    // previous picture. The fields must be filled before the dialog opens, since RunAuxOperation
    // reads them.
    m_preview = PreviewJob{};
    m_preview.source = PreviewColorSource(cell);
    if (m_preview.source.empty()) return;
    m_preview.mode = mode;
    m_preview.level = level;
    m_preview.quality = cell.processParam.nJpegQuality;
    RunPreviewDialog(this, 8, "ColorConvertProcess");
    // The dialog has closed: the view changes here only.
    if (m_preview.sourceMissing) {
        m_pPreview->ResetImageFile("");
        if (m_pImagePanel) m_pImagePanel->SetText("导入图片不支持模式切换");
    } else if (m_preview.converted) {
        const RECT panel = PanelRect();
        m_pPreview->SetImageFile(m_preview.source, panel.right - panel.left, panel.bottom - panel.top, 0);
        m_pPreview->SetPendingCommand(11);
        FitPreview();
    }
    m_pPreview->Invalidate();
}

int CModalWindow::RunAuxOperation(AuxDialogKind kind, int mode) {
    if (kind != AuxDialogKind::Save || mode != 8) return 0;
    // With an error code the check does not throw; a path that cannot be examined counts as
    // missing.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(m_preview.source, ec)) {
        m_preview.sourceMissing = true;
        return 0;
    }
    const ImageProcessParam block =
        BuildColorBlock(m_preview.mode, m_preview.level, m_preview.quality, g_bInternationalEdition != 0, false);
    m_preview.converted = PG_ColorConvert(m_preview.source.c_str(), ModalPreviewPath().c_str(), &block) == 0;
    return m_preview.converted ? 1 : 0;
}

void CModalWindow::OnPositionChanged(bool) {
    ShowCurrentFile();
    FitPreview();
}

void CModalWindow::SetOptionsState(bool enable) {
    for (ColorMode mode : kColorModes) EnableControl(BatchColorModeOption(mode), enable);
}

void CModalWindow::SetIdleControls(bool idle) {
    EnableControl("ScanCheckButton", idle);
    SetOptionsState(idle);
    SetCloseAndProgress(idle);
}

void CModalWindow::Start() {
    const std::vector<CheckedFile> items = CheckedJpegsForRun();
    // Leaves before any control is changed, so the window stays usable when nothing is checked.
    if (items.empty()) return;
    EnableControls(NavigationControls(), false);
    m_nDone = 0;
    if (CControlUI* layout = Control("MProgressLayout")) layout->SetVisible(true);
    m_nTotal = static_cast<int>(items.size());
    ShowProgress(0, m_nTotal);
    SetIdleControls(false);
    if (CControlUI* status = Control("Status")) status->SetText("");
    m_records.clear();
    for (const CheckedFile& f : items) {
        ImageUnitCells cell;
        // Without a list record the path alone is carried into the work item.
        if (!CopyFileRecord(f.index, &cell)) cell.strFilePath = f.path;
        m_records.push_back(MakeColorModeRecord(cell, f.index, m_nColorMode, m_nLevel));
    }
    // Pointers are taken in a second loop because push_back may move the records while the vector
    // grows.
    std::vector<void*> pointers;
    for (ColorModeRecord& r : m_records) pointers.push_back(&r);
    m_groups.Start(
        std::move(pointers), &CModalWindow::ChangeModelCallBack, 1, [this](void* item) { OnItemDone(item); },
        [this] { OnAllDone(); });
}

int CModalWindow::ChangeModelCallBack(void* record) {
    // The return value is 0 even for a failure; the result travels in the record's outcome.
    if (record) ConvertColorModeFile(*static_cast<ColorModeRecord*>(record));
    return 0;
}

void CModalWindow::OnItemDone(void* item) {
    // Counted before the null check, so an item without a record still moves the progress on.
    ++m_nDone;
    ShowProgress(m_nDone, m_nTotal);
    if (!item) return;
    const auto* record = static_cast<const ColorModeRecord*>(item);
    UpdateFileRecord(record->nFileIndex, [&](ImageUnitCells& cell) { ApplyColorModeResult(*record, cell); });
}

void CModalWindow::OnAllDone() {
    m_failed.clear();
    for (const ColorModeRecord& r : m_records)
        if (r.outcome == CutOutcome::Failed) m_failed.push_back(r.strOutput);
    CloseAfterRun();
}
