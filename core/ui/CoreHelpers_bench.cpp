// Speed figures of the core helpers and controls, each beside its floor in
// one run: shell thumbnails of 100 8 MP JPEGs against their full FreeImage
// decode, an image holder's load and draw against its decode, the shadow border against
// a plain stretch, grouping and sorting 10,000 names against sorting their
// titles, 1,000 file-list rows with a layout, and a cut-line or slider drag
// step against a plain repaint. Every timed step is checked; a failed step
// ends the program with 1 (a missed floor is printed as such).
#include "core/ImageUnitCells.h"
#include "core/PictureDecode.h"
#include "core/PublicData.h"
#include "core/PublicDataNameGroups.h"
#include "core/ui/CvvImage.h"
#include "core/ui/DcDrawing.h"
#include "core/ui/DialogBuilderCallbackEx.h"
#include "core/ui/PublicDataFileListNode.h"
#include "core/ui/ShellThumbnail.h"
#include "core/ui/SliderExUI.h"
#include "core/ui/VerLayoutUIProCut.h"
#include "platform/dui/UITesting.h"
#include "platform/dui/UIlib.h"
#include "testing/BenchFigures.h"

#include <QImage>
#include <QPainter>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <malloc.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace yp::bench;

std::string WritePhoto(const fs::path& path, int seed) {
    Check(yp::bench::WritePhoto(path.string(), 3264, 2448, seed), "an 8 MP photograph written");
    return path.string();
}

// A painter on a picture of its own, as a window's paint gives one.
struct Target {
    Target(int w, int h) : image(w, h, QImage::Format_ARGB32_Premultiplied) {}
    template <class Draw>
    void Paint(Draw draw) {
        image.fill(0xFF000000);
        QPainter painter(&image);
        CDuiDC dc(&painter);
        draw(&dc);
    }
    QRgb At(int x, int y) const { return image.pixel(x, y) & 0xFFFFFF; }
    QImage image;
};

// ---- Thumbnails and the image holder ------------------------------------------

void ThumbnailsAgainstDecode(const std::vector<std::string>& photos, const fs::path& work) {
    std::printf("Shell thumbnails of 100 8 MP JPEGs\n");
    std::vector<std::string> files;
    for (int i = 0; i < 100; ++i) {
        const fs::path file = work / ("IMG_" + std::to_string(1000 + i) + ".jpg");
        fs::copy_file(photos[static_cast<std::size_t>(i) % photos.size()], file);
        files.push_back(file.string());
    }
    // The floor's measure: FreeImage's own full decode of each file.
    auto decodeAll = [&] {
        for (const std::string& f : files) {
            cv::Mat m;
            if (!DecodePictureWithFreeImage(f, m) || m.cols != 3264 || m.rows != 2448 || m.channels() != 3)
                return false;
        }
        return true;
    };
    auto thumbnailAll = [&] {
        for (const std::string& f : files) {
            HBITMAP bitmap = nullptr;
            const int code = GetShellThumbnail(f, &bitmap);
            BITMAP info{};
            const bool ok = code == 0 && bitmap && GetObject(bitmap, sizeof info, &info) != 0 &&
                            info.bmWidth == kShellThumbnailSide && info.bmHeight == 83;
            if (bitmap) DeleteObject(bitmap);
            if (!ok) return false;
        }
        return true;
    };
    // Both passes read files the page cache holds (written just now). The
    // allocator's thresholds are fixed: left to adjust themselves, with other
    // buffers held between passes, the decodes' 24 MB bitmaps can go back to
    // the system after each file and be faulted in anew (five times slower
    // here), which would make either pass look better than it is.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    // The thumbnails walk their JPEGs in parts on several cores: their CPU
    // time (the process's, all threads) beside the time they take.
    std::vector<double> decode, thumb, thumbCpu;
    for (int round = 0; round < 3; ++round) {
        const auto d0 = Clock::now();
        if (!Check(decodeAll(), "full FreeImage decode of 100 JPEGs")) return;
        const auto t0 = Clock::now();
        const std::clock_t c0 = std::clock();
        if (!Check(thumbnailAll(), "shell thumbnails of 100 JPEGs")) return;
        thumbCpu.push_back(1000.0 * static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC);
        decode.push_back(Ms(d0, t0));
        thumb.push_back(Ms(t0, Clock::now()));
    }
    std::printf("  full FreeImage decode %.0f ms, shell thumbnails %.0f ms, CPU %.0f ms (100 files)\n", Median(decode),
                Median(thumb), Median(thumbCpu));
    // The thumbnail file of one picture: the bitmap, then its saving.
    const std::string out = (work / "thumbnail.jpg").string();
    const double bitmapMs = TimeMedian(7, "one shell thumbnail", [&] {
        HBITMAP bitmap = nullptr;
        const bool ok = GetShellThumbnail(files[0], &bitmap) == 0 && bitmap;
        if (bitmap) DeleteObject(bitmap);
        return ok;
    });
    const double fileMs = TimeMedian(7, "one thumbnail file", [&] {
        const ThumbnailSize size = MakeThumbnailFile(files[0], out);
        return size.cx == kShellThumbnailSide && fs::exists(out);
    });
    std::printf("  one thumbnail file %.1f ms, of which the shell bitmap %.1f ms\n", fileMs, bitmapMs);
    Record("shell thumbnails of 100 8 MP JPEGs / their full FreeImage decode", Median(thumb) / Median(decode), 0.4,
           "x");
}

