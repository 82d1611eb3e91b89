// Speed figures of the scan window, each beside its floor: the preview
// strip with 1,000 items (add, page down, repaint, each within one 16 ms
// frame); the hand-back of 500 captures (resolution written into each file,
// merged into the file list) against reading their headers once; and, on
// the virtual camera with the image server, the opening of the window to
// its first live frame and a capture from the button to its final page.
// Meant for 2 cores (taskset -c 0,1). Every timed step is checked; a failed
// step ends the program with 1 (a missed floor is printed as such).
#include "canvas/MyDuiPreviewListUI.h"
#include "core/ConctrlIni.h"
#include "core/FileListAccess.h"
#include "core/Globals.h"
#include "core/JpegResolution.h"
#include "core/LanguageXml.h"
#include "core/LogWriter.h"
#include "core/PublicData.h"
#include "core/ScanImport.h"
#include "core/ScanSettings.h"
#include "image_server/ImageProcessClient.h"
#include "platform/camera_sdk/VirtualCamera.h"
#include "platform/dui/UITesting.h"
#include "platform/dui/UIlib.h"
#include "scan/PreviewCameraControl.h"
#include "scan/ScanPreviewWindow.h"
#include "scan/ScanWindowOwner.h"
#include "scan/VirtualCameraSetup.h"

#include <QImage>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

// Counts failed checks only; main turns a non-zero count into exit code 1, while a missed floor
// leaves it alone.
int g_failures = 0;

// Hands ok back so a caller can stop at a failed step, as the add loop does, or just count it and
// carry on.
bool Check(bool ok, const std::string& what) {
    if (!ok) {
        std::fprintf(stderr, "FAILED: %s\n", what.c_str());
        ++g_failures;
    }
    return ok;
}

// One line of the closing table. A floor of 0 means the figure has none and is printed without a
// verdict; otherwise the value meets it when it is less than or equal.
struct Figure {
    std::string what;
    double value;
    double floor;
    const char* unit;
};
std::vector<Figure> g_figures;

void Record(const std::string& what, double value, double floor, const char* unit) {
    g_figures.push_back({what, value, floor, unit});
}

// Takes its own copy because it sorts. An even count gives the upper of the two middle values: six
// captures yield v[3], three openings v[1]. An empty list gives 0.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double Max(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

// A bare host for the strip: one vertical layout named "root", to which StripOfThousand adds the
// control under test.
class StripWindow : public WindowImplBase {
public:
    CControlUI* Ctl(LPCTSTR name) { return m_PaintManager.FindControl(name); }

protected:
    LPCTSTR GetWindowClassName() const override { return "StripBench"; }
    CDuiString GetSkinFile() override {
        // This is the skin's XML itself rather than a file name, so the strip is measured without
        // any skin file.
        return R"(<Window size="200,900"><VerticalLayout name="root" bkcolor="#FF202124"/></Window>)";
    }
    CDuiString GetSkinFolder() override { return ""; }
};

// A page as the camera takes it, small enough for many copies.
std::string WritePage(const fs::path& path) {
    // cv::Mat takes rows first, so the page is 800 wide and 600 high; HandBackOf500 relies on that
    // width when it checks the headers. The loop draws 27 dark bars, at y = 60, 78 and so on to
    // 528, like lines of text.
    cv::Mat page(600, 800, CV_8UC3, cv::Scalar(236, 240, 242));
    for (int y = 60; y < 540; y += 18) cv::rectangle(page, cv::Rect(80, y, 640, 6), cv::Scalar(40, 40, 45), cv::FILLED);
    cv::imwrite(path.string(), page, {cv::IMWRITE_JPEG_QUALITY, 85});
    return path.string();
}

