/*
 * Checks how one picture becomes one PDF page: the layout arithmetic, the bytes written, the
 * archival variants, the pictures refused and the re-encoded temporary copy. Small pictures are
 * made in a temporary folder, written through CPdfWrite into a PdfDocument and saved, and the file
 * is then read back as raw bytes or through qpdf and the poppler tools, which must be installed. A
 * document is read only after Save. The last test writes the same pages with libHaru and compares
 * the two files page by page.
 */
#include "output/PdfWrite.h"

#include "output/OutputTestSupport.h"
#include "testing/DamagedPictures.h"
#include "testing/PdfaChecks.h"

#include <gtest/gtest.h>
#include <hpdf.h>
#include <turbojpeg.h>

#include <algorithm>
#include <regex>

namespace {

using yp::output_test::Quote;
using yp::output_test::RunTool;
using yp::output_test::WriteJpeg;
using yp::testing::MakeTempDir;
using yp::testing::ReadFile;

// Works through the layout in pixels. A4 at 300 dpi is 210 / 25.4 * 300 = 2480.3 by 3507.9, cut
// down to 2480 x 3507, and a picture of 2000 x 3000 is centred at (2480 - 2000) / 2 = 240 and
// (3507 - 3000) / 2 = 253.
TEST(PdfWrite, PageGeometry) {
    // iw and ih are the picture's pixels, wMm and hMm the paper in millimetres (0 for none). pw,
    // ph, x and y are pixels at the resulting resolution r, and x and y may be negative when the
    // picture overhangs the page.
    struct Case {
        const char* what;
        int iw, ih, wMm, hMm, dpi;
        bool fit;
        int pw, ph, r, x, y;
    };
    // In the fit row the resolution drops to 256, which makes A4 2116 x 2993 pixels. The picture
    // is 7 pixels taller than that, and half of the overhang, cut toward zero, gives y = -3.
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
    // 2480 / 300 * 72 = 595.2 points, and 3508 / 300 * 72 = 841.92.
    EXPECT_NEAR(a.widthPt, 595.2, 0.01);
    EXPECT_NEAR(a.heightPt, 841.92, 0.01);
    // A picture larger than the paper keeps the paper's physical size.
    const PdfPageLayout big = ComputePdfPageLayout(4960, 7016, 210, 297, 300, false);
    // The tolerance takes up the rounding to whole pixels: 4960 pixels at 600 dpi are 595.2
    // points, while 210 mm are 595.28.
    EXPECT_NEAR(big.widthPt, 210 / 25.4 * 72, 0.5);
    EXPECT_NEAR(big.heightPt, 297 / 25.4 * 72, 0.5);
    EXPECT_TRUE(IsPdfFitModel("DM01"));
    EXPECT_TRUE(IsPdfFitModel("DM93"));
    EXPECT_FALSE(IsPdfFitModel("DM17"));
    // The model name is compared with regard to case.
    EXPECT_FALSE(IsPdfFitModel("dm01"));
}

// MediaBox of page n as pdfinfo prints it.
std::string MediaBox(const std::string& pdf, int page) {
    // The same number as first and last page limits the output to one MediaBox.
    const std::string out =
        RunTool("pdfinfo -box -f " + std::to_string(page) + " -l " + std::to_string(page) + " " + Quote(pdf));
    std::smatch m;
    static const std::regex re("MediaBox:\\s+([0-9.]+)\\s+([0-9.]+)\\s+([0-9.]+)\\s+([0-9.]+)");
    // Groups 3 and 4 are the upper right corner, which is the page size as long as the box starts
    // at 0 0. Without a match the tool's whole output is returned, so a failed comparison shows
    // what it said.
    return std::regex_search(out, m, re) ? m[3].str() + " x " + m[4].str() : out;
}

// Moves on by one character after each hit, so overlapping occurrences are counted too.
std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Returns the exit status of qpdf, which is 0 only when it has neither errors nor warnings to
// report.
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
        ASSERT_EQ(doc.Create(out), 0);
        // Two writers add to one document. The model name chooses the layout, so pages 1 and 2
        // show the same picture on the same paper without and with the fit, and page 3 has no
        // paper at all.
        CPdfWrite writer("DM17");
        EXPECT_EQ(writer.WritePage2FileAutoResize(doc, pic, 210, 297, 300), 0);
        CPdfWrite fitWriter("DM01");
        EXPECT_EQ(fitWriter.WritePage2FileAutoResize(doc, pic, 210, 297, 300), 0);
        EXPECT_EQ(writer.WritePage2FileAutoResize(doc, pic, 0, 0, 300), 0);
        ASSERT_EQ(doc.Save(), 0);
    }
    EXPECT_EQ(QpdfCheck(out), 0);
    const std::string bytes = ReadFile(out);
    // rfind with position 0 can match only at the very start, so this is a test of the prefix.
    EXPECT_EQ(bytes.rfind("%PDF-1.5", 0), 0u);
    EXPECT_NE(bytes.find("Ledrix 4.6.3"), std::string::npos);
    EXPECT_NE(bytes.find("/PageMode/UseThumbs"), std::string::npos);
    EXPECT_EQ(MediaBox(out, 1), "595.20 x 841.68");  // 2480 x 3507 px at 300 dpi
    EXPECT_EQ(MediaBox(out, 2), "595.12 x 841.78");  // 2116 x 2993 px at 256 dpi
    // Without paper the page is the picture: 2000 * 72 / 300 = 480 and 3000 * 72 / 300 = 720
    // points.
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

