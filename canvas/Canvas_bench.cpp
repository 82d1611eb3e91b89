// Speed figures of the file list and the image view, each beside its goal in
// one run: one thumbnail of an 8 MP JPEG against its full decode, the
// visible thumbnails after a jump to row 500 of 1,000, and a wheel step over
// an 8 MP picture in a 1600 x 900 panel. Every timed step is checked; a
// failed step ends the program with 1 (a missed goal is printed as such).
#include "canvas/CanvasBenchSupport.h"
#include "canvas/ImageControlEx.h"
#include "canvas/MyDuiListviewUI.h"
#include "canvas/ThumbnailWorkers.h"
#include "core/PublicData.h"
#include "core/ui/ShellThumbnail.h"
#include "platform/dui/UITesting.h"
#include "platform/dui/UIlib.h"

#include <QImage>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace canvas_bench;

// Missed goals are counted apart from g_failures, because a missed goal is only printed and does
// not change the exit code.
int g_missed = 0;

// A value equal to its goal still counts as met. The unit is used for both the value and the goal,
// so callers pass both in the same unit.
void Report(const char* what, double value, const char* unit, double goal) {
    const bool met = value <= goal;
    if (!met) ++g_missed;
    std::printf("  %-56s %9.2f %-2s (goal <= %.2f %s) %s\n", what, value, unit, goal, unit, met ? "met" : "MISSED");
}

// An 8 MP photograph-like JPEG of about 3 MB: shading, shapes and sensor
// noise.
std::string MakePhoto(const fs::path& dir, const std::string& name, int seed) {
    const std::string path = (dir / name).string();
    Check(WritePhoto(path, 3264, 2448, seed), "photograph " + name + " written");
    return path;
}

// Takes the window's layout as markup text in the constructor and hands it out through
// GetSkinFile, so each benchmark can describe its window in one line.
class BenchWindow : public WindowImplBase {
public:
    explicit BenchWindow(std::string skin) : m_skin(std::move(skin)) {}
    CControlUI* Ctl(LPCTSTR name) { return m_PaintManager.FindControl(name); }

protected:
    LPCTSTR GetWindowClassName() const override { return "CanvasBench"; }
    CDuiString GetSkinFile() override { return m_skin; }
    CDuiString GetSkinFolder() override { return ""; }

private:
    std::string m_skin;
};

// Stands in for the application's side of the image view with a fixed 1600 x 900 panel. The size
// is returned even when the caller passes no rectangle to fill.
struct PanelHost : ImageViewHost {
    CImageSize GetImagePanelRect(RECT* rc) override {
        if (rc) *rc = panel;
        return CImageSize(panel.right - panel.left, panel.bottom - panel.top);
    }
    RECT panel{0, 0, 1600, 900};
};

// Decode and thumbnail alternate within each of the seven rounds, so a change in the machine's
// load touches both series. The result is the ratio of the medians: 12 ms against 60 ms would give
// 0.2 and meet the goal of 0.3.
void ThumbnailAgainstDecode(const std::string& photo, const fs::path& work) {
    std::vector<double> decode, thumb;
    for (int i = 0; i < 7; ++i) {
        const auto t0 = Clock::now();
        const cv::Mat full = cv::imread(photo, cv::IMREAD_COLOR);
        const auto t1 = Clock::now();
        if (!Check(full.cols == 3264 && full.rows == 2448, "full decode")) return;
        decode.push_back(Ms(t0, t1));
        // Each round writes to a new name, so the existence check below cannot be satisfied by the
        // file of an earlier round.
        const std::string out = (work / ("thumb" + std::to_string(i) + ".jpg")).string();
        const auto t2 = Clock::now();
        const ThumbnailSize size = MakeThumbnailFile(photo, out);
        const auto t3 = Clock::now();
        if (!Check(fs::exists(out) && size.cx > 50 && size.cx <= 110 && size.cy <= 110, "thumbnail file")) return;
        thumb.push_back(Ms(t2, t3));
    }
    std::printf("  full decode of 8 MP: %.1f ms, thumbnail: %.1f ms\n", Median(decode), Median(thumb));
    Report("one thumbnail of an 8 MP JPEG / its full decode", Median(thumb) / Median(decode), "x", 0.3);
}

