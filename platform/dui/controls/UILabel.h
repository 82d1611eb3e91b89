#pragma once
// Text controls: Label (one line by default) and Text (word-wrapped).
#include "platform/dui/UIContainer.h"

class CLabelUI : public CControlUI {
public:
    CLabelUI();
    LPCTSTR GetClass() const override;               // "LabelUI"
    LPVOID GetInterface(LPCTSTR pstrName) override;  // "Label"

    void SetTextStyle(UINT uStyle);
    UINT GetTextStyle() const;
    // Virtual: an edit passes colour and font on to its open editor.
    virtual void SetTextColor(DWORD dwTextColor);
    DWORD GetTextColor() const;
    virtual void SetDisabledTextColor(DWORD dwTextColor);
    DWORD GetDisabledTextColor() const;
    virtual void SetFont(int index);
    int GetFont() const;
    RECT GetTextPadding() const;
    void SetTextPadding(RECT rc);
    bool IsShowHtml() const;
    void SetShowHtml(bool bShowHtml = true);
    // Width follows the text ("autocalcwidth").
    bool GetAutoCalcWidth() const;
    void SetAutoCalcWidth(bool bAutoCalcWidth);
    void SetText(LPCTSTR pstrText) override;

    SIZE EstimateSize(SIZE szAvailable) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    void PaintText(HDC hDC) override;

protected:
    // The colour text is painted in now (disabled colour when disabled).
    DWORD CurrentTextColor(DWORD enabledColor) const;
    void DrawTextIn(HDC hDC, RECT rc, DWORD color, UINT style);

    DWORD m_dwTextColor = 0;
    DWORD m_dwDisabledTextColor = 0;
    int m_iFont = -1;
    UINT m_uTextStyle = DT_VCENTER | DT_SINGLELINE;
    RECT m_rcTextPadding;
    bool m_bShowHtml = false;
    bool m_bAutoCalcWidth = false;
};

class CTextUI : public CLabelUI {
public:
    CTextUI();
    LPCTSTR GetClass() const override;               // "TextUI"
    LPVOID GetInterface(LPCTSTR pstrName) override;  // "Text"
};

// Shared by the controls: the text style bits of "align", "valign",
// "endellipsis", "wordbreak", "multiline" (true when the name is one of them).
bool ApplyTextStyleAttribute(UINT& style, LPCTSTR pstrName, LPCTSTR pstrValue);
