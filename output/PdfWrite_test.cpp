#include "output/PdfWrite.h"

#include "output/OutputTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

namespace {

using yp::output_test::Quote;
using yp::output_test::RunTool;
using yp::output_test::WriteJpeg;
using yp::testing::MakeTempDir;
using yp::testing::ReadFile;

TEST(PdfWrite, PageGeometry) {
    struct Case {
        const char* what;
        int iw, ih, wMm, hMm, dpi;
        bool fit;
        int pw, ph, r, x, y;
    };
    const Case cases[] = {
        {"no paper", 2480, 3508, 0, 0, 300, false, 2480, 3508, 300, 0, 0},
        {"A4 fits, outside fit list", 2000, 3000, 210, 297, 300, false, 2480, 3507, 300, 240, 253},
        {"A4, fit list", 2000, 3000, 210, 297, 300, true, 2116, 2993, 256, 58, -3},
        {"larger than A4", 4960, 7016, 210, 297, 300, false, 4960, 7015, 600, 0, 0},
        {"no dpi counts as 96", 794, 1123, 0, 0, 0, false, 794, 1123, 96, 0, 0},
    };
    for (const Case& c : cases) {
        const PdfPageLayout l = ComputePdfPageLayout(c.iw, c.ih, c.wMm, c.hMm, c.dpi, c.fit);
        EXPECT_EQ(l.pw, c.pw) << c.what;
        EXPECT_EQ(l.ph, c.ph) << c.what;
        EXPECT_EQ(l.r, c.r) << c.what;
        EXPECT_EQ(l.x, c.x) << c.what;
        EXPECT_EQ(l.y, c.y) << c.what;
    }
    const PdfPageLayout a = ComputePdfPageLayout(2480, 3508, 0, 0, 300, false);
    EXPECT_NEAR(a.widthPt, 595.2, 0.01);
    EXPECT_NEAR(a.heightPt, 841.92, 0.01);
    // A picture larger than the paper keeps the paper's physical size.
    const PdfPageLayout big = ComputePdfPageLayout(4960, 7016, 210, 297, 300, false);
    EXPECT_NEAR(big.widthPt, 210 / 25.4 * 72, 0.5);
    EXPECT_NEAR(big.heightPt, 297 / 25.4 * 72, 0.5);
    EXPECT_TRUE(IsPdfFitModel("DM01"));
    EXPECT_TRUE(IsPdfFitModel("DM93"));
    EXPECT_FALSE(IsPdfFitModel("DM17"));
    EXPECT_FALSE(IsPdfFitModel("dm01"));
}

// MediaBox of page n as pdfinfo prints it.
std::string MediaBox(const std::string& pdf, int page) {
    const std::string out =
        RunTool("pdfinfo -box -f " + std::to_string(page) + " -l " + std::to_string(page) + " " + Quote(pdf));
    std::smatch m;
    static const std::regex re("MediaBox:\\s+([0-9.]+)\\s+([0-9.]+)\\s+([0-9.]+)\\s+([0-9.]+)");
    return std::regex_search(out, m, re) ? m[3].str() + " x " + m[4].str() : out;
}

int QpdfCheck(const std::string& pdf) {
    int status = 0;
    RunTool("qpdf --check " + Quote(pdf), &status);
    return status;
}

TEST(PdfWrite, PageOfA4At300DpiInTheFile) {
    const auto dir = MakeTempDir();
    const std::string pic = WriteJpeg(dir / "p.jpg", 2000, 3000, 300);
    const std::string out = (dir / "out.pdf").string();
    {
        PdfDocument doc;
        ASSERT_EQ(doc.Create(), 0);
        CPdfWrite writer("DM17");
        EXPECT_EQ(writer.WritePage2FileAutoResize(doc, pic, 210, 297, 300), 0);
        CPdfWrite fitWriter("DM01");
        EXPECT_EQ(fitWriter.WritePage2FileAutoResize(doc, pic, 210, 297, 300), 0);
        EXPECT_EQ(writer.WritePage2FileAutoResize(doc, pic, 0, 0, 300), 0);
        ASSERT_EQ(doc.SaveTo(out, kPdfANone), 0);
    }
    EXPECT_EQ(QpdfCheck(out), 0);
    const std::string bytes = ReadFile(out);
    EXPECT_EQ(bytes.rfind("%PDF-1.5", 0), 0u);
    EXPECT_NE(bytes.find("Ledrix 4.6.3"), std::string::npos);
    EXPECT_NE(bytes.find("/PageMode /UseThumbs"), std::string::npos);
    EXPECT_EQ(MediaBox(out, 1), "595.20 x 841.68");  // 2480 x 3507 px at 300 dpi
    EXPECT_EQ(MediaBox(out, 2), "595.12 x 841.78");  // 2116 x 2993 px at 256 dpi
    EXPECT_EQ(MediaBox(out, 3), "480.00 x 720.00");
    // Unit = one pixel, picture drawn at its pixel size and position.
    EXPECT_NE(bytes.find("0.24 0 0 0.24 0 0 cm"), std::string::npos);
    EXPECT_NE(bytes.find("2000 0 0 3000 240 253 cm"), std::string::npos);
    EXPECT_NE(bytes.find("0.28125 0 0 0.28125 0 0 cm"), std::string::npos);
    EXPECT_NE(bytes.find("2000 0 0 3000 58 -3 cm"), std::string::npos);
    // The JPEG data is embedded unchanged (and once per page).
    const std::string jpeg = ReadFile(pic);
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), jpeg.begin(), jpeg.end()), bytes.end());
    EXPECT_NE(RunTool("pdfimages -list " + Quote(out)).find("jpeg"), std::string::npos);
}

