// The colour modes of the current picture: the conversions, the return to
// the unconverted colours and the intensity level, each run by the save
// dialog's worker. The worker does the file work and the record; what the
// view, the controls and the list show follows on the user-interface thread
// once the dialog's loop returned. Every rewrite goes through a temporary
// file beside the picture, so a failure leaves the old file.
#include "batch/BatchWindowLaunch.h"
#include "batch/DlgAuxProcessSave.h"
#include "canvas/MyDuiListviewUI.h"
#include "canvas/RubberBandControl.h"
#include "canvas/ViewPictureLoader.h"
#include "core/ColorMode.h"
#include "core/FileListAccess.h"
#include "core/Globals.h"
#include "core/JpegResolution.h"
#include "core/LogWriter.h"
#include "core/SavedEdits.h"
#include "core/ui/CvvImage.h"
#include "core/ui/MsgDialog.h"
#include "main_window/MainWindow.h"
#include "platform/base/FileReplace.h"
#include "platform/pagora/Pagora.h"
#include "platform/win/WinFiles.h"

#include <memory>

namespace {

bool FileExists(const std::string& path) { return !path.empty() && PathFileExists(path); }

// The view's file decoded once for both of its pictures (what its two
// reloads would read; here, on the user-interface thread, where the old
// pictures are freed, so their memory is reused warm). False, the view
// untouched, when the file does not decode.
bool ReloadViewOnce(ImageControlEx& view) {
    ViewPictures pictures = DecodeViewPictures(view.GetImageFile(), false);
    if (!pictures.original) return false;
    view.TakeReloadedImages(std::move(pictures.view), std::move(pictures.original));
    return true;
}

// The unconverted page with the saved edits; "" when the record has none.
std::string ColorSource(const ImageUnitCells& record) {
    // The base path wins whenever it is set, even if its file is gone; whether the result exists
    // on disk is tested by the callers.
    return WithSavedEdits(record, !record.strBasePath.empty() ? record.strBasePath : record.strImportCopyPath);
}

}  // namespace

// An option name that belongs to no colour mode gives 0.
int ColorModeProcessType(const std::string& option) {
    const std::optional<ColorMode> mode = ColorModeFromPictureOption(option);
    return mode ? ColorModeProcessType(*mode) : 0;
}

// Turns the number of the pressed level button into the level that IntensityAccepted later checks.
// Button 3 becomes -2 for Shading, 2 for Seal and 3 for Threshold. A mode without levels, or an
// unknown mode value, hands the old level back.
int IntensityLevelFor(int colorMode, int option, int level) {
    switch (ColorModeFromValue(colorMode).value_or(ColorMode::Unchanged)) {
        case ColorMode::Shading:
            return 1 - option;
        case ColorMode::Seal:
            return option - 1;
        case ColorMode::Threshold:
            return option;
        default:
            return level;
    }
}

void MainWindow::ChangeColorMode(const std::string& option) { RunColorDialog(ColorModeProcessType(option)); }

