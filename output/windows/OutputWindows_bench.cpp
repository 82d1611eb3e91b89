// The output windows on 8-MP book pictures: the PNG, BMP and watermark
// batches against decoding and encoding the same files with OpenCV; the
// quick PDF, print and watermark windows opened on 1,000 checked pictures
// and one step against decoding the picture shown; a watermark setting
// repainted; the page-order window with 1,000 entries painted and one entry
// moved; 1,000 numbered copies against cp. Prints each figure beside its
// bound; exits non-zero when a result is wrong or a bound is missed.
// YP_BENCH_FILES (default 24: a level-9 PNG of an 8-MP page takes seconds
// on one core, and the floor and the one-at-a-time run write every file
// once each) and YP_BENCH_SIDE (default 3264) size the
// batches; YP_BENCH_ONLY (say "watermark,rename") picks sections of
// export, quickpdf, print, watermark, wmbatch, settings, pageorder,
// rename.
#include "batch/BatchWindowTestSupport.h"
#include "canvas/CanvasBenchSupport.h"
#include "canvas/ImageControlEx2.h"
#include "canvas/MyDuiListviewUI.h"
#include "core/ConctrlIni.h"
#include "core/FontsEnumerator.h"
#include "core/Globals.h"
#include "output/windows/PdfListWindow.h"
#include "output/windows/PictureExportWindow.h"
#include "output/windows/PrintingDialog.h"
#include "output/windows/QuickPdfWindow.h"
#include "output/windows/RenameWindow.h"
#include "output/windows/WatermarkSetWindow.h"
#include "output/windows/WatermarkWindow.h"
#include "platform/base/FileReplace.h"
#include "platform/book_scene/BookScene.h"

#include <opencv2/imgcodecs.hpp>

#include <cstdlib>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace {

using canvas_bench::Check;
using canvas_bench::Clock;
using canvas_bench::Ms;
using canvas_bench::Wanted;
namespace fs = std::filesystem;

