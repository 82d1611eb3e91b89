/*
 * Implements a text control whose editing is done by a QTextEdit laid over the control's
 * rectangle. The widget is made late, by EnsureEditor, once the manager has a window; until then
 * text and settings wait in the members, and ApplyEditorSettings and PutEditorText carry them
 * over. Afterwards the setters update both sides, and PlaceEditor keeps geometry and visibility in
 * step. Typing comes back through OnEditorTextChanged, which applies the limit, refreshes m_sText
 * and sends the notice. m_bSettingText marks changes made by the code itself, so that they are not
 * reported.
 */
#include "platform/dui/controls/UIEdit.h"

#include "platform/dui/UIManager.h"
#include "platform/dui/controls/UIControlsInternal.h"
#include "platform/dui/controls/UIEditInternal.h"

#include <QFont>
#include <QKeyEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTextEdit>

#include <algorithm>
#include <cstdlib>

using namespace dui_controls;

namespace {

// The control's text into the editor (as HTML for a rich one) without
// taking it for the user's typing.
void PutEditorText(QTextEdit* e, const std::string& text, bool rich, bool& settingText) {
    // QTextEdit emits textChanged during the set call, so the flag must be up before it and down
    // only after.
    settingText = true;
    if (rich)
        e->setHtml(QString::fromStdString(text));
    else
        e->setPlainText(QString::fromStdString(text));
    settingText = false;
}

// Passes Return and focus changes to the control through callbacks, so the widget needs to know
// nothing of CRichEditUI.
class DuiTextEdit : public QTextEdit {
public:
    DuiTextEdit(QWidget* parent, std::function<bool()> wantReturn, std::function<void()> onReturn,
                std::function<void()> onFocusIn, std::function<void()> onFocusOut)
        : QTextEdit(parent),
          m_wantReturn(std::move(wantReturn)),
          m_onReturn(std::move(onReturn)),
          m_onFocusIn(std::move(onFocusIn)),
          m_onFocusOut(std::move(onFocusOut)) {}

protected:
    void keyPressEvent(QKeyEvent* e) override {
        // The question is asked at each key press, so a changed setting counts at once. Accepting
        // the event keeps Return from travelling on to the parent widget.
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && !m_wantReturn()) {
            m_onReturn();
            e->accept();
            return;
        }
        QTextEdit::keyPressEvent(e);
    }
    void focusInEvent(QFocusEvent* e) override {
        QTextEdit::focusInEvent(e);
        m_onFocusIn();
    }
    void focusOutEvent(QFocusEvent* e) override {
        QTextEdit::focusOutEvent(e);
        // Not every loss of focus counts: FocusMovesAway decides whether the control is told.
        if (FocusMovesAway(e)) m_onFocusOut();
    }

private:
    std::function<bool()> m_wantReturn;
    std::function<void()> m_onReturn;
    std::function<void()> m_onFocusIn;
    std::function<void()> m_onFocusOut;
};

}  // namespace

// The window is the widget's Qt parent and may delete it first; QPointer then turns null, and the
// destructor does not delete it twice.
struct CRichEditUI::Editor {
    QPointer<QTextEdit> widget;
};

CRichEditUI::CRichEditUI() {
    m_rcTextPadding = RECT{4, 4, 4, 4};
    // Made here and kept until the destructor, so the other methods test only the widget inside
    // it, not m_pEditor.
    m_pEditor = new Editor;
    SetCursor(IDC_IBEAM);
}

CRichEditUI::~CRichEditUI() {
    if (m_pEditor->widget) delete m_pEditor->widget.data();
    delete m_pEditor;
}

LPCTSTR CRichEditUI::GetClass() const { return "RichEditUI"; }

LPVOID CRichEditUI::GetInterface(LPCTSTR pstrName) {
    if (Is(pstrName, "RichEdit")) return this;
    return CContainerUI::GetInterface(pstrName);
}

UINT CRichEditUI::GetControlFlags() const { return IsEnabled() ? UIFLAG_SETCURSOR | UIFLAG_TABSTOP : 0; }

QTextEdit* CRichEditUI::GetEditor() const { return m_pEditor->widget.data(); }

CDuiString CRichEditUI::GetText() const {
    if (QTextEdit* e = m_pEditor->widget) return e->toPlainText().toStdString();
    return m_sText;
}

void CRichEditUI::SetText(LPCTSTR pstrText) {
    m_sText = pstrText ? pstrText : "";
    if (QTextEdit* e = m_pEditor->widget) {
        // m_sText keeps the source as given, which for a rich control is HTML, while GetText
        // returns the editor's plain text.
        PutEditorText(e, m_sText, m_bRich, m_bSettingText);
    }
    Invalidate();
}

// The insertion is hidden from OnEditorTextChanged, so m_sText is refreshed here, no notice is
// sent and the character limit is not applied. Without an editor the text is just added to the
// stored string.
void CRichEditUI::AppendText(LPCTSTR pstrText) {
    EnsureEditor();
    if (QTextEdit* e = m_pEditor->widget) {
        m_bSettingText = true;
        QTextCursor cursor = e->textCursor();
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(QString::fromUtf8(pstrText ? pstrText : ""));
        e->setTextCursor(cursor);
        m_bSettingText = false;
        m_sText = e->toPlainText().toStdString();
        EndDown();
    } else {
        m_sText += pstrText ? pstrText : "";
    }
}

