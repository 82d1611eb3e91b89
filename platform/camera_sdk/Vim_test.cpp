/*
 * Drives LibVIM through its C functions: pictures are made in memory, encoded, decoded, cut, saved
 * or put into PDFs, and the results are compared with known pixels, header bytes or error codes.
 * Each test gets a started image handle from the fixture. PDFs are built on another thread, so
 * those tests wait on a PdfDone, then delete the builder, which joins that thread, and only then
 * look at the outcome. The PdfDone has to outlive its builder. One test also needs the pdftoppm
 * program to turn pages back into pixels.
 */
#include "platform/camera_sdk/LibVIM.h"

#include "platform/base/PictureDensity.h"
#include "platform/camera_sdk/LibVUT.h"
#include "testing/OrientedPictures.h"
#include "testing/TestHome.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <turbojpeg.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace {

class VimTest : public ::testing::Test {
protected:
    void SetUp() override {
        image_ = VIM_Create();
        // A fatal failure here keeps the test body from running on a handle that did not start;
        // TearDown still deletes it.
        ASSERT_EQ(VIM_Startup(image_), VIM_OK);
    }
    void TearDown() override { VIM_Delete(image_); }

    // A 24-bit picture with four coloured quadrants (odd width: rows are padded).
    static std::vector<unsigned char> Quadrants(int w, int h) {
        // Padding keeps 0xEE, a value no quadrant uses, so padding bytes taken for pixels would
        // show up in a comparison.
        std::vector<unsigned char> p(static_cast<std::size_t>(VIM_Stride(w)) * h, 0xEE);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                unsigned char* px = &p[static_cast<std::size_t>(y) * VIM_Stride(w) + x * 3];
                // In blue, green, red order the quadrants are 0,0,200 and 255,0,200 above,
                // 0,255,200 and 255,255,0 below. A swap of channels or of rows therefore changes
                // the picture.
                const bool right = x >= w / 2, bottom = y >= h / 2;
                px[0] = right ? 255 : 0;            // blue
                px[1] = bottom ? 255 : 0;           // green
                px[2] = right && bottom ? 0 : 200;  // red
            }
        return p;
    }

    void* image_ = nullptr;
};

TEST_F(VimTest, JpegWrittenWithDensityDecodesBack) {
    const int w = 101, h = 60;
    auto pixels = Quadrants(w, h);
    const auto dir = yp::testing::MakeTempDir("vim");
    const std::string path = (dir / "a.jpg").string();
    ASSERT_EQ(VIM_DIB_To_JPEG_EX(image_, 1, w, h, pixels.data(), path.c_str(), 95, 300, 200), VIM_OK);
    // The temporary file next to the target must be gone once the write has succeeded.
    EXPECT_FALSE(std::filesystem::exists(path + ".part"));
    const std::string bytes = yp::testing::ReadFile(path);
    ASSERT_GT(bytes.size(), 20u);
    // The start marker, the APP0 marker and its length take 2 bytes each, so the JFIF name begins
    // at 6. The density unit is at 13, the horizontal density at 14 and the vertical at 16, high
    // byte first.
    EXPECT_EQ(bytes.substr(6, 4), "JFIF");
    EXPECT_EQ(static_cast<unsigned char>(bytes[13]), 1);  // dots per inch
    EXPECT_EQ((static_cast<unsigned char>(bytes[14]) << 8) | static_cast<unsigned char>(bytes[15]), 300);
    EXPECT_EQ((static_cast<unsigned char>(bytes[16]) << 8) | static_cast<unsigned char>(bytes[17]), 200);

    int dw = 0, dh = 0;
    unsigned char* decoded = nullptr;
    ASSERT_EQ(VIM_JPEG_To_DIB(image_, bytes.data(), static_cast<int>(bytes.size()), 3, &dw, &dh, &decoded), VIM_OK);
    EXPECT_EQ(dw, w);
    EXPECT_EQ(dh, h);
    const cv::Mat a(h, w, CV_8UC3, pixels.data(), VIM_Stride(w));
    const cv::Mat b(h, w, CV_8UC3, decoded, VIM_Stride(w));
    // The mean error per colour byte. JPEG loses most at the sharp edges between quadrants, so
    // equality cannot be asked for, but swapped channels or flipped rows would go far beyond 6.
    EXPECT_LT(cv::norm(a, b, cv::NORM_L1) / (w * h * 3.0), 6.0);
    VUT_Free(decoded);
}

