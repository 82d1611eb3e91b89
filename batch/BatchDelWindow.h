#pragma once
// The delete window: files leave the main window's list, to the trash or
// from the list only. For the checked files a worker hands each removal to
// the user-interface thread, highest list index first, with a progress
// bar; for one file given by SetDeleteList the window only records the
// choice and closes with 1. While it exists the main view paints only its
// background (g_bProcessDialogOpen).
#include "batch/BatchWindowBase.h"

// Sent by the worker: remove list entry wParam (answered on the
// user-interface thread).
inline constexpr UINT WM_BATCH_DELETE_ONE = WM_USER + 0x623;

class CBatchDelWindow : public CBatchWindowBase {
public:
    // skinFile: "BatchDelDialog.xml". Counts into g_bProcessDialogOpen.
    CBatchDelWindow(LPCTSTR skinFile, IBatchFileHost* host);
    // Stops a running worker after its current file; counts out.
    ~CBatchDelWindow() override;

    // A non-empty list makes the window the choice of the one-file delete.
    void SetDeleteList(const std::vector<int>& indexes) { m_deleteList = indexes; }
    // True: to the trash (read after the modal loop returned 1).
    bool GetRecycleChoice() const { return m_bRecycle; }
    void Notify(TNotifyUI& msg) override;

protected:
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    void OnPositionChanged(bool) override {}

private:
    void OnWindowInit();
    void OnChoice(bool recycle);
    void EnableChoices(bool enable);

    std::vector<int> m_deleteList;
    bool m_bRecycle = true;
    int m_nItems = 0;
};
