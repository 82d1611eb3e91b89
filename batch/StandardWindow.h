#pragma once
// The page standardisation window: paper (a standard size or a custom one
// of 1-500 mm), orientation, resolution, background colour, alignments and
// fit mode, a page preview of each checked picture, and the run that lays
// every checked JPEG picture onto such a page in three thread-pool groups.
// The window closes with 1 when the last group has reported; a close is
// refused while groups run.
#include "batch/BatchGroupRun.h"
#include "batch/BatchWindowBase.h"
#include "batch/StandardPage.h"

// Short and long side in mm of paper index 0-7 (A3, A4, A5, B3, B4, B5,
// Letter, Legal); false for others.
bool StandardPaperSize(int index, int* shortSide, int* longSide);

// Shown while no fit is chosen, so the start stays disabled.
inline constexpr const char* kChooseFitText = "请选择适应方式，然后开始。";

class CStandardWindow : public CBatchWindowBase {
public:
    // skinFile: "StandardDialog.xml".
    CStandardWindow(LPCTSTR skinFile, IBatchFileHost* host);
    // Waits for running groups before the records go.
    ~CStandardWindow() override;

    SIZE GetPaperSize() const { return SIZE{m_nPaperWidth, m_nPaperHeight}; }
    int GetDpi() const { return m_nDpi; }
    uint32_t GetColor() const { return m_crColor; }
    int GetFitMode() const { return m_nFitMode; }
    int GetDone() const { return m_nDone; }
    int GetGroupCount() const { return m_groups.GroupCount(); }
    const std::vector<StandardThreadParam>& GetRecords() const { return m_records; }
    void Notify(TNotifyUI& msg) override;

    // The per-file work item of the run.
    static int BatchStandardCallBack(void* record);

protected:
    LPCTSTR GetWindowClassName() const override;  // "UIStandardDialog"
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    void OnPositionChanged(bool typed) override;

private:
    void OnWindowInit();
    void OnItemSelect(const std::string& name, CControlUI* sender);
    bool IsCustomPaper();
    void ReadPaperSize();
    void OnCustomSizeEdited();
    void WritePaperSize();
    void UpdatePreview();
    void ChooseColor(HWND owner);
    void PaintColorButton();
    void ShowStartHint(bool show);
    void SetControlsEnabled(bool enable);
    int ChosenDpi();
    void Start();
    void OnItemDone();
    void OnAllDone();

    std::vector<CheckedFile> m_files;
    uint32_t m_crColor = 0xFFFFFF;
    int m_nPaperWidth = 210;
    int m_nPaperHeight = 297;
    int m_nDpi = 0;
    int m_nHAlign = 1;
    int m_nVAlign = 1;
    int m_nFitMode = 0;
    int m_nDone = 0;
    std::vector<StandardThreadParam> m_records;
    BatchGroupRun m_groups;
};