TEST_F(VimTest, BadInputIsRefused) {
    int w, h;
    unsigned char* out = nullptr;
    // A start marker and an APP0 segment that claims 0x0102 = 258 bytes, far more than the 11
    // there are.
    const unsigned char junk[] = {0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3, 4, 5, 6, 7};
    EXPECT_EQ(VIM_JPEG_To_DIB(image_, junk, sizeof junk, 3, &w, &h, &out), VIM_ERR_DECODE);
    EXPECT_EQ(out, nullptr);
    auto pixels = Quadrants(40, 30);
    // Starts at column 30 and is 20 wide, so it would end at 50 in a picture of 40. The next call
    // starts left of the picture.
    EXPECT_EQ(VIM_DIB_CLIP(image_, 24, 40, 30, pixels.data(), 30, 0, 20, 10, &out), VIM_ERR_PARAM);
    EXPECT_EQ(VIM_DIB_CLIP(image_, 24, 40, 30, pixels.data(), -1, 0, 20, 10, &out), VIM_ERR_PARAM);
    // An empty path is a wrong argument, found without touching the disk; a directory that does
    // not exist is a failed write.
    EXPECT_EQ(VIM_DIB_To_JPEG_EX(image_, 0, 40, 30, pixels.data(), "", 80, 96, 96), VIM_ERR_PARAM);
    EXPECT_EQ(VIM_DIB_To_JPEG_EX(image_, 0, 40, 30, pixels.data(), "/nonexistent/dir/a.jpg", 80, 96, 96),
              VIM_ERR_WRITE);
}

TEST_F(VimTest, ClipScaleGreyAndChannelSwap) {
    const int w = 41, h = 30;
    auto pixels = Quadrants(w, h);
    unsigned char* clip = nullptr;
    // The quadrants of 41 x 30 meet at column 20 and row 15, so a clip from 21,16 lies wholly in
    // the bottom right one. As it has a single colour, the scaled and grey results below can be
    // checked at one pixel.
    ASSERT_EQ(VIM_DIB_CLIP(image_, 24, w, h, pixels.data(), 21, 16, 10, 5, &clip), VIM_OK);
    EXPECT_EQ(clip[0], 255);  // bottom-right quadrant: blue and green
    EXPECT_EQ(clip[1], 255);
    EXPECT_EQ(clip[2], 0);
    unsigned char* rgb = nullptr;
    ASSERT_EQ(VIM_BGR_To_RGB(image_, 10, 5, clip, &rgb), VIM_OK);
    EXPECT_EQ(rgb[0], 0);
    EXPECT_EQ(rgb[2], 255);
    unsigned char* big = nullptr;
    ASSERT_EQ(VIM_RGB_AA_SCALE(image_, 10, 5, clip, 20, 10, &big), VIM_OK);
    // Row 5, byte 30 is the blue of pixel 10, the middle of the enlarged picture.
    EXPECT_NEAR(big[VIM_Stride(20) * 5 + 30], 255, 2);
    unsigned char* grey = nullptr;
    ASSERT_EQ(VIM_RGB_To_GRAY(image_, 10, 5, clip, &grey), VIM_OK);
    // Blue and green at 255 with red at 0 give 0.701 * 255, about 178.
    EXPECT_NEAR(grey[0], static_cast<int>(0.114 * 255 + 0.587 * 255), 2);
    for (unsigned char* p : {clip, rgb, big, grey}) VUT_Free(p);
}

TEST_F(VimTest, Yuy2GreyDecodesToGrey) {
    const int w = 8, h = 2;
    std::vector<unsigned char> yuy2(w * h * 2);
    // YUY2 has two bytes per pixel: a Y for each one, and U and V by turns, shared by two
    // neighbours.
    for (std::size_t i = 0; i < yuy2.size(); i += 2) {
        yuy2[i] = 126;      // Y
        yuy2[i + 1] = 128;  // U or V: no colour
    }
    unsigned char* out = nullptr;
    ASSERT_EQ(VIM_YUY2_To_DIB(image_, w, h, yuy2.data(), 0, &out), VIM_OK);
    // Y runs from 16 to 235, so 126 becomes (126 - 16) * 255 / 219, about 128. The second row is
    // read, which also checks where the output rows begin.
    for (int x = 0; x < w * 3; ++x) EXPECT_NEAR(out[VIM_Stride(w) + x], 128, 4);
    VUT_Free(out);
    // An odd width would leave the last pixel without its partner for U and V.
    EXPECT_EQ(VIM_YUY2_To_DIB(image_, 7, 2, yuy2.data(), 0, &out), VIM_ERR_PARAM);
}

