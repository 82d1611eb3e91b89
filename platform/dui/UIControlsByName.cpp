/*
 * Each call looks the name up afresh in the window's paint manager and forwards to the control
 * found, so no control pointer is kept between calls.
 */
#include "platform/dui/UIControlsByName.h"

#include "platform/dui/UIManager.h"
#include "platform/dui/controls/UIButton.h"

namespace {

// GetInterface is the type check that makes the static_cast valid; a control that is no option
// should answer null here.
COptionUI* OptionOf(CControlUI* c) { return c ? static_cast<COptionUI*>(c->GetInterface("Option")) : nullptr; }

}  // namespace

void CControlsByName::ShowControl(LPCTSTR name, bool show) const {
    if (CControlUI* c = m_manager.FindControl(name)) c->SetVisible(show);
}

void CControlsByName::EnableControl(LPCTSTR name, bool enable) const {
    if (CControlUI* c = m_manager.FindControl(name)) c->SetEnabled(enable);
}

void CControlsByName::SelectOption(LPCTSTR name, bool selected, SelectNotice notice) const {
    if (COptionUI* o = OptionOf(m_manager.FindControl(name))) o->Selected(selected, notice == SelectNotice::Notify);
}

bool CControlsByName::IsShown(LPCTSTR name) const {
    CControlUI* c = m_manager.FindControl(name);
    // By IsVisible's rule a hidden parent makes this false even when the control's own flag is
    // set.
    return c && c->IsVisible();
}

bool CControlsByName::IsSelected(LPCTSTR name) const {
    COptionUI* o = OptionOf(m_manager.FindControl(name));
    return o && o->IsSelected();
}
