#pragma once
// Progress bar, slider and a free-standing scroll bar.
#include "platform/dui/controls/UILabel.h"

class CProgressUI : public CLabelUI {
public:
    CProgressUI();
    LPCTSTR GetClass() const override;               // "ProgressUI"
    LPVOID GetInterface(LPCTSTR pstrName) override;  // "Progress"

    bool IsHorizontal() const { return m_bHorizontal; }
    void SetHorizontal(bool bHorizontal = true);
    bool IsStretchForeImage() const { return m_bStretchForeImage; }
    void SetStretchForeImage(bool bStretchForeImage = true);
    int GetMinValue() const { return m_nMin; }
    void SetMinValue(int nMin);
    int GetMaxValue() const { return m_nMax; }
    void SetMaxValue(int nMax);
    int GetValue() const { return m_nValue; }
    // Clamped to [min, max]; sends nothing.
    void SetValue(int nValue);
    void SetForeColor(DWORD dwColor);

    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    void PaintStatusImage(HDC hDC) override;

protected:
    // The filled part of the bar, in window coordinates.
    RECT GetFillRect() const;

    bool m_bHorizontal = true;
    bool m_bStretchForeImage = true;
    int m_nMax = 100;
    int m_nMin = 0;
    int m_nValue = 0;
    DWORD m_dwForeColor = 0;
};

// A progress bar with a thumb the user drags. "valuechanged" is sent only
// for a change by the user (wParam: the event that caused it, 14 release,
// 9 move with "sendmove", 19 wheel); SetValue sends nothing.
class CSliderUI : public CProgressUI {
public:
    CSliderUI();
    LPCTSTR GetClass() const override;               // "SliderUI"
    LPVOID GetInterface(LPCTSTR pstrName) override;  // "Slider"
    UINT GetControlFlags() const override;

    void SetEnabled(bool bEnable = true) override;
    int GetChangeStep() const { return m_nStep; }
    void SetChangeStep(int step);
    SIZE GetThumbSize() const { return m_szThumb; }
    void SetThumbSize(SIZE szXY);
    // The thumb rectangle in window coordinates.
    RECT GetThumbRect() const;
    LPCTSTR GetThumbImage() const { return m_sThumbImage.c_str(); }
    void SetThumbImage(LPCTSTR pStrImage);
    LPCTSTR GetThumbHotImage() const { return m_sThumbHotImage.c_str(); }
    void SetThumbHotImage(LPCTSTR pStrImage);
    LPCTSTR GetThumbPushedImage() const { return m_sThumbPushedImage.c_str(); }
    void SetThumbPushedImage(LPCTSTR pStrImage);
    bool GetSendMove() const { return m_bSendMove; }
    void SetSendMove(bool bSend) { m_bSendMove = bSend; }
    // The thumb state: UISTATE_DISABLED, UISTATE_HOT, UISTATE_CAPTURED.
    UINT GetThumbState() const { return m_uButtonState; }

    void DoEvent(TEventUI& event) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    void PaintStatusImage(HDC hDC) override;

protected:
    // The value a pointer position stands for, for a thumb of size thumb
    // (the maximum at the right, or at the top of a vertical slider).
    int ValueFromPoint(POINT pt, SIZE thumb) const;
    // A computed value brought into the range.
    int GetRealValue(int value) const;
    // Draws the thumb image for state at rcThumb; false when none drew.
    bool PaintThumb(HDC hDC, const RECT& rcThumb, UINT state, CDuiString& normal, CDuiString& hot, CDuiString& pushed,
                    CDuiString& disabled);
    void SetValueByUser(int value, WPARAM cause);

    SIZE m_szThumb{10, 10};
    UINT m_uButtonState = 0;
    int m_nStep = 1;
    bool m_bSendMove = false;
    DWORD m_dwThumbColor = 0;
    DWORD m_dwThumbHotColor = 0;
    CDuiString m_sThumbImage;
    CDuiString m_sThumbHotImage;
    CDuiString m_sThumbPushedImage;
    CDuiString m_sThumbDisabledImage;
};

// A scroll bar control placed by the skin. Arrow buttons (showbutton1/2),
// a track and a thumb; "scroll" is sent when the user moves it. With an
// owner container, it scrolls that container.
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
    int GetScrollRange() const { return m_nRange; }
    void SetScrollRange(int nRange);
    int GetScrollPos() const { return m_nScrollPos; }
    void SetScrollPos(int nPos);
    int GetLineSize() const { return m_nLineSize; }
    void SetLineSize(int nSize);
    RECT GetThumbRect() const;

    void SetPos(RECT rc, bool bNeedInvalidate = true) override;
    void DoEvent(TEventUI& event) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    void DoPaint(HDC hDC, const RECT& rcPaint) override;

protected:
    void ScrollByUser(int nPos);
    RECT TrackRect() const;

    CContainerUI* m_pOwner = nullptr;
    bool m_bHorizontal = false;
    int m_nRange = 100;
    int m_nScrollPos = 0;
    int m_nLineSize = 8;
    bool m_bShowButton1 = true;
    bool m_bShowButton2 = true;
    RECT m_rcButton1;
    RECT m_rcButton2;
    UINT m_uThumbState = 0;
    POINT m_ptLastMouse;
    int m_nDragStartPos = 0;
    DWORD m_dwThumbColor = 0xFFC8CDD6;
    DWORD m_dwThumbHotColor = 0xFFA9B0BD;
    DWORD m_dwButtonColor = 0xFF8F959E;
    CDuiString m_sThumbNormalImage;
    CDuiString m_sThumbHotImage;
    CDuiString m_sButton1NormalImage;
    CDuiString m_sButton2NormalImage;
    CDuiString m_sRailNormalImage;
};
