#pragma once
// The page-order window of a recognition job: the pages as a thumbnail
// list with a large preview of the selected one; the selected entry shows
// buttons that move it to the top, up, down or to the bottom. Confirming
// closes with 1 and the pages in their new order; closing keeps none.
#include "platform/dui/UIlib.h"

#include <string>
#include <vector>

class CMyDuiListviewUI;
class ImageControlEx;

// The page order of a recognition job over owner: the window titled "PDF
// list" runs modally on files; true with files in the confirmed order, false
// with files as they were.
bool OrderPagesForRecognition(HWND owner, std::vector<std::string>& files);

class CPdfListWindow : public WindowImplBase {
public:
    CPdfListWindow();
    ~CPdfListWindow() override;

    // Before the window is created.
    void SetFiles(const std::vector<std::string>& files) { m_files = files; }
    // Meaningful after a close with 1.
    const std::vector<std::string>& GetOrderedFiles() const { return m_ordered; }

    // The entry paths in the list's current order.
    std::vector<std::string> CurrentOrder() const;
    CMyDuiListviewUI* GetList() const { return m_pList; }
    ImageControlEx* GetPreview() const { return m_pPreview; }
    int GetEntryHeight() const { return m_nEntryHeight; }

    void Notify(TNotifyUI& msg) override;

protected:
    LPCTSTR GetWindowClassName() const override { return "CPdfListWindow"; }
    CDuiString GetSkinFolder() override;
    CDuiString GetSkinFile() override { return "PDF_PreviewDialog.xml"; }
    CControlUI* CreateControl(LPCTSTR pstrClass) override;
    LRESULT OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

private:
    void OnWindowInit();
    void AddMoveButtons();
    void OnItemSelect(int index, int previous);
    void ShowMoveButtons(int index, bool show);
    void PlacePreview(const std::string& path);
    void Move(CControlUI* button);

    std::vector<std::string> m_files;
    std::vector<std::string> m_ordered;
    CMyDuiListviewUI* m_pList = nullptr;
    CContainerUI* m_pImagePanel = nullptr;
    ImageControlEx* m_pPreview = nullptr;
    int m_nEntryHeight = 0;
};
