// The engine through its exported interface: recognition of generated
// pages, every export format read back, events, cancel and failed pages.
#include "platform/ocr_engine/EngineCore.h"
#include "platform/ocr_engine/EngineLanguages.h"
#include "platform/ocr_engine/EngineRun.h"
#include "platform/ocr_engine/ExportReaders.h"
#include "platform/ocr_engine/FREngine.h"
#include "platform/ocr_engine/TestPage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>

#include "testing/PdfaChecks.h"
#include "testing/TestHome.h"

// Drives the engine end to end: the fixture renders a set of pictures, opens an engine for each
// test, recognises pictures into m_document, and the tests read the exports back and compare them
// with the lines that were drawn. Recognize builds the parameter tree and the document, and later
// exports work on that same document. It overwrites m_document, so a test that recognises twice
// releases the pointer and sets it to null in between. Events reach a Sink, which can end
// processing or an export. TearDown lets go in a fixed order: the document, the engine, then
// DeinitializeEngine.
extern "C" HRESULT InitializeEngine(const char*, const char*, int, IFREngine**);
extern "C" HRESULT DeinitializeEngine();
extern "C" const char* GetEngineErrorInfo();

namespace fre {
namespace {

namespace fs = std::filesystem;
using testing::CharacterErrorRate;
using testing::TextLines;

// Ends every line with a newline, the last one too, so ExpectWords can append the second page's
// text directly. No lines give an empty string.
std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    return text;
}

// Records the events and can stop at a chosen one.
class Sink final : public IFRDocumentEvents {
public:
    // The usual COM contract: a null target is E_POINTER, and an unknown interface clears the
    // target before E_NOINTERFACE. Sink has a single base, so the same pointer answers for both
    // accepted interfaces.
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IFRDocumentEvents) {
            *object = this;
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // The counts are constant because the fixture's m_sinks owns the object; a Release by a
    // document must not delete it.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    // Progress and warnings never ask for a stop; in these tests a cancel comes only from the
    // result of OnPageProcessed.
    HRESULT OnProgress(IFRDocument*, int, VARIANT_BOOL* cancel) override {
        *cancel = VARIANT_FALSE;
        return S_OK;
    }
    HRESULT OnWarning(IFRDocument*, int index, const char* tip, VARIANT_BOOL* cancel) override {
        // Kept as "index:tip", so a warning for page 1 starts with "1:" and the tests can check
        // the page and the reason in one string.
        warnings.push_back(std::to_string(index) + ":" + tip);
        *cancel = VARIANT_FALSE;
        return S_OK;
    }
    HRESULT OnPageProcessed(IFRDocument*, int page, int stage) override {
        // Recorded before stopAt is asked, so the event that causes the abort is counted as well.
        events.emplace_back(page, stage);
        if (stopAt && stopAt(page, stage)) return E_ABORT;
        return S_OK;
    }
    std::vector<std::pair<int, int>> events;
    std::vector<std::string> warnings;
    // Left empty, it stops nothing. It may be set after recognition to stop only a later export.
    std::function<bool(int, int)> stopAt;
    // Counts over all pages and over everything since the sink was attached, recognition and
    // exports together, as events is not cleared.
    int Count(int stage) const {
        int n = 0;
        for (auto& e : events) n += e.second == stage;
        return n;
    }
};

// Paths of the rendered pictures, filled by SetUpTestSuite and only read by the tests.
struct Pages {
    std::string english, chinese, english2, broken;
};

class EngineTest : public ::testing::Test {
protected:
    // Runs once for EngineTest and once more for ExportTest, which inherits it and is a suite of
    // its own; s_dir and s_pages then point at the second set of pictures.
    static void SetUpTestSuite() {
        setenv("OMP_THREAD_LIMIT", "1", 1);
        s_dir = new std::string(yp::testing::MakeTempDir("ocrpages").string() + "/");
        std::string error;
        testing::TestPageSetup setup;
        setup.lines = testing::EnglishLines();
        setup.fontPath = testing::kLatinFont;
        s_pages.english = *s_dir + "english.png";
        ASSERT_TRUE(testing::RenderTestPage(setup, s_pages.english, &error)) << error;
        setup.lines = {"Second page of the job", "with a colour picture."};
        setup.color = true;
        s_pages.english2 = *s_dir + "english2.jpg";
        ASSERT_TRUE(testing::RenderTestPage(setup, s_pages.english2, &error)) << error;
        // One setup serves all the pages, so what a page changes stays for the next: colour has to
        // be switched off again, and the Chinese font and size come last so that the Latin pages
        // do not get them.
        setup.color = false;
        setup.lines = testing::ChineseLines();
        setup.fontPath = testing::kChineseFont;
        setup.pointSize = 16;
        s_pages.chinese = *s_dir + "chinese.png";
        ASSERT_TRUE(testing::RenderTestPage(setup, s_pages.chinese, &error)) << error;
        // A picture whose header reads but whose data is cut off.
        std::string png = testing::ReadFileText(s_pages.english);
        s_pages.broken = *s_dir + "broken.png";
        // A PNG's signature and IHDR chunk take 33 bytes, so the first 300 still give the
        // picture's size. The English page must stay larger than 300 bytes, or the copy would be
        // whole and the failed page test would see no failure.
        std::ofstream(s_pages.broken, std::ios::binary) << png.substr(0, 300);
    }

