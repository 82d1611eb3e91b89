#pragma once
// Containers and layouts: Container (children stacked over the inset
// rectangle), VerticalLayout, HorizontalLayout, TabLayout. Containers clip
// their children and scroll them with their own scroll bars.
#include "platform/dui/UIControl.h"
#include "platform/dui/UIScrollBar.h"

class IContainerUI {
public:
    virtual ~IContainerUI() = default;
    virtual CControlUI* GetItemAt(int iIndex) const = 0;
    virtual int GetItemIndex(CControlUI* pControl) const = 0;
    virtual bool SetItemIndex(CControlUI* pControl, int iIndex) = 0;
    virtual int GetCount() const = 0;
    virtual bool Add(CControlUI* pControl) = 0;
    virtual bool AddAt(CControlUI* pControl, int iIndex) = 0;
    virtual bool Remove(CControlUI* pControl, bool bDoNotDestroy = false) = 0;
    virtual bool RemoveAt(int iIndex, bool bDoNotDestroy = false) = 0;
    virtual void RemoveAll() = 0;
};

class CContainerUI : public CControlUI, public IContainerUI {
public:
    CContainerUI();
    ~CContainerUI() override;

    LPCTSTR GetClass() const override;               // "ContainerUI"
    LPVOID GetInterface(LPCTSTR pstrName) override;  // "Container", "IContainer"

    CControlUI* GetItemAt(int iIndex) const override;
    int GetItemIndex(CControlUI* pControl) const override;
    bool SetItemIndex(CControlUI* pControl, int iIndex) override;
    int GetCount() const override;
    bool Add(CControlUI* pControl) override;
    bool AddAt(CControlUI* pControl, int iIndex) override;
    // Removing destroys the child unless bDoNotDestroy (or auto-destroy is
    // off); the destruction is delayed to after the current event.
    bool Remove(CControlUI* pControl, bool bDoNotDestroy = false) override;
    bool RemoveAt(int iIndex, bool bDoNotDestroy = false) override;
    void RemoveAll() override;

    void DoEvent(TEventUI& event) override;
    void SetVisible(bool bVisible = true) override;
    void SetInternVisible(bool bVisible = true) override;
    void SetMouseEnabled(bool bEnable = true) override;

    virtual RECT GetInset() const;
    virtual void SetInset(RECT rcInset);
    virtual int GetChildPadding() const;
    virtual void SetChildPadding(int iPadding);
    virtual UINT GetChildAlign() const;  // DT_LEFT / DT_CENTER / DT_RIGHT
    virtual void SetChildAlign(UINT iAlign);
    virtual UINT GetChildVAlign() const;  // DT_TOP / DT_VCENTER / DT_BOTTOM
    virtual void SetChildVAlign(UINT iVAlign);
    virtual bool IsAutoDestroy() const;
    virtual void SetAutoDestroy(bool bAuto);
    virtual bool IsDelayedDestroy() const;
    virtual void SetDelayedDestroy(bool bDelayed);
    virtual bool IsMouseChildEnabled() const;
    virtual void SetMouseChildEnabled(bool bEnable = true);

    virtual int FindSelectable(int iIndex, bool bForward = true) const;

    void SetPos(RECT rc, bool bNeedInvalidate = true) override;
    void Move(SIZE szOffset, bool bNeedInvalidate = true) override;
    void DoPaint(HDC hDC, const RECT& rcPaint) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    void SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit = true) override;
    CControlUI* FindControl(FINDCONTROLPROC Proc, LPVOID pData, UINT uFlags) override;

    bool SetSubControlText(LPCTSTR pstrSubControlName, LPCTSTR pstrText);
    bool SetSubControlFixedHeight(LPCTSTR pstrSubControlName, int cy);
    bool SetSubControlFixedWdith(LPCTSTR pstrSubControlName, int cx);
    bool SetSubControlUserData(LPCTSTR pstrSubControlName, LPCTSTR pstrText);
    CDuiString GetSubControlText(LPCTSTR pstrSubControlName);
    CControlUI* FindSubControl(LPCTSTR pstrSubControlName);

    // Scrolling: the content offset (cx right, cy down) and its range.
    virtual SIZE GetScrollPos() const;
    virtual SIZE GetScrollRange() const;
    virtual void SetScrollPos(SIZE szPos);
    virtual void LineUp();
    virtual void LineDown();
    virtual void PageUp();
    virtual void PageDown();
    virtual void HomeUp();
    virtual void EndDown();
    virtual void LineLeft();
    virtual void LineRight();
    virtual void PageLeft();
    virtual void PageRight();
    virtual void HomeLeft();
    virtual void EndRight();
    // An enabled axis gets a scroll bar (a flat one without arrow buttons,
    // "scrollbarwidth" wide; "vscrollbarstyle"/"hscrollbarstyle" hold its
    // attributes), shown while the content overflows.
    virtual void EnableScrollBar(bool bEnableVertical = true, bool bEnableHorizontal = false);
    bool IsVerticalScrollBarEnabled() const { return m_pVerticalScrollBar != nullptr; }
    bool IsHorizontalScrollBarEnabled() const { return m_pHorizontalScrollBar != nullptr; }
    // The bars of the enabled axes (null otherwise); styled by code like any
    // control (SetFixedWidth, SetShowButton1, SetThumbNormalImage, ...).
    virtual CScrollBarUI* GetVerticalScrollBar() const { return m_pVerticalScrollBar; }
    virtual CScrollBarUI* GetHorizontalScrollBar() const { return m_pHorizontalScrollBar; }
    // Whether the scroll bar is shown now (enabled and the content overflows).
    bool IsVerticalScrollBarVisible() const;
    bool IsHorizontalScrollBarVisible() const;
    // The vertical bar's width (else the horizontal bar's height).
    int GetScrollBarWidth() const;
    // Scrolls so that the child is fully inside the view. Both bring a
    // pending layout up to date first.
    void EnsureVisible(CControlUI* pControl);

