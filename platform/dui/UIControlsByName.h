#pragma once
// Showing, enabling and selecting the controls of one window by name. A name
// the window does not have is passed over, and so is selecting a control that
// is not an option; asking after it answers false.
#include "platform/dui/UIBase.h"

class CPaintManagerUI;

// Whether selecting an option sends its "selectchanged" notification (when the
// state changes), as a click does, or changes it silently.
enum class SelectNotice { Notify, Silent };

// Windows take it as a base, over their own paint manager.
class CControlsByName {
public:
    explicit CControlsByName(const CPaintManagerUI& manager) : m_manager(manager) {}

    void ShowControl(LPCTSTR name, bool show) const;
    void EnableControl(LPCTSTR name, bool enable) const;
    void SelectOption(LPCTSTR name, bool selected, SelectNotice notice) const;
    bool IsShown(LPCTSTR name) const;
    bool IsSelected(LPCTSTR name) const;

private:
    const CPaintManagerUI& m_manager;
};
