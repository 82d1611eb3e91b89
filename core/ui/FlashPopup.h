#pragma once
// A short notice ("copied") on an animated background that closes itself
// after a few seconds, timed by a thread of its own. Created on the heap and
// shown by its owner, which forgets it: it deletes itself when its window
// is gone.
#include "platform/dui/UIlib.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class CFlashPopup : public WindowImplBase {
public:
    CFlashPopup() = default;
    ~CFlashPopup() override;

    // Before Create: display time in seconds, animation code, background
    // picture and the text.
    void SetTip(int seconds, int animationCode, const std::string& background, const std::string& text);

    LPCTSTR GetWindowClassName() const override { return "FlashPopup"; }
    CDuiString GetSkinFile() override { return "FlashPopup.xml"; }
    // The same folder for every language.
    CDuiString GetSkinFolder() override;
    CControlUI* CreateControl(LPCTSTR pstrClass) override;
    void Notify(TNotifyUI& msg) override;
    void OnFinalMessage(HWND hWnd) override;

    // The copy confirmation of the main and barcode windows: a 2-second tip
    // "text" over owner, placed 200 x 72 at (x, y) of the screen.
    static void ShowCopiedTip(HWND owner, const std::string& text, int x, int y);
    // A notice of the same look over owner for seconds, wide enough for
    // its translated text, centred on the owner near its bottom edge.
    static void ShowNotice(HWND owner, const std::string& text, int seconds);

protected:
    LRESULT OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

private:
    static void Show(HWND owner, CFlashPopup* tip, const std::string& title, int x, int y, int width);
    void StartTimerThread();
    void StopTimerThread();

    std::string m_strBackground;
    std::string m_strTip;
    int m_nSeconds = 4;
    int m_nAnimationCode = 23;
    CControlUI* m_pAnimLayoutBk = nullptr;
    CControlUI* m_pTextTip = nullptr;
    std::thread m_timer;
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_bStop = false;
};
