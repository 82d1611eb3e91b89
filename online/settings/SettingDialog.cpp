/*
 * Runs the settings window: pages chosen by options, values stored on closing, a language change
 * that restarts the program, and the check, download and start of a software update. Notify
 * receives the window's events and passes them to OnClick, OnPageSelected or the e-mail handlers.
 * The check and the download run on detached threads that hold the window handle and a shared flag
 * but never the dialog object, and report through messages handled in HandleCustomMessage.
 * m_bUpdating keeps some pages from opening during a download, and m_downloadContinue is the flag
 * that stops it.
 */
#include "online/settings/SettingDialog.h"

#include "batch/ImageServerLifecycle.h"
#include "core/ConctrlIni.h"
#include "core/Globals.h"
#include "core/LanguageXml.h"
#include "core/LogWriter.h"
#include "core/PublicData.h"
#include "core/ScanSettings.h"
#include "core/ServiceRequest.h"
#include "core/ui/BrowserOpen.h"
#include "core/ui/FilePickers.h"
#include "core/ui/MsgDialog.h"
#include "core/ui/TranslateText.h"
#include "ocr/MainTask.h"
#include "online/OnlineGlobals.h"
#include "online/SurveyPost.h"
#include "online/UpdateCheck.h"
#include "platform/win/WinFolders.h"
#include "platform/win/WinProcess.h"

#include <chrono>
#include <cstdlib>
#include <thread>

// 1 stands for 50 Hz and 2 for 60 Hz.
int g_nPowerFrequency = 1;
// The text last shown for the version check, kept outside the dialog so that it outlives it.
std::string g_strUpdateMessage;
// Called just before the program restarts itself; when it is empty the step is skipped.
std::function<void()> CSettingDialogUnfinished::s_fnReleaseSingleInstance;
std::function<bool(int)> CSettingDialogUnfinished::s_fnSendEmail = UpdateTrainningEMail;
// Replaces the built-in restart when set; null means RestartOwnProgram.
bool (*CSettingDialogUnfinished::s_pfnRestartProgram)() = nullptr;

namespace {

// ModelDpi takes this width as a sign that the capture size has yet to be set from the device
// model.
constexpr int kDefaultCaptureWidth = 3264;
constexpr DWORD kEmailTextColor = 0xFF000000;
constexpr DWORD kEmailStoredColor = 0xFFA9ABB3;
constexpr DWORD kEmailIdleColor = 0xFFAAABB0;
constexpr const char* kCheckingText = "正在检测是否需要更新...";
constexpr const char* kUpdateFailedText = "更新失败！";
constexpr const char* kCheckFailedText = "检测更新失败，请检查网络后重试。";
constexpr const char* kFirmwarePrompt = "固件升级中请勿断开网络、USB线和设备电源 ，否则将造成不可预知故障！";

// What a check worker hands to the dialog (valid during the send).
struct CheckOutcome {
    std::string message;
    bool newer = false;
};

std::string CurrentVersionText() { return TranslateText("当前版本 ：") + g_strSoftVersion; }

// Starts a second instance of the same executable without arguments. It does not end the current
// one; the caller sees to that.
bool RestartOwnProgram() {
    const std::string self = GetModuleFileName();
    HANDLE process = StartProcess(self, {}, false);
    if (!process) {
        LOG_ERROR("Restart Failed! ExeName = %s,GLE = %d", self.c_str(), static_cast<int>(GetLastError()));
        return false;
    }
    CloseHandle(process);
    return true;
}

}  // namespace

// Either window may be null. A scan window limits the dialog to the scanner pages, and the main
// window serves as owner of the message boxes.
CSettingDialogUnfinished::CSettingDialogUnfinished(LPCTSTR skinFile, CWindowWnd* mainWindow, CWindowWnd* scanWindow)
    : CDuiWindowBase(skinFile), m_pMainWindow(mainWindow), m_pScanWindow(scanWindow) {}

CSettingDialogUnfinished::~CSettingDialogUnfinished() {
    // A worker still running only holds the window handle and its flag.
    if (m_downloadContinue) *m_downloadContinue = false;
}

LPCTSTR CSettingDialogUnfinished::GetWindowClassName() const { return "UISkinPickerDialog"; }

// Gives null when the skin has no control of that name, so callers test the result before using
// it.
CControlUI* CSettingDialogUnfinished::Control(LPCTSTR name) { return m_pm.FindControl(name); }

// Null entries are allowed, so the lists can be filled straight from Control without checks.
void CSettingDialogUnfinished::SetControlsVisible(const std::vector<CControlUI*>& controls, bool visible) {
    for (CControlUI* c : controls)
        if (c) c->SetVisible(visible);
}

void CSettingDialogUnfinished::SelectOption(CControlUI* option, bool selected) {
    // GetInterface gives null for a control of another kind, which is then left as it is.
    if (auto* o = option ? static_cast<COptionUI*>(option->GetInterface("Option")) : nullptr)
        o->Selected(selected, false);
}

bool CSettingDialogUnfinished::IsSelected(CControlUI* option) const {
    auto* o = option ? static_cast<COptionUI*>(option->GetInterface("Option")) : nullptr;
    return o && o->IsSelected();
}

