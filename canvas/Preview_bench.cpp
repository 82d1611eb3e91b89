// Speed figures of the preview control, each beside its floor: loading a
// 16 MP JPEG into an 800 x 600 panel against a plain decode plus one area
// resize; one crop-frame drag step on a 1000 x 750 view against a bare
// stretch of that view; one adjustment preview of a 16 MP source against one
// decode into a reused buffer; one watermark preview step (tilted picture,
// slanted text) on a 1000 x 750 view; the adjustment of 100 8 MP JPEGs
// against decoding, encoding and safely rewriting them (the file flushed
// before it replaces the old one, as every batch write is), with 1, 2 and 4
// workers. Meant for 2
// cores (taskset -c 0,1). Every timed step is checked; a failed step ends
// the program with 1 (a missed floor is printed as such).
#include "canvas/CanvasBenchSupport.h"
#include "canvas/ImageControlEx2.h"
#include "canvas/RubberBandControl.h"
#include "core/JpegResolution.h"
#include "core/ui/DcDrawing.h"
#include "core/ui/VerLayoutUIProCut.h"
#include "platform/dui/UITesting.h"
#include "platform/dui/UIlib.h"

#include <QImage>
#include <QPainter>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace canvas_bench;

// A photograph-like picture: shading, shapes and sensor noise.
cv::Mat Photo(int w, int h, int seed) {
    // The seed shifts blue and red and drives the shapes and the noise: the same seed gives the
    // same picture on every run, and different seeds give different ones.
    cv::Mat m(h, w, CV_8UC3);
    for (int y = 0; y < h; ++y) {
        auto* row = m.ptr<cv::Vec3b>(y);
        for (int x = 0; x < w; ++x)
            row[x] = cv::Vec3b(static_cast<uchar>((x * 255 / w + seed * 40) & 255), static_cast<uchar>(y * 255 / h),
                               static_cast<uchar>(((x + y) * 128 / (w + h) + seed * 17) & 255));
    }
    cv::RNG rng(seed);
    for (int i = 0; i < 60; ++i)
        cv::circle(m, cv::Point(rng.uniform(0, w), rng.uniform(0, h)), rng.uniform(20, 300),
                   cv::Scalar(rng.uniform(0, 255), rng.uniform(0, 255), rng.uniform(0, 255)), cv::FILLED);
    // Without noise the flat areas would compress far better and decode faster than a real
    // photograph, which would flatter every figure measured against a decode.
    cv::Mat noise(h, w, CV_8UC3);
    rng.fill(noise, cv::RNG::NORMAL, 0, 8);
    m += noise;
    return m;
}

std::string WritePhoto(const fs::path& dir, const std::string& name, int w, int h, int seed) {
    const std::string path = (dir / name).string();
    // A fixed quality keeps the file size, and with it the decoding work, the same from run to
    // run.
    cv::imwrite(path, Photo(w, h, seed), {cv::IMWRITE_JPEG_QUALITY, 90});
    return path;
}

// A window whose layout is the XML text given to the constructor. The factory has to be set before
// Create, because the controls are made while the window is created.
class BenchWindow : public WindowImplBase {
public:
    explicit BenchWindow(std::string skin) : m_skin(std::move(skin)) {}
    CControlUI* Ctl(LPCTSTR name) { return m_PaintManager.FindControl(name); }
    std::function<CControlUI*(LPCTSTR)> factory;

protected:
    LPCTSTR GetWindowClassName() const override { return "PreviewBench"; }
    CDuiString GetSkinFile() override { return m_skin; }
    CDuiString GetSkinFolder() override { return ""; }
    // Null means the tag is not one of the bench's own controls.
    CControlUI* CreateControl(LPCTSTR tag) override { return factory ? factory(tag) : nullptr; }

private:
    std::string m_skin;
};

int g_stand = 0;
// Only the type matters: it tells the control what kind of owner it has. The address belongs to an
// int and must not be dereferenced.
template <class T>
T* Kind() {
    return reinterpret_cast<T*>(&g_stand);
}

void LoadAgainstDecode(const std::string& photo) {
    std::printf("Loading a 16 MP JPEG into an 800 x 600 panel\n");
    ImageControlEx2 preview(Kind<CModalWindow>());
    // The control works without a window here. 4608 x 3456 and 800 x 600 are both 4:3, so the
    // fitted view fills the panel exactly and its size shows that the load worked.
    const double load = TimeMedian(7, "SetImageFile", [&] {
        preview.SetImageFile(photo, 800, 600, 0);
        return preview.GetViewImageSize() == CImageSize(800, 600);
    });
    // The floor does the least a load has to do: the same file read and decoded, then one area
    // resize to the same size.
    const double plain = TimeMedian(7, "imread + resize", [&] {
        const cv::Mat m = cv::imread(photo);
        if (m.empty()) return false;
        cv::Mat s;
        cv::resize(m, s, cv::Size(800, 600), 0, 0, cv::INTER_AREA);
        return s.cols == 800;
    });
    std::printf("  SetImageFile %.1f ms, imread + area resize %.1f ms\n", load, plain);
    Record("SetImageFile / (imread + area resize)", load / plain, 1.15, "x");
}

