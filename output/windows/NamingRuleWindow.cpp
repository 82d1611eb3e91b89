/*
 * Shows what a naming rule gives while its two fields are edited. Every text change goes through
 * ShowExample, which passes both fields to BuildNamingRuleExample and writes the repaired texts
 * and the three example names back. Confirming takes the prefix from the name field and closes the
 * window; the rule itself is computed by free functions that need no window.
 */
#include "output/windows/NamingRuleWindow.h"

#include "batch/BatchWindowBase.h"
#include "core/TextConvert.h"

namespace {

constexpr std::size_t kMaxNameChars = 40;

// The last count characters of text (all of it when shorter).
std::string LastChars(const std::string& text, std::size_t count) {
    return text.size() <= count ? text : text.substr(text.size() - count);
}

}  // namespace

std::string NamingRulePrefix(const std::string& nameField) {
    const std::size_t hash = nameField.find('#');
    return hash == std::string::npos ? std::string() : nameField.substr(0, hash);
}

NamingRuleExample BuildNamingRuleExample(const std::string& nameField, const std::string& digitField) {
    NamingRuleExample out{"", nameField, digitField};
    const std::string prefix = NamingRulePrefix(nameField);
    // Counted in characters, not UTF-8 bytes, so a Chinese character counts as one. The prefix was
    // taken before this line, so the example still shows a name that is being emptied.
    if (Utf8ToUtf32Text(nameField).size() > kMaxNameChars) out.nameField.clear();
    int digits = LeadingNumber(digitField);
    if (digits < 0 || digits > 9) {
        digits = 9;
        out.digitField = "9";
    } else if (digits == 0) {
        digits = 1;
        out.digitField = "1";
    }
    // Three digits give "00", and "00" + "1" is "001". One digit gives no zeros, so the names are
    // 1, 2 and 3.
    const std::string zeros(static_cast<std::size_t>(digits - 1), '0');
    for (int k = 1; k <= 3; ++k) {
        if (k > 1) out.text += " , ";
        out.text += prefix + LastChars(zeros + std::to_string(k), static_cast<std::size_t>(digits)) + ".jpg";
    }
    out.text += "...";
    return out;
}

CNamingRuleWindow::CNamingRuleWindow(LPCTSTR skinFile, HWND owner) : CDuiWindowBase(skinFile), m_hOwner(owner) {}

LPCTSTR CNamingRuleWindow::GetWindowClassName() const { return "UINameSettingDialog"; }

void CNamingRuleWindow::Notify(TNotifyUI& msg) {
    if (msg.sType == DUI_MSGTYPE_WINDOWINIT) {
        m_pExample = FindSkinControl(m_pm, "Rename_pic_lable");
        ShowExample();
    } else if (msg.sType == DUI_MSGTYPE_TEXTCHANGED) {
        ShowExample();
    } else if (msg.sType == DUI_MSGTYPE_CLICK && msg.pSender) {
        const std::string& name = msg.pSender->GetName();
        if (name == "RenameCheckButton") {
            CControlUI* field = m_pm.FindControl("Rename_Name");
            m_strPrefix = NamingRulePrefix(field ? field->GetText() : "");
            Close(IDOK);
        } else if (name == "closebtn") {
            Close(IDCANCEL);
        }
    }
}

void CNamingRuleWindow::ShowExample() {
    // Setting a field's text below can itself report a text change and lead back here; the flag
    // ends that inner call at once.
    if (m_bUpdating) return;
    m_bUpdating = true;
    CControlUI* name = m_pm.FindControl("Rename_Name");
    CControlUI* digit = m_pm.FindControl("Rename_Digit");
    const NamingRuleExample example =
        BuildNamingRuleExample(name ? name->GetText() : "", digit ? digit->GetText() : "");
    // A field is set only when its text was repaired, so valid typing is not disturbed.
    if (name && name->GetText() != example.nameField) name->SetText(example.nameField.c_str());
    if (digit && digit->GetText() != example.digitField) digit->SetText(example.digitField.c_str());
    if (m_pExample) m_pExample->SetText(example.text.c_str());
    m_bUpdating = false;
}

UINT CNamingRuleWindow::Run(HWND parent) {
    CNamingRuleWindow window("ScanRenameDialog.xml", parent);
    // 0 differs from both close codes, so a caller can tell a window that was not created from a
    // cancelled one.
    if (!window.Create(parent, "命名规则设置", UI_WNDSTYLE_DIALOG, WS_EX_TOPMOST | WS_EX_WINDOWEDGE)) return 0;
    window.CenterWindow();
    return window.ShowModal();
}
