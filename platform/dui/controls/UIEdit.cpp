/*
 * Shows a text field that paints its own text while idle and lays a Qt line editor over itself
 * while it has the focus. UIEVENT_SETFOCUS opens the editor with a copy of m_sText, each edit is
 * copied back and reported, and UIEVENT_KILLFOCUS, disabling or hiding closes it. The Qt widget is
 * created at the first opening and then only hidden, so the setters store their value and push it
 * to the widget if there is one. m_sText holds the text in both states.
 */
#include "platform/dui/controls/UIEdit.h"

#include <algorithm>

#include "platform/dui/UIManager.h"
#include "platform/dui/UIWindow.h"
#include "platform/dui/controls/UIButton.h"
#include "platform/dui/controls/UIControlsInternal.h"
#include "platform/dui/controls/UIEditInternal.h"

#include <QFont>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpressionValidator>

#include <cstdlib>

using namespace dui_controls;

namespace {

// Tab and Shift+Tab move the library's focus; Return is reported once and
// kept from the window.
class DuiLineEdit : public QLineEdit {
public:
    DuiLineEdit(QWidget* parent, std::function<void()> onReturn, std::function<void(bool)> onTab,
                std::function<void()> onFocusOut)
        : QLineEdit(parent),
          m_onReturn(std::move(onReturn)),
          m_onTab(std::move(onTab)),
          m_onFocusOut(std::move(onFocusOut)) {}

protected:
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab) {
            // True means forward: Tab alone gives true, while Backtab, or Tab with Shift held,
            // gives false.
            m_onTab(e->key() == Qt::Key_Tab && !(e->modifiers() & Qt::ShiftModifier));
            return;
        }
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            // QLineEdit does not see the key, and accepting the event stops it from travelling on
            // to the parent widget.
            m_onReturn();
            e->accept();
            return;
        }
        QLineEdit::keyPressEvent(e);
    }
    void focusOutEvent(QFocusEvent* e) override {
        QLineEdit::focusOutEvent(e);
        // The base class handles each loss of focus, but the callback runs only for those that
        // FocusMovesAway lets through.
        if (FocusMovesAway(e)) m_onFocusOut();
    }

private:
    std::function<void()> m_onReturn;
    std::function<void(bool)> m_onTab;
    std::function<void()> m_onFocusOut;
};

}  // namespace

struct CEditUI::Editor {
    // Becomes null by itself when the parent window deletes its children, so users of this pointer
    // must test it.
    QPointer<QLineEdit> widget;
    // Kept apart from the pointer because a closed editor still exists, hidden, for the next
    // opening.
    bool open = false;
};

CEditUI::CEditUI() {
    m_uTextStyle = DT_SINGLELINE | DT_VCENTER;
    m_rcTextPadding = RECT{4, 3, 4, 3};
    m_pEditor = new Editor;
    SetCursor(IDC_IBEAM);
}

CEditUI::~CEditUI() {
    // The window may already have deleted the widget; the pointer is then null and nothing is
    // deleted twice. Deleting it here also ends the callbacks that hold this control's address.
    if (m_pEditor->widget) delete m_pEditor->widget.data();
    delete m_pEditor;
}

LPCTSTR CEditUI::GetClass() const { return "EditUI"; }

LPVOID CEditUI::GetInterface(LPCTSTR pstrName) {
    if (Is(pstrName, "Edit")) return this;
    return CLabelUI::GetInterface(pstrName);
}

UINT CEditUI::GetControlFlags() const { return IsEnabled() ? (UIFLAG_SETCURSOR | UIFLAG_TABSTOP) : 0; }

// Null while the editor is closed, even if the widget exists. Code that must reach a hidden widget
// too, such as ApplyEditorSettings, reads the pointer directly.
QLineEdit* CEditUI::GetEditor() const { return m_pEditor->open ? m_pEditor->widget.data() : nullptr; }

