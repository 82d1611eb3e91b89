#pragma once
// The tip of the two cut windows, shown once per installation: kind 1
// explains the batch cut, kind 0 the book edge cut (80 px taller). Its
// button opens the tool's tutorial page.
#include "platform/dui/UIlib.h"

#include <string>

// The tutorial page of a tool (kind 1 batch cut, 0 book edge cut) for the
// edition: domestic HelpVideoUrl1 / HelpVideoUrl2, international
// HelpVideoUrl3 / HelpVideoUrl4 (installation settings).
std::string TutorialPageUrl(int kind, bool international);
// Opens an http:// or https:// address in the default browser (an argument
// to the opener, never a shell); anything else is logged and not opened, an
// empty address does nothing. True when handed to the opener.
bool OpenTutorialPage(const std::string& url);

class CPopProCutDialog : public WindowImplBase {
public:
    static constexpr int kTallerForEdgeTip = 80;

    CPopProCutDialog() = default;
    ~CPopProCutDialog() override = default;
    // Before the window is created.
    void SetKind(int kind) { m_nKind = kind; }
    int GetKind() const { return m_nKind; }

    void Notify(TNotifyUI& msg) override;

    // The skin folder of a language code.
    static CDuiString SkinFolderFor(const std::string& languageCode);

protected:
    LPCTSTR GetWindowClassName() const override;  // "PopDialog"
    CDuiString GetSkinFolder() override;
    CDuiString GetSkinFile() override;  // "popDlgProCut.xml"
    void OnClick(TNotifyUI& msg) override;

private:
    void OnWindowInit();

    int m_nKind = 0;
};
