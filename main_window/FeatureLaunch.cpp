/*
 * Answers what a control name launches, from two fixed tables of settings and a registry of window
 * factories filled at run time. The lookups return a pointer, null for an unknown name. The
 * registry has no lock, so callers must not change it from one thread while another uses it.
 */
#include "main_window/FeatureLaunch.h"

#include <map>

namespace {

// Made on the first call, so a registration during static initialisation of another source file
// still finds a constructed map.
std::map<std::string, FeatureWindowFactory>& Factories() {
    static std::map<std::string, FeatureWindowFactory> factories;
    return factories;
}

constexpr unsigned P = kStopPlayback, C = kCheckFiles, L = kLeaveTool, S = kPromptSave;
constexpr unsigned kBatchReload = kMessageOnOk | kRefreshListOnOk | kReloadAlways | kReloadThumbAlways;
constexpr unsigned kCutDone = kResetViewOnOk | kMessageOnOk | kRefreshListOnOk;

// The lookup takes the first match, so a control name belongs in one row only. The last column may
// be null, as for batch_rename, and its reader must allow for that.
const FeatureLaunchRow kLaunchRows[] = {
    {"batch_modal", P | C | L, "批量转换模式", kMessageOnOk | kRefreshListOnOk | kReloadAlways | kImportCopyCounts,
     "批量转换色彩模式已完成"},
    {"batch_standard", P | C | L, "批量规格化", kCutDone, "批量规格化已完成"},
    {"batch_FillHole", C | L, "孔洞填充", kBatchReload, "批量孔洞填充已完成"},
    {"batch_EraseHandwritten", C | L, "手写擦除", kBatchReload, "批量手写擦除已完成"},
    {"optBatchEdgeClipping", C | L, "书籍裁叠边", kCutDone, "书籍裁叠边已完成！"},
    {"batch_procut", P | C | L, "专业裁剪", kCutDone, "专业裁剪已完成！"},
    {"batch_HueContrast", P | C | L, "色相/对比度", kBatchReload, "批量调整色相/对比度已完成"},
    {"batch_flip", P | C | L, "批量旋转", kMessageOnOk | kRefreshListOnOk | kReloadFileOnOk, "批量旋转已完成"},
    {"batch_watermark", C | L, "水印", kResetSelectedOnOk | kMessageOnOk | kRefreshListOnOk, "批量添加水印已完成"},
    {"batch_rename", P | C | L, "批量重命名", kRenameCount, nullptr},
    {"pdf_quick", P | C | L | S, "QuickPdf", kMessageOnOk, "已完成！"},
    {"batch_TIFF", C | L | S, "生成TIFF", kTiffResult, "已完成！"},
    {"batch_PNG", C | L | S, "生成PNG", kMessageOnOk, "已完成！"},
    {"batch_BMP", C | L | S, "生成BMP", kMessageOnOk, "已完成！"},
    {"batch_Print", P | C | L | kHideCrop, "打印设置", kMessageOnOk, "文件打印结束！"},
    {"Printer", kLeaveToolView | S | kNeedCurrent | kHideCrop, "打印设置", kMessageOnOk, "文件打印结束！"},
    {"SignUpload", P, "SignUploadWindow", kMessageOnOk,
     "您的问题已经反馈成功，我们的客服人员会在48小时之内与您取得联系！"},
};

// The number after each list is its length and has to be changed with it: {2, 9, 10} goes with 3.
// The QuickOcr list holds the values of the four rows above, 1 + 3 + 2 + 2 = 8.
const RecognitionLaunchRow kRecognitionRows[] = {
    {"batch_txt", C | L | S, {7}, 1, false, false},
    {"pdf_double", C | L | S, {2, 9, 10}, 3, false, false},
    {"batch_ocr", P | C | L | S, {5, 6}, 2, false, false},
    {"batch_ocr_excel", P | C | L | S, {3, 4}, 2, false, false},
    {"QuickOcr", P | kNeedCurrent | kLeaveToolView | S, {2, 9, 10, 3, 4, 5, 6, 7}, 8, true, true},
};

}  // namespace

// Registering a name again replaces its earlier factory.
void RegisterFeatureWindow(const std::string& control, FeatureWindowFactory factory) {
    Factories()[control] = std::move(factory);
}

// The pointer leads into the map: later registrations of other names leave it valid, but
// ClearFeatureWindows makes it dangle.
const FeatureWindowFactory* FindFeatureWindow(const std::string& control) {
    auto it = Factories().find(control);
    return it == Factories().end() ? nullptr : &it->second;
}

void ClearFeatureWindows() { Factories().clear(); }

const FeatureLaunchRow* FindLaunchRow(const std::string& control) {
    for (const FeatureLaunchRow& row : kLaunchRows)
        if (control == row.control) return &row;
    return nullptr;
}

const RecognitionLaunchRow* FindRecognitionLaunch(const std::string& control) {
    for (const RecognitionLaunchRow& row : kRecognitionRows)
        if (control == row.control) return &row;
    return nullptr;
}

// This set is kept by hand beside the tables; a new row does not enter it by itself.
const std::set<std::string>& FeatureButtons() {
    static const std::set<std::string> names = {
        // Batch, output and recognition launches.
        "batch_modal", "batch_standard", "batch_FillHole", "batch_EraseHandwritten", "optBatchEdgeClipping",
        "batch_procut", "batch_HueContrast", "batch_flip", "batch_rename", "pdf_quick", "batch_TIFF", "batch_PNG",
        "batch_BMP", "batch_Print", "Printer", "batch_txt", "pdf_double", "batch_ocr", "batch_ocr_excel", "QuickOcr",
        // Help, report, the formula command; the manual denoise has no window.
        "btnHelp", "SignUpload", "FormulaSaveBtn", "t2_NoiseManual"};
    return names;
}

std::vector<std::string> FeatureWindowNames() {
    std::vector<std::string> names;
    for (const FeatureLaunchRow& row : kLaunchRows) names.push_back(row.control);
    // Names from the launch table are already in the list and recognition names are left out, so
    // this adds FormulaSaveBtn, btnHelp and t2_NoiseManual, in the set's sorted order.
    for (const std::string& name : FeatureButtons())
        if (!FindLaunchRow(name) && !FindRecognitionLaunch(name)) names.push_back(name);
    names.push_back("SettingBtn1");
    // Gives FormulaWebWindow:1 to FormulaWebWindow:4, one name for each kind.
    for (int kind = 1; kind <= 4; ++kind) names.push_back("FormulaWebWindow:" + std::to_string(kind));
    return names;
}
