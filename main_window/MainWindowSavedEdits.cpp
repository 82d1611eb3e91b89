// Saved edits reach the page the colour modes start from: the same turns,
// cuts and adjustments are made to the unconverted page (kept beside the
// base picture or import copy), so a later colour mode keeps them. Edits
// that cannot be made again leave the saved picture itself as that page.
// Discarding all changes of an import brings its import copy back.
#include "canvas/EditReplay.h"
#include "canvas/ImageControlEx.h"
#include "core/FileListAccess.h"
#include "core/JpegResolution.h"
#include "core/LogWriter.h"
#include "core/PictureEncode.h"
#include "core/SavedEdits.h"
#include "core/ui/MsgDialog.h"
#include "main_window/MainWindow.h"
#include "platform/base/FileReplace.h"
#include "platform/win/WinFiles.h"

#include <opencv2/imgcodecs.hpp>

#include <filesystem>

namespace fs = std::filesystem;

bool MainWindow::RestoreImportedPage(const ImageUnitCells& record) {
    if (!m_pImageCtrl) return false;
    const std::string file = m_pImageCtrl->GetImageFile();
    const bool restored = yp::base::ReplaceFileFrom(file, [&](const std::string& temp) {
        std::error_code ec;
        return fs::copy_file(record.strImportCopyPath, temp, fs::copy_options::overwrite_existing, ec) &&
               IsJPGFile(temp);
    });
    if (!restored) {
        LOG_ERROR("Copy Failed, file [%s] left as it was", file.c_str());
        ShowMessageDialog(m_hWnd, kSaveFailedText);
        return false;
    }
    m_pImageCtrl->m_bModified = 0;
    m_pImageCtrl->ReloadImageFile(file);
    return true;
}

void MainWindow::KeepSavedEdits(const EditReplay& edits) {
    if (edits.IsClean() || m_sDelSel < 0 || !m_pImageCtrl) return;
    ImageUnitCells record;
    if (!CopyFileRecord(m_sDelSel, &record)) return;
    const std::string target = SavedEditPath(record);
    if (target.empty()) return;
    const std::string saved = m_pImageCtrl->GetImageFile();
    const std::string page =
        WithSavedEdits(record, !record.strBasePath.empty() ? record.strBasePath : record.strImportCopyPath);
    int dpi = 0;
    if (!GetMyExifInfo(saved, &dpi)) dpi = 0;
    cv::Mat edited;
    if (edits.IsReplayable()) {
        try {
            edited = edits.Apply(cv::imread(page, cv::IMREAD_COLOR));
        } catch (const cv::Exception& e) {
            LOG_ERROR("replaying the edits on %s failed: %s", page.c_str(), e.what());
        }
    }
    std::error_code ec;
    fs::create_directories(fs::path(target).parent_path(), ec);
    bool kept = false;
    if (!edited.empty()) {
        kept = WritePictureAtomically(target, edited, {cv::IMWRITE_JPEG_QUALITY, 95}, dpi);
    } else {
        LOG_INFO("the edits of %s start the colour modes from the saved picture", saved.c_str());
        fs::copy_file(saved, target, fs::copy_options::overwrite_existing, ec);
        kept = !ec;
    }
    if (!kept) LOG_ERROR("keeping the saved edits in %s failed", target.c_str());
}
