#pragma once
// Lists: a header of columns over a scrolling body of elements. Elements
// are label rows (one text), text rows (one text per column, optionally from
// a callback) and container rows (any controls). The list sends
// "itemselect" (wParam new index, lParam old index) when its selection
// changes; rows send "itemclick" on a press, "itemdbclick" and then
// "itemactivate" on a double click (or Return).
#include "platform/dui/controls/UIButton.h"

#include <cstring>

inline constexpr int UILIST_MAX_COLUMNS = 32;

struct TListInfoUI {
    int nColumns = 0;
    RECT rcColumn[UILIST_MAX_COLUMNS] = {};
    int nFont = -1;
    UINT uTextStyle = DT_VCENTER | DT_SINGLELINE;
    RECT rcTextPadding{};
    DWORD dwTextColor = 0;
    DWORD dwBkColor = 0;
    CDuiString sBkImage;
    bool bAlternateBk = false;
    DWORD dwSelectedTextColor = 0;
    DWORD dwSelectedBkColor = 0;
    CDuiString sSelectedImage;
    DWORD dwHotTextColor = 0;
    DWORD dwHotBkColor = 0;
    CDuiString sHotImage;
    DWORD dwDisabledTextColor = 0;
    DWORD dwDisabledBkColor = 0;
    CDuiString sDisabledImage;
    DWORD dwLineColor = 0;
    bool bShowHtml = false;
    bool bMultiExpandable = false;
};

// Texts of a text row's columns supplied by the list's owner.
class IListCallbackUI {
public:
    virtual ~IListCallbackUI() = default;
    virtual LPCTSTR GetItemText(CControlUI* pList, int iItem, int iSubItem) = 0;
};

class IListOwnerUI {
public:
    virtual ~IListOwnerUI() = default;
    virtual TListInfoUI* GetListInfo() = 0;
    virtual int GetCurSel() const = 0;
    virtual bool SelectItem(int iIndex, bool bTakeFocus = false, bool bTriggerEvent = true) = 0;
    virtual void DoEvent(TEventUI& event) = 0;
};

class CListHeaderUI;
class IListUI : public IListOwnerUI {
public:
    virtual CListHeaderUI* GetHeader() const = 0;
    virtual CContainerUI* GetList() const = 0;
    virtual IListCallbackUI* GetTextCallback() const = 0;
    virtual void SetTextCallback(IListCallbackUI* pCallback) = 0;
    virtual bool ExpandItem(int iIndex, bool bExpand = true) = 0;
    virtual int GetExpandedItem() const = 0;
};

class IListItemUI {
public:
    virtual ~IListItemUI() = default;
    virtual int GetIndex() const = 0;
    virtual void SetIndex(int iIndex) = 0;
    virtual IListOwnerUI* GetOwner() = 0;
    virtual void SetOwner(CControlUI* pOwner) = 0;
    virtual bool IsSelected() const = 0;
    virtual bool Select(bool bSelect = true, bool bTriggerEvent = true) = 0;
    virtual bool IsExpanded() const = 0;
    virtual bool Expand(bool bExpand = true) = 0;
    virtual void DrawItemText(HDC hDC, const RECT& rcItem) = 0;
};

// The scrolling body of a list (the rows).
class CListBodyUI : public CVerticalLayoutUI {
public:
    explicit CListBodyUI(CControlUI* pOwner);
    void DoEvent(TEventUI& event) override;

protected:
    CControlUI* m_pOwner;
};

class CListUI : public CVerticalLayoutUI, public IListUI {
public:
    CListUI();
    LPCTSTR GetClass() const override;               // "ListUI"
    LPVOID GetInterface(LPCTSTR pstrName) override;  // "List", "IList", "IListOwner"
    UINT GetControlFlags() const override;

    bool GetScrollSelect() const { return m_bScrollSelect; }
    void SetScrollSelect(bool bScrollSelect) { m_bScrollSelect = bScrollSelect; }
    int GetCurSel() const override;
    bool SelectItem(int iIndex, bool bTakeFocus = false, bool bTriggerEvent = true) override;