void CEditUI::SetText(LPCTSTR pstrText) {
    // As an edit control's limit: it bounds what the user types, not what
    // code sets.
    m_sText = pstrText ? pstrText : "";
    if (m_pEditor->widget) {
        QSignalBlocker block(m_pEditor->widget);
        // The limit is set before the text, since QLineEdit cuts a text longer than its maximum.
        // With m_uMaxChar 5 and a new text of 8 characters, the limit becomes 8 and the text stays
        // whole.
        m_pEditor->widget->setMaxLength(EditorLimit());
        m_pEditor->widget->setText(QString::fromStdString(m_sText));
    }
    Invalidate();
}

// Counts UTF-16 units, as QLineEdit does, not the bytes of m_sText: an "é" takes two bytes in
// UTF-8 but counts as 1. The result depends on the current text, so it must be computed again
// after m_sText is set.
int CEditUI::EditorLimit() const {
    if (m_uMaxChar == 0) return 32767;
    const int length = static_cast<int>(QString::fromStdString(m_sText).size());
    return std::max(static_cast<int>(m_uMaxChar), length);
}

void CEditUI::SetEnabled(bool bEnable) {
    CLabelUI::SetEnabled(bEnable);
    // Asks for the resulting state instead of trusting the argument. Clearing the button state
    // keeps an old hot mark from showing when the control is enabled again.
    if (!IsEnabled()) {
        m_uButtonState = 0;
        CloseEditor();
    }
}

void CEditUI::SetVisible(bool bVisible) {
    CLabelUI::SetVisible(bVisible);
    // The editor is a widget of its own and would stay on screen over a hidden control.
    if (!IsVisible()) CloseEditor();
}

void CEditUI::SetInternVisible(bool bVisible) {
    CLabelUI::SetInternVisible(bVisible);
    if (!IsVisible()) CloseEditor();
}

void CEditUI::SetPos(RECT rc, bool bNeedInvalidate) {
    CLabelUI::SetPos(rc, bNeedInvalidate);
    // The editor does not follow the control by itself; this does nothing while it is closed.
    PlaceEditor();
}

void CEditUI::SetMaxChar(UINT uMax) {
    m_uMaxChar = uMax;
    // No repaint is needed, because the limit affects typing and not what the control paints.
    ApplyEditorSettings();
}
void CEditUI::SetReadOnly(bool bReadOnly) {
    m_bReadOnly = bReadOnly;
    ApplyEditorSettings();
    Invalidate();
}
void CEditUI::SetPasswordMode(bool bPasswordMode) {
    m_bPasswordMode = bPasswordMode;
    ApplyEditorSettings();
    Invalidate();
}
void CEditUI::SetPasswordChar(TCHAR cPasswordChar) {
    m_cPasswordChar = cPasswordChar;
    ApplyEditorSettings();
    Invalidate();
}
void CEditUI::SetNumberOnly(bool bNumberOnly) {
    m_bNumberOnly = bNumberOnly;
    ApplyEditorSettings();
}
void CEditUI::SetTipValue(LPCTSTR pStrTipValue) {
    m_sTipValue = pStrTipValue ? pStrTipValue : "";
    ApplyEditorSettings();
    Invalidate();
}
void CEditUI::SetTipValueColor(DWORD dwColor) {
    m_dwTipValueColor = dwColor;
    Invalidate();
}
void CEditUI::SetNativeEditBkColor(DWORD dwBkColor) {
    m_dwEditbkColor = dwBkColor;
    ApplyEditorSettings();
}
void CEditUI::SetTextColor(DWORD dwTextColor) {
    CLabelUI::SetTextColor(dwTextColor);
    // The editor falls back to the label's text color when it has none of its own, so a change
    // here must reach it too.
    ApplyEditorSettings();
}
void CEditUI::SetDisabledTextColor(DWORD dwTextColor) {
    CLabelUI::SetDisabledTextColor(dwTextColor);
    ApplyEditorSettings();
}
void CEditUI::SetFont(int index) {
    CLabelUI::SetFont(index);
    ApplyEditorSettings();
}
void CEditUI::SetNativeEditTextColor(DWORD dwColor) {
    m_dwEditTextColor = dwColor;
    ApplyEditorSettings();
}
void CEditUI::SetNormalImage(LPCTSTR pStrImage) { SetImageMember(this, m_sNormalImage, pStrImage); }
void CEditUI::SetHotImage(LPCTSTR pStrImage) { SetImageMember(this, m_sHotImage, pStrImage); }
void CEditUI::SetFocusedImage(LPCTSTR pStrImage) { SetImageMember(this, m_sFocusedImage, pStrImage); }
void CEditUI::SetDisabledImage(LPCTSTR pStrImage) { SetImageMember(this, m_sDisabledImage, pStrImage); }