void JumpToRow500(const std::vector<std::string>& photos, const fs::path& work) {
    std::vector<std::string> files;
    for (int i = 0; i < 1000; ++i) {
        // Starting at 10000 keeps the numbers equally long, so sorting by name gives the same
        // order as sorting by number. The 1,000 names are links to the few real photographs, which
        // are reused in turn.
        const fs::path link = work / ("IMG_" + std::to_string(10000 + i) + ".jpg");
        fs::create_symlink(photos[i % photos.size()], link);
        files.push_back(link.string());
    }
    BenchWindow window(R"(<Window size="340,900"><VerticalLayout name="root"/></Window>)");
    HWND hwnd = window.Create(nullptr, "bench", WS_POPUP | WS_VISIBLE, 0);
    DuiTest::Pump(50);
    auto* list = new CMyDuiListviewUI;
    list->SetName("pic_list");
    list->EnableScrollBar(true, false);
    list->GetHeader()->SetVisible(false);
    static_cast<CContainerUI*>(window.Ctl("root"))->Add(list);
    list->LoadFileList(FileListLoadRequest{1, 0, files});
    // The first rows' thumbnails are made; then the jump.
    DuiTest::PumpUntil([&] { return ThumbnailWorkers::Instance().WaitIdle(1); }, 60000);
    // The workers are idle by now unless the wait ran out; the short pump lets pending window
    // messages run before the timing starts.
    DuiTest::Pump(20);
    if (!Check(list->GetCount() == 1000, "1,000 rows")) return;

    // Rows that overlap the list's area by at least one pixel count as visible, including those
    // cut off at the top or bottom. Rows without height are left out.
    auto visibleRows = [&] {
        std::vector<int> rows;
        const RECT view = list->GetPos();
        for (int i = 0; i < list->GetCount(); ++i) {
            const RECT r = list->GetNode(i)->GetPos();
            if (r.bottom > view.top && r.top < view.bottom && r.bottom > r.top) rows.push_back(i);
        }
        return rows;
    };
    // The clock starts before the scroll, so the figure covers the jump, the thumbnail requests,
    // the workers' time and the repaints while waiting.
    const auto t0 = Clock::now();
    list->SetScrollPos(SIZE{0, list->GetScrollRange().cy / 2});
    list->CheckScrollThumbnails(1);
    const bool shown = DuiTest::PumpUntil(
        [&] {
            DuiTest::Render(hwnd);
            const std::vector<int> rows = visibleRows();
            // Rows below 450 mean that the layout has not followed the jump yet. Without this test
            // the thumbnails already made for the first rows could end the wait at once. The
            // margin below 500 allows for where half the scroll range really lands.
            if (rows.empty() || rows.front() < 450) return false;
            for (int row : rows) {
                // A row counts as done once its image control exists and has a picture name set;
                // one unfinished row keeps the wait going.
                CControlUI* image = list->GetThumbImage(row);
                if (!image || std::string(image->GetBkImage()).empty()) return false;
            }
            return true;
        },
        10000);
    const auto t1 = Clock::now();
    if (Check(shown, "every visible thumbnail after the jump")) {
        const std::vector<int> rows = visibleRows();
        std::printf("  rows %d to %d shown, %d workers\n", rows.front(), rows.back(),
                    ThumbnailWorkers::Instance().Threads());
        Report("all visible thumbnails after a jump to row 500 of 1,000", Ms(t0, t1), "ms", 300);
    }
    DestroyWindow(hwnd);
    // Lets the workers finish with the links and the thumbnail folder before main deletes the work
    // folder.
    ThumbnailWorkers::Instance().WaitIdle(30000);
}

void WheelStep(const std::string& photo) {
    BenchWindow window(R"(<Window size="1600,900"><Container name="imgpanel" bkcolor="#FFF5F6F7"/></Window>)");
    HWND hwnd = window.Create(nullptr, "bench", WS_POPUP | WS_VISIBLE, 0);
    DuiTest::Pump(50);
    PanelHost host;
    auto* view = new ImageControlEx(&host);
    // A floating control keeps the rectangle it is given instead of being laid out by its
    // container, which the SetPos below and the zooming rely on.
    view->SetFloat(true);
    static_cast<CContainerUI*>(window.Ctl("imgpanel"))->Add(view);
    if (!Check(view->SetImageFile(photo) == 3, "the 8 MP picture loads")) return;
    // Fitted to the panel's height, centred.
    view->SetPos(RECT{200, 0, 1400, 900});
    DuiTest::Render(hwnd);
    std::vector<double> steps;
    for (int i = 0; i < 12; ++i) {
        const RECT before = view->GetPos();
        const auto t0 = Clock::now();
        // Eight steps in, then four out, about a point off the panel's centre. The render belongs
        // to the timed step because the user waits for the repaint, not just for the new position.
        view->ZoomAtPoint(i < 8 ? 1.1f : 0.9f, POINT{900, 500});
        const QImage shot = DuiTest::Render(hwnd);
        const auto t1 = Clock::now();
        if (!Check(!(view->GetPos() == before) && shot.width() == 1600, "a wheel step moves and repaints the view"))
            return;
        steps.push_back(Ms(t0, t1));
    }
    std::printf("  wheel steps: median %.2f ms, longest %.2f ms\n", Median(steps),
                *std::max_element(steps.begin(), steps.end()));
    // The goal is held against the longest step, not the median, so a single slow repaint among
    // fast ones is enough to miss it.
    Report("a wheel step over an 8 MP picture in 1600 x 900 (longest)", *std::max_element(steps.begin(), steps.end()),
           "ms", 16);
    DestroyWindow(hwnd);
}

}  // namespace

int main() {
    // Must come before the application is created, since Qt picks its platform plugin then. The
    // final 0 keeps a value already set in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    DuiTest::EnsureApplication();
    const fs::path work = fs::temp_directory_path() / ("canvas_bench_" + std::to_string(::getpid()));
    fs::create_directories(work / "thumbnail");
    // Sends the thumbnails into the work folder, which is removed at the end. It has to be set
    // before the list starts loading.
    WorkingFolders.m_strThumbnailDir = (work / "thumbnail").string();
    std::printf("Canvas figures\n");
    std::vector<std::string> photos;
    for (int i = 0; i < 8; ++i) photos.push_back(MakePhoto(work, "photo" + std::to_string(i) + ".jpg", i));
    ThumbnailAgainstDecode(photos[0], work);
    JumpToRow500(photos, work);
    WheelStep(photos[1]);
    // With an error code, remove_all reports a failure instead of throwing, so a leftover folder
    // cannot change the result of the run.
    std::error_code ec;
    fs::remove_all(work, ec);
    if (g_failures) std::printf("%d steps failed\n", g_failures);
    if (g_missed) std::printf("%d goals missed\n", g_missed);
    if (!g_failures && !g_missed) std::printf("all goals met\n");
    return g_failures == 0 ? 0 : 1;
}