protected:
    // Children laid out in rc (float children placed by their pos).
    virtual void SetFloatPos(int iIndex);
    // Sets the scroll range from the content size needed; the layouts call
    // it after placing the children.
    virtual void ProcessScrollBar(RECT rc, int cxRequired, int cyRequired);
    RECT GetScrollBarRect(bool vertical) const;
    // Space a visible bar of that axis takes (0 without a bar).
    int ScrollBarSpace(bool vertical) const;
    // Range, position and rectangle of the bars after a layout.
    void PlaceScrollBars();
    // A new bar with the container's bar attributes.
    CScrollBarUI* MakeScrollBar(bool vertical);
    // The inset rectangle less the visible scroll bars.
    RECT GetClientArea() const;
    // Lays the children out in a row (vertical: top to bottom), with the
    // scroll bar of that axis.
    void SetLinearPos(RECT rc, bool bNeedInvalidate, bool vertical);

    std::vector<CControlUI*> m_items;
    RECT m_rcInset;
    int m_iChildPadding = 0;
    UINT m_iChildAlign = DT_LEFT;
    UINT m_iChildVAlign = DT_TOP;
    bool m_bAutoDestroy = true;
    bool m_bDelayedDestroy = true;
    bool m_bMouseChildEnabled = true;
    bool m_bScrollProcess = false;

    CScrollBarUI* m_pVerticalScrollBar = nullptr;
    CScrollBarUI* m_pHorizontalScrollBar = nullptr;
    SIZE m_szScrollPos;
    SIZE m_szScrollRange;
    // Attributes for bars made later (the skin may set them first).
    int m_nScrollBarWidth = 8;
    DWORD m_dwScrollThumbColor = 0xFFC8CDD6;
    DWORD m_dwScrollThumbHotColor = 0xFFA9B0BD;
    DWORD m_dwScrollTrackColor = 0;
    CDuiString m_sVScrollBarStyle;
    CDuiString m_sHScrollBarStyle;
};

class CVerticalLayoutUI : public CContainerUI {
public:
    LPCTSTR GetClass() const override;               // "VerticalLayoutUI"
    LPVOID GetInterface(LPCTSTR pstrName) override;  // "VerticalLayout"
    void SetPos(RECT rc, bool bNeedInvalidate = true) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    SIZE EstimateSize(SIZE szAvailable) override;
};

class CHorizontalLayoutUI : public CContainerUI {
public:
    LPCTSTR GetClass() const override;               // "HorizontalLayoutUI"
    LPVOID GetInterface(LPCTSTR pstrName) override;  // "HorizontalLayout"
    void SetPos(RECT rc, bool bNeedInvalidate = true) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    SIZE EstimateSize(SIZE szAvailable) override;
};

// Shows one child at a time ("selectedid"); sends "tabselect" (wParam the
// new index, lParam the old one) when the selection changes.
class CTabLayoutUI : public CContainerUI {
public:
    LPCTSTR GetClass() const override;               // "TabLayoutUI"
    LPVOID GetInterface(LPCTSTR pstrName) override;  // "TabLayout"
    bool Add(CControlUI* pControl) override;
    bool AddAt(CControlUI* pControl, int iIndex) override;
    bool Remove(CControlUI* pControl, bool bDoNotDestroy = false) override;
    void RemoveAll() override;
    int GetCurSel() const;
    virtual bool SelectItem(int iIndex);
    virtual bool SelectItem(CControlUI* pControl);
    void SetPos(RECT rc, bool bNeedInvalidate = true) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;

protected:
    int m_iCurSel = -1;
};

using CChildLayoutUI = CContainerUI;
