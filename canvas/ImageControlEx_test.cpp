/*
 * Drives the view control through loading, painting, zooming, cropping, saving and undo, and
 * checks its rectangles, labels and files against fixed numbers. Many tests set a place, paint,
 * and then read the image rectangle, scale or crop overlay, since these are brought up to date by
 * the paint. Some paint into a QImage with a host that reports an 800 x 600 panel; others render a
 * window. The last tests load pictures in the background and hold the decoder at a gate, so that
 * the order of events does not depend on timing.
 */
#include "canvas/ImageControlEx.h"

#include "canvas/CanvasTestSupport.h"
#include "canvas/MyDuiListviewUI.h"
#include "canvas/RubberBandControl.h"
#include "canvas/ViewDecodeGate.h"
#include "canvas/ViewTestHost.h"
#include "core/JpegResolution.h"
#include "core/ui/UiTestSetup.h"
#include "platform/dui/DuiTestSupport.h"
#include "testing/FileSizeLimit.h"
#include "testing/TestHome.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <QImage>
#include <QPainter>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// GoogleTest finds this through the namespace of RECT, so it has to stay outside the unnamed
// namespace; without it a failed comparison would print raw bytes.
void PrintTo(const RECT& r, std::ostream* os) {
    *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

namespace {

// The main window's part: an image panel of a fixed size.
struct PanelHost : ImageViewHost {
    // rc may be null when just the size is wanted.
    CImageSize GetImagePanelRect(RECT* rc) override {
        if (rc) *rc = panel;
        return CImageSize(panel.right - panel.left, panel.bottom - panel.top);
    }
    RECT panel{0, 0, 800, 600};
};

// The extension in name selects the encoder, and type CV_8UC1 gives a grey file, which the view
// then reports as one channel.
std::string WritePicture(const std::filesystem::path& dir, const std::string& name, int w, int h, int type = CV_8UC3) {
    cv::Mat m(h, w, type);
    cv::randu(m, 0, 255);
    const std::string path = (dir / name).string();
    cv::imwrite(path, m);
    return path;
}

using yp::testing::FileSizeLimit;

// Paints the view into a picture of the given size (no window needed).
void Paint(ImageControlEx& view, int w = 1600, int h = 1200) {
    // Larger than the 800 x 600 panel by default, so a view reaching beyond the panel can be
    // painted. The locals go in reverse order, which ends the painter before its canvas.
    QImage canvas(w, h, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    CDuiDC dc(&painter);
    view.PaintBkImage(&dc);
}

class ImageViewTest : public duitest::WindowTest {
protected:
    void SetUp() override {
        duitest::WindowTest::SetUp();
        dir = yp::testing::MakeTempDir("view");
    }
    std::filesystem::path dir;
    // A member, so that it outlives the views, which are locals of the tests and keep using it.
    PanelHost host;
};

TEST_F(ImageViewTest, WithoutAPictureTheViewHasNoSizeAndPaintsNothing) {
    ImageControlEx view(&host);
    EXPECT_EQ(view.GetImageWidth(), -1);
    EXPECT_EQ(view.GetImageHeight(), -1);
    view.SetPos(RECT{0, 0, 400, 300}, false);
    Paint(view);
    EXPECT_EQ(view.GetImageRect(), RECT{});
    view.ZoomAtPoint(1.1f, POINT{200, 150});
    EXPECT_EQ(view.GetPos(), (RECT{0, 0, 400, 300})) << "no zoom without a picture";

    const std::string text = (dir / "notes.jpg").string();
    // A picture's extension with plain text inside: the failure has to come from decoding, whereas
    // the other two names fail because there is no file to read.
    yp::testing::WriteFile(text, "not a picture");
    for (const std::string& bad : {text, (dir / "missing.jpg").string(), std::string()}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(view.SetImageFile(bad), 0);
        EXPECT_EQ(view.GetViewImageSize(), CImageSize(0, 0));
        view.ZoomAtPoint(1.1f, POINT{200, 150});
        EXPECT_EQ(view.GetPos(), (RECT{0, 0, 400, 300}));
    }
}

TEST_F(ImageViewTest, LoadsBothPicturesAndReportsTheChannels) {
    ImageControlEx view(&host);
    EXPECT_EQ(view.SetImageFile(WritePicture(dir, "colour.jpg", 640, 480)), 3);
    EXPECT_EQ(view.GetImageWidth(), 640);
    EXPECT_EQ(view.GetImageHeight(), 480);
    EXPECT_TRUE(view.IsVisible());
    // Loaded into the same view, so the channel count and the size must both be those of the new
    // picture and not of the colour one.
    EXPECT_EQ(view.SetImageFile(WritePicture(dir, "grey.jpg", 300, 200, CV_8UC1)), 1);
    EXPECT_EQ(view.GetViewImageSize(), CImageSize(300, 200));
}

TEST_F(ImageViewTest, ZoomKeepsThePointedPixelAndStopsAtTheLimits) {
    ImageControlEx view(&host);
    ASSERT_GT(view.SetImageFile(WritePicture(dir, "page.jpg", 400, 300)), 0);
    // The control has the picture's own 400 x 300 size, so one window pixel is one picture pixel
    // and the point (230, 170) starts on picture pixel (130, 70).
    view.SetPos(RECT{100, 100, 500, 400}, false);
    const POINT pt{230, 170};
    // Turns a window point into picture coordinates by its share of the control's width and
    // height, independently of the scale the view keeps.
    auto pixelUnder = [&](POINT p) {
        const RECT r = view.GetPos();
        return std::pair<double, double>{(p.x - r.left) * 400.0 / (r.right - r.left),
                                         (p.y - r.top) * 300.0 / (r.bottom - r.top)};
    };
    for (float factor : {1.1f, 1.1f, 1.1f, 0.9f, 1.1f, 0.9f, 0.9f}) {
        const auto before = pixelUnder(pt);
        view.ZoomAtPoint(factor, pt);
        const auto now = pixelUnder(pt);
        // One picture pixel of tolerance, because the control's rectangle holds whole pixels and
        // each zoom step rounds it.
        EXPECT_NEAR(now.first, before.first, 1.0);
        EXPECT_NEAR(now.second, before.second, 1.0);
    }
    const RECT kept = view.GetPos();
    // The factors above multiply to about 1.07, which leaves the view's corner near (91, 95), so
    // (50, 50) is outside and must change nothing.
    view.ZoomAtPoint(1.1f, POINT{50, 50});
    EXPECT_EQ(view.GetPos(), kept) << "a point outside the view";

    for (int i = 0; i < 200; ++i) view.ZoomAtPoint(1.1f, pt);
    EXPECT_LE(view.GetWidth(), ImageControlEx::kMaxZoomSide);
    // One more step would pass the limit, which shows that the zoom stopped because of it and not
    // long before. The width is checked here as the longer side, the height below as the shorter.
    EXPECT_GT(view.GetWidth() * 1.1, ImageControlEx::kMaxZoomSide) << "grew up to the limit";
    // The point moves along with the view's corner; a fixed one could end up outside the shrinking
    // view, where zooming does nothing.
    for (int i = 0; i < 400; ++i) view.ZoomAtPoint(0.9f, POINT{view.GetX() + 1, view.GetY() + 1});
    EXPECT_GE(view.GetHeight(), ImageControlEx::kMinZoomSide);
    EXPECT_LT(view.GetHeight() * 0.9, ImageControlEx::kMinZoomSide) << "shrank down to the limit";
}

TEST_F(ImageViewTest, ControlAtLeastThePanelIsStretchedElseFramed) {
    ImageControlEx view(&host);
    ASSERT_GT(view.SetImageFile(WritePicture(dir, "wide.jpg", 2000, 1000)), 0);
    view.SetPos(RECT{-600, -200, 1400, 800}, false);  // 1:1, larger than the panel
    Paint(view);
    EXPECT_EQ(view.GetImageRect(), (RECT{-600, -200, 1400, 800}));
    EXPECT_FLOAT_EQ(view.GetDisplayScale(), 1.0f);

    // The width equals the panel's 800, but the height of 400 is below 600. One short side is
    // enough for the framed drawing.
    view.SetPos(RECT{0, 100, 800, 500}, false);  // fitted: smaller than the panel
    Paint(view);
    const RECT framed = view.GetImageRect();
    EXPECT_GT(framed.left, 0);
    EXPECT_LT(framed.right, 800);
    EXPECT_GT(framed.top, 100);
    EXPECT_LT(framed.bottom, 500);
    // The margins must keep the 2:1 shape of the picture; the tolerance covers rounding to whole
    // pixels.
    EXPECT_NEAR(static_cast<double>(framed.right - framed.left) / (framed.bottom - framed.top), 2.0, 0.02);

    ImageControlEx other;  // another window's view: its parent is the reference
    ASSERT_GT(other.SetImageFile(WritePicture(dir, "small.jpg", 400, 300)), 0);
    CContainerUI parent;
    parent.SetPos(RECT{0, 0, 400, 300}, false);
    other.SetPos(RECT{0, 0, 400, 300}, false);
    Paint(other);
    EXPECT_EQ(other.GetImageRect(), (RECT{0, 0, 400, 300})) << "no parent: nothing to be smaller than";
}

TEST_F(ImageViewTest, CropOverlayFollowsTheFrame) {
    ImageControlEx view(&host);
    ASSERT_GT(view.SetImageFile(WritePicture(dir, "page.jpg", 800, 600)), 0);
    view.SetPos(RECT{0, 0, 1000, 800}, false);  // stretched: 1.25 screen pixels a picture pixel
    auto* frame = new RubberBandControl;
    auto* label = new CLabelUI;
    // Needed before the overlay can be looked up below: its corner marks are found by name.
    ASSERT_TRUE(view.CreateCornerButtons());
    view.Add(frame);
    view.Add(label);
    view.SetRubberBand(frame);
    view.SetSizeLabel(label);

    frame->SetPos(RECT{100, 100, 350, 300}, false);
    Paint(view);
    // The label shows window pixels, 350 - 100 by 300 - 100, and not the 200 x 160 picture pixels
    // the frame covers.
    EXPECT_EQ(label->GetText(), "250 x 200");
    // The label sits inside the frame's lower left corner: 2 pixels from the left edge, 5 above
    // the bottom, and 100 x 25 in size.
    EXPECT_EQ(label->GetPos(), (RECT{102, 270, 202, 295}));
    // The right and bottom fields hold width and height: 250 / 1.25 = 200 and 200 / 1.25 = 160.
    // The scale from the width, 1000 / 800, serves both axes although the height is stretched by
    // 1.33.
    EXPECT_EQ(view.GetFrameRectInImage(), (RECT{80, 80, 200, 160}));
    CControlUI* mark = CMyDuiListviewUI::FindByName(&view, "LefTop_Pic");
    ASSERT_TRUE(mark);
    // The mark lies two levels below the overlay, hence the two steps up.
    CControlUI* overlay = mark->GetParent()->GetParent();
    ASSERT_TRUE(overlay);
    EXPECT_TRUE(overlay->IsVisible());
    // The overlay reaches past the frame so that the marks can surround it: 5 pixels at the left,
    // 4 at the top and 6 at the right and bottom.
    EXPECT_EQ(overlay->GetPos(), (RECT{95, 96, 356, 306}));

    frame->SetPos(RECT{100, 100, 130, 300}, false);  // smaller side under 34: no corner marks
    Paint(view);
    EXPECT_EQ(label->GetText(), "30 x 200");
    EXPECT_FALSE(overlay->IsVisible());

    frame->SetPos(RECT{100, 100, 104, 300}, false);  // under 5 px: no outline, no label text
    Paint(view);
    EXPECT_EQ(label->GetText(), "");

    view.SetEditMode(2);
    // Set by hand, so that the 0 expected below can come just from hiding the controls.
    view.m_bModified = 1;
    view.HideCropControls();
    EXPECT_FALSE(frame->IsVisible());
    EXPECT_EQ(frame->GetPos(), RECT{});
    EXPECT_EQ(view.m_bModified, 0);
}

TEST_F(ImageViewTest, FrameKeepsItsPlaceOnThePictureThroughAZoom) {
    ImageControlEx view(&host);
    ASSERT_GT(view.SetImageFile(WritePicture(dir, "page.jpg", 800, 600)), 0);
    view.SetPos(RECT{0, 0, 800, 600}, false);
    auto* frame = new RubberBandControl;
    view.Add(frame);
    view.SetRubberBand(frame);
    frame->SetFloat(true);
    frame->SetPos(RECT{200, 150, 400, 300}, false);
    Paint(view);
    // At 800 x 600 the view shows the picture 1:1, so this is (200, 150) with a size of 200 x 150.
    const RECT before = view.GetFrameRectInImage();
    // The user lets go of the frame: its place on the picture is taken anew.
    TEventUI up;
    up.Type = UIEVENT_BUTTONUP;
    up.ptMouse = POINT{300, 200};
    frame->DoEvent(up);
    Paint(view);
    // The view grows to 880 x 660 with its corner near (-30, -20), so the frame has to move to
    // about x = 190 and become 220 wide to cover the same picture pixels.
    view.ZoomAtPoint(1.1f, POINT{300, 200});
    Paint(view);
    const RECT after = view.GetFrameRectInImage();
    EXPECT_NEAR(after.left, before.left, 1);
    EXPECT_NEAR(after.top, before.top, 1);
    EXPECT_NEAR(after.right, before.right, 1);
    EXPECT_NEAR(after.bottom, before.bottom, 1);
    EXPECT_GT(frame->GetWidth(), 200) << "the frame grew with the picture";
}

TEST_F(ImageViewTest, SaveKeepsTheResolutionAndAFailureKeepsTheOldFile) {
    ImageControlEx view(&host);
    const std::string dense = WritePicture(dir, "dense.jpg", 320, 240);
    ASSERT_TRUE(SetYelkJpegDpi(dense, 300));
    ASSERT_GT(view.SetImageFile(dense), 0);
    // Marked as changed by hand; a successful save must clear the mark, and the failed ones
    // further down must keep it.
    view.m_bModified = 1;
    ASSERT_TRUE(view.SaveEx(dense));
    int dpi = 0;
    ASSERT_TRUE(GetYelkJpegDpi(dense, &dpi));
    EXPECT_EQ(dpi, 300);
    EXPECT_EQ(view.m_bModified, 0);

    const std::string plain = WritePicture(dir, "plain.jpg", 320, 240);
    ASSERT_GT(view.SetImageFile(plain), 0);
    ASSERT_TRUE(view.SaveEx(plain));
    ASSERT_TRUE(GetYelkJpegDpi(plain, &dpi));
    // This file was given no resolution, so the 300 of the picture loaded before must not carry
    // over; 96 is written in its place.
    EXPECT_EQ(dpi, 96);

    const std::string grey = WritePicture(dir, "grey.jpg", 320, 240, CV_8UC1);
    ASSERT_EQ(view.SetImageFile(grey), 1);
    const std::string copy = (dir / "grey_copy.jpg").string();
    ASSERT_TRUE(view.SaveEx(copy));
    // Read unchanged, because imread by default turns a grey file into three channels and would
    // hide the difference.
    EXPECT_EQ(cv::imread(copy, cv::IMREAD_UNCHANGED).channels(), 1) << "a grey original is saved grey";

    // A write that fails half-way leaves the old file whole and no
    // temporary file beside it.
    const std::string photo = WritePicture(dir, "photo.jpg", 640, 480);
    ASSERT_TRUE(SetYelkJpegDpi(photo, 300));
    const std::string before = yp::testing::ReadFile(photo);
    // The old file must be larger than the limit below, or a save of similar size could fit and
    // nothing would fail.
    ASSERT_GT(before.size(), 65536u);
    ASSERT_GT(view.SetImageFile(photo), 0);
    view.m_bModified = 1;
    {
        // The limit holds for this block, so the repeated save after it has room again.
        FileSizeLimit limit(65536);
        EXPECT_FALSE(view.SaveEx(photo));
    }
    EXPECT_EQ(yp::testing::ReadFile(photo), before);
    EXPECT_EQ(view.m_bModified, 1) << "the changes are still unsaved";
    ASSERT_TRUE(view.SaveEx(photo)) << "the next save, with room, works";
    ASSERT_TRUE(GetYelkJpegDpi(photo, &dpi));
    EXPECT_EQ(dpi, 300);

    // An encoder that cannot write the target leaves the old file whole.
    const std::string odd = (dir / "page.unknown").string();
    // cv::imwrite picks its encoder by the extension and has none for this one.
    yp::testing::WriteFile(odd, "old contents");
    view.m_bModified = 1;
    EXPECT_FALSE(view.SaveEx(odd));
    EXPECT_EQ(yp::testing::ReadFile(odd), "old contents");
    EXPECT_EQ(view.m_bModified, 1) << "the changes are still unsaved";
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();

    // A view without a picture has nothing to write, so the save must fail and leave the existing
    // file alone.
    ImageControlEx empty(&host);
    EXPECT_FALSE(empty.SaveEx(odd));
    EXPECT_EQ(yp::testing::ReadFile(odd), "old contents");
}

TEST_F(ImageViewTest, UndoCopyHoldsTheViewPictureAndItsState) {
    ImageControlEx view(&host);
    // The state number is kept even when there is no picture to copy, so the two can be asked for
    // independently.
    view.SaveUndoImage(4);
    EXPECT_EQ(view.GetUndoState(), 4);
    EXPECT_TRUE(view.GetUndoImage().empty());
    ASSERT_GT(view.SetImageFile(WritePicture(dir, "page.jpg", 320, 240)), 0);
    view.SaveUndoImage(2);
    ASSERT_EQ(view.GetUndoImage().cols, 320);
    EXPECT_EQ(view.GetUndoState(), 2);
}

// A spread-like page: paper, two columns of text lines and a photo block.
std::string WritePage(const std::filesystem::path& dir, const std::string& name, int w, int h) {
    // OpenCV takes colours as blue, green, red, so this is a warm paper tone.
    cv::Mat m(h, w, CV_8UC3, cv::Scalar(232, 240, 246));
    cv::line(m, {w / 2, 0}, {w / 2, h}, cv::Scalar(190, 200, 210), 6);
    for (int column = 0; column < 2; ++column) {
        // For w = 2000 the second column runs from 1000 + 100 = 1100 to 2000 - 100 = 1900; the
        // text size follows from this width of 800.
        const int x0 = column * w / 2 + w / 20, x1 = (column + 1) * w / 2 - w / 20;
        // For h = 1200 the lines run from y = 120 to below 1080 in steps of 42.
        for (int y = h / 10; y < h * 9 / 10; y += h / 28)
            cv::putText(m, "The quick brown fox jumps over the lazy dog", {x0, y}, cv::FONT_HERSHEY_SIMPLEX,
                        (x1 - x0) / 900.0, cv::Scalar(40, 40, 40), 2, cv::LINE_AA);
    }
    cv::rectangle(m, {w * 6 / 10, h / 5}, {w * 9 / 10, h / 2}, cv::Scalar(60, 120, 200), cv::FILLED);
    cv::circle(m, {w * 3 / 4, h * 7 / 20}, h / 10, cv::Scalar(40, 200, 250), cv::FILLED);
    const std::string path = (dir / name).string();
    cv::imwrite(path, m);
    return path;
}

// The view in the image panel of a window, as the main window places it:
// fitted, with the crop frame, and zoomed in. Rendered for looking at.
class ViewInPanel : public view_test::ViewInPanelTest {
protected:
    // Centred in the panel with the given size.
    void Place(int w, int h) {
        // With the panel at (100, 50, 900, 650) the centre is (500, 350), so a size of 800 x 480
        // gives (100, 110, 900, 590). Halving drops the odd pixel of an odd size.
        const RECT p = panel->GetPos();
        const int cx = (p.left + p.right) / 2, cy = (p.top + p.bottom) / 2;
        view->SetPos(RECT{cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2});
    }
};

TEST_F(ViewInPanel, RendersFittedFramedAndZoomed) {
    const auto dir = yp::testing::MakeTempDir("panel");
    ASSERT_EQ(view->SetImageFile(WritePage(dir, "spread.jpg", 2000, 1200)), 3);
    ASSERT_EQ(panel->GetPos(), (RECT{100, 50, 900, 650}));
    Place(800, 480);  // fitted to the panel's width
    // Rendered before the image rectangle is read, because the paint is what works out where the
    // framed picture lies.
    QImage shot = DuiTest::Render(hwnd);
    const RECT drawn = view->GetImageRect();
    EXPECT_GT(drawn.left, 100);
    EXPECT_LT(drawn.right, 900);
    // The point lies in the 60 pixel strip between the panel's top at 50 and the control's top at
    // 110, so the panel's own colour must show there.
    EXPECT_EQ(duitest::PixelAt(shot, {500, 100}), 0xFFF5F6F7u) << "the panel above the picture";
    canvas_test::SavePng(hwnd, "image_view_fitted.png");

    frame->SetVisible(true);
    frame->SetPos(RECT{520, 220, 800, 420});
    shot = DuiTest::Render(hwnd);
    EXPECT_EQ(label->GetText(), "280 x 200");
    EXPECT_TRUE(DuiTest::IsShown(hwnd, "RightBottom_Pic"));
    // The outline's orange dashes run just outside the frame.
    int orange = 0;
    for (int x = 520; x < 800; ++x) {
        // Row 219 is the one directly above the frame's top at 220. The dashes leave gaps, so just
        // over 100 of the 280 columns are asked for.
        const QColor c = shot.pixelColor(x, 219);
        orange += c.red() > 200 && c.green() > 120 && c.green() < 200 && c.blue() < 80;
    }
    EXPECT_GT(orange, 100);
    canvas_test::SavePng(hwnd, "image_view_crop_frame.png");

    // The frame and its label are hidden so that the zoomed picture is rendered without them.
    frame->SetVisible(false);
    label->SetVisible(false);
    // Six steps of 1.1 enlarge about 1.77 times, from 800 x 480 to roughly 1417 x 850, which
    // passes the panel on both sides and switches to the stretched drawing.
    for (int i = 0; i < 6; ++i) view->ZoomAtPoint(1.1f, POINT{600, 300});
    shot = DuiTest::Render(hwnd);
    EXPECT_EQ(view->GetImageRect(), view->GetPos()) << "zoomed in: stretched over the control";
    EXPECT_LT(view->GetX(), 100);
    // x = 50 is left of the panel at 100 but within the enlarged view, so the window's background
    // there proves the clipping.
    EXPECT_EQ(duitest::PixelAt(shot, {50, 300}), 0xFF2B2E3Au) << "the panel clips the view";
    canvas_test::SavePng(hwnd, "image_view_zoomed.png");
}

}  // namespace

TEST_F(ImageViewTest, PicturesDecodedAsideAreTakenInAndALaterLoadWins) {
    const std::string first = WritePicture(dir, "first.jpg", 300, 200);
    const std::string second = WritePicture(dir, "second.jpg", 640, 480);
    const std::string third = WritePicture(dir, "third.jpg", 200, 100, CV_8UC1);
    // The later load is asynchronous too, or a synchronous SetImageFile
    // (then the loader is flushed by a load of the third file).
    for (const bool laterAside : {true, false}) {
        SCOPED_TRACE(laterAside ? "later load aside" : "later load synchronous");
        ImageControlEx view(&host);
        view.SetPos(RECT{0, 0, 400, 300}, false);
        // Holds the decoding of the first file until it is opened, so that the second load is sure
        // to arrive while the first is unfinished.
        view_test::DecodeGate gate(first);
        std::vector<std::string> arrived;
        auto note = [&](const std::string& name) {
            // The list is shared by reference, but the name is copied, as the parameter is gone by
            // the time the callback runs.
            return [&arrived, name](int n) { arrived.push_back(name + ":" + std::to_string(n)); };
        };
        view.BeginImageFile(first, note("first"));
        // Asked for while the first file is pending, so there is nothing to copy yet. The request
        // belongs to that file and must lapse when another load replaces it.
        view.SaveUndoImage(5);
        ASSERT_TRUE(gate.WaitHeld());
        EXPECT_TRUE(view.IsImagePending());
        EXPECT_EQ(view.GetImageFile(), first);
        EXPECT_EQ(view.GetViewImageSize(), CImageSize(0, 0)) << "no picture while it is decoded";
        Paint(view);
        EXPECT_EQ(view.GetImageRect(), (RECT{0, 0, 400, 300})) << "nothing but the place is painted";
        if (laterAside) {
            view.BeginImageFile(second, note("second"));
        } else {
            EXPECT_EQ(view.SetImageFile(second), 3);
            EXPECT_FALSE(view.IsImagePending());
        }
        // Opened after the replacement, so the first result becomes ready when nobody wants it any
        // more.
        gate.Open();
        bool sawFirst = false;
        auto watch = [&] {
            // 300 is the width of the first file alone; the others are 640 and 200 wide. Checking
            // at each turn of the wait also catches a picture shown just briefly.
            sawFirst = sawFirst || view.GetImageWidth() == 300;
            return !view.IsImagePending();
        };
        ASSERT_TRUE(DuiTest::PumpUntil(watch, 10000));
        EXPECT_EQ(view.GetViewImageSize(), CImageSize(640, 480));
        if (!laterAside) {
            // After a synchronous load nothing is pending and the wait above ends at once, perhaps
            // before the first result came in. Waiting for one more background load gives it time
            // to show up wrongly.
            view.BeginImageFile(third, note("third"));
            ASSERT_TRUE(DuiTest::PumpUntil(watch, 10000));
            EXPECT_EQ(view.GetViewImageSize(), CImageSize(200, 100));
            EXPECT_EQ(arrived, std::vector<std::string>{"third:1"});
        } else {
            // The callback of the replaced load is not called at all, not even with a 0.
            EXPECT_EQ(arrived, std::vector<std::string>{"second:3"});
        }
        EXPECT_FALSE(sawFirst) << "the replaced load never shows";
        EXPECT_TRUE(view.GetUndoImage().empty()) << "the undo copy asked for the first file is not made of another";
    }
}

TEST_F(ImageViewTest, ReadingThePicturesWaitsForALoadAside) {
    const std::string page = WritePicture(dir, "page.jpg", 320, 240);
    const std::string text = (dir / "notes.jpg").string();
    yp::testing::WriteFile(text, "not a picture");
    ImageControlEx view(&host);
    int calls = 0, channels = -1;
    view.BeginImageFile(page, [&](int n) {
        ++calls;
        channels = n;
    });
    view.SaveUndoImage(7);
    // The undo state is asked for first: the copy is that of the new picture.
    EXPECT_EQ(view.GetUndoState(), 7);
    EXPECT_FALSE(view.IsImagePending());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(channels, 3);
    ASSERT_NE(view.GetViewImage(), nullptr);
    EXPECT_EQ(view.GetViewImageSize(), CImageSize(320, 240));
    ASSERT_NE(view.GetOriginalImage(), nullptr);
    EXPECT_EQ(view.GetOriginalImage()->GetChannels(), 3);
    EXPECT_EQ(view.GetUndoImage().cols, 320);
    EXPECT_TRUE(view.IsVisible());
    // Gives the loader's queued message time to arrive; the picture was already taken, so the
    // callback must not run again.
    DuiTest::Pump(20);
    EXPECT_EQ(calls, 1) << "the loader's message finds nothing more to take";

    // A save waits too; a file without a picture arrives as 0 and leaves the view empty.
    view.BeginImageFile(page, nullptr);
    const std::string copy = (dir / "copy.jpg").string();
    EXPECT_TRUE(view.SaveEx(copy));
    EXPECT_EQ(cv::imread(copy).cols, 320);
    view.BeginImageFile(text, [&](int n) {
        ++calls;
        channels = n;
    });
    // Asking whether a load is pending does not complete it, unlike reading the picture, so this
    // load really arrives through the message loop.
    ASSERT_TRUE(DuiTest::PumpUntil([&] { return !view.IsImagePending(); }, 10000));
    // One call from the first load and one from this; the load with the null callback added none.
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(channels, 0);
    EXPECT_EQ(view.GetViewImageSize(), CImageSize(0, 0));
    EXPECT_EQ(view.GetOriginalImage(), nullptr);
}

TEST_F(ImageViewTest, AViewGoneWhileItsPictureIsDecodedDropsIt) {
    const std::string page = WritePicture(dir, "page.jpg", 320, 240);
    // The gate and the flag are declared outside the view's block, since decoding and messages can
    // outlast the view.
    view_test::DecodeGate gate(page);
    bool arrived = false;
    {
        ImageControlEx view(&host);
        view.BeginImageFile(page, [&](int) { arrived = true; });
        ASSERT_TRUE(gate.WaitHeld());
        // Opened just before the view is destroyed, so the decoded picture can become ready during
        // or after its destruction.
        gate.Open();
    }
    // A message left by the loader would be delivered here, when the view is gone, and must find
    // nobody to call.
    DuiTest::Pump(20);
    EXPECT_FALSE(arrived);
}
