// The page-edge control redraws only the bands its quadrilateral covers
// and paints from a device copy kept in step: every step must give the
// pixels of drawing the quadrilateral anew on the view picture.
#include "canvas/ImageControlEx3Overlay.h"

#include "canvas/EdgeTestHost.h"
#include "canvas/ImageControlEx3.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <QImage>

#include <random>

namespace {

using namespace edge_test;

cv::Mat Noise(int w, int h, int seed) {
    cv::Mat m(h, w, CV_8UC3);
    cv::RNG(seed).fill(m, cv::RNG::UNIFORM, 0, 256);
    return m;
}

// The quadrilateral drawn anew on a copy of the view, call by call as the
// control always drew it.
cv::Mat DrawnAnew(const cv::Mat& view, const CutPoints& p) {
    cv::Mat out = view.clone();
    for (int i = 0; i < 4; ++i)
        cv::line(out, cv::Point2f(p[i].x, p[i].y), cv::Point2f(p[(i + 1) % 4].x, p[(i + 1) % 4].y),
                 cv::Scalar(0, 255, 0), 1, cv::LINE_AA);
    for (int i = 0; i < 8; ++i)
        cv::circle(out, cv::Point(cvRound(p[i].x), cvRound(p[i].y)), 5,
                   i < 4 ? cv::Scalar(0, 255, 0) : cv::Scalar(0, 164, 255), cv::FILLED, cv::LINE_AA);
    return out;
}

CutPoints Quad(PG_Point2f a, PG_Point2f b, PG_Point2f c, PG_Point2f d) {
    CutPoints p{};
    p[0] = a, p[1] = b, p[2] = c, p[3] = d;
    UpdateCutMidpoints(p);
    return p;
}

int Differing(const cv::Mat& a, const cv::Mat& b) {
    cv::Mat diff;
    cv::absdiff(a, b, diff);
    return cv::countNonZero(diff.reshape(1));
}

TEST(CutOverlay, BandRedrawsEqualDrawingAnewThroughDragsJumpsAndEdges) {
    const cv::Mat view = Noise(320, 240, 3);
    CutPoints drawn = Quad({40, 30}, {280, 35}, {270, 200}, {50, 210});
    cv::Mat overlay = view.clone();
    DrawCutShapes(overlay, drawn);
    ASSERT_EQ(Differing(overlay, DrawnAnew(view, drawn)), 0);
    cv::Mat device;
    cv::cvtColor(overlay, device, cv::COLOR_BGR2BGRA);

    std::mt19937 random(11);
    std::uniform_real_distribution<float> step(-3.f, 3.f), anywhere(-20.f, 340.f);
    for (int i = 0; i < 300; ++i) {
        CutPoints next = drawn;
        const int corner = i % 4;
        if (i % 50 == 49) {
            // A jump of every corner, some past the picture's edges.
            for (int c = 0; c < 4; ++c) next[c] = PG_Point2f{anywhere(random), anywhere(random) * 0.75f};
        } else if (i % 37 == 0) {
            next[corner] = next[(corner + 1) % 4];  // two corners on one pixel
        } else if (i % 23 == 0) {
            next[corner].x += 0.2f;  // moved less than a pixel
        } else {
            next[corner].x += step(random);
            next[corner].y += step(random);
        }
        UpdateCutMidpoints(next);
        const std::vector<cv::Rect> rewritten = RedrawCutShapes(overlay, view, drawn, next);
        CopyRectsToDevicePicture(overlay, device, rewritten);
        drawn = next;
        const cv::Mat anew = DrawnAnew(view, next);
        ASSERT_EQ(Differing(overlay, anew), 0) << "step " << i;
        cv::Mat shown;
        cv::cvtColor(device, shown, cv::COLOR_BGRA2BGR);
        ASSERT_EQ(Differing(shown, anew), 0) << "device copy, step " << i;
    }
    const cv::Mat before = overlay.clone();
    EXPECT_TRUE(RedrawCutShapes(overlay, view, drawn, drawn).empty()) << "nothing moved: nothing redrawn";
    EXPECT_EQ(Differing(overlay, before), 0);
}

class EdgeOverlayPaint : public EdgeTest {
protected:
    void SetUp() override {
        EdgeTest::SetUp();
        Open();
        path = WriteJpeg(dir / "noise.jpg", Noise(800, 600, 9), 96);
        List({CutRecord(path, {100, 80}, {700, 90}, {690, 520}, {110, 530})});
        Enter(2, path, path, 0);
    }
    // Window pixels of the control that differ from the quadrilateral
    // drawn anew on the view picture.
    int PaintedDifferences() {
        const QImage shot = DuiTest::Render(hwnd).convertToFormat(QImage::Format_RGB888);
        const RECT r = edge->GetPos();
        const cv::Mat anew = DrawnAnew(edge->ViewImage(), edge->GetCutPoints());
        EXPECT_EQ(r.right - r.left, anew.cols);
        EXPECT_EQ(r.bottom - r.top, anew.rows);
        int differing = 0;
        for (int y = 0; y < anew.rows; ++y)
            for (int x = 0; x < anew.cols; ++x) {
                const uchar* s = shot.constScanLine(r.top + y) + 3 * (r.left + x);
                const cv::Vec3b v = anew.at<cv::Vec3b>(y, x);
                differing += s[0] != v[2] || s[1] != v[1] || s[2] != v[0];
            }
        return differing;
    }
    std::string path;
};

TEST_F(EdgeOverlayPaint, PaintsShowTheQuadrilateralDrawnAnewAfterEveryStep) {
    ASSERT_EQ(edge->ViewImage().size(), cv::Size(800, 600));
    EXPECT_EQ(PaintedDifferences(), 0) << "entered";
    // The bottom-right corner dragged, painted after each move.
    POINT at = At(690, 520);
    DuiTest::MouseMove(hwnd, at);
    ASSERT_EQ(edge->GetCutHandle(), 3);
    DuiTest::Press(hwnd, at);
    for (int i = 0; i < 12; ++i) {
        at.x += i < 6 ? 7 : -3;
        at.y += i % 3 == 0 ? -11 : 4;
        DuiTest::MouseMove(hwnd, at);
        EXPECT_EQ(PaintedDifferences(), 0) << "drag step " << i;
    }
    DuiTest::Release(hwnd, at);
    DuiTest::MouseMove(hwnd, At(400, 300));  // a hover changes nothing
    EXPECT_EQ(PaintedDifferences(), 0) << "hover";
    // Entered again on the same file: drawn anew, not from the last steps.
    Enter(2, path, path, 0);
    EXPECT_EQ(PaintedDifferences(), 0) << "entered again";
}

// The control straight in a coloured row (as the bench places it): the row
// leaves out its paint under the picture. The claim can be switched off to
// paint without that shortcut.
const char* kRowHost =
    R"(<Window size="840,640"><HorizontalLayout name="root" bkcolor="#FF2A2A2A" inset="10,10,10,10">
  <EdgeView name="edge" width="800" height="600" /></HorizontalLayout></Window>)";