    // Each test gets its own engine and output folder; the cancel test relies on that folder
    // holding nothing but its own output.
    void SetUp() override {
        ASSERT_EQ(InitializeEngine("", "", 0, &m_engine), S_OK) << GetEngineErrorInfo();
        m_out = yp::testing::MakeTempDir("ocrout").string() + "/";
    }
    // m_document is null when a test never made a document or has already released it. The
    // document goes before the engine that created it, and the engine before DeinitializeEngine.
    void TearDown() override {
        if (m_document) {
            m_document->Close();
            m_document->Release();
        }
        m_engine->Release();
        EXPECT_EQ(DeinitializeEngine(), S_OK);
    }

    // Takes the engine method that creates the parameters, so one helper serves every kind.
    // m_owned keeps the reference: callers must not release the result, unlike the objects from
    // GetSubObject, which they release themselves.
    IParams* Params(HRESULT (IFREngine::*create)(IParams**)) {
        IParams* p = nullptr;
        EXPECT_EQ((m_engine->*create)(&p), S_OK);
        m_owned.emplace_back(p, [](IParams* q) { q->Release(); });
        return p;
    }

    // Recognises the files into m_document with the languages.
    HRESULT Recognize(const std::vector<std::string>& files, const char* languages, Sink* sink = nullptr,
                      std::function<void(IParams*)> tune = {}) {
        // The nested objects are live parts of dp: the language set on rp below reaches Process
        // through dp, although rp and pp are released before that.
        IParams* dp = Params(&IFREngine::CreateDocumentProcessingParams);
        IParams *pp = nullptr, *rp = nullptr;
        dp->GetSubObject("PageProcessingParams", &pp);
        pp->GetSubObject("RecognizerParams", &rp);
        ILanguageDatabase* db = nullptr;
        m_engine->CreateLanguageDatabase(&db);
        ITextLanguage* language = nullptr;
        HRESULT hr = db->CreateCompoundTextLanguage(languages, &language);
        db->Release();
        // A language list that gives no language ends here, before a document is created, so
        // m_document keeps its value. Both nested objects still have to be released on this path.
        if (hr != S_OK) {
            pp->Release();
            rp->Release();
            return hr;
        }
        rp->SetObject("TextLanguage", language);
        language->Release();
        rp->Release();
        pp->Release();
        // Runs after the language is set and before anything is processed, so a test can override
        // any parameter.
        if (tune) tune(dp);
        IParams* mode = Params(&IFREngine::CreatePrepareImageMode);
        m_engine->CreateFRDocument(&m_document);
        DWORD cookie = 0;
        // Attached before the first file is added, so that no event of the document is missed.
        if (sink) {
            EXPECT_EQ(m_document->Advise(IID_IFRDocumentEvents, sink, &cookie), S_OK);
        }
        // Adding must succeed even for the picture with cut-off data; its failure is expected
        // later, as a warning from Process.
        for (const auto& f : files) EXPECT_EQ(m_document->AddImageFile(f.c_str(), mode, nullptr), S_OK) << f;
        return m_document->Process(dp);
    }

    // Writes the whole document to the same out.txt each time, replacing the previous text. It is
    // a real export, so an attached sink receives the PPS_Exported events too.
    std::string ExportText() {
        std::string path = m_out + "out.txt";
        EXPECT_EQ(m_document->Export(path.c_str(), FEF_TextUnicodeDefaults, Params(&IFREngine::CreateTextExportParams)),
                  S_OK)
            << GetEngineErrorInfo();
        return testing::ReadFileText(path);
    }