void HolderAgainstDecode(const std::string& photo) {
    std::printf("Image holder: load and draw an 8 MP JPEG into 1000 x 750\n");
    Target target(1000, 750);
    const double decode = TimeMedian(7, "decode", [&] {
        cv::Mat m;
        return DecodePicture(photo, m) && m.cols == 3264;
    });
    const double holder = TimeMedian(7, "CvvImage::Load + DrawToHDC", [&] {
        CvvImage image;
        if (!image.Load(photo) || image.Width() != 3264 || image.Height() != 2448) return false;
        RECT rc{0, 0, 1000, 750};
        target.Paint([&](HDC dc) { image.DrawToHDC(dc, &rc); });
        return target.At(500, 375) != 0 && target.At(999, 749) != 0;
    });
    std::printf("  decode %.1f ms, load + draw %.1f ms\n", decode, holder);
    Record("CvvImage::Load + DrawToHDC into 1000 x 750 / its decode", holder / decode, 1.3, "x");
}

// The shadow border as the preview paints it (band of 10, no frame line)
// against the plain stretch of the same picture.
void ShadowAgainstStretch(const std::string& photo) {
    std::printf("Shadow border against a plain stretch into 1000 x 750\n");
    const cv::Mat full = cv::imread(photo, cv::IMREAD_COLOR | cv::IMREAD_IGNORE_ORIENTATION);
    if (!Check(!full.empty(), "the 8 MP picture decodes")) return;
    cv::Mat view;
    cv::resize(full, view, cv::Size(1000, 750), 0, 0, cv::INTER_AREA);
    Target target(1000, 750);
    const RECT rc{0, 0, 1000, 750};
    const RECT inner = ShadowBorderPictureRect(rc, 0, 10);
    const cv::Vec3b ring = ShadowBorderCanvas(cv::Size(inner.right - inner.left, inner.bottom - inner.top), CV_8UC3, 0,
                                              0x20232D, 10, 0x818181, 0.25)
                               .at<cv::Vec3b>(0, 0);
    const QRgb corner = qRgb(ring[2], ring[1], ring[0]) & 0xFFFFFF;
    const RECT outer{inner.left - 10, inner.top - 10, inner.right + 10, inner.bottom + 10};
    for (const auto& [name, picture] : {std::pair<const char*, const cv::Mat&>{"8 MP picture", full},
                                        std::pair<const char*, const cv::Mat&>{"1000 x 750 view picture", view}}) {
        const double plain = TimeMedian(15, std::string("StretchMatToDC, ") + name, [&] {
            target.Paint([&](HDC dc) { StretchMatToDC(dc, picture, &rc); });
            return target.At(0, 0) != 0 && target.At(500, 375) != 0;
        });
        const double shadow = TimeMedian(15, std::string("DrawMatWithShadowBorder, ") + name, [&] {
            target.Paint([&](HDC dc) { DrawMatWithShadowBorder(dc, picture, rc, 0, 0x20232D, 10, 0x818181, 0.25); });
            // The corner is the band's outer ring, the middle the picture.
            return target.At(outer.left, outer.top) == corner && target.At(500, 375) != corner;
        });
        // Where the time goes: the canvas, and the two stretches it paints.
        cv::Mat canvas;
        const double build = TimeMedian(15, "the canvas", [&] {
            canvas = ShadowBorderCanvas(cv::Size(inner.right - inner.left, inner.bottom - inner.top), picture.type(), 0,
                                        0x20232D, 10, 0x818181, 0.25);
            return !canvas.empty();
        });
        const double canvasPaint = TimeMedian(15, "the canvas painted", [&] {
            target.Paint([&](HDC dc) { StretchMatToDC(dc, canvas, &outer); });
            return target.At(outer.left, outer.top) == corner;
        });
        const double innerPaint = TimeMedian(15, "the picture painted inside", [&] {
            target.Paint([&](HDC dc) { StretchMatToDC(dc, picture, &inner); });
            return target.At(500, 375) != 0;
        });
        std::printf(
            "  %s: stretch %.2f ms, shadow border %.2f ms (canvas %.2f, whole canvas "
            "painted %.2f, picture painted inside %.2f)\n",
            name, plain, shadow, build, canvasPaint, innerPaint);
        // The border shrinks the picture into its band, so the like-for-like
        // stretch is the one into the picture's own rectangle; for a picture
        // already at the view size the stretch into the whole rectangle is a
        // 1:1 copy, a different job (shown, not judged).
        std::printf("  %s: shadow border / stretch into the whole rectangle %.2f x\n", name, shadow / plain);
        Record(std::string("DrawMatWithShadowBorder / StretchMatToDC of the picture into its place, ") + name,
               shadow / innerPaint, 1.5, "x");
    }
}

