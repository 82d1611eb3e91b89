/*
 * Shows a small tip for one of two cut tools and opens that tool's tutorial page in the browser.
 * The kind set before creation decides which tip text stays visible, how tall the window is and
 * which address the play button uses. That address goes from TutorialPageUrl to OpenTutorialPage,
 * which hands over web addresses only.
 */
#include "batch/PopProCutDialog.h"

#include "core/Globals.h"
#include "core/LanguageXml.h"
#include "core/LogWriter.h"
#include "core/startup/StartupWindows.h"
#include "platform/win/WinProcess.h"

namespace {

bool HasWebScheme(const std::string& url) {
    auto starts = [&](const char* prefix) {
        const std::string p = prefix;
        if (url.size() <= p.size()) return false;
        for (std::size_t i = 0; i < p.size(); ++i) {
            if (std::tolower(static_cast<unsigned char>(url[i])) != p[i]) return false;
        }
        return true;
    };
    return starts("http://") || starts("https://");
}

}  // namespace

std::string TutorialPageUrl(int kind, bool international) {
    // Any kind other than 1 gets the second pair of addresses.
    if (kind == 1) {
        return international ? g_strHelpVideoUrl3 : g_strHelpVideoUrl1;
    }
    return international ? g_strHelpVideoUrl4 : g_strHelpVideoUrl2;
}

bool OpenTutorialPage(const std::string& url) {
    if (url.empty()) {
        return false;
    }
    if (!HasWebScheme(url)) {
        LOG_ERROR("Tutorial address [%s] is not a web page; not opened", url.c_str());
        return false;
    }
    if (!::ShellExecuteOpen(url)) {
        LOG_ERROR("Tutorial address [%s] could not be opened", url.c_str());
        return false;
    }
    return true;
}

LPCTSTR CPopProCutDialog::GetWindowClassName() const { return "PopDialog"; }

CDuiString CPopProCutDialog::SkinFolderFor(const std::string& languageCode) {
    return CDuiString(GetLanguageSkinFolder(languageCode));
}

CDuiString CPopProCutDialog::GetSkinFolder() { return StartupSkinFolder(); }

CDuiString CPopProCutDialog::GetSkinFile() { return "popDlgProCut.xml"; }

void CPopProCutDialog::Notify(TNotifyUI& msg) {
    if (msg.sType == DUI_MSGTYPE_WINDOWINIT) {
        OnWindowInit();
        return;
    }
    WindowImplBase::Notify(msg);
}

void CPopProCutDialog::OnWindowInit() {
    CControlUI* edgeTip = m_PaintManager.FindControl("verBatchEdgeClipping");
    CControlUI* cutTip = m_PaintManager.FindControl("verBatcProCut");
    // Any kind but 0 keeps the skin's own height; kind 0 adds to it, so a skin height of 300
    // becomes 380.
    if (m_nKind != 0) {
        if (edgeTip) edgeTip->SetVisible(false);
        return;
    }
    if (cutTip) cutTip->SetVisible(false);
    SIZE size = m_PaintManager.GetInitSize();
    m_PaintManager.SetInitSize(size.cx, size.cy + kTallerForEdgeTip);
}

void CPopProCutDialog::OnClick(TNotifyUI& msg) {
    const CDuiString& name = msg.pSender->GetName();
    if (name == "btnOk") {
        // ShowModal returns this 1 to the caller.
        Close(1);
    } else if (name == "btnPlayVideo") {
        OpenTutorialPage(TutorialPageUrl(m_nKind, g_bInternationalEdition != 0));
    } else {
        WindowImplBase::OnClick(msg);
    }
}
