#include "output/Watermark.h"

#include "output/OutputTestSupport.h"

#include "testing/DamagedPictures.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <mutex>
#include <tuple>

namespace {

using yp::testing::MakeTempDir;

cv::Mat Plain(int w, int h, cv::Vec3b c) { return cv::Mat(h, w, CV_8UC3, cv::Scalar(c[0], c[1], c[2])); }

WatermarkFileRecord PictureRecord(int x, int y, int w, int h, float scale, int position, int transparency) {
    WatermarkFileRecord r;
    r.nKind = 0;
    r.rcX = x;
    r.rcY = y;
    r.rcWidth = w;
    r.rcHeight = h;
    r.fScale = scale;
    r.nPosition = position;
    r.nTransparency = transparency;
    return r;
}

// A watermark whose left half is near-white (240) and right half has one
// channel at 239: only the right half may show.
cv::Mat KeyedMark() {
    cv::Mat p = Plain(20, 10, cv::Vec3b(240, 240, 240));
    p(cv::Rect(10, 0, 10, 10)).setTo(cv::Scalar(239, 20, 250));
    return p;
}

TEST(Watermark, PictureKeyingAndTransparency) {
    const cv::Mat S = Plain(200, 100, cv::Vec3b(100, 100, 100));
    const cv::Mat P = KeyedMark();
    // The preview rectangle (40, 20, 40 x 20) at scale 2 is (20, 10, 20 x 10).
    struct Case {
        int transparency;
        cv::Vec3b right;  // expected over the right half
    };
    for (const Case& c :
         {Case{0, cv::Vec3b(239, 20, 250)}, Case{100, cv::Vec3b(100, 100, 100)}, Case{50, cv::Vec3b(170, 60, 175)}}) {
        const cv::Mat R = ComposePictureWatermark(S, P, PictureRecord(40, 20, 40, 20, 2.0f, 9, c.transparency));
        ASSERT_FALSE(R.empty());
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 200; ++x) {
                const bool right = x >= 30 && x < 40 && y >= 10 && y < 20;
                const cv::Vec3b want = right ? c.right : cv::Vec3b(100, 100, 100);
                const cv::Vec3b got = R.at<cv::Vec3b>(y, x);
                for (int ch = 0; ch < 3; ++ch)
                    ASSERT_NEAR(got[ch], want[ch], 1) << "T=" << c.transparency << " at " << x << "," << y;
            }
    }
}

TEST(Watermark, PictureRectanglePlacementAndFallback) {
    const cv::Mat S = Plain(200, 100, cv::Vec3b(0, 0, 0));
    const cv::Mat P = Plain(10, 10, cv::Vec3b(10, 200, 30));
    auto painted = [](const cv::Mat& R) {
        cv::Mat mask;
        cv::inRange(R, cv::Scalar(10, 200, 30), cv::Scalar(10, 200, 30), mask);
        return cv::boundingRect(mask);
    };
    // Position code 8: bottom-right corner.
    EXPECT_EQ(painted(ComposePictureWatermark(S, P, PictureRecord(0, 0, 20, 20, 1.0f, 8, 0))),
              cv::Rect(180, 80, 20, 20));
    EXPECT_EQ(painted(ComposePictureWatermark(S, P, PictureRecord(0, 0, 20, 20, 1.0f, 4, 0))),
              cv::Rect(90, 40, 20, 20));
    // A preview rectangle that does not fit falls back to the relative one.
    WatermarkFileRecord r = PictureRecord(150, 50, 100, 100, 1.0f, 9, 0);
    r.fRelX = 0.1f;
    r.fRelY = 0.2f;
    r.fRelW = 0.25f;
    r.fRelH = 0.5f;
    EXPECT_EQ(painted(ComposePictureWatermark(S, P, r)), cv::Rect(20, 20, 50, 50));
    // An unreadable watermark picture draws nothing.
    EXPECT_TRUE(ComposePictureWatermark(S, cv::Mat(), r).empty());
}

