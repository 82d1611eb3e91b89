#pragma once
// What the scan window needs of the window that opens it: the two capture
// counters, the close button, the file check with its message and the
// label-option popup. The main window implements it; tests give their own.
#include "platform/dui/UIlib.h"

#include <cstdint>
#include <string>

class ScanWindowOwner {
public:
    virtual ~ScanWindowOwner() = default;

    // Pictures captured (results arrived, videos started) and pictures whose
    // result file is final; the scan window is idle when they are equal.
    std::int32_t m_nScannedCount = 0;
    std::int32_t m_nHandledCount = 0;

    // The owner's window (keyboard hook messages, message dialogs).
    virtual HWND GetOwnerWindow() const = 0;
    virtual void DisableCloseButton() {}
    // 0 when the file opens for reading; otherwise the owner has shown its
    // message and a non-zero code is returned.
    virtual int CheckFileValidityWithWndMsg(const std::string& path, const char* callInfo);
    // The popup of the label options, anchored at the clicked control.
    virtual void ShowScanLabelOptionPopup(CControlUI* anchor) { (void)anchor; }
};