    // Sinks outlive the documents they are attached to.
    Sink& NewSink() { return m_sinks.emplace_back(); }
    // A deque keeps references valid while sinks are added at the end; a vector could move a sink
    // that a document still points to.
    std::deque<Sink> m_sinks;
    static std::string* s_dir;
    static Pages s_pages;
    IFREngine* m_engine = nullptr;
    IFRDocument* m_document = nullptr;
    std::string m_out;
    std::vector<std::unique_ptr<IParams, void (*)(IParams*)>> m_owned;
};
std::string* EngineTest::s_dir = nullptr;
Pages EngineTest::s_pages;

TEST_F(EngineTest, RecognisesEnglishAndChinesePages) {
    ASSERT_EQ(Recognize({s_pages.english}, "English"), S_OK) << GetEngineErrorInfo();
    double english = CharacterErrorRate(Joined(testing::EnglishLines()), ExportText(), false);
    EXPECT_LT(english, 0.02);
    // The pointer is cleared because Recognize can fail before it makes a new document, and
    // TearDown would then close and release the old one a second time.
    m_document->Release();
    m_document = nullptr;
    ASSERT_EQ(Recognize({s_pages.chinese}, "ChinesePRC"), S_OK) << GetEngineErrorInfo();
    std::string text = ExportText();
    EXPECT_LT(CharacterErrorRate(Joined(testing::ChineseLines()), text, true), 0.05) << text;
    // The Chinese text layer of a tagged PDF/A reads back too.
    IParams* pdf = Params(&IFREngine::CreatePDFExportParams);
    pdf->SetInt("PDFAComplianceMode", 1);
    std::string path = m_out + "chinese.pdf";
    ASSERT_EQ(m_document->Export(path.c_str(), FEF_PDF, pdf), S_OK) << GetEngineErrorInfo();
    int rc = -1;
    std::string extracted = testing::RunProgram({"pdftotext", path, "-"}, &rc);
    EXPECT_LT(CharacterErrorRate(Joined(testing::ChineseLines()), extracted, true), 0.05) << extracted;
    // Searched in the raw file, where no space precedes the parenthesis. The PDF/A test below
    // searches the QDF form, which has one: "/Lang (en)".
    EXPECT_NE(testing::ReadFileText(path).find("/Lang(zh-CN)"), std::string::npos);
    IParams* rtf = Params(&IFREngine::CreateRTFExportParams);
    std::string docx = m_out + "chinese.docx";
    ASSERT_EQ(m_document->Export(docx.c_str(), FEF_DOCX, rtf), S_OK);
    EXPECT_LT(CharacterErrorRate(Joined(testing::ChineseLines()), testing::DocxText(docx), true), 0.05);
    // The format code selects what is written, not the name: this .doc file holds RTF.
    std::string rtfPath = m_out + "chinese.doc";
    ASSERT_EQ(m_document->Export(rtfPath.c_str(), FEF_RTF, rtf), S_OK);
    EXPECT_LT(CharacterErrorRate(Joined(testing::ChineseLines()), testing::RtfText(rtfPath), true), 0.05);
}

TEST_F(EngineTest, PagesInOrderWithEventsPerStage) {
    Sink& sink = NewSink();
    ASSERT_EQ(Recognize({s_pages.english, s_pages.english2, s_pages.english}, "English", &sink), S_OK);
    EXPECT_EQ(sink.Count(PPS_ImagePrepared), 3);
    EXPECT_EQ(sink.Count(PPS_Recognized), 3);
    EXPECT_EQ(sink.Count(PPS_Synthesized), 3);
    std::string text = ExportText();
    // The same picture is page one and page three, so the last "quick" must lie behind the second
    // page's text. Had the third page been lost, rfind would return the first position and the
    // check of second against third would fail.
    std::size_t first = text.find("quick"), second = text.find("Second page"), third = text.rfind("quick");
    ASSERT_NE(first, std::string::npos) << text;
    ASSERT_NE(second, std::string::npos) << text;
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
    // Checked after ExportText, which is what raises these events, one for each page.
    EXPECT_EQ(sink.Count(PPS_Exported), 3);
}

TEST_F(EngineTest, FailedPageCostsOnlyThatPage) {
    Sink& sink = NewSink();
    ASSERT_EQ(Recognize({s_pages.english, s_pages.broken, s_pages.english2}, "English", &sink), S_OK);
    ASSERT_EQ(sink.warnings.size(), 1u);
    // Page numbers in warnings count from zero: the broken picture is the second file, so its
    // warning begins with "1:".
    EXPECT_EQ(sink.warnings[0].substr(0, 2), "1:");
    std::string text = ExportText();
    EXPECT_NE(text.find("quick"), std::string::npos);
    EXPECT_NE(text.find("Second page"), std::string::npos);
}

TEST_F(EngineTest, PageOverItsTimeLimitFails) {
    IParams* multi = nullptr;
    m_engine->GetMultiProcessingParams(&multi);
    multi->SetInt("PageTimeLimit", 1);
    Sink& sink = NewSink();
    HRESULT hr = Recognize({s_pages.english}, "English", &sink);
    // Put back before the first ASSERT can leave the test, so a failed check does not leave the
    // limit at 1.
    multi->SetInt("PageTimeLimit", 300000);
    multi->Release();
    // A page over its limit is handled like a broken one: processing as a whole succeeds and the
    // page leaves one warning.
    ASSERT_EQ(hr, S_OK);
    ASSERT_EQ(sink.warnings.size(), 1u);
    EXPECT_NE(sink.warnings[0].find("time limit"), std::string::npos);
}

TEST_F(EngineTest, CancelDuringProcessingAndExportLeavesNoFile) {
    Sink& sink = NewSink();
    sink.stopAt = [](int, int stage) { return stage == PPS_Recognized; };
    EXPECT_EQ(Recognize({s_pages.english, s_pages.english2, s_pages.english, s_pages.english2}, "English", &sink),
              E_ABORT);
    // The aborting event is itself recorded, so one is allowed; a second would mean that another
    // page was reported after the stop.
    EXPECT_LE(sink.Count(PPS_Recognized), 1);
    std::string path = m_out + "cancelled.txt";
    // Any failure code will do here; what matters is that a cancelled document is not exported as
    // if it were complete.
    EXPECT_NE(m_document->Export(path.c_str(), FEF_TextUnicodeDefaults, Params(&IFREngine::CreateTextExportParams)),
              S_OK);
    m_document->Release();
    m_document = nullptr;

    Sink& exportSink = NewSink();
    ASSERT_EQ(Recognize({s_pages.english, s_pages.english2}, "English", &exportSink), S_OK);
    // Set only after recognition has finished, so that just the exports stop. They stop at page 0
    // of two, when part of the output may already have been produced.
    exportSink.stopAt = [](int page, int stage) { return stage == PPS_Exported && page == 0; };
    for (int format : {FEF_PDF, FEF_DOCX, FEF_XLSX, FEF_XLS, FEF_RTF}) {
        // The parameter object has to match the format: XLS and XLSX share one kind, RTF and DOCX
        // another.
        IParams* p = format == FEF_PDF                         ? Params(&IFREngine::CreatePDFExportParams)
                     : format == FEF_XLS || format == FEF_XLSX ? Params(&IFREngine::CreateXLExportParams)
                                                               : Params(&IFREngine::CreateRTFExportParams);
        EXPECT_EQ(m_document->Export(path.c_str(), format, p), E_ABORT) << format;
    }
    // The whole folder is checked, not just path, so a temporary file under another name is caught
    // too. Calling ExportText earlier in this test would leave out.txt and break the check.
    EXPECT_TRUE(fs::is_empty(m_out)) << "partial output left in " << m_out;
}

TEST_F(EngineTest, MissingLanguagePackNamesThePackage) {
    std::string folder = yp::testing::MakeTempDir("tessdata").string() + "/";
    // The folder holds English alone, so of the two languages asked for below only German is
    // missing.
    fs::create_symlink(DefaultDataFolder() + "eng.traineddata", folder + "eng.traineddata");
    const char* old = std::getenv("TESSDATA_PREFIX");
    // The value is copied because setenv may invalidate the pointer from getenv. The pointer
    // itself later tells an unset variable from an empty one, so the environment returns to
    // exactly what it was.
    std::string saved = old ? old : "";
    setenv("TESSDATA_PREFIX", folder.c_str(), 1);
    HRESULT hr = Recognize({s_pages.english}, "English,German");
    std::string error = GetEngineErrorInfo();
    if (old)
        setenv("TESSDATA_PREFIX", saved.c_str(), 1);
    else
        unsetenv("TESSDATA_PREFIX");
    EXPECT_EQ(hr, E_ENGINE_LANGUAGE);
    EXPECT_NE(error.find("install the package tesseract-ocr-deu"), std::string::npos) << error;
}

TEST_F(EngineTest, AppliedSettingsAreRecorded) {
    ASSERT_EQ(Recognize({s_pages.english}, "ChinesePRC+English", nullptr,
                        [](IParams* dp) {
                            IParams *pp = nullptr, *pre = nullptr;
                            dp->GetSubObject("PageProcessingParams", &pp);
                            pp->GetSubObject("PagePreprocessingParams", &pre);
                            // Asks for adaptive binarization, yet the record is expected to show
                            // thresholding_method=0: it holds both the setting as requested and
                            // the value Tesseract was really given for Chinese.
                            pre->SetBool("AdaptiveBinarization", VARIANT_TRUE);
                            pre->Release();
                            pp->Release();
                        }),
              S_OK);
    IParams* pdf = Params(&IFREngine::CreatePDFExportParams);
    IParams* compression = nullptr;
    pdf->GetSubObject("PictureCompressionParams", &compression);
    compression->SetInt("Quality", 70);
    compression->Release();
    pdf->SetInt("PDFAComplianceMode", 2);
    std::string path = m_out + "a.pdf";
    ASSERT_EQ(m_document->Export(path.c_str(), FEF_PDF, pdf), S_OK) << GetEngineErrorInfo();
    std::string applied;
    m_engine->GetLastAppliedSettings(&applied);
    // Lines from the recognition and from the export are looked for in one record, each on its
    // own, so their order does not matter.
    for (const char* line :
         {"PagePreprocessingParams.AdaptiveBinarization=true", "RecognizerParams.TextLanguage=ChinesePRC+English",
          "Tesseract.Languages=chi_sim+eng",
          // Chinese reads best with Tesseract's own threshold and noise handling.
          "Tesseract.thresholding_method=0", "Tesseract.textord_heavy_nr=0", "PictureCompressionParams.Quality=70",
          "PDFExportParams.PDFAComplianceMode=2", "Export.Format=4"})
        EXPECT_NE(applied.find(line), std::string::npos) << line << "\n" << applied;
}

// One recognised two-page document written in every format and read back.
class ExportTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_EQ(Recognize({s_pages.english, s_pages.english2}, "English"), S_OK) << GetEngineErrorInfo();
    }
    // Returns the path even when the export failed, so the test goes on and the reader's result is
    // reported as well. A repeated name replaces the earlier file.
    std::string Export(int format, IParams* params, const std::string& name) {
        std::string path = m_out + name;
        EXPECT_EQ(m_document->Export(path.c_str(), format, params), S_OK) << GetEngineErrorInfo();
        return path;
    }
    // Compares with both pages in order and allows 3 wrong characters in 100. Text that a format
    // adds, such as a sheet name, counts as errors and has to be cut off first.
    void ExpectWords(const std::string& text) {
        EXPECT_LT(CharacterErrorRate(Joined(testing::EnglishLines()) + "Second page of the job\nwith a colour picture.",
                                     text, false),
                  0.03)
            << text;
    }
};

