#pragma once
// Push buttons, options (radio groups, toggles) and check boxes.
#include "platform/dui/controls/UILabel.h"

// The pushed, captured and hot states of a button-like control for one mouse
// event (button down or double click, move, up, enter, leave); other events
// change nothing. Returns true when the event ends a press inside the
// control, its state already cleared: the caller activates then.
bool TrackButtonMouse(CControlUI& control, UINT& state, const TEventUI& event);

class CButtonUI : public CLabelUI {
public:
    CButtonUI();
    LPCTSTR GetClass() const override;               // "ButtonUI"
    LPVOID GetInterface(LPCTSTR pstrName) override;  // "Button"
    UINT GetControlFlags() const override;

    // Sends "click".
    bool Activate() override;
    void SetEnabled(bool bEnable = true) override;
    void DoEvent(TEventUI& event) override;

    LPCTSTR GetNormalImage() const { return m_sNormalImage.c_str(); }
    void SetNormalImage(LPCTSTR pStrImage);
    LPCTSTR GetHotImage() const { return m_sHotImage.c_str(); }
    void SetHotImage(LPCTSTR pStrImage);
    LPCTSTR GetPushedImage() const { return m_sPushedImage.c_str(); }
    void SetPushedImage(LPCTSTR pStrImage);
    LPCTSTR GetFocusedImage() const { return m_sFocusedImage.c_str(); }
    void SetFocusedImage(LPCTSTR pStrImage);
    LPCTSTR GetDisabledImage() const { return m_sDisabledImage.c_str(); }
    void SetDisabledImage(LPCTSTR pStrImage);
    LPCTSTR GetHotForeImage() const { return m_sHotForeImage.c_str(); }
    void SetHotForeImage(LPCTSTR pStrImage);
    void SetHotBkColor(DWORD dwColor);
    DWORD GetHotBkColor() const { return m_dwHotBkColor; }
    void SetPushedBkColor(DWORD dwColor);
    DWORD GetPushedBkColor() const { return m_dwPushedBkColor; }
    void SetDisabledBkColor(DWORD dwColor);
    DWORD GetDisabledBkColor() const { return m_dwDisabledBkColor; }
    void SetHotTextColor(DWORD dwColor);
    DWORD GetHotTextColor() const { return m_dwHotTextColor; }
    void SetPushedTextColor(DWORD dwColor);
    DWORD GetPushedTextColor() const { return m_dwPushedTextColor; }
    void SetFocusedTextColor(DWORD dwColor);
    DWORD GetFocusedTextColor() const { return m_dwFocusedTextColor; }
    // UISTATE_* bits: hot, pushed, captured, focused, disabled (+ selected
    // for options).
    UINT GetButtonState() const { return m_uButtonState; }

    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    void PaintBkColor(HDC hDC) override;
    void PaintText(HDC hDC) override;
    void PaintStatusImage(HDC hDC) override;

protected:
    // The first of the given images that can be drawn (empty names skipped).
    bool DrawFirstImage(HDC hDC, std::initializer_list<const CDuiString*> images);
    // The state images of a push button (hot/pushed/focused/disabled/normal).
    void PaintButtonImages(HDC hDC);
    // foreimage (hotforeimage when hot, pushedforeimage when pushed).
    void PaintForeImage(HDC hDC);

    UINT m_uButtonState = 0;
    DWORD m_dwHotBkColor = 0;
    DWORD m_dwPushedBkColor = 0;
    DWORD m_dwDisabledBkColor = 0;
    DWORD m_dwHotTextColor = 0;
    DWORD m_dwPushedTextColor = 0;
    DWORD m_dwFocusedTextColor = 0;
    CDuiString m_sNormalImage;
    CDuiString m_sHotImage;
    CDuiString m_sHotForeImage;
    CDuiString m_sPushedImage;
    CDuiString m_sPushedForeImage;
    CDuiString m_sFocusedImage;
    CDuiString m_sDisabledImage;
};

// A button with a selected state. Options of one group (the "group"
// attribute) are exclusive: selecting one unselects the others. Activate
// sends "click" and then selects (in a group) or toggles (alone); every
// change of state sends "selectchanged".
class COptionUI : public CButtonUI {
public:
    COptionUI();
    ~COptionUI() override;
    LPCTSTR GetClass() const override;               // "OptionUI"
    LPVOID GetInterface(LPCTSTR pstrName) override;  // "Option"

    void SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit = true) override;
    bool Activate() override;
    void SetEnabled(bool bEnable = true) override;

    LPCTSTR GetGroup() const { return m_sGroupName.c_str(); }
    void SetGroup(LPCTSTR pStrGroupName = nullptr);
    bool IsSelected() const { return m_bSelected; }
    // bTriggerEvent false: no "selectchanged" (the group still follows).
    virtual void Selected(bool bSelected, bool bTriggerEvent = true);

    LPCTSTR GetSelectedImage() const { return m_sSelectedImage.c_str(); }
    void SetSelectedImage(LPCTSTR pStrImage);
    LPCTSTR GetSelectedHotImage() const { return m_sSelectedHotImage.c_str(); }
    void SetSelectedHotImage(LPCTSTR pStrImage);
    void SetSelectedTextColor(DWORD dwTextColor);
    DWORD GetSelectedTextColor() const { return m_dwSelectedTextColor; }
    void SetSelectedBkColor(DWORD dwBkColor);
    DWORD GetSelectBkColor() const { return m_dwSelectedBkColor; }

    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    void PaintBkColor(HDC hDC) override;
    void PaintStatusImage(HDC hDC) override;
    void PaintText(HDC hDC) override;

protected:
    bool m_bSelected = false;
    CDuiString m_sGroupName;
    DWORD m_dwSelectedBkColor = 0;
    DWORD m_dwSelectedTextColor = 0;
    CDuiString m_sSelectedImage;
    CDuiString m_sSelectedHotImage;
    CDuiString m_sSelectedDisabledImage;
};

// A toggle option: the click is sent while the box still shows its old
// state, then the state flips and "selectchanged" follows.
class CCheckBoxUI : public COptionUI {
public:
    LPCTSTR GetClass() const override;               // "CheckBoxUI"
    LPVOID GetInterface(LPCTSTR pstrName) override;  // "CheckBox"
    void SetCheck(bool bCheck, bool bTriggerEvent = true);
    bool GetCheck() const;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
};
