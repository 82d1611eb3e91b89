/*
 * Keeps a selected flag and the UISTATE_SELECTED bit in step and enrols the option in its
 * manager's named group. A click runs Activate, then Selected, which updates both, deselects the
 * other group members and sends "selectchanged"; the next paint picks its look from that state.
 * Enrolment needs both a manager and a group name, which may arrive in either order, so SetManager
 * and SetGroup each handle it.
 */
#include "core/ui/ContainerOption.h"

#include <cstring>

// Leaves the group because its list holds plain pointers that Selected dereferences.
CContainerOption::~CContainerOption() {
    if (m_pManager && !m_sGroupName.empty()) m_pManager->RemoveOptionGroup(m_sGroupName.c_str(), this);
}

LPCTSTR CContainerOption::GetClass() const { return "CContainerOptionUI"; }

LPVOID CContainerOption::GetInterface(LPCTSTR pstrName) {
    if (pstrName && std::strcmp(pstrName, "ContainerOption") == 0) return this;
    return CContainerButton::GetInterface(pstrName);
}

bool CContainerOption::Activate() {
    if (!CContainerButton::Activate()) return false;
    // Alone, a click toggles. In a group it asks for true, so clicking the chosen member again
    // returns early in Selected and sends no second "selectchanged".
    Selected(m_sGroupName.empty() ? !m_bSelected : true);
    return true;
}

void CContainerOption::SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit) {
    CContainerButton::SetManager(pManager, pParent, bInit);
    if (bInit && !m_sGroupName.empty() && m_pManager) m_pManager->AddOptionGroup(m_sGroupName.c_str(), this);
}

void CContainerOption::SetEnabled(bool bEnable) {
    CContainerUI::SetEnabled(bEnable);
    // Assignment drops hot and pushed but keeps the selected bit, so a disabled option still looks
    // selected.
    if (!IsEnabled()) m_uButtonState = m_bSelected ? UISTATE_SELECTED : 0;
}

void CContainerOption::SetGroup(LPCTSTR pStrGroupName) {
    const CDuiString name = pStrGroupName ? pStrGroupName : "";
    if (name == m_sGroupName) return;
    // Must precede the assignment, as removal needs the old name.
    if (!m_sGroupName.empty() && m_pManager) m_pManager->RemoveOptionGroup(m_sGroupName.c_str(), this);
    m_sGroupName = name;
    if (!m_sGroupName.empty() && m_pManager) m_pManager->AddOptionGroup(m_sGroupName.c_str(), this);
}

// Sends nothing and leaves the group alone, so Selected can call it on each member without
// recursion.
void CContainerOption::Deselect() {
    if (!m_bSelected) return;
    m_bSelected = false;
    m_uButtonState &= ~UISTATE_SELECTED;
    Invalidate();
}

void CContainerOption::Selected(bool bSelected) {
    if (bSelected == m_bSelected) return;
    m_bSelected = bSelected;
    if (m_bSelected)
        m_uButtonState |= UISTATE_SELECTED;
    else
        m_uButtonState &= ~UISTATE_SELECTED;
    // Without a manager only the flag and bit change: nobody is notified and no other member is
    // deselected.
    if (m_pManager) {
        if (m_sGroupName.empty()) {
            m_pManager->SendNotify(this, DUI_MSGTYPE_SELECTCHANGED);
        } else if (m_bSelected) {
            // Deselecting a grouped option skips this branch and so sends nothing. The others are
            // deselected before the notification, so its handler finds the group already settled.
            if (CDuiPtrArray* group = m_pManager->GetOptionGroup(m_sGroupName.c_str())) {
                for (int i = 0; i < group->GetSize(); ++i) {
                    auto* other = static_cast<CControlUI*>(group->GetAt(i));
                    if (other == this) continue;
                    if (auto* option = static_cast<CContainerOption*>(other->GetInterface("ContainerOption")))
                        option->Deselect();
                    else if (auto* plain = static_cast<COptionUI*>(other->GetInterface("Option")))
                        plain->Selected(false, false);
                }
            }
            m_pManager->SendNotify(this, DUI_MSGTYPE_SELECTCHANGED);
        }
    }
    Invalidate();
}

void CContainerOption::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    if (std::strcmp(pstrName, "group") == 0) {
        SetGroup(pstrValue);
    } else if (std::strcmp(pstrName, "selected") == 0) {
        // Case matters: "True", like null, deselects.
        Selected(pstrValue && std::strcmp(pstrValue, "true") == 0);
    } else if (std::strcmp(pstrName, "selectedimage") == 0) {
        m_sSelectedImage = pstrValue ? pstrValue : "";
        Invalidate();
    } else if (std::strcmp(pstrName, "selectedhotimage") == 0) {
        m_sSelectedHotImage = pstrValue ? pstrValue : "";
        Invalidate();
    } else if (std::strcmp(pstrName, "foreimage") == 0) {
        m_sOptionForeImage = pstrValue ? pstrValue : "";
        Invalidate();
    } else if (std::strcmp(pstrName, "selectedbkcolor") == 0) {
        ReadColour(pstrValue, m_dwSelectedBkColor);
    } else if (std::strcmp(pstrName, "selectedtextcolor") == 0) {
        ReadColour(pstrValue, m_dwSelectedTextColor);
    } else if (std::strcmp(pstrName, "selectedbordercolor") == 0) {
        ReadColour(pstrValue, m_dwSelectedBorderColor);
    } else {
        CContainerButton::SetAttribute(pstrName, pstrValue);
    }
}

void CContainerOption::PaintStatusImage(HDC hDC) {
    const bool wasHot = (m_uButtonState & UISTATE_HOT) != 0;
    m_uButtonState &= ~UISTATE_PUSHED;  // options never look pushed
    bool asButton = true;
    // A failed image is cleared by DrawStateImage, so the button's look serves this paint and the
    // next one tries the selected image or colour.
    if (wasHot && m_bSelected && !m_sSelectedHotImage.empty()) {
        asButton = !DrawStateImage(hDC, m_sSelectedHotImage);
    } else if (m_uButtonState & UISTATE_SELECTED) {
        if (!m_sSelectedImage.empty()) {
            asButton = !DrawStateImage(hDC, m_sSelectedImage);
        } else if (m_dwSelectedBkColor != 0) {
            CRenderEngine::DrawColor(hDC, m_rcPaint, GetAdjustColor(m_dwSelectedBkColor));
            // Neither the button's images nor the fore image is drawn over this fill.
            return;
        }
    }
    if (asButton) CContainerButton::PaintStatusImage(hDC);
    // Drawn last to lie on top; clearing a failed image stops retries on later paints.
    if (!m_sOptionForeImage.empty() && !DrawImage(hDC, m_sOptionForeImage.c_str())) m_sOptionForeImage.clear();
}

void CContainerOption::PaintBorder(HDC hDC) {
    // Zero means no colour set, leaving the border to the button.
    if (m_bSelected && m_dwSelectedBorderColor != 0) {
        DrawBorderIn(hDC, m_dwSelectedBorderColor);
        return;
    }
    CContainerButton::PaintBorder(hDC);
}
