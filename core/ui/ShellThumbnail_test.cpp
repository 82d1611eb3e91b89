#include "core/ui/ShellThumbnail.h"

#include "core/ui/UiTestSetup.h"
#include "platform/base/JpegDcPicture.h"
#include "testing/TestVideo.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace {

using yp::testing::MakeTempDir;

SIZE BitmapSize(HBITMAP b) {
    BITMAP info;
    GetObject(b, sizeof info, &info);
    return SIZE{info.bmWidth, info.bmHeight};
}

TEST(ShellThumbnail, PicturesVideosAndUnreadableFiles) {
    DuiTest::EnsureApplication();
    const auto dir = MakeTempDir("thumb");
    const std::string landscape = (dir / "land.jpg").string(), portrait = (dir / "port.png").string();
    cv::imwrite(landscape, cv::Mat(3000, 4000, CV_8UC3, cv::Scalar(10, 200, 30)));
    cv::imwrite(portrait, cv::Mat(400, 300, CV_8UC3, cv::Scalar(200, 10, 30)));
    struct Case {
        std::string path;
        LONG w, h;
    };
    std::vector<Case> cases = {{landscape, 110, 83}, {portrait, 83, 110}};
    const std::string mp4 = yp::testing::MakeTestVideo(dir / "clip.mp4", 320, 180);
    if (!mp4.empty()) cases.push_back({mp4, 110, 62});
    for (const Case& c : cases) {
        HBITMAP b = nullptr;
        ASSERT_EQ(GetShellThumbnail(c.path, &b), 0) << c.path;
        ASSERT_NE(b, nullptr);
        const SIZE s = BitmapSize(b);
        EXPECT_EQ(s.cx, c.w) << c.path;
        EXPECT_EQ(s.cy, c.h) << c.path;
        BITMAP info;
        GetObject(b, sizeof info, &info);
        EXPECT_EQ(info.bmBitsPixel, 24);
        DeleteObject(b);
    }
    // A size of the caller's; a small picture is not enlarged.
    HBITMAP b = nullptr;
    const SIZE sixty{60, 60};
    ASSERT_EQ(GetShellThumbnail(landscape, &b, &sixty), 0);
    EXPECT_EQ(BitmapSize(b).cx, 60);
    DeleteObject(b);
    const std::string tiny = (dir / "tiny.png").string();
    cv::imwrite(tiny, cv::Mat(20, 30, CV_8UC1, cv::Scalar(5)));
    ASSERT_EQ(GetShellThumbnail(tiny, &b), 0);
    EXPECT_EQ(BitmapSize(b).cx, 30);
    DeleteObject(b);

    yp::testing::WriteFile(dir / "bad.jpg", "not a picture");
    yp::testing::WriteFile(dir / "bad.mp4", "not a video");
    for (const char* name : {"bad.jpg", "bad.mp4", "missing.png"}) {
        b = reinterpret_cast<HBITMAP>(1);
        EXPECT_LT(GetShellThumbnail((dir / name).string(), &b), 0) << name;
        EXPECT_EQ(b, nullptr);
    }
    EXPECT_LT(GetShellThumbnail(landscape, nullptr), 0);
}

// The bitmap's pixels, top row first.
cv::Mat PixelsOf(HBITMAP b) {
    BITMAP info;
    GetObject(b, sizeof info, &info);
    const cv::Mat rows(info.bmHeight, info.bmWidth, CV_8UC3, info.bmBits, info.bmWidthBytes);
    return rows.clone();
}