int CSettingDialogUnfinished::ModelDpi() {
    // The capture size has to be settled first, because the DPI on the next line is worked out
    // from g_nCaptureWidth.
    if (g_nCaptureWidth == kDefaultCaptureWidth) CPublicData::SetCaptureSizeByModel(g_strModelCode);
    return CPublicData::DpiForModel(g_nCaptureWidth, 0);
}

void CSettingDialogUnfinished::Notify(TNotifyUI& msg) {
    // Some notifications may come without a sender; the empty name then matches none of the
    // branches below.
    const std::string name = msg.pSender ? std::string(msg.pSender->GetName()) : std::string();
    if (msg.sType == DUI_MSGTYPE_WINDOWINIT) {
        OnWindowInit();
    } else if (msg.sType == DUI_MSGTYPE_CLICK) {
        OnClick(name);
    } else if (msg.sType == DUI_MSGTYPE_SELECTCHANGED) {
        if (name == "AllowNetRequest") {
            // Takes effect and is stored at once, without waiting for the dialog to be closed.
            g_nAllowNetwork = IsSelected(msg.pSender) ? 1 : 0;
            g_ConctrlIni.WriteIniInt("SettingInfo", "AllowNetwork", g_nAllowNetwork);
        } else if (IsSelected(msg.pSender) || TakeQueuedPage(name)) {
            // The options of a group also report being deselected.
            OnPageSelected(name);
        }
    } else if (msg.sType == DUI_MSGTYPE_TEXTCHANGED && name == "edtEmail") {
        OnEmailTextChanged();
    } else if (msg.sType == DUI_MSGTYPE_SETFOCUS && name == "edtEmail") {
        OnEmailFocus(true);
    } else if (msg.sType == DUI_MSGTYPE_KILLFOCUS && name == "edtEmail") {
        OnEmailFocus(false);
    }
}

// Prepares the window in a fixed order. Controls are looked up first, then filled from the
// globals; then the scan window's restrictions apply, and then the limits of the device. The DPI
// field comes last because it is filled only if it is still visible after those limits.
void CSettingDialogUnfinished::OnWindowInit() {
    m_pSystemGroup = Control("Settings_System");
    m_pScannerGroup = Control("Settings_Scanner");
    m_pVersionOption = Control("Settings_System_SoftwareVersion");
    m_pDpiOption = Control("Settings_Scanner_DPI");
    m_pUpdate1 = Control("Update1");
    m_pUpdate2 = Control("Update2");
    // The smart-cut panel is in this list and not in the next one, which is why the scanner pages
    // hide both.
    m_vecScannerSubPanels = {Control("Set_Scanner_FrequencySet"), Control("Set_Scanner_Page_Smart_Cut")};
    m_vecAllPanels = {
        Control("Set_System_SoftwareVersion"), Control("Set_System_LanguageSet"), Control("Set_System_Help"),
        Control("Set_Scanner_FrequencySet"),   Control("Set_Saving_Path"),        Control("Set_System_Privacy"),
        Control("Set_System_PicStorageType"),  Control("Set_Scanner_DPI")};

    if (CControlUI* path = Control("lab_Path")) path->SetText(WorkingFolders.m_strScanStorageDir.c_str());
    // Hidden until a check reports a newer version.
    if (CControlUI* update = Control("SoftwareVersionUpdate")) update->SetVisible(false);
    SelectOption(Control("AllowNetRequest"), g_nAllowNetwork != 0);

    SelectOption(m_pScannerGroup, true);
    // The page is queued rather than opened here, so it is shown once this set-up has finished.
    if (m_pVersionOption) QueuePage(m_pVersionOption);
    m_fProgressTotal = 0.0f;
    m_fProgressDone = 0.0f;
    m_bUpdating = false;
    m_bChecking = false;

    if (auto* combo = static_cast<CComboUI*>(
            Control("Language_Combo") ? Control("Language_Combo")->GetInterface("Combo") : nullptr)) {
        // An item's position is also the index into g_vecLanguageCodes when the language is
        // applied, so the items must stay in the order of the list.
        for (std::size_t i = 0; i < g_vecLanguageNames.size(); ++i) {
            auto* item = new CListLabelElementUI();
            item->SetText(g_vecLanguageNames[i].c_str());
            item->SetInset(RECT{10, 0, 0, 0});
            combo->Add(item);
        }
        SelectLanguageItem(true);
    }

    // All three are cleared before one is set, so that exactly one ends up selected whatever the
    // skin preselects.
    for (LPCTSTR q : {"Set_System_PicStorageQuality_low", "Set_System_PicStorageQuality_Middle",
                      "Set_System_PicStorageQuality_high"})
        SelectOption(Control(q), false);
    // 1 is low and 3 is high; any other value, such as 0, falls back to middle.
    const char* quality = g_nPicStorageQuality == 1   ? "Set_System_PicStorageQuality_low"
                          : g_nPicStorageQuality == 3 ? "Set_System_PicStorageQuality_high"
                                                      : "Set_System_PicStorageQuality_Middle";
    SelectOption(Control(quality), true);

    SelectOption(Control("Frequency_50HZ"), false);
    SelectOption(Control("Frequency_60HZ"), false);
    // Any value other than 2 counts as 50 Hz.
    SelectOption(Control(g_nPowerFrequency == 2 ? "Frequency_60HZ" : "Frequency_50HZ"), true);

    SelectOption(Control("Auto_Page_Break"), false);
    SetControlsVisible({Control("Set_Page_Smart_Cut_Positive"), Control("Set_Page_Smart_Cut_Reverse")}, false);
    SelectOption(Control("Set_Page_Smart_Cut_Positive"), true);
    SelectOption(Control("Set_Page_Smart_Cut_Reverse"), false);

    // Opened from the scan window, the dialog offers no system pages and starts on the picture
    // quality page.
    if (m_pScanWindow) {
        SetControlsVisible({m_pSystemGroup, m_pVersionOption, Control("Settings_System_LanguageSet"),
                            Control("Settings_System_HelpUpdate"), Control("Settings_System_Privacy")},
                           false);
        // Handled after the version page's, which it replaces.
        if (CControlUI* page = Control("Settings_System_PicStorageType")) QueuePage(page);
    }
    if (!g_bInternationalEdition)
        if (CControlUI* email = Control("verEmailSetting")) email->SetVisible(false);

    // Comes after the choices above so that the limits of the device have the last word on what is
    // visible.
    CPublicData::ApplyDeviceUiLimits(std::string(m_strSkinFile), m_pm, g_vecDeviceUILimits);

    if (m_pDpiOption && m_pDpiOption->IsVisible()) {
        int dpi = ModelDpi();
        // The same range as in SaveSettings, 72 to 600. Outside it, as with the -1 that stands for
        // "use the model's value", the DPI of the model is shown.
        if (g_nCustomDpi > 71 && g_nCustomDpi < 601) dpi = g_nCustomDpi;
        if (CControlUI* edit = Control("Set_Scanner_DPI_Other_Edit")) edit->SetText(std::to_string(dpi).c_str());
    }
}