// Pixels that differ from the plain background.
cv::Rect Drawn(const cv::Mat& R, const cv::Mat& S) {
    cv::Mat diff, grey, mask;
    cv::absdiff(R, S, diff);
    cv::cvtColor(diff, grey, cv::COLOR_BGR2GRAY);
    cv::threshold(grey, mask, 8, 255, cv::THRESH_BINARY);
    return cv::boundingRect(mask);
}

TEST(Watermark, ChineseTextInACjkFont) {
    const cv::Mat S = Plain(400, 300, cv::Vec3b(255, 255, 255));
    WatermarkFileRecord r;
    r.nKind = 1;
    r.text = "水印";
    r.fontFace = "SimHei";
    r.crColor = 0x000000FF;  // red
    r.nHAlign = 1;
    r.nVAlign = 1;
    // Automatic size: each character counts twice, f = 400 x 1.5 / 4 = 150;
    // the box (300 x 150) is centred at (50, 75).
    const cv::Mat R = ComposeTextWatermark(S, r);
    ASSERT_FALSE(R.empty());
    const cv::Rect box = Drawn(R, S);
    EXPECT_GT(box.width, 240);  // two full-width glyphs of 150 pixels
    EXPECT_GT(box.height, 100);
    EXPECT_GE(box.x, 50);
    EXPECT_LE(box.x + box.width, 350);
    EXPECT_NEAR(box.x + box.width / 2, 200, 12);
    EXPECT_GE(box.y, 75);
    EXPECT_LE(box.y + box.height, 75 + 150 * 13 / 10);
    // Red ink: blue and green stay low where the glyphs are solid.
    cv::Vec3b darkest(255, 255, 255);
    for (int y = box.y; y < box.y + box.height; ++y)
        for (int x = box.x; x < box.x + box.width; ++x)
            if (R.at<cv::Vec3b>(y, x)[0] < darkest[0]) darkest = R.at<cv::Vec3b>(y, x);
    EXPECT_LT(darkest[0], 40);
    EXPECT_GT(darkest[2], 200);
    // Real glyphs, not one missing-glyph box twice.
    WatermarkFileRecord a = r, b = r;
    a.text = "水";
    b.text = "印";
    a.nFontSize = b.nFontSize = 80;
    EXPECT_GT(cv::norm(ComposeTextWatermark(S, a), ComposeTextWatermark(S, b), cv::NORM_L1), 1e5);
    // Opacity 0 (transparency 100) leaves the picture as it was.
    r.nTransparency = 100;
    EXPECT_EQ(cv::norm(ComposeTextWatermark(S, r), S, cv::NORM_INF), 0);
    // An empty text draws nothing.
    r.text.clear();
    EXPECT_TRUE(ComposeTextWatermark(S, r).empty());
}

TEST(Watermark, SlantedTextKeepsThePictureSize) {
    const cv::Mat S = Plain(300, 200, cv::Vec3b(200, 200, 200));
    WatermarkFileRecord r;
    r.nKind = 1;
    r.text = "SAMPLE";
    r.nAngle = 45;
    r.nHAlign = 1;
    r.nVAlign = 1;
    const cv::Mat R = ComposeTextWatermark(S, r);
    ASSERT_EQ(R.size(), S.size());
    const cv::Rect box = Drawn(R, S);
    EXPECT_GT(box.width, 50);
    EXPECT_GT(box.height, 50);  // runs across the page at an angle
}