TEST_F(ExportTest, RtfAndDocxKeepTextAndPageSizes) {
    IParams* rtf = Params(&IFREngine::CreateRTFExportParams);
    ExpectWords(testing::RtfText(Export(FEF_RTF, rtf, "a.doc")));
    std::string docx = Export(FEF_DOCX, rtf, "a.docx");
    ExpectWords(testing::DocxText(docx));
    EXPECT_NE(testing::ReadZipEntry(docx, "[Content_Types].xml").find("wordprocessingml.document.main"),
              std::string::npos);
    // Each source page keeps its own size: A6 at 300 dpi is 5953 x 8390 twips.
    auto sizes = testing::DocxPageSizes(docx);
    ASSERT_EQ(sizes.size(), 2u);
    // A twip is 1/1440 inch, so A6 at 105 x 148 mm gives 105 / 25.4 * 1440 = 5952.8 and 148 / 25.4
    // * 1440 = 8390.6; the tolerance of 2 takes up the rounding to pixels and twips.
    EXPECT_NEAR(sizes[0].first, 5952, 2);
    EXPECT_NEAR(sizes[0].second, 8390, 2);

    IParams* paper = nullptr;
    rtf->GetSubObject("PaperSizeParams", &paper);
    paper->SetInt("Mode", 2);
    // In twips again: 12240 / 1440 = 8.5 inches wide and 15840 / 1440 = 11 inches high.
    paper->SetInt("Width", 12240);
    paper->SetInt("Height", 15840);
    paper->Release();
    rtf->SetBool("KeepLineBreaks", VARIANT_TRUE);
    rtf->SetInt("SynthesisMode", 2);
    rtf->SetInt("PageBreaks", 3);
    docx = Export(FEF_DOCX, rtf, "b.docx");
    sizes = testing::DocxPageSizes(docx);
    // With a common paper size one entry covers both pages, and the change of page has to show as
    // pageBreakBefore in the XML instead.
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0], std::make_pair(12240, 15840));
    std::string xml = testing::ReadZipEntry(docx, "word/document.xml");
    EXPECT_NE(xml.find("<w:pageBreakBefore/>"), std::string::npos);
    EXPECT_NE(xml.find("<w:br/>"), std::string::npos);
    EXPECT_NE(xml.find("<w:ind w:left="), std::string::npos);
    // The same parameter object is used again, so the RTF file must show the paper size and page
    // break set for the DOCX file.
    std::string rtfText = testing::ReadFileText(Export(FEF_RTF, rtf, "b.rtf"));
    EXPECT_NE(rtfText.find("\\paperw12240\\paperh15840"), std::string::npos);
    EXPECT_NE(rtfText.find("\\page"), std::string::npos);
}

