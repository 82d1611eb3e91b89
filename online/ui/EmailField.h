#pragma once
// The address field of the survey's e-mail step and of the help dialog: a
// grey placeholder, black text while editing, the send button enabled only
// for a valid address, and an invalid address dropped when the field loses
// the focus.
#include "platform/dui/UIlib.h"

#include <string>

inline constexpr DWORD kEmailTextColor = 0xFF000000;
inline constexpr DWORD kEmailPlaceholderColor = 0xFFAAABB0;

class CEmailField {
public:
    // Looks the two controls up; false when the field is missing.
    bool Attach(CPaintManagerUI& pm, LPCTSTR editName, LPCTSTR okName);
    // The placeholder, or the stored address (black, send enabled).
    void Fill(const std::string& stored);
    // "textchanged", "setfocus" and "killfocus" of the field; true when the
    // notification was the field's.
    bool Handle(const TNotifyUI& msg);
    std::string Text() const;
    void EnableOk(bool enable);
    // The placeholder in the current language.
    static std::string Placeholder();

private:
    void ShowPlaceholder();
    CControlUI* m_pEdit = nullptr;
    CControlUI* m_pOk = nullptr;
};

// Runs the survey post for part off the interface thread; its result
// comes back to window as message (wParam 1 accepted, 0 not).
void StartSurveyPost(HWND window, UINT message, int part);

// The support line: the translated "our e-mail" label and the address.
std::string SupportLineText(const std::string& address);
// The support address of the installation's edition ([Install] SupportMail
// for the international edition, ServiceMail for the domestic one).
std::string EditionSupportAddress();
