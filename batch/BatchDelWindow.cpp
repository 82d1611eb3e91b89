/*
 * Takes the user's choice between trash and list and carries it out in one of two ways. With a
 * delete list set, the choice is stored and the window closes with IDOK for the caller to act on.
 * Otherwise the checked indexes go to a worker, which sends one blocking message per file back to
 * this window, where the host does the removal. The worker therefore touches neither the list nor
 * the controls itself.
 */
#include "batch/BatchDelWindow.h"

#include "core/Globals.h"
#include "core/QueueWork.h"

#include <algorithm>
#include <thread>

namespace {

// Adds at least this much per file: 100 files spend a second or more in pauses.
constexpr auto kPauseBetweenFiles = std::chrono::milliseconds(10);

}  // namespace

CBatchDelWindow::CBatchDelWindow(LPCTSTR skinFile, IBatchFileHost* host) : CBatchWindowBase(skinFile, host) {
    ++g_bProcessDialogOpen;
    // A finished run closes with IDCANCEL, so it cannot be mistaken for the IDOK of the one-file
    // choice.
    m_nRunDoneCode = IDCANCEL;
}

CBatchDelWindow::~CBatchDelWindow() {
    // The worker's function uses this object, so it has to end before the members go.
    StopWorker();
    --g_bProcessDialogOpen;
}

void CBatchDelWindow::Notify(TNotifyUI& msg) {
    if (msg.sType == DUI_MSGTYPE_WINDOWINIT) {
        OnWindowInit();
        return;
    }
    if (msg.sType != DUI_MSGTYPE_CLICK || !msg.pSender) return;
    const std::string& name = msg.pSender->GetName();
    if (name == "btnRemoveToTrash" || name == "btnRemoveFromList") {
        OnChoice(name == "btnRemoveToTrash");
    } else if (name == "closebtn" || name == "btnCancel") {
        Close(IDCANCEL);
    }
}

void CBatchDelWindow::OnWindowInit() {
    m_nItems = !m_deleteList.empty() ? static_cast<int>(m_deleteList.size())
                                     : static_cast<int>(m_pHost ? m_pHost->GetCheckedItems(true).size() : 0);
    if (CControlUI* progress = Control("MProgress")) progress->SetText(("0/" + std::to_string(m_nItems)).c_str());
    if (CControlUI* status = Control("Status")) status->SetVisible(false);
}

void CBatchDelWindow::EnableChoices(bool enable) {
    for (LPCTSTR name : {"btnRemoveToTrash", "btnRemoveFromList", "closebtn", "btnCancel"}) EnableControl(name, enable);
}

void CBatchDelWindow::OnChoice(bool recycle) {
    EnableChoices(false);
    m_bRecycle = recycle;
    if (!m_deleteList.empty()) {
        Close(IDOK);
        return;
    }
    std::vector<int> indexes;
    // Without a host the list is empty and the window behaves as if nothing were checked.
    for (const CheckedFile& f : m_pHost ? m_pHost->GetCheckedItems(true) : std::vector<CheckedFile>{})
        indexes.push_back(f.index);
    if (indexes.empty()) {
        ShowNothingChecked();
        // The user can still leave the window.
        EnableControl("btnCancel", true);
        EnableControl("closebtn", true);
        return;
    }
    // Sorted upwards and walked from the back. Removing 7, then 5, then 2 leaves the smaller
    // indexes still to come valid; the other way round they would shift.
    std::sort(indexes.begin(), indexes.end());
    m_nItems = static_cast<int>(indexes.size());
    ShowProgress(0, m_nItems);
    if (CControlUI* status = Control("Status")) {
        status->SetVisible(true);
        status->SetText("正在批量删除，请稍候...");
    }
    // The handle and the total are copied so that the worker does not read these members while it
    // runs.
    const HWND window = m_hWnd;
    const int total = m_nItems;
    StartWorker(
        [this, indexes = std::move(indexes), window, total] {
            int done = 0;
            for (auto it = indexes.rbegin(); it != indexes.rend(); ++it) {
                if (m_bStop) break;
                ++done;
                // The list belongs to the user-interface thread.
                if (!::SendMessage(window, WM_BATCH_DELETE_ONE, static_cast<WPARAM>(*it), 0)) break;
                ::PostMessage(window, WM_BATCH_PROGRESS, static_cast<WPARAM>(done), static_cast<LPARAM>(total));
                std::this_thread::sleep_for(kPauseBetweenFiles);
            }
            return std::vector<std::string>{};
        },
        true);
}

LRESULT CBatchDelWindow::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    if (uMsg == WM_BATCH_DELETE_ONE) {
        if (m_pHost) m_pHost->DeleteImageFile(static_cast<int>(wParam), m_bRecycle);
        // Answered with 1 even without a host, because the worker takes 0 as the sign to stop.
        return 1;
    }
    if (uMsg == WM_BATCH_PROGRESS && static_cast<int>(wParam) > m_nItems) return 0;
    return CBatchWindowBase::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
}
