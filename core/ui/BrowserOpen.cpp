#include "core/ui/BrowserOpen.h"

#include "core/LogWriter.h"
#include "core/ui/MsgDialog.h"
#include "core/ui/TranslateText.h"
#include "platform/win/WinMessages.h"
#include "platform/win/WinProcess.h"
#include "platform/win/WinSync.h"

#include <memory>
#include <thread>

namespace {

constexpr UINT kOpenerFailed = WM_APP + 71;
// The opener may run the browser in the foreground: a failure shows within this.
constexpr DWORD kOpenerWaitMs = 60000;

struct Failure {
    HWND owner;
    std::string address;
};

void Tell(HWND owner, const std::string& address) {
    LOG_ERROR("no browser started for %s", address.c_str());
    ShowMessageDialog(owner && IsWindow(owner) ? owner : nullptr, TranslateText(kNoBrowserText) + "\n" + address, "",
                      MSG_ICON_INFO);
}

// Made on the user-interface thread by the first call; the waiters post
// their failures to it.
HWND FailureWindow() {
    static HWND window = RegisterWindowHandle([](HWND, UINT msg, WPARAM, LPARAM lParam) -> LRESULT {
        if (msg != kOpenerFailed) return 0;
        std::unique_ptr<Failure> failure(reinterpret_cast<Failure*>(lParam));
        if (failure) Tell(failure->owner, failure->address);
        return 0;
    });
    return window;
}

}  // namespace

bool OpenInBrowser(HWND owner, const std::string& address) {
    HANDLE opener = ShellExecuteOpenProcess(address);
    if (!opener) {
        Tell(owner, address);
        return false;
    }
    // The opener says only by its exit code whether a browser started.
    HWND window = FailureWindow();
    std::thread([opener, window, failure = Failure{owner, address}] {
        WaitForSingleObject(opener, kOpenerWaitMs);
        DWORD code = STILL_ACTIVE;
        GetExitCodeProcess(opener, &code);
        CloseHandle(opener);
        if (code == 0 || code == STILL_ACTIVE) return;
        auto* posted = new Failure(failure);
        if (!PostMessage(window, kOpenerFailed, 0, reinterpret_cast<LPARAM>(posted))) delete posted;
    }).detach();
    return true;
}