TEST(PdfWrite, PdfAMetadataAndNonAsciiPath) {
    const auto dir = MakeTempDir();
    const std::string pic = WriteJpeg(dir / "p.jpg", 300, 200, 0);
    for (int choice : {kPdfA1a, kPdfA1b}) {
        std::filesystem::create_directories(dir / "输出");
        const std::string out = (dir / "输出" / ("文件" + std::to_string(choice) + ".pdf")).string();
        PdfDocument doc;
        ASSERT_EQ(doc.Create(), 0);
        CPdfWrite().WritePage2FileAutoResize(doc, pic, 0, 0, 96);
        ASSERT_EQ(doc.SaveTo(out, choice), 0);
        doc.Free();
        EXPECT_EQ(QpdfCheck(out), 0);
        const std::string bytes = ReadFile(out);
        EXPECT_NE(bytes.find("pdfaid:part='1'"), std::string::npos);
        EXPECT_NE(bytes.find(choice == kPdfA1a ? "pdfaid:conformance='A'" : "pdfaid:conformance='B'"),
                  std::string::npos);
        EXPECT_NE(bytes.find("/CreationDate (D:"), std::string::npos);
        EXPECT_EQ(MediaBox(out, 1), "225.00 x 150.00");  // 300 x 200 px at 96 dpi
    }
}

// A picture that cannot be a page adds none: no blank page in the file, and
// the document goes on with the next picture.
TEST(PdfWrite, PicturesThatMakeNoPageAddNone) {
    const auto dir = MakeTempDir();
    const std::string pic = WriteJpeg(dir / "p.jpg", 1500, 1000, 0);
    const std::string jpeg = ReadFile(pic);
    yp::testing::WriteFile(dir / "empty.jpg", "");
    yp::testing::WriteFile(dir / "text.jpg", "not a picture");
    yp::testing::WriteFile(dir / "cut.jpg", jpeg.substr(0, jpeg.size() * 2 / 3));
    yp::testing::WriteFile(dir / "cut_ended.jpg", jpeg.substr(0, jpeg.size() * 2 / 3) + "\xFF\xD9");
    cv::imwrite((dir / "p.png").string(), cv::Mat(40, 40, CV_8UC3, cv::Scalar(1, 2, 3)));
    WriteJpeg(dir / "thin.jpg", 1, 300, 96);  // 0.75 points wide
    const struct {
        const char* file;
        int dpi;
    } refused[] = {{"missing.jpg", 96}, {"empty.jpg", 96}, {"text.jpg", 96}, {"cut.jpg", 96}, {"cut_ended.jpg", 96},
                   {"p.png", 96},       {"thin.jpg", 96},  {"p.jpg", 1}};  // 1500 px at 1 dpi: 108,000 points
    const std::string out = (dir / "e.pdf").string();
    PdfDocument doc;
    ASSERT_EQ(doc.Create(), 0);
    CPdfWrite writer;
    for (const auto& r : refused) {
        EXPECT_EQ(writer.WritePage2FileAutoResize(doc, (dir / r.file).string(), 0, 0, r.dpi), 1) << r.file;
        EXPECT_EQ(doc.PageCount(), 0u) << r.file;
    }
    EXPECT_EQ(writer.WritePage2FileAutoResize(doc, pic, 0, 0, 150), 0);
    EXPECT_EQ(doc.PageCount(), 1u);
    ASSERT_EQ(doc.SaveTo(out, kPdfANone), 0);
    EXPECT_EQ(QpdfCheck(out), 0);
    EXPECT_EQ(std::atoi(RunTool("qpdf --show-npages " + Quote(out)).c_str()), 1);
    EXPECT_NE(ReadFile(out).find("1500 0 0 1000 0 0 cm"), std::string::npos);
}

TEST(PdfWrite, QualityStepMakesAndRemovesTheTemporaryCopy) {
    const auto dir = MakeTempDir();
    const auto temp = MakeTempDir("tmp");
    const std::string pic = WriteJpeg(dir / "p.jpg", 400, 300, 200);
    const std::string tempFolder = temp.string() + "/";
    {
        PdfPreparedPicture same(pic, 100, tempFolder);
        EXPECT_FALSE(same.UsesTemporaryCopy());
        EXPECT_EQ(same.PagePath(), pic);
        EXPECT_EQ(same.Dpi(), 200);
    }
    {
        // a picture cut short is not made whole by encoding it again
        const std::string bytes = ReadFile(pic);
        yp::testing::WriteFile(dir / "cut.jpg", bytes.substr(0, bytes.size() / 2));
        PdfPreparedPicture cut((dir / "cut.jpg").string(), 50, tempFolder);
        EXPECT_FALSE(cut.UsesTemporaryCopy());
    }
    {
        PdfPreparedPicture a(pic, 50, tempFolder);
        PdfPreparedPicture b(pic, 75, tempFolder);
        ASSERT_TRUE(a.UsesTemporaryCopy());
        ASSERT_TRUE(b.UsesTemporaryCopy());
        EXPECT_NE(a.PagePath(), b.PagePath());
        EXPECT_TRUE(IsJPGFile(a.PagePath()));
        EXPECT_EQ(a.PagePath().rfind(tempFolder, 0), 0u);
    }
    EXPECT_TRUE(std::filesystem::is_empty(temp));
}

}  // namespace