    CListHeaderUI* GetHeader() const override;
    CContainerUI* GetList() const override;
    TListInfoUI* GetListInfo() override;

    // Rows (the header is not counted).
    CControlUI* GetItemAt(int iIndex) const override;
    int GetItemIndex(CControlUI* pControl) const override;
    bool SetItemIndex(CControlUI* pControl, int iIndex) override;
    int GetCount() const override;
    // A ListHeader becomes the header; anything else a row.
    bool Add(CControlUI* pControl) override;
    bool AddAt(CControlUI* pControl, int iIndex) override;
    bool Remove(CControlUI* pControl, bool bDoNotDestroy = false) override;
    bool RemoveAt(int iIndex, bool bDoNotDestroy = false) override;
    void RemoveAll() override;

    void EnsureVisible(int iIndex);
    void Scroll(int dx, int dy);
    // The nearest visible, enabled row from iIndex on in that direction.
    int FindSelectable(int iIndex, bool bForward = true) const override;

    int GetChildPadding() const override;
    void SetChildPadding(int iPadding) override;

    void SetItemFont(int index);
    void SetItemTextStyle(UINT uStyle);
    void SetItemTextPadding(RECT rc);
    void SetItemTextColor(DWORD dwTextColor);
    void SetItemBkColor(DWORD dwBkColor);
    void SetItemBkImage(LPCTSTR pStrImage);
    void SetAlternateBk(bool bAlternateBk);
    void SetSelectedItemTextColor(DWORD dwTextColor);
    void SetSelectedItemBkColor(DWORD dwBkColor);
    void SetSelectedItemImage(LPCTSTR pStrImage);
    void SetHotItemTextColor(DWORD dwTextColor);
    void SetHotItemBkColor(DWORD dwBkColor);
    void SetHotItemImage(LPCTSTR pStrImage);
    void SetDisabledItemTextColor(DWORD dwTextColor);
    void SetDisabledItemBkColor(DWORD dwBkColor);
    void SetItemLineColor(DWORD dwLineColor);
    bool IsItemShowHtml() const { return m_ListInfo.bShowHtml; }
    void SetItemShowHtml(bool bShowHtml = true);
    void SetMultiExpanding(bool bMultiExpandable);
    int GetExpandedItem() const override;
    bool ExpandItem(int iIndex, bool bExpand = true) override;
    IListCallbackUI* GetTextCallback() const override;
    void SetTextCallback(IListCallbackUI* pCallback) override;

    SIZE GetScrollPos() const override;
    SIZE GetScrollRange() const override;
    void SetScrollPos(SIZE szPos) override;
    void LineUp() override;
    void LineDown() override;
    void PageUp() override;
    void PageDown() override;
    void HomeUp() override;
    void EndDown() override;
    void EnableScrollBar(bool bEnableVertical = true, bool bEnableHorizontal = false) override;
    // The body's bars.
    CScrollBarUI* GetVerticalScrollBar() const override;
    CScrollBarUI* GetHorizontalScrollBar() const override;

    void SetPos(RECT rc, bool bNeedInvalidate = true) override;
    void DoEvent(TEventUI& event) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;

protected:
    // Renumbers the rows from iStart on.
    void Reindex(int iStart = 0);
    // Column rectangles from the header items.
    void UpdateColumns();
    void InsertOwnChild(CControlUI* pControl, int iIndex);
    void DeleteOwnChild(CControlUI* pControl);
    // The list's own children (header, body) never float; the rows are
    // placed by the body.
    void SetFloatPos(int) override {}

    bool m_bScrollSelect = false;
    int m_iCurSel = -1;
    int m_iExpandedItem = -1;
    IListCallbackUI* m_pCallback = nullptr;
    CListBodyUI* m_pList = nullptr;
    CListHeaderUI* m_pHeader = nullptr;
    TListInfoUI m_ListInfo;
};

