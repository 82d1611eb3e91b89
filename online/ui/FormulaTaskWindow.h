#pragma once
// The formula jobs of this run, newest first: the constructor queues the
// new job; rows follow the jobs' progress codes; a row cancels its job or
// opens its document; closing lets the window fly into the task button.
#include "ocr/MainTask.h"
#include "platform/dui/UIlib.h"

#include <map>
#include <string>
#include <vector>

struct FormulaTaskRow {
    CControlUI* row = nullptr;
    CControlUI* taskName = nullptr;  // "labTaskName"
    CControlUI* status = nullptr;    // "labProcessStatus"
    CControlUI* progress = nullptr;  // "labTaskProgram"
    CControlUI* result = nullptr;    // "btnFileLine"
    CControlUI* cancel = nullptr;    // "btnCancel"
};

class CFormulaTaskWindow : public WindowImplBase {
public:
    CFormulaTaskWindow(std::string picture, std::string savePath, std::vector<FormulaRect> frames);

    LPCTSTR GetWindowClassName() const override { return "CFormulaTaskWindow"; }
    CDuiString GetSkinFolder() override;
    CDuiString GetSkinFile() override { return "FormulaTaskDialog.xml"; }
    void Notify(TNotifyUI& msg) override;

    int GetJobIndex() const { return m_nJobIndex; }
    const std::map<int, FormulaTaskRow>& GetRows() const { return m_mapRows; }

protected:
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

private:
    void AddFormulaTask(const std::string& picture, const std::string& savePath, std::vector<FormulaRect> frames);
    void InitWindow() override;
    FormulaTaskRow BuildTaskRow(int index);
    void OnTaskProgress(int index, int code);
    void UpdateCancelAllButton();
    void OnClick(CControlUI* sender);
    // The word of a hidden label, and a composed text in the current language.
    std::string Word(LPCTSTR label);
    std::string ProgressText(const MainTask_INFO& job);
    void ShowWarning();

    CControlUI* m_pTaskList = nullptr;
    CControlUI* m_pCancelCurrentBtn = nullptr;
    CControlUI* m_pCancelAllBtn = nullptr;
    CControlUI* m_pCloseBtn = nullptr;
    CControlUI* m_pMoveToMainTaskBtn = nullptr;
    std::map<int, FormulaTaskRow> m_mapRows;
    int m_nJobIndex = -1;
};
