// The main window's speed figures, each beside its goal in one run: the
// window built and painted, a repaint with a picture, an import of 1,000
// JPEGs of 3 MB (against copying them, the cost of a late row against an
// early one, the longest time the user-interface thread was busy), the
// thumbnails after a jump through the list, and a wheel step over an 8 MP
// picture. Every timed step is checked; a failure ends the program with 1.
//
// Runs offscreen on a screen of its own size (QT_QPA_PLATFORM is set here).
#include "canvas/MyDuiListviewUI.h"
#include "core/ConctrlIni.h"
#include "core/FileListAccess.h"
#include "core/LanguageXml.h"
#include "core/PictureConvert.h"
#include "core/PublicData.h"
#include "core/startup/StartupWindows.h"
#include "core/ui/ShellThumbnail.h"
#include "main_window/MainMessages.h"
#include "main_window/MainWindow.h"
#include "main_window/MainWindowBenchSupport.h"
#include "platform/dui/UITesting.h"

#include <QImage>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

int g_failures = 0;

void Report(const char* what, double value, const char* unit, double goal) {
    const bool met = value <= goal;
    std::printf("  %-58s %9.2f %-2s (goal <= %.2f %s) %s\n", what, value, unit, goal, unit, met ? "met" : "MISSED");
}

void Fail(const std::string& what) {
    std::fprintf(stderr, "FAILED: %s\n", what.c_str());
    ++g_failures;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// A window that times every row it builds and every message it handles.
class TimedMainWindow : public MainWindow {
public:
    std::vector<double> rowMs;
    double longestMessageMs = 0;
    UINT longestMessage = 0;
    bool timing = false;

    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override {
        if (uMsg != WM_FILE_NODE_READY) return MainWindow::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
        const auto t0 = Clock::now();
        const LRESULT r = MainWindow::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
        rowMs.push_back(Ms(t0, Clock::now()));
        return r;
    }
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override {
        const auto t0 = Clock::now();
        const LRESULT r = MainWindow::HandleMessage(uMsg, wParam, lParam);
        const double ms = Ms(t0, Clock::now());
        if (timing && ms > 16 && std::getenv("YP_BENCH_VERBOSE"))
            std::printf("    message %u took %.1f ms\n", uMsg, ms);
        if (timing && ms > longestMessageMs) {
            longestMessageMs = ms;
            longestMessage = uMsg;
        }
        return r;
    }
};

using Setup = main_window_bench::BenchFolders;
using main_window_bench::ClearList;
using main_window_bench::Import;

// A page: paper with lines of "text" (dark strokes), as a camera takes it.
std::string WritePage(const fs::path& path, int w, int h, int quality) {
    cv::Mat page(h, w, CV_8UC3, cv::Scalar(236, 240, 242));
    std::mt19937 random(7);
    for (int y = h / 12; y < h - h / 12; y += h / 40) {
        for (int x = w / 10; x < w - w / 10;) {
            const int word = 20 + static_cast<int>(random() % (w / 12));
            cv::rectangle(page, cv::Rect(x, y, std::min(word, w - w / 10 - x), h / 80), cv::Scalar(40, 40, 45),
                          cv::FILLED);
            x += word + w / 80;
        }
    }
    cv::imwrite(path.string(), page, {cv::IMWRITE_JPEG_QUALITY, quality});
    return path.string();
}

// A picture full of detail, so that its file has the size of a large scan.
std::string WriteDetailed(const fs::path& path, int w, int h, int quality) {
    cv::Mat picture(h, w, CV_8UC3);
    cv::randu(picture, cv::Scalar::all(0), cv::Scalar::all(255));
    cv::imwrite(path.string(), picture, {cv::IMWRITE_JPEG_QUALITY, quality});
    return path.string();
}

std::unique_ptr<TimedMainWindow> OpenWindow() {
    auto w = main_window_bench::OpenWindow<TimedMainWindow>();
    if (!w->GetFileList()) Fail("the window has no file list");
    return w;
}

void BenchWindowAndRepaint(Setup& setup) {
    std::vector<double> open;
    for (int i = 0; i < 5; ++i) {
        const auto t0 = Clock::now();
        auto w = OpenWindow();
        QImage image = DuiTest::Render(w->GetHWND());
        open.push_back(Ms(t0, Clock::now()));
        if (image.isNull()) Fail("the window did not paint");
    }
    Report("window built and painted", Median(open), "ms", 100);

    ClearList();
    auto w = OpenWindow();
    const std::string page = WritePage(setup.root / "page8mp.jpg", 3264, 2448, 90);
    if (!Import(*w, {page}, 20000)) return Fail("the 8 MP picture was not imported");
    std::vector<double> repaint;
    for (int i = 0; i < 20; ++i) {
        const auto t0 = Clock::now();
        QImage image = DuiTest::Render(w->GetHWND());
        repaint.push_back(Ms(t0, Clock::now()));
        if (image.isNull()) Fail("the window did not repaint");
    }
    Report("repaint with a picture", Median(repaint), "ms", 16);

    RECT panel;
    const CImageSize ps = w->GetImagePanelRect(&panel);
    std::vector<double> wheel;
    const POINT centre{(panel.left + panel.right) / 2, (panel.top + panel.bottom) / 2};
    for (int i = 0; i < 10; ++i) {
        const auto t0 = Clock::now();
        if (i % 2)
            w->ZoomOut(centre);
        else
            w->ZoomIn(centre);
        QImage image = DuiTest::Render(w->GetHWND());
        wheel.push_back(Ms(t0, Clock::now()));
        if (image.isNull()) Fail("the zoomed window did not repaint");
    }
    char what[96];
    std::snprintf(what, sizeof(what), "wheel step over 8 MP in a %d x %d panel", ps.Width(), ps.Height());
    Report(what, Median(wheel), "ms", 16);
}

// One thumbnail of an 8 MP picture against decoding the picture.
void BenchThumbnail(Setup& setup) {
    const std::string page = WritePage(setup.root / "thumb8mp.jpg", 3264, 2448, 90);
    std::vector<double> decode, thumb;
    for (int i = 0; i < 5; ++i) {
        const auto d0 = Clock::now();
        const cv::Mat full = cv::imread(page, cv::IMREAD_COLOR | cv::IMREAD_IGNORE_ORIENTATION);
        decode.push_back(Ms(d0, Clock::now()));
        if (full.empty()) return Fail("the 8 MP picture did not decode");
        const std::string out = (setup.root / ("thumb" + std::to_string(i) + ".jpg")).string();
        const auto t0 = Clock::now();
        const ThumbnailSize size = MakeThumbnailFile(page, out);
        thumb.push_back(Ms(t0, Clock::now()));
        if (size.cx <= 0 || size.cx > 110 || size.cy > 110 || (size.cx == 50 && size.cy == 50))
            return Fail("the thumbnail was not made");
    }
    std::printf("  (full decode %.1f ms, thumbnail %.1f ms)\n", Median(decode), Median(thumb));
    Report("thumbnail of an 8 MP JPEG against its full decode", Median(thumb) / Median(decode), "x", 0.3);
}

void BenchImport(Setup& setup) {
    constexpr int kFiles = 1000;
    const fs::path sources = setup.root / "sources";
    const fs::path copies = setup.root / "copies";
    fs::create_directories(sources);
    fs::create_directories(copies);
    const std::string first = WriteDetailed(sources / "IMG_0001.jpg", 1600, 1200, 97);
    std::printf("  (1,000 JPEGs of %.1f MB)\n", fs::file_size(first) / 1e6);
    const std::vector<std::string> files = main_window_bench::CameraCopies(first, kFiles);
    // The floor: copying the same files once, cold for both as far as the
    // page cache goes (both read files written just now).
    // Dirty pages of earlier writes are flushed first, so that neither run
    // pays for the other's write-back.
    auto copyAll = [&] {
        ::sync();
        const auto c0 = Clock::now();
        for (const std::string& f : files) fs::copy_file(f, copies / fs::path(f).filename());
        const double ms = Ms(c0, Clock::now());
        fs::remove_all(copies);
        fs::create_directories(copies);
        return ms;
    };
    copyAll();
    double copyMs = copyAll();

    ClearList();
    auto w = OpenWindow();
    std::vector<double> gaps;
    // A heartbeat on the user-interface thread: the longest gap between two
    // beats is the longest time the thread was busy.
    bool beating = true;
    Clock::time_point last = Clock::now();
    double longestGap = 0;
    int beats = 0;
    std::function<void()> beat = [&] {
        const auto now = Clock::now();
        longestGap = std::max(longestGap, Ms(last, now));
        last = now;
        ++beats;
        if (beating) DuiTest::Later(beat, 1);
    };
    ::sync();
    const auto t0 = Clock::now();
    DuiTest::AnswerNextDialog(files);
    if (!DuiTest::Click(w->GetHWND(), "AddFile")) return Fail("the import did not start");
    // From here on the import runs (the picker has closed).
    w->timing = true;
    last = Clock::now();
    DuiTest::Later(beat, 1);
    // The copy ends when the rows are requested (the loader's records are in).
    const bool copied = DuiTest::PumpUntil([&] { return FileListSize() == static_cast<std::size_t>(kFiles); }, 120000);
    const double loaderMs = Ms(t0, Clock::now());
    const bool listed = DuiTest::PumpUntil(
        [&] { return w->GetProcessingPopup() == nullptr && w->GetFileList()->GetCount() == kFiles; }, 120000);
    // The first picture is decoded aside: until it is in and painted.
    const bool shown = DuiTest::PumpUntil([&] { return !w->GetImageView()->IsImagePending(); }, 20000);
    // Two more beats, so that the message that finished the list (or took
    // the picture in) and the paint after it count too.
    const int beatsSoFar = beats;
    DuiTest::PumpUntil([&] { return beats > beatsSoFar + 1; }, 5000);
    beating = false;
    w->timing = false;
    std::printf("  (the whole import took %.0f ms)\n", Ms(t0, Clock::now()));
    if (!copied || !listed) return Fail("the import of 1,000 files did not finish");
    if (!shown || w->GetImageView()->GetImageWidth() != 1600) return Fail("the first picture was not shown");
    copyMs = (copyMs + copyAll()) / 2;
    std::printf("  (loader %.0f ms, copying %.0f ms)\n", loaderMs, copyMs);
    Report("import copy against copying the files", loaderMs / copyMs, "x", 1.3);
    if (w->rowMs.size() < static_cast<std::size_t>(kFiles)) return Fail("rows were lost");
    // Rows around 10 and around 1,000 (medians of a few, against noise).
    const double early = Median(std::vector<double>(w->rowMs.begin() + 5, w->rowMs.begin() + 16));
    const double late = Median(std::vector<double>(w->rowMs.end() - 11, w->rowMs.end()));
    std::printf("  (row 10: %.3f ms, row 1,000: %.3f ms on the user-interface thread)\n", early, late);
    Report("row 1,000 against row 10", late / std::max(early, 1e-3), "x", 2.0);
    Report("longest busy stretch of the user-interface thread", longestGap, "ms", 16);
    std::printf("  (longest message: %u, %.1f ms)\n", w->longestMessage, w->longestMessageMs);

    // Thumbnails: a jump to row 500 in the thumbnail view.
    if (!DuiTest::Click(w->GetHWND(), "Thumbnail")) return Fail("no thumbnail view");
    CMyDuiListviewUI* list = w->GetFileList();
    DuiTest::Pump(200);
    const auto j0 = Clock::now();
    const SIZE range = list->GetScrollRange();
    list->SetScrollPos(SIZE{0, static_cast<LONG>(range.cy * 500 / kFiles)});
    list->CheckScrollThumbnails(1);
    const RECT view = list->GetPos();
    auto allShown = [&] {
        for (int i = 0; i < list->GetCount(); ++i) {
            CTreeNodeUI* node = list->GetNode(i);
            if (!node || !node->IsVisible()) continue;
            const RECT& r = node->GetPos();
            if (r.bottom <= view.top || r.top >= view.bottom) continue;
            CControlUI* thumb = list->GetThumbImage(i);
            if (!thumb || !thumb->GetBkImage()[0]) return false;
        }
        return true;
    };
    if (!DuiTest::PumpUntil(allShown, 10000)) return Fail("the visible thumbnails did not all show");
    Report("visible thumbnails after a jump to row 500 of 1,000", Ms(j0, Clock::now()), "ms", 300);
}

}  // namespace

int main() {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    main_window_bench::BenchScreen screen("main_window_bench");
    DuiTest::EnsureApplication();
    {
        Setup setup("main_window_bench");
        std::printf("Main window (goal in brackets)\n");
        BenchWindowAndRepaint(setup);
        BenchThumbnail(setup);
        BenchImport(setup);
    }
    return g_failures ? 1 : 0;
}
