#pragma once
// "SliderEx": a slider with two thumbs on one track. The first thumb is the
// library slider's own; the second has its own images, size, value and state.
#include "platform/dui/UIlib.h"

class CSliderExUI : public CSliderUI {
public:
    CSliderExUI();
    ~CSliderExUI() override = default;

    LPCTSTR GetClass() const override;               // "SliderExUI"
    LPVOID GetInterface(LPCTSTR pstrName) override;  // "SliderEx", then the progress bar's
    void SetEnabled(bool bEnable = true) override;
    void DoEvent(TEventUI& event) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    void PaintStatusImage(HDC hDC) override;

    int GetThumbValue() const { return m_nValue; }
    int GetValue1() const { return m_nValue1; }
    // Clamped to the range; the first without a repaint.
    void SetThumbValue(int value);
    void SetValue1(int value);
    // Limits for dragging, each taken only when it lies inside the range.
    void SetValue1Range(int upper, int lower);
    void SetSendMoveValue(int send) { m_nSendMove = send; }
    UINT GetButtonState() const { return m_uButtonState; }
    UINT GetButton1State() const { return m_uButton1State; }
    void SetButtonState(UINT state);
    void SetButton1State(UINT state);

    // Thumb rectangles (window coordinates); a range with the maximum not
    // above the minimum puts both at the minimum.
    RECT GetThumb0Rect() const;
    RECT GetThumb1Rect() const;

private:
    RECT ThumbRectFor(int value, SIZE size) const;
    // A value from the pointer for a thumb of that size, brought into the
    // range and the active limits.
    int DraggedValue(POINT pt, SIZE size) const;

    SIZE m_szThumb1{10, 10};
    UINT m_uButton1State = 0;
    CDuiString m_sThumb1Image;
    CDuiString m_sThumb1HotImage;
    CDuiString m_sThumb1PushedImage;
    CDuiString m_sThumb1DisabledImage;
    int m_nValue1 = 100;
    int m_nUpperLimit = 0;
    int m_nLowerLimit = 0;
    bool m_bUpperActive = false;
    bool m_bLowerActive = false;
    int m_nSendMove = 0;
};
