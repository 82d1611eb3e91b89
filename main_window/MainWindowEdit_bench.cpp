// Speed figures of the main window's editing, each beside its floor in one
// run: a free turn and the three adjustments of an 8 MP picture against the
// image-library calls alone, saving it against encoding it in memory, the
// checked-file query over 1,000 checked 3 MB JPEGs against reading them once,
// select all over 1,000 rows with the counter, a crop-frame drag step, a
// page-edge control drag step at 1600 x 900 against a copy of its view
// picture, and a colour conversion from the click to the new picture shown
// against the conversion and one decode. A figure and its floor are timed
// in turns and given as the median of the turns' ratios with their spread.
// Every timed step is checked; a failed step ends the program with 1 (a
// missed floor is printed as such).
//
// Runs offscreen on a screen of its own size (QT_QPA_PLATFORM is set here).
#include "batch/AuxProcessOwner.h"
#include "canvas/ImageControlEx.h"
#include "canvas/ImageControlEx3.h"
#include "canvas/MyDuiListviewUI.h"
#include "canvas/RubberBandControl.h"
#include "core/FileListAccess.h"
#include "core/JpegResolution.h"
#include "core/PublicData.h"
#include "core/ui/CvvImage.h"
#include "main_window/MainWindow.h"
#include "main_window/MainWindowBenchSupport.h"
#include "platform/dui/UITesting.h"
#include "platform/pagora/Pagora.h"
#include "testing/BenchFigures.h"

#include <QImage>
#include <QPainter>
#include <QTimer>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <malloc.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace yp::bench;

// The save dialog of the colour modes waits this long before its work
// starts (its opening wait) and AuxDialogWorker::kPauseMs after it.
constexpr double kDialogOpeningWaitMs = 500;

using main_window_bench::ClearList;
using main_window_bench::Import;

struct Setup : main_window_bench::BenchFolders {
    Setup() : BenchFolders("main_window_edit_bench") { g_bInternationalEdition = 1; }
    std::string Photo(const std::string& name, int dpi) {
        const std::string path = (root / "pictures" / name).string();
        Check(WritePhoto(path, 3264, 2448, 7) && SetYelkJpegDpi(path, dpi), "photograph " + name + " written");
        return path;
    }
};

std::unique_ptr<MainWindow> OpenWindow() {
    auto w = main_window_bench::OpenWindow();
    DuiTest::Pump(20);
    Check(w->GetFileList() && w->GetImageView(), "the window has its list and view");
    return w;
}

// Two steps timed in turns (a, b, a, b, ...) after a warm-up of each, so
// the machine's load and the heap's state reach both alike; each step's
// result is checked after its timing. The median of each, and the median
// and spread of the ratios a / b of the turns.
struct Paired {
    double a = 0, b = 0;
    double ratio = 0, low = 0, high = 0;
};

struct TimedStep {
    std::function<void()> run;
    std::function<bool()> check;
};

Paired TimePaired(int runs, const std::string& what, const TimedStep& a, const TimedStep& b) {
    Paired p;
    a.run();
    b.run();
    if (!Check(a.check() && b.check(), what + " (warm-up)")) return p;
    std::vector<double> ta, tb, ratios;
    for (int i = 0; i < runs; ++i) {
        auto t0 = Clock::now();
        a.run();
        ta.push_back(Ms(t0, Clock::now()));
        const bool okA = a.check();
        t0 = Clock::now();
        b.run();
        tb.push_back(Ms(t0, Clock::now()));
        if (!Check(okA && b.check(), what)) return p;
        ratios.push_back(ta.back() / tb.back());
    }
    std::sort(ratios.begin(), ratios.end());
    p.a = Median(ta);
    p.b = Median(tb);
    p.ratio = Median(ratios);
    p.low = ratios[ratios.size() / 10];
    p.high = ratios[ratios.size() - 1 - ratios.size() / 10];
    return p;
}

void PrintPaired(const char* what, const Paired& p) {
    std::printf("  %s: %.2f / %.2f ms, ratio %.2f (middle 80%% of turns %.2f-%.2f)\n", what, p.a, p.b, p.ratio, p.low,
                p.high);
}

