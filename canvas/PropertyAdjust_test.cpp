// Contrast, sharpness and stroke of pictures and files.
#include "canvas/PropertyAdjust.h"

#include "core/ImageDrawing.h"
#include "core/JpegResolution.h"
#include "platform/base/WholePicture.h"
#include "testing/TestHome.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <filesystem>

namespace {

// A light page with a dark bar and a thin slanted line, which gives each step edges to work on. At
// the default 120 x 90 the bar starts at (30, 22) and measures 60 x 11. The line has a different
// value in each channel, so mixed-up channels would show.
cv::Mat Page(int w = 120, int h = 90) {
    cv::Mat m(h, w, CV_8UC3, cv::Scalar(235, 235, 235));
    cv::rectangle(m, cv::Rect(w / 4, h / 4, w / 2, h / 8), cv::Scalar(20, 20, 20), cv::FILLED);
    cv::line(m, cv::Point(5, h - 10), cv::Point(w - 5, h - 12), cv::Scalar(40, 60, 80), 2);
    return m;
}

PropertyAdjustSettings Settings(int stroke, int contrast, int sharpen, int order) {
    PropertyAdjustSettings s;
    s.stroke = stroke;
    s.contrast = contrast;
    s.sharpen = sharpen;
    s.order = order;
    return s;
}

// With stroke 0, contrast 100 and sharpen 0 each step returns early, and a maximum norm of 0
// demands that no channel of any pixel differs.
TEST(PropertyAdjust, NeutralSettingsGiveTheSourceInColour) {
    const cv::Mat page = Page();
    cv::Mat out;
    ASSERT_TRUE(AdjustPictureProperties(page, out, Settings(0, 100, 0, 1), 1));
    EXPECT_EQ(cv::norm(out, page, cv::NORM_INF), 0);
    cv::Mat grey;
    cv::cvtColor(page, grey, cv::COLOR_BGR2GRAY);
    ASSERT_TRUE(AdjustPictureProperties(grey, out, Settings(0, 100, 0, 1), 1));
    EXPECT_EQ(out.type(), CV_8UC3) << "grey comes back as colour";
}

// Each order is compared with the same helpers called by hand in the expected sequence, so a
// swapped or skipped step shows as a pixel difference.
TEST(PropertyAdjust, OrdersAndWhatEachStepDoes) {
    const cv::Mat page = Page();
    cv::Mat out, expected, tmp;
    // Order 2, contrast 100, stroke 2: sharpening, then a 3 x 3 erosion.
    ASSERT_TRUE(AdjustPictureProperties(page, out, Settings(2, 100, 80, 2), 1));
    // Called without a sigma, so the comparison holds only while the helper's default equals
    // kSharpenSigma at scale 1.
    UnsharpMask(page, tmp, 80);
    DilateOrErode(tmp, expected, 3);
    EXPECT_EQ(cv::norm(out, expected, cv::NORM_INF), 0);
    // Order 3: stroke first (-1 dilates 2 x 2), then contrast, then sharpness.
    ASSERT_TRUE(AdjustPictureProperties(page, out, Settings(-1, 130, 40, 3), 1));
    DilateOrErode(page, tmp, -2);
    AdjustBrightnessContrast(tmp, 0, 130);
    UnsharpMask(tmp, expected, 40);
    EXPECT_EQ(cv::norm(out, expected, cv::NORM_INF), 0);
    // Order 1: contrast, sharpness, stroke.
    ASSERT_TRUE(AdjustPictureProperties(page, out, Settings(1, 70, 30, 1), 1));
    // A clone, because the contrast call below works in place and a plain header copy would let it
    // write into page.
    tmp = page.clone();
    AdjustBrightnessContrast(tmp, 0, 70);
    cv::Mat sharp;
    UnsharpMask(tmp, sharp, 30);
    DilateOrErode(sharp, expected, 2);
    EXPECT_EQ(cv::norm(out, expected, cv::NORM_INF), 0);
    // Other orders change nothing.
    for (int order : {0, 4, -1}) {
        // This header shares page's pixels, so an unchanged data pointer shows that a refused call
        // did not assign out.
        cv::Mat untouched = page;
        EXPECT_FALSE(AdjustPictureProperties(page, untouched, Settings(2, 150, 50, order), 1));
        EXPECT_EQ(untouched.data, page.data);
    }
}

// Colour and grey take different paths: colour enters the steps as the caller's own pixels, grey
// as a converted buffer. Settings(0, 100, 0, 1) runs no step on colour, which leaves the clone in
// Take as the one thing that separates result and page. In Settings(3, 130, 0, 3) contrast follows
// the stroke and so works in place on the stroke's output.
TEST(PropertyAdjust, ThePictureIsNeverWrittenAndTheResultIsABufferOfItsOwn) {
    const cv::Mat colour = Page();
    cv::Mat grey;
    cv::cvtColor(colour, grey, cv::COLOR_BGR2GRAY);
    for (const cv::Mat& page : {colour, grey})
        for (const PropertyAdjustSettings& s :
             {Settings(0, 100, 0, 1), Settings(2, 120, 40, 1), Settings(-2, 80, 40, 2), Settings(1, 100, 40, 3),
              Settings(3, 130, 0, 3)}) {
            // Has to be a deep copy; a header copy would change along with page and hide a write.
            const cv::Mat before = page.clone();
            cv::Mat out;
            ASSERT_TRUE(AdjustPictureProperties(page, out, s, 1));
            EXPECT_EQ(cv::norm(page, before, cv::NORM_INF), 0) << "order " << s.order;
            ASSERT_EQ(out.type(), CV_8UC3);
            // Overwrites the whole result, so that pixels shared with page would fail the
            // comparison that follows.
            out.setTo(cv::Scalar::all(1));
            EXPECT_EQ(cv::norm(page, before, cv::NORM_INF), 0) << "the result shares no pixels with the picture";
        }
}

TEST(PropertyAdjust, AtDisplaySizeStrokesAndSharpeningShrink) {
    const cv::Mat page = Page(400, 300);
    cv::Mat out, expected;
    // A 2 x 2 erosion is thinner than a pixel at a quarter of the size.
    ASSERT_TRUE(AdjustPictureProperties(page, out, Settings(1, 100, 0, 1), 0.25));
    // (1 + 1) * 0.25 = 0.5 rounds to side 1, for which Stroke does nothing.
    EXPECT_EQ(cv::norm(out, page, cv::NORM_INF), 0);
    // A 9 x 9 one is 2 x 2 there (rounded).
    ASSERT_TRUE(AdjustPictureProperties(page, out, Settings(8, 100, 0, 1), 0.25));
    // (8 + 1) * 0.25 = 2.25 rounds to side 2, positive for an erosion.
    DilateOrErode(page, expected, 2);
    EXPECT_EQ(cv::norm(out, expected, cv::NORM_INF), 0);
    ASSERT_TRUE(AdjustPictureProperties(page, out, Settings(0, 100, 60, 1), 0.25));
    // The sigma of 3 becomes 3 * 0.25 = 0.75, while the amount of 60 is not scaled.
    UnsharpMask(page, expected, 60, 0.75);
    EXPECT_EQ(cv::norm(out, expected, cv::NORM_INF), 0);
}

class AdjustFiles : public ::testing::Test {
protected:
    void SetUp() override { dir = yp::testing::MakeTempDir("adjust"); }
    // Writes a 300 x 200 page and returns its path. The extension in name picks the format, so a
    // .png name gives a PNG; with dpi 0 no resolution is set.
    std::string Jpeg(const std::string& name, int dpi) {
        const std::string path = (dir / name).string();
        cv::imwrite(path, Page(300, 200));
        if (dpi > 0) {
            // EXPECT_TRUE rather than ASSERT_TRUE, since a fatal assertion returns without a value
            // and so cannot stand in a function that returns a string.
            EXPECT_TRUE(SetYelkJpegDpi(path, dpi));
        }
        return path;
    }
    std::filesystem::path dir;
};

TEST_F(AdjustFiles, TheResolutionIsKeptAnd96ForFilesWithout) {
    const std::string with = Jpeg("with.jpg", 300), without = Jpeg("without.jpg", 0);
    const std::string out1 = (dir / "out1.jpg").string(), out2 = (dir / "out2.jpg").string();
    ASSERT_TRUE(AdjustPictureFile(with, out1, Settings(0, 140, 0, 1)));
    ASSERT_TRUE(AdjustPictureFile(without, out2, Settings(0, 140, 0, 1)));
    int dpi = 0;
    ASSERT_TRUE(GetYelkJpegDpi(out1, &dpi));
    EXPECT_EQ(dpi, 300);
    ASSERT_TRUE(GetYelkJpegDpi(out2, &dpi));
    EXPECT_EQ(dpi, 96);
    // In place, as the batch does it.
    ASSERT_TRUE(AdjustPictureFile(with, with, Settings(1, 100, 0, 3)));
    ASSERT_TRUE(GetYelkJpegDpi(with, &dpi));
    EXPECT_EQ(dpi, 300);
}

// A file is adjusted as its picture is (the file's own decoded pixels may
// be written in place; the result must not change by it).
TEST_F(AdjustFiles, AFileGetsWhatItsPictureGets) {
    // PNG is lossless, so the written pixels can be compared exactly; JPEG encoding would alter
    // them.
    const std::string source = Jpeg("source.png", 0);
    cv::Mat picture = cv::imread(source);
    ASSERT_FALSE(picture.empty());
    for (const PropertyAdjustSettings& s : {Settings(0, 130, 0, 1), Settings(0, 70, 40, 1), Settings(0, 150, 60, 2),
                                            Settings(2, 120, 30, 3), Settings(-1, 80, 0, 1), Settings(0, 100, 50, 2)}) {
        const std::string target = (dir / "adjusted.png").string();
        ASSERT_TRUE(AdjustPictureFile(source, target, s));
        cv::Mat expected;
        // The in-memory path leaves picture alone, so one decoded copy serves as the input for
        // each of the settings.
        ASSERT_TRUE(AdjustPictureProperties(picture, expected, s));
        const cv::Mat written = cv::imread(target);
        ASSERT_EQ(written.size(), expected.size());
        EXPECT_EQ(cv::norm(written, expected, cv::NORM_INF), 0) << "stroke " << s.stroke << ", contrast " << s.contrast
                                                                << ", sharpen " << s.sharpen << ", order " << s.order;
    }
}

TEST_F(AdjustFiles, FailuresKeepTheTargetAndSaySo) {
    const std::string source = Jpeg("source.jpg", 200), target = Jpeg("target.jpg", 150);
    // Taken once and compared at the end, so one check covers each of the refused calls aimed at
    // target.
    const std::string before = yp::testing::ReadFile(target);
    // Cut short, missing, not a picture, unknown format, order out of range.
    const std::string cut = (dir / "cut.jpg").string();
    const std::string whole = yp::testing::ReadFile(source);
    // Two thirds of a valid file still begins like a picture. libjpeg by itself only warns about a
    // premature end and fills in the rest, so this case needs a reader that insists on the whole
    // picture.
    yp::testing::WriteFile(cut, whole.substr(0, whole.size() * 2 / 3));
    const std::string text = (dir / "text.jpg").string();
    yp::testing::WriteFile(text, "not a picture");
    EXPECT_FALSE(AdjustPictureFile(cut, target, Settings(0, 120, 0, 1)));
    EXPECT_FALSE(AdjustPictureFile((dir / "none.jpg").string(), target, Settings(0, 120, 0, 1)));
    EXPECT_FALSE(AdjustPictureFile(text, target, Settings(0, 120, 0, 1)));
    const std::string odd = (dir / "target.xyz").string();
    // The file exists beforehand with known bytes, so the check below can tell an untouched file
    // from a rewritten one.
    yp::testing::WriteFile(odd, before);
    EXPECT_FALSE(AdjustPictureFile(source, odd, Settings(0, 120, 0, 1))) << "no encoder for the extension";
    EXPECT_EQ(yp::testing::ReadFile(odd), before);
    // Source and target are both usable here, so order 0 is the only reason to refuse.
    EXPECT_FALSE(AdjustPictureFile(source, target, Settings(0, 120, 0, 0)));
    EXPECT_EQ(yp::testing::ReadFile(target), before) << "the target as it was";
}

TEST_F(AdjustFiles, WholePicturesOnly) {
    const std::string good = Jpeg("good.jpg", 0);
    cv::Mat m;
    std::string why;
    ASSERT_TRUE(yp::base::ReadWholePicture(good, m, &why)) << why;
    EXPECT_EQ(m.size(), cv::Size(300, 200));
    const std::string png = (dir / "good.png").string();
    cv::imwrite(png, Page(50, 40));
    ASSERT_TRUE(yp::base::ReadWholePicture(png, m, &why)) << why;
    EXPECT_EQ(m.type(), CV_8UC3);
    const std::string bytes = yp::testing::ReadFile(good);
    // A JPEG whose frame says 60000 x 60000.
    std::string huge = bytes;
    // Starts behind the two-byte start marker and looks for the baseline frame header, FF C0.
    // Counted from the FF, bytes 5 and 6 hold the height and 7 and 8 the width, high byte first;
    // 0xEA60 is 60000. The bound i + 9 < size keeps the write to i + 8 inside the string.
    for (std::size_t i = 2; i + 9 < huge.size(); ++i) {
        if (static_cast<unsigned char>(huge[i]) == 0xFF && static_cast<unsigned char>(huge[i + 1]) == 0xC0) {
            huge[i + 5] = huge[i + 7] = char(0xEA);
            huge[i + 6] = huge[i + 8] = char(0x60);
            break;
        }
    }
    const std::string pngBytes = yp::testing::ReadFile(png);
    struct Case {
        std::string name, content;
    } cases[] = {
        {"empty.jpg", ""},  {"cut.jpg", bytes.substr(0, bytes.size() / 2)},       {"text.png", "hello"},
        {"huge.jpg", huge}, {"cut.png", pngBytes.substr(0, pngBytes.size() / 2)},
    };
    for (const Case& c : cases) {
        const std::string path = (dir / c.name).string();
        yp::testing::WriteFile(path, c.content);
        // Each case begins with a picture in m and no reason in why, so the checks show that this
        // very call emptied the one and filled the other.
        m = cv::Mat(5, 5, CV_8UC3);
        why.clear();
        EXPECT_FALSE(yp::base::ReadWholePicture(path, m, &why)) << c.name;
        EXPECT_TRUE(m.empty()) << c.name;
        EXPECT_FALSE(why.empty()) << c.name;
    }
    EXPECT_FALSE(yp::base::ReadWholePicture((dir / "missing.jpg").string(), m, &why));
    EXPECT_FALSE(yp::base::ReadWholePicture(dir.string(), m, &why)) << "a folder";
}

TEST_F(AdjustFiles, WholePicturesReuseOnlyPixelsHeldAlone) {
    const std::string good = Jpeg("good.jpg", 0);
    const cv::Mat expected = cv::imread(good, cv::IMREAD_COLOR);
    std::string why;
    // A buffer of the picture's size held alone: decoded into it.
    cv::Mat own(200, 300, CV_8UC3, cv::Scalar(1, 2, 3));
    // cv::Mat takes rows first, so 200, 300 matches the 300 x 200 file. The same address after the
    // read proves that no new buffer was allocated.
    const unsigned char* pixels = own.data;
    ASSERT_TRUE(yp::base::ReadWholePicture(good, own, &why)) << why;
    EXPECT_EQ(own.data, pixels);
    EXPECT_EQ(cv::norm(own, expected, cv::NORM_INF), 0);
    // A shared one stays as it was for its other holder.
    cv::Mat shared(200, 300, CV_8UC3, cv::Scalar(1, 2, 3));
    // The second header raises the buffer's reference count, which is what makes it shared.
    const cv::Mat other = shared;
    ASSERT_TRUE(yp::base::ReadWholePicture(good, shared, &why)) << why;
    EXPECT_NE(shared.data, other.data);
    EXPECT_EQ(cv::norm(other, cv::Mat(200, 300, CV_8UC3, cv::Scalar(1, 2, 3)), cv::NORM_INF), 0);
    EXPECT_EQ(cv::norm(shared, expected, cv::NORM_INF), 0);
    // Files of the same size that stop in the pixels or before them leave
    // neither half-decoded nor earlier pixels behind.
    const std::string bytes = yp::testing::ReadFile(good);
    const std::size_t frame = bytes.find("\xFF\xC0");
    ASSERT_NE(frame, std::string::npos);
    // The first cut ends among the pixels. The second keeps the two marker bytes and the 17-byte
    // frame segment (8 + 3 * 3 for three components), 19 in all, so the size is known but no pixel
    // data follows.
    for (const std::string& content : {bytes.substr(0, bytes.size() / 2), bytes.substr(0, frame + 19)}) {
        const std::string cut = (dir / "cut.jpg").string();
        yp::testing::WriteFile(cut, content);
        // A new buffer of the fitting size, held alone, in each round: the case in which decoding
        // may write straight into it.
        own = cv::Mat(200, 300, CV_8UC3, cv::Scalar(1, 2, 3));
        EXPECT_FALSE(yp::base::ReadWholePicture(cut, own, &why)) << content.size();
        EXPECT_TRUE(own.empty());
    }
}

}  // namespace
