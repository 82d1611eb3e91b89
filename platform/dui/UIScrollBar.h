#pragma once
// A scroll bar: two arrow buttons, a track and a thumb, each with images for
// the normal, hot, pushed and disabled states (a flat look in colours where
// none is set). A bar with an owner container scrolls it (the containers'
// own bars, GetVerticalScrollBar / GetHorizontalScrollBar); a free-standing
// bar (tag "ScrollBar") sends "scroll" with the new position when the user
// moves it.
#include "platform/dui/UIControl.h"

class CContainerUI;

class CScrollBarUI : public CControlUI {
public:
    CScrollBarUI();
    LPCTSTR GetClass() const override;               // "ScrollBarUI"
    LPVOID GetInterface(LPCTSTR pstrName) override;  // "ScrollBar"

    CContainerUI* GetOwner() const { return m_pOwner; }
    void SetOwner(CContainerUI* pOwner) { m_pOwner = pOwner; }
    bool IsHorizontal() const { return m_bHorizontal; }
    void SetHorizontal(bool bHorizontal = true);
    // The range is the content's overflow (0 = nothing to scroll); the
    // position lies in [0, range]. Setting the position of an owned bar
    // scrolls its owner.
    int GetScrollRange() const { return m_nRange; }
    void SetScrollRange(int nRange);
    int GetScrollPos() const { return m_nScrollPos; }
    void SetScrollPos(int nPos);
    int GetLineSize() const { return m_nLineSize; }
    void SetLineSize(int nSize);
    bool GetShowButton1() const { return m_bShowButton1; }
    void SetShowButton1(bool bShow);
    bool GetShowButton2() const { return m_bShowButton2; }
    void SetShowButton2(bool bShow);
    DWORD GetThumbColor() const { return m_dwThumbColor; }
    void SetThumbColor(DWORD dwColor);
    DWORD GetThumbHotColor() const { return m_dwThumbHotColor; }
    void SetThumbHotColor(DWORD dwColor);

    // Images (descriptors as for bkimage) of the bar's background (the
    // track), the arrow buttons, the thumb and the rail (drawn over the
    // thumb), by state.
    LPCTSTR GetBkNormalImage() const { return m_sImages[kBk][kNormal].c_str(); }
    void SetBkNormalImage(LPCTSTR pStrImage) { SetImage(kBk, kNormal, pStrImage); }
    LPCTSTR GetBkHotImage() const { return m_sImages[kBk][kHot].c_str(); }
    void SetBkHotImage(LPCTSTR pStrImage) { SetImage(kBk, kHot, pStrImage); }
    LPCTSTR GetBkPushedImage() const { return m_sImages[kBk][kPushed].c_str(); }
    void SetBkPushedImage(LPCTSTR pStrImage) { SetImage(kBk, kPushed, pStrImage); }
    LPCTSTR GetBkDisabledImage() const { return m_sImages[kBk][kDisabled].c_str(); }
    void SetBkDisabledImage(LPCTSTR pStrImage) { SetImage(kBk, kDisabled, pStrImage); }
    LPCTSTR GetButton1NormalImage() const { return m_sImages[kButton1][kNormal].c_str(); }
    void SetButton1NormalImage(LPCTSTR pStrImage) { SetImage(kButton1, kNormal, pStrImage); }
    LPCTSTR GetButton1HotImage() const { return m_sImages[kButton1][kHot].c_str(); }
    void SetButton1HotImage(LPCTSTR pStrImage) { SetImage(kButton1, kHot, pStrImage); }
    LPCTSTR GetButton1PushedImage() const { return m_sImages[kButton1][kPushed].c_str(); }
    void SetButton1PushedImage(LPCTSTR pStrImage) { SetImage(kButton1, kPushed, pStrImage); }
    LPCTSTR GetButton1DisabledImage() const { return m_sImages[kButton1][kDisabled].c_str(); }
    void SetButton1DisabledImage(LPCTSTR pStrImage) { SetImage(kButton1, kDisabled, pStrImage); }
    LPCTSTR GetButton2NormalImage() const { return m_sImages[kButton2][kNormal].c_str(); }
    void SetButton2NormalImage(LPCTSTR pStrImage) { SetImage(kButton2, kNormal, pStrImage); }
    LPCTSTR GetButton2HotImage() const { return m_sImages[kButton2][kHot].c_str(); }
    void SetButton2HotImage(LPCTSTR pStrImage) { SetImage(kButton2, kHot, pStrImage); }
    LPCTSTR GetButton2PushedImage() const { return m_sImages[kButton2][kPushed].c_str(); }
    void SetButton2PushedImage(LPCTSTR pStrImage) { SetImage(kButton2, kPushed, pStrImage); }
    LPCTSTR GetButton2DisabledImage() const { return m_sImages[kButton2][kDisabled].c_str(); }
    void SetButton2DisabledImage(LPCTSTR pStrImage) { SetImage(kButton2, kDisabled, pStrImage); }
    LPCTSTR GetThumbNormalImage() const { return m_sImages[kThumb][kNormal].c_str(); }
    void SetThumbNormalImage(LPCTSTR pStrImage) { SetImage(kThumb, kNormal, pStrImage); }
    LPCTSTR GetThumbHotImage() const { return m_sImages[kThumb][kHot].c_str(); }
    void SetThumbHotImage(LPCTSTR pStrImage) { SetImage(kThumb, kHot, pStrImage); }
    LPCTSTR GetThumbPushedImage() const { return m_sImages[kThumb][kPushed].c_str(); }
    void SetThumbPushedImage(LPCTSTR pStrImage) { SetImage(kThumb, kPushed, pStrImage); }
    LPCTSTR GetThumbDisabledImage() const { return m_sImages[kThumb][kDisabled].c_str(); }
    void SetThumbDisabledImage(LPCTSTR pStrImage) { SetImage(kThumb, kDisabled, pStrImage); }
    LPCTSTR GetRailNormalImage() const { return m_sImages[kRail][kNormal].c_str(); }
    void SetRailNormalImage(LPCTSTR pStrImage) { SetImage(kRail, kNormal, pStrImage); }
    LPCTSTR GetRailHotImage() const { return m_sImages[kRail][kHot].c_str(); }
    void SetRailHotImage(LPCTSTR pStrImage) { SetImage(kRail, kHot, pStrImage); }
    LPCTSTR GetRailPushedImage() const { return m_sImages[kRail][kPushed].c_str(); }
    void SetRailPushedImage(LPCTSTR pStrImage) { SetImage(kRail, kPushed, pStrImage); }
    LPCTSTR GetRailDisabledImage() const { return m_sImages[kRail][kDisabled].c_str(); }
    void SetRailDisabledImage(LPCTSTR pStrImage) { SetImage(kRail, kDisabled, pStrImage); }