// The "item..." attributes of a list or combo box: true when the name was one.
bool ApplyListInfoAttribute(TListInfoUI& info, LPCTSTR pstrName, LPCTSTR pstrValue);

class CListHeaderUI : public CHorizontalLayoutUI {
public:
    CListHeaderUI();
    LPCTSTR GetClass() const override;               // "ListHeaderUI"
    LPVOID GetInterface(LPCTSTR pstrName) override;  // "ListHeader"
    SIZE EstimateSize(SIZE szAvailable) override;
};

// A column header; "dragable" lets the user resize its column with the
// separator at its right edge. Sends "headerclick" when pressed.
class CListHeaderItemUI : public CLabelUI {
public:
    CListHeaderItemUI();
    LPCTSTR GetClass() const override;               // "ListHeaderItemUI"
    LPVOID GetInterface(LPCTSTR pstrName) override;  // "ListHeaderItem"
    UINT GetControlFlags() const override;

    void SetEnabled(bool bEnable = true) override;
    bool IsDragable() const { return m_bDragable; }
    void SetDragable(bool bDragable);
    DWORD GetSepWidth() const { return static_cast<DWORD>(m_iSepWidth); }
    void SetSepWidth(int iWidth);
    void SetNormalImage(LPCTSTR pStrImage);
    void SetHotImage(LPCTSTR pStrImage);
    void SetPushedImage(LPCTSTR pStrImage);
    void SetSepImage(LPCTSTR pStrImage);
    RECT GetThumbRect() const;

    void DoEvent(TEventUI& event) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    void PaintStatusImage(HDC hDC) override;

protected:
    POINT ptLastMouse{};
    bool m_bDragable = true;
    UINT m_uButtonState = 0;
    int m_iSepWidth = 4;
    CDuiString m_sNormalImage;
    CDuiString m_sHotImage;
    CDuiString m_sPushedImage;
    CDuiString m_sSepImage;
};

// Shared by the row classes: the row events common to label and container
// rows (true when the event was taken).
bool HandleListRowEvent(CControlUI* row, IListItemUI* item, IListOwnerUI* owner, UINT& state, TEventUI& event);
// Sends "itemactivate" for the row.
void NotifyListItemActivate(CControlUI* row);
// The row background by state, alternate rows and the separator line.
void DrawListRowBk(CControlUI* row, HDC hDC, const RECT& rcItem, IListOwnerUI* owner, int index, bool selected,
                   UINT state);

// Row behaviour shared by every element: selection through the owner, hot
// state, the press / double-click / Return notifications and the background.
template <class Base>
class CListRowUI : public Base, public IListItemUI {
public:
    LPVOID GetInterface(LPCTSTR pstrName) override {
        if (std::strcmp(pstrName, "ListItem") == 0) return static_cast<IListItemUI*>(this);
        return Base::GetInterface(pstrName);
    }
    UINT GetControlFlags() const override { return UIFLAG_WANTRETURN; }