// ---- Names ----------------------------------------------------------------------

// 10,000 file names as imports bring them: camera counters in a few mixed-case
// prefixes, scans, pages and unnumbered names, in random order.
std::vector<std::string> MakeNames() {
    std::vector<std::string> names;
    std::mt19937 random(15);
    const char* prefixes[] = {"IMG_", "img_", "DSC", "scan_", "Page", "page", "扫描", ""};
    for (int i = 0; i < 9000; ++i) {
        const std::string prefix = prefixes[i % 8];
        const int number = static_cast<int>(random() % 100000);
        std::string digits = std::to_string(number);
        if (i % 3 == 0) digits = std::string(5 - std::min<std::size_t>(5, digits.size()), '0') + digits;
        names.push_back("/photos/" + prefix + digits + ".jpg");
    }
    const char* words[] = {"cover", "Notes", "receipt", "contract-final", "合同", "back page"};
    for (int i = 0; i < 1000; ++i) names.push_back("/photos/" + std::string(words[i % 6]) + " (" + "copy" + ").jpg");
    std::shuffle(names.begin(), names.end(), random);
    return names;
}

void GroupsAgainstSort() {
    std::printf("10,000 names grouped and sorted\n");
    const std::vector<std::string> names = MakeNames();
    std::vector<std::string> titleSource;
    for (const std::string& n : names) titleSource.push_back(CPublicData::GetFileTitle(n));
    std::vector<ImageUnitCells> recordSource(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) recordSource[i].strFilePath = names[i];

    std::vector<double> groupMs, sortMs;
    for (int run = 0; run < 9; ++run) {
        std::vector<ImageUnitCells> records = recordSource;
        NameGroupList groups;
        const auto g0 = Clock::now();
        for (ImageUnitCells& r : records) CPublicData::AddToNameGroups(groups, std::move(r));
        const bool sorted = CPublicData::SortNameGroups(groups);
        groupMs.push_back(Ms(g0, Clock::now()));
        std::size_t total = 0;
        bool ordered = sorted;
        for (const CRulesAndCount& g : groups) {
            total += g.m_items.size();
            for (std::size_t k = 1; g.m_bNumbered && k < g.m_items.size(); ++k) {
                const std::string& a = g.m_items[k - 1].strFilePath;
                const std::string& b = g.m_items[k].strFilePath;
                if (NumberedTitleLess(CPublicData::GetFileTitle(b), b, CPublicData::GetFileTitle(a), a))
                    ordered = false;
            }
        }
        if (!Check(total == names.size() && ordered && groups.size() > 2, "10,000 names in sorted groups")) return;

        std::vector<std::string> titles = titleSource;
        const auto s0 = Clock::now();
        std::sort(titles.begin(), titles.end());
        sortMs.push_back(Ms(s0, Clock::now()));
        if (!Check(std::is_sorted(titles.begin(), titles.end()), "sorted titles")) return;
    }
    std::printf("  grouped and sorted %.2f ms, std::sort of the titles %.2f ms\n", Median(groupMs), Median(sortMs));
    Record("10,000 names grouped and sorted / std::sort of the titles", Median(groupMs) / Median(sortMs), 3.0, "x");
}

