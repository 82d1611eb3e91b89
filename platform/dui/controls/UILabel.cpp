/*
 * Draws a control's text in one style, font and colour inside a padded rectangle. Attributes from
 * the skin end up in setters or directly in the style bits, and either way the control is
 * repainted. Painting picks the colour for the enabled state and passes the display text to the
 * render engine. With automatic width on, the same text is measured during layout, so text changes
 * also reach the parent.
 */
#include "platform/dui/controls/UILabel.h"

#include "platform/dui/UIManager.h"

#include <cstdlib>
#include <cstring>

// Works on the caller's style bits and leaves the repaint to the caller. List code also uses it
// for its item styles. Name and value must not be null.
bool ApplyTextStyleAttribute(UINT& style, LPCTSTR pstrName, LPCTSTR pstrValue) {
    if (std::strcmp(pstrName, "align") == 0) {
        // With no horizontal word in the value the text is left-aligned, and "center" wins over
        // "right". The vertical bits change only if "top" or "bottom" is named: "right" on a
        // default label keeps DT_VCENTER, while "right,top" drops it.
        style &= ~(DT_LEFT | DT_CENTER | DT_RIGHT);
        if (std::strstr(pstrValue, "center"))
            style |= DT_CENTER;
        else if (std::strstr(pstrValue, "right"))
            style |= DT_RIGHT;
        if (std::strstr(pstrValue, "top")) style = (style & ~(DT_VCENTER | DT_BOTTOM)) | DT_TOP;
        if (std::strstr(pstrValue, "bottom")) style = (style & ~(DT_VCENTER | DT_TOP)) | DT_BOTTOM;
        return true;
    }
    if (std::strcmp(pstrName, "valign") == 0) {
        // A value that names neither the centre nor the bottom means top.
        style &= ~(DT_TOP | DT_VCENTER | DT_BOTTOM);
        if (std::strstr(pstrValue, "vcenter") || std::strstr(pstrValue, "center"))
            style |= DT_VCENTER;
        else if (std::strstr(pstrValue, "bottom"))
            style |= DT_BOTTOM;
        return true;
    }
    if (std::strcmp(pstrName, "endellipsis") == 0) {
        if (ParseBoolValue(pstrValue))
            style |= DT_END_ELLIPSIS;
        else
            style &= ~DT_END_ELLIPSIS;
        return true;
    }
    if (std::strcmp(pstrName, "wordbreak") == 0 || std::strcmp(pstrName, "multiline") == 0) {
        // DT_SINGLELINE and DT_WORDBREAK are swapped as a pair, so one is set and the other
        // cleared. Giving "false" to a Text control therefore makes it single-line.
        if (ParseBoolValue(pstrValue)) {
            style &= ~DT_SINGLELINE;
            style |= DT_WORDBREAK;
        } else {
            style &= ~DT_WORDBREAK;
            style |= DT_SINGLELINE;
        }
        return true;
    }
    return false;
}

// The header gives the padding no initial value, so it is zeroed here.
CLabelUI::CLabelUI() { m_rcTextPadding = RECT{}; }

LPCTSTR CLabelUI::GetClass() const { return "LabelUI"; }

LPVOID CLabelUI::GetInterface(LPCTSTR pstrName) {
    if (std::strcmp(pstrName, "Label") == 0) return this;
    return CControlUI::GetInterface(pstrName);
}

void CLabelUI::SetTextStyle(UINT uStyle) {
    m_uTextStyle = uStyle;
    Invalidate();
}
UINT CLabelUI::GetTextStyle() const { return m_uTextStyle; }
void CLabelUI::SetTextColor(DWORD dwTextColor) {
    m_dwTextColor = dwTextColor;
    Invalidate();
}
DWORD CLabelUI::GetTextColor() const { return m_dwTextColor; }
void CLabelUI::SetDisabledTextColor(DWORD dwTextColor) {
    m_dwDisabledTextColor = dwTextColor;
    Invalidate();
}
DWORD CLabelUI::GetDisabledTextColor() const { return m_dwDisabledTextColor; }
void CLabelUI::SetFont(int index) {
    m_iFont = index;
    Invalidate();
}
int CLabelUI::GetFont() const { return m_iFont; }
RECT CLabelUI::GetTextPadding() const { return m_rcTextPadding; }
void CLabelUI::SetTextPadding(RECT rc) {
    m_rcTextPadding = rc;
    Invalidate();
}
bool CLabelUI::IsShowHtml() const { return m_bShowHtml; }
void CLabelUI::SetShowHtml(bool bShowHtml) {
    m_bShowHtml = bShowHtml;
    Invalidate();
}
bool CLabelUI::GetAutoCalcWidth() const { return m_bAutoCalcWidth; }
void CLabelUI::SetAutoCalcWidth(bool bAutoCalcWidth) {
    m_bAutoCalcWidth = bAutoCalcWidth;
    NeedParentUpdate();
}