TEST(PdfWrite, PdfAKeepsTheArchivalRulesAndNonAsciiPath) {
    const auto dir = MakeTempDir();
    const std::string colour = WriteJpeg(dir / "p.jpg", 300, 200, 0);
    // The name is also used further down: the figure of this page must carry it.
    const std::string grey = WriteJpeg(dir / "灰.jpg", 200, 300, 150, true);
    std::filesystem::create_directories(dir / "输出");
    // Both levels write to their own file in a folder whose name is not ASCII either, so paths are
    // tried for reading and for writing.
    for (int choice : {kPdfA1a, kPdfA1b}) {
        const std::string out = (dir / "输出" / ("文件" + std::to_string(choice) + ".pdf")).string();
        PdfDocument doc;
        ASSERT_EQ(doc.Create(out, choice), 0);
        EXPECT_EQ(CPdfWrite().WritePage2FileAutoResize(doc, colour, 0, 0, 96), 0);
        EXPECT_EQ(CPdfWrite().WritePage2FileAutoResize(doc, grey, 210, 297, 150), 0);
        ASSERT_EQ(doc.Save(), 0);
        for (const std::string& f : yp::testing::PdfaRuleFailures(out, choice == kPdfA1a ? 'A' : 'B'))
            ADD_FAILURE() << choice << ": " << f;
        EXPECT_EQ(MediaBox(out, 1), "225.00 x 150.00");  // 300 x 200 px at 96 dpi
        // The QDF form has its streams unpacked, so objects can be searched as text.
        const std::string qdf = yp::testing::PdfAsQdf(out);
        // The page font: a small subset of an installed CJK face, tagged.
        std::smatch m;
        // A subset font is named with six capitals and a plus sign before the face's own name.
        ASSERT_TRUE(std::regex_search(qdf, m, std::regex("/BaseFont /([A-Z]{6})\\+([A-Za-z0-9-]+)")));
        EXPECT_NE(qdf.find("/CIDSet"), std::string::npos);
        // Readers take the font program: embedded, a subset, and drawn without complaint.
        EXPECT_NE(RunTool("pdffonts " + Quote(out)).find("CID TrueType      Identity-H       yes yes yes"),
                  std::string::npos)
            << RunTool("pdffonts " + Quote(out));
        // Drawn at 10 dpi to keep it quick; an empty output means the tool had nothing to complain
        // about.
        EXPECT_EQ(RunTool("pdftoppm -r 10 -png " + Quote(out) + " " + Quote((dir / "r").string())), "");
        // A complete CJK face takes megabytes, so this bound fails if more than a small subset is
        // embedded.
        EXPECT_LT(std::filesystem::file_size(out), 40000u);
        EXPECT_NE(qdf.find("/Producer (Ledrix 4.6.3)"), std::string::npos);
        if (choice == kPdfA1a) {
            // One figure for each of the two pages. Tagging is looked for at level A alone.
            EXPECT_EQ(Count(qdf, "/S /Figure"), 2u);
            // feff marks the text as UTF-16, big end first, and 7070 is the code of the one
            // character in the grey file's name, without its extension.
            EXPECT_NE(qdf.find("/Alt <feff7070>"), std::string::npos) << "the grey page's figure names its picture";
            EXPECT_NE(qdf.find("/StructParents 1"), std::string::npos);
        }
    }
    // Without PDF/A nothing of it is written.
    const std::string plain = (dir / "plain.pdf").string();
    PdfDocument doc;
    ASSERT_EQ(doc.Create(plain), 0);
    CPdfWrite().WritePage2FileAutoResize(doc, colour, 0, 0, 96);
    ASSERT_EQ(doc.Save(), 0);
    const std::string text = yp::testing::PdfAsQdf(plain);
    for (const char* absent : {"/Metadata", "/OutputIntents", "/FontFile", "/StructTreeRoot", "/MarkInfo"})
        EXPECT_EQ(text.find(absent), std::string::npos) << absent;
    // In a plain file the font is only named, with its encoding, and no font program comes with
    // it.
    EXPECT_NE(text.find("/BaseFont /SimHei"), std::string::npos);
    EXPECT_NE(text.find("/Encoding /GBK-EUC-H"), std::string::npos);
}