// Carries a PDF's outcome from the builder's thread to the test. error and pages start at -1, so a
// callback that never came cannot pass for success.
struct PdfDone {
    std::mutex lock;
    std::condition_variable cv;
    bool done = false;
    int error = -1, pages = -1;
    static void Callback(int error, const char*, int pages, void* context) {
        auto* d = static_cast<PdfDone*>(context);
        // Wait cannot return before the lock is released, so it sees error and pages together with
        // done.
        std::lock_guard g(d->lock);
        d->error = error;
        d->pages = pages;
        d->done = true;
        d->cv.notify_all();
    }
    // Testing done first means that a callback which came before the wait is not missed. False
    // after 20 seconds, so a stuck builder fails the test instead of hanging it.
    bool Wait() {
        std::unique_lock l(lock);
        return cv.wait_for(l, std::chrono::seconds(20), [this] { return done; });
    }
};

TEST_F(VimTest, PdfHasOnePagePerPictureAndNoFileOnError) {
    const auto dir = yp::testing::MakeTempDir("pdf");
    auto pixels = Quadrants(64, 48);
    void* list = VIM_List_Create();
    for (int i = 0; i < 2; ++i) {
        const std::string p = (dir / ("p" + std::to_string(i) + ".jpg")).string();
        ASSERT_EQ(VIM_DIB_To_JPEG_EX(image_, 1, 64, 48, pixels.data(), p.c_str(), 90, 150, 150), VIM_OK);
        ASSERT_EQ(VIM_List_Add(list, p.c_str()), VIM_OK);
    }
    // A path without a file is refused when it is added, and the count below must still be 2.
    EXPECT_EQ(VIM_List_Add(list, (dir / "missing.jpg").c_str()), VIM_ERR_PARAM);
    int count = 0;
    VIM_List_Count(list, &count);
    EXPECT_EQ(count, 2);
    // Quality 100 embeds the JPEG bytes and 50 encodes them again, so both ways through PageJpeg
    // are covered.
    for (int quality : {100, 50}) {
        const std::string out = (dir / ("out" + std::to_string(quality) + ".pdf")).string();
        PdfDone done;
        void* builder = VIM_Pdf_Create(image_, list, out.c_str(), quality, PdfDone::Callback, &done);
        ASSERT_NE(builder, nullptr);
        ASSERT_TRUE(done.Wait());
        // Deleting joins the builder's thread, so the fields can be read afterwards without the
        // lock.
        VIM_Pdf_Delete(builder);
        EXPECT_EQ(done.error, VIM_OK);
        EXPECT_EQ(done.pages, 2);
        EXPECT_EQ(yp::testing::ReadFile(out).substr(0, 5), "%PDF-");
    }
    // a list entry that is not a picture
    const std::string text = (dir / "notes.txt").string();
    yp::testing::WriteFile(text, "not a picture");
    // The list takes any regular file, so the error has to come from the builder, after the two
    // good pages.
    ASSERT_EQ(VIM_List_Add(list, text.c_str()), VIM_OK);
    const std::string bad = (dir / "bad.pdf").string();
    PdfDone failed;
    void* builder = VIM_Pdf_Create(image_, list, bad.c_str(), 80, PdfDone::Callback, &failed);
    ASSERT_TRUE(failed.Wait());
    VIM_Pdf_Delete(builder);
    EXPECT_EQ(failed.error, VIM_ERR_FILE_TYPE);
    // Both the target and its temporary file must be missing, as nothing is saved once a page has
    // failed.
    EXPECT_FALSE(std::filesystem::exists(bad));
    EXPECT_FALSE(std::filesystem::exists(bad + ".part"));
    VIM_List_Delete(list);
}

