/*
 * Prints JPEG files, one per page, through an IPrintDevice. For each copy PrintProcess opens a
 * fresh device, applies the mode from BuildPrintDevMode and runs one document, whose pages
 * LayoutPrintPage places from the area and resolution the device reports. PrintShared links the
 * loop with its caller: stop is polled between copies and pages, docStarted tells whether a
 * document began, and running is cleared at the end.
 */
#include "output/PrintLoop.h"

#include "core/JpegResolution.h"
#include "core/LogWriter.h"
#include "platform/base/WholePicture.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <thread>

namespace {

std::string ProgressText(const std::string& lead, int n, int total) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d/%d", n, total);
    return lead + buf;
}

// Gives the left or top margin: space 100 and size 40 yield 30 for align 1 (centred), 60 for align
// 2 (far edge) and 0 otherwise.
int AlignOffset(int space, int size, int align) {
    if (align == 1) return (space - size) / 2;
    if (align == 2) return space - size;
    return 0;
}

}  // namespace

PrintDevMode BuildPrintDevMode(const PrintPageSetup& setup, int pictureDpi) {
    PrintDevMode m;
    m.dmFields = DM_ORIENTATION | DM_PAPERSIZE;
    if (setup.nPaperCode == DMPAPER_USER) {
        // Custom sizes go out in tenths of a millimetre, and only they carry the picture's dpi;
        // for listed papers the device uses its own default.
        m.dmPaperSize = 0;
        m.dmPaperWidth = setup.nPaperWidthMm * 10;
        m.dmPaperLength = setup.nPaperHeightMm * 10;
        m.dmPrintQuality = pictureDpi;
        m.dmYResolution = pictureDpi;
        m.dmFields |= DM_PAPERLENGTH | DM_PAPERWIDTH | DM_PRINTQUALITY | DM_YRESOLUTION;
    } else {
        m.dmPaperSize = setup.nPaperCode;
    }
    m.dmOrientation = setup.nOrientation == 1 ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    return m;
}

PrintPageLayout LayoutPrintPage(int W, int H, float dpiX, float dpiY, int w, int h, int r, const PrintPageSetup& s) {
    PrintPageLayout l;
    // r is a divisor below, so it must not be zero.
    if (r < 1) r = kDefaultJpegDpi;
    if (s.nScale == 0) {
        // Actual size: 1200 px at 200 dpi cover 1800 px on a 300 dpi device.
        const float Wp = (dpiX / r) * w;
        const float Hp = (dpiY / r) * h;
        int tw, th;
        if (W >= Wp && H >= Hp) {
            tw = static_cast<int>(Wp);
            th = static_cast<int>(Hp);
            l.source = cv::Rect(0, 0, w, h);
        } else {
            // Too large for the area: the target is cut to it and the source to the top left part
            // that fills it. With tw 2480, r 200 and dpiX 300, 2480 * 200 / 300 keeps 1653 source
            // columns.
            tw = static_cast<int>(std::min(Wp, static_cast<float>(W)));
            th = static_cast<int>(std::min(Hp, static_cast<float>(H)));
            l.source = cv::Rect(0, 0, static_cast<int>(static_cast<float>(tw * r) / dpiX),
                                static_cast<int>(static_cast<float>(th * r) / dpiY));
        }
        const int x = W > tw ? AlignOffset(W, tw, s.nHAlign) : 0;
        const int y = H > th ? AlignOffset(H, th, s.nVAlign) : 0;
        l.dest = cv::Rect(x, y, tw, th);
        l.resample = true;
    } else if (s.nScale == 1) {
        // The smaller ratio lets the whole picture fit in proportion: 1240 x 1240 on 2480 x 3507
        // doubles to 2480 x 2480, and centring puts y at 513.
        const float sc = std::min(static_cast<float>(W) / w, static_cast<float>(H) / h);
        const int tw = static_cast<int>(w * sc), th = static_cast<int>(h * sc);
        l.dest = cv::Rect(AlignOffset(W, tw, s.nHAlign), AlignOffset(H, th, s.nVAlign), tw, th);
        l.source = cv::Rect(0, 0, w, h);
    } else {
        l.dest = cv::Rect(0, 0, W, H);
        l.source = cv::Rect(0, 0, w, h);
    }
    return l;
}

