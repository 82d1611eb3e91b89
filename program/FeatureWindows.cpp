// The one place where the windows of the features meet the main window's
// launches: each control name gets a factory that makes its window with the
// main window as owner, runs it modally and gives back its close code.
#include "program/FeatureWindows.h"

#include "batch/BatchEdgeClipping.h"
#include "batch/BatchWindowLaunch.h"
#include "batch/FlipWindow.h"
#include "batch/HandwrittenErase.h"
#include "batch/HoleFillHole.h"
#include "batch/HueContrastWindow.h"
#include "batch/ModalWindow.h"
#include "batch/ProCutWindow.h"
#include "batch/StandardWindow.h"
#include "core/FileListAccess.h"
#include "main_window/FeatureLaunch.h"
#include "main_window/MainWindow.h"
#include "online/settings/SettingDialog.h"
#include "online/ui/HelpDlg.h"
#include "online/ui/SignUploadMsgDlg.h"
#include "online/web/FormulaWebWindow.h"
#include "output/windows/PictureExportWindow.h"
#include "output/windows/PrintingDialog.h"
#include "output/windows/QuickPdfWindow.h"
#include "output/windows/RenameWindow.h"
#include "output/windows/TiffWindow.h"
#include "output/windows/WatermarkWindow.h"
#include "scan/CaptureDeviceList.h"

#include <memory>

namespace {

std::string LaunchTitle(const std::string& control) {
    const FeatureLaunchRow* row = FindLaunchRow(control);
    return row && row->title ? row->title : "";
}

FeatureWindowResult RunBatchWindow(CWindowWnd& window, MainWindow& owner, const std::string& control) {
    FeatureWindowResult result;
    result.code = static_cast<int>(OpenBatchWindow(window, owner.GetHWND(), LaunchTitle(control)));
    return result;
}

// A batch window built from its skin file and the main window's file list.
template <class Window>
void RegisterBatchWindow(const char* control, const char* skinFile) {
    RegisterFeatureWindow(control, [skinFile](MainWindow& owner, const std::string& name) {
        Window window(skinFile, &owner);
        return RunBatchWindow(window, owner, name);
    });
}

// A cut window over the checked files of every kind.
template <class Window>
void RegisterCutWindow(const char* control) {
    RegisterFeatureWindow(control, [](MainWindow& owner, const std::string& name) {
        std::vector<int> checked;
        owner.GetCheckedFileIndexes(checked, true);
        Window window(std::move(checked));
        return RunBatchWindow(window, owner, name);
    });
}

// The path of the main window's current file ("" when none).
std::string CurrentFilePath() {
    ImageUnitCells cell;
    return g_nCurrentIndex >= 0 && CopyFileRecord(g_nCurrentIndex, &cell) ? cell.strFilePath : "";
}

// The print dialog over job: "Printer" prints the current picture, "batch_Print" the checked ones.
void RegisterPrintDialog(const char* control, bool checked) {
    RegisterFeatureWindow(control, [checked](MainWindow& owner, const std::string& name) {
        PrintJobFiles job{CurrentFilePath(), {}};
        if (checked) {
            for (const CheckedFile& f : owner.GetCheckedItems(false)) job.paths.push_back(f.path);
        } else if (!job.currentPath.empty()) {
            job.paths.push_back(job.currentPath);
        }
        CDUIPrintingDialog dialog("PrintDialog.xml", owner.GetHWND());
        dialog.SetPrintFiles(std::move(job));
        return RunBatchWindow(dialog, owner, name);
    });
}

// The current page's pictures for a problem report: its capture, its
// processed page and, for one half of a split page, the other half's.
bool CurrentReportPictures(const MainWindow& owner, ReportPictures& out) {
    ImageUnitCells cell;
    if (g_nCurrentIndex < 0 || !CopyFileRecord(g_nCurrentIndex, &cell)) return false;
    out = ReportPictures{cell.strSourcePath, cell.strFilePath, ""};
    int pair = -1;
    ImageUnitCells other;
    if (cell.nHalfPage != 0 && owner.FindPairedPage(g_nCurrentIndex, pair) && CopyFileRecord(pair, &other))
        out.pairResult = other.strFilePath;
    return true;
}

}  // namespace

