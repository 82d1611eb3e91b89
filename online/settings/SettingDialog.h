#pragma once
// The options dialog: system pages (software version and update, language,
// help and support, privacy and network) and scanner pages (anti-flicker,
// picture quality, storage folder, resolution). Opened from the scan window
// it offers the scanner pages only. Run modally; the opener deletes it.
#include "core/ui/DuiWindowBase.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Messages of the dialog's workers.
inline constexpr UINT WM_DOWNLOAD_PROGRESS = 1134;
inline constexpr UINT WM_FIRMWARE_PROGRESS = 1136;
inline constexpr UINT WM_UPDATE_CHECK_DONE = 1454;
// From the download worker: wParam 1 the package is whole and checked, 0 it failed.
inline constexpr UINT WM_UPDATE_DOWNLOAD_DONE = 1457;

// Anti-flicker frequency: 1 50 Hz, 2 60 Hz; for the process only.
extern int g_nPowerFrequency;

class CSettingDialogUnfinished : public CDuiWindowBase {
public:
    // mainWindow or scanWindow is the opener (the other null); scan window:
    // only the scanner group.
    CSettingDialogUnfinished(LPCTSTR skinFile, CWindowWnd* mainWindow, CWindowWnd* scanWindow);
    ~CSettingDialogUnfinished() override;

    void Notify(TNotifyUI& msg) override;

    // Stores the page choices and closes with 1.
    void SaveSettings();
    void StartUpdateCheck();
    // Writes the language, frees the single-instance lock, quits the loops
    // and starts the program again.
    void ApplyLanguageAndRestart();
    static void SetControlsVisible(const std::vector<CControlUI*>& controls, bool visible);

    // The model's own resolution for the DPI page.
    static int ModelDpi();

    bool IsUpdating() const { return m_bUpdating; }
    bool IsChecking() const { return m_bChecking; }

    // Set by the program: frees its single-instance lock and socket before
    // a restart.
    static std::function<void()> s_fnReleaseSingleInstance;
    // The e-mail post of the survey (part 2 from here; tests replace it).
    static std::function<bool(int part)> s_fnSendEmail;
    // The restart after a language change (null: the program's own file).
    static bool (*s_pfnRestartProgram)();

protected:
    LPCTSTR GetWindowClassName() const override;  // "UISkinPickerDialog"
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

private:
    void OnWindowInit();
    void OnClick(const std::string& name);
    void OnPageSelected(const std::string& name);
    void StopCheck();
    void OnVersionPageShown();
    void StartDownload();
    void StopDownloadAndClose();
    void OnDownloadDone(bool whole);
    void HandOverToUpdater();
    void ShowUpdateFailed();
    void OnLanguageButton();
    // True, after the refusal is shown, while background jobs wait or run.
    bool RefusedForRunningJobs();
    void OnSelectPath();
    void OnSupportButton();
    void FillEmailField();
    void OnEmailTextChanged();
    void OnEmailFocus(bool gained);
    void OnSendEmail();
    void OnFirmwareConfirm();
    void OnFirmwareProgress(WPARAM wParam, LPARAM lParam);
    void OnDownloadProgress(WPARAM wParam, LPARAM lParam);
    void SelectOption(CControlUI* option, bool selected);
    bool IsSelected(CControlUI* option) const;
    void SelectLanguageItem(bool takeFocus);
    // A page switch queued by the opening (its option is not selected yet).
    void QueuePage(CControlUI* option);
    bool TakeQueuedPage(const std::string& name);
    CControlUI* Control(LPCTSTR name);

    CWindowWnd* m_pMainWindow = nullptr;
    CWindowWnd* m_pScanWindow = nullptr;

    CControlUI* m_pSystemGroup = nullptr;
    CControlUI* m_pScannerGroup = nullptr;
    CControlUI* m_pVersionOption = nullptr;
    CControlUI* m_pDpiOption = nullptr;
    CControlUI* m_pUpdate1 = nullptr;
    CControlUI* m_pUpdate2 = nullptr;
    std::vector<CControlUI*> m_vecScannerSubPanels;
    std::vector<CControlUI*> m_vecAllPanels;
    std::vector<std::string> m_vecQueuedPages;

    float m_fProgressTotal = 0.0f;
    float m_fProgressDone = 0.0f;
    bool m_bUpdating = false;
    bool m_bChecking = false;
    // The running check: set by its worker when it has ended.
    std::shared_ptr<std::atomic<bool>> m_checkEnded;
    // The running download's continue flag (shared with its worker).
    std::shared_ptr<std::atomic<bool>> m_downloadContinue;
};

// Runs the dialog modally over owner (title "选项设置") and returns its close code.
int RunSettingDialog(CWindowWnd* mainWindow, CWindowWnd* scanWindow);