void Click(MainWindow& w, LPCTSTR name) {
    CControlUI* c = DuiTest::Find(w.GetHWND(), name);
    if (Check(c != nullptr, std::string("control ") + name))
        DuiTest::GetManager(w.GetHWND())->SendNotify(c, DUI_MSGTYPE_CLICK);
}

// ---- The view's editing of an 8 MP picture ------------------------------------

void ViewEditing(Setup& setup) {
    std::printf("Editing an 8 MP picture in the view\n");
    const std::string photo = setup.Photo("edit8mp.jpg", 300);
    ImageControlEx view;
    if (!Check(view.SetImageFile(photo) == 3, "the 8 MP picture loads")) return;
    const cv::Mat original = view.GetOriginalImage()->GetImage()->clone();

    const CImageSize turned = RotatedSize(original.cols, original.rows, -7);
    const cv::Mat turn = cv::getRotationMatrix2D(cv::Point2f(original.cols / 2.f, original.rows / 2.f), 7, 1);
    cv::Mat warped;
    const Paired rotate = TimePaired(15, "RotateAnyAngle against warpAffine",
                                     {[&] { view.RotateAnyAngle(-7); },
                                      [&] {
                                          const cv::Mat* v = view.GetViewImage()->GetImage();
                                          return v && CImageSize(v->cols, v->rows) == turned &&
                                                 v->at<cv::Vec3b>(0, 0) == cv::Vec3b(255, 255, 255);
                                      }},
                                     {[&] {
                                          cv::Mat out;
                                          cv::warpAffine(original, out, turn, cv::Size(turned.Width(), turned.Height()),
                                                         cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(255));
                                          warped = out;
                                      },
                                      [&] { return warped.cols == turned.Width(); }});
    PrintPaired("RotateAnyAngle / one warpAffine", rotate);
    Record("RotateAnyAngle of 8 MP / one cv::warpAffine", rotate.ratio, 1.5, "x");

    const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3));
    cv::Mat grown;
    const Paired adjust =
        TimePaired(21, "ImgPropertyAdjust against the three OpenCV calls",
                   {[&] { view.ImgPropertyAdjust(2, 120, 40, 1); },
                    [&] {
                        const cv::Mat* v = view.GetViewImage()->GetImage();
                        return v && v->size() == original.size() && cv::norm(*v, original, cv::NORM_INF) > 0;
                    }},
                   {[&] {
                        cv::Mat contrast, blurred, out;
                        original.convertTo(contrast, -1, 1.2, 0);
                        cv::GaussianBlur(contrast, blurred, cv::Size(), 3);
                        cv::dilate(blurred, out, kernel);
                        grown = out;
                    },
                    [&] { return grown.size() == original.size() && cv::norm(grown, original, cv::NORM_INF) > 0; }});
    PrintPaired("ImgPropertyAdjust (2, 120, 40, 1) / convertTo + GaussianBlur + dilate", adjust);
    Record("ImgPropertyAdjust, all three steps / the three OpenCV calls", adjust.ratio, 1.3, "x");

    const std::string saved = (setup.root / "pictures" / "saved.jpg").string();
    fs::copy_file(photo, saved);
    const cv::Mat& shown = *view.GetViewImage()->GetImage();
    bool savedOk = false;
    std::vector<unsigned char> bytes;
    const Paired save =
        TimePaired(15, "SaveEx against an in-memory JPEG encode",
                   {[&] { savedOk = view.SaveEx(saved); },
                    [&] {
                        int dpi = 0;
                        return savedOk && GetYelkJpegDpi(saved, &dpi) && dpi == 300 && fs::file_size(saved) > 100000;
                    }},
                   {[&] {
                        bytes.clear();
                        cv::imencode(".jpg", shown, bytes);
                    },
                    [&] { return bytes.size() > 100000; }});
    PrintPaired("SaveEx / in-memory encode", save);
    Record("SaveEx of 8 MP / encoding it to JPEG in memory", save.ratio, 1.15, "x");
}

// ---- 1,000 rows ----------------------------------------------------------------

