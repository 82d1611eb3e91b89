#pragma once
// Progress bar and slider.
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
