// The output windows on 8-MP pictures: the PNG and BMP batches against
// decoding and encoding the same files with OpenCV; the quick PDF window
// opened on 1,000 checked pictures and one step against decoding the
// picture shown; the page-order window with 1,000 entries painted and one
// entry moved. Prints each figure beside its bound; exits non-zero when a
// result is wrong or a bound is missed. YP_BENCH_FILES (default 100) and
// YP_BENCH_SIDE (default 3264) size the batches.
#include "batch/BatchWindowTestSupport.h"
#include "canvas/CanvasBenchSupport.h"
#include "canvas/ImageControlEx2.h"
#include "canvas/MyDuiListviewUI.h"
#include "output/windows/PdfListWindow.h"
#include "output/windows/PictureExportWindow.h"
#include "output/windows/QuickPdfWindow.h"

#include <opencv2/imgcodecs.hpp>

#include <cstdlib>
#include <thread>

namespace {

using canvas_bench::Check;
using canvas_bench::Clock;
using canvas_bench::Ms;
namespace fs = std::filesystem;

int EnvInt(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

void Report(const char* what, double value, double floor, double bound) {
    const double ratio = floor > 0 ? value / floor : 0;
    std::printf("%-52s %9.1f ms / %9.1f ms = %5.2f (at most %.2f)\n", what, value, floor, ratio, bound);
    Check(ratio <= bound, what);
}

void ReportMs(const char* what, double value, double bound) {
    std::printf("%-52s %9.1f ms (at most %.0f ms)\n", what, value, bound);
    Check(value <= bound, what);
}

// Runs window modally; drive gets its handle once it is up.
UINT RunModal(CWindowWnd& window, const std::function<void(HWND)>& drive) {
    DuiTest::Later([&] {
        HWND h = nullptr;
        DuiTest::PumpUntil([&] { return (h = window.GetHWND()) != nullptr && IsWindowVisible(h); }, 20000);
        DuiTest::Render(h);
        drive(h);
    });
    return OpenBatchWindow(window, nullptr, "bench");
}

// The batch of one export window: from the start click to the close.
double TimeExport(CPictureExportWindow& window, const fs::path& out, std::size_t files) {
    fs::remove_all(out);
    fs::create_directories(out);
    Clock::time_point t0;
    const UINT code = RunModal(window, [&](HWND h) {
        DuiTest::AnswerNextDialog(std::vector<std::string>{out.string()});
        t0 = Clock::now();
        DuiTest::Click(h, "ButtonOK");
    });
    const double ms = Ms(t0, Clock::now());
    Check(code == 1, "export closed with 1");
    Check(window.GetNotExported().empty(), "every file exported");
    std::size_t written = 0;
    for (const std::string& t : window.GetTargets()) written += fs::exists(t) ? 1 : 0;
    Check(written == files, "every target written");
    return ms;
}

}  // namespace

int main() {
    const int count = EnvInt("YP_BENCH_FILES", 100);
    const int side = EnvInt("YP_BENCH_SIDE", 3264);
    const fs::path dir = fs::temp_directory_path() / ("yp-output-windows-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir / "in");
    std::printf("%d pictures of %d x %d, %u cores\n", count, side, side * 3 / 4, std::thread::hardware_concurrency());
    DuiTest::EnsureApplication();
    WorkingFolders.m_strProgramDir = yp::testing::BinDir().string() + "/";
    WorkingFolders.m_strTempDir = (dir / "temp").string() + "/";
    fs::create_directories(WorkingFolders.m_strTempDir);
    ui_test::Language zho("zho");

    std::vector<std::string> pictures;
    {
        std::vector<unsigned char> bytes;
        cv::imencode(".jpg", batch_test::Page(side, side * 3 / 4), bytes, {cv::IMWRITE_JPEG_QUALITY, 90});
        for (int i = 0; i < count; ++i) {
            const std::string path = (dir / "in" / ("page" + std::to_string(i) + ".jpg")).string();
            Check(WriteJpegAtomically(path, bytes, 300), "picture written");
            pictures.push_back(path);
        }
    }
    batch_test::FakeHost host;
    for (int i = 0; i < count; ++i) host.checked.push_back({pictures[static_cast<std::size_t>(i)], i});
    g_vecFileList.assign(pictures.size(), ImageUnitCells{});

    // PNG and BMP batches against OpenCV's decode and encode of the same files.
    for (const auto& [ext, level] : {std::pair<const char*, int>{".png", 9}, {".bmp", 0}}) {
        const fs::path floorDir = dir / (std::string("floor") + ext);
        fs::create_directories(floorDir);
        const auto f0 = Clock::now();
        for (std::size_t i = 0; i < pictures.size(); ++i) {
            const cv::Mat m = cv::imread(pictures[i], cv::IMREAD_COLOR);
            std::vector<int> params;
            if (level) params = {cv::IMWRITE_PNG_COMPRESSION, level, cv::IMWRITE_PNG_STRATEGY, 0};
            Check(!m.empty() && cv::imwrite((floorDir / ("p" + std::to_string(i) + ext)).string(), m, params),
                  "floor conversion");
        }
        const double floor = Ms(f0, Clock::now());
        // The same written whole and synced, as the window leaves its files.
        const auto w0 = Clock::now();
        for (std::size_t i = 0; i < pictures.size(); ++i) {
            std::string why;
            Check(ExportPicture(pictures[i], (floorDir / ("w" + std::to_string(i) + ext)).string(), level, &why),
                  "synced conversion " + why);
        }
        const double synced = Ms(w0, Clock::now());
        std::printf("%-52s %9.1f ms\n", ext[1] == 'p' ? "PNG one at a time, written whole and synced" : "BMP one at a time, written whole and synced", synced);
        double batch = 0;
        if (std::string(ext) == ".png") {
            CPNGWindow window("PNGDialog.xml", &host);
            batch = TimeExport(window, dir / "png", pictures.size());
            Report("PNG batch / OpenCV decode + encode", batch, floor, 1.2);
        } else {
            CBMPWindow window("BMPDialog.xml", &host);
            batch = TimeExport(window, dir / "bmp", pictures.size());
            Report("BMP batch / OpenCV decode + encode", batch, floor, 1.2);
        }
    }

    // The quick PDF window on 1,000 checked pictures decodes only the one on show.
    {
        batch_test::FakeHost many;
        for (int i = 0; i < 1000; ++i) many.checked.push_back({pictures[static_cast<std::size_t>(i) % pictures.size()], i});
        std::vector<double> decodes;
        for (int r = 0; r < 5; ++r) {
            const auto d0 = Clock::now();
            const cv::Mat decoded = cv::imread(pictures[0], cv::IMREAD_COLOR);
            decodes.push_back(Ms(d0, Clock::now()));
            Check(!decoded.empty(), "decode");
        }
        const double decode = canvas_bench::Median(decodes);
        CQuickPdfWindow window("QuickPDFDialog.xml", &many);
        const auto t0 = Clock::now();
        window.Create(nullptr, "bench", kBatchWindowStyle, WS_EX_WINDOWEDGE);
        DuiTest::Render(window.GetHWND());
        const double open = Ms(t0, Clock::now());
        Check(window.GetPreview() && window.GetPreview()->GetImageWidth() > 0, "preview shown");
        Report("quick PDF on 1000 pictures: open / one decode", open, decode, 1.3 + 150.0 / std::max(decode, 1.0));
        const auto s0 = Clock::now();
        DuiTest::Click(window.GetHWND(), "Format_Nextview");
        DuiTest::Render(window.GetHWND());
        const double step = Ms(s0, Clock::now());
        Check(window.GetIndex() == 1, "next picture");
        Report("quick PDF: next picture / one decode", step, decode, 1.3);
        ::DestroyWindow(window.GetHWND());
    }

    // The page-order window: 1,000 entries painted (thumbnails pending), one moved.
    {
        std::vector<std::string> pages;
        for (int i = 0; i < 1000; ++i) pages.push_back(pictures[static_cast<std::size_t>(i) % pictures.size()]);
        CPdfListWindow window;
        window.SetFiles(pages);
        double open = 0;
        double move = 0;
        const auto t0 = Clock::now();
        RunModal(window, [&](HWND h) {
            DuiTest::PumpUntil(
                [&] {
                    CMyDuiListviewUI* list = window.GetList();
                    return list && list->GetCount() == 1000 &&
                           CMyDuiListviewUI::FindByName(list->GetNode(999), "TreeNode_Up") != nullptr;
                },
                20000);
            DuiTest::Render(h);
            open = Ms(t0, Clock::now());
            CMyDuiListviewUI* list = window.GetList();
            static_cast<CListUI*>(list)->SelectItem(500, true);
            DuiTest::Render(h);
            auto* up = static_cast<CButtonUI*>(CMyDuiListviewUI::FindByName(list->GetNode(500), "TreeNode_Up"));
            const auto m0 = Clock::now();
            if (up) up->Activate();
            DuiTest::Render(h);
            move = Ms(m0, Clock::now());
            Check(list->GetCurSel() == 499, "entry moved up");
            DuiTest::Click(h, "closebtn");
        });
        ReportMs("page order with 1000 entries: open and paint", open, 500);
        ReportMs("page order: one entry moved and painted", move, 50);
    }
    fs::remove_all(dir);
    return canvas_bench::g_failures == 0 ? 0 : 1;
}
