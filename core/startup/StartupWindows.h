#pragma once
// The two start-up windows: the splash, whose thread runs the slow
// initialisation while it shows for at least 3,000 ms, and the start page,
// which starts scan mode or presenter mode, or quits.
#include "platform/dui/UIlib.h"

#include <functional>

extern int g_bStoragePathAvailable;
extern int g_bStartInVideoMode;

// The language's skin folder under the program folder, ending in "/".
CDuiString StartupSkinFolder();

class CSetupWindowLibary : public WindowImplBase {
public:
    CSetupWindowLibary() = default;
    ~CSetupWindowLibary() override;

    LPCTSTR GetWindowClassName() const override { return "SetupWindowLibary"; }
    CDuiString GetSkinFile() override { return "SetupLibary.xml"; }
    CDuiString GetSkinFolder() override { return StartupSkinFolder(); }
    CControlUI* CreateControl(LPCTSTR pstrClass) override;
    void Notify(TNotifyUI& msg) override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

    // The initialisation thread's work.
    static void InitData();
    // Work added to the initialisation thread (tests use it to make it slow).
    static void SetExtraInitWork(std::function<void()> work);
    static constexpr UINT kMinimumTimer = 1108;
    static constexpr UINT kMinimumMs = 3000;

private:
    static constexpr UINT kPollTimer = 1109;
    HANDLE m_hInitThread = nullptr;
    CControlUI* m_pAnimLayoutBk = nullptr;
};

class SetupWindow : public WindowImplBase {
public:
    LPCTSTR GetWindowClassName() const override { return "SetupWindow"; }
    CDuiString GetSkinFile() override { return "Setup.xml"; }
    CDuiString GetSkinFolder() override { return StartupSkinFolder(); }
    void Notify(TNotifyUI& msg) override;
    // True after the close button asked the program to quit.
    bool QuitRequested() const { return m_bQuit; }

private:
    void LayOutCheckBox();
    bool m_bQuit = false;
};