// An Adobe CMYK JPEG (255 = no ink) keeps its colours on the page, as its
// decoders and the TIFF export show them: red stays red.
TEST(PdfWrite, AdobeCmykJpegsKeepTheirColours) {
    const auto dir = MakeTempDir();
    constexpr int w = 64, h = 48;
    std::vector<unsigned char> cmyk(w * h * 4);
    for (std::size_t i = 0; i < cmyk.size(); i += 4) {
        cmyk[i] = 255;                  // no cyan
        cmyk[i + 1] = cmyk[i + 2] = 0;  // full magenta and yellow
        cmyk[i + 3] = 255;              // no black
    }
    tjhandle tj = tjInitCompress();
    unsigned char* data = nullptr;
    unsigned long size = 0;
    // The pitch 0 means rows without padding. Since data is null, the library allocates the
    // buffer, which is why it is copied and then given back with tjFree.
    ASSERT_EQ(tjCompress2(tj, cmyk.data(), w, 0, h, TJPF_CMYK, &data, &size, TJSAMP_444, 90, 0), 0);
    const std::string jpeg(reinterpret_cast<const char*>(data), size);
    tjFree(data);
    tjDestroy(tj);
    // The rest of the test depends on this marker, which tells readers how the inks are stored.
    ASSERT_NE(jpeg.find("Adobe"), std::string::npos);
    const std::string pic = (dir / "cmyk.jpg").string();
    yp::testing::WriteFile(pic, jpeg);
    // OpenCV keeps pixels as blue, green, red, so index 2 is red. This first makes sure that the
    // JPEG itself decodes as red.
    const cv::Vec3b decoded = cv::imread(pic).at<cv::Vec3b>(h / 2, w / 2);
    ASSERT_GT(decoded[2], 200);
    ASSERT_LT(decoded[1], 60);

    const std::string out = (dir / "cmyk.pdf").string();
    PdfDocument doc;
    ASSERT_EQ(doc.Create(out), 0);
    // At 72 dpi without paper one pixel is one point, so drawing the page at 72 dpi gives back
    // about 64 x 48 pixels.
    ASSERT_EQ(CPdfWrite().WritePage2FileAutoResize(doc, pic, 0, 0, 72), 0);
    ASSERT_EQ(doc.Save(), 0);
    EXPECT_EQ(RunTool("pdftoppm -r 72 -png -singlefile " + Quote(out) + " " + Quote((dir / "r").string())), "");
    const cv::Mat page = cv::imread((dir / "r.png").string());
    ASSERT_FALSE(page.empty());
    // Taken from the middle, away from the edges. The limits are looser than for the decoded JPEG
    // because another program converts the colours here.
    const cv::Vec3b shown = page.at<cv::Vec3b>(page.rows / 2, page.cols / 2);
    EXPECT_GT(shown[2], 180) << "red";
    EXPECT_LT(shown[1], 90) << "green";
    EXPECT_LT(shown[0], 90) << "blue";
    // A plain (not Adobe) CMYK picture stays as it is.
    PdfJpegInfo info;
    ASSERT_TRUE(ReadPdfJpegInfo(reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size(), &info));
    EXPECT_TRUE(info.adobe);
    EXPECT_EQ(info.components, 4);
    const std::string rgb = ReadFile(WriteJpeg(dir / "rgb.jpg", 30, 20, 0));
    // The same info is filled again, so adobe, true from the first picture, has to be cleared by
    // this call.
    ASSERT_TRUE(ReadPdfJpegInfo(reinterpret_cast<const unsigned char*>(rgb.data()), rgb.size(), &info));
    EXPECT_FALSE(info.adobe);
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
    // The end marker is there but a third of the file is not, so looking at the last bytes is not
    // enough to refuse it.
    yp::testing::WriteFile(dir / "cut_ended.jpg", jpeg.substr(0, jpeg.size() * 2 / 3) + "\xFF\xD9");
    cv::imwrite((dir / "p.png").string(), cv::Mat(40, 40, CV_8UC3, cv::Scalar(1, 2, 3)));
    WriteJpeg(dir / "thin.jpg", 1, 300, 96);  // 0.75 points wide
    yp::testing::WriteFile(dir / "twelve.jpg", yp::testing::TwelveBitJpeg(320, 240));
    // p.jpg is a good picture and is refused only for the page that 1 dpi would make; the same
    // file is accepted at 150 dpi below.
    const struct {
        const char* file;
        int dpi;
    } refused[] = {
        {"missing.jpg", 96}, {"empty.jpg", 96}, {"text.jpg", 96},   {"cut.jpg", 96}, {"cut_ended.jpg", 96},
        {"p.png", 96},       {"thin.jpg", 96},  {"twelve.jpg", 96}, {"p.jpg", 1}};  // 1500 px at 1 dpi: 108,000 points
    const std::string out = (dir / "e.pdf").string();
    PdfDocument doc;
    ASSERT_EQ(doc.Create(out), 0);
    CPdfWrite writer;
    for (const auto& r : refused) {
        EXPECT_EQ(writer.WritePage2FileAutoResize(doc, (dir / r.file).string(), 0, 0, r.dpi), 1) << r.file;
        // Checked after each refusal, so a page that was begun and then left in the document shows
        // up with the picture that caused it.
        EXPECT_EQ(doc.PageCount(), 0u) << r.file;
    }
    // The same writer and document are used after nine refusals, which shows that a failure leaves
    // neither unusable.
    EXPECT_EQ(writer.WritePage2FileAutoResize(doc, pic, 0, 0, 150), 0);
    EXPECT_EQ(doc.PageCount(), 1u);
    ASSERT_EQ(doc.Save(), 0);
    EXPECT_EQ(QpdfCheck(out), 0);
    EXPECT_EQ(std::atoi(RunTool("qpdf --show-npages " + Quote(out)).c_str()), 1);
    EXPECT_NE(ReadFile(out).find("1500 0 0 1000 0 0 cm"), std::string::npos);
}