void ThousandRows(Setup& setup) {
    constexpr int kFiles = 1000;
    std::printf("1,000 checked JPEGs of 3 MB\n");
    const fs::path sources = setup.root / "sources";
    fs::create_directories(sources);
    const std::string first = (sources / "IMG_0001.jpg").string();
    cv::Mat noise(1280, 1700, CV_8UC3);
    cv::randu(noise, cv::Scalar::all(0), cv::Scalar::all(255));
    Check(cv::imwrite(first, noise, {cv::IMWRITE_JPEG_QUALITY, 97}), "a 3 MB JPEG written");
    const std::vector<std::string> files = main_window_bench::CameraCopies(first, kFiles);
    std::printf("  (files of %.1f MB)\n", static_cast<double>(fs::file_size(first)) / 1e6);

    ClearList();
    auto w = OpenWindow();
    if (!Check(Import(*w, files, 180000), "1,000 files imported")) return;
    DuiTest::Pump(20);

    // Select all, with the counter, shown.
    std::vector<double> select;
    for (int run = 0; run < 5; ++run) {
        w->SelectNoFiles();
        DuiTest::Render(w->GetHWND());
        const auto t0 = Clock::now();
        w->SelectAllFiles();
        const QImage shot = DuiTest::Render(w->GetHWND());
        select.push_back(Ms(t0, Clock::now()));
        bool all = !shot.isNull() && DuiTest::TextOf(w->GetHWND(), "SelectNum") == "1000/1000";
        for (int i = 0; i < kFiles && all; ++i) all = w->IsFileChecked(i);
        if (!Check(all, "every row checked and counted")) return;
    }
    Record("select all over 1,000 rows with the counter", Median(select), 100, "ms");

    // The query over the checked files against reading each once; both read
    // files the page cache holds (the import copied them just now).
    const std::vector<std::string> paths = w->GetFilePaths();
    std::vector<double> query, reads;
    for (int run = 0; run < 3; ++run) {
        const auto q0 = Clock::now();
        const bool ok = w->CheckTargetFilesSelected(false);
        query.push_back(Ms(q0, Clock::now()));
        std::vector<int> checked;
        if (!Check(ok && w->GetCheckedFileIndexes(checked, true) == kFiles, "all 1,000 files pass the query")) return;
        const auto r0 = Clock::now();
        std::size_t bytes = 0;
        for (const std::string& p : paths) {
            std::ifstream in(p, std::ios::binary);
            std::vector<char> data(static_cast<std::size_t>(fs::file_size(p)));
            in.read(data.data(), static_cast<std::streamsize>(data.size()));
            bytes += static_cast<std::size_t>(in.gcount());
        }
        reads.push_back(Ms(r0, Clock::now()));
        if (!Check(bytes == fs::file_size(first) * kFiles, "every file read whole")) return;
    }
    std::printf("  CheckTargetFilesSelected %.0f ms, reading the files %.0f ms\n", Median(query), Median(reads));
    Record("CheckTargetFilesSelected over 1,000 checked JPEGs / reading them once", Median(query) / Median(reads), 1.2,
           "x");
    w.reset();
    DuiTest::Pump(20);
    ClearList();
    std::error_code ec;
    fs::remove_all(sources, ec);
}

// ---- The main window with one 8 MP picture --------------------------------------

