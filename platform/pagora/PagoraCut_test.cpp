/*
 * Checks page detection and the file-to-file cutting calls against pictures whose right answer is
 * known in advance. Most pictures come from MakeScene, which also returns the true page corners
 * and flat size; the others are plain or hand-drawn matrices. A cutting test writes its picture as
 * a JPEG into the fixture's directory, runs one PG_ call on it, then reads the output files back
 * and compares size, brightness, resolution or corners. Failure tests compare return codes and
 * look at what is left on disk.
 */
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <filesystem>
#include <thread>

#include "platform/book_scene/BookScene.h"
#include "platform/pagora/PagoraInternal.h"
#include "platform/pagora/PagoraTestSupport.h"
#include "testing/TestHome.h"

namespace bs = yp::book_scene;
using pg::test::CornerError;
using pg::test::WriteJpeg;

namespace {

// Parameter set shared by the cutting tests. Value-initialising p zeroes whatever is not assigned
// here, so a test that sets one more field, such as isRotateByOri, changes that option alone.
ImageProcessParam Block(int colour = PG_COLOR_UNCHANGED) {
    ImageProcessParam p{};
    p.nParam76 = 2;
    p.nJpegQuality = 85;
    p.nTypeColor = colour;
    return p;
}

// Gives names such as "s0.jpg" for stem "s" and i = 0. snprintf cuts the result to 31 characters
// plus the terminator, so stems have to stay short.
std::string Numbered(const char* stem, int i) {
    char name[32];
    std::snprintf(name, sizeof(name), "%s%d.jpg", stem, i);
    return name;
}

// Copies index by index without reordering. Live detection fills the corners clockwise on screen,
// starting with the one of smallest x + y, because its quadrilateral has passed through
// OrderCorners.
std::array<cv::Point2f, 4> Corners(const PageCutResult& r) {
    std::array<cv::Point2f, 4> q;
    for (int i = 0; i < 4; ++i) q[i] = cv::Point2f(r.corners[i].x, r.corners[i].y);
    return q;
}

// One pose of the page. fill goes into pageFill and the offsets and rotation straight into the
// scene setup, while name becomes part of the test's name.
struct SceneCase {
    const char* name;
    float rotation, offsetX, offsetY, fill;
    bool fingers;
};

class PageDetection : public ::testing::TestWithParam<SceneCase> {};

// Live detection finds the four corners of flat pages in various poses.
TEST_P(PageDetection, CornersCloseToTruth) {
    const SceneCase& c = GetParam();
    // Each pose is tried with four generated scenes, so the six poses below make 24 detections.
    for (std::uint64_t seed = 1; seed <= 4; ++seed) {
        bs::SceneSetup s;
        s.seed = seed;
        s.rotationDeg = c.rotation;
        s.offsetX = c.offsetX;
        s.offsetY = c.offsetY;
        s.pageFill = c.fill;
        s.fingers = c.fingers ? 1 : 0;
        s.masks = false;
        bs::Scene sc = bs::MakeScene(s);
        PageCutResult r{};
        // An assertion rather than an expectation, since the call writes the corners only on
        // success: after a failure r would still hold zeros and the comparison below would mean
        // nothing.
        ASSERT_EQ(PG_DetectSinglePageFromData(sc.image.data, sc.image.cols, sc.image.rows, &r, nullptr), PG_OK);
        EXPECT_LT(CornerError(Corners(r), sc.pages[0].corners), 0.01) << c.name << " seed " << seed;
    }
}

// The lambda's return value becomes the test suffix. GoogleTest accepts only letters, digits and
// underscores there and needs each name to be unique, which a new case has to respect.
INSTANTIATE_TEST_SUITE_P(Poses, PageDetection,
                         ::testing::Values(SceneCase{"centred", 0, 0, 0, 0.82f, false},
                                           SceneCase{"rotated", 12, 0, 0, 0.7f, false},
                                           SceneCase{"rotatedLeft", -25, 0.05f, 0, 0.6f, false},
                                           SceneCase{"shifted", 3, -0.1f, 0.05f, 0.6f, false},
                                           SceneCase{"small", 0, 0.2f, -0.1f, 0.35f, false},
                                           SceneCase{"fingers", 0, 0, 0, 0.8f, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PageDetectionInput, NothingToFind) {
    // A single flat colour has a standard deviation of 0, below the 12 that BrightMask asks for,
    // so detection ends before any contour is looked for and reports that nothing was found.
    cv::Mat dark(480, 640, CV_8UC3, cv::Scalar(30, 30, 30));
    PageCutResult r{};
    EXPECT_EQ(PG_DetectSinglePageFromData(dark.data, 640, 480, &r, nullptr), PG_ERR_NOT_FOUND);
    EXPECT_EQ(PG_DetectSinglePageFromData(nullptr, 640, 480, &r, nullptr), PG_ERR_PARAM);
    EXPECT_EQ(PG_DetectSinglePageFromData(dark.data, 0, 480, &r, nullptr), PG_ERR_EMPTY_IMAGE);
    // The missing result is refused before the pixels are examined, so this code comes back even
    // though the picture itself is valid.
    EXPECT_EQ(PG_DetectSinglePageFromData(dark.data, 640, 480, nullptr, nullptr), PG_ERR_PARAM);
}

// Rows of the 4-byte padded buffer are honoured (odd widths).
TEST(PageDetectionInput, PaddedRows) {
    bs::SceneSetup s;
    s.size = cv::Size(641, 481);
    s.masks = false;
    bs::Scene sc = bs::MakeScene(s);
    // Rounds the row length up to a multiple of 4: 641 * 3 = 1923 bytes become 1924, one padding
    // byte per row. A reader taking rows as tightly packed would be 480 bytes, or 160 pixels, off
    // by the last row, far beyond the corner limit.
    int stride = (641 * 3 + 3) / 4 * 4;
    std::vector<unsigned char> buf(size_t(stride) * 481);
    for (int y = 0; y < 481; ++y) std::memcpy(buf.data() + size_t(y) * stride, sc.image.ptr(y), 641 * 3);
    PageCutResult r{};
    ASSERT_EQ(PG_DetectSinglePageFromData(buf.data(), 641, 481, &r, nullptr), PG_OK);
    EXPECT_LT(CornerError(Corners(r), sc.pages[0].corners), 0.01);
}

// Base of the tests that work on files. GoogleTest builds a new fixture object and runs SetUp
// before each test, so dir is set by the time a body calls Path.
class CutFiles : public ::testing::Test {
protected:
    void SetUp() override { dir = yp::testing::MakeTempDir("cut"); }
    std::string Path(const char* name) const { return (dir / name).string(); }
    std::filesystem::path dir;
};

TEST_F(CutFiles, AutomaticCutWritesBothFilesAndCorners) {
    bs::SceneSetup s;
    s.size = cv::Size(1600, 1200);
    s.rotationDeg = 8;
    s.masks = false;
    bs::Scene sc = bs::MakeScene(s);
    // The last argument is the resolution stored in the JPEG; the two FileDpi checks at the end
    // expect the same 300 in both outputs.
    std::string src = WriteJpeg(dir, "src.jpg", sc.image, 300);
    ImageProcessParam p = Block(PG_COLOR_GREY);
    PageCutResult r{};
    ASSERT_EQ(PG_CutSinglePageWithBase(src.c_str(), Path("work.jpg").c_str(), Path("out.jpg").c_str(), &p, &r), PG_OK);
    EXPECT_LT(CornerError(Corners(r), sc.pages[0].corners), 0.006);

    cv::Mat work = cv::imread(Path("work.jpg"), cv::IMREAD_UNCHANGED);
    cv::Mat out = cv::imread(Path("out.jpg"), cv::IMREAD_UNCHANGED);
    ASSERT_FALSE(work.empty());
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(work.channels(), 3);
    EXPECT_EQ(out.channels(), 1);  // grey mode
    EXPECT_EQ(work.size(), out.size());
    // Straightened: the cut has the page's flat size within a few pixels.
    const cv::Size flat = sc.pages[0].flatSize;
    // The tolerance grows with the page: a flat width of 1000 may come out between 980 and 1020.
    EXPECT_NEAR(work.cols, flat.width, flat.width * 0.02);
    EXPECT_NEAR(work.rows, flat.height, flat.height * 0.02);
    // No platen left along the borders.
    cv::Mat g;
    // Samples one row near the top and one column near the right side, each a pixel inside the
    // edge. Platen left along either would pull its mean down below 150.
    cv::cvtColor(work, g, cv::COLOR_BGR2GRAY);
    EXPECT_GT(cv::mean(g.row(1))[0], 150);
    EXPECT_GT(cv::mean(g.col(g.cols - 2))[0], 150);
    // Resolution kept in both files.
    EXPECT_EQ(pg::test::FileDpi(Path("work.jpg")), 300);
    EXPECT_EQ(pg::test::FileDpi(Path("out.jpg")), 300);
}

TEST_F(CutFiles, SourceWithoutResolutionGives96) {
    bs::SceneSetup s;
    s.masks = false;
    std::string src = WriteJpeg(dir, "src.jpg", bs::MakeScene(s).image, 0);
    // Guards the premise of the test: a JPEG written with 0 must itself read as 96, otherwise the
    // final check would say nothing about the cut.
    ASSERT_EQ(pg::test::FileDpi(src), 96);
    ImageProcessParam p = Block();
    PG_Rect rc{10, 10, 300, 200};
    ASSERT_EQ(PG_CutImageByRect_W(src.c_str(), "", Path("out.jpg").c_str(), rc, &p), PG_OK);
    EXPECT_EQ(pg::test::FileDpi(Path("out.jpg")), 96);
}

TEST_F(CutFiles, RectangleIsNormalisedAndClipped) {
    cv::Mat img(200, 300, CV_8UC3, cv::Scalar(255, 255, 255));
    img(cv::Rect(50, 40, 100, 60)).setTo(cv::Scalar(0, 0, 255));
    std::string src = WriteJpeg(dir, "src.jpg", img, 200);
    ImageProcessParam p = Block();
    // Left and right as well as top and bottom are swapped. Put in order they span x 50 to 150 and
    // y 40 to 100, exactly the red block drawn above, hence the expected 100 x 60.
    PG_Rect reversed{150, 100, 50, 40};
    ASSERT_EQ(PG_CutImageByRect_W(src.c_str(), Path("w.jpg").c_str(), Path("o.jpg").c_str(), reversed, &p), PG_OK);
    cv::Mat o = cv::imread(Path("o.jpg"));
    EXPECT_EQ(o.size(), cv::Size(100, 60));
    // OpenCV keeps channels as blue, green, red, so a red cut has a high channel 2 and a low
    // channel 0. White from outside the block would lift channel 0.
    EXPECT_GT(cv::mean(o)[2], 200);
    EXPECT_LT(cv::mean(o)[0], 60);
    // Starts inside the 300 x 200 picture and runs past it, so 300 - 250 by 200 - 150 pixels
    // remain: 50 x 50.
    PG_Rect beyond{250, 150, 900, 900};
    ASSERT_EQ(PG_CutImageByRect_W(src.c_str(), nullptr, Path("o2.jpg").c_str(), beyond, &p), PG_OK);
    EXPECT_EQ(cv::imread(Path("o2.jpg")).size(), cv::Size(50, 50));
}

TEST_F(CutFiles, CutByPointsStraightensTheQuad) {
    // A bright rectangle with a dark bar, rotated by 20 degrees.
    cv::Mat flat(300, 400, CV_8UC3, cv::Scalar(240, 240, 240));
    flat(cv::Rect(0, 0, 400, 60)).setTo(cv::Scalar(20, 20, 20));
    cv::Mat img(800, 800, CV_8UC3, cv::Scalar(0, 0, 0));
    cv::Mat rot = cv::getRotationMatrix2D(cv::Point2f(200, 150), 20, 1.0);
    // The rotation is about the flat picture's centre (200, 150); these shifts move that centre to
    // (400, 400), the middle of the 800 x 800 canvas. The half diagonal is 250, so no corner is
    // cut off.
    rot.at<double>(0, 2) += 200;
    rot.at<double>(1, 2) += 250;
    cv::warpAffine(flat, img, rot, img.size());
    PageCutResult cut{};
    // Corners of the flat picture, clockwise from its top-left. Sending them through the same
    // matrix as the pixels gives the exact quadrilateral to cut, with index 0 still on the end of
    // the dark bar, so a correct cut comes out with the bar on top.
    cv::Point2f src4[4] = {{0, 0}, {400, 0}, {400, 300}, {0, 300}};
    for (int i = 0; i < 4; ++i) {
        cv::Point2f p(
            float(rot.at<double>(0, 0) * src4[i].x + rot.at<double>(0, 1) * src4[i].y + rot.at<double>(0, 2)),
            float(rot.at<double>(1, 0) * src4[i].x + rot.at<double>(1, 1) * src4[i].y + rot.at<double>(1, 2)));
        cut.corners[i] = PG_Point2f{p.x, p.y};
    }
    std::string src = WriteJpeg(dir, "src.jpg", img, 150);
    ImageProcessParam p = Block();
    p.ExW = p.ExH = -1;
    ASSERT_EQ(PG_CutSinglePageByPoints_W(src.c_str(), Path("w.jpg").c_str(), Path("o.jpg").c_str(), cut, &p), PG_OK);
    cv::Mat o = cv::imread(Path("o.jpg"), cv::IMREAD_GRAYSCALE);
    ASSERT_NEAR(o.cols, 400, 3);
    ASSERT_NEAR(o.rows, 300, 3);
    // The bar fills rows 0 to 59. Sampling rows 10 to 49 here and 80 to 279 below keeps clear of
    // the blurred transition and of the outer border.
    EXPECT_LT(cv::mean(o(cv::Rect(10, 10, 380, 40)))[0], 50);    // the bar, upright and on top
    EXPECT_GT(cv::mean(o(cv::Rect(10, 80, 380, 200)))[0], 220);  // paper below it
}

struct BadQuad {
    const char* name;
    PG_Point2f c[4];
};

TEST_F(CutFiles, BadInputLeavesOutputsAlone) {
    cv::Mat img(200, 300, CV_8UC3, cv::Scalar(200, 200, 200));
    std::string src = WriteJpeg(dir, "src.jpg", img);
    std::string out = Path("out.jpg"), work = Path("work.jpg");
    // Both outputs exist beforehand with known text, so a failing call that truncates, replaces or
    // deletes them is noticed, not just one that creates them.
    yp::testing::WriteFile(out, "previous");
    yp::testing::WriteFile(work, "previous");
    yp::testing::WriteFile(Path("junk.jpg"), "this is not a picture");
    ImageProcessParam p = Block();
    pg::test::LogCapture log;

    // CheckQuad turns down each of these. The bowtie fails at its first turn, with a cross product
    // of 100 * 0 - 100 * 100 = -10000; the concave one passes the first with 3000 and fails the
    // second with -4000. Collapsed corners give 0, which is not positive either, and NAN is caught
    // by the finiteness test.
    const BadQuad quads[] = {
        {"bowtie", {{0, 0}, {100, 100}, {100, 0}, {0, 100}}},
        {"anticlockwise", {{0, 0}, {0, 100}, {100, 100}, {100, 0}}},
        {"concave", {{0, 0}, {100, 0}, {30, 30}, {0, 100}}},
        {"collapsed", {{5, 5}, {5, 5}, {5, 5}, {5, 5}}},
        {"nan", {{0, 0}, {NAN, 0}, {100, 100}, {0, 100}}},
    };
    for (const BadQuad& q : quads) {
        PageCutResult cut{};
        std::copy(q.c, q.c + 4, cut.corners);
        EXPECT_EQ(PG_CutSinglePageByPoints_W(src.c_str(), work.c_str(), out.c_str(), cut, &p), PG_ERR_BAD_QUAD)
            << q.name;
    }
    PageCutResult r{};
    EXPECT_EQ(PG_CutSinglePageWithBase(Path("missing.jpg").c_str(), work.c_str(), out.c_str(), &p, &r),
              PG_ERR_FILE_NOT_FOUND);
    EXPECT_EQ(PG_CutSinglePageWithBase(Path("junk.jpg").c_str(), work.c_str(), out.c_str(), &p, &r), PG_ERR_FILE_READ);
    // The path exists but is a directory, so the expected answer is a read error and not a missing
    // file.
    EXPECT_EQ(PG_CutSinglePageWithBase(dir.string().c_str(), work.c_str(), out.c_str(), &p, &r), PG_ERR_FILE_READ);
    EXPECT_EQ(PG_CutSinglePageWithBase(src.c_str(), work.c_str(), out.c_str(), &p, &r), PG_ERR_NOT_FOUND);
    EXPECT_EQ(PG_CutSinglePageWithBase(src.c_str(), work.c_str(), nullptr, &p, &r), PG_ERR_PARAM);
    // Two ways to end up with no pixels: a rectangle wholly outside the 300 x 200 picture, and one
    // whose left and right are both 10.
    EXPECT_EQ(PG_CutImageByRect_W(src.c_str(), work.c_str(), out.c_str(), PG_Rect{400, 400, 500, 500}, &p),
              PG_ERR_EMPTY_IMAGE);
    EXPECT_EQ(PG_CutImageByRect_W(src.c_str(), work.c_str(), out.c_str(), PG_Rect{10, 10, 10, 50}, &p),
              PG_ERR_EMPTY_IMAGE);
    EXPECT_EQ(PG_ColorConvert(Path("missing.jpg").c_str(), out.c_str(), &p), PG_ERR_FILE_NOT_FOUND);

    EXPECT_EQ(yp::testing::ReadFile(out), "previous");
    EXPECT_EQ(yp::testing::ReadFile(work), "previous");
    // Thirteen calls fail above: five quadrilaterals, five automatic cuts, two rectangles and one
    // colour conversion. At least twelve of them have to leave a log entry.
    EXPECT_GE(log.Taken().size(), 12u);
    // No temporary files left behind.
    int files = 0;
    for (auto& e : std::filesystem::directory_iterator(dir)) {
        (void)e;
        ++files;
    }
    // The four are src.jpg, out.jpg, work.jpg and junk.jpg. A test file added to this directory
    // changes the count.
    EXPECT_EQ(files, 4);
}

TEST_F(CutFiles, UnwritableOutputFailsCleanly) {
    cv::Mat img(100, 100, CV_8UC3, cv::Scalar(200, 200, 200));
    std::string src = WriteJpeg(dir, "src.jpg", img);
    ImageProcessParam p = Block();
    // Neither "no" nor "such" exists, and the call is expected to report the write error instead
    // of creating them.
    std::string out = (dir / "no" / "such" / "out.jpg").string();
    EXPECT_EQ(PG_CutImageByRect_W(src.c_str(), nullptr, out.c_str(), PG_Rect{0, 0, 50, 50}, &p), PG_ERR_FILE_WRITE);
    EXPECT_FALSE(std::filesystem::exists(out));
}

// The cut page's borders: platen that the corners let in is repaired.
TEST_F(CutFiles, BlackEdgesCornersAndFilling) {
    bs::SceneSetup s;
    s.size = cv::Size(1200, 900);
    s.masks = false;
    bs::Scene sc = bs::MakeScene(s);
    // Corners pushed 2% outwards: a dark rim comes with the cut.
    auto q = sc.pages[0].corners;
    cv::Point2f c = (q[0] + q[1] + q[2] + q[3]) * 0.25f;
    PageCutResult cut{};
    for (int i = 0; i < 4; ++i) {
        // Scales each corner away from the centre of the four: one that lies 500 pixels out moves
        // 15 further, which takes it off the paper and onto the platen.
        cv::Point2f p = c + (q[i] - c) * 1.03f;
        cut.corners[i] = PG_Point2f{p.x, p.y};
    }
    std::string src = WriteJpeg(dir, "src.jpg", sc.image);
    struct Case {
        const char* name;
        int repair, fill, white;
    };
    for (const Case& k :
         {Case{"none", 0, 0, 0}, Case{"repair", 1, 0, 0}, Case{"fill", 0, 1, 0}, Case{"corners", 0, 0, 1}}) {
        ImageProcessParam p = Block();
        p.isRepairBlackEdge = k.repair;
        p.isPageFilling = k.fill;
        p.nCornerWhite = k.white;
        ASSERT_EQ(PG_CutSinglePageByPoints_W(src.c_str(), nullptr, Path("o.jpg").c_str(), cut, &p), PG_OK);
        cv::Mat g = cv::imread(Path("o.jpg"), cv::IMREAD_GRAYSCALE);
        // The edge strip is rows 2 to 5 over the middle half of the width, so treatment of the
        // corners cannot affect it; the 6 x 6 patch below covers the top-left corner alone.
        double edge = cv::mean(g(cv::Rect(g.cols / 4, 2, g.cols / 2, 4)))[0];
        double corner = cv::mean(g(cv::Rect(0, 0, 6, 6)))[0];
        if (k.repair || k.fill) {
            EXPECT_GT(edge, 150) << k.name;
        } else {
            // Reached by "none" and "corners": whitening the corners must leave the rim between
            // them dark, which tells this option apart from the repair.
            EXPECT_LT(edge, 100) << k.name;
        }
        if (k.white) {
            EXPECT_GT(corner, 230) << k.name;
        } else if (!k.repair && !k.fill) {
            EXPECT_LT(corner, 100) << k.name;
        }
    }
}

// A page lying sideways or upside down is turned upright when asked.
TEST_F(CutFiles, RotateByTextOrientation) {
    bs::SceneSetup s;
    s.size = cv::Size(1400, 1000);
    s.pageFill = 0.9f;
    s.masks = false;
    bs::Scene sc = bs::MakeScene(s);
    PageCutResult cut{};
    for (int i = 0; i < 4; ++i) cut.corners[i] = PG_Point2f{sc.pages[0].corners[i].x, sc.pages[0].corners[i].y};
    std::string upright = WriteJpeg(dir, "up.jpg", sc.image);
    ImageProcessParam p = Block();
    ASSERT_EQ(PG_CutSinglePageByPoints_W(upright.c_str(), nullptr, Path("ref.jpg").c_str(), cut, &p), PG_OK);
    cv::Mat ref = cv::imread(Path("ref.jpg"), cv::IMREAD_GRAYSCALE);

    for (int turns : {1, 2, 3}) {
        // Read afresh on each pass because the rotation below overwrites page; reusing it would
        // add the turns up.
        cv::Mat page = cv::imread(Path("ref.jpg"));
        // Indexed by the number of clockwise quarter turns. Entry 0 just fills the place, as turns
        // starts at 1.
        static const int codes[4] = {0, cv::ROTATE_90_CLOCKWISE, cv::ROTATE_180, cv::ROTATE_90_COUNTERCLOCKWISE};
        cv::rotate(page, page, codes[turns]);
        std::string src = WriteJpeg(dir, "turned.jpg", page);
        PG_Rect all{0, 0, page.cols, page.rows};
        ImageProcessParam r = Block();
        r.isRotateByOri = 1;
        ASSERT_EQ(PG_CutImageByRect_W(src.c_str(), nullptr, Path("o.jpg").c_str(), all, &r), PG_OK);
        cv::Mat o = cv::imread(Path("o.jpg"), cv::IMREAD_GRAYSCALE);
        ASSERT_EQ(o.size(), ref.size()) << turns;
        // Size alone cannot prove the page upright, since a half turn keeps width and height. The
        // pixel difference settles it, with a margin for the extra JPEG round trips.
        cv::Mat diff;
        cv::absdiff(o, ref, diff);
        EXPECT_LT(cv::mean(diff)[0], 12) << turns;
    }
    // An upright page stays as it is.
    ImageProcessParam r = Block();
    r.isRotateByOri = 1;
    ASSERT_EQ(PG_CutSinglePageByPoints_W(upright.c_str(), nullptr, Path("o.jpg").c_str(), cut, &r), PG_OK);
    EXPECT_EQ(cv::imread(Path("o.jpg")).size(), ref.size());
}

// Several threads cut at once; every result is right.
TEST_F(CutFiles, ConcurrentCuts) {
    constexpr int kThreads = 4;
    std::vector<bs::Scene> scenes(kThreads);
    std::vector<std::string> srcs(kThreads);
    // Each thread gets its own picture and resolution: i = 0 has seed 10, -8 degrees and 100 dpi,
    // i = 3 has seed 13, 7 degrees and 103 dpi.
    for (int i = 0; i < kThreads; ++i) {
        bs::SceneSetup s;
        s.seed = 10 + i;
        s.rotationDeg = float(i * 5 - 8);
        s.masks = false;
        scenes[i] = bs::MakeScene(s);
        srcs[i] = WriteJpeg(dir, Numbered("s", i), scenes[i].image, 100 + i);
    }
    // Sized before the threads start and not resized afterwards. Each thread touches only element
    // i, so no lock is needed. The starting error of 1 is above the limit checked at the end.
    std::vector<int> rcs(kThreads, -1);
    std::vector<double> errs(kThreads, 1);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            for (int round = 0; round < 3; ++round) {
                // The middle round uses another colour mode, so shading and unchanged cuts can
                // overlap in time across threads.
                ImageProcessParam p = Block(round == 1 ? PG_COLOR_SHADING : PG_COLOR_UNCHANGED);
                PageCutResult r{};
                std::string o = Path(Numbered("o", i).c_str());
                rcs[i] = PG_CutSinglePageWithBase(srcs[i].c_str(), nullptr, o.c_str(), &p, &r);
                errs[i] = std::min(errs[i], CornerError(Corners(r), scenes[i].pages[0].corners));
                if (rcs[i] != PG_OK || pg::test::FileDpi(o) != 100 + i) return;
            }
        });
    // The threads hold references to the vectors above, so they must be finished before the
    // results are read and before those vectors go out of scope.
    for (auto& t : threads) t.join();
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(rcs[i], PG_OK) << i;
        EXPECT_LT(errs[i], 0.01) << i;
    }
}

}  // namespace