TEST(PdfWrite, QualityStepMakesAndRemovesTheTemporaryCopy) {
    const auto dir = MakeTempDir();
    const auto temp = MakeTempDir("tmp");
    const std::string pic = WriteJpeg(dir / "p.jpg", 400, 300, 200);
    // The slash at the end matters, as the copies' paths are later tested to begin with this very
    // text.
    const std::string tempFolder = temp.string() + "/";
    {
        // At quality 100 the page uses the source file itself, and the resolution is the 200 the
        // picture was written with.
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
        // Both copies of one source exist at the same time, so they need different names, or one
        // object would overwrite or remove the file of the other.
        PdfPreparedPicture a(pic, 50, tempFolder);
        PdfPreparedPicture b(pic, 75, tempFolder);
        ASSERT_TRUE(a.UsesTemporaryCopy());
        ASSERT_TRUE(b.UsesTemporaryCopy());
        EXPECT_NE(a.PagePath(), b.PagePath());
        EXPECT_TRUE(IsJPGFile(a.PagePath()));
        EXPECT_EQ(a.PagePath().rfind(tempFolder, 0), 0u);
    }
    // The objects went out of scope at the ends of their blocks, and the copies must have gone
    // with them.
    EXPECT_TRUE(std::filesystem::is_empty(temp));
}

}  // namespace