// Pages photographed with the camera turned or mirrored, tagged by their
// EXIF orientation, show upright in the list PDF at every quality (100
// embeds the bytes as they stand), each page the picture's shown size.
TEST_F(VimTest, PdfShowsTaggedPicturesUpright) {
    const auto dir = yp::testing::MakeTempDir("pdf");
    const cv::Mat upright = yp::testing::PhotographedPage(90, 60, 4);
    // As stored, turned half round, a quarter, mirrored across a diagonal.
    for (int orientation : {1, 3, 6, 7}) {
        auto jpeg = yp::testing::OrientedJpeg(upright, orientation);
        // At 72 dpi one pixel is one point. The page is then 90 x 60 points and pdftoppm, run at
        // 72 dpi, gives back 90 x 60 pixels to compare directly with the upright picture.
        yp::base::SetPictureDpi(jpeg, 72);
        const std::string picture = (dir / "photo.jpg").string();
        yp::testing::WriteFile(picture, std::string(jpeg.begin(), jpeg.end()));
        void* list = VIM_List_Create();
        ASSERT_EQ(VIM_List_Add(list, picture.c_str()), VIM_OK);
        for (int quality : {100, 50}) {
            const std::string what =
                "orientation " + std::to_string(orientation) + ", quality " + std::to_string(quality);
            const std::string out = (dir / "list.pdf").string();
            PdfDone done;
            void* builder = VIM_Pdf_Create(image_, list, out.c_str(), quality, PdfDone::Callback, &done);
            ASSERT_NE(builder, nullptr);
            ASSERT_TRUE(done.Wait());
            VIM_Pdf_Delete(builder);
            ASSERT_EQ(done.error, VIM_OK) << what;
            const std::string stem = (dir / "page").string();
            // With -singlefile the output is named page.png, without a page number, and each round
            // overwrites the one before.
            const std::string command = "pdftoppm -r 72 -singlefile -png '" + out + "' '" + stem + "'";
            ASSERT_EQ(std::system(command.c_str()), 0) << what;
            const cv::Mat page = cv::imread(stem + ".png", cv::IMREAD_COLOR);
            // Leaves room for JPEG loss and for the drawing of the page, while a page shown turned
            // or mirrored would differ much more.
            EXPECT_LT(yp::testing::MeanDifference(page, upright), 10) << what;
        }
        VIM_List_Delete(list);
    }
}

// A picture that cannot make a page fails the list with its error and
// leaves no file, at every quality (quality 100 embeds the bytes as they are).
TEST_F(VimTest, PdfOfABrokenPictureFailsWithoutAFile) {
    const auto dir = yp::testing::MakeTempDir("pdfbad");
    auto pixels = Quadrants(64, 48);
    const std::string good = (dir / "good.jpg").string();
    ASSERT_EQ(VIM_DIB_To_JPEG_EX(image_, 1, 64, 48, pixels.data(), good.c_str(), 90, 150, 150), VIM_OK);
    const std::string whole = yp::testing::ReadFile(good);
    // The second cut file has an end marker added, so a check for that marker alone would take it
    // for a whole picture. The bytes of the last case are left empty because the loop writes that
    // file itself.
    const struct {
        const char* name;
        std::string bytes;
        int error;
    } cases[] = {
        {"empty.jpg", "", VIM_ERR_FILE_TYPE},
        {"cut.jpg", whole.substr(0, whole.size() / 2), VIM_ERR_DECODE},
        {"cut_ended.jpg", whole.substr(0, whole.size() / 2) + "\xFF\xD9", VIM_ERR_DECODE},
        {"one_pixel.jpg", "", VIM_ERR_FAILED},  // 1 x 40 at 96 dpi: a page under 3 points wide
    };
    for (const auto& c : cases) {
        const std::string path = (dir / c.name).string();
        // This picture is valid and decodes; only its page is too narrow, since 1 pixel at 96 dpi
        // is 0.75 points.
        if (std::string(c.name) == "one_pixel.jpg") {
            auto thin = Quadrants(1, 40);
            ASSERT_EQ(VIM_DIB_To_JPEG_EX(image_, 1, 1, 40, thin.data(), path.c_str(), 90, 96, 96), VIM_OK);
        } else {
            yp::testing::WriteFile(path, c.bytes);
        }
        for (int quality : {100, 60}) {
            void* list = VIM_List_Create();
            ASSERT_EQ(VIM_List_Add(list, good.c_str()), VIM_OK);
            // The broken picture comes second, so one page is already in the document when the
            // error comes. The callback must still report 0 pages.
            ASSERT_EQ(VIM_List_Add(list, path.c_str()), VIM_OK);
            const std::string out = (dir / (std::string(c.name) + std::to_string(quality) + ".pdf")).string();
            PdfDone done;
            void* builder = VIM_Pdf_Create(image_, list, out.c_str(), quality, PdfDone::Callback, &done);
            ASSERT_NE(builder, nullptr);
            ASSERT_TRUE(done.Wait()) << c.name;
            VIM_Pdf_Delete(builder);
            VIM_List_Delete(list);
            EXPECT_EQ(done.error, c.error) << c.name << " at " << quality;
            EXPECT_EQ(done.pages, 0) << c.name;
            EXPECT_FALSE(std::filesystem::exists(out)) << c.name;
        }
    }
    // Catches a PDF or temporary file left under any name, not just the ones the test knows.
    for (const auto& e : std::filesystem::directory_iterator(dir))
        EXPECT_EQ(e.path().extension(), ".jpg") << "left behind: " << e.path();
}

