#pragma once
// Text input. While an Edit has the focus, a real Qt line editor lies over
// its rectangle and takes the keyboard; without the focus the control paints
// its text itself. A RichEdit keeps a Qt text editor over its rectangle
// whenever it is shown (multi-line text scrolls and selects there).
#include "platform/dui/controls/UILabel.h"

class QLineEdit;
class QTextEdit;
class QWidget;

class CEditUI : public CLabelUI {
public:
    CEditUI();
    ~CEditUI() override;
    LPCTSTR GetClass() const override;               // "EditUI"
    LPVOID GetInterface(LPCTSTR pstrName) override;  // "Edit"
    UINT GetControlFlags() const override;

    // Sets the text without "textchanged" (also into an open editor).
    void SetText(LPCTSTR pstrText) override;
    void SetEnabled(bool bEnable = true) override;
    // Reach the open editor at once (also from a "setfocus"/"killfocus" handler).
    void SetTextColor(DWORD dwTextColor) override;
    void SetDisabledTextColor(DWORD dwTextColor) override;
    void SetFont(int index) override;
    void SetVisible(bool bVisible = true) override;
    void SetInternVisible(bool bVisible = true) override;
    void SetPos(RECT rc, bool bNeedInvalidate = true) override;

    void SetMaxChar(UINT uMax);
    UINT GetMaxChar() const { return m_uMaxChar; }
    void SetReadOnly(bool bReadOnly);
    bool IsReadOnly() const { return m_bReadOnly; }
    void SetPasswordMode(bool bPasswordMode);
    bool IsPasswordMode() const { return m_bPasswordMode; }
    void SetPasswordChar(TCHAR cPasswordChar);
    TCHAR GetPasswordChar() const { return m_cPasswordChar; }
    void SetNumberOnly(bool bNumberOnly);
    bool IsNumberOnly() const { return m_bNumberOnly; }
    // Selection in characters (an open editor shows it at once).
    void SetSel(long nStartChar, long nEndChar);
    void SetSelAll();
    void SetReplaceSel(LPCTSTR lpszReplace);
    void SetTipValue(LPCTSTR pStrTipValue);
    CDuiString GetTipValue() const { return m_sTipValue; }
    void SetTipValueColor(DWORD dwColor);
    void SetNativeEditBkColor(DWORD dwBkColor);
    DWORD GetNativeEditBkColor() const { return m_dwEditbkColor; }
    void SetNativeEditTextColor(DWORD dwColor);

    LPCTSTR GetNormalImage() const { return m_sNormalImage.c_str(); }
    void SetNormalImage(LPCTSTR pStrImage);
    void SetHotImage(LPCTSTR pStrImage);
    void SetFocusedImage(LPCTSTR pStrImage);
    void SetDisabledImage(LPCTSTR pStrImage);

    // The Qt editor while it is shown (null otherwise); for tests and for
    // windows that need more of Qt's editing.
    QLineEdit* GetEditor() const;

    void DoEvent(TEventUI& event) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    void PaintStatusImage(HDC hDC) override;
    void PaintText(HDC hDC) override;

protected:
    void OpenEditor(POINT click, bool byMouse);
    void CloseEditor();
    void PlaceEditor();
    void ApplyEditorSettings();
    // The editor's limit: maxchar, or the longer text code has set.
    int EditorLimit() const;
    void OnEditorTextEdited();
    // The shown text: the password characters in password mode.
    CDuiString MaskedText() const;

    struct Editor;
    Editor* m_pEditor = nullptr;
    UINT m_uMaxChar = 255;
    bool m_bReadOnly = false;
    bool m_bPasswordMode = false;
    bool m_bNumberOnly = false;
    TCHAR m_cPasswordChar = '*';
    long m_nSelStart = -1;
    long m_nSelEnd = -1;
    UINT m_uButtonState = 0;
    CDuiString m_sTipValue;
    DWORD m_dwTipValueColor = 0xFFBAC0C5;
    DWORD m_dwEditbkColor = 0xFFFFFFFF;
    DWORD m_dwEditTextColor = 0;
    CDuiString m_sNormalImage;
    CDuiString m_sHotImage;
    CDuiString m_sFocusedImage;
    CDuiString m_sDisabledImage;
};

class CRichEditUI : public CContainerUI {
public:
    CRichEditUI();
    ~CRichEditUI() override;
    LPCTSTR GetClass() const override;               // "RichEditUI"
    LPVOID GetInterface(LPCTSTR pstrName) override;  // "RichEdit"
    UINT GetControlFlags() const override;

    CDuiString GetText() const override;
    // Sets the text without "textchanged".
    void SetText(LPCTSTR pstrText) override;
    void SetEnabled(bool bEnable = true) override;
    void SetVisible(bool bVisible = true) override;
    void SetInternVisible(bool bVisible = true) override;
    void SetPos(RECT rc, bool bNeedInvalidate = true) override;
    void SetFocus() override;

    bool IsMultiLine() const { return m_bMultiLine; }
    void SetMultiLine(bool bMultiLine);
    bool IsReadOnly() const { return m_bReadOnly; }
    void SetReadOnly(bool bReadOnly);
    bool IsWantReturn() const { return m_bWantReturn; }
    void SetWantReturn(bool bWantReturn);
    bool IsWordWrap() const { return m_bWordWrap; }
    void SetWordWrap(bool bWordWrap);
    int GetLimitText() const { return m_iLimitText; }
    void SetLimitText(int iChars);
    int GetFont() const { return m_iFont; }
    void SetFont(int index);
    DWORD GetTextColor() const { return m_dwTextColor; }
    void SetTextColor(DWORD dwTextColor);
    RECT GetTextPadding() const { return m_rcTextPadding; }
    void SetTextPadding(RECT rc);
    void SetTipValue(LPCTSTR pStrTipValue);
    // Appends text at the end and scrolls to it.
    void AppendText(LPCTSTR pstrText);
    void SetSel(long nStartChar, long nEndChar);
    void SetSelAll();
    void ReplaceSel(LPCTSTR lpszNewText);
    CDuiString GetSelText() const;
    long GetTextLength() const;
    void EndDown() override;

    QTextEdit* GetEditor() const;

    void DoEvent(TEventUI& event) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    void DoPaint(HDC hDC, const RECT& rcPaint) override;

protected:
    void EnsureEditor();
    void PlaceEditor();
    void ApplyEditorSettings();
    void OnEditorTextChanged();

    struct Editor;
    Editor* m_pEditor = nullptr;
    bool m_bMultiLine = true;
    bool m_bReadOnly = false;
    bool m_bWantReturn = true;
    bool m_bWordWrap = true;
    bool m_bRich = false;
    int m_iLimitText = 0;  // 0: no limit
    int m_iFont = -1;
    DWORD m_dwTextColor = 0;
    RECT m_rcTextPadding;
    CDuiString m_sTipValue;
    bool m_bSettingText = false;
};