// Sends the selection event later, through the message queue. The name is noted because the option
// may not be selected when the event arrives, and Notify would then take it for a deselection.
void CSettingDialogUnfinished::QueuePage(CControlUI* option) {
    m_vecQueuedPages.push_back(std::string(option->GetName()));
    m_pm.SendNotify(option, DUI_MSGTYPE_SELECTCHANGED, 0, 0, true);
}

bool CSettingDialogUnfinished::TakeQueuedPage(const std::string& name) {
    for (auto it = m_vecQueuedPages.begin(); it != m_vecQueuedPages.end(); ++it) {
        if (*it != name) continue;
        // Each queued name is good for one event. Left in place, it would make a later deselection
        // of the same option open its page again.
        m_vecQueuedPages.erase(it);
        return true;
    }
    return false;
}

void CSettingDialogUnfinished::SelectLanguageItem(bool takeFocus) {
    CControlUI* control = Control("Language_Combo");
    auto* combo = control ? static_cast<CComboUI*>(control->GetInterface("Combo")) : nullptr;
    if (!combo) return;
    // Stays within both lists, as they may differ in length. When no code matches g_strLanguage,
    // the selection remains unchanged.
    for (std::size_t i = 0; i < g_vecLanguageCodes.size() && i < g_vecLanguageNames.size(); ++i) {
        if (g_vecLanguageCodes[i] != g_strLanguage) continue;
        combo->SelectItem(static_cast<int>(i), takeFocus);
        combo->SetTextPadding(RECT{10, 0, 0, 0});
    }
}

void CSettingDialogUnfinished::OnClick(const std::string& name) {
    if (name == "closebtn") {
        SaveSettings();
    } else if (name == "TechnicalSupportBtn") {
        OnSupportButton();
    } else if (name == "Frequency_50HZ") {
        g_nPowerFrequency = 1;
    } else if (name == "Frequency_60HZ") {
        g_nPowerFrequency = 2;
    } else if (name == "Frequency_50HZ2" || name == "Frequency_60HZ2") {
        // These two are separate controls that stand for the options above, so the options have to
        // be switched along with the value.
        const bool fifty = name == "Frequency_50HZ2";
        SelectOption(Control("Frequency_50HZ"), fifty);
        SelectOption(Control("Frequency_60HZ"), !fifty);
        g_nPowerFrequency = fifty ? 1 : 2;
    } else if (name == "SoftwareVersionUpdate") {
        StartDownload();
    } else if (name == "SoftwareVersionUpdateBreak") {
        StopDownloadAndClose();
    } else if (name == "OnlineDetectionUpdateConfirmBtn") {
        OnFirmwareConfirm();
    } else if (name == "LanguageSetBtn") {
        OnLanguageButton();
    } else if (name == "SelectPath") {
        OnSelectPath();
    } else if (name == "PrivacyStatement") {
        const std::string page = PrivacyPageAddress();
        if (!page.empty()) ShellExecuteOpen(page);
    } else if (name == "btnUpdataEMail") {
        OnSendEmail();
    }
}

