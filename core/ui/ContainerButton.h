#pragma once
// "ContainerButton": a container (it lays out and paints child controls)
// that behaves like a push button.
#include "platform/dui/UIlib.h"

class CContainerButton : public CContainerUI {
public:
    CContainerButton() = default;
    ~CContainerButton() override = default;

    LPCTSTR GetClass() const override;               // "ContainerButtonUI"
    LPVOID GetInterface(LPCTSTR pstrName) override;  // "ContainerButton"
    // Activation test of a control, then "click".
    bool Activate() override;
    void SetEnabled(bool bEnable = true) override;
    void DoEvent(TEventUI& event) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    void DoPaint(HDC hDC, const RECT& rcPaint) override;
    void PaintStatusImage(HDC hDC) override;
    void PaintBorder(HDC hDC) override;

    UINT GetButtonState() const { return m_uButtonState; }

    // A colour attribute: an optional "#", then hexadecimal digits (six of
    // them: opaque). False (the value unread) for anything else.
    static bool ReadColour(LPCTSTR value, DWORD& colour);

protected:
    // Draws the image when set; an image that fails is cleared (true only
    // when something was drawn).
    bool DrawStateImage(HDC hDC, CDuiString& image);
    // The border in a colour, in the control's border shape.
    void DrawBorderIn(HDC hDC, DWORD colour);

    UINT m_uButtonState = 0;
    DWORD m_dwHotBkColor = 0;
    DWORD m_dwHotTextColor = 0;
    DWORD m_dwPushedTextColor = 0;
    DWORD m_dwFocusedTextColor = 0;
    DWORD m_dwHotBorderColor = 0;
    DWORD m_dwPushedBorderColor = 0;
    CDuiString m_sNormalImage;
    CDuiString m_sHotImage;
    CDuiString m_sHotForeImage;
    CDuiString m_sPushedImage;
    CDuiString m_sFocusedImage;
    CDuiString m_sDisabledImage;
};