// ---- Windows ----------------------------------------------------------------------

// A file list of the bench's own: a tree view answering the list interface.
class BenchList : public CTreeViewUI, public IMyDuiListview {
public:
    LPVOID GetInterface(LPCTSTR name) override {
        if (std::string(name) == kMyDuiListviewInterface) return static_cast<IMyDuiListview*>(this);
        return CTreeViewUI::GetInterface(name);
    }
    void RefreshThumbnails() override { ++refreshes; }
    int refreshes = 0;
};

// The image view inside the cut layout: the view picture stretched into it,
// with a floating crop frame whose moves also move the cut lines.
class BenchView : public CContainerUI, public ICropFrameView {
public:
    LPVOID GetInterface(LPCTSTR name) override {
        if (std::string(name) == kCropFrameViewInterface) return static_cast<ICropFrameView*>(this);
        return CContainerUI::GetInterface(name);
    }
    void PaintBkImage(HDC dc) override { StretchMatToDC(dc, picture, &m_rcItem); }
    CControlUI* GetCropFrame() override { return frame; }
    void SetCropFrameRect(int left, int top, int right, int bottom) override {
        frame->SetPos(RECT{left, top, right, bottom});
        if (cut) SetLines(*cut, frame->GetPos());
    }
    static void SetLines(CVerLayoutUIProCut& layout, const RECT& f) {
        const RECT lines[4] = {{f.left, f.top, f.right, f.top},
                               {f.left, f.bottom, f.right, f.bottom},
                               {f.left, f.top, f.left, f.bottom},
                               {f.right, f.top, f.right, f.bottom}};
        const BYTE ids[4] = {CVerLayoutUIProCut::kEdgeTop, CVerLayoutUIProCut::kEdgeBottom,
                             CVerLayoutUIProCut::kEdgeLeft, CVerLayoutUIProCut::kEdgeRight};
        LOGBRUSH brush{};
        brush.lbColor = RGB(0, 120, 215);
        const DWORD dashes[2] = {6, 4};
        layout.SetCutLines(lines, ids, &brush, 4, 2, dashes, 2);
    }
    cv::Mat picture;
    CControlUI* frame = nullptr;
    CVerLayoutUIProCut* cut = nullptr;
};

class BenchWindow : public WindowImplBase {
public:
    explicit BenchWindow(std::string skin) : m_skin(std::move(skin)) {}
    CControlUI* Ctl(LPCTSTR name) { return m_PaintManager.FindControl(name); }
    CControlUI* CreateControl(LPCTSTR tag) override {
        if (DuiEqualNoCase(tag, "BenchList")) return new BenchList;
        if (DuiEqualNoCase(tag, "BenchView")) return new BenchView;
        return CreateCoreControl(tag);
    }

protected:
    LPCTSTR GetWindowClassName() const override { return "CoreHelpersBench"; }
    CDuiString GetSkinFile() override { return m_skin; }
    CDuiString GetSkinFolder() override { return ""; }

private:
    std::string m_skin;
};

