#pragma once
// The quick PDF window: the checked pictures laid out on the chosen page
// (the picture's own size, or one of six papers in portrait or landscape),
// browsed one at a time; JPEG quality 50 / 75 / 100, PDF/A-1a or 1b, and
// one multi-page PDF (on a worker) or one PDF per picture (three groups).
// It closes with 1 when every PDF was written; otherwise it names what was
// not and closes with 3. A close is refused while groups run.
#include "batch/BatchGroupRun.h"
#include "batch/BatchWindowBase.h"
#include "output/QuickPdfExport.h"

#include <memory>

// Portrait paper size in mm of "A3", "A4", "A5", "B3", "B4", "B5"; false
// for other texts.
bool QuickPdfPaperSize(const std::string& text, int* widthMm, int* heightMm);

// The page of a picture of iw x ih pixels at dpi: without paper (0 x 0)
// the picture itself, fit mode 2; on paper its pixels at dpi, fit mode 2
// for the fit-list models and for pictures not smaller than the page, else
// 1.
struct QuickPdfPage {
    int pageWidth = 0;
    int pageHeight = 0;
    int fitMode = 2;
    int shownWidthMm = 0;  // the "PaperSize" text's numbers
    int shownHeightMm = 0;
};
QuickPdfPage QuickPdfPageOf(int iw, int ih, int dpi, int paperWidthMm, int paperHeightMm, bool fitModel);

class CQuickPdfWindow : public CBatchWindowBase {
public:
    // skinFile: "QuickPDFDialog.xml".
    CQuickPdfWindow(LPCTSTR skinFile, IBatchFileHost* host);
    // Stops the one-PDF worker (it ends before its next page) and waits for
    // running groups, serving what they send meanwhile.
    ~CQuickPdfWindow() override;

    void Notify(TNotifyUI& msg) override;
    void SelectImage(int index);

    int GetIndex() const { return m_nIndex; }
    int GetExportMode() const { return m_nExportMode; }
    SIZE GetPaperSize() const { return SIZE{m_nPaperWidth, m_nPaperHeight}; }
    SIZE GetPageSize() const { return SIZE{m_nPageWidth, m_nPageHeight}; }
    int GetFitMode() const { return m_nFitMode; }
    int GetQuality();
    int GetPdfAChoice();
    const std::vector<std::string>& GetNotExported() const { return m_notExported; }
    bool AreGroupsRunning() const { return m_groups.IsRunning(); }

protected:
    LPCTSTR GetWindowClassName() const override;  // "UIQuickPdfDialog"
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    void OnPositionChanged(bool) override {}

private:
    void OnWindowInit();
    void OnClick(const std::string& name);
    void OnSelectChanged(const std::string& name, CControlUI* sender);
    void OnPicidEdited(CControlUI* edit);
    void EnableSettings(bool on);
    void EnableGroup(const char* group, bool enable);
    COptionUI* SelectedOf(const char* group);
    void Export();
    void ExportPerPicture();
    void ExportOnePdf();
    void StopOnePdf();
    void ShowItemDone();

    std::vector<std::string> m_files;
    int m_nIndex = 0;
    int m_nExportMode = 0;
    int m_nPaperWidth = 0;
    int m_nPaperHeight = 0;
    int m_nPageWidth = 0;
    int m_nPageHeight = 0;
    int m_nFitMode = 2;
    int m_nDone = 0;
    int m_nTotal = 0;
    std::unique_ptr<QuickPdfJob> m_job;
    HANDLE m_hExport = nullptr;
    std::vector<PDF_CREATE_DATA> m_records;
    BatchGroupRun m_groups;
    std::vector<std::string> m_notExported;
};