// Gives a running check a moment to finish before another page opens. The wait is limited to 300
// ms because the worker delivers its result with SendMessage before it raises the flag, and this
// thread handles no messages while it sleeps here; an unlimited wait could leave both waiting for
// each other.
void CSettingDialogUnfinished::StopCheck() {
    if (m_checkEnded) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        while (!*m_checkEnded && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    m_bChecking = false;
}

// Opens the page that belongs to an option. The pattern is to select the group, hide the other
// panels and then show the one wanted; showing it earlier would have it hidden again by
// m_vecAllPanels.
void CSettingDialogUnfinished::OnPageSelected(const std::string& name) {
    auto hideUpdates = [this] { SetControlsVisible({m_pUpdate1, m_pUpdate2}, false); };
    auto show = [this](LPCTSTR panel) {
        if (CControlUI* c = Control(panel)) c->SetVisible(true);
    };
    auto systemPage = [&](CControlUI* option) {
        SelectOption(m_pSystemGroup, true);
        SelectOption(option, true);
    };
    CControlUI* option = Control(name.c_str());
    if (name == "Settings_System_SoftwareVersion") {
        // During a download the page stays as it is, so that the progress bar and the stop button
        // remain in reach.
        if (m_bUpdating) return;
        StopCheck();
        systemPage(option);
        SetControlsVisible({m_pUpdate1}, true);
        SetControlsVisible({m_pUpdate2}, false);
        SetControlsVisible(m_vecAllPanels, false);
        show("Set_System_SoftwareVersion");
        // Must be set before the call below: StartUpdateCheck shows the "checking" text only while
        // this is true.
        m_bChecking = true;
        OnVersionPageShown();
    } else if (name == "Settings_System_LanguageSet") {
        if (m_bUpdating) return;
        StopCheck();
        systemPage(option);
        hideUpdates();
        SetControlsVisible(m_vecAllPanels, false);
        show("Set_System_LanguageSet");
        SelectLanguageItem(true);
    } else if (name == "Settings_System_HelpUpdate") {
        if (m_bUpdating) return;
        StopCheck();
        systemPage(option);
        hideUpdates();
        SetControlsVisible(m_vecAllPanels, false);
        show("Set_System_Help");
        // Filled when offered (the edition may hide it); seen once its panel shows.
        if (CControlUI* email = Control("edtEmail"); email && email->IsVisible()) FillEmailField();
    } else if (name == "Settings_System_Privacy") {
        SetControlsVisible(m_vecAllPanels, false);
        systemPage(option);
        show("Set_System_Privacy");
    } else if (name == "Settings_Scanner_FrequencySet" || name == "Settings_System_PicStorageType" ||
               name == "Settings_Scanner_Path" || name == "Settings_Scanner_DPI") {
        SelectOption(m_pScannerGroup, true);
        if (name == "Settings_Scanner_FrequencySet" || name == "Settings_System_PicStorageType")
            SelectOption(option, true);
        if (name != "Settings_System_PicStorageType") hideUpdates();
        SetControlsVisible(m_vecScannerSubPanels, false);
        SetControlsVisible(m_vecAllPanels, false);
        // The last name needs no test of its own, as the branch admits just these four.
        show(name == "Settings_Scanner_FrequencySet"    ? "Set_Scanner_FrequencySet"
             : name == "Settings_System_PicStorageType" ? "Set_System_PicStorageType"
             : name == "Settings_Scanner_Path"          ? "Set_Saving_Path"
                                                        : "Set_Scanner_DPI");
    }
}

// Stores the choices, stops a running download and closes the dialog with 1. Both the close button
// and a confirmed update failure end here.
void CSettingDialogUnfinished::SaveSettings() {
    static const struct {
        LPCTSTR name;
        int value;
    } qualities[] = {{"Set_System_PicStorageQuality_low", 1},
                     {"Set_System_PicStorageQuality_Middle", 2},
                     {"Set_System_PicStorageQuality_high", 3}};
    for (const auto& q : qualities) {
        // With none of the three selected, the stored quality stays as it was.
        if (!IsSelected(Control(q.name))) continue;
        g_ConctrlIni.WriteIniString("PicStorageQuality", "Set_System_PicStorageQuality", std::to_string(q.value));
        g_nPicStorageQuality = q.value;
    }
    g_ConctrlIni.WriteIniString("AutoPageBreak", "Auto_Page_Break", IsSelected(Control("Auto_Page_Break")) ? "1" : "0");
    if (IsSelected(Control("Set_Page_Smart_Cut_Positive")))
        g_ConctrlIni.WriteIniString("PageSmartCutPositiveOrReverse", "Set_Page_Smart_Cut_PositiveOrReverse", "1");
    if (IsSelected(Control("Set_Page_Smart_Cut_Reverse")))
        g_ConctrlIni.WriteIniString("PageSmartCutPositiveOrReverse", "Set_Page_Smart_Cut_PositiveOrReverse", "2");
    // The flag is lowered before the pointer is dropped. The worker has its own reference, so
    // reset alone would not stop it.
    if (m_downloadContinue) *m_downloadContinue = false;
    m_downloadContinue.reset();
    m_bUpdating = false;
    // A device without the DPI option keeps its g_nCustomDpi, since a hidden field holds nothing
    // the user chose.
    if (m_pDpiOption && m_pDpiOption->IsVisible()) {
        const int model = ModelDpi();
        int dpi = 0;
        if (CControlUI* edit = Control("Set_Scanner_DPI_Other_Edit")) {
            const std::string text = edit->GetText();
            char* end = nullptr;
            const long value = std::strtol(text.c_str(), &end, 10);
            // Text after the number is ignored, so "300dpi" gives 300. "abc", an empty field, 71
            // and 601 all give 0, which the next step replaces with the DPI of the model.
            dpi = (end && end != text.c_str() && value >= 72 && value <= 600) ? static_cast<int>(value) : 0;
        }
        if (dpi == 0) dpi = model;
        // -1 means "follow the model". With a model value of 300, entering 300 stores -1 and
        // entering 400 stores 400, so a setting left at the default still follows when the model
        // changes.
        g_nCustomDpi = dpi == model ? -1 : dpi;
    }
    Close(1);
}

void CSettingDialogUnfinished::OnSelectPath() {
    std::string folder = WorkingFolders.m_strScanStorageDir;
    // A cancelled choice changes neither the folder nor the stored path.
    if (!SelectStorageFolder(folder, m_hWnd, 1)) return;
    WorkingFolders.m_strScanStorageDir = folder;
    g_ConctrlIni.WriteIniString("SettingInfo", "SavePath", folder);
    if (CControlUI* path = Control("lab_Path")) path->SetText(folder.c_str());
}

void CSettingDialogUnfinished::OnSupportButton() {
    OpenInBrowser(m_hWnd, SupportPageAddress(3));
    OpenFolder(m_hWnd, CPublicData::GetInfoDir());
    g_ConctrlIni.WriteIniInt("Extend", "FRE_OCR_LOG", 1);
}

// The language change ends the program as its close button does: not while
// background jobs wait or run (they would be lost with the restart).
bool CSettingDialogUnfinished::RefusedForRunningJobs() {
    if (CountUnfinishedBackgroundJobs() == 0) return false;
    ShowMessageDialog(m_pMainWindow ? m_pMainWindow->GetHWND() : m_hWnd, kTasksStillRunningText);
    return true;
}

// Asks before anything changes: first the unfinished jobs may refuse, then the user has to agree.
// g_strLanguage is touched only after both, so a refusal leaves the running program in its
// language.
void CSettingDialogUnfinished::OnLanguageButton() {
    HWND owner = m_pMainWindow ? m_pMainWindow->GetHWND() : m_hWnd;
    if (RefusedForRunningJobs()) return;
    if (ShowMessageDialog(owner, "切换语言软件将自动重启，文件列表将被清空（图片仍保留在存储文件夹中），是否继续？", "",
                          MSG_ICON_QUESTION, 1) != 1)
        return;
    CControlUI* control = Control("Language_Combo");
    auto* combo = control ? static_cast<CComboUI*>(control->GetInterface("Combo")) : nullptr;
    // Without a valid selection the current language is kept, and the restart still takes place.
    const int selected = combo ? combo->GetCurSel() : -1;
    if (selected >= 0 && static_cast<std::size_t>(selected) < g_vecLanguageCodes.size())
        g_strLanguage = g_vecLanguageCodes[static_cast<std::size_t>(selected)];
    ApplyLanguageAndRestart();
}

// The order matters. The language is written before the new process can read it, the log is closed
// after its last message, and the single-instance hold is released before the start, or the new
// process could find this one still holding it.
void CSettingDialogUnfinished::ApplyLanguageAndRestart() {
    ReleaseImageAlgorithms();
    g_ConctrlIni.WriteIniString("LanguageType", "LanguageTypeSelect", g_strLanguage);
    LOG_INFO("Language changed to %s: restart", g_strLanguage.c_str());
    g_LogWriter.Close();
    if (s_fnReleaseSingleInstance) s_fnReleaseSingleInstance();
    // Only posts the request to quit, so the restart below still runs before the message loop
    // ends.
    PostQuitMessage(0);
    if (s_pfnRestartProgram)
        s_pfnRestartProgram();
    else
        RestartOwnProgram();
}

// Only switches the controls over to the warning and its confirm button; no transfer is started
// here.
void CSettingDialogUnfinished::OnFirmwareConfirm() {
    SetControlsVisible({Control("OnlineDetectionUpdate")}, true);
    SetControlsVisible({Control("OnlineDetectionUpdateTemp")}, false);
    if (CControlUI* prompt = Control("OnlineDetectionUpdatePromptInfo")) {
        prompt->SetVisible(true);
        // Shown as it stands, not through the table.
        prompt->SetText(kFirmwarePrompt);
    }
    SetControlsVisible({Control("OnlineDetectionUpdateSlider")}, false);
    SetControlsVisible({Control("OnlineDetectionUpdateConfirmBtnOK")}, true);
    SetControlsVisible({Control("OnlineDetectionUpdateRetryBtn")}, false);
}

// Three stages share one bar, a third each, and lParam names the stage. Stage 1 reports an amount
// out of the total, stages 2 and 3 report percentages. Any other lParam carries the total itself,
// which has to arrive before stage 1 can move the bar.
void CSettingDialogUnfinished::OnFirmwareProgress(WPARAM wParam, LPARAM lParam) {
    CControlUI* control = Control("OnlineDetectionUpdateSlider");
    auto* slider = control ? static_cast<CProgressUI*>(control->GetInterface("Progress")) : nullptr;
    const auto value = static_cast<unsigned>(wParam);
    if (lParam == 1) {
        // With a total of 2000, 1000 gives 16.5, shown as 16. Without a total the bar stays put,
        // which also avoids a division by zero.
        if (slider && m_fProgressTotal > 0) slider->SetValue(static_cast<int>(value / m_fProgressTotal * 33));
        m_fProgressDone = static_cast<float>(value);
    } else if (lParam == 2) {
        // 50 percent gives 16 + 33 = 49, so this stage runs from 33 to 66.
        if (slider) slider->SetValue(static_cast<int>(value * 33u / 100u + 33u));
    } else if (lParam == 3) {
        // Runs from 66 to 99; 100 percent gives 33 + 66 = 99.
        if (slider) slider->SetValue(static_cast<int>(value * 33u / 100u + 66u));
    } else {
        m_fProgressTotal = static_cast<float>(value);
    }
}

// DownloadUpdatePackage sends the total with lParam 4 and the amount done with 1. The bar shows
// percent: 150000 of 300000 gives 50. Until a total above 0 is known the bar does not move.
void CSettingDialogUnfinished::OnDownloadProgress(WPARAM wParam, LPARAM lParam) {
    if (lParam == 4) {
        m_fProgressTotal = static_cast<float>(static_cast<unsigned long>(wParam));
        return;
    }
    CControlUI* control = Control("Set_System_HelpUpdate2_Slider");
    if (auto* bar = control ? static_cast<CProgressUI*>(control->GetInterface("Progress")) : nullptr;
        bar && m_fProgressTotal > 0)
        bar->SetValue(static_cast<int>(static_cast<float>(wParam) / m_fProgressTotal * 100));
    m_fProgressDone = static_cast<float>(wParam);
}

LRESULT CSettingDialogUnfinished::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    switch (uMsg) {
        case WM_DOWNLOAD_PROGRESS:
            OnDownloadProgress(wParam, lParam);
            return 0;
        case WM_FIRMWARE_PROGRESS:
            OnFirmwareProgress(wParam, lParam);
            return 0;
        case WM_UPDATE_CHECK_DONE: {
            // Points to an object on the worker's stack, which exists only until this message has
            // been handled. The text is therefore copied and the pointer must not be kept.
            const auto* outcome = reinterpret_cast<const CheckOutcome*>(lParam);
            if (outcome) g_strUpdateMessage = outcome->message;
            if (CControlUI* label = Control("SoftwareVerNum")) label->SetText(g_strUpdateMessage.c_str());
            if (CControlUI* update = Control("SoftwareVersionUpdate")) {
                // Without an outcome the button counts as not needed and the earlier text is shown
                // again.
                const bool newer = outcome && outcome->newer;
                update->SetVisible(newer);
                update->SetEnabled(newer);
            }
            m_bChecking = false;
            return 0;
        }
        case WM_UPDATE_DOWNLOAD_DONE:
            OnDownloadDone(wParam != 0);
            return 0;
        default:
            // Leaves messages of other kinds to the base window.
            bHandled = FALSE;
            return 0;
    }
}