namespace {

// Content streams of the pages, in order, from the QDF form.
std::vector<std::string> PageContents(const std::string& qdf) {
    std::vector<std::string> contents;
    // [^] matches line breaks as well, and the lazy *? stops at the first endstream instead of
    // running on to the last page. The expression is static because the iterator keeps a pointer
    // to it.
    static const std::regex re("%% Contents for page \\d+\\n[^]*?stream\\n([^]*?)endstream");
    for (std::sregex_iterator it(qdf.begin(), qdf.end(), re), end; it != end; ++it) contents.push_back((*it)[1]);
    return contents;
}

// The pictures' streams as pdfimages gives them, in page order.
std::vector<std::string> ImageStreams(const std::string& pdf, const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir);
    // With -j JPEG streams are written out as they are, to files numbered from the prefix i.
    RunTool("pdfimages -j " + Quote(pdf) + " " + Quote((dir / "i").string()));
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(dir)) files.push_back(e.path());
    // A directory is listed in no fixed order. The numbers in the names are padded with zeros, so
    // sorting by name restores the order of the pages.
    std::sort(files.begin(), files.end());
    std::vector<std::string> streams;
    for (const auto& f : files) streams.push_back(ReadFile(f));
    return streams;
}

// The same pages through libHaru, as the writer's reference.
void WriteWithLibHaru(const std::string& out, const std::vector<std::string>& pictures,
                      const std::vector<PdfPageLayout>& layouts) {
    HPDF_Doc pdf = HPDF_New(nullptr, nullptr);
    // Ends this function only: the calling test goes on and then fails for want of the file.
    ASSERT_NE(pdf, nullptr);
    HPDF_SetCompressionMode(pdf, HPDF_COMP_IMAGE);
    // The Chinese encodings and fonts have to be switched on before GetFont can find them by name.
    HPDF_UseCNSEncodings(pdf);
    HPDF_UseCNSFonts(pdf);
    HPDF_Font font = HPDF_GetFont(pdf, "SimHei", "GBK-EUC-H");
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const PdfPageLayout& l = layouts[i];
        HPDF_Page page = HPDF_AddPage(pdf);
        // Writes the font into the page's contents although no text follows; the contents are
        // compared whole, so it must be there, and before the matrix.
        HPDF_Page_SetFontAndSize(page, font, 20);
        HPDF_Page_SetWidth(page, l.widthPt);
        HPDF_Page_SetHeight(page, l.heightPt);
        // Makes one unit one pixel, 72 / 150 = 0.48 for example, so position and size can be given
        // in pixels below.
        HPDF_Page_Concat(page, 72.0f / l.r, 0, 0, 72.0f / l.r, 0, 0);
        HPDF_Image image = HPDF_LoadJpegImageFromFile(pdf, pictures[i].c_str());
        HPDF_Page_DrawImage(page, image, static_cast<HPDF_REAL>(l.x), static_cast<HPDF_REAL>(l.y),
                            static_cast<HPDF_REAL>(HPDF_Image_GetWidth(image)),
                            static_cast<HPDF_REAL>(HPDF_Image_GetHeight(image)));
    }
    EXPECT_EQ(HPDF_SaveToFile(pdf, out.c_str()), HPDF_OK);
    // Frees the pages, the font and the images together with the document.
    HPDF_Free(pdf);
}

}  // namespace