void RegisterFeatureWindows() {
    RegisterBatchWindow<CModalWindow>("batch_modal", "ModalDialog.xml");
    RegisterBatchWindow<CStandardWindow>("batch_standard", "StandardDialog.xml");
    RegisterBatchWindow<CBatchFillHoleWindow>("batch_FillHole", "BatchFillHole.xml");
    RegisterBatchWindow<CBatchHandwrittenEraseWindow>("batch_EraseHandwritten", "BatchEraseHandwritten.xml");
    RegisterBatchWindow<CHueContrastWindow>("batch_HueContrast", "HueContrastDialog.xml");
    RegisterBatchWindow<CFlipWindow>("batch_flip", "FlipDialog.xml");
    RegisterCutWindow<CBatchEdgeClipping>("optBatchEdgeClipping");
    RegisterCutWindow<CProCutWindow>("batch_procut");
    RegisterBatchWindow<CPNGWindow>("batch_PNG", "PNGDialog.xml");
    RegisterBatchWindow<CBMPWindow>("batch_BMP", "BMPDialog.xml");
    RegisterBatchWindow<CQuickPdfWindow>("pdf_quick", "QuickPDFDialog.xml");
    RegisterFeatureWindow("batch_TIFF", [](MainWindow& owner, const std::string& name) {
        CTiffWindow window("TiffDialog.xml", &owner);
        FeatureWindowResult result = RunBatchWindow(window, owner, name);
        result.overSizeLimit = window.IsOverSizeLimit();
        return result;
    });
    RegisterBatchWindow<CWatermarkWindow>("batch_watermark", "WatermarkDialog.xml");
    RegisterPrintDialog("batch_Print", true);
    RegisterPrintDialog("Printer", false);
    RegisterFeatureWindow("batch_rename", [](MainWindow& owner, const std::string& name) {
        CRenameWindow window("RenameDialog.xml", &owner);
        FeatureWindowResult result = RunBatchWindow(window, owner, name);
        result.doneCount = window.GetDoneCount();
        return result;
    });
    // Help and support.
    RegisterFeatureWindow("btnHelp", [](MainWindow& owner, const std::string&) {
        ShowHelpDialog(owner.GetHWND());
        return FeatureWindowResult{1};
    });
    // The problem report of the current page.
    RegisterFeatureWindow("SignUpload", [](MainWindow& owner, const std::string&) {
        SignUploadOwner report;
        report.window = owner.GetHWND();
        report.queue = &owner.ReportQueue();
        report.currentPictures = [&owner](ReportPictures& out) { return CurrentReportPictures(owner, out); };
        report.firmwareVersion = [] {
            std::string version;
            return ReadFwVersion(version) == 0 ? version : std::string();
        };
        return FeatureWindowResult{RunSignUploadDialog(report)};
    });
    // The formula command of the formula tool.
    RegisterFeatureWindow("FormulaSaveBtn", [](MainWindow& owner, const std::string&) {
        return FeatureWindowResult{owner.OpenFormulaTaskWindow()};
    });
    RegisterFeatureWindow("SettingBtn1", [](MainWindow& owner, const std::string&) {
        FeatureWindowResult result;
        result.code = RunSettingDialog(&owner, nullptr);
        return result;
    });
    // The account pages by kind (MainWindow::OpenWebWindow).
    for (int kind = 1; kind <= 4; ++kind) {
        RegisterFeatureWindow(
            "FormulaWebWindow:" + std::to_string(kind), [kind](MainWindow& owner, const std::string&) {
                FeatureWindowResult result;
                CFormulaWebWindow* open = nullptr;
                // The owner forwards the page's frame requests while it is open.
                result.code = RunFormulaWebWindow(owner.GetHWND(), kind, &open,
                                                  [&owner](CWindowWnd* window) { owner.SetWebWindow(window); });
                return result;
            });
    }
}
