#pragma once
// The print dialog: the printer, one of fourteen papers or a custom size,
// the orientation, alignments, scale and copies, with the first picture laid
// out on a reduced page. Printing runs on a worker (one spooler document per
// copy); the dialog shows its progress and closes itself when it ends: 1
// when the last copy's document was started, 2 when nothing was printed.
#include "batch/BatchWindowBase.h"
#include "output/PrintLoop.h"

#include <memory>
#include <string>
#include <vector>

// What the main window prints: the current picture, and the pictures in
// print order (the checked ones, or the current one alone).
struct PrintJobFiles {
    std::string currentPath;
    std::vector<std::string> paths;
};

// The paper of a "Combo_PaperSizeNorm" text: the A and B sizes by their
// first two characters, Letter and Legal by the whole text; false for
// another text. Sizes are portrait.
bool PaperForName(const std::string& text, int* code, int* widthMm, int* heightMm);
// A custom side typed in mm: 100..500 (no number counts as 0).
int ClampCustomSide(const std::string& text);
// Copies typed: 1..999, else false.
bool ParseCopies(const std::string& text, int* copies);

inline constexpr const char* kCopiesRangeText = "打印份数应在1到999之间！";
inline constexpr const char* kNothingPrintedText = "没有打印任何页面！";
inline constexpr const char* kDriverErrorText = "打印机驱动错误";

class CDUIPrintingDialog : public CBatchWindowBase {
public:
    // skinFile: "PrintDialog.xml"; system: the printers (CUPS when null).
    CDUIPrintingDialog(LPCTSTR skinFile, HWND owner, std::unique_ptr<IPrintSystem> system = nullptr);
    ~CDUIPrintingDialog() override;

    void SetPrintFiles(PrintJobFiles job);
    void Notify(TNotifyUI& msg) override;

    const PrintPageSetup& GetPageSetup() const { return m_setup; }
    int GetPageWidthPx() const { return m_nPageWidth; }
    int GetPageHeightPx() const { return m_nPageHeight; }
    int GetPictureDpi() const { return m_nPictureDpi; }
    int GetPaperWidthMm() const { return m_setup.nPaperWidthMm; }
    int GetPaperHeightMm() const { return m_setup.nPaperHeightMm; }
    bool IsPrinting() const { return m_hWorker != nullptr; }
    // Overrides the pause before each page (tests).
    void SetPageDelay(int ms) { m_nPageDelayMs = ms; }

protected:
    LPCTSTR GetWindowClassName() const override;  // "UIPrintDialog"
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    void OnPositionChanged(bool) override {}

private:
    void OnWindowInit();
    void InitPrinterList();
    void UpdatePaperSetup();
    void RefreshPreviewLayout();
    void StartPrint();
    void OnPrintEnded();
    void StopPrintThread();

    HWND m_hOwner = nullptr;
    std::unique_ptr<IPrintSystem> m_system;
    PrintJobFiles m_job;
    PrintPageSetup m_setup;
    int m_nFileCount = 0;
    int m_nPageWidth = 0;
    int m_nPageHeight = 0;
    int m_nPictureDpi = 0;
    int m_nPageDelayMs = 1000;
    std::string m_strRemembered;
    bool m_bFound = false;
    PrintShared m_shared;
    HANDLE m_hWorker = nullptr;
    bool m_bEnding = false;
};
