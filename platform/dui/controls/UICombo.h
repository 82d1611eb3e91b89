#pragma once
// Combo box: shows the selected element and opens a drop list of its
// elements in a popup window. Activating it sends "dropdown" and then opens
// the list (when it has elements); choosing an element there sends
// "itemselect" (wParam new index, lParam old index) and closes the list.
#include "platform/dui/controls/UIList.h"

class CComboWnd;

class CComboUI : public CContainerUI, public IListOwnerUI {
    friend class CComboWnd;

public:
    CComboUI();
    ~CComboUI() override;
    LPCTSTR GetClass() const override;               // "ComboUI"
    LPVOID GetInterface(LPCTSTR pstrName) override;  // "Combo", "IListOwner"
    UINT GetControlFlags() const override;

    void DoInit() override;
    // The selected element's text ("" without a selection).
    CDuiString GetText() const override;
    void SetEnabled(bool bEnable = true) override;

    CDuiString GetDropBoxAttributeList() const { return m_sDropBoxAttributes; }
    void SetDropBoxAttributeList(LPCTSTR pstrList);
    SIZE GetDropBoxSize() const { return m_szDropBox; }
    void SetDropBoxSize(SIZE szDropBox);

    int GetCurSel() const override;
    bool SelectItem(int iIndex, bool bTakeFocus = false, bool bTriggerEvent = true) override;
    TListInfoUI* GetListInfo() override;
    bool IsDropped() const { return m_pWindow != nullptr; }
    // Closes an open drop list.
    void CloseDropList();

    bool SetItemIndex(CControlUI* pControl, int iIndex) override;
    bool Add(CControlUI* pControl) override;
    bool AddAt(CControlUI* pControl, int iIndex) override;
    bool Remove(CControlUI* pControl, bool bDoNotDestroy = false) override;
    bool RemoveAt(int iIndex, bool bDoNotDestroy = false) override;
    void RemoveAll() override;

    bool Activate() override;

    RECT GetTextPadding() const { return m_rcTextPadding; }
    void SetTextPadding(RECT rc);
    void SetNormalImage(LPCTSTR pStrImage);
    void SetHotImage(LPCTSTR pStrImage);
    void SetPushedImage(LPCTSTR pStrImage);
    void SetFocusedImage(LPCTSTR pStrImage);
    void SetDisabledImage(LPCTSTR pStrImage);
    LPCTSTR GetNormalImage() const { return m_sNormalImage.c_str(); }

    void SetPos(RECT rc, bool bNeedInvalidate = true) override;
    void Move(SIZE szOffset, bool bNeedInvalidate = true) override;
    SIZE EstimateSize(SIZE szAvailable) override;
    CControlUI* FindControl(FINDCONTROLPROC Proc, LPVOID pData, UINT uFlags) override;
    void DoEvent(TEventUI& event) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    void DoPaint(HDC hDC, const RECT& rcPaint) override;
    void PaintText(HDC hDC) override;
    void PaintStatusImage(HDC hDC) override;

protected:
    void Reindex(int iStart = 0);
    void DropListClosed();

    CComboWnd* m_pWindow = nullptr;
    int m_iCurSel = -1;
    RECT m_rcTextPadding;
    CDuiString m_sDropBoxAttributes;
    SIZE m_szDropBox{0, 150};
    UINT m_uButtonState = 0;
    DWORD m_dwArrowColor = 0xFF646A73;
    CDuiString m_sNormalImage;
    CDuiString m_sHotImage;
    CDuiString m_sPushedImage;
    CDuiString m_sFocusedImage;
    CDuiString m_sDisabledImage;
    TListInfoUI m_ListInfo;
};