// Times each step together with the Render that follows it, so layout and painting count towards
// the 16 ms and not just the call. The medians go to Record; the slowest add is only printed.
void StripOfThousand(const fs::path& work) {
    std::printf("The preview strip with 1,000 items\n");
    const std::string page = WritePage(work / "strip.jpg");
    StripWindow window;
    HWND hwnd = window.Create(nullptr, "strip", WS_POPUP | WS_VISIBLE, 0);
    DuiTest::Pump(20);
    auto* strip = new CMyDuiPreviewListUI;
    strip->SetName("preview_list");
    static_cast<CContainerUI*>(window.Ctl("root"))->Add(strip);
    DuiTest::Render(hwnd);
    std::vector<double> adds, pages, paints;
    for (int i = 0; i < 1000; ++i) {
        const auto a = Clock::now();
        const bool ok = strip->AddItem(page, page) != nullptr;
        DuiTest::Render(hwnd);
        adds.push_back(Ms(a, Clock::now()));
        // A failed add ends the loop, since the later counts could no longer match i + 1. The
        // paging below still runs on the items that are there.
        if (!Check(ok && strip->GetItemCount() == i + 1, "AddItem " + std::to_string(i))) break;
        // Runs after the clock has been read, so handling the messages that have queued up is not
        // charged to any add.
        if (i % 50 == 0) DuiTest::Pump(0);  // the thumbnails come back meanwhile
    }
    // Paging has to begin with room below it, or the first PageDown could not pass its check.
    strip->HomeUp();
    DuiTest::Render(hwnd);
    for (int i = 0; i < 40; ++i) {
        const int before = strip->GetInnerList() ? strip->GetInnerList()->GetScrollPos().cy : 0;
        auto a = Clock::now();
        strip->PageDown();
        DuiTest::Render(hwnd);
        pages.push_back(Ms(a, Clock::now()));
        const int after = strip->GetInnerList() ? strip->GetInnerList()->GetScrollPos().cy : 0;
        // Only the first of the 40 steps has to move the strip; from i = 1 on the check passes
        // whatever the position. Without an inner list both positions read 0, so the first step
        // fails.
        Check(i > 0 || after > before, "PageDown moves the strip");
        // Nothing has changed since the last paint, so the strip is invalidated to give Render a
        // full repaint to time.
        a = Clock::now();
        strip->Invalidate();
        DuiTest::Render(hwnd);
        paints.push_back(Ms(a, Clock::now()));
    }
    std::printf("  add: median %.2f ms, max %.2f ms; page down: median %.2f ms; repaint: median %.2f ms\n",
                Median(adds), Max(adds), Median(pages), Median(paints));
    Record("strip add of one item (median, with its paint)", Median(adds), 16, "ms");
    Record("strip page down (median, with its paint)", Median(pages), 16, "ms");
    Record("strip repaint at 1,000 items (median)", Median(paints), 16, "ms");
    // The window object is a local, so its handle is destroyed and the pending messages are
    // handled before it goes out of scope.
    DestroyWindow(hwnd);
    DuiTest::Pump(0);
}