void CRichEditUI::SetSel(long nStartChar, long nEndChar) {
    EnsureEditor();
    QTextEdit* e = m_pEditor->widget;
    if (!e) return;
    QTextCursor cursor = e->textCursor();
    const int length = static_cast<int>(e->toPlainText().size());
    const int start = SelectionBound(nStartChar, length);
    const int end = SelectionBound(nEndChar, length);
    // The first call sets the anchor and the second moves only the caret: bounds 2 and 5 select
    // three characters and leave the caret at 5. textCursor() returns a copy, so it must be set
    // back to take effect.
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    e->setTextCursor(cursor);
}

void CRichEditUI::SetSelAll() { SetSel(0, -1); }

// Unlike AppendText this leaves m_bSettingText down, so the change is treated like typing:
// limited, stored and reported.
void CRichEditUI::ReplaceSel(LPCTSTR lpszNewText) {
    EnsureEditor();
    if (QTextEdit* e = m_pEditor->widget) e->textCursor().insertText(QString::fromUtf8(lpszNewText ? lpszNewText : ""));
}

CDuiString CRichEditUI::GetSelText() const {
    // Qt separates paragraphs in selected text with U+2029, not with a newline.
    if (QTextEdit* e = m_pEditor->widget) return e->textCursor().selectedText().toStdString();
    return CDuiString();
}

// Counts UTF-16 units, not bytes: "é" is two bytes in UTF-8 but counts as 1.
long CRichEditUI::GetTextLength() const { return QString::fromStdString(GetText()).size(); }

void CRichEditUI::EndDown() {
    if (QTextEdit* e = m_pEditor->widget) e->verticalScrollBar()->setValue(e->verticalScrollBar()->maximum());
}

void CRichEditUI::SetEnabled(bool bEnable) {
    CContainerUI::SetEnabled(bEnable);
    if (QTextEdit* e = m_pEditor->widget) e->setEnabled(IsEnabled());
}

void CRichEditUI::SetVisible(bool bVisible) {
    CContainerUI::SetVisible(bVisible);
    // The editor is a widget of its own, so it has to be shown or hidden along with the control.
    PlaceEditor();
}

void CRichEditUI::SetInternVisible(bool bVisible) {
    CContainerUI::SetInternVisible(bVisible);
    PlaceEditor();
}

void CRichEditUI::SetPos(RECT rc, bool bNeedInvalidate) {
    CControlUI::SetPos(rc, bNeedInvalidate);
    // Layout is the usual moment of creation; a new child widget stays hidden until PlaceEditor
    // shows it.
    EnsureEditor();
    PlaceEditor();
}

void CRichEditUI::SetFocus() {
    CContainerUI::SetFocus();
    if (QTextEdit* e = m_pEditor->widget) e->setFocus(Qt::OtherFocusReason);
}

void CRichEditUI::SetMultiLine(bool bMultiLine) {
    m_bMultiLine = bMultiLine;
    ApplyEditorSettings();
}
void CRichEditUI::SetReadOnly(bool bReadOnly) {
    m_bReadOnly = bReadOnly;
    ApplyEditorSettings();
}
// Nothing to apply: the editor reads this flag through its callback at each Return.
void CRichEditUI::SetWantReturn(bool bWantReturn) { m_bWantReturn = bWantReturn; }
void CRichEditUI::SetWordWrap(bool bWordWrap) {
    m_bWordWrap = bWordWrap;
    ApplyEditorSettings();
}
// Zero or less means no limit. Text already present is not cut until the next reported change.
void CRichEditUI::SetLimitText(int iChars) { m_iLimitText = std::max(0, iChars); }
void CRichEditUI::SetFont(int index) {
    m_iFont = index;
    ApplyEditorSettings();
}
void CRichEditUI::SetTextColor(DWORD dwTextColor) {
    m_dwTextColor = dwTextColor;
    ApplyEditorSettings();
}
void CRichEditUI::SetTextPadding(RECT rc) {
    m_rcTextPadding = rc;
    PlaceEditor();
}
void CRichEditUI::SetTipValue(LPCTSTR pStrTipValue) {
    m_sTipValue = pStrTipValue ? pStrTipValue : "";
    ApplyEditorSettings();
}

// Does nothing when the editor exists or there is no window yet, so callers must still test the
// widget afterwards.
void CRichEditUI::EnsureEditor() {
    if (m_pEditor->widget) return;
    QWidget* window = WindowWidgetOf(m_pManager);
    if (!window) return;
    auto* e = new DuiTextEdit(
        window, [this] { return m_bWantReturn && m_bMultiLine; },
        [this] {
            if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_RETURN);
        },
        [this] {
            // The comparison keeps the two focus states from chasing each other: the manager is
            // told only if its focus is elsewhere, just as DoEvent focuses the editor only if it
            // lacks the focus.
            if (m_pManager && m_pManager->GetFocus() != this) m_pManager->SetFocus(this);
        },
        [this] {
            if (m_pManager && m_pManager->GetFocus() == this) m_pManager->SetFocus(nullptr);
        });
    e->setFrameShape(QFrame::NoFrame);
    e->setAcceptRichText(false);
    QObject::connect(e, &QTextEdit::textChanged, e, [this] { OnEditorTextChanged(); });
    // Must come before ApplyEditorSettings, which finds the editor through this pointer and
    // returns if it is null.
    m_pEditor->widget = e;
    ApplyEditorSettings();
    PutEditorText(e, m_sText, m_bRich, m_bSettingText);
}

