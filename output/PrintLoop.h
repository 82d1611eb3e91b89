#pragma once
// Page layout and the print loop: every copy its own spooler document, one
// page per JPEG picture, laid out by the scale choice and alignments.
#include "output/PrintDevice.h"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

// The print dialog's page set-up.
struct PrintPageSetup {
    int nPaperCode = 9;     // 256 user-defined
    int nPaperWidthMm = 0;  // with code 256
    int nPaperHeightMm = 0;
    int nOrientation = 0;  // 1 landscape
    int nHAlign = 1;       // 0 left, 1 centre, 2 right
    int nVAlign = 1;       // 0 top, 1 centre, 2 bottom
    int nScale = 1;        // 0 actual size, 1 fit, 2 fill
};

struct PrintJob {
    std::string printer;
    int copies = 1;
    std::string progress1Lead;  // copy label lead text
    std::string progress2Lead;  // page label lead text
    PrintPageSetup setup;
    int pictureDpi = 96;  // resolution of the first picture
    std::vector<std::string> paths;
    std::string currentPath;  // printed when paths is empty
    int pageDelayMs = 1000;   // pause before each page
    // Receives the two progress texts before each page's pause (worker
    // thread; the dialog shows them on its own thread).
    std::function<void(const std::string& copyText, const std::string& pageText)> onProgress;
    // Access denied on opening the printer ("打印机驱动错误" / "错误").
    std::function<void()> onDriverError;
};

// Flags shared with the dialog.
struct PrintShared {
    std::atomic<int> stop{0};
    std::atomic<int> docStarted{0};
    std::atomic<int> running{1};
};

// The device mode of a copy.
PrintDevMode BuildPrintDevMode(const PrintPageSetup& setup, int pictureDpi);

// Layout of one page: the rectangle on the printable area (W x H pixels at
// dpiX x dpiY) and, for actual size, the part of the picture (w x h at r
// dpi) that is resampled to it.
struct PrintPageLayout {
    cv::Rect dest;
    cv::Rect source;
    bool resample = false;  // actual size: resize source to dest, draw 1:1
};
PrintPageLayout LayoutPrintPage(int W, int H, float dpiX, float dpiY, int w, int h, int r, const PrintPageSetup& s);

// The print run (CDUIPrintingDialog::PrintProcess).
void PrintProcess(const PrintJob& job, PrintShared& shared, IPrintSystem& system);
// Thread body: PrintProcess, then running = 0.
void PrintThread(const PrintJob& job, PrintShared& shared, IPrintSystem& system);