// Paints the part of the window a step invalidates, as the window's paint
// does: the layout brought up to date, then the controls inside rect.
struct PartPainter {
    explicit PartPainter(HWND h) : hwnd(h), image(QSize(1, 1), QImage::Format_ARGB32_Premultiplied) {
        RECT client;
        GetClientRect(hwnd, &client);
        image = QImage(client.right, client.bottom, QImage::Format_ARGB32_Premultiplied);
    }
    QRgb Paint(const RECT& rect) {
        CPaintManagerUI* pm = DuiTest::GetManager(hwnd);
        pm->UpdateLayout();
        QPainter painter(&image);
        pm->Render(&painter, rect);
        painter.end();
        return image.pixel((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    }
    HWND hwnd;
    QImage image;
};

RubberBandControl* CropFrameOf(ImageControlEx* view) {
    for (int i = 0; i < view->GetCount(); ++i)
        if (auto* band = dynamic_cast<RubberBandControl*>(view->GetItemAt(i))) return band;
    return nullptr;
}

void CropFrameDrag(MainWindow& w) {
    std::printf("A crop-frame drag step\n");
    Click(w, "t2_cut");
    DuiTest::Pump(20);
    ImageControlEx* view = w.GetImageView();
    RubberBandControl* band = CropFrameOf(view);
    if (!Check(band != nullptr, "the cut tool's crop frame")) return;
    // The frame placed inside the shown picture, as a drawn frame is; each
    // step then moves its bottom edge by one pixel as a drag step does and
    // paints the window. (The pointer is not used: the view's corner overlay
    // lies over the frame and takes the mouse events.)
    DuiTest::Render(w.GetHWND());
    const RECT image = view->GetImageRect();
    if (!Check(image.right - image.left > 400 && image.bottom - image.top > 400, "the picture is shown")) return;
    band->SetLimitRect(image.left, image.top, image.right, image.bottom);
    band->SetFrameRect(image.left + 100, image.top + 100, image.right - 100, image.bottom - 100);
    band->SetVisible(true);
    DuiTest::Render(w.GetHWND());
    const RECT f = band->GetPos();
    if (!Check(f.bottom == image.bottom - 100, "the frame is placed")) return;
    // The step repaints the image panel (the frame, its overlay and the
    // picture under them).
    RECT panel;
    w.GetImagePanelRect(&panel);
    PartPainter painter(w.GetHWND());
    int y = f.bottom;
    int step = 0;
    const double drag = TimeMedian(41, "crop-frame drag step", [&] {
        y += (step++ % 20) < 10 ? -1 : 1;
        band->SetFrameRect(f.left, f.top, f.right, y);
        painter.Paint(panel);
        return band->GetPos().bottom == y;
    });
    const double whole = TimeMedian(11, "crop-frame drag step, whole window rendered", [&] {
        y += (step++ % 20) < 10 ? -1 : 1;
        band->SetFrameRect(f.left, f.top, f.right, y);
        return !DuiTest::Render(w.GetHWND()).isNull() && band->GetPos().bottom == y;
    });
    // What the step's paint spends on stretching the 8 MP picture alone.
    QImage target(image.right - image.left, image.bottom - image.top, QImage::Format_ARGB32_Premultiplied);
    const double stretch = TimeMedian(11, "the picture stretched", [&] {
        QPainter p(&target);
        CDuiDC dc(&p);
        RECT rc{0, 0, target.width(), target.height()};
        view->GetViewImage()->DrawToHDC(&dc, &rc);
        return true;
    });
    std::printf(
        "  drag step %.2f ms (image panel painted), %.2f ms (whole window rendered); the 8 MP picture "
        "stretched into %d x %d alone %.2f ms\n",
        drag, whole, target.width(), target.height(), stretch);
    Record("crop-frame drag step (main view, 8 MP picture)", drag, 8, "ms");
    Click(w, "btn_cannel_clip");
    DuiTest::Pump(20);
}

// The window's click on a colour mode up to the new picture in the view (its
// pictures replaced, seen from the dialog's loop), against the conversion of
// the same page and one decode of its result, in turns; the dialog's opening
// wait is taken off (its closing pause comes after the picture is shown).
void ColourConversion(MainWindow& w) {
    std::printf("Colour conversions, click to the new picture shown\n");
    ImageUnitCells record;
    if (!Check(CopyFileRecord(0, &record) && !record.strImportCopyPath.empty(), "the picture's import copy")) return;
    const std::string source = record.strImportCopyPath;
    struct Mode {
        const char* option;
        int target;
    };
    const Mode modes[] = {{"pic_throld", 5}, {"pic_gray", 4}};
    std::vector<double> shown, closed, plain, ratios;
    const std::string out = WorkingFolders.m_strTempDir + "converted.jpg";
    ImageControlEx* view = w.GetImageView();
    constexpr int kRuns = 12;  // after a warm-up pair
    for (int run = 0; run < kRuns + 2; ++run) {
        const Mode& m = modes[run % 2];
        const CvvImage* before = view->GetViewImage();
        double taken = -1;
        const auto c0 = Clock::now();
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (taken < 0 && view->GetViewImage() != before) taken = Ms(c0, Clock::now());
        });
        poll.start(1);
        w.ChangeColorMode(m.option);
        poll.stop();
        const QImage shot = DuiTest::Render(w.GetHWND());
        const double whole = Ms(c0, Clock::now());
        ImageUnitCells after;
        if (!Check(!shot.isNull() && taken > 0 && w.GetColorMode() == m.target && CopyFileRecord(0, &after) &&
                       after.nColorMode == m.target,
                   std::string("conversion ") + m.option))
            return;

        ImageProcessParam block = record.processParam;
        block.nTypeColor = m.target;
        block.nParam08 = 0;
        const auto p0 = Clock::now();
        const int converted = PG_ColorConvert(source.c_str(), out.c_str(), &block);
        CvvImage decoded;
        const bool loaded = decoded.Load(out, 1);
        const double alone = Ms(p0, Clock::now());
        if (!Check(converted == 0 && loaded, "PG_ColorConvert and the decode")) return;
        if (run < 2) continue;
        shown.push_back(taken - kDialogOpeningWaitMs);
        closed.push_back(whole - kDialogOpeningWaitMs - AuxDialogWorker::kPauseMs);
        plain.push_back(alone);
        ratios.push_back(shown.back() / alone);
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf(
        "  click to shown %.0f ms (opening wait of %.0f ms taken off), to the dialog gone and the window painted "
        "%.0f ms (both waits taken off); PG_ColorConvert + decode %.0f ms; ratio %.2f (middle 80%% of turns "
        "%.2f-%.2f)\n",
        Median(shown), kDialogOpeningWaitMs, Median(closed), Median(plain), Median(ratios), ratios[ratios.size() / 10],
        ratios[ratios.size() - 1 - ratios.size() / 10]);
    Record("colour conversion, click to shown / (PG_ColorConvert + one decode)", Median(ratios), 1.2, "x");
}

void MainWindowWithAPicture(Setup& setup) {
    ClearList();
    auto w = OpenWindow();
    if (!Check(Import(*w, {setup.Photo("page8mp.jpg", 300)}, 30000), "the 8 MP picture imported")) return;
    DuiTest::Pump(20);
    CropFrameDrag(*w);
    ColourConversion(*w);
    w.reset();
    DuiTest::Pump(20);
    ClearList();
}

// ---- The page-edge control -------------------------------------------------------

struct NoOwner : IEdgeControlOwner {
    void EnableAuxActionButtons() override {}
    void LeaveAuxProcess() override {}
};

class EdgeWindow : public WindowImplBase {
public:
    explicit EdgeWindow(IEdgeControlOwner* owner) : m_owner(owner) {}
    CControlUI* Ctl(LPCTSTR name) { return m_PaintManager.FindControl(name); }
    CControlUI* CreateControl(LPCTSTR tag) override {
        return DuiEqualNoCase(tag, "EdgeView") ? new ImageControlEx3(m_owner) : nullptr;
    }

protected:
    LPCTSTR GetWindowClassName() const override { return "EdgeBench"; }
    CDuiString GetSkinFile() override {
        // The control sized to the fitted picture, centred in the panel.
        return R"(<Window size="1600,900"><HorizontalLayout bkcolor="#FF2A2A2A" inset="200,0,200,0">)"
               R"(<EdgeView name="edge" width="1200" height="900"/></HorizontalLayout></Window>)";
    }
    CDuiString GetSkinFolder() override { return ""; }

private:
    IEdgeControlOwner* m_owner;
};

void EdgeControlDrag(Setup& setup) {
    std::printf("A page-edge control drag step at 1600 x 900\n");
    const std::string photo = setup.Photo("edge8mp.jpg", 300);
    ImageUnitCells r;
    r.strSourcePath = photo;
    r.strFilePath = photo;
    r.cutResult.corners[0] = {400, 300};
    r.cutResult.corners[1] = {2800, 300};
    r.cutResult.corners[2] = {2800, 2100};
    r.cutResult.corners[3] = {400, 2100};
    {
        std::lock_guard<std::recursive_mutex> hold(FileListLock());
        g_vecFileList = {r};
    }
    NoOwner owner;
    EdgeWindow window(&owner);
    HWND hwnd = window.Create(nullptr, "bench", WS_POPUP | WS_VISIBLE, 0);
    DuiTest::Pump(50);
    auto* edge = static_cast<ImageControlEx3*>(window.Ctl("edge"));
    if (!Check(edge != nullptr, "the page-edge control")) return;
    edge->SetViewSize(1600, 900);
    edge->SetMode(2);
    edge->ResetEditState();
    edge->SetFileIndex(0);
    edge->SetImageFile(photo);
    edge->SetDestFile(photo);
    edge->InitCutPoints();
    edge->DrawCutOverlay();
    DuiTest::GetManager(hwnd)->UpdateLayout();
    DuiTest::Render(hwnd);
    if (!Check(edge->GetViewImageSize() == CImageSize(1200, 900), "the picture fitted into 1600 x 900")) return;

    // The bottom-right corner, pressed and moved by one pixel a step.
    const RECT pos = edge->GetPos();
    const auto corner = edge->GetCutPoints()[2];
    int x = pos.left + static_cast<int>(corner.x), y = pos.top + static_cast<int>(corner.y);
    DuiTest::MouseMove(hwnd, POINT{x, y});
    DuiTest::Press(hwnd, POINT{x, y});
    if (!Check(edge->GetCutHandle() >= 10, "the corner is grabbed")) return;
    // Each step paints the control's rectangle, as the window's paint of
    // what the step invalidated does; it is timed in turns with a copy of
    // the view picture.
    PartPainter painter(hwnd);
    const cv::Mat picture = edge->ViewImage().clone();
    cv::Mat copied;
    int step = 0;
    const Paired drag =
        TimePaired(2001, "page-edge drag step against a copy of the view picture",
                   {[&] {
                        const int d = (step++ % 20) < 10 ? -1 : 1;
                        x += d;
                        y += d;
                        DuiTest::MouseMove(hwnd, POINT{x, y});
                        painter.Paint(pos);
                    },
                    [&] {
                        const auto moved = edge->GetCutPoints()[2];
                        return edge->IsChanged() && static_cast<int>(moved.x) == x - pos.left &&
                               static_cast<int>(moved.y) == y - pos.top;
                    }},
                   {[&] { copied = picture.clone(); }, [&] { return copied.size() == picture.size(); }});
    const double whole = TimeMedian(11, "page-edge drag step, whole window rendered", [&] {
        const int d = (step++ % 20) < 10 ? -1 : 1;
        x += d;
        y += d;
        DuiTest::MouseMove(hwnd, POINT{x, y});
        return !DuiTest::Render(hwnd).isNull();
    });
    DuiTest::Release(hwnd, POINT{x, y});
    std::printf(
        "  drag step %.2f ms (%.2f ms with the whole window rendered), copy of the %d x %d view picture %.2f ms\n",
        drag.a, whole, picture.cols, picture.rows, drag.b);
    PrintPaired("drag step / copy", drag);
    Record("page-edge control drag step at 1600 x 900", drag.a, 8, "ms");
    Record("page-edge control drag step / a copy of the view picture", drag.ratio, 3, "x");
    DestroyWindow(hwnd);
    DuiTest::Pump(20);
    ClearList();
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // Freed pictures stay with the heap: a fresh 8 MP buffer's first touch
    // costs tens of milliseconds on some machines, and whether a step gets
    // one depends on the heap's history, not on the step; with freed memory
    // kept, the figures compare the work the steps do.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    main_window_bench::BenchScreen screen("main_window_edit_bench");
    DuiTest::EnsureApplication();
    {
        Setup setup;
        const std::string only = argc > 1 ? argv[1] : "";
        // One section alone when named on the command line (for profiling).
        auto run = [&](const char* name, void (*section)(Setup&)) {
            if (only.empty() || only == name) section(setup);
        };
        run("view", ViewEditing);
        run("window", MainWindowWithAPicture);
        run("edge", EdgeControlDrag);
        run("rows", ThousandRows);
    }
    return PrintFigures();
}
