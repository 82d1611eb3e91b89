#pragma once
// The program's central window. Its loop is the program's main loop; its
// close runs the program's shut-down.
#include "platform/dui/UIlib.h"

#include <future>

class MainWindow : public WindowImplBase {
public:
    MainWindow();
    ~MainWindow() override;

    LPCTSTR GetWindowClassName() const override { return "MainWindow"; }
    CDuiString GetSkinFile() override { return "MainWindow.xml"; }
    CDuiString GetSkinFolder() override;
    void InitWindow() override;
    void Notify(TNotifyUI& msg) override;
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;

    // The text of the version label.
    static std::string VersionText();

private:
    void BeginClose();
    void FinishClose();

    bool m_bCloseQueued = false;
    HWND m_hOpenChild = nullptr;
    std::shared_future<void> m_serverStart;  // the start of the image-processing server
};