// A JPEG thumbnail comes from a scaled decode: the size and the look of the
// whole picture decoded and shrunk, also for a side that is no multiple of
// the decoder's blocks and for a grey picture. A cut file still gives one
// (its lost rows grey), as the full decode does.
TEST(ShellThumbnail, ScaledJpegsLookLikeTheWholePicture) {
    DuiTest::EnsureApplication();
    const auto dir = MakeTempDir("scaled");
    cv::Mat coarse(12, 16, CV_8UC3), photo;
    cv::randu(coarse, cv::Scalar::all(0), cv::Scalar::all(255));
    cv::resize(coarse, photo, cv::Size(3264, 2448), 0, 0, cv::INTER_CUBIC);
    // Patches some thumbnail pixels wide. A side that is no multiple of the
    // decoder's blocks ends in a part block shrunk as a whole one: the far
    // edge moves by under a thumbnail pixel (as with FreeImage's scaled load).
    auto sized = [&](int w, int h) {
        cv::Mat m;
        cv::resize(photo, m, cv::Size(w, h), 0, 0, cv::INTER_AREA);
        return m;
    };
    cv::Mat grey;
    cv::cvtColor(sized(1001, 777), grey, cv::COLOR_BGR2GRAY);
    struct Case {
        const char* name;
        cv::Mat picture;
        LONG w, h;
        double meanDiff;
    };
    const std::vector<Case> cases = {{"photo.jpg", photo, 110, 83, 1.0},
                                     {"a4.jpg", sized(2480, 3504), 78, 110, 1.0},
                                     {"odd.jpg", sized(1001, 777), 110, 85, 8.0},
                                     {"grey.jpeg", grey, 110, 85, 8.0},
                                     {"tall.jpg", sized(1203, 2448), 54, 110, 8.0}};
    for (const Case& c : cases) {
        const std::string path = (dir / c.name).string();
        ASSERT_TRUE(cv::imwrite(path, c.picture, {cv::IMWRITE_JPEG_QUALITY, 92}));
        HBITMAP b = nullptr;
        ASSERT_EQ(GetShellThumbnail(path, &b), 0) << c.name;
        const cv::Mat thumb = PixelsOf(b);
        DeleteObject(b);
        EXPECT_EQ(thumb.size(), cv::Size(c.w, c.h)) << c.name;
        const cv::Mat whole = cv::imread(path, cv::IMREAD_COLOR);
        cv::Mat shrunk, diff;
        cv::resize(whole, shrunk, cv::Size(c.w, c.h), 0, 0, cv::INTER_AREA);
        if (thumb.size() != shrunk.size()) continue;
        cv::absdiff(thumb, shrunk, diff);
        EXPECT_LT(cv::mean(diff)[0], c.meanDiff) << c.name;
    }

    const std::string full = (dir / "photo.jpg").string();
    const std::string bytes = yp::testing::ReadFile(full);
    yp::testing::WriteFile(dir / "cut.jpg", bytes.substr(0, bytes.size() / 2));
    HBITMAP b = nullptr;
    ASSERT_EQ(GetShellThumbnail((dir / "cut.jpg").string(), &b), 0);
    const cv::Mat cut = PixelsOf(b);
    DeleteObject(b);
    ASSERT_EQ(cut.size(), cv::Size(110, 83));
    ASSERT_EQ(GetShellThumbnail(full, &b), 0);
    const cv::Mat good = PixelsOf(b);
    DeleteObject(b);
    cv::Mat top;
    cv::absdiff(cut.rowRange(0, 30), good.rowRange(0, 30), top);
    EXPECT_LT(cv::mean(top)[0], 1.0);
    EXPECT_NEAR(cv::mean(cut.row(82))[0], 128, 3);  // the lost rows
}

TEST(ShellThumbnail, SaveBitmapAndThumbnailFiles) {
    DuiTest::EnsureApplication();
    const auto dir = MakeTempDir("save");
    EXPECT_EQ(SaveBitmapToFile(nullptr, "x.jpg").cx, 0);
    HBITMAP none = nullptr;
    EXPECT_EQ(SaveBitmapToFile(&none, "x.jpg").cx, 0);

    const std::string picture = (dir / "page.jpg").string();
    cv::imwrite(picture, cv::Mat(3000, 4000, CV_8UC3, cv::Scalar(40, 120, 200)));
    HBITMAP b = nullptr;
    ASSERT_EQ(GetShellThumbnail(picture, &b), 0);
    const std::string out = (dir / "t.jpg").string();
    const ThumbnailSize s = SaveBitmapToFile(&b, out);
    EXPECT_EQ(b, nullptr);  // taken and deleted
    EXPECT_EQ(s.cx, 110);
    EXPECT_EQ(s.cy, 83);
    const cv::Mat back = cv::imread(out);
    ASSERT_EQ(back.size(), cv::Size(110, 83));
    EXPECT_NEAR(back.at<cv::Vec3b>(40, 55)[2], 200, 6);
    // An unwritable target: 0 x 0, and the bitmap is still deleted.
    ASSERT_EQ(GetShellThumbnail(picture, &b), 0);
    EXPECT_EQ(SaveBitmapToFile(&b, "/proc/t.jpg").cx, 0);
    EXPECT_EQ(b, nullptr);

    // The thumbnail file: the bitmap's size, or with the bitmap step off the
    // image library's 75 x 105 box; 50 x 50 for what neither reads.
    const std::string thumb = (dir / "thumb.jpg").string();
    ThumbnailSize t = MakeThumbnailFile(picture, thumb);
    EXPECT_EQ(t.cx, 110);
    EXPECT_EQ(t.cy, 83);
    UseShellThumbnails(false);
    t = MakeThumbnailFile(picture, thumb);
    EXPECT_EQ(t.cx, 75);
    EXPECT_EQ(t.cy, 56);
    EXPECT_EQ(cv::imread(thumb).size(), cv::Size(75, 56));
    UseShellThumbnails(true);
    yp::testing::WriteFile(dir / "bad.jpg", "junk");
    t = MakeThumbnailFile((dir / "bad.jpg").string(), (dir / "t2.jpg").string());
    EXPECT_EQ(t.cx, 50);
    EXPECT_EQ(t.cy, 50);
    EXPECT_FALSE(std::filesystem::exists(dir / "t2.jpg"));
}

// The thumbnail of a JPEG by its DC values, and by the decoder's scaled
// load (the DC values switched off): the code and the pixels.
struct TwoWays {
    int dcCode = 0, decoderCode = 0;
    cv::Mat dc, decoder;
};