// Unset, zero, negative and non-numeric values all give the fallback, so the counts and sizes read
// with it are at least 1.
int EnvInt(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

// Judges a time relative to a floor measured on the same machine, so the bound holds on fast and
// slow ones alike: 150 ms against a floor of 100 ms is 1.50 and just meets a bound of 1.5. A floor
// of 0 gives the ratio 0 and passes, so the floor must really have been measured.
void Report(const char* what, double value, double floor, double bound) {
    const double ratio = floor > 0 ? value / floor : 0;
    std::printf("%-52s %9.1f ms / %9.1f ms = %5.2f (at most %.2f)\n", what, value, floor, ratio, bound);
    Check(ratio <= bound, what);
}

// For steps without a natural floor: the bound is in plain milliseconds and so depends on the
// machine.
void ReportMs(const char* what, double value, double bound) {
    std::printf("%-52s %9.1f ms (at most %.0f ms)\n", what, value, bound);
    Check(value <= bound, what);
}

// Runs window modally; drive gets its handle once it is up.
UINT RunModal(CWindowWnd& window, const std::function<void(HWND)>& drive) {
    // Queued before the window opens, because OpenBatchWindow blocks in the modal loop. The queued
    // call runs inside that loop, waits for the visible window and paints it once, so that drive
    // starts from a finished window and the first paint is not part of what drive times.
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
    // An emptied folder keeps files of an earlier run from raising the overwrite question or from
    // being counted as written.
    fs::remove_all(out);
    fs::create_directories(out);
    Clock::time_point t0;
    const UINT code = RunModal(window, [&](HWND h) {
        // The answer has to be waiting before the click, since the click opens the folder picker
        // and does not return to this code until the picker is answered.
        DuiTest::AnswerNextDialog(std::vector<std::string>{out.string()});
        t0 = Clock::now();
        DuiTest::Click(h, "ButtonOK");
    });
    // Read after the modal loop has ended, so the time includes the closing of the window as well
    // as the batch.
    const double ms = Ms(t0, Clock::now());
    Check(code == 1, "export closed with 1");
    Check(window.GetNotExported().empty(), "every file exported");
    std::size_t written = 0;
    // Counts the files on disk rather than trusting the window's own report; a target that was
    // skipped without being reported shows up here.
    for (const std::string& t : window.GetTargets()) written += fs::exists(t) ? 1 : 0;
    Check(written == files, "every target written");
    return ms;
}

// Flushes every file to disk: what the windows' flush before each rename
// costs for the same bytes.
double FlushMs(const std::vector<std::string>& paths) {
    // Call it soon after the files are written: what the system has already brought to disk by
    // itself costs nothing here and would make the figure too small.
    const auto t0 = Clock::now();
    for (const std::string& path : paths) {
        // Reading rights are enough, since fsync works on the file and not on what this descriptor
        // wrote.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        Check(fd >= 0 && ::fsync(fd) == 0, "file flushed: " + path);
        if (fd >= 0) ::close(fd);
    }
    return Ms(t0, Clock::now());
}

// The median of five decodes of path.
double DecodeMs(const std::string& path) {
    // The median drops a slow first read and a single disturbed run, which matters because this
    // figure is the floor of several bounds.
    std::vector<double> decodes;
    for (int r = 0; r < 5; ++r) {
        const auto d0 = Clock::now();
        const cv::Mat decoded = cv::imread(path, cv::IMREAD_COLOR);
        decodes.push_back(Ms(d0, Clock::now()));
        // Checked after the clock was read, so the check is not part of the decode time.
        Check(!decoded.empty(), "decode");
    }
    return canvas_bench::Median(decodes);
}

// Opening a window costs its skin too: the bound of an open is the step's
// plus this much.
constexpr double kWindowOpenMs = 150;

// count copies of four book pictures of side x side * 3 / 4 in folder.
std::vector<std::string> MakePictures(const fs::path& folder, int count, int side) {
    fs::create_directories(folder);
    std::vector<std::vector<unsigned char>> scenes;
    // At most four scenes are drawn and encoded; the other files repeat their bytes. With 24
    // files, page0, page4 and page8 are the same picture, while neighbours differ, so a step to
    // the next picture has something new to show.
    for (int i = 0; i < std::min(count, 4); ++i) {
        yp::book_scene::SceneSetup setup;
        setup.size = cv::Size(side, side * 3 / 4);
        // The seeds are fixed at 1 to 4, so each run measures the same pictures.
        setup.seed = static_cast<std::uint64_t>(i + 1);
        setup.masks = false;
        std::vector<unsigned char> bytes;
        cv::imencode(".jpg", yp::book_scene::MakeScene(setup).image, bytes, {cv::IMWRITE_JPEG_QUALITY, 90});
        scenes.push_back(std::move(bytes));
    }
    std::vector<std::string> pictures;
    for (int i = 0; i < count; ++i) {
        const std::string path = (folder / ("page" + std::to_string(i) + ".jpg")).string();
        // count is at least 1 here, so scenes is not empty and the remainder is defined.
        Check(WriteJpegAtomically(path, scenes[static_cast<std::size_t>(i) % scenes.size()], 300), "picture written");
        pictures.push_back(path);
    }
    return pictures;
}

// A host with the pictures checked, repeated up to count.
batch_test::FakeHost HostOf(const std::vector<std::string>& pictures, std::size_t count) {
    // Paths repeat but the index does not: with 24 pictures, entry 24 names picture 0 again and
    // carries index 24. A window thus sees 1,000 separate entries without 1,000 files on disk.
    batch_test::FakeHost host;
    for (std::size_t i = 0; i < count; ++i)
        host.checked.push_back({pictures[i % pictures.size()], static_cast<int>(i)});
    return host;
}

}  // namespace