// Text at the automatic size stays whole on pages of every shape, straight
// in every alignment and slanted across the middle: no ink reaches the
// picture's border, and the mark still spans a good part of the page. Where
// the usual size fits it is kept.
TEST(Watermark, AutomaticTextFitsPagesOfEveryShape) {
    struct Page {
        const char* name;
        int w, h;
    } const pages[] = {{"portrait", 300, 400}, {"landscape", 400, 300}, {"wide strip", 500, 160}};
    struct Text {
        const char* text;
        const char* face;
    } const texts[] = {{"SAMPLE", "DejaVu Sans"}, {"WWW", "DejaVu Serif"}, {"样张", "SimHei"}};
    for (const Page& page : pages) {
        const cv::Mat S = Plain(page.w, page.h, cv::Vec3b(235, 238, 240));
        for (const Text& t : texts) {
            for (const int angle : {0, 45}) {
                for (int align = 0; align < 9; ++align) {
                    if (angle > 0 && align != 4) continue;
                    WatermarkFileRecord r;
                    r.nKind = 1;
                    r.text = t.text;
                    r.fontFace = t.face;
                    r.crColor = 0x000000FF;
                    r.nAngle = angle;
                    r.nHAlign = align / 3;
                    r.nVAlign = align % 3;
                    const std::string what = std::string(page.name) + ", " + t.text + ", angle " +
                                             std::to_string(angle) + ", alignment " + std::to_string(align);
                    const cv::Mat R = ComposeTextWatermark(S, r);
                    ASSERT_EQ(R.size(), S.size()) << what;
                    const cv::Rect box = Drawn(R, S);
                    EXPECT_GT(box.x, 0) << what;
                    EXPECT_GE(box.y, 0) << what;
                    EXPECT_LT(box.x + box.width, S.cols) << what;
                    EXPECT_LE(box.y + box.height, S.rows) << what;
                    const int across = angle > 0 ? std::min(S.cols, S.rows) : S.cols;
                    EXPECT_GT(std::max(box.width, box.height), across / 3) << what;
                }
            }
        }
    }
    EXPECT_EQ(AutomaticTextHeight(400, 300, "水印", "SimHei", 1, 1, 0), 150);  // 400 x 1.5 / 4: fits
}

TEST(Watermark, FileIsRewrittenWithItsResolution) {
    const auto dir = MakeTempDir();
    const std::string with = yp::output_test::WriteJpeg(dir / "a.jpg", 120, 80, 300);
    const std::string without = yp::output_test::WriteJpeg(dir / "b.jpg", 120, 80, 0);
    cv::imwrite((dir / "mark.png").string(), Plain(10, 10, cv::Vec3b(0, 0, 255)));
    for (const std::string& path : {with, without}) {
        WatermarkFileRecord r = PictureRecord(10, 10, 30, 30, 1.0f, 9, 0);
        r.path = path;
        r.picturePath = (dir / "mark.png").string();
        ASSERT_EQ(BatchWaterMarkCallBack(&r), 0);
        int dpi = 0;
        ASSERT_TRUE(GetYelkJpegDpi(path, &dpi));
        EXPECT_EQ(dpi, path == with ? 300 : 96);
        const cv::Mat back = cv::imread(path);
        EXPECT_GT(back.at<cv::Vec3b>(25, 25)[2], 200);
    }
    // A PNG keeps its pHYs resolution (rounded: 11811 px/m is 300 dpi); a
    // quality-100 JPEG without a JFIF header gets 96, not 257 read from its
    // quantisation table.
    std::vector<unsigned char> png;
    cv::imencode(".png", Plain(120, 80, cv::Vec3b(200, 200, 200)), png);
    ASSERT_TRUE(yp::base::SetPictureDpi(png, 300));
    const std::string pngPath = (dir / "c.png").string();
    yp::testing::WriteFile(pngPath, std::string(png.begin(), png.end()));
    std::vector<unsigned char> bare;
    cv::imencode(".jpg", Plain(120, 80, cv::Vec3b(200, 200, 200)), bare, {cv::IMWRITE_JPEG_QUALITY, 100});
    ASSERT_EQ(bare[3], 0xE0);
    bare.erase(bare.begin() + 2, bare.begin() + 4 + ((bare[4] << 8) | bare[5]));
    const std::string barePath = (dir / "d.jpg").string();
    yp::testing::WriteFile(barePath, std::string(bare.begin(), bare.end()));
    for (const auto& [path, want] : {std::pair{pngPath, 300}, std::pair{barePath, 96}}) {
        WatermarkFileRecord r = PictureRecord(10, 10, 30, 30, 1.0f, 9, 0);
        r.path = path;
        r.picturePath = (dir / "mark.png").string();
        ASSERT_EQ(BatchWaterMarkCallBack(&r), 0) << path;
        int dpi = 0;
        ASSERT_TRUE(GetYelkJpegDpi(path, &dpi)) << path;
        EXPECT_EQ(dpi, want) << path;
    }

    // Unreadable source or watermark: the file stays byte for byte.
    const std::string before = yp::testing::ReadFile(with);
    WatermarkFileRecord missing = PictureRecord(10, 10, 30, 30, 1.0f, 9, 0);
    missing.path = with;
    missing.picturePath = (dir / "none.png").string();
    EXPECT_EQ(BatchWaterMarkCallBack(&missing), 1);
    EXPECT_EQ(missing.nResult, kWatermarkFailed);
    missing.path = (dir / "none.jpg").string();
    missing.picturePath = (dir / "mark.png").string();
    EXPECT_EQ(BatchWaterMarkCallBack(&missing), 1);
    EXPECT_EQ(missing.nResult, kWatermarkFailed);
    EXPECT_EQ(yp::testing::ReadFile(with), before);
    // An empty text is nothing to draw, not a failure; a written file says so.
    WatermarkFileRecord empty;
    empty.path = with;
    empty.nKind = 1;
    EXPECT_EQ(BatchWaterMarkCallBack(&empty), 1);
    EXPECT_EQ(empty.nResult, kWatermarkNothingToDraw);
    EXPECT_EQ(yp::testing::ReadFile(with), before);
    WatermarkFileRecord ok = PictureRecord(10, 10, 30, 30, 1.0f, 9, 0);
    ok.path = with;
    ok.picturePath = (dir / "mark.png").string();
    EXPECT_EQ(BatchWaterMarkCallBack(&ok), 0);
    EXPECT_EQ(ok.nResult, kWatermarkWritten);
}