// ---- Version check and update ---------------------------------------------

void CSettingDialogUnfinished::OnVersionPageShown() {
    // Without permission or a connection no request is made; the page then shows just the
    // installed version and m_bChecking is cleared, as no worker will do it.
    if (g_nAllowNetwork != 0 && CheckNetworkConnectionStatus()) {
        LOG_INFO("Call CheckUpdate On event_selectchanged");
        StartUpdateCheck();
        return;
    }
    LOG_INFO("b_IsCheckSoftwareUpdate:%d", 0);
    if (CControlUI* label = Control("SoftwareVerNum")) label->SetText(CurrentVersionText().c_str());
    if (CControlUI* update = Control("SoftwareVersionUpdate")) update->SetEnabled(false);
    m_bChecking = false;
}

// Starts the check on its own thread and returns at once. The result comes back as
// WM_UPDATE_CHECK_DONE, which fills the label, decides on the update button and clears
// m_bChecking.
void CSettingDialogUnfinished::StartUpdateCheck() {
    // For this device family in the international edition no request is sent; the label shows the
    // installed version.
    if (GetDeviceFamilyFromSerial(g_strDeviceSN) == 8 && g_bInternationalEdition) {
        g_strUpdateMessage = CurrentVersionText();
        if (CControlUI* label = Control("SoftwareVerNum")) label->SetText(g_strUpdateMessage.c_str());
        m_bChecking = false;
        return;
    }
    if (m_bChecking) {
        if (CControlUI* label = Control("SoftwareVerNum")) label->SetText(kCheckingText);
        if (CControlUI* update = Control("SoftwareVersionUpdate")) update->SetEnabled(false);
    }
    // Each check gets a flag of its own, so StopCheck waits for the latest one and an earlier
    // worker cannot end that wait.
    auto ended = std::make_shared<std::atomic<bool>>(false);
    m_checkEnded = ended;
    // Translated here on the window's thread; the worker receives a finished copy.
    const std::string currentText = CurrentVersionText();
    // The window handle is captured instead of this, because the dialog may be gone before the
    // worker is.
    std::thread([hwnd = m_hWnd, ended, currentText] {
        const VersionCheckResult result = RequestVersionInfo("CSettingDialogUnfinished::UpdateJudge");
        CheckOutcome outcome;
        if (!result.answered || result.status != 200) {
            // No reply within the time-outs, or a refusal: the page says so
            // instead of checking for ever.
            outcome.message = kCheckFailedText;
        } else {
            outcome.message = result.body.empty() ? currentText : result.reply.msg;
            // The button needs all four: a JSON object, a package address, no malformed digest,
            // and a version greater than the installed one. A malformed digest blocks the update,
            // while a missing one does not.
            outcome.newer = result.reply.parsed && !result.reply.packageUrl.empty() && !result.reply.sha256Malformed &&
                            IsNewerVersion(result.reply.version, g_strSoftVersion);
        }
        ::SendMessage(hwnd, WM_UPDATE_CHECK_DONE, 0, reinterpret_cast<LPARAM>(&outcome));
        *ended = true;
    }).detach();
}