// Sets everything anew from the members, so it may be called at any time and in any order of
// settings; without an editor it does nothing.
void CRichEditUI::ApplyEditorSettings() {
    QTextEdit* e = m_pEditor->widget;
    if (!e) return;
    e->setReadOnly(m_bReadOnly);
    e->setEnabled(IsEnabled());
    e->setLineWrapMode(m_bWordWrap ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
    e->setVerticalScrollBarPolicy(m_bMultiLine ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    // A colour of 0 counts as unset: the manager's default comes next, then a fixed value if there
    // is no manager.
    DWORD text = m_dwTextColor ? m_dwTextColor : (m_pManager ? m_pManager->GetDefaultFontColor() : 0xFF000000);
    const DWORD bk = m_dwBackColor ? m_dwBackColor : 0x00FFFFFF;
    ApplyEditorLook(e, QStringLiteral("QTextEdit"), m_pManager, m_sTipValue, m_iFont, bk, text);
}

void CRichEditUI::PlaceEditor() {
    QTextEdit* e = m_pEditor->widget;
    if (!e) return;
    const RECT rc = Deflated(m_rcItem, m_rcTextPadding);
    // Padding may use up a small rectangle; the editor is then hidden. With the default padding of
    // 4, a control of 200 by 30 leaves 192 by 22.
    const bool show = IsVisible() && rc.right > rc.left && rc.bottom > rc.top;
    e->setGeometry(ToQRect(rc));
    e->setVisible(show);
}

void CRichEditUI::OnEditorTextChanged() {
    QTextEdit* e = m_pEditor->widget;
    if (!e || m_bSettingText) return;
    QString text = e->toPlainText();
    if (m_iLimitText > 0 && text.size() > m_iLimitText) {
        // Over the limit: keep the first characters, as a typed-in text box does.
        m_bSettingText = true;
        QTextCursor cursor = e->textCursor();
        // The caret is saved because setPlainText puts it back at the start. With a limit of 5,
        // "abcdefg" becomes "abcde" and a caret at 7 ends at 5. The raised flag keeps this
        // replacement from entering the method again.
        const int at = cursor.position();
        e->setPlainText(text.left(m_iLimitText));
        cursor = e->textCursor();
        cursor.setPosition(std::min(at, m_iLimitText));
        e->setTextCursor(cursor);
        m_bSettingText = false;
        text = e->toPlainText();
    }
    m_sText = text.toStdString();
    // Sent after m_sText is updated, and once per change even when the text was cut.
    if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_TEXTCHANGED);
}

void CRichEditUI::DoEvent(TEventUI& event) {
    switch (event.Type) {
        case UIEVENT_SETFOCUS:
            CContainerUI::DoEvent(event);
            if (QTextEdit* e = m_pEditor->widget)
                if (!e->hasFocus()) e->setFocus(Qt::OtherFocusReason);
            return;
        default:
            break;
    }
    CContainerUI::DoEvent(event);
}

// "rich" is only stored and is read when text is next put into the editor; switching it does not
// convert text already shown.
void CRichEditUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    if (Is(pstrName, "multiline"))
        SetMultiLine(ParseBoolValue(pstrValue));
    else if (Is(pstrName, "readonly"))
        SetReadOnly(ParseBoolValue(pstrValue));
    else if (Is(pstrName, "wantreturn"))
        SetWantReturn(ParseBoolValue(pstrValue));
    else if (Is(pstrName, "wordwrap"))
        SetWordWrap(ParseBoolValue(pstrValue));
    else if (Is(pstrName, "rich"))
        m_bRich = ParseBoolValue(pstrValue);
    else if (Is(pstrName, "maxchar") || Is(pstrName, "limittext"))
        SetLimitText(std::atoi(pstrValue));
    else if (Is(pstrName, "font"))
        SetFont(std::atoi(pstrValue));
    else if (Is(pstrName, "textcolor"))
        SetTextColor(ParseColorValue(pstrValue));
    else if (Is(pstrName, "textpadding"))
        SetTextPadding(ParseRectValue(pstrValue));
    else if (Is(pstrName, "tipvalue"))
        SetTipValue(pstrValue);
    else if (Is(pstrName, "text"))
        SetText(pstrValue);
    else
        CContainerUI::SetAttribute(pstrName, pstrValue);
}

void CRichEditUI::DoPaint(HDC hDC, const RECT& rcPaint) {
    // Background and border; the editor over the rectangle shows the text.
    CControlUI::DoPaint(hDC, rcPaint);
}