// Prepares folders, settings, language and pictures, then runs the wanted sections one after
// another. A failed check is counted and the run goes on, so one call reports every section; the
// count decides the exit code. The setup comes first because the windows read the global folders
// and settings, and the sections take their floors from the pictures made here.
int main() {
    const int count = EnvInt("YP_BENCH_FILES", 24);
    const int side = EnvInt("YP_BENCH_SIDE", 3264);
    // The process id in the name keeps two runs at the same time out of each other's files.
    const fs::path dir = fs::temp_directory_path() / ("yp-output-windows-bench-" + std::to_string(::getpid()));
    std::printf("%d book pictures of %d x %d, %u cores\n", count, side, side * 3 / 4,
                std::thread::hardware_concurrency());
    DuiTest::EnsureApplication();
    WorkingFolders.m_strProgramDir = yp::testing::BinDir().string() + "/";
    WorkingFolders.m_strTempDir = (dir / "temp").string() + "/";
    fs::create_directories(WorkingFolders.m_strTempDir);
    WorkingFolders.m_strThumbnailDir = (dir / "thumbnail").string();  // the page order's thumbnails
    fs::create_directories(WorkingFolders.m_strThumbnailDir);
    g_strRoamingAppDataDir = (dir / "data").string();  // logs stay out of the working folder
    g_ConctrlIni.EnsureIniFile((dir / "info").string() + "/", (dir / "info").string() + "/", "config.ini");
    // Lives until main returns, so every section opens its windows in the same language.
    ui_test::Language zho("zho");

    const std::vector<std::string> pictures = MakePictures(dir / "in", count, side);
    batch_test::FakeHost host = HostOf(pictures, pictures.size());
    // The 1,000-picture hosts number their entries 0 to 999; this gives each of those numbers a
    // cell in the global file list.
    g_vecFileList.assign(1000, ImageUnitCells{});
    // Shared floor of the quick PDF, print and watermark windows, which are expected to decode one
    // picture per open or step, however many are checked.
    const double decode = DecodeMs(pictures[0]);
    std::printf("%-52s %9.1f ms\n", "one decode of the 8-MP picture shown", decode);

    // PNG and BMP batches against OpenCV's decode and encode of the same files.
    for (const auto& [ext, level] : {std::pair<const char*, int>{".png", 9}, {".bmp", 0}}) {
        // The test does not depend on the format, so an unwanted section leaves the loop on its
        // first round.
        if (!Wanted("export")) break;
        const bool png = std::string(ext) == ".png";
        const fs::path floorDir = dir / (std::string("floor") + ext);
        fs::create_directories(floorDir);
        std::vector<std::string> floorFiles;
        const auto f0 = Clock::now();
        for (std::size_t i = 0; i < pictures.size(); ++i) {
            const cv::Mat m = cv::imread(pictures[i], cv::IMREAD_COLOR);
            std::vector<int> params;
            // The PNG floor uses the same level 9 that is passed to ExportPicture below; strategy
            // 0 is zlib's default one. For BMP the level is 0, the list stays empty and OpenCV's
            // defaults apply.
            if (level) params = {cv::IMWRITE_PNG_COMPRESSION, level, cv::IMWRITE_PNG_STRATEGY, 0};
            floorFiles.push_back((floorDir / ("p" + std::to_string(i) + ext)).string());
            // The decode is tested first, so an unreadable picture is reported as a failed check
            // and is not handed to imwrite.
            Check(!m.empty() && cv::imwrite(floorFiles.back(), m, params), "floor conversion");
        }
        const double floor = Ms(f0, Clock::now());
        // Measured apart from the floor, because plain imwrite does not flush. The batch is then
        // printed against floor plus flush, but judged against the floor alone, which is the
        // stricter of the two.
        const double flush = FlushMs(floorFiles);
        std::printf("%-52s %9.1f ms\n", png ? "PNG: flushing the floor's files" : "BMP: flushing the floor's files",
                    flush);
        // The same one at a time, written as the window writes each file.
        const auto w0 = Clock::now();
        // Not bounded: set beside the batch figure, it shows how much the batch gains over
        // converting the files one by one.
        for (std::size_t i = 0; i < pictures.size(); ++i) {
            std::string why;
            Check(ExportPicture(pictures[i], (floorDir / ("w" + std::to_string(i) + ext)).string(), level, &why),
                  "conversion " + why);
        }
        const double serial = Ms(w0, Clock::now());
        std::printf("%-52s %9.1f ms\n",
                    png ? "PNG one at a time, as the window writes" : "BMP one at a time, as the window writes",
                    serial);
        std::unique_ptr<CPictureExportWindow> window;
        if (png)
            window = std::make_unique<CPNGWindow>("PNGDialog.xml", &host);
        else
            window = std::make_unique<CBMPWindow>("BMPDialog.xml", &host);
        // The clock starts at the click on the start button, so creating the window and its first
        // paint are left out, unlike in the open times further down.
        const double batch = TimeExport(*window, dir / (png ? "png" : "bmp"), pictures.size());
        std::printf("%-52s %9.1f ms / %9.1f ms = %5.2f\n",
                    png ? "PNG batch / OpenCV decode + encode + flush" : "BMP batch / OpenCV decode + encode + flush",
                    batch, floor + flush, batch / (floor + flush));
        // At most 1.2 times OpenCV's plain loop: a floor of 60,000 ms allows the batch 72,000 ms,
        // its flushes included.
        Report(png ? "PNG batch / OpenCV decode + encode" : "BMP batch / OpenCV decode + encode", batch, floor, 1.2);
        // Cleared before the next format, so the PNG and BMP results are not on disk together.
        fs::remove_all(floorDir);
        fs::remove_all(dir / (png ? "png" : "bmp"));
    }

    // The quick PDF window on 1,000 checked pictures decodes only the one on show.
    if (Wanted("quickpdf")) {
        batch_test::FakeHost many = HostOf(pictures, 1000);
        CQuickPdfWindow window("QuickPDFDialog.xml", &many);
        const auto t0 = Clock::now();
        // Created without a modal loop, so the code here clicks and paints in a straight line and
        // can time each step by itself.
        window.Create(nullptr, "bench", kBatchWindowStyle, WS_EX_WINDOWEDGE);
        DuiTest::Render(window.GetHWND());
        const double open = Ms(t0, Clock::now());
        // The preview has the full width of the picture, so a reduced image cannot pass for the
        // decode being measured.
        Check(window.GetPreview() && window.GetPreview()->GetImageWidth() == side, "preview shown");
        // The added term turns the fixed allowance into a ratio. With a decode of 100 ms the bound
        // is 1.3 + 150 / 100 = 2.8, or 280 ms: 130 for the picture and 150 for the window.
        Report("quick PDF on 1000 pictures: open / one decode", open, decode, 1.3 + kWindowOpenMs / decode);
        std::vector<double> steps;
        // The window opens on index 0, so five clicks lead to indexes 1 to 5.
        for (int i = 1; i <= 5; ++i) {
            const auto s0 = Clock::now();
            DuiTest::Click(window.GetHWND(), "Format_Nextview");
            DuiTest::Render(window.GetHWND());
            steps.push_back(Ms(s0, Clock::now()));
            Check(window.GetIndex() == i, "next picture");
        }
        // A step loads no skin, so its bound comes without the allowance for opening a window.
        Report("quick PDF: next picture / one decode", canvas_bench::Median(steps), decode, 1.3);
        ::DestroyWindow(window.GetHWND());
    }

    // The print dialog on 1,000 pictures shows the first one.
    if (Wanted("print")) {
        std::vector<std::string> paths;
        // The list is made before the clock starts, so building 1,000 strings is not counted as
        // opening the dialog.
        for (int i = 0; i < 1000; ++i) paths.push_back(pictures[static_cast<std::size_t>(i) % pictures.size()]);
        fs::create_directories(dir / "printed");
        // The print system gets a folder of its own and a single queue, "benchq", so the printers
        // installed on the machine do not affect the result.
        CDUIPrintingDialog dialog("PrintDialog.xml", nullptr,
                                  CreatePdfPrintSystem((dir / "printed").string(), {"benchq"}));
        dialog.SetPrintFiles({paths[0], paths});
        const auto t0 = Clock::now();
        dialog.Create(nullptr, "bench", kBatchWindowStyle, WS_EX_WINDOWEDGE);
        DuiTest::Render(dialog.GetHWND());
        const double open = Ms(t0, Clock::now());
        Check(dialog.GetPreview() && dialog.GetPreview()->GetImageWidth() == side, "print preview shown");
        Check(DuiTest::TextOf(dialog.GetHWND(), "Combo_Printer") == CDuiString("benchq"), "printer listed");
        Report("print dialog on 1000 pictures: open / one decode", open, decode, 1.3 + kWindowOpenMs / decode);
        // It has no picture steps: a change of orientation lays the preview out anew.
        const auto s0 = Clock::now();
        DuiTest::Click(dialog.GetHWND(), "Paper_Hor1");
        DuiTest::Render(dialog.GetHWND());
        const double turn = Ms(s0, Clock::now());
        // 297 mm is the long side of A4; as the width it shows that the click really turned the
        // page before its time is printed.
        Check(dialog.GetPaperWidthMm() == 297, "landscape paper");
        std::printf("%-52s %9.1f ms\n", "print dialog: landscape and repaint", turn);
        ::DestroyWindow(dialog.GetHWND());
    }

    // The fonts are listed here, outside every timed stretch; otherwise the first watermark window
    // could be charged for it. The count is tested so that a list already filled is not filled
    // again.
    if ((Wanted("watermark") || Wanted("wmbatch") || Wanted("settings")) && g_fontsEnumerator.GetFontCount() == 0) {
        g_fontsEnumerator.EnumerateFonts();
        g_fontsEnumerator.SortFontNames();
    }
    // The watermark window on 1,000 pictures: open and one step.
    if (Wanted("watermark")) {
        batch_test::FakeHost many = HostOf(pictures, 1000);
        CWatermarkWindow window("WatermarkDialog.xml", &many);
        const auto t0 = Clock::now();
        window.Create(nullptr, "bench", kBatchWindowStyle, WS_EX_WINDOWEDGE);
        DuiTest::Render(window.GetHWND());
        const double open = Ms(t0, Clock::now());
        Check(window.GetPreview() && window.GetPreview()->GetImageWidth() == side, "watermark preview shown");
        Report("watermark on 1000 pictures: open / one decode", open, decode, 1.3 + kWindowOpenMs / decode);
        std::vector<double> steps;
        // The window's text counts from 1: the first click leads to "2/1000" and the fifth to
        // "6/1000".
        for (int i = 2; i <= 6; ++i) {
            const auto s0 = Clock::now();
            DuiTest::Click(window.GetHWND(), "Watermark_Nextview");
            DuiTest::Render(window.GetHWND());
            steps.push_back(Ms(s0, Clock::now()));
            const std::string at = DuiTest::TextOf(window.GetHWND(), "txt_info").GetData();
            Check(at.find(std::to_string(i) + "/1000") != std::string::npos, "next watermark picture: " + at);
        }
        Report("watermark: next picture / one decode", canvas_bench::Median(steps), decode, 1.3);
        ::DestroyWindow(window.GetHWND());
    }
    // The watermark batch writes over the checked files: copies of them.
    if (Wanted("wmbatch")) {
        // These copies serve the floor and are deleted after it. The batches below make their own
        // set, as they change the files they read.
        const std::vector<std::string> copies = MakePictures(dir / "marked-in", count, side);
        std::vector<std::string> floorFiles;
        const auto f0 = Clock::now();
        for (std::size_t i = 0; i < copies.size(); ++i) {
            const cv::Mat m = cv::imread(copies[i], cv::IMREAD_COLOR);
            floorFiles.push_back((dir / ("marked-floor" + std::to_string(i) + ".jpg")).string());
            // No parameters are passed, so the floor encodes with OpenCV's default JPEG settings.
            Check(!m.empty() && cv::imwrite(floorFiles.back(), m), "floor decode + encode");
        }
        const double floor = Ms(f0, Clock::now());
        const double flush = FlushMs(floorFiles);
        for (const std::string& f : floorFiles) fs::remove(f);
        fs::remove_all(dir / "marked-in");
        // One batch of a template over fresh copies, from the start click to the close.
        auto batchMs = [&](const char* option) {
            // Written anew for each call under the same names, so the second template starts from
            // unmarked pages and not from the result of the first.
            const std::vector<std::string> pages = MakePictures(dir / "marked", count, side);
            // Kept to compare after the batch: a changed size shows that the file on disk was
            // replaced, whatever the records say.
            const std::uintmax_t before = fs::file_size(pages[0]);
            batch_test::FakeHost marked = HostOf(pages, pages.size());
            CWatermarkWindow batch("WatermarkDialog.xml", &marked);
            Clock::time_point b0;
            const UINT code = RunModal(batch, [&](HWND h) {
                // The template is chosen before the clock starts, so repainting the preview for it
                // is not charged to the batch.
                DuiTest::Click(h, option);
                b0 = Clock::now();
                DuiTest::Click(h, "WatermarkOK");
            });
            const double ms = Ms(b0, Clock::now());
            Check(code == 1, "watermark batch closed with 1");
            // The empty failure list alone would also fit a batch that did nothing, so the number
            // of records must match the number of pages too.
            Check(batch.GetNotWritten().empty() && batch.GetRecords().size() == pages.size(), "every picture marked");
            for (const WatermarkFileRecord& r : batch.GetRecords())
                Check(r.nResult == kWatermarkWritten, "marked " + r.path);
            Check(fs::file_size(pages[0]) != before, "the file was rewritten");
            return ms;
        };
        const double ms = batchMs("Watermark4_1");
        std::printf("%-52s %9.1f ms\n", "watermark: flushing the floor's files", flush);
        std::printf("%-52s %9.1f ms / %9.1f ms = %5.2f\n", "watermark batch / OpenCV decode + encode + flush", ms,
                    floor + flush, ms / (floor + flush));
        // The bound is wider than the 1.2 of the exports: a floor of 2,000 ms allows 3,000 ms,
        // which has to cover drawing the mark and flushing as well as decoding and encoding.
        Report("watermark batch / OpenCV decode + encode", ms, floor, 1.5);
        // The slanted templates turn the whole page twice (two resamplings of
        // it, more than a decode and an encode): shown, not bounded.
        const double slanted = batchMs("Watermark1_1");
        std::printf("%-52s %9.1f ms / %9.1f ms = %5.2f\n", "slanted watermark batch / OpenCV decode + encode", slanted,
                    floor, slanted / floor);
        fs::remove_all(dir / "marked");
    }

    // A setting of the watermark settings dialog, shown on the 8-MP picture.
    if (Wanted("settings")) {
        CWatermarkSetWindow window("WatermarkSetDialog.xml", &host);
        WatermarkParam param;
        param.nKind = 1;
        param.strText = "样本";
        param.nTransparency = 50;
        param.nFontSize = 120;
        // The parameters and the picture are handed over before RunModal, so the dialog opens with
        // a mark already on the preview and the first change is an ordinary one.
        window.SetWatermarkParam(param);
        window.SetPreviewImagePath(pictures[0]);
        std::vector<double> changes;
        RunModal(window, [&](HWND h) {
            // Each text differs from the one before it, so every round must change the picture.
            // Nine rounds give the median a middle value.
            const char* texts[] = {"草稿", "机密", "副本", "样张", "内部资料", "Draft", "Copy", "Sample", "Internal"};
            for (const char* text : texts) {
                ImageControlEx2* preview = window.GetPreview();
                // A deep copy is needed: a cv::Mat shares its pixels when assigned, so after a
                // repaint into the same buffer the comparison below would find no difference.
                const cv::Mat shown = preview ? preview->ViewImage().clone() : cv::Mat();
                CControlUI* field = DuiTest::Find(h, "Edit_WatermarkText");
                // Leaves the loop but not the function, so the close button is still clicked and
                // the modal loop can end.
                if (!Check(field && !shown.empty(), "settings preview shown")) break;
                const auto c0 = Clock::now();
                field->SetText(text);
                // SetText stands in for the typing, and the notification is what tells the window
                // that the field was edited.
                DuiTest::GetManager(h)->SendNotify(field, DUI_MSGTYPE_TEXTCHANGED);
                DuiTest::Render(h);
                changes.push_back(Ms(c0, Clock::now()));
                const cv::Mat now = preview->ViewImage();
                Check(g_watermarkParam.strText.str() == text, "text taken");
                // The sizes are compared first because cv::norm throws on images of different
                // size. A sum of differences above 0 means that at least one pixel changed.
                Check(now.size() == shown.size() && cv::norm(now, shown, cv::NORM_L1) > 0, "preview repainted");
            }
            DuiTest::Click(h, "closebtn");
        });
        ReportMs("watermark settings: a text change repainted", canvas_bench::Median(changes), 30);
    }

    // The page-order window: 1,000 entries painted (thumbnails pending), one moved.
    if (Wanted("pageorder")) {
        std::vector<std::string> pages;
        for (int i = 0; i < 1000; ++i) pages.push_back(pictures[static_cast<std::size_t>(i) % pictures.size()]);
        CPdfListWindow window;
        window.SetFiles(pages);
        double open = 0;
        double move = 0;
        // Taken before RunModal, so the open time covers creating the window, filling the list and
        // painting it.
        const auto t0 = Clock::now();
        RunModal(window, [&](HWND h) {
            const bool filled = DuiTest::PumpUntil(
                [&] {
                    CMyDuiListviewUI* list = window.GetList();
                    // Reaching the count is not enough: the last row must also have its move
                    // button, which shows that its controls are built and not just the entry
                    // added.
                    return list && list->GetCount() == 1000 &&
                           CMyDuiListviewUI::FindByName(list->GetNode(999), "TreeNode_Up") != nullptr;
                },
                20000);
            DuiTest::Render(h);
            open = Ms(t0, Clock::now());
            CMyDuiListviewUI* list = window.GetList();
            // The window has to be closed before returning, otherwise RunModal would keep waiting.
            // The times stay as they are, and the failed check marks the run.
            if (!Check(filled, "page order lists the 1000 entries")) {
                DuiTest::Click(h, "closebtn");
                return;
            }
            // Selected and painted before the clock starts, so the move is timed without the cost
            // of selecting the row.
            static_cast<CListUI*>(list)->SelectItem(500, true);
            DuiTest::Render(h);
            auto* up = static_cast<CButtonUI*>(CMyDuiListviewUI::FindByName(list->GetNode(500), "TreeNode_Up"));
            const auto m0 = Clock::now();
            // If the button is missing nothing moves, and the check on the selection below fails,
            // since it would still be 500.
            if (up) up->Activate();
            DuiTest::Render(h);
            move = Ms(m0, Clock::now());
            // The selection follows the entry from 500 to 499, which also shows that the move took
            // place.
            Check(list->GetCurSel() == 499, "entry moved up");
            DuiTest::Click(h, "closebtn");
        });
        ReportMs("page order with 1000 entries: open and paint", open, 500);
        ReportMs("page order: one entry moved and painted", move, 50);
    }

    // 1,000 numbered copies against cp of the same files.
    if (Wanted("rename")) {
        batch_test::FakeHost many = HostOf(pictures, 1000);
        const fs::path cpDir = dir / "cp";
        fs::create_directories(cpDir);
        std::vector<std::string> cpFiles;
        const auto c0 = Clock::now();
        // The step is the number of pictures. With 24 of them start runs 0, 24 up to 984, and the
        // last round copies the remaining 16. The names repeat from round to round, so a shared
        // folder would have each round overwrite the one before. One cp for each round also keeps
        // the cost of starting processes small.
        for (std::size_t start = 0; start < 1000; start += pictures.size()) {  // one folder a round of names
            const fs::path to = cpDir / std::to_string(start);
            fs::create_directories(to);
            std::string command = "cp --";
            for (std::size_t i = 0; i < pictures.size() && start + i < 1000; ++i) {
                command += " '" + pictures[i] + "'";
                // The path cp will give the copy, noted here so that the same files can be flushed
                // afterwards.
                cpFiles.push_back((to / fs::path(pictures[i]).filename()).string());
            }
            // The slash after the folder makes cp treat the target as a directory, also in a round
            // with a single file.
            command += " '" + to.string() + "/'";
            Check(std::system(command.c_str()) == 0, "cp");
        }
        const double cp = Ms(c0, Clock::now());
        const double flush = FlushMs(cpFiles);
        fs::remove_all(cpDir);
        const fs::path out = dir / "numbered";
        fs::create_directories(out);
        CRenameWindow window("RenameDialog.xml", &many);
        Clock::time_point r0;
        const UINT code = RunModal(window, [&](HWND h) {
            // These four fields give the names scan00001.jpg to scan01000.jpg: five digits,
            // starting at 1, in steps of 1. Each is set and reported like an edit, so the window
            // works from them and not from its skin's texts.
            for (const auto& [name, text] : {std::pair<LPCTSTR, const char*>{"Rename_Name", "scan"},
                                             {"Rename_Digit", "5"},
                                             {"Rename_Start", "1"},
                                             {"Rename_Step", "1"}}) {
                CControlUI* field = DuiTest::Find(h, name);
                if (!Check(field != nullptr, name)) continue;
                field->SetText(text);
                DuiTest::GetManager(h)->SendNotify(field, DUI_MSGTYPE_TEXTCHANGED);
            }
            // Queued before the click, which opens the folder picker; the clock starts after it,
            // so the time runs from the click to the close.
            DuiTest::AnswerNextDialog(std::vector<std::string>{out.string()});
            r0 = Clock::now();
            DuiTest::Click(h, "RenameCheckButton");
        });
        const double ms = Ms(r0, Clock::now());
        Check(code == 1 && window.GetDoneCount() == 1000, "1000 copies made");
        std::size_t numbered = 0;
        const std::string first = yp::testing::ReadFile(pictures[0]);
        // Counted on disk. Two copies given the same name would leave fewer than 1,000 files even
        // if the window reports 1,000 done.
        for (const auto& e : fs::directory_iterator(out)) numbered += e.is_regular_file() ? 1 : 0;
        Check(numbered == 1000, "1000 numbered files");
        // Compares whole contents: the copy must match byte for byte and not be encoded again, and
        // the numbering must start with the first checked picture.
        Check(yp::testing::ReadFile((out / "scan00001.jpg").string()) == first, "the first copy is the first picture");
        std::printf("%-52s %9.1f ms\n", "cp: flushing the copies", flush);
        std::printf("%-52s %9.1f ms / %9.1f ms = %5.2f\n", "1000 numbered copies / cp + flush", ms, cp + flush,
                    ms / (cp + flush));
        // Judged against cp without its flush, like the batches above, so the window's own flushes
        // must fit into the extra 20 percent.
        Report("1000 numbered copies / cp", ms, cp, 1.2);
    }
    // Reached after failed checks too, since they do not stop the run, so the pictures do not pile
    // up in the temporary folder.
    fs::remove_all(dir);
    return canvas_bench::g_failures == 0 ? 0 : 1;
}