void MainWindow::RunColorDialog(int processType) {
    // The job is filled completely before the dialog exists, because the worker reads its index,
    // file, mode and level from here and not from the controls. The worker then adds its result
    // flags to the same job, and ApplyColorJob turns them into changes on screen.
    m_colorJob = ColorJob{};
    // The selected row of the list counts; m_sDelSel serves only while there is no list control.
    m_colorJob.index = m_pFileList ? m_pFileList->GetCurSel() : m_sDelSel;
    m_colorJob.destination = m_pImageCtrl ? m_pImageCtrl->GetImageFile() : "";
    m_colorJob.colorMode = m_nColorMode;
    m_colorJob.intensity = m_nIntensityLevel;
    m_colorJob.pending = true;
    {
        // The dialog lives in its own block, so it is destroyed before the job is applied and a
        // message can appear.
        CDlgAuxProcessSave dialog("DlgChangeOneModal.xml", this);
        if (CControlUI* panel = Find("imgpanel")) {
            const RECT& rc = panel->GetPos();
            dialog.SetOwnerRect(rc.left, rc.top, rc.right, rc.bottom);
        }
        dialog.SetProcessType(processType);
        if (dialog.Create(m_hWnd, "保存辅助处理结果", kBatchWindowStyle, WS_EX_WINDOWEDGE)) {
            dialog.ShowWindow(false);
            dialog.CenterWindow();
            dialog.ShowWindow(true);
            dialog.ShowModal();
        }
    }
    // Shown already during the dialog's pause unless it closed early.
    ApplyColorJob(processType);
    // A message appears when the file could not be replaced, or when a conversion never reached
    // the worker although a row was selected, for instance because the dialog was not created. A
    // skipped conversion has ran set and failed clear, so it stays silent.
    if (m_colorJob.failed || (SaveModeRule(processType).bKeepResolution && !m_colorJob.ran && m_colorJob.index >= 0))
        ShowMessageDialog(m_hWnd, kColorChangeFailedText);
    FitImage(false);
    if (m_pImageCtrl) m_pImageCtrl->Invalidate();
}

// Picks the step for the dialog's kind and mode number. Edge and cut are 1 and 2 for both kinds;
// 9, the intensity, is tested before the remaining numbers are looked up as colour modes. A number
// without a step returns 0.
int MainWindow::RunAuxOperation(AuxDialogKind kind, int mode) {
    // The steps of auxiliary processing (MainWindowAux.cpp).
    if (kind == AuxDialogKind::Preview) return mode == 1 ? AuxPreviewEdge() : mode == 2 ? AuxPreviewCut() : 0;
    if (mode == 1) return AuxSaveEdge();
    if (mode == 2) return AuxSaveCut();
    if (mode == 9) return ApplyIntensity();
    const std::optional<ColorMode> target = ColorModeFromProcessType(mode);
    if (!target) return 0;
    return *target == ColorMode::Unchanged ? RestoreOriginalColor() : ConvertColorTo(*target);
}

// True means there is nothing to convert. The mode shown when the job began is weighed against the
// record's: with Grey shown and the record already at Color, a change to Color is skipped. With
// Unchanged both shown and recorded, the page's own colour class decides, 2 for a colour page and
// 1 for a grey one.
bool MainWindow::ConversionSkipped(ColorMode target, const ImageUnitCells& record) const {
    const bool shownUnchanged = IsColorMode(m_colorJob.colorMode, ColorMode::Unchanged);
    const bool recordUnchanged = IsColorMode(record.nColorMode, ColorMode::Unchanged);
    switch (target) {
        case ColorMode::Color:
            return !shownUnchanged ? IsColorMode(record.nColorMode, target)
                                   : recordUnchanged && record.nColorClass == 2;
        case ColorMode::Grey:
            return !shownUnchanged ? IsColorMode(record.nColorMode, target)
                                   : recordUnchanged && record.nColorClass == 1;
        default:
            // The other modes have no matching colour class, so a job started from Unchanged is
            // never skipped here.
            return IsColorMode(record.nColorMode, target) && !shownUnchanged;
    }
}

// The unconverted page of the record when it is on disk; without one the
// view is to show nothing.
std::string MainWindow::ExistingColorSource(const ImageUnitCells& record) {
    const std::string source = ColorSource(record);
    if (source.empty()) return {};
    // Set before the disk is asked, so the adjustments are reset even when the page is missing. A
    // record that names no page leaves the view as it is.
    m_colorJob.resetView = true;
    if (FileExists(source)) return source;
    m_colorJob.showEmpty = true;
    return {};
}