// The files of a batch share a workspace (the watermark picture decoded
// once, its resized form, the slanted text's canvas); every file must come
// out as when it is watermarked alone.
TEST(Watermark, FilesOfABatchComeOutAsAlone) {
    const auto dir = MakeTempDir();
    const std::string markPath = (dir / "mark.png").string();
    cv::Mat mark = Plain(50, 30, cv::Vec3b(250, 250, 250));
    mark(cv::Rect(5, 5, 40, 20)).setTo(cv::Scalar(20, 90, 200));
    cv::imwrite(markPath, mark);
    std::vector<WatermarkFileRecord> kinds;
    for (const auto& [text, angle, h, v] : {std::tuple{"样本", 45, 1, 1}, std::tuple{"内部资料", 0, 1, 1},
                                            std::tuple{"Left 左", 45, 0, 2}, std::tuple{"Right", 0, 2, 0}}) {
        WatermarkFileRecord r;
        r.nKind = 1;
        r.text = text;
        r.fontFace = "黑体";
        r.nAngle = angle;
        r.nHAlign = h;
        r.nVAlign = v;
        r.nTransparency = 40;
        r.crColor = 0x3366CC;
        kinds.push_back(r);
    }
    for (int position : {0, 4, 8, 9}) {
        WatermarkFileRecord r = PictureRecord(20, 10, 60, 36, 0.5f, position, 30);
        r.picturePath = markPath;
        r.fRelX = r.fRelY = 0.1f;
        r.fRelW = 0.3f;
        r.fRelH = 0.2f;
        kinds.push_back(r);
    }
    // The same mark fitted by the relative box into pictures of two sizes,
    // and a file that cannot be read between good ones.
    std::vector<std::pair<int, int>> sizes = {{240, 180}, {200, 150}, {240, 180}};
    auto run = [&](const std::filesystem::path& folder, bool shared) {
        std::filesystem::create_directories(folder);
        const auto workspace = shared ? std::make_shared<WatermarkWorkspace>() : nullptr;
        std::vector<std::string> outputs;
        int n = 0;
        for (const WatermarkFileRecord& kind : kinds)
            for (const auto& [w, h] : sizes) {
                WatermarkFileRecord r = kind;
                r.workspace = workspace;
                r.path = yp::output_test::WriteJpeg(folder / ("p" + std::to_string(n++) + ".jpg"), w, h, 150);
                EXPECT_EQ(BatchWaterMarkCallBack(&r), 0) << r.path;
                outputs.push_back(yp::testing::ReadFile(r.path));
                WatermarkFileRecord broken = kind;
                broken.workspace = workspace;
                broken.path = (folder / "broken.jpg").string();
                yp::testing::WriteFile(broken.path, "not a picture");
                EXPECT_EQ(BatchWaterMarkCallBack(&broken), 1);
                EXPECT_EQ(broken.nResult, kWatermarkFailed);
                EXPECT_EQ(yp::testing::ReadFile(broken.path), "not a picture");
            }
        return outputs;
    };
    const std::vector<std::string> alone = run(dir / "alone", false);
    const std::vector<std::string> batch = run(dir / "batch", true);
    ASSERT_EQ(alone.size(), batch.size());
    for (std::size_t i = 0; i < alone.size(); ++i) EXPECT_TRUE(alone[i] == batch[i]) << "file " << i;

    // A batch whose mark vanishes meanwhile keeps the one it read; a
    // workspace held by another file is not shared.
    const auto workspace = std::make_shared<WatermarkWorkspace>();
    WatermarkFileRecord r = kinds.back();
    r.workspace = workspace;
    r.path = yp::output_test::WriteJpeg(dir / "first.jpg", 240, 180, 150);
    ASSERT_EQ(BatchWaterMarkCallBack(&r), 0);
    std::filesystem::remove(markPath);
    r.path = yp::output_test::WriteJpeg(dir / "second.jpg", 240, 180, 150);
    EXPECT_EQ(BatchWaterMarkCallBack(&r), 0);
    EXPECT_EQ(yp::testing::ReadFile(r.path), yp::testing::ReadFile((dir / "first.jpg").string()));
    std::lock_guard<std::mutex> held(workspace->lock);
    r.path = yp::output_test::WriteJpeg(dir / "third.jpg", 240, 180, 150);
    EXPECT_EQ(BatchWaterMarkCallBack(&r), 1) << "reads the mark itself: it is gone";
}

