#pragma once
// The windows of other features that the main window opens by control name,
// and the steps every launch runs around them. The windows register once at
// start-up (program/FeatureWindows.cpp), so the main window does not depend
// on the libraries that hold them.
#include <functional>
#include <set>
#include <string>
#include <vector>

class MainWindow;

// What a feature window gives back: its close code (1 done, 2 cancelled),
// the TIFF window's size-limit flag and the rename window's count.
struct FeatureWindowResult {
    int code = 2;
    bool overSizeLimit = false;
    long long doneCount = -1;
};

// Creates the window with the main window as owner, runs it modally and
// destroys it; the launch steps before and after it are the main window's.
using FeatureWindowFactory = std::function<FeatureWindowResult(MainWindow& owner, const std::string& control)>;

void RegisterFeatureWindow(const std::string& control, FeatureWindowFactory factory);
// The factory of control; null when none registered.
const FeatureWindowFactory* FindFeatureWindow(const std::string& control);
// Removes every registration (tests).
void ClearFeatureWindows();

// Steps before the window, run in this order.
enum LaunchStep : unsigned {
    kStopPlayback = 1,    // stop local playback when active
    kCheckFiles = 2,      // checked readable JPEG files required
    kLeaveTool = 4,       // leave the current tool when a file is current
    kPromptSave = 8,      // offer to save the current picture's edits
    kNeedCurrent = 16,    // nothing without a current picture
    kLeaveToolView = 32,  // leave the tool whenever the view exists
    kHideCrop = 64,       // hide the view's crop controls first
};

// What follows the window. "On OK" means it closed with 1.
enum LaunchAfter : unsigned {
    kResetViewOnOk = 1,        // show the current path again and fit
    kMessageOnOk = 2,          // the row's message, success icon
    kRefreshListOnOk = 4,      // thumbnails re-made where shown
    kReloadAlways = 8,         // reload the view and its colour mode
    kReloadThumbAlways = 16,   // the current row's thumbnail re-made
    kReloadFileOnOk = 32,      // the current file read again from its path
    kImportCopyCounts = 64,    // the reload's colour mode also needs the import copy gone
    kRenameCount = 128,        // the message by the rename count
    kTiffResult = 256,         // any code but 2: the size-limit or the done message
    kResetSelectedOnOk = 512,  // the view reset only with a current row
};

struct FeatureLaunchRow {
    const char* control;
    unsigned steps;
    const char* title;
    unsigned after;
    const char* doneMessage;
};

// The launch of control; null for a control that is not a feature launch.
const FeatureLaunchRow* FindLaunchRow(const std::string& control);

// The recognition launches: export type codes in order and the single-file
// flag; the title is the button's text (its tool tip for "QuickOcr").
struct RecognitionLaunchRow {
    const char* control;
    unsigned steps;
    int types[8];
    int typeCount;
    bool singleFile;
    bool titleFromToolTip;
};
const RecognitionLaunchRow* FindRecognitionLaunch(const std::string& control);

// The main window's buttons whose click goes through its feature door
// (MainWindow::OpenFeatureWindow).
const std::set<std::string>& FeatureButtons();
// Every name the main window opens a registered window by: the launch rows,
// the feature buttons that are not recognition launches, the settings and
// the account pages by kind ("FormulaWebWindow:1" .. "FormulaWebWindow:4").
std::vector<std::string> FeatureWindowNames();

// Texts the launches show.
inline constexpr const char* kSelectTargetFilesText = "请先在右侧列表中选取目标文件！";
inline constexpr const char* kOnlyJpegText = "选择了JPG格式以外的文件，将被忽略！";
inline constexpr const char* kTooManyPixelsText = "选择了像素超过2亿的图片，将被忽略！";
inline constexpr const char* kTiffLimitText = "TIFF最大支持4GB,如需要加入更多图片，请选择其他格式再试！";
inline constexpr const char* kRenameDoneText = "批量重命名已完成";
inline constexpr const char* kRenameFailedText = "重命名失败！请检查命名规则再重试！";