// Switches to the progress view and starts the download on its own thread. The end is reported by
// WM_UPDATE_DOWNLOAD_DONE, while m_bUpdating stays true until the download is stopped, fails or is
// handed over.
void CSettingDialogUnfinished::StartDownload() {
    // A second click must not start another worker writing to the same package path.
    if (m_bUpdating) return;
    SetControlsVisible({m_pUpdate1}, false);
    SetControlsVisible({m_pUpdate2}, true);
    m_bUpdating = true;
    m_fProgressTotal = 0.0f;
    m_fProgressDone = 0.0f;
    // A fresh flag for each download: lowering it stops this worker alone, and a stopped one
    // cannot be revived by the next start.
    auto keepGoing = std::make_shared<std::atomic<bool>>(true);
    m_downloadContinue = keepGoing;
    std::thread([hwnd = m_hWnd, keepGoing] {
        const char* caller = "CSettingDialogUnfinished::SoftVerUpdate";
        // The service is asked again because the check passes on only a text and a yes or no, not
        // the package address or the digest.
        const VersionCheckResult result = RequestVersionInfo(caller);
        if (!result.answered) return;  // the downloading state stays until stopped
        bool whole = false;
        const VersionReply& reply = result.reply;
        // The same conditions as in the check, since the answer may have changed in the meantime.
        // If they fail, whole stays false and the dialog reports a failed update.
        if (reply.parsed && IsNewerVersion(reply.version, g_strSoftVersion) && !reply.packageUrl.empty() &&
            !reply.sha256Malformed) {
            g_LogWriter.Info("[%s--%d]Need To Update Software---CurrentVer=%s---NewVer=%s---UpdatePackage=%s", caller,
                             __LINE__, g_strSoftVersion.c_str(), reply.version.c_str(), reply.packageUrl.c_str());
            std::string error;
            whole = DownloadUpdatePackage(reply.packageUrl, reply.sha256, UpdatePackagePath(), hwnd,
                                          WM_DOWNLOAD_PROGRESS, keepGoing.get(), error);
            if (!whole)
                g_LogWriter.Error("[%s--%d]Download Package Failed---ErrLog=%s", caller, __LINE__, error.c_str());
        } else {
            g_LogWriter.Info("[%s--%d]No newer version: CurrentVer=%s---NewVer=%s", caller, __LINE__,
                             g_strSoftVersion.c_str(), reply.version.c_str());
        }
        // Posted rather than sent: the message carries its result in wParam and no pointer, so the
        // worker need not wait for the dialog. After a stop nothing is posted.
        if (*keepGoing) ::PostMessage(hwnd, WM_UPDATE_DOWNLOAD_DONE, whole ? 1 : 0, 0);
    }).detach();
}