// The bounds are kept even while the editor is closed, and OpenEditor applies them. They stay in
// force for later openings until the next call.
void CEditUI::SetSel(long nStartChar, long nEndChar) {
    m_nSelStart = nStartChar;
    m_nSelEnd = nEndChar;
    if (QLineEdit* e = GetEditor()) {
        const int length = e->text().size();
        const int start = SelectionBound(nStartChar, length);
        const int end = SelectionBound(nEndChar, length);
        // Qt wants a start and a length: bounds 2 and 5 become setSelection(2, 3).
        e->setSelection(start, end - start);
    }
}

void CEditUI::SetSelAll() { SetSel(0, -1); }

// An open editor replaces its selection, or inserts at the cursor, and the change is reported.
// With the editor closed there is no selection to replace, so the text is appended and no
// DUI_MSGTYPE_TEXTCHANGED is sent.
void CEditUI::SetReplaceSel(LPCTSTR lpszReplace) {
    if (QLineEdit* e = GetEditor()) {
        e->insert(QString::fromUtf8(lpszReplace ? lpszReplace : ""));
        OnEditorTextEdited();
    } else {
        SetText((m_sText + (lpszReplace ? lpszReplace : "")).c_str());
    }
}

// Pushes all stored settings at once and may be called repeatedly. Before the first opening there
// is no widget and it does nothing; OpenEditor calls it again.
void CEditUI::ApplyEditorSettings() {
    QLineEdit* e = m_pEditor->widget;
    if (!e) return;
    e->setReadOnly(m_bReadOnly);
    e->setMaxLength(EditorLimit());
    e->setEchoMode(m_bPasswordMode ? QLineEdit::Password : QLineEdit::Normal);
    if (m_bNumberOnly) {
        // One validator is enough, so repeated calls do not add more. The pattern also accepts an
        // empty text, which lets the user clear the field.
        if (!e->validator())
            e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e));
    } else if (e->validator()) {
        // setValidator does not delete the validator it replaces, and as a child of the editor the
        // old one would otherwise live as long as the editor.
        delete e->validator();
        e->setValidator(nullptr);
    }
    // A color of 0 counts as not set and gives way to the label's current color.
    const DWORD text = m_dwEditTextColor ? m_dwEditTextColor : CurrentTextColor(0);
    // The style sheet takes the password character as a number: '*' becomes 42. The cast to
    // unsigned char keeps codes above 127 from turning negative.
    ApplyEditorLook(e, QStringLiteral("QLineEdit"), m_pManager, m_sTipValue, m_iFont, m_dwEditbkColor, text,
                    QStringLiteral("lineedit-password-character:%1;")
                        .arg(static_cast<int>(static_cast<unsigned char>(m_cPasswordChar))));
}

void CEditUI::PlaceEditor() {
    QLineEdit* e = m_pEditor->widget;
    if (!e || !m_pEditor->open) return;
    // Inside the frame as well: the editor's background would hide its lines.
    const RECT sides = GetBorderSizeRect();
    // One nonzero side is enough for the four side values to replace m_nBorderSize, including
    // those that are 0.
    const bool perSide = sides.left || sides.top || sides.right || sides.bottom;
    RECT inset = m_rcTextPadding;
    // The larger of padding and border counts, not their sum. With padding 4, 3, 4, 3 and side
    // values 6, 0, 0, 0 the inset is 6, 3, 4, 3.
    inset.left = std::max<LONG>(inset.left, perSide ? sides.left : m_nBorderSize);
    inset.top = std::max<LONG>(inset.top, perSide ? sides.top : m_nBorderSize);
    inset.right = std::max<LONG>(inset.right, perSide ? sides.right : m_nBorderSize);
    inset.bottom = std::max<LONG>(inset.bottom, perSide ? sides.bottom : m_nBorderSize);
    e->setGeometry(ToQRect(Deflated(m_rcItem, inset)));
}

