#pragma once
// "ContainerOption": a container button that behaves like a check box or,
// in a named group, like a radio button.
#include "core/ui/ContainerButton.h"

class CContainerOption : public CContainerButton {
public:
    CContainerOption() = default;
    ~CContainerOption() override;

    LPCTSTR GetClass() const override;               // "CContainerOptionUI"
    LPVOID GetInterface(LPCTSTR pstrName) override;  // "ContainerOption", then the button's
    bool Activate() override;
    void SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit = true) override;
    void SetEnabled(bool bEnable = true) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    void PaintStatusImage(HDC hDC) override;
    void PaintBorder(HDC hDC) override;

    // Selects or deselects; "selectchanged" as the option's rules say.
    virtual void Selected(bool bSelected);
    bool IsSelected() const { return m_bSelected; }
    LPCTSTR GetGroup() const { return m_sGroupName.c_str(); }
    void SetGroup(LPCTSTR pStrGroupName);

private:
    // Deselects without a notification (another member of the group was chosen).
    void Deselect();

    bool m_bSelected = false;
    CDuiString m_sGroupName;
    DWORD m_dwSelectedBkColor = 0;
    DWORD m_dwSelectedTextColor = 0;
    CDuiString m_sSelectedImage;
    CDuiString m_sSelectedHotImage;
    CDuiString m_sOptionForeImage;
    DWORD m_dwSelectedBorderColor = 0;
};