// Closes with the same result as SaveSettings but stores none of the settings.
void CSettingDialogUnfinished::StopDownloadAndClose() {
    m_bUpdating = false;
    if (m_downloadContinue) *m_downloadContinue = false;
    m_downloadContinue.reset();
    SetControlsVisible({m_pUpdate1}, true);
    SetControlsVisible({m_pUpdate2}, false);
    Close(1);
}

void CSettingDialogUnfinished::ShowUpdateFailed() {
    HWND owner = m_pMainWindow ? m_pMainWindow->GetHWND() : m_hWnd;
    // A confirmed message closes the dialog through SaveSettings, which also clears the update
    // state.
    if (ShowMessageDialog(owner, kUpdateFailedText, "", MSG_ICON_INFO) == 1) SaveSettings();
}

void CSettingDialogUnfinished::OnDownloadDone(bool whole) {
    // The message is posted, so it can arrive after the user has stopped the download. By then the
    // flag has been dropped, and the result is ignored.
    if (!m_bUpdating || !m_downloadContinue || !*m_downloadContinue) return;
    if (whole) {
        HandOverToUpdater();
    } else {
        ShowUpdateFailed();
    }
}

// Ends this program in favour of the updater. Checks that can still refuse come first, steps that
// cannot be undone last; on a refusal backToIdle restores the page so that the update can be tried
// again.
void CSettingDialogUnfinished::HandOverToUpdater() {
    HWND owner = m_pMainWindow ? m_pMainWindow->GetHWND() : m_hWnd;
    auto backToIdle = [this] {
        m_bUpdating = false;
        m_downloadContinue.reset();
        SetControlsVisible({m_pUpdate1}, true);
        SetControlsVisible({m_pUpdate2}, false);
    };
    // Asked only now, because jobs may have been added while the package was downloading.
    if (RefusedForRunningJobs()) {
        backToIdle();
        return;
    }
    const std::string updater = UpdaterPath();
    int error = 0;
    // Tested before the image algorithms are released, so a missing or unusable updater is found
    // while they are still available.
    if (!UpdaterIsStartable(&error)) {
        LOG_ERROR("CreateProcess Failed! ExeName = %s,GLE = %d", updater.c_str(), error);
        backToIdle();
        ShowMessageDialog(owner, kUpdateFailedText);
        return;
    }
    ReleaseImageAlgorithms();
    if (!StartUpdaterProcess(&error)) {
        LOG_ERROR("CreateProcess Failed! ExeName = %s,GLE = %d", updater.c_str(), error);
        backToIdle();
        ShowMessageDialog(owner, kUpdateFailedText);
        return;
    }
    LOG_INFO("CreateProcess Successful! ExeName = %s", updater.c_str());
    // The log is closed after its last line and before ExitProcess, which does not return.
    g_LogWriter.Close();
    ExitProcess(0);
}

