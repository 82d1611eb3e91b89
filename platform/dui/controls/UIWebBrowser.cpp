#include "platform/dui/controls/UIWebBrowser.h"

#include "platform/dui/UIManager.h"
#include "platform/dui/controls/UIControlsInternal.h"

using namespace dui_controls;

CWebBrowserUI::CWebBrowserUI() = default;

CWebBrowserUI::~CWebBrowserUI() {
    if (m_hHost && m_pManager) m_pManager->DestroyNativeChild(m_hHost);
}

LPCTSTR CWebBrowserUI::GetClass() const { return "WebBrowserUI"; }

LPVOID CWebBrowserUI::GetInterface(LPCTSTR pstrName) {
    if (Is(pstrName, "WebBrowser")) return this;
    return CControlUI::GetInterface(pstrName);
}

void CWebBrowserUI::DoInit() {
    CControlUI::DoInit();
    if (!m_hHost && m_pManager && m_pManager->GetPaintWindow())
        m_hHost = m_pManager->CreateNativeChild(this, "WebBrowser");
    if (m_bAutoNavi && !m_sHomePage.empty()) Navigate2(m_sHomePage.c_str());
}

void CWebBrowserUI::Navigate2(LPCTSTR lpszUrl) { m_sUrl = lpszUrl ? lpszUrl : ""; }

void CWebBrowserUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    if (Is(pstrName, "homepage"))
        SetHomePage(pstrValue);
    else if (Is(pstrName, "autonavi"))
        m_bAutoNavi = ParseBoolValue(pstrValue);
    else
        CControlUI::SetAttribute(pstrName, pstrValue);
}