// Compares two passes over the same 500 files in each of five runs: reading every header once,
// then writing every resolution and merging the records. Setting one against the other as a ratio
// makes the figure depend less on the speed of the disk and the machine.
void HandBackOf500(const fs::path& work) {
    std::printf("The hand-back of 500 captures\n");
    fs::create_directories(work / "store");
    const std::string first = WritePage(work / "store/page.jpg");
    std::vector<ImageUnitCells> scanned(500);
    for (int i = 0; i < 500; ++i) {
        ImageUnitCells& r = scanned[static_cast<std::size_t>(i)];
        r.strFilePath = (work / "store" / ("IMG_" + std::to_string(i) + ".jpg")).string();
        fs::copy_file(first, r.strFilePath, fs::copy_options::overwrite_existing);
        r.nDpi = 300 + i % 2;  // each file changes at each run
    }
    std::vector<double> headers, handBacks;
    for (int run = 0; run < 5; ++run) {
        auto a = Clock::now();
        int read = 0;
        for (const ImageUnitCells& r : scanned) {
            ImageFileInfo info;
            // Adds 1 only when the call succeeds and the width is that of WritePage, so read
            // reaches 500 only if every header was really parsed.
            read += GetImageInfo(&info, r.strFilePath, 1) == 1 && info.nWidth == 800;
        }
        headers.push_back(Ms(a, Clock::now()));
        Check(read == 500, "headers read");
        // Swaps 300 and 301 outside the timed part, so each run writes a value that differs from
        // the one before. Record 7 starts at 301 and goes 300, 301, 300, 301, 300 over the five
        // runs.
        for (ImageUnitCells& r : scanned) r.nDpi = r.nDpi == 300 ? 301 : 300;
        // A new list for each run: the merge must bring in all 500 records, and a list kept from
        // the run before would spoil the size check.
        std::vector<ImageUnitCells> list;
        a = Clock::now();
        int stamped = 0;
        for (const ImageUnitCells& r : scanned) stamped += SetYelkJpegDpi(r.strFilePath, r.nDpi);
        const bool merged = MergeScannedRecords(list, scanned, 0, 0);
        handBacks.push_back(Ms(a, Clock::now()));
        Check(stamped == 500 && merged && list.size() == 500, "hand-back of 500");
    }
    ImageFileInfo info;
    // Reads one file back to show that the resolution reached the disk; after the fifth run record
    // 7 holds 300.
    Check(GetImageInfo(&info, scanned[7].strFilePath, 1) == 1 && info.nDpi == scanned[7].nDpi, "resolution written");
    std::printf("  headers read once %.1f ms, hand-back %.1f ms\n", Median(headers), Median(handBacks));
    // A ratio, not a time: with headers at 50 ms, a hand-back of up to 60 ms meets the floor of
    // 1.2.
    Record("hand-back of 500 / reading their headers", Median(handBacks) / Median(headers), 1.2, "x");
}

struct Owner : ScanWindowOwner {
    HWND GetOwnerWindow() const override { return nullptr; }
};

// Opens the window three times and captures twice in each, giving three opening times and six
// capture times. The image server must be running already, which main sees to.
void OnTheCamera(const fs::path& work) {
    std::printf("The scan window on the virtual camera (3264 x 2448 captures)\n");
    scan_test::UseScanFolders(work, "store2");
    scan_test::UseVirtualCamera();
    g_bFileListBuilt = 1;
    g_nScanStyle = 2;
    VCAM_Reset();
    VCAM_SetFrameRate(15);
    std::vector<double> opens, captures;
    for (int run = 0; run < 3; ++run) {
        // A new owner for each run starts both counters at 0, so the handled count can be compared
        // directly with the number of items in this window.
        Owner owner;
        auto* window = new ScanPreviewWindow(&owner);
        const auto a = Clock::now();
        if (!Check(window->Create(nullptr, "ScanPreviewWindow", WS_VISIBLE | WS_OVERLAPPEDWINDOW, 0) != nullptr,
                   "scan window")) {
            delete window;
            return;
        }
        HWND hwnd = window->GetHWND();
        // Live means that the capture button is enabled and the camera's popup is visible. The
        // camera control is tested for null first, as it may not exist yet while the window starts
        // up.
        const bool live = DuiTest::PumpUntil(
            [&] {
                CControlUI* b = DuiTest::Find(hwnd, "GetPhoto");
                return b && b->IsEnabled() && window->GetCameraControl() &&
                       IsWindowVisible(window->GetCameraControl()->GetPopupWindow());
            },
            15000);
        // Recorded even after a timeout, which then shows as about 15,000 ms; the check below
        // makes such a run count as failed.
        opens.push_back(Ms(a, Clock::now()));
        if (Check(live, "first live frame")) {
            for (int shot = 0; shot < 2; ++shot) {
                // The button may still be disabled after the previous shot; waiting here, before
                // the clock starts, keeps that delay out of the capture time.
                DuiTest::PumpUntil([&] { return DuiTest::Find(hwnd, "GetPhoto")->IsEnabled(); }, 5000);
                // The item count expected after this shot, taken before the click: 1 for the first
                // shot and 2 for the second. The wait also needs the handled count to reach n,
                // because an item can be listed before its file is final.
                const std::size_t n = window->GetScanItems().size() + 1;
                const auto c = Clock::now();
                DuiTest::Click(hwnd, "GetPhoto");
                const bool done = DuiTest::PumpUntil(
                    [&] { return window->GetScanItems().size() == n && owner.m_nHandledCount == static_cast<int>(n); },
                    30000);
                captures.push_back(Ms(c, Clock::now()));
                // done comes first because back() needs a non-empty list, which a timed-out wait
                // does not promise.
                Check(done && fs::exists(window->GetScanItems().back().strFilePath), "capture on disk");
            }
        }
        // Closes the way a user would and falls back to DestroyWindow if the window is still there
        // after 5 seconds. The object is deleted last, once its handle is gone and the remaining
        // messages have been pumped.
        DuiTest::Click(hwnd, "closebtn");
        DuiTest::PumpUntil([&] { return !IsWindow(hwnd); }, 5000);
        if (IsWindow(hwnd)) DestroyWindow(hwnd);
        DuiTest::Pump(20);
        delete window;
    }
    std::printf("  window to first live frame: median %.0f ms; button to final page: median %.0f ms\n", Median(opens),
                Median(captures));
    Record("window opened to first live frame (no floor)", Median(opens), 0, "ms");
    Record("capture button to final page on disk (no floor)", Median(captures), 0, "ms");
}

}  // namespace

