#pragma once
// The picture information dialog: size, modification time and dimensions of
// one file.
#include "core/ui/DuiWindowBase.h"

#include <string>

class CInfoDialog : public CDuiWindowBase {
public:
    // owner: the window that opens it (kept, not used).
    CInfoDialog(LPCTSTR skinFile, CWindowWnd* owner);
    // The file to describe; set before the window is created.
    void SetFilePath(const std::string& path) { m_strFilePath = path; }
    // The information query's result (0 until "windowinit").
    int GetQueryResult() const { return m_nQueryResult; }
    void Notify(TNotifyUI& msg) override;

    // Dimensions above this, or below 0, are shown empty.
    static constexpr int kMaxShownSide = 20000;

protected:
    LPCTSTR GetWindowClassName() const override;  // "CInfoDialog"

private:
    void FillLabels();

    [[maybe_unused]] CWindowWnd* m_pOwner;
    std::string m_strFilePath;
    CControlUI* m_pWidth = nullptr;
    CControlUI* m_pHeight = nullptr;
    CControlUI* m_pUpdateTime = nullptr;
    CControlUI* m_pFileSize = nullptr;
    int m_nQueryResult = 0;
};
