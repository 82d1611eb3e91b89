/*
 * Converts the colour mode of listed pictures, one file for each record. MakeColorModeRecord
 * copies what a conversion needs out of the picture's cell, so ConvertColorModeFile can work from
 * the record; it replaces the output and updates only the size in the list. ApplyColorModeResult
 * then brings the mode into the cell, provided the record's outcome is Written.
 */
#include "batch/ColorModeBatch.h"

#include "core/ColorMode.h"
#include "core/FileListAccess.h"
#include "core/Globals.h"
#include "core/JpegResolution.h"
#include "core/LogWriter.h"
#include "core/SavedEdits.h"
#include "platform/base/FileReplace.h"
#include "platform/pagora/Pagora.h"

#include <cerrno>

namespace {

constexpr const char* kWho = "CModalWindow::ChangeModelCallBack";
constexpr int kDefaultColorQuality = 70;
// The level an option starts its mode with, for the modes that take one.
constexpr int kOptionLevel = 3;

}  // namespace

// Either pointer may be null. An unknown option returns false and leaves both targets untouched.
bool ColorOptionMode(const std::string& option, int* mode, int* level) {
    const std::optional<ColorMode> chosen = ColorModeFromBatchOption(option);
    if (!chosen) return false;
    if (mode) *mode = ColorModeValue(*chosen);
    if (level) *level = HasIntensityLevel(*chosen) ? kOptionLevel : 0;
    return true;
}

// A mode value without a name keeps PG_COLOR_UNCHANGED and a zero level; quality 0 means none was
// set and becomes 70.
ImageProcessParam BuildColorBlock(int mode, int level, int quality, bool international, bool batch) {
    ImageProcessParam p{};
    const std::optional<ColorMode> named = ColorModeFromValue(mode);
    if (named && HasIntensityLevel(*named)) p.nParam08 = level;
    if (named == ColorMode::Seal) p.nParam12 = SealStampVariant(international);
    p.nTypeColor = named ? PagoraColorType(*named) : PG_COLOR_UNCHANGED;
    p.nJpegQuality = quality != 0 ? quality : kDefaultColorQuality;
    p.nParam76 = batch ? 2 : 0;
    return p;
}

ColorModeRecord MakeColorModeRecord(const ImageUnitCells& cell, int index, int mode, int level) {
    ColorModeRecord r;
    // The import copy comes first here and the base file is the fallback; PreviewColorSource tries
    // them the other way round.
    r.strSource = WithSavedEdits(cell, !cell.strImportCopyPath.empty() ? cell.strImportCopyPath : cell.strBasePath);
    r.strOutput = cell.strFilePath;
    r.nFileIndex = index;
    r.nColorMode = mode;
    r.nCaptureKind = cell.nScanStyle;
    r.nQuality = cell.processParam.nJpegQuality;
    r.nLevel = level;
    return r;
}

std::string PreviewColorSource(const ImageUnitCells& cell) {
    return WithSavedEdits(cell, !cell.strBasePath.empty() ? cell.strBasePath : cell.strImportCopyPath);
}

CutOutcome ConvertColorModeFile(ColorModeRecord& record) {
    const std::string& source = record.strSource;
    if (!IsJPGFile(source)) {
        g_LogWriter.Error("[%s--%d]File [%s] is not JPG File", kWho, __LINE__, source.c_str());
        return record.outcome = CutOutcome::Failed;
    }
    // Read before converting, because the resolution has to be written into the new file; a source
    // without a readable one fails with the output untouched.
    int dpi = 0;
    if (!GetMyExifInfo(source, &dpi)) {
        g_LogWriter.Error("[%s--%d]GetMyExifInfo Failed---FileName=%s,GLE = %d", kWho, __LINE__, source.c_str(), errno);
        return record.outcome = CutOutcome::Failed;
    }
    const ImageProcessParam block =
        BuildColorBlock(record.nColorMode, record.nLevel, record.nQuality, g_bInternationalEdition != 0, true);
    // Stays -1 in the log when the converter was never reached, which tells that case from an
    // error of its own.
    int converted = -1;
    const bool replaced = yp::base::ReplaceFileFrom(record.strOutput, [&](const std::string& temp) {
        converted = PG_ColorConvert(source.c_str(), temp.c_str(), &block);
        // The resolution goes into the temporary file, so the output is replaced only when both
        // steps have worked.
        return converted == 0 && SetMyExifInfo(temp, dpi);
    });
    if (!replaced) {
        g_LogWriter.Error("[%s--%d]PG_ColorConvert result %d, file [%s] left as it was (errno %d)", kWho, __LINE__,
                          converted, record.strOutput.c_str(), errno);
        return record.outcome = CutOutcome::Failed;
    }
    ImageFileInfo info;
    // The new file is already in place, so unreadable dimensions leave the old size in the list
    // and the outcome is still Written.
    if (GetImageInfo(&info, record.strOutput, 1))
        UpdateFileRecord(record.nFileIndex, [&](ImageUnitCells& cell) {
            cell.nWidth = info.nWidth;
            cell.nHeight = info.nHeight;
        });
    return record.outcome = CutOutcome::Written;
}

void ApplyColorModeResult(const ColorModeRecord& record, ImageUnitCells& cell) {
    if (record.outcome != CutOutcome::Written) return;
    // For kind 4 the cell keeps its own mode and level, and the colour type below is derived from
    // that kept mode instead of the record's.
    if (record.nCaptureKind != 4) {
        cell.nColorMode = record.nColorMode;
        cell.nIntensityLevel = record.nLevel;
    }
    const std::optional<ColorMode> stored = ColorModeFromValue(cell.nColorMode);
    if (!stored) return;
    cell.processParam.nTypeColor = PagoraColorType(*stored);
    if (HasIntensityLevel(*stored)) cell.processParam.nParam08 = record.nLevel;
}