TEST_F(VimTest, PdfPagesAreSizedByEachPicturesOwnResolution) {
    const auto dir = yp::testing::MakeTempDir("pdf");
    // A PNG of 600 x 300 pixels at 300 dpi (pHYs): a page of 2 x 1 inches.
    std::vector<unsigned char> png;
    // 600 pixels at 300 dpi are 144 points and 300 pixels are 72, the page size looked for below.
    cv::imencode(".png", cv::Mat(300, 600, CV_8UC3, cv::Scalar(0, 90, 200)), png);
    ASSERT_TRUE(yp::base::SetPictureDpi(png, 300));
    yp::testing::WriteFile(dir / "a.png", std::string(png.begin(), png.end()));
    // A quality-100 JPEG without a JFIF header states nothing: 96 dpi (its
    // quantisation table must not read as 257).
    std::vector<unsigned char> jpeg;
    cv::imencode(".jpg", cv::Mat(96, 192, CV_8UC3, cv::Scalar::all(128)), jpeg, {cv::IMWRITE_JPEG_QUALITY, 100});
    ASSERT_EQ(jpeg[3], 0xE0);
    // Cuts the APP0 segment out: its marker stands at 2 and 3, and its length counts from 4 and
    // includes its own two bytes, so the segment ends at 4 plus the length.
    jpeg.erase(jpeg.begin() + 2, jpeg.begin() + 4 + ((jpeg[4] << 8) | jpeg[5]));
    yp::testing::WriteFile(dir / "b.jpg", std::string(jpeg.begin(), jpeg.end()));
    void* list = VIM_List_Create();
    ASSERT_EQ(VIM_List_Add(list, (dir / "a.png").c_str()), VIM_OK);
    ASSERT_EQ(VIM_List_Add(list, (dir / "b.jpg").c_str()), VIM_OK);
    const std::string out = (dir / "sized.pdf").string();
    PdfDone done;
    void* builder = VIM_Pdf_Create(image_, list, out.c_str(), 100, PdfDone::Callback, &done);
    ASSERT_TRUE(done.Wait());
    VIM_Pdf_Delete(builder);
    VIM_List_Delete(list);
    ASSERT_EQ(done.error, VIM_OK);
    const std::string pdf = yp::testing::ReadFile(out);
    // Both pages come to 144 x 72 points, the JPEG by 192 * 72 / 96 and 96 * 72 / 96. The second
    // search starts one character after the first hit, so it takes two pages to pass.
    EXPECT_NE(pdf.find("/MediaBox [ 0 0 144 72 ]"), std::string::npos);
    EXPECT_NE(pdf.find("/MediaBox [ 0 0 144 72 ]", pdf.find("/MediaBox [ 0 0 144 72 ]") + 1), std::string::npos)
        << "the JPEG at 96 dpi is 2 x 1 inches too";
}

TEST_F(VimTest, AResolutionAbove16BitsIsClamped) {
    auto pixels = Quadrants(16, 16);
    const auto dir = yp::testing::MakeTempDir("vim");
    const std::string path = (dir / "d.jpg").string();
    // JFIF keeps a density in 16 bits, 65535 at most. The vertical value is in range and must come
    // through unchanged.
    ASSERT_EQ(VIM_DIB_To_JPEG_EX(image_, 1, 16, 16, pixels.data(), path.c_str(), 90, 70000, 300), VIM_OK);
    yp::base::PictureDensity d;
    ASSERT_TRUE(yp::base::ReadPictureFileDensity(path, &d));
    EXPECT_EQ(d.xDpi, 65535);  // not 70000 cut to 16 bits (4464)
    EXPECT_EQ(d.yDpi, 300);
}

}  // namespace