// Worker thread of the save dialog.
int MainWindow::ConvertColorTo(ColorMode target) {
    // Returns 1 only after both the file and the record changed. A skip, a missing page and a
    // failed conversion all return 0, and only job.failed tells the last one apart.
    ColorJob& job = m_colorJob;
    // Must come before the early returns, or RunColorDialog would take a skipped conversion for
    // one that never started and show the failure message.
    job.ran = true;
    ImageUnitCells record;
    if (job.index < 0 || !CopyFileRecord(job.index, &record)) return 0;
    if (ConversionSkipped(target, record)) return 0;
    // Placed after the skip test, so a skipped conversion doesn't move the level buttons.
    if (target == ColorMode::Threshold) job.selectLevel3 = true;
    const std::string source = ExistingColorSource(record);
    if (source.empty()) return 0;
    // Starts from the record's own parameters and replaces only those that belong to the colour
    // mode. The changed block goes back into the record only on success.
    ImageProcessParam block = record.processParam;
    block.nTypeColor = PagoraColorType(target);
    // Modes with an intensity begin at level 3; the others get 0.
    block.nParam08 = HasIntensityLevel(target) ? 3 : 0;
    if (target == ColorMode::Seal) {
        block.nParam12 = SealStampVariant(g_bInternationalEdition != 0);
        if (g_bInternationalEdition) LOG_INFO("Image process stamp type is blue");
    }
    int dpi = 0;
    // The resolution is taken from the source page and written into the converted file before that
    // file replaces the old one.
    GetMyExifInfo(source, &dpi);
    // Stays at -1 when the converter was never called, which the log line below then shows.
    int converted = -1;
    bool replaced = false;
    m_conversions.Run([&] {
        replaced = yp::base::ReplaceFileFrom(job.destination, [&](const std::string& temp) {
            converted = PG_ColorConvert(source.c_str(), temp.c_str(), &block);
            // The old file is replaced only if the conversion returns 0, the result is a JPG and
            // the resolution could be written. The checks run in that order, on the temporary
            // file.
            return converted == 0 && IsJPGFile(temp) && SetMyExifInfo(temp, dpi);
        });
    });
    if (!replaced) {
        LOG_ERROR("PG_ColorConvert result %d, file [%s] left as it was", converted, job.destination.c_str());
        job.failed = true;
        return 0;
    }
    const int stored = ColorModeValue(target);
    // Only after the replacement, so the record never names a mode that the file on disk doesn't
    // have because of a failed conversion.
    UpdateFileRecord(job.index, [&](ImageUnitCells& cell) {
        cell.nColorMode = stored;
        cell.processParam = block;
    });
    // From here on only flags are set; the view, m_nColorMode and the thumbnail are left to
    // ApplyColorJob on the other thread.
    job.reload = true;
    job.storedMode = stored;
    job.thumbnail = true;
    return 1;
}

// Copies the unconverted page over the shown file instead of converting back, so repeated mode
// changes don't add up their losses.
int MainWindow::RestoreOriginalColor() {
    ColorJob& job = m_colorJob;
    job.ran = true;
    ImageUnitCells record;
    if (job.index < 0 || !CopyFileRecord(job.index, &record)) return 0;
    // Skipped only when the record is Unchanged while another mode was shown. If both are
    // Unchanged, the page is copied again.
    if (IsColorMode(record.nColorMode, ColorMode::Unchanged) && !IsColorMode(job.colorMode, ColorMode::Unchanged))
        return 0;
    // Set before the page is looked for, so the level buttons go away even when it is missing.
    job.hideLevels = true;
    const std::string from = ExistingColorSource(record);
    if (from.empty()) return 0;
    const bool replaced = yp::base::ReplaceFileFrom(
        job.destination, [&](const std::string& temp) { return CopyFile(from, temp, FALSE) && IsJPGFile(temp); });
    if (!replaced) {
        LOG_ERROR("Copy Failed, file [%s] left as it was", job.destination.c_str());
        job.failed = true;
        return 0;
    }
    const int stored = ColorModeValue(ColorMode::Unchanged);
    // Only the mode changes; the processing parameters of the last conversion stay in the record.
    UpdateFileRecord(job.index, [stored](ImageUnitCells& cell) { cell.nColorMode = stored; });
    job.reload = true;
    job.storedMode = stored;
    job.thumbnail = true;
    return 1;
}