    int GetIndex() const override { return m_iIndex; }
    void SetIndex(int iIndex) override { m_iIndex = iIndex; }
    IListOwnerUI* GetOwner() override { return m_pOwner; }
    void SetOwner(CControlUI* pOwner) override {
        m_pOwner = pOwner ? static_cast<IListOwnerUI*>(pOwner->GetInterface("IListOwner")) : nullptr;
    }
    void SetVisible(bool bVisible = true) override {
        Base::SetVisible(bVisible);
        if (!this->IsVisible() && m_bSelected) {
            m_bSelected = false;
            if (m_pOwner) m_pOwner->SelectItem(-1);
        }
    }
    void SetEnabled(bool bEnable = true) override {
        Base::SetEnabled(bEnable);
        if (!this->IsEnabled()) m_uButtonState = 0;
    }
    bool IsSelected() const override { return m_bSelected; }
    bool Select(bool bSelect = true, bool bTriggerEvent = true) override {
        if (!this->IsEnabled()) return false;
        if (bSelect == m_bSelected) return true;
        m_bSelected = bSelect;
        if (bSelect && m_pOwner) m_pOwner->SelectItem(m_iIndex, false, bTriggerEvent);
        this->Invalidate();
        return true;
    }
    bool IsExpanded() const override { return m_bExpanded; }
    bool Expand(bool bExpand = true) override {
        m_bExpanded = bExpand;
        this->NeedParentUpdate();
        return true;
    }
    // Sends "itemactivate".
    bool Activate() override {
        if (!Base::Activate()) return false;
        NotifyListItemActivate(this);
        return true;
    }
    void DoEvent(TEventUI& event) override {
        if (HandleListRowEvent(this, this, m_pOwner, m_uButtonState, event)) return;
        Base::DoEvent(event);
    }
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override {
        if (std::strcmp(pstrName, "selected") == 0)
            Select(ParseBoolValue(pstrValue), false);
        else
            Base::SetAttribute(pstrName, pstrValue);
    }
    void DrawItemBk(HDC hDC, const RECT& rcItem) {
        DrawListRowBk(this, hDC, rcItem, m_pOwner, m_iIndex, m_bSelected, m_uButtonState);
    }
    UINT GetRowState() const { return m_uButtonState; }

protected:
    int m_iIndex = -1;
    bool m_bSelected = false;
    bool m_bExpanded = false;
    UINT m_uButtonState = 0;
    IListOwnerUI* m_pOwner = nullptr;
};

class CListElementUI : public CListRowUI<CControlUI> {
public:
    LPCTSTR GetClass() const override;               // "ListElementUI"
    LPVOID GetInterface(LPCTSTR pstrName) override;  // "ListItem", "ListElement"
    // A plain row cannot expand.
    bool IsExpanded() const override { return false; }
    bool Expand(bool bExpand = true) override;
};

class CListLabelElementUI : public CListElementUI {
public:
    LPCTSTR GetClass() const override;               // "ListLabelElementUI"
    LPVOID GetInterface(LPCTSTR pstrName) override;  // "ListLabelElement"
    void DoEvent(TEventUI& event) override;
    SIZE EstimateSize(SIZE szAvailable) override;
    void DoPaint(HDC hDC, const RECT& rcPaint) override;
    void DrawItemText(HDC hDC, const RECT& rcItem) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    // The text's own inset ("inset"); when set it stands instead of the
    // list's item text padding.
    RECT GetInset() const { return m_rcInset; }
    void SetInset(RECT rcInset);

protected:
    // The inset the text is drawn with.
    RECT TextInset() const;
    RECT m_rcInset{};
};

class CListTextElementUI : public CListLabelElementUI {
public:
    LPCTSTR GetClass() const override;               // "ListTextElementUI"
    LPVOID GetInterface(LPCTSTR pstrName) override;  // "ListTextElement"

    // Column texts; column 0 is also the control's text.
    LPCTSTR GetText(int iIndex) const;
    void SetText(int iIndex, LPCTSTR pstrText);
    using CListLabelElementUI::GetText;
    using CListLabelElementUI::SetText;
    void SetOwner(CControlUI* pOwner) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    SIZE EstimateSize(SIZE szAvailable) override;
    void DrawItemText(HDC hDC, const RECT& rcItem) override;

protected:
    std::vector<CDuiString> m_aTexts;
    IListUI* m_pOwnerList = nullptr;
};

class CListContainerElementUI : public CListRowUI<CContainerUI> {
public:
    LPCTSTR GetClass() const override;               // "ListContainerElementUI"
    LPVOID GetInterface(LPCTSTR pstrName) override;  // "ListItem", "ListContainerElement"
    void DoPaint(HDC hDC, const RECT& rcPaint) override;
    void DrawItemText(HDC hDC, const RECT& rcItem) override;
};