void DragStepAgainstStretch(const std::string& photo) {
    std::printf("One crop-frame drag step on a 1000 x 750 view\n");
    BenchWindow window(
        R"(<Window size="1040,790"><VerticalLayout inset="10,10,10,10"><ProCut name="procut"><HorizontalLayout name="panel">)"
        R"(<Preview name="preview" width="1000" height="750"/></HorizontalLayout></ProCut></VerticalLayout></Window>)");
    // Set before Create, which builds the controls from the layout above.
    window.factory = [](LPCTSTR tag) -> CControlUI* {
        if (DuiEqualNoCase(tag, "Preview")) return new ImageControlEx2(Kind<CProCutWindow>());
        if (DuiEqualNoCase(tag, "ProCut")) return new CVerLayoutUIProCut;
        return nullptr;
    };
    HWND hwnd = window.Create(nullptr, "bench", WS_POPUP | WS_VISIBLE, 0);
    DuiTest::Pump(50);
    auto* preview = static_cast<ImageControlEx2*>(window.Ctl("preview"));
    auto* band = new RubberBandControl;
    // A floating control keeps the position it is given instead of being laid out by its parent.
    band->SetFloat(true);
    band->SetEdgeOnlyMode(1);
    band->SetDragEnabled(0);
    preview->Add(band);
    preview->SetRubberBand(band);
    preview->m_bFrameMode = 1;
    preview->SetHandleMask(0xFF);
    static_cast<CVerLayoutUIProCut*>(window.Ctl("procut"))->SetFrameControl(preview);
    preview->SetImageFile(photo, 1000, 750, 0);
    // The command waits for the next paint, so the render below has to come before the size is
    // checked.
    preview->SetPendingCommand(6);
    DuiTest::Render(hwnd);
    Check(preview->GetViewImageSize() == CImageSize(1000, 750), "view of 1000 x 750");
    // A frame drawn inside the picture, placed.
    DuiTest::Drag(hwnd, POINT{110, 60}, POINT{910, 700}, 4);
    preview->SetPendingCommand(6);
    DuiTest::Render(hwnd);
    // The frame is in window coordinates and equals the two drag points. The view starts at (10,
    // 10), so x 110 is column 100 of the view.
    Check(band->GetPos() == RECT{110, 60, 910, 700}, "frame drawn");
    // The bottom edge, pressed and moved up and down by one pixel a step.
    const RECT f = band->GetPos();
    int y = f.bottom;
    // The middle of the bottom edge lies 400 pixels from either corner, so the press takes hold of
    // that edge and not of a corner.
    DuiTest::MouseMove(hwnd, POINT{(f.left + f.right) / 2, y});
    DuiTest::Press(hwnd, POINT{(f.left + f.right) / 2, y});
    int step = 0;
    const double drag = TimeMedian(41, "drag step", [&] {
        // Ten steps up, then ten down: the edge moves between 700 and 690, stays inside the view
        // and changes on every step, so no step is a repaint without a move.
        y += (step++ % 20) < 10 ? -1 : 1;
        DuiTest::MouseMove(hwnd, POINT{(f.left + f.right) / 2, y});
        // The paint is part of the step, because the user waits for it as well.
        DuiTest::Render(hwnd);
        return band->GetPos().bottom == y;
    });
    // Ends the drag outside the timing, before the view is copied for the floor.
    DuiTest::Release(hwnd, POINT{(f.left + f.right) / 2, y});
    // A bare stretch of the same view into a picture of the same size.
    QImage target(1000, 750, QImage::Format_ARGB32_Premultiplied);
    // A copy of its own, so the stretch does not depend on what the control does with its view.
    const cv::Mat view = preview->ViewImage().clone();
    const double stretch = TimeMedian(41, "bare stretch", [&] {
        QPainter painter(&target);
        CDuiDC dc(&painter);
        const RECT rc{0, 0, 1000, 750};
        StretchMatToDC(&dc, view, &rc);
        // Painting has to be finished before the picture is read.
        painter.end();
        return target.pixel(500, 375) != 0;
    });
    std::printf("  drag step %.2f ms, bare stretch %.2f ms\n", drag, stretch);
    // Two figures for one step: the ratio tells the overhead over bare drawing, the time in ms
    // tells how the drag feels.
    Record("drag step / bare stretch", drag / stretch, 2.0, "x");
    Record("drag step", drag, 8.0, "ms");
    DestroyWindow(hwnd);
}