// ---- E-mail field ----------------------------------------------------------

void CSettingDialogUnfinished::FillEmailField() {
    auto* edit = static_cast<CEditUI*>(Control("edtEmail") ? Control("edtEmail")->GetInterface("Edit") : nullptr);
    if (!edit) return;
    // A stored address is shown in grey to set it apart from one being typed; without one the
    // prompt is put in as ordinary text.
    if (!g_strTrainningEMail.empty()) {
        edit->SetText(g_strTrainningEMail.c_str());
        edit->SetTextColor(kEmailStoredColor);
    } else {
        edit->SetText(CPaintManagerUI::FindTranslateTextByKey("请输入邮箱地址").c_str());
    }
}

// The prompt is real text in the field, not a property of it, so it has to be taken out when the
// field gains the focus and put back when the field is left empty.
void CSettingDialogUnfinished::OnEmailFocus(bool gained) {
    auto* edit = static_cast<CEditUI*>(Control("edtEmail") ? Control("edtEmail")->GetInterface("Edit") : nullptr);
    if (!edit) return;
    // Must come from the same lookup as in FillEmailField, or the prompt would not be recognised
    // in another language.
    const std::string placeholder = CPaintManagerUI::FindTranslateTextByKey("请输入邮箱地址");
    const std::string text = edit->GetText();
    if (gained) {
        if (text == placeholder) edit->SetText("");
        edit->SetTextColor(kEmailTextColor);
    } else if (text.empty()) {
        edit->SetText(placeholder.c_str());
        edit->SetTextColor(kEmailIdleColor);
    } else if (text == g_strTrainningEMail) {
        edit->SetTextColor(kEmailIdleColor);
    }
}

void CSettingDialogUnfinished::OnEmailTextChanged() {
    CControlUI* edit = Control("edtEmail");
    CControlUI* send = Control("btnUpdataEMail");
    // Follows each change of the text, so the button can be pressed only while the address has a
    // valid form.
    if (edit && send) send->SetEnabled(IsValidEmailAddress(std::string(edit->GetText())));
}

void CSettingDialogUnfinished::OnSendEmail() {
    CControlUI* edit = Control("edtEmail");
    if (!edit) return;
    const std::string address = edit->GetText();
    if (!IsValidEmailAddress(address)) return;
    // Worked out before the global is overwritten, because the test further down still needs it.
    const bool changed = address != g_strTrainningEMail;
    if (changed) {
        g_strTrainningEMail = address;
        g_ConctrlIni.WriteIniString("SettingInfo", "TrainningEMail", address);
    }
    // An unchanged address is sent again only while SurveyAnswerState is 0; a changed one is sent
    // in any case.
    if (SurveyAnswerState() != 0 && !changed) return;
    // An empty function counts as a failed send and leads to the network message.
    const bool sent = s_fnSendEmail && s_fnSendEmail(2);
    if (sent)
        ShowMessageDialog(m_hWnd, "已完成");
    else
        ShowMessageDialog(nullptr, "网络异常，请确保网络正常运行后再试！");
}

// Shows the dialog and returns only after it has been closed: 1 from the close and stop buttons, 0
// when the window could not be created. The dialog object lives on this stack, so its destructor
// lowers the download flag as soon as the function returns.
int RunSettingDialog(CWindowWnd* mainWindow, CWindowWnd* scanWindow) {
    CSettingDialogUnfinished dialog("SettingNew.xml", mainWindow, scanWindow);
    // Its opener owns it, so the window manager keeps it above that window;
    // from the main window it also stays on top.
    CWindowWnd* opener = mainWindow ? mainWindow : scanWindow;
    const HWND owner = opener ? opener->GetHWND() : nullptr;
    const DWORD exStyle = mainWindow ? WS_EX_TOPMOST | WS_EX_WINDOWEDGE : 0;
    if (!dialog.Create(owner, "选项设置", UI_WNDSTYLE_DIALOG, exStyle)) return 0;
    dialog.CenterWindow();
    return static_cast<int>(dialog.ShowModal());
}