TEST_F(ExportTest, SpreadsheetsReadBack) {
    IParams* xl = Params(&IFREngine::CreateXLExportParams);
    std::string xlsx = Export(FEF_XLSX, xl, "a.xlsx");
    ExpectWords(testing::XlsxStrings(xlsx));
    std::string xls = Export(FEF_XLS, xl, "a.xls");
    int rc = -1;
    // Prints "# name" for each sheet and then one line per row, with the cells that are not empty
    // joined by spaces.
    std::string script =
        "import sys, xlrd\n"
        "b = xlrd.open_workbook(sys.argv[1])\n"
        "for s in b.sheets():\n"
        "  print('#', s.name)\n"
        "  for r in range(s.nrows):\n"
        "    print(' '.join(str(c.value) for c in s.row(r) if c.value != ''))\n";
    std::string out = testing::RunProgram({"/usr/bin/python3", "-c", script, xls}, &rc);
    ASSERT_EQ(rc, 0) << out;
    EXPECT_NE(out.find("# Sheet1"), std::string::npos) << out;
    // Drops the "# Sheet1" line, which is not recognised text. This fits only while both pages
    // share one sheet; more sheets would put further name lines in between.
    ExpectWords(out.substr(out.find('\n') + 1));

    // Both pages now get a sheet each, named by page, so the sheet names are checked in the XLS
    // file and the second sheet's entry in the XLSX file.
    xl->SetInt("SheetLayout", 2);
    out = testing::RunProgram({"/usr/bin/python3", "-c", script, Export(FEF_XLS, xl, "b.xls")}, &rc);
    ASSERT_EQ(rc, 0) << out;
    EXPECT_NE(out.find("# Page 1"), std::string::npos) << out;
    EXPECT_NE(out.find("# Page 2"), std::string::npos) << out;
    EXPECT_NE(testing::ReadZipEntry(Export(FEF_XLSX, xl, "b.xlsx"), "xl/worksheets/sheet2.xml"), "");
}

