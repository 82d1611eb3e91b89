#include "batch/ColorModeBatch.h"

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

bool HasLevel(int mode) { return mode == 2 || mode == 3 || mode == 5; }

}  // namespace

bool ColorOptionMode(const std::string& option, int* mode, int* level) {
    struct Row {
        const char* name;
        int mode;
        int level;
    };
    static constexpr Row kRows[] = {{"BatchUnchanged", 0, 0}, {"BatchCol", 1, 0},  {"BatchShading", 2, 3},
                                    {"BatchSeal", 3, 3},      {"BatchGray", 4, 0}, {"BatchBW", 5, 3},
                                    {"BatchAuto", 7, 0}};
    for (const Row& r : kRows) {
        if (option == r.name) {
            if (mode) *mode = r.mode;
            if (level) *level = r.level;
            return true;
        }
    }
    return false;
}

ImageProcessParam BuildColorBlock(int mode, int level, int quality, bool international, bool batch) {
    ImageProcessParam p{};
    if (HasLevel(mode)) p.nParam08 = level;
    if (mode == 3) p.nParam12 = international ? 2 : 1;
    p.nTypeColor = (mode >= 0 && mode <= 7 && mode != 6) ? mode : 0;
    p.nJpegQuality = quality != 0 ? quality : kDefaultColorQuality;
    p.nParam76 = batch ? 2 : 0;
    return p;
}

ColorModeRecord MakeColorModeRecord(const ImageUnitCells& cell, int index, int mode, int level) {
    ColorModeRecord r;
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
    int dpi = 0;
    if (!GetMyExifInfo(source, &dpi)) {
        g_LogWriter.Error("[%s--%d]GetMyExifInfo Failed---FileName=%s,GLE = %d", kWho, __LINE__, source.c_str(), errno);
        return record.outcome = CutOutcome::Failed;
    }
    const ImageProcessParam block =
        BuildColorBlock(record.nColorMode, record.nLevel, record.nQuality, g_bInternationalEdition != 0, true);
    int converted = -1;
    const bool replaced = yp::base::ReplaceFileFrom(record.strOutput, [&](const std::string& temp) {
        converted = PG_ColorConvert(source.c_str(), temp.c_str(), &block);
        return converted == 0 && SetMyExifInfo(temp, dpi);
    });
    if (!replaced) {
        g_LogWriter.Error("[%s--%d]PG_ColorConvert result %d, file [%s] left as it was (errno %d)", kWho, __LINE__,
                          converted, record.strOutput.c_str(), errno);
        return record.outcome = CutOutcome::Failed;
    }
    ImageFileInfo info;
    if (GetImageInfo(&info, record.strOutput, 1))
        UpdateFileRecord(record.nFileIndex, [&](ImageUnitCells& cell) {
            cell.nWidth = info.nWidth;
            cell.nHeight = info.nHeight;
        });
    return record.outcome = CutOutcome::Written;
}

void ApplyColorModeResult(const ColorModeRecord& record, ImageUnitCells& cell) {
    if (record.outcome != CutOutcome::Written) return;
    if (record.nCaptureKind != 4) {
        cell.nColorMode = record.nColorMode;
        cell.nIntensityLevel = record.nLevel;
    }
    switch (cell.nColorMode) {
        case 0:
        case 1:
        case 4:
        case 7:
            cell.processParam.nTypeColor = cell.nColorMode;
            break;
        case 2:
        case 3:
        case 5:
            cell.processParam.nTypeColor = cell.nColorMode;
            cell.processParam.nParam08 = record.nLevel;
            break;
        default:
            break;
    }
}