void CLabelUI::SetText(LPCTSTR pstrText) {
    CControlUI::SetText(pstrText);
    // The width depends on the text only in this mode; otherwise a new text needs no new layout.
    if (m_bAutoCalcWidth) NeedParentUpdate();
}

SIZE CLabelUI::EstimateSize(SIZE szAvailable) {
    SIZE sz = CControlUI::EstimateSize(szAvailable);
    // Only the width is replaced; the height stays the base's. The text is measured as one line
    // whatever the style says. The padding is added because DrawTextIn takes it off again: text 80
    // wide with 6 on each side gives 92, which leaves 80 for drawing.
    if (m_bAutoCalcWidth && m_pManager) {
        SIZE text = CRenderEngine::GetTextSize(nullptr, m_pManager, GetDisplayText().c_str(), m_iFont,
                                               DT_SINGLELINE | DT_NOPREFIX);
        sz.cx = text.cx + m_rcTextPadding.left + m_rcTextPadding.right;
    }
    return sz;
}

void CLabelUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    if (ApplyTextStyleAttribute(m_uTextStyle, pstrName, pstrValue))
        Invalidate();
    else if (std::strcmp(pstrName, "font") == 0)
        SetFont(std::atoi(pstrValue));
    else if (std::strcmp(pstrName, "textcolor") == 0)
        SetTextColor(ParseColorValue(pstrValue));
    else if (std::strcmp(pstrName, "disabledtextcolor") == 0)
        SetDisabledTextColor(ParseColorValue(pstrValue));
    else if (std::strcmp(pstrName, "textpadding") == 0)
        SetTextPadding(ParseRectValue(pstrValue));
    else if (std::strcmp(pstrName, "showhtml") == 0)
        SetShowHtml(ParseBoolValue(pstrValue));
    else if (std::strcmp(pstrName, "autocalcwidth") == 0)
        SetAutoCalcWidth(ParseBoolValue(pstrValue));
    else
        CControlUI::SetAttribute(pstrName, pstrValue);
}

// A colour of 0 means "not set" and falls through to the next choice. A disabled control ignores
// enabledColor; an enabled one takes it before its own text colour, then the manager's default.
// The fixed colours serve a control that has no manager.
DWORD CLabelUI::CurrentTextColor(DWORD enabledColor) const {
    if (!IsEnabled()) {
        if (m_dwDisabledTextColor) return m_dwDisabledTextColor;
        return m_pManager ? m_pManager->GetDefaultDisabledColor() : 0xFFA7A6AA;
    }
    if (enabledColor) return enabledColor;
    if (m_dwTextColor) return m_dwTextColor;
    return m_pManager ? m_pManager->GetDefaultFontColor() : 0xFF000000;
}

// The rectangle is a copy, so the caller's stays unpadded. DT_NOPREFIX is always added, so an
// ampersand is drawn as it is and not taken as an underline mark.
void CLabelUI::DrawTextIn(HDC hDC, RECT rc, DWORD color, UINT style) {
    rc.left += m_rcTextPadding.left;
    rc.right -= m_rcTextPadding.right;
    rc.top += m_rcTextPadding.top;
    rc.bottom -= m_rcTextPadding.bottom;
    const CDuiString text = GetDisplayText();
    if (text.empty()) return;
    CRenderEngine::DrawText(hDC, m_pManager, rc, text.c_str(), color, m_iFont, style | DT_NOPREFIX);
}

void CLabelUI::PaintText(HDC hDC) { DrawTextIn(hDC, m_rcItem, CurrentTextColor(0), m_uTextStyle); }

// Replaces the label's default style as a whole: without DT_SINGLELINE and DT_VCENTER the text
// wraps and starts at the top.
CTextUI::CTextUI() { m_uTextStyle = DT_WORDBREAK; }

LPCTSTR CTextUI::GetClass() const { return "TextUI"; }

LPVOID CTextUI::GetInterface(LPCTSTR pstrName) {
    if (std::strcmp(pstrName, "Text") == 0) return this;
    return CLabelUI::GetInterface(pstrName);
}