    // Parts in window coordinates (empty when not shown).
    RECT GetThumbRect() const;
    RECT GetButton1Rect() const { return m_rcButton1; }
    RECT GetButton2Rect() const { return m_rcButton2; }
    RECT GetTrackRect() const;
    // UISTATE_HOT / UISTATE_PUSHED / UISTATE_CAPTURED of the thumb.
    UINT GetThumbState() const { return m_uThumbState; }

    void SetPos(RECT rc, bool bNeedInvalidate = true) override;
    void SetEnabled(bool bEnable = true) override;
    void DoEvent(TEventUI& event) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    void DoPaint(HDC hDC, const RECT& rcPaint) override;

protected:
    enum Part { kBk, kButton1, kButton2, kThumb, kRail, kParts };
    enum State { kNormal, kHot, kPushed, kDisabled, kStates };
    void SetImage(int part, int state, LPCTSTR pStrImage);
    // Draws the part's image for its state (the normal one when that state
    // has none); false when no image drew.
    bool PaintPart(HDC hDC, int part, UINT state, const RECT& rc);
    // A position chosen by the user: moves the owner or sends "scroll".
    void ScrollByUser(int nPos);
    void Relayout();

    CContainerUI* m_pOwner = nullptr;
    bool m_bHorizontal = false;
    int m_nRange = 100;
    int m_nScrollPos = 0;
    int m_nLineSize = 8;
    bool m_bShowButton1 = true;
    bool m_bShowButton2 = true;
    RECT m_rcButton1;
    RECT m_rcButton2;
    UINT m_uButton1State = 0;
    UINT m_uButton2State = 0;
    UINT m_uThumbState = 0;
    UINT m_uBarState = 0;  // hot while the pointer is over the bar
    POINT m_ptLastMouse;
    int m_nDragStartPos = 0;
    DWORD m_dwThumbColor = 0xFFC8CDD6;
    DWORD m_dwThumbHotColor = 0xFFA9B0BD;
    DWORD m_dwButtonColor = 0xFF8F959E;
    CDuiString m_sImages[kParts][kStates];
};