// Pages, boxes, matrices, positions and picture streams as libHaru writes
// them for the same pictures; the JPEG data byte for byte.
TEST(PdfWrite, PagesMatchTheLibraryWritersPages) {
    const auto dir = MakeTempDir();
    struct Case {
        int w, h, dpi, wMm, hMm;
        bool grey, fit;
    };
    // The last two pictures are larger than their paper at 100 dpi: 297 mm are 1169 pixels against
    // a width of 1500, and 148 mm are 582 against 900.
    const Case cases[] = {{1000, 1500, 150, 210, 297, false, false},
                          {1000, 1500, 150, 210, 297, false, true},
                          {640, 480, 0, 0, 0, true, false},
                          {1500, 1000, 100, 297, 210, false, false},
                          {900, 1200, 100, 148, 210, true, false}};
    std::vector<std::string> pictures;
    std::vector<PdfPageLayout> layouts;
    const std::string ours = (dir / "ours.pdf").string(), theirs = (dir / "haru.pdf").string();
    PdfDocument doc;
    ASSERT_EQ(doc.Create(ours), 0);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        pictures.push_back(WriteJpeg(dir / ("p" + std::to_string(i) + ".jpg"), c.w, c.h, c.dpi, c.grey));
        const int dpi = c.dpi ? c.dpi : 96;
        // The layout handed to libHaru comes from the project's own function, so this test
        // compares how pages are written; the numbers themselves are tested in PageGeometry.
        layouts.push_back(ComputePdfPageLayout(c.w, c.h, c.wMm, c.hMm, dpi, c.fit));
        EXPECT_EQ(CPdfWrite(c.fit ? "DM01" : "DM17").WritePage2FileAutoResize(doc, pictures[i], c.wMm, c.hMm, dpi), 0);
    }
    ASSERT_EQ(doc.Save(), 0);
    WriteWithLibHaru(theirs, pictures, layouts);
    EXPECT_EQ(QpdfCheck(ours), 0);
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(MediaBox(ours, static_cast<int>(i + 1)), MediaBox(theirs, static_cast<int>(i + 1))) << i;
    const std::vector<std::string> a = PageContents(yp::testing::PdfAsQdf(ours));
    const std::vector<std::string> b = PageContents(yp::testing::PdfAsQdf(theirs));
    // Asserted first, because two empty lists would also be equal.
    ASSERT_EQ(a.size(), std::size(cases));
    EXPECT_EQ(a, b);
    const std::vector<std::string> images = ImageStreams(ours, dir / "ours-images");
    ASSERT_EQ(images.size(), pictures.size());
    for (std::size_t i = 0; i < pictures.size(); ++i) EXPECT_TRUE(images[i] == ReadFile(pictures[i])) << i;
    // pdfimages' lists: the same but for the object numbers.
    auto list = [](const std::string& pdf) {
        // The two writers number their objects differently, so that column is cut out and the
        // others, such as size and resolution, are still compared.
        static const std::regex objectId("(jpeg +no) +\\d+ +0 ");
        return std::regex_replace(RunTool("pdfimages -list " + Quote(pdf)), objectId, "$1 ");
    };
    EXPECT_EQ(list(ours), list(theirs));
}
