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
    std::string target;
    const char* textKey;  // what the user is told, before the target
};

void Tell(const Failure& f) {
    LOG_ERROR("nothing started to open %s", f.target.c_str());
    ShowMessageDialog(f.owner && IsWindow(f.owner) ? f.owner : nullptr, TranslateText(f.textKey) + "\n" + f.target, "",
                      MSG_ICON_INFO);
}

// Made on the user-interface thread by the first call; the waiters post
// their failures to it.
HWND FailureWindow() {
    static HWND window = RegisterWindowHandle([](HWND, UINT msg, WPARAM, LPARAM lParam) -> LRESULT {
        if (msg != kOpenerFailed) return 0;
        std::unique_ptr<Failure> failure(reinterpret_cast<Failure*>(lParam));
        if (failure) Tell(*failure);
        return 0;
    });
    return window;
}

// The opener says only by its exit code whether a program started.
bool OpenOrTell(const Failure& failure) {
    HANDLE opener = ShellExecuteOpenProcess(failure.target);
    if (!opener) {
        Tell(failure);
        return false;
    }
    HWND window = FailureWindow();
    std::thread([opener, window, failure] {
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

}  // namespace

bool OpenInBrowser(HWND owner, const std::string& address) { return OpenOrTell({owner, address, kNoBrowserText}); }

bool OpenFolder(HWND owner, const std::string& folder) { return OpenOrTell({owner, folder, kNoFileManagerText}); }