void ListRowsAndLayout() {
    std::printf("1,000 file-list rows and a layout\n");
    for (int mode : {0, 1}) {
        const double ms = TimeMedian(5, "1,000 rows and a layout", [&] {
            BenchWindow window(
                R"(<Window size="400,900"><VerticalLayout><BenchList name="FileList" vscrollbar="true"/>)"
                R"(</VerticalLayout></Window>)");
            HWND hwnd = window.Create(nullptr, "bench", WS_POPUP | WS_VISIBLE, 0);
            auto* list = static_cast<BenchList*>(window.Ctl("FileList"));
            if (!list) return false;
            for (int i = 0; i < 1000; ++i) {
                auto* node = new CTreeNodeUI;
                if (CPublicData::InitFileListNode("/photos/IMG_" + std::to_string(10000 + i) + ".jpg", node, mode,
                                                  list) != 0) {
                    delete node;
                    return false;
                }
            }
            DuiTest::GetManager(hwnd)->UpdateLayout();
            const RECT first = list->GetItemAt(999)->GetPos();
            const bool ok = list->GetCount() == 1000 && first.bottom > first.top &&
                            list->refreshes == (mode == 1 ? 1000 : 0) && list->GetScrollRange().cy > 0;
            DestroyWindow(hwnd);
            DuiTest::Pump(0);
            return ok;
        });
        Record(std::string("1,000 InitFileListNode rows and a layout, ") + (mode ? "thumbnail" : "list") + " view", ms,
               200, "ms");
    }
}