void PrintProcess(const PrintJob& job, PrintShared& shared, IPrintSystem& system) {
    for (int copy = 1; copy <= job.copies; ++copy) {
        if (shared.stop.load()) return;
        PrintDevMode defaults;
        // Only tests that the printer is known; the mode applied is built below.
        if (!system.GetDefaults(job.printer, &defaults)) return;
        std::unique_ptr<IPrintDevice> dev = system.CreateDevice();
        uint32_t lastError = 0;
        if (!dev || !dev->Open(job.printer, &lastError)) {
            if (lastError == 5) {
                if (job.onDriverError) job.onDriverError();
                return;
            }
            // The document cannot start without a device; the run ends.
            shared.docStarted = 0;
            return;
        }
        bool endRun = false;
        try {
            const PrintDevMode mode = BuildPrintDevMode(job.setup, job.pictureDpi);
            const bool applied = dev->ApplyDevMode(mode);
            const PrintDeviceCaps caps = dev->Caps();
            // Taken from the device's whole pixels, so 2480 px over 210 mm give about 299.96 dpi.
            // A zero size yields 0, which keeps StartDoc from being called.
            const float dpiX =
                caps.horzSizeMm > 0 ? static_cast<float>(static_cast<float>(caps.horzRes) / caps.horzSizeMm * 25.4) : 0;
            const float dpiY =
                caps.vertSizeMm > 0 ? static_cast<float>(static_cast<float>(caps.vertRes) / caps.vertSizeMm * 25.4) : 0;
            const int pages = job.paths.empty() ? 1 : static_cast<int>(job.paths.size());
            char docName[32];
            std::snprintf(docName, sizeof docName, "PrintDoc%d", copy);
            shared.docStarted = (applied && dpiX > 0 && dpiY > 0 && dev->StartDoc(docName) > 0) ? 1 : 0;
            // A stop between pages leaves this loop but still reaches EndDoc with the pages drawn
            // so far.
            for (int page = 1; page <= pages && shared.docStarted.load() == 1 && !shared.stop.load(); ++page) {
                const std::string& path = job.paths.empty() ? job.currentPath : job.paths[page - 1];
                try {
                    if (!IsJPGFile(path)) {
                        g_LogWriter.Error("[%s--%d]File [%s] is not JPG File", "CDUIPrintingDialog::PrintProcess",
                                          __LINE__, path.c_str());
                        // The file gets no page, though the progress numbers still count it.
                        continue;
                    }
                } catch (...) {
                    g_LogWriter.Error("[%s--%d]Catch unknow error last error code is %s",
                                      "CDUIPrintingDialog::PrintProcess", __LINE__, std::to_string(errno).c_str());
                    continue;
                }
                if (job.onProgress)
                    job.onProgress(ProgressText(job.progress1Lead, copy, job.copies),
                                   ProgressText(job.progress2Lead, page, pages));
                if (job.pageDelayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(job.pageDelayMs));
                dev->StartPage();
                int r = kDefaultJpegDpi;
                GetMyExifInfo(path, &r);
                cv::Mat picture = yp::base::ReadPictureUpright(path, cv::IMREAD_COLOR);
                if (picture.empty()) {
                    dev->EndPage();  // stays blank
                    continue;
                }
                const PrintPageLayout l =
                    LayoutPrintPage(caps.horzRes, caps.vertRes, dpiX, dpiY, picture.cols, picture.rows, r, job.setup);
                // cv::resize throws on an empty target size, which would end the run; this test
                // leaves the page blank instead.
                if (l.dest.width > 0 && l.dest.height > 0) {
                    if (l.resample) {
                        cv::Mat resized;
                        // Float rounding could carry the source past the picture's edge; the
                        // intersection keeps the crop inside, as cv::Mat demands.
                        cv::resize(picture(l.source & cv::Rect(0, 0, picture.cols, picture.rows)), resized,
                                   l.dest.size(), 0, 0, cv::INTER_AREA);
                        dev->DrawImage(resized, l.dest);
                    } else {
                        dev->DrawImage(picture, l.dest);
                    }
                }
                dev->EndPage();
            }
        } catch (const std::exception&) {
            // OpenCV errors derive from std::exception and land here, so one failed page also
            // cancels the remaining copies.
            endRun = true;  // the document begun is ended below
        }
        dev->EndDoc();
        if (!dev->Close() || endRun) return;
    }
}

// The early returns in PrintProcess come back here, so they clear running too. The references must
// stay valid for the whole run.
void PrintThread(const PrintJob& job, PrintShared& shared, IPrintSystem& system) {
    PrintProcess(job, shared, system);
    shared.running = 0;
}