TEST_F(ExportTest, SearchablePdfWithPlacedText) {
    IParams* pdf = Params(&IFREngine::CreatePDFExportParams);
    std::string path = Export(FEF_PDF, pdf, "a.pdf");
    int rc = -1;
    testing::RunProgram({"qpdf", "--check", path}, &rc);
    // qpdf exits with 3 for mere warnings, so 0 demands a file without those too.
    EXPECT_EQ(rc, 0);
    ExpectWords(testing::RunProgram({"pdftotext", "-layout", path, "-"}, &rc));
    // The first word sits where it was drawn: 100 px (24 pt) from the left
    // and the top of the A6 page.
    std::string boxes = testing::RunProgram({"pdftotext", "-bbox", "-f", "1", "-l", "1", path, "-"}, &rc);
    std::size_t at = boxes.find("<word xMin=\"");
    ASSERT_NE(at, std::string::npos) << boxes;
    // 12 is the length of <word xMin=" and 6 that of yMin="; stod then stops at the closing quote.
    // The search for yMin starts at the word, so an earlier element cannot supply it.
    double xMin = std::stod(boxes.substr(at + 12));
    double yMin = std::stod(boxes.substr(boxes.find("yMin=\"", at) + 6));
    // 100 px at 300 dpi are 100 * 72 / 300 = 24 points. The -bbox output measures y downwards from
    // the top of the page, so both coordinates compare directly.
    EXPECT_NEAR(xMin, 24, 3);
    EXPECT_NEAR(yMin, 24, 6);
    EXPECT_NE(boxes.find(">The<"), std::string::npos);
}

