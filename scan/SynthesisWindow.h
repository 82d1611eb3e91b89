#pragma once
// The scan-mode popup: the processing options of the current scan style
// (single page, book, synthesis). Every click changes the shared scan
// settings at once; there is no OK or Cancel step.
#include "core/ui/DuiWindowBase.h"
#include "platform/dui/UIControlsByName.h"

#include <string>

class ScanPreviewWindow;

class CSynthesisWindow : public CDuiWindowBase, private CControlsByName {
public:
    CSynthesisWindow(LPCTSTR skinFile, ScanPreviewWindow* owner);
    // 0: the single-page multi-target box is unticked and disabled.
    void SetMultiTargetAllowed(int allowed) { m_nMultiTargetAllowed = allowed; }
    void Notify(TNotifyUI& msg) override;

protected:
    LPCTSTR GetWindowClassName() const override { return "UISkinPickerDialog"; }
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

private:
    void OnWindowInit();
    void OnClick(const std::string& name, bool ticked);
    void OnSelectChanged(const std::string& name, bool ticked);
    CControlUI* Find(LPCTSTR name) { return m_pm.FindControl(name); }
    COptionUI* Option(LPCTSTR name);

    ScanPreviewWindow* m_pOwner = nullptr;
    int m_nMultiTargetAllowed = 1;
};