// Builds a throwaway working folder with its own settings, log and thumbnails, points the globals
// at it, then runs the three measurements. The strip and hand-back parts come first since they
// need no image server.
int main() {
    DuiTest::EnsureApplication();
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/yp-scan-bench-XXXXXX";
    const fs::path work = ::mkdtemp(tmpl);
    fs::create_directories(work / "info");
    fs::create_directories(work / "program");
    fs::create_directories(work / "thumbnail");
    const char* bin = std::getenv("YP_BIN_DIR");
    // Made absolute because a relative symlink target would be resolved from the link's own
    // folder, not from the current directory.
    const fs::path binDir = fs::absolute(bin ? bin : "bin");
    fs::create_directory_symlink(binDir / "skin", work / "program/skin");
    WorkingFolders.m_strProgramDir = (work / "program").string() + "/";
    WorkingFolders.m_strThumbnailDir = (work / "thumbnail").string();
    g_strRoamingAppDataDir = (work / "data").string();  // logs stay out of the working folder
    // The temporary stream closes at the end of this statement, so the section header is on disk
    // before EnsureIniFile looks at the file.
    std::ofstream((work / "info/config.ini").string()) << "[SettingInfo]\n";
    g_ConctrlIni.EnsureIniFile((work / "info").string() + "/", (work / "info").string() + "/", "config.ini");
    g_LogWriter.Init((work / "log").string());
    g_strLanguage = "eng";
    CPaintManagerUI::SetResourcePath((binDir / "skin/Language_Other").string().c_str());
    std::unique_ptr<TranslateMap> table(
        CLanguageXml::GetInstance()->LoadTranslateMap((binDir / "skin/Language/translate_eng.xml").string()));
    CPaintManagerUI::SetTranslateMap(table.get());

    StripOfThousand(work);
    HandBackOf500(work);
    if (StartImageProcessServerProgram(1, binDir.string())) {
        OnTheCamera(work);
        StopImageProcessServerProgram(1);
    } else {
        // Counts as a failure, so the program ends with 1, but the figures gathered so far are
        // still printed.
        Check(false, "image server start");
    }

    std::printf("\nFigures beside their floors:\n");
    for (const Figure& f : g_figures) {
        std::printf("  %-56s %8.2f %-2s", f.what.c_str(), f.value, f.unit);
        if (f.floor > 0)
            std::printf(" (floor <= %.2f) %s\n", f.floor, f.value <= f.floor ? "met" : "MISSED");
        else
            std::printf("\n");
    }
    // Detaches the translations before the unique_ptr frees the table at the end of main.
    CPaintManagerUI::SetTranslateMap(nullptr);
    g_LogWriter.Close();
    std::error_code ec;
    // Removes the skin symlink but not the folder it points to. The error code overload does not
    // throw on a file system error, so a failed clean-up leaves the exit code alone.
    fs::remove_all(work, ec);
    return g_failures ? 1 : 0;
}