class SwitchedEdge : public ImageControlEx3 {
public:
    using ImageControlEx3::ImageControlEx3;
    bool CoversRectOpaquely() const override { return claims && ImageControlEx3::CoversRectOpaquely(); }
    bool claims = true;
};

class EdgeRowPaint : public EdgeOverlayPaint {
protected:
    void SetUp() override {
        EdgeTest::SetUp();
        Open(kRowHost, [](IEdgeControlOwner* o) { return new SwitchedEdge(o); });
        path = WriteJpeg(dir / "noise.jpg", Noise(800, 600, 9), 96);
        List({CutRecord(path, {100, 80}, {700, 90}, {690, 520}, {110, 530})});
        Enter(2, path, path, 0);
    }
    // Paints of the control's rectangle, of it grown by the pixel an
    // invalidation adds and of the window are the same without the
    // shortcut; the count of paints that differ.
    int ShortcutDifferences() {
        auto* e = static_cast<SwitchedEdge*>(edge);
        const RECT r = edge->GetPos();
        int differing = 0;
        for (const RECT& part : {r, RECT{r.left - 1, r.top - 1, r.right + 1, r.bottom + 1}, RECT{0, 0, 840, 640}}) {
            e->claims = false;
            const QImage plain = duitest::PaintPart(hwnd, part);
            e->claims = true;
            differing += duitest::PaintPart(hwnd, part) != plain;
        }
        return differing;
    }
};

TEST_F(EdgeRowPaint, PaintsWithoutTheRowUnderThePictureLookTheSame) {
    ASSERT_TRUE(edge->CoversRectOpaquely());
    EXPECT_EQ(ShortcutDifferences(), 0) << "entered";
    EXPECT_EQ(PaintedDifferences(), 0) << "entered";
    const QImage shot = DuiTest::Render(hwnd);
    EXPECT_EQ(shot.pixel(5, 300), 0xFF2A2A2Au) << "the row beside the picture";
    POINT at = At(690, 520);
    DuiTest::MouseMove(hwnd, at);
    DuiTest::Press(hwnd, at);
    for (int i = 0; i < 6; ++i) {
        at.x -= 9;
        at.y += i % 2 ? -5 : 6;
        DuiTest::MouseMove(hwnd, at);
        EXPECT_EQ(ShortcutDifferences(), 0) << "drag step " << i;
        EXPECT_EQ(PaintedDifferences(), 0) << "drag step " << i;
    }
    DuiTest::Release(hwnd, at);

    // The picture stretched up and down into the control, and a grey one
    // shown without a mode.
    for (const cv::Size view : {cv::Size(600, 450), cv::Size(1000, 750)}) {
        Enter(2, path, path, 0, view.width, view.height);
        ASSERT_EQ(edge->ViewImage().size(), view);
        EXPECT_EQ(ShortcutDifferences(), 0) << view.width << " x " << view.height << " stretched";
    }
    edge->ExitMode();
    EXPECT_FALSE(edge->CoversRectOpaquely()) << "no picture";
    EXPECT_EQ(ShortcutDifferences(), 0) << "no picture";
    cv::Mat grey;
    cv::cvtColor(Noise(400, 300, 4), grey, cv::COLOR_BGR2GRAY);
    edge->SetImage(grey);
    edge->RefreshView();
    ASSERT_TRUE(edge->CoversRectOpaquely());
    EXPECT_EQ(ShortcutDifferences(), 0) << "grey picture";
    cv::Mat withAlpha;
    cv::cvtColor(Noise(400, 300, 4), withAlpha, cv::COLOR_BGR2BGRA);
    edge->SetImage(withAlpha);
    EXPECT_FALSE(edge->CoversRectOpaquely()) << "a picture with alpha";
}

}  // namespace