// A drag step (the pointer moved with the button down, the window painted)
// against painting the same window unchanged.
void DragStepsAgainstRepaint(const std::string& photo, const fs::path& work) {
    std::printf("Cut-line and slider drag steps in a 1280 x 800 window\n");
    QImage thumb(10, 20, QImage::Format_ARGB32);
    thumb.fill(QColor(47, 124, 246));
    thumb.save(QString::fromStdString((work / "thumb.png").string()), "PNG");
    QImage rail(8, 8, QImage::Format_ARGB32);
    rail.fill(QColor(200, 200, 200));
    rail.save(QString::fromStdString((work / "rail.png").string()), "PNG");
    CPaintManagerUI::SetResourcePath((work.string() + "/").c_str());
    BenchWindow window(
        R"(<Window size="1280,800"><VerticalLayout bkcolor="#FFF5F6F7">)"
        R"(<VerLayoutUIProCut name="cut" inset="20,20,20,20" bkcolor="#FF20232D"><BenchView name="view"/></VerLayoutUIProCut>)"
        R"(<HorizontalLayout height="40" inset="40,10,40,10"><SliderEx name="slider" height="20" min="0" max="1000" )"
        R"(value="200" value1="800" thumbsize="10,20" thumbsize1="10,20" bkimage="rail.png" thumbimage="thumb.png" )"
        R"(thumbimage1="thumb.png"/></HorizontalLayout></VerticalLayout></Window>)");
    HWND hwnd = window.Create(nullptr, "bench", WS_POPUP | WS_VISIBLE, 0);
    DuiTest::Pump(50);
    auto* cut = static_cast<CVerLayoutUIProCut*>(window.Ctl("cut"));
    auto* view = static_cast<BenchView*>(window.Ctl("view"));
    auto* slider = static_cast<CSliderExUI*>(window.Ctl("slider"));
    if (!Check(cut && view && slider, "the drag window's controls")) return;
    DuiTest::GetManager(hwnd)->UpdateLayout();
    const RECT v = view->GetPos();
    const cv::Mat full = cv::imread(photo, cv::IMREAD_COLOR | cv::IMREAD_IGNORE_ORIENTATION);
    cv::resize(full, view->picture, cv::Size(v.right - v.left, v.bottom - v.top), 0, 0, cv::INTER_AREA);
    view->frame = new CControlUI;
    view->frame->SetFloat(true);
    view->frame->SetBorderSize(1);
    view->frame->SetBorderColor(0xFF2F7CF6);
    view->Add(view->frame);
    view->cut = cut;
    cut->SetFrameControl(view);
    view->SetCropFrameRect(v.left + 100, v.top + 80, v.right - 100, v.bottom - 80);
    const QImage first = DuiTest::Render(hwnd);
    if (!Check(first.width() == 1280 && first.height() == 800, "a 1280 x 800 window")) return;

    // Each drag step is followed by a plain repaint of the unchanged window,
    // so that both see the same load: the medians of both.
    auto stepsAndRepaints = [&](const std::string& what, const std::function<bool(int)>& step) {
        std::vector<double> steps, plain;
        for (int i = 0; i < 41; ++i) {
            const auto a = Clock::now();
            const bool ok = step(i);
            const auto b = Clock::now();
            const bool painted = DuiTest::Render(hwnd).width() == 1280;
            const auto c = Clock::now();
            if (!Check(ok && painted, what)) break;
            steps.push_back(Ms(a, b));
            plain.push_back(Ms(b, c));
        }
        return std::pair{Median(steps), Median(plain)};
    };

    // The bottom cut line, pressed and moved by one pixel a step.
    const RECT f = view->frame->GetPos();
    const int x = (f.left + f.right) / 2;
    int y = f.bottom;
    DuiTest::MouseMove(hwnd, POINT{x, y});
    DuiTest::Press(hwnd, POINT{x, y});
    Check(cut->GetDraggedEdge() == CVerLayoutUIProCut::kEdgeBottom, "the bottom cut line is grabbed");
    const auto [cutStep, cutPlain] = stepsAndRepaints("cut-line drag step", [&](int i) {
        y += (i % 20) < 10 ? -1 : 1;
        DuiTest::MouseMove(hwnd, POINT{x, y});
        const QImage shot = DuiTest::Render(hwnd);
        return view->frame->GetPos().bottom == y && cut->GetCutLines()[1].top == y && shot.width() == 1280;
    });
    DuiTest::Release(hwnd, POINT{x, y});

    // The slider's first thumb, pressed and moved by two pixels a step.
    const RECT t0 = slider->GetThumb0Rect();
    int sx = (t0.left + t0.right) / 2;
    const int sy = (t0.top + t0.bottom) / 2;
    DuiTest::MouseMove(hwnd, POINT{sx, sy});
    DuiTest::Press(hwnd, POINT{sx, sy});
    int lastValue = slider->GetThumbValue();
    const auto [sliderStep, sliderPlain] = stepsAndRepaints("slider drag step", [&](int i) {
        sx += (i % 20) < 10 ? 2 : -2;
        DuiTest::MouseMove(hwnd, POINT{sx, sy});
        const QImage shot = DuiTest::Render(hwnd);
        const int value = slider->GetThumbValue();
        const bool moved = value != lastValue;
        lastValue = value;
        return moved && shot.width() == 1280;
    });
    DuiTest::Release(hwnd, POINT{sx, sy});
    std::printf("  cut-line step %.2f ms (plain repaint %.2f ms), slider step %.2f ms (plain repaint %.2f ms)\n",
                cutStep, cutPlain, sliderStep, sliderPlain);
    Record("cut-line drag step / plain repaint, 1280 x 800", cutStep / cutPlain, 1.2, "x");
    Record("slider drag step / plain repaint, 1280 x 800", sliderStep / sliderPlain, 1.2, "x");
    DestroyWindow(hwnd);
    DuiTest::Pump(0);
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    DuiTest::EnsureApplication();
    const char* bin = std::getenv("YP_BIN_DIR");
    WorkingFolders.m_strProgramDir = (fs::absolute(bin ? bin : "bin")).string() + "/";
    char tmpl[] = "/tmp/yp-core-helpers-bench-XXXXXX";
    const fs::path work = ::mkdtemp(tmpl);
    std::vector<std::string> photos;
    const int count = argc > 1 && std::string(argv[1]) != "thumbnails" ? 4 : 10;
    for (int i = 0; i < count; ++i) photos.push_back(WritePhoto(work / ("photo" + std::to_string(i) + ".jpg"), i));
    std::printf("(8 MP JPEGs of %.1f MB)\n", static_cast<double>(fs::file_size(photos[0])) / 1e6);
    // One section alone when named on the command line (for profiling).
    const std::string only = argc > 1 ? argv[1] : "";
    auto run = [&](const char* name, const std::function<void()>& section) {
        if (only.empty() || only == name) section();
    };
    run("thumbnails", [&] { ThumbnailsAgainstDecode(photos, work); });
    run("holder", [&] { HolderAgainstDecode(photos[1]); });
    run("shadow", [&] { ShadowAgainstStretch(photos[2]); });
    run("names", [&] { GroupsAgainstSort(); });
    run("rows", [&] { ListRowsAndLayout(); });
    run("drag", [&] { DragStepsAgainstRepaint(photos[3], work); });
    std::error_code ec;
    fs::remove_all(work, ec);
    return PrintFigures();
}