bool IntensityAccepted(int colorMode, int level) {
    // Each range is what IntensityLevelFor yields for buttons 1 to 5: 0 down to -4 for Shading, 0
    // to 4 for Seal, 1 to 5 for Threshold. Modes without levels accept nothing.
    switch (ColorModeFromValue(colorMode).value_or(ColorMode::Unchanged)) {
        case ColorMode::Shading:
            return level >= -4 && level <= 0;
        case ColorMode::Seal:
            return level >= 0 && level <= 4;
        case ColorMode::Threshold:
            return level >= 1 && level <= 5;
        default:
            return false;
    }
}

int MainWindow::ApplyIntensity() {
    // Unlike the conversions, this writes no picture. It stores mode and level in the record and
    // has the view read its file again, or show nothing when the unconverted page is missing.
    ColorJob& job = m_colorJob;
    job.ran = true;
    if (!IntensityAccepted(job.colorMode, job.intensity)) return 0;
    ImageUnitCells record;
    if (job.index < 0 || !CopyFileRecord(job.index, &record)) return 0;
    const std::string source = ColorSource(record);
    if (source.empty()) return 0;
    job.resetView = true;
    if (FileExists(source))
        job.reloadSelf = true;
    else
        job.showEmpty = true;
    UpdateFileRecord(job.index, [&](ImageUnitCells& cell) {
        cell.nColorMode = job.colorMode;
        cell.nIntensityLevel = job.intensity;
    });
    job.thumbnail = true;
    return 1;
}

void MainWindow::AuxOperationReturned(AuxDialogKind kind, int mode) {
    // Lets the result show while the dialog is still open. The pending test keeps edge and cut
    // saves from applying a job that is already done.
    if (kind == AuxDialogKind::Save && m_colorJob.pending) ApplyColorJob(mode);
}

// User-interface thread, once the worker returned: what the job changed
// shown, once.
void MainWindow::ApplyColorJob(int processType) {
    if (!m_colorJob.pending) return;
    // Cleared before the work and followed by a copy, so the second call, from RunColorDialog
    // after the dialog closed, returns at once.
    m_colorJob.pending = false;
    const ColorJob job = m_colorJob;
    if (job.selectLevel3) SelectOption("PicIntensity3", true);
    if (job.hideLevels) {
        ShowControl("PicIntensityLayout", false);
        SelectOption("PicIntensity3", false);
    }
    if (job.resetView) {
        // The modified mark and the adjustments belong to the old picture, so they are dropped
        // before the new one is loaded.
        if (m_pImageCtrl) m_pImageCtrl->m_bModified = 0;
        ResetAdjustments(true, true, true);
    }
    // Brings the current row back to the one the job was started for.
    if (job.index >= 0) m_sDelSel = job.index;
    if (m_pImageCtrl) {
        if (job.reload) {
            // If the single decode fails, the two separate reloads take over.
            if (!ReloadViewOnce(*m_pImageCtrl)) {
                m_pImageCtrl->ReloadViewImage();
                m_pImageCtrl->ReloadOriginalImage();
            }
            FitImage(false);
        } else if (job.reloadSelf) {
            if (!ReloadViewOnce(*m_pImageCtrl)) m_pImageCtrl->SetImageFile(m_pImageCtrl->GetImageFile());
        } else if (job.showEmpty) {
            m_pImageCtrl->ReloadImageFile("");
            FitImage(true);
        }
    }
    // A frame selection over the reloaded picture is lifted from it again.
    if (processType == 9 && job.resetView && m_pImageCtrl && m_pCropRect && m_pImageCtrl->m_nEditMode == 1) {
        static_cast<RubberBandControl*>(m_pCropRect)->SetImageFile("");
        m_pImageCtrl->CutSelection();
    }
    // A negative value means that no mode was stored, so the shown mode stays.
    if (job.storedMode >= 0) m_nColorMode = job.storedMode;
    if (job.thumbnail && job.index >= 0 && m_pFileList) m_pFileList->LoadThumbnail(job.index, 1);
}