// Layout-aware readers take the text layer line by line in the page's
// order: pdftotext, in its layout mode and in its reading order, gives the
// text export back, on a dense page, a Chinese page and a page turned by
// 1.5 degrees (recognised as it lies), full-width lines turned by 1.5
// and -1.2 degrees, each line rising or falling by more than its text's size,
// a Chinese page turned by 3 degrees at 150 dpi under the fixed preset,
// where Tesseract gives some characters the whole sloped line's height, and
// a Chinese page lying on its side, read as lines written downwards.
TEST_F(EngineTest, PdfTextLayerReadsLikeTheTextExport) {
    // fixedPreset sends the picture through RecognizeWithPreset with automatic off instead of
    // through Recognize. The array's size must equal the number of cases filled in below, as the
    // loop runs over all of them.
    struct Case {
        const char* name;
        const char* languages;
        testing::TestPageSetup setup;
        bool fixedPreset = false;
    } cases[7];
    cases[0] = {"dense", "English", {}};
    cases[0].setup.lines = testing::DenseEnglishLines(34, 46, 1);
    cases[0].setup.pointSize = 9;
    cases[0].setup.lineSpacingPercent = 110;
    cases[1] = {"chinese", "ChinesePRC", {}};
    cases[1].setup.lines = testing::DenseChineseLines(22, 20, 2);
    cases[1].setup.fontPath = testing::kChineseFont;
    cases[1].setup.pointSize = 12;
    cases[1].setup.lineSpacingPercent = 125;
    cases[2] = {"skewed", "English", {}};
    cases[2].setup.lines = testing::DenseEnglishLines(12, 28, 3);
    cases[2].setup.skewDegrees = 1.5;
    // k also seeds the text, so the two slopes are tried on different lines.
    for (int k : {3, 4}) {
        cases[k] = {k == 3 ? "skewed_wide" : "skewed_wide_up", "English", {}};
        cases[k].setup.lines = testing::DenseEnglishLines(16, 44, unsigned(k));
        cases[k].setup.pointSize = 9;
        cases[k].setup.skewDegrees = k == 3 ? 1.5 : -1.2;
    }
    cases[5] = {"chinese_turned", "ChinesePRC", {}, true};
    cases[5].setup.lines = testing::ChineseProseLines();
    cases[5].setup.fontPath = testing::kChineseFont;
    cases[5].setup.dpi = 150;
    cases[5].setup.pointSize = 16;
    cases[5].setup.widthPx = 975;
    cases[5].setup.heightPx = 1000;
    cases[5].setup.lineSpacingPercent = 125;
    cases[5].setup.marginPx = 40;
    // 16 pt at 150 dpi is about 33 px, while a line filling the 975 - 2 * 40 = 895 px between the
    // margins shifts by about 47 px at 3 degrees: the box of the sloped line is much taller than
    // its characters.
    cases[5].setup.skewDegrees = 3;
    cases[6] = {"chinese_sideways", "ChinesePRC", {}};
    cases[6].setup.lines = testing::ChineseProseLines();
    cases[6].setup.fontPath = testing::kChineseFont;
    cases[6].setup.pointSize = 12;
    cases[6].setup.widthPx = 1500;
    cases[6].setup.quarterTurns = 1;
    for (auto& c : cases) {
        if (c.setup.fontPath.empty()) c.setup.fontPath = testing::kLatinFont;
        std::string picture = m_out + c.name + ".png", error;
        ASSERT_TRUE(testing::RenderTestPage(c.setup, picture, &error)) << error;
        if (c.fixedPreset) {
            // Kept in m_document like the result of Recognize, so the release at the end of the
            // loop and TearDown cover both ways.
            m_document = testing::RecognizeWithPreset(m_engine, {picture}, c.languages, false, 1, &error);
            ASSERT_TRUE(m_document) << error;
        } else {
            ASSERT_EQ(Recognize({picture}, c.languages), S_OK) << GetEngineErrorInfo();
        }
        // The engine's own text is the reference, not the drawn lines, so a misread character does
        // not count here; only the text layer's content and order do.
        std::vector<std::string> expected = TextLines(ExportText());
        std::string pdf = m_out + c.name + ".pdf";
        ASSERT_EQ(m_document->Export(pdf.c_str(), FEF_PDF, Params(&IFREngine::CreatePDFExportParams)), S_OK);
        // Guards against two empty results passing as equal. Whole-number division rounds down: 34
        // drawn lines ask for at least 306 / 10 = 30.
        EXPECT_GE(expected.size(), c.setup.lines.size() * 9 / 10) << c.name;
        for (bool layout : {true, false}) {
            std::vector<std::string> argv = {"pdftotext", pdf, "-"};
            // Placed right after the program's name, as pdftotext expects its options before the
            // file.
            if (layout) argv.insert(argv.begin() + 1, "-layout");
            int rc = -1;
            EXPECT_EQ(TextLines(testing::RunProgram(argv, &rc)), expected) << c.name << (layout ? " layout" : "");
            EXPECT_EQ(rc, 0);
        }
        m_document->Release();
        m_document = nullptr;
    }
}

