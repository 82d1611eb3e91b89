#pragma once
// Place of an embedded web view: a native child surface over the control's
// rectangle, created with the window. The web-view layer shows its page in
// that surface (GetHostWindow) and reads the address to open.
#include "platform/dui/UIControl.h"

class CWebBrowserUI : public CControlUI {
public:
    CWebBrowserUI();
    ~CWebBrowserUI() override;
    LPCTSTR GetClass() const override;               // "WebBrowserUI"
    LPVOID GetInterface(LPCTSTR pstrName) override;  // "WebBrowser"

    void DoInit() override;
    // The native child surface (null before the control joined a window).
    HWND GetHostWindow() const { return m_hHost; }
    void SetHomePage(LPCTSTR lpszUrl) { m_sHomePage = lpszUrl ? lpszUrl : ""; }
    CDuiString GetHomePage() const { return m_sHomePage; }
    // Records the address; the web-view layer attached to the host opens it.
    void Navigate2(LPCTSTR lpszUrl);
    CDuiString GetCurrentUrl() const { return m_sUrl; }
    bool IsAutoNavigation() const { return m_bAutoNavi; }

    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;

private:
    HWND m_hHost = nullptr;
    CDuiString m_sHomePage;
    CDuiString m_sUrl;
    bool m_bAutoNavi = false;
};