// Does nothing without a window, or while the control is hidden or disabled. The click is in
// window coordinates and matters only when byMouse is true and no selection is stored.
void CEditUI::OpenEditor(POINT click, bool byMouse) {
    QWidget* window = WindowWidgetOf(m_pManager);
    if (!window || !IsVisible() || !IsEnabled()) return;
    if (!m_pEditor->widget) {
        auto* e = new DuiLineEdit(
            window,
            [this] {
                if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_RETURN);
            },
            [this](bool forward) {
                if (m_pManager) m_pManager->SetNextTabControl(forward);
            },
            [this] {
                // Gives up the library's focus only if this control still has it. The test of open
                // matters when CloseEditor hides the widget: the focus lost through that must not
                // clear the manager's focus.
                if (m_pManager && m_pManager->GetFocus() == this && m_pEditor->open) m_pManager->SetFocus(nullptr);
            });
        e->setFrame(false);
        e->setAttribute(Qt::WA_MacShowFocusRect, false);
        QObject::connect(e, &QLineEdit::textEdited, e, [this] { OnEditorTextEdited(); });
        m_pEditor->widget = e;
    }
    QLineEdit* e = m_pEditor->widget;
    ApplyEditorSettings();
    {
        // Loading the stored text is not an edit, so the widget's signals stay off meanwhile.
        QSignalBlocker block(e);
        e->setText(QString::fromStdString(m_sText));
    }
    // Must be set before PlaceEditor and SetSel, which both ignore a closed editor.
    m_pEditor->open = true;
    PlaceEditor();
    e->show();
    e->raise();
    e->setFocus(byMouse ? Qt::MouseFocusReason : Qt::TabFocusReason);
    // A stored selection wins, then the clicked position, and keyboard entry selects the whole
    // text. Subtracting the editor's position makes the click local: a click at 110, 20 with the
    // editor at 104, 13 becomes 6, 7.
    if (m_nSelStart >= 0 || m_nSelEnd != -1)
        SetSel(m_nSelStart, m_nSelEnd);
    else if (byMouse)
        e->setCursorPosition(e->cursorPositionAt(QPoint(click.x, click.y) - e->pos()));
    else
        e->selectAll();
    Invalidate();
}

void CEditUI::CloseEditor() {
    if (!m_pEditor->open) return;
    // Cleared before hide(), which can take the focus from the widget and so run the focus
    // callback. Further calls return at the test above.
    m_pEditor->open = false;
    if (QLineEdit* e = m_pEditor->widget) {
        // If the window has already deleted the widget, m_sText keeps the text of the last
        // reported edit.
        m_sText = e->text().toStdString();
        e->hide();
    }
    Invalidate();
}

void CEditUI::OnEditorTextEdited() {
    QLineEdit* e = m_pEditor->widget;
    if (!e) return;
    // Stored before the notification, so a handler that reads the control's text gets the new one.
    m_sText = e->text().toStdString();
    if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_TEXTCHANGED);
}

void CEditUI::DoEvent(TEventUI& event) {
    if (PassOnMouseEvent<CLabelUI>(this, event)) return;
    switch (event.Type) {
        case UIEVENT_SETFOCUS:
            CLabelUI::DoEvent(event);
            if (IsEnabled()) {
                // A pressed left button tells focus gained by a click from focus gained by Tab.
                const bool byMouse = (GetKeyState(VK_LBUTTON) & 0x8000) != 0;
                OpenEditor(m_pManager ? m_pManager->GetMousePos() : POINT{}, byMouse);
            }
            return;
        case UIEVENT_KILLFOCUS:
            CLabelUI::DoEvent(event);
            CloseEditor();
            return;
        case UIEVENT_BUTTONDOWN:
        case UIEVENT_DBLCLICK:
            if (IsEnabled()) {
                // The focus comes first, because the editor is opened only in answer to
                // UIEVENT_SETFOCUS; GetEditor would return null before that.
                if (m_pManager && m_pManager->GetFocus() != this) m_pManager->SetFocus(this);
                if (QLineEdit* e = GetEditor()) {
                    const QPoint at = QPoint(event.ptMouse.x, event.ptMouse.y) - e->pos();
                    e->setCursorPosition(e->cursorPositionAt(at));
                    // Selecting comes after the cursor is placed, since setCursorPosition drops a
                    // selection.
                    if (event.Type == UIEVENT_DBLCLICK) e->selectAll();
                }
            }
            return;
        case UIEVENT_MOUSEENTER:
        case UIEVENT_MOUSELEAVE:
            TrackButtonMouse(*this, m_uButtonState, event);
            return;
        default:
            break;
    }
    CLabelUI::DoEvent(event);
}