void AdjustAgainstDecode(const std::string& photo) {
    std::printf("One adjustment preview of a 16 MP source\n");
    ImageControlEx2 preview(Kind<CHueContrastWindow>());
    preview.SetImageFile(photo, 1000, 750, 0);
    const double adjust = TimeMedian(9, "ImgPropertyAdjust", [&] {
        // Every run uses the same values. The view keeps 1000 x 750 because that is 4:3 like the
        // source.
        preview.ImgPropertyAdjust(1, 120, 60, 1, 0);
        return preview.GetViewImageSize() == CImageSize(1000, 750);
    });
    std::ifstream in(photo, std::ios::binary);
    // The file is read beforehand, so the floor times the decoding without the disk.
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // imdecode reuses this buffer once size and type match, so only the first run allocates it.
    cv::Mat reused;
    const double decode = TimeMedian(9, "decode into a reused buffer", [&] {
        cv::imdecode(bytes, cv::IMREAD_COLOR, &reused);
        // The full width of the photo shows that nothing was decoded at a reduced size.
        return reused.cols == 4608;
    });
    std::printf("  adjustment preview %.1f ms, decode %.1f ms\n", adjust, decode);
    Record("adjustment preview / decode into a reused buffer", adjust / decode, 1.5, "x");
}

void WatermarkSteps(const std::string& photo, const fs::path& work) {
    std::printf("Watermark preview steps on a 1000 x 750 view\n");
    ImageControlEx2 preview(Kind<CModalWindow>());
    preview.SetImageFile(photo, 1000, 750, 0);
    cv::Mat mark(200, 500, CV_8UC3, cv::Scalar(255, 255, 255));
    // The rectangle leaves a white border of 20 pixels around it, so the mark has edges for the
    // tilt to resample.
    cv::rectangle(mark, cv::Rect(20, 20, 460, 160), cv::Scalar(30, 30, 200), cv::FILLED);
    // PNG is lossless, so the mark is read back with exactly these colours.
    const std::string markPath = (work / "mark.png").string();
    cv::imwrite(markPath, mark);
    WatermarkParam picture;
    picture.nKind = 0;
    picture.nPosition = 4;
    picture.nRotate = 1;
    picture.nTransparency = 30;
    preview.SetWatermarkParam(picture);
    preview.SetWatermarkImage(markPath);
    QImage target(1000, 750, QImage::Format_ARGB32_Premultiplied);
    // The control is in no window, so nothing paints it by itself: it gets its area by hand, and
    // PaintBkImage then runs the pending command. Painter and device context are made anew for
    // each step and count in its time.
    auto paintOnce = [&] {
        QPainter painter(&target);
        CDuiDC dc(&painter);
        preview.SetPos(RECT{0, 0, 1000, 750}, false);
        preview.PaintBkImage(&dc);
    };
    const double tilted = TimeMedian(21, "tilted picture", [&] {
        preview.SetPendingCommand(7);
        paintOnce();
        // A command that has run reads 30 higher, 7 becoming 37 and 8 becoming 38, so a skipped
        // step is noticed. The norm is above 0 as soon as one pixel differs from the unmarked
        // scaled picture, so the mark was really drawn.
        return preview.GetPendingCommand() == 37 &&
               cv::norm(preview.ViewImage(), preview.ScaledImage(), cv::NORM_INF) > 0;
    });
    WatermarkParam text;
    text.nKind = 1;
    // Chinese and Latin characters together, so the step covers both sorts of glyph.
    text.strText = "样本水印 Sample";
    text.strFontName = "SimHei";
    text.crColor = 0x000000FF;
    text.nHAlign = text.nVAlign = 1;
    text.nAngle = 45;
    text.nTransparency = 40;
    // Replaces the picture's settings; photo and view stay loaded, so only the kind of watermark
    // differs between the two figures.
    preview.SetWatermarkParam(text);
    const double slanted = TimeMedian(21, "slanted text", [&] {
        preview.SetPendingCommand(8);
        paintOnce();
        return preview.GetPendingCommand() == 38 &&
               cv::norm(preview.ViewImage(), preview.ScaledImage(), cv::NORM_INF) > 0;
    });
    Record("watermark step, tilted picture", tilted, 16, "ms");
    Record("watermark step, slanted text", slanted, 16, "ms");
}

