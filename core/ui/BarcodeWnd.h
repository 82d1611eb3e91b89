#pragma once
// The barcode window: up to four decoded barcode texts, each with a check
// box and a copy button; copies one, or all ticked ones, to the clipboard
// with a short "copied" tip. Its opener creates, shows and deletes it.
#include "platform/dui/UIlib.h"

#include <deque>
#include <string>
#include <vector>

class CBarcodeWnd : public CWindowWnd, public INotifyUI {
public:
    CBarcodeWnd();

    // Before the window is created: the window told when it closes (also
    // the clipboard's owner), and 0 to make the window fully opaque.
    void SetOwnerWindow(HWND owner) { m_hOwner = owner; }
    void SetSkipOpacity(int skip) { m_nSkipOpacity = skip; }

    // Adds the texts not listed yet (exact comparison), keeps the four
    // newest and rebuilds the rows when the window exists and one was added.
    void AddBarcodes(const std::vector<std::string>& texts);
    const std::deque<std::string>& GetBarcodes() const { return m_barcodes; }

    LPCTSTR GetWindowClassName() const override { return "UIBarcodeWnd"; }
    UINT GetClassStyle() const override { return CS_DBLCLKS; }
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    void Notify(TNotifyUI& msg) override;

    CPaintManagerUI& GetPaintManager() { return m_pm; }

protected:
    void OnFinalMessage(HWND) override {}

private:
    struct Row {
        std::string text;
        COptionUI* check = nullptr;
        CControlUI* copy = nullptr;
    };

    LRESULT OnCreate();
    void RebuildRows();
    void AddBarcodeRow(const std::string& text);
    bool AnyTicked() const;
    // The text on the clipboard as UTF-16, then the copied tip; nothing
    // when the clipboard cannot be opened.
    void CopyText(const std::string& text);

    CPaintManagerUI m_pm;
    HWND m_hOwner = nullptr;
    std::string m_strSkinFile = "BarcodeWindow.xml";
    std::deque<std::string> m_barcodes;
    int m_nSkipOpacity = 1;
    // The skin's list and copy button, found before any row exists, and the
    // rows by pointer: a barcode text is never looked up as a control name.
    CContainerUI* m_pList = nullptr;
    CControlUI* m_pOkButton = nullptr;
    CControlUI* m_pCloseButton = nullptr;  // the skin's own close button, when it has one
    std::vector<Row> m_rows;
};