// Whether the DC values make the thumbnail for side.
bool ByDcValues(const std::string& path, int side = kShellThumbnailSide) {
    const std::string bytes = yp::testing::ReadFile(path);
    yp::base::JpegDcPicture picture;
    return picture.Decode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), side);
}

TwoWays BothWays(const std::string& path, const SIZE* size = nullptr) {
    TwoWays r;
    for (bool useDc : {true, false}) {
        UseDcThumbnails(useDc);
        HBITMAP b = nullptr;
        const int code = GetShellThumbnail(path, &b, size);
        (useDc ? r.dcCode : r.decoderCode) = code;
        if (b) (useDc ? r.dc : r.decoder) = PixelsOf(b);
        if (b) DeleteObject(b);
    }
    UseDcThumbnails(true);
    return r;
}

// Large JPEGs take their thumbnails from DC values: the decoder's look
// within rounding. Every other JPEG (progressive, cut, damaged, trailing
// data) still gets the decoder's, pixel for pixel.
TEST(ShellThumbnail, DcValueThumbnailsAndTheDecoders) {
    DuiTest::EnsureApplication();
    const auto dir = MakeTempDir("dc");
    cv::Mat coarse(24, 32, CV_8UC3), photo, grey;
    cv::randu(coarse, cv::Scalar::all(0), cv::Scalar::all(255));
    cv::resize(coarse, photo, cv::Size(2000, 1500), 0, 0, cv::INTER_CUBIC);
    cv::randn(coarse, cv::Scalar::all(0), cv::Scalar::all(12));
    cv::Mat noise;
    cv::resize(coarse, noise, photo.size(), 0, 0, cv::INTER_NEAREST);
    photo += noise;
    cv::cvtColor(photo, grey, cv::COLOR_BGR2GRAY);
    const auto write = [&](const char* name, const cv::Mat& m, std::vector<int> params = {}) {
        const std::string path = (dir / name).string();
        params.insert(params.end(), {cv::IMWRITE_JPEG_QUALITY, 92});
        EXPECT_TRUE(cv::imwrite(path, m, params));
        return path;
    };
    const SIZE sixty{60, 60}, large{300, 300};  // 2000 / 8 = 250: 300 takes the decoder
    const struct {
        std::string path;
        const SIZE* size;
    } alike[] = {{write("colour.jpg", photo), nullptr},
                 {write("grey.jpg", grey), nullptr},
                 {write("restart.jpg", photo, {cv::IMWRITE_JPEG_RST_INTERVAL, 8}), nullptr},
                 {(dir / "colour.jpg").string(), &sixty},
                 {(dir / "colour.jpg").string(), &large}};
    for (const auto& c : alike) {
        EXPECT_EQ(ByDcValues(c.path, c.size ? c.size->cx : kShellThumbnailSide), c.size != &large) << c.path;
        const TwoWays r = BothWays(c.path, c.size);
        ASSERT_EQ(r.dcCode, 0) << c.path;
        ASSERT_EQ(r.decoderCode, 0) << c.path;
        ASSERT_EQ(r.dc.size(), r.decoder.size()) << c.path;
        cv::Mat diff;
        cv::absdiff(r.dc, r.decoder, diff);
        double most = 0;
        cv::minMaxLoc(diff.reshape(1), nullptr, &most);
        EXPECT_LE(cv::mean(diff)[0], 0.1) << c.path;
        EXPECT_LE(most, 2) << c.path;
    }

    const std::string bytes = yp::testing::ReadFile(dir / "colour.jpg");
    std::string damaged = bytes;
    for (std::size_t i = bytes.size() / 2; i < bytes.size() / 2 + 60; i += 2) damaged.replace(i, 2, "\xFF\x00");
    const std::string trailing = bytes.substr(0, bytes.size() - 2) + std::string("\x12\x34\xFF\xD9");
    yp::testing::WriteFile(dir / "cut.jpg", bytes.substr(0, bytes.size() / 2));
    yp::testing::WriteFile(dir / "damaged.jpg", damaged);
    yp::testing::WriteFile(dir / "trailing.jpg", trailing);
    yp::testing::WriteFile(dir / "empty.jpg", "");
    const std::string others[] = {write("progressive.jpg", photo, {cv::IMWRITE_JPEG_PROGRESSIVE, 1}),
                                  (dir / "cut.jpg").string(), (dir / "damaged.jpg").string(),
                                  (dir / "trailing.jpg").string(), (dir / "empty.jpg").string()};
    for (const std::string& path : others) {
        EXPECT_FALSE(ByDcValues(path)) << path;
        const TwoWays r = BothWays(path);
        EXPECT_EQ(r.dcCode, r.decoderCode) << path;
        ASSERT_EQ(r.dc.size(), r.decoder.size()) << path;
        EXPECT_EQ(cv::norm(r.dc, r.decoder, cv::NORM_INF), 0) << path;
    }
}

}  // namespace