TEST_F(ExportTest, PdfaPartsCarryTheirMarks) {
    for (int mode : {2, 1}) {
        IParams* pdf = Params(&IFREngine::CreatePDFExportParams);
        pdf->SetInt("PDFAComplianceMode", mode);
        std::string path = Export(FEF_PDF, pdf, "pdfa" + std::to_string(mode) + ".pdf");
        // Every broken rule is reported by itself and the test goes on, so one run shows them all.
        // Mode 1 is checked with 'A', mode 2 with 'B'.
        for (const std::string& f : yp::testing::PdfaRuleFailures(path, mode == 1 ? 'A' : 'B'))
            ADD_FAILURE() << mode << ": " << f;
        // The QDF form has its streams and objects unpacked, so names can be found by plain
        // search. FontFile2 is an embedded TrueType font, and PDF/A requires fonts to be embedded.
        std::string text = yp::testing::PdfAsQdf(path);
        EXPECT_NE(text.find("/FontFile2"), std::string::npos);
        if (mode == 1) {
            EXPECT_NE(text.find("/Lang (en)"), std::string::npos);
        }
        int rc = -1;
        ExpectWords(testing::RunProgram({"pdftotext", path, "-"}, &rc));
    }
}

TEST_F(ExportTest, PdfQualityChangesPictureSize) {
    // Each quality gets a file of its own, and the value is set on the nested object before the
    // export reads it through pdf.
    auto sizeAt = [&](int quality) {
        IParams* pdf = Params(&IFREngine::CreatePDFExportParams);
        IParams* compression = nullptr;
        pdf->GetSubObject("PictureCompressionParams", &compression);
        compression->SetInt("Quality", quality);
        compression->Release();
        return fs::file_size(Export(FEF_PDF, pdf, "q" + std::to_string(quality) + ".pdf"));
    };
    EXPECT_LT(sizeAt(10), sizeAt(100));
}

TEST_F(ExportTest, EmptyDocumentAndBadFormatFail) {
    // This document is recognised and complete, so only the unknown format 77 can make the export
    // fail.
    EXPECT_EQ(m_document->Export((m_out + "x").c_str(), 77, Params(&IFREngine::CreateTextExportParams)), E_INVALIDARG);
    IFRDocument* empty = nullptr;
    m_engine->CreateFRDocument(&empty);
    EXPECT_NE(
        empty->Export((m_out + "e.txt").c_str(), FEF_TextUnicodeDefaults, Params(&IFREngine::CreateTextExportParams)),
        S_OK);
    // A file that does not exist is refused when it is added, unlike the cut-off picture, which
    // fails only in Process.
    EXPECT_NE(empty->AddImageFile((m_out + "missing.png").c_str(), Params(&IFREngine::CreatePrepareImageMode), nullptr),
              S_OK);
    empty->Release();
    // The failed export of the document without pages must not leave an empty file behind.
    EXPECT_FALSE(fs::exists(m_out + "e.txt"));
}

}  // namespace
}  // namespace fre