// A damaged page is not rewritten in place, nor is a damaged watermark
// picture laid on a page.
TEST(Watermark, DamagedPicturesAreLeftAsTheyAre) {
    const auto dir = MakeTempDir();
    const std::vector<unsigned char> whole = yp::testing::CameraPageJpeg(320, 240);
    const std::string good = (dir / "good.jpg").string();
    yp::testing::WriteFile(good, std::string(whole.begin(), whole.end()));
    cv::imwrite((dir / "mark.png").string(), Plain(10, 10, cv::Vec3b(0, 0, 255)));
    for (const yp::testing::DamagedPicture& d : yp::testing::DamagedJpegs(whole)) {
        SCOPED_TRACE(d.name);
        const std::string page = (dir / "page.jpg").string();
        yp::testing::WriteFile(page, d.bytes);
        WatermarkFileRecord r = PictureRecord(10, 10, 30, 30, 1.0f, 9, 0);
        r.path = page;
        r.picturePath = (dir / "mark.png").string();
        EXPECT_EQ(BatchWaterMarkCallBack(&r), 1);
        EXPECT_EQ(yp::testing::ReadFile(page), d.bytes);
        const std::string before = yp::testing::ReadFile(good);
        WatermarkFileRecord m = PictureRecord(10, 10, 30, 30, 1.0f, 9, 0);
        m.path = good;
        m.picturePath = page;  // the damaged file as the watermark
        EXPECT_EQ(BatchWaterMarkCallBack(&m), 1);
        EXPECT_EQ(yp::testing::ReadFile(good), before);
    }
}

}  // namespace