// Names not handled here go on to CLabelUI. An empty "passwordchar" gives '*', and a longer value
// counts by its first byte only. A negative "maxchar" becomes 0, which EditorLimit turns into
// 32767.
void CEditUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    if (Is(pstrName, "readonly"))
        SetReadOnly(ParseBoolValue(pstrValue));
    else if (Is(pstrName, "numberonly"))
        SetNumberOnly(ParseBoolValue(pstrValue));
    else if (Is(pstrName, "password"))
        SetPasswordMode(ParseBoolValue(pstrValue));
    else if (Is(pstrName, "passwordchar"))
        SetPasswordChar(pstrValue[0] ? pstrValue[0] : '*');
    else if (Is(pstrName, "maxchar"))
        SetMaxChar(static_cast<UINT>(std::max(0, std::atoi(pstrValue))));
    else if (Is(pstrName, "tipvalue"))
        SetTipValue(pstrValue);
    else if (Is(pstrName, "tipvaluecolor"))
        SetTipValueColor(ParseColorValue(pstrValue));
    else if (Is(pstrName, "nativebkcolor"))
        SetNativeEditBkColor(ParseColorValue(pstrValue));
    else if (Is(pstrName, "nativetextcolor"))
        SetNativeEditTextColor(ParseColorValue(pstrValue));
    else if (Is(pstrName, "normalimage"))
        SetNormalImage(pstrValue);
    else if (Is(pstrName, "hotimage"))
        SetHotImage(pstrValue);
    else if (Is(pstrName, "focusedimage"))
        SetFocusedImage(pstrValue);
    else if (Is(pstrName, "disabledimage"))
        SetDisabledImage(pstrValue);
    else
        CLabelUI::SetAttribute(pstrName, pstrValue);
}

// The first image that is set and can be drawn wins, in the order disabled, focused, hot, normal.
// A state whose image is missing or fails to draw falls through: a focused control without a
// focused image can still show its hot or normal one.
void CEditUI::PaintStatusImage(HDC hDC) {
    auto draw = [&](CDuiString& image) { return !image.empty() && DrawImage(hDC, image.c_str()); };
    if (!IsEnabled() && draw(m_sDisabledImage)) return;
    if (IsFocused() && draw(m_sFocusedImage)) return;
    if ((m_uButtonState & UISTATE_HOT) && draw(m_sHotImage)) return;
    draw(m_sNormalImage);
}

// Repeats the password character once per UTF-16 unit, matching the editor's count, so "é" gives
// one mark and not two. The length of the text remains visible.
CDuiString CEditUI::MaskedText() const {
    if (!m_bPasswordMode) return m_sText;
    return CDuiString(std::string(static_cast<std::size_t>(QString::fromStdString(m_sText).size()), m_cPasswordChar));
}

void CEditUI::PaintText(HDC hDC) {
    if (m_pEditor->open) return;  // the editor shows the text
    RECT rc = Deflated(m_rcItem, m_rcTextPadding);
    // The tip stands in for an empty text. It is translated and never masked, even in password
    // mode.
    if (m_sText.empty()) {
        if (m_sTipValue.empty()) return;
        CRenderEngine::DrawText(hDC, m_pManager, rc, CPaintManagerUI::TranslateText(m_sTipValue.c_str()).c_str(),
                                m_dwTipValueColor, m_iFont, m_uTextStyle | DT_NOPREFIX);
        return;
    }
    // DT_NOPREFIX draws an ampersand as typed instead of underlining the next letter.
    CRenderEngine::DrawText(hDC, m_pManager, rc, MaskedText().c_str(), CurrentTextColor(0), m_iFont,
                            m_uTextStyle | DT_NOPREFIX);
}