// Runs job(i) for i < count on the given number of threads.
double RunOnWorkers(int workers, int count, const std::function<bool(int)>& job, const std::string& what) {
    // next hands each index to exactly one thread. A worker stops at its first index past the end,
    // so with 100 jobs and 4 workers the counter finishes at 104. The job is called from several
    // threads at once and must keep its working data to itself.
    std::atomic<int> next{0}, failed{0};
    const auto a = Clock::now();
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w)
        threads.emplace_back([&] {
            for (int i = next++; i < count; i = next++)
                if (!job(i)) ++failed;
        });
    // Joining first makes the time run to the end of the slowest worker and makes the failure
    // count final before it is read. Starting the threads is part of the time.
    for (std::thread& t : threads) t.join();
    const double ms = Ms(a, Clock::now());
    Check(failed == 0, what + ": " + std::to_string(failed.load()) + " files failed");
    return ms;
}

// Compares whole batch runs with the least such a run needs: decode, encode and the same careful
// write.
void BatchAgainstDecodeEncode(const fs::path& work) {
    std::printf("Adjusting 100 8 MP JPEGs\n");
    const fs::path dir = work / "batch";
    fs::create_directories(dir);
    std::vector<std::string> originals;
    // Ten pictures are generated and each is copied ten times, which saves making 100; source i %
    // 10 goes to file i.
    for (int i = 0; i < 10; ++i)
        originals.push_back(WritePhoto(dir, "src" + std::to_string(i) + ".jpg", 3264, 2448, i));
    std::vector<std::string> files;
    for (int i = 0; i < 100; ++i) {
        const std::string path = (dir / ("IMG_" + std::to_string(i) + ".jpg")).string();
        fs::copy_file(originals[i % 10], path, fs::copy_options::overwrite_existing);
        files.push_back(path);
    }
    cv::setNumThreads(1);  // the workers are the parallelism
    // The adjustments rewrite the files in place, so every run reads what the one before it wrote.
    // The floor writes to a second name beside each file and leaves the inputs alone.
    for (int workers : {1, 2, 4}) {
        const double plain = RunOnWorkers(
            workers, 100,
            [&](int i) {
                const cv::Mat m = cv::imread(files[i]);
                // One buffer per job, because several workers encode at the same time.
                std::vector<unsigned char> bytes;
                return !m.empty() && cv::imencode(".jpg", m, bytes) &&
                       WriteJpegAtomically(files[i] + ".plain.jpg", std::move(bytes), 300);
            },
            "decode + encode + safe write");
        // Source and target are the same path, so the old file is replaced by the adjusted one.
        const double adjusted = RunOnWorkers(
            workers, 100,
            [&](int i) { return ImageControlEx2::BatchImgPropertyAdjust(files[i], files[i], 0, 120, 0, 1); },
            "BatchImgPropertyAdjust");
        const double full = RunOnWorkers(
            workers, 100,
            [&](int i) { return ImageControlEx2::BatchImgPropertyAdjust(files[i], files[i], 1, 120, 60, 1); },
            "BatchImgPropertyAdjust, all three");
        std::printf(
            "  %d workers: decode + encode + safe write %.0f ms, contrast %.0f ms, contrast + sharpness + stroke %.0f "
            "ms\n",
            workers, plain, adjusted, full);
        Record("batch contrast / (decode + encode + safe write), " + std::to_string(workers) + " workers",
               adjusted / plain, 1.3, "x");
        // A limit of 0 goes with the words no floor in the label: this ratio is shown for
        // information.
        Record("batch all three / (decode + encode + safe write), " + std::to_string(workers) + " workers (no floor)",
               full / plain, 0, "x");
    }
    // Back to the two threads main sets; the single one was for the batch alone.
    cv::setNumThreads(2);
}

}  // namespace

int main(int argc, char** argv) {
    // Has to come first: windows, painters and text drawing need the application object.
    DuiTest::EnsureApplication();
    // Two OpenCV threads match the two cores the figures are meant for.
    cv::setNumThreads(2);
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/yp-preview-bench-XXXXXX";
    const fs::path work = ::mkdtemp(tmpl);
    // 4608 x 3456 is about 15.9 million pixels. The single-picture measurements share this file
    // and only read it.
    const std::string photo16 = WritePhoto(work, "photo16.jpg", 4608, 3456, 3);
    LoadAgainstDecode(photo16);
    DragStepAgainstStretch(photo16);
    AdjustAgainstDecode(photo16);
    WatermarkSteps(photo16, work);
    // The switch counts only as the first argument. The batch makes its own pictures, so leaving
    // it out does not affect the other figures.
    if (argc < 2 || std::string(argv[1]) != "--no-batch") BatchAgainstDecodeEncode(work);
    std::error_code ec;
    // With an error code remove_all does not throw, so a folder that cannot be removed does not
    // spoil the result.
    fs::remove_all(work, ec);
    // The exit code comes from the figures recorded along the way.
    return PrintFigures();
}