namespace {

// Preview frames with restart markers are decoded in strips on several
// threads: the result must be the single-threaded decoder's, row for row.
TEST_F(VimTest, StripDecodingMatchesTheWholeDecode) {
    // In MCUs of 16 the picture is 50.5 wide and 37.5 high, so the last column and the last strip
    // both end inside an MCU.
    cv::Mat picture(600, 808, CV_8UC3);
    // StripThreads asks for 64 KB before it makes two strips. A plain picture would compress to
    // far less, while noise keeps the data large.
    cv::randu(picture, 0, 255);
    cv::GaussianBlur(picture, picture, cv::Size(9, 9), 3);
    cv::putText(picture, "strips", {40, 300}, cv::FONT_HERSHEY_SIMPLEX, 5, {255, 255, 255}, 8);
    tjhandle reference = tjInitDecompress();
    // interval: one MCU row (strips), one and a half rows and no markers (whole decode)
    for (int interval : {51, 77, 0}) {
        std::vector<unsigned char> jpeg;
        std::vector<int> options = {cv::IMWRITE_JPEG_QUALITY, 90};
        // An interval of 0 leaves the option out, and the frame has no restart markers.
        if (interval) options.insert(options.end(), {cv::IMWRITE_JPEG_RST_INTERVAL, interval});
        ASSERT_TRUE(cv::imencode(".jpg", picture, jpeg, options));
        for (int scale : {1, 2}) {
            int w = 0, h = 0;
            unsigned char* pixels = nullptr;
            int whole = 0;
            ASSERT_EQ(VIM_JPEG_To_DIB_Scaled(image_, jpeg.data(), static_cast<int>(jpeg.size()), 808 / scale,
                                             600 / scale, &w, &h, &pixels, &whole),
                      VIM_OK);
            EXPECT_EQ(whole, 1);
            ASSERT_EQ(w, 808 / scale);
            ASSERT_EQ(h, 600 / scale);
            std::vector<unsigned char> expected(static_cast<std::size_t>(VIM_Stride(w)) * h);
            // The comparison below is exact, so the reference needs the same fast transform and
            // upsampling as the preview; other flags give slightly different pixels.
            ASSERT_EQ(tjDecompress2(reference, jpeg.data(), static_cast<unsigned long>(jpeg.size()), expected.data(), w,
                                    VIM_Stride(w), h, TJPF_BGR, TJFLAG_FASTDCT | TJFLAG_FASTUPSAMPLE),
                      0);
            const cv::Mat a(h, w, CV_8UC3, pixels, VIM_Stride(w)), b(h, w, CV_8UC3, expected.data(), VIM_Stride(w));
            // The largest difference of any colour byte must be 0. The row length given to both
            // pictures leaves their padding out of it.
            EXPECT_EQ(cv::norm(a, b, cv::NORM_INF), 0) << "interval " << interval << " scale " << scale;
            VUT_Free(pixels);
        }
    }
    tjDestroy(reference);
}

// A camera frame without Huffman tables decodes in strips like any other; a
// frame cut short still shows (the decoder greys the rest) but is not whole.
TEST_F(VimTest, FramesWithoutTablesAndFramesCutShort) {
    cv::Mat picture(720, 1280, CV_8UC3);
    cv::randu(picture, 0, 255);
    cv::GaussianBlur(picture, picture, cv::Size(7, 7), 2);
    std::vector<unsigned char> jpeg;
    ASSERT_TRUE(cv::imencode(".jpg", picture, jpeg, {cv::IMWRITE_JPEG_QUALITY, 90}));
    // Copies the start marker and then each segment except the Huffman tables (C4). From the scan
    // header (DA) on, everything is taken as it stands, since coded data has no segment lengths to
    // go by.
    std::vector<unsigned char> bare(jpeg.begin(), jpeg.begin() + 2);
    for (std::size_t p = 2; p + 4 <= jpeg.size();) {
        const std::size_t len = static_cast<std::size_t>((jpeg[p + 2] << 8) | jpeg[p + 3]);
        if (jpeg[p + 1] == 0xDA) {
            bare.insert(bare.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(p), jpeg.end());
            break;
        }
        // The length leaves out the two marker bytes, hence 2 + len.
        if (jpeg[p + 1] != 0xC4) bare.insert(bare.end(), &jpeg[p], &jpeg[p] + 2 + len);
        p += 2 + len;
    }
    // Makes sure tables were really dropped; otherwise the second frame would just repeat the
    // first.
    ASSERT_LT(bare.size(), jpeg.size());
    const struct {
        std::vector<unsigned char> bytes;
        int whole;
    } frames[] = {
        {jpeg, 1},
        {bare, 1},
        {std::vector<unsigned char>(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(jpeg.size() / 2)), 0}};
    int w = 0, h = 0, whole = -1;
    unsigned char* first = nullptr;
    // Half size, decoded from the complete frame, is what the other whole frames are measured
    // against.
    ASSERT_EQ(
        VIM_JPEG_To_DIB_Scaled(image_, jpeg.data(), static_cast<int>(jpeg.size()), 640, 360, &w, &h, &first, &whole),
        VIM_OK);
    for (const auto& f : frames) {
        unsigned char* pixels = nullptr;
        ASSERT_EQ(VIM_JPEG_To_DIB_Scaled(image_, f.bytes.data(), static_cast<int>(f.bytes.size()), 640, 360, &w, &h,
                                         &pixels, &whole),
                  VIM_OK);
        EXPECT_EQ(w, 640);
        EXPECT_EQ(h, 360);
        EXPECT_EQ(whole, f.whole);
        // The frame without tables must give the same bytes as the one with them. For the cut
        // frame only the size and the whole flag are checked.
        if (f.whole) {
            EXPECT_EQ(std::memcmp(pixels, first, static_cast<std::size_t>(VIM_Stride(w)) * h), 0);
        }
        VUT_Free(pixels);
    }
    VUT_Free(first);
}

// A camera frame saved as a file: tables added, density set, turned without
// loss where the MCUs allow it.
TEST_F(VimTest, FrameSavedAsItCame) {
    const auto dir = yp::testing::MakeTempDir("save");
    // 640 x 480 divides evenly into MCUs of 8 or 16, so every block can be moved without being
    // encoded again.
    cv::Mat picture(480, 640, CV_8UC3);
    cv::randu(picture, 0, 255);
    std::vector<unsigned char> jpeg;
    ASSERT_TRUE(cv::imencode(".jpg", picture, jpeg));
    const std::string path = (dir / "f.jpg").string();
    int w = 0, h = 0;
    ASSERT_EQ(VIM_JPEG_Save(image_, jpeg.data(), static_cast<int>(jpeg.size()), 270, path.c_str(), 200, &w, &h),
              VIM_OK);
    // A turn by 270 degrees swaps the sides, and the size reported is that of the saved file.
    EXPECT_EQ(w, 480);
    EXPECT_EQ(h, 640);
    const std::string bytes = yp::testing::ReadFile(path);
    EXPECT_EQ(bytes.substr(6, 4), "JFIF");
    EXPECT_EQ((static_cast<unsigned char>(bytes[14]) << 8) | static_cast<unsigned char>(bytes[15]), 200);
    const unsigned char junk[] = {1, 2, 3, 4};
    EXPECT_EQ(VIM_JPEG_Save(image_, junk, 4, 0, path.c_str(), 200, &w, &h), VIM_ERR_DECODE);
    // 630 and 470 are not multiples of 8, so the edge MCUs are only partly filled. A lossless turn
    // would bring such an edge to a side where it cannot stand, hence VIM_ERR_TURN.
    cv::Mat odd(470, 630, CV_8UC3, cv::Scalar(1, 2, 3));
    ASSERT_TRUE(cv::imencode(".jpg", odd, jpeg));
    EXPECT_EQ(VIM_JPEG_Save(image_, jpeg.data(), static_cast<int>(jpeg.size()), 90, path.c_str(), 200, &w, &h),
              VIM_ERR_TURN);
    // 45 is not a quarter turn, so the angle is refused as an argument, whatever the picture.
    EXPECT_EQ(VIM_JPEG_Save(image_, jpeg.data(), static_cast<int>(jpeg.size()), 45, path.c_str(), 200, &w, &h),
              VIM_ERR_PARAM);
    EXPECT_EQ(yp::testing::ReadFile(path), bytes) << "a refused save leaves the file";
}

}  // namespace
