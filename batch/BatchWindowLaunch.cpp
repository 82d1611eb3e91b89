/*
 * Creates first, because centring and the modal loop need a live window; a failed creation is
 * logged by title.
 */
#include "batch/BatchWindowLaunch.h"

#include "core/LogWriter.h"

UINT OpenBatchWindow(CWindowWnd& window, HWND owner, const std::string& title) {
    if (!window.Create(owner, title.c_str(), kBatchWindowStyle, WS_EX_WINDOWEDGE)) {
        LOG_ERROR("Window [%s] could not be created", title.c_str());
        return 0;
    }
    window.CenterWindow();
    return window.ShowModal();
}
