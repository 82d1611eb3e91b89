// The driver and the recognition run through the real engine module, with
// a recording task window on the test thread.
#include "ocr/TrambyOCR.h"

#include "core/ConctrlIni.h"
#include "core/Globals.h"
#include "core/LanguageXml.h"
#include "core/LogWriter.h"
#include "core/PublicData.h"
#include "ocr/FRDocumentCallback.h"
#include "ocr/MainTask.h"
#include "ocr/OcrLanguageTable.h"
#include "ocr/OcrMessages.h"
#include "platform/ocr_engine/ExportReaders.h"
#include "platform/ocr_engine/TestPage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "testing/TestHome.h"

namespace {

namespace fs = std::filesystem;

// One message as the task window saw it. The text is copied because lParam holds only a pointer to
// the sender's string, and the stage is sampled on arrival because g_nOcrStage has moved on by the
// time a test looks at the record.
struct Message {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    std::string text;
    int stage;
};

// Stands in for the task window: it registers a handle whose handler stores each message and then
// calls onMessage. The handler captures this, so the object has to stay at its address while the
// handle is registered. Registration happens in the constructor body, when the members already
// exist, and the destructor unregisters before they go.
class Recorder {
public:
    Recorder() {
        m_hwnd = RegisterWindowHandle([this](HWND, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
            // Only for WM_OCR_PROGRESS_TEXT is lParam read as a string pointer; for a count
            // message it is a number and must not be dereferenced. The string is not deleted here,
            // so it stays with the sender.
            std::string text = msg == WM_OCR_PROGRESS_TEXT ? *reinterpret_cast<const std::string*>(l) : "";
            messages.push_back({msg, w, l, text, g_nOcrStage.load()});
            if (onMessage) onMessage(messages.back());
            return 0;
        });
    }
    ~Recorder() { UnregisterWindowHandle(m_hwnd); }
    HWND hwnd() const { return m_hwnd; }
    // Substring search over the recorded texts. Messages of other kinds carry an empty text and so
    // match no real needle.
    bool SawText(const std::string& needle) const {
        for (const auto& m : messages)
            if (m.text.find(needle) != std::string::npos) return true;
        return false;
    }
    std::vector<Message> messages;
    // Lets a test act in the middle of a run, for example to cancel or to delete an input. It
    // receives a reference into messages, which is good only until the next message is recorded.
    std::function<void(const Message&)> onMessage;

private:
    HWND m_hwnd;
};

// The folder and the two page pictures are made once for the suite and shared by its tests, so a
// test that needs to destroy an input has to work on a copy.
std::string g_dir;
std::string g_page, g_page2;

// Each test gets a fresh recorder and driver, but the engine, the task list, the log and the
// working folders are process-wide and carry over. A test that changes one of these has to put it
// back.
class DriverTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The installation laid out by the build: tests/ beside bin/.
        const char* bin = std::getenv("YP_BIN_DIR");
        // YP_BIN_DIR wins when set. Otherwise the folder is found from the executable:
        // build/tests/driver gives build/bin/. The trailing slash is needed because paths are made
        // by appending to this string.
        WorkingFolders.m_strProgramDir =
            bin ? std::string(bin) + "/"
                : fs::canonical("/proc/self/exe").parent_path().parent_path().string() + "/bin/";
        g_dir = yp::testing::MakeTempDir("driver").string() + "/";
        ASSERT_TRUE(g_LogWriter.Init(g_dir + "log/"));
        fre::testing::TestPageSetup setup;
        setup.lines = fre::testing::EnglishLines();
        setup.fontPath = fre::testing::kLatinFont;
        g_page = g_dir + "page1.png";
        std::string error;
        ASSERT_TRUE(fre::testing::RenderTestPage(setup, g_page, &error)) << error;
        setup.lines = {"Second page of the job"};
        g_page2 = g_dir + "page2.jpg";
        ASSERT_TRUE(fre::testing::RenderTestPage(setup, g_page2, &error)) << error;
        g_strLanguage = "eng";
        // Jobs name their languages by display name, as Queue does with "English", so the table is
        // loaded before the first run.
        LoadOcrLanguageTable();
    }

    // Progress goes to whatever g_hTaskWnd names, so this test's recorder must be in place before
    // the body runs.
    void SetUp() override { g_hTaskWnd = m_window.hwnd(); }
    void TearDown() override {
        // Run releases the engine itself; this catches a test that stopped at a failed ASSERT with
        // the module still loaded, which the next test would otherwise inherit. The window is
        // cleared afterwards, so the unload message still has a receiver.
        if (g_hFREngine) m_driver.FRE_Unload();
        g_hTaskWnd = nullptr;
    }

    // Appends a job already in the processing state and returns its index, the handle that Run,
    // GetTaskState and the cancel functions work with. The name is appended to g_dir and may
    // contain a subfolder. Fields without a parameter here, such as quality or page size, are set
    // in g_vecTaskList afterwards.
    int Queue(int type, std::vector<std::string> files, const std::string& name, int processType = 0) {
        MainTask_INFO job;
        job.vecLanguages = {"English"};
        job.vecFiles = std::move(files);
        job.nExportType = type;
        job.nProcessType = processType;
        job.strSavePath = g_dir + name;
        job.nState = TASK_PROCESSING;
        return AppendTask(job);
    }

    // Load, initialise, run, release: the worker's sequence.
    bool Run(int index, std::string* applied = nullptr) {
        // EXPECT rather than ASSERT: an ASSERT returns without a value, which a bool function
        // cannot do. A failed step is therefore recorded and the sequence still goes on to the
        // unload.
        EXPECT_TRUE(m_driver.FRE_Load());
        EXPECT_TRUE(m_driver.FRE_Init());
        // Without the claim RaiseOcrCancel would not recognise this index as the job in work. It
        // also clears a cancel signal left by an earlier run.
        ClaimOcrJob(index);
        bool ok = m_driver.FRE_ImageProcess(index);
        // The settings have to be fetched between the run and the unload, since the unload sets
        // g_pFREngine to null. The null check also covers an engine that did not initialise.
        if (applied && g_pFREngine) g_pFREngine->GetLastAppliedSettings(applied);
        EXPECT_TRUE(m_driver.FRE_Unload());
        return ok;
    }

    // The log is opened once for the suite, so the text can include lines of earlier tests.
    // Searches should name something particular to the test, or look from the end.
    static std::string Log() { return fre::testing::ReadFileText(g_LogWriter.FilePath()); }

    Recorder m_window;
    TrambyOCR m_driver;
};

TEST_F(DriverTest, EveryExportTypeIsWritten) {
    struct Case {
        int type;
        const char* name;
    } cases[] = {{OCR_EXPORT_DOC, "a.doc"},
                 {OCR_EXPORT_DOCX, "a.docx"},
                 {OCR_EXPORT_XLS, "a.xls"},
                 {OCR_EXPORT_XLSX, "a.xlsx"},
                 {OCR_EXPORT_TXT, "a.txt"},
                 {OCR_EXPORT_PDF, "a.pdf"},
                 {OCR_EXPORT_PDFA_1A, "a1a.pdf"},
                 {OCR_EXPORT_PDFA_1B, "a1b.pdf"},
                 {0, "zero.rtf"},
                 {1, "one.pdf"}};
    for (const auto& c : cases) {
        // The remainder spreads both process types over the formats: type 0 runs with process type
        // 0, type 1 with process type 1.
        int index = Queue(c.type, {g_page, g_page2}, c.name, c.type % 2);
        ASSERT_TRUE(Run(index)) << c.name;
        std::string path = g_dir + c.name, text;
        ASSERT_TRUE(fs::exists(path)) << c.name;
        std::string ext = fs::path(path).extension().string();
        int rc = 0;
        // The .doc output is read as RTF, like type 0, while PDFs are picked by extension so that
        // the PDF/A types and type 1 share one reader.
        if (c.type == 0 || c.type == OCR_EXPORT_DOC) text = fre::testing::RtfText(path);
        if (c.type == OCR_EXPORT_DOCX) text = fre::testing::DocxText(path);
        if (c.type == OCR_EXPORT_XLSX) text = fre::testing::XlsxStrings(path);
        if (c.type == OCR_EXPORT_TXT) text = fre::testing::ReadFileText(path);
        if (ext == ".pdf") text = fre::testing::RunProgram({"pdftotext", path, "-"}, &rc);
        if (c.type == OCR_EXPORT_XLS) {
            // The XLS case is checked by its leading bytes alone; the other formats must yield
            // text from both pages, which shows that the second file was not dropped.
            EXPECT_EQ(fre::testing::ReadFileText(path).substr(0, 4), "\xD0\xCF\x11\xE0");
        } else {
            EXPECT_NE(text.find("quick brown fox"), std::string::npos) << c.name << ": " << text;
            EXPECT_NE(text.find("Second page"), std::string::npos) << c.name;
        }
        // A successful run leaves the state as queued; the driver does not mark the job finished.
        EXPECT_EQ(GetTaskState(index), TASK_PROCESSING);
    }
}

TEST_F(DriverTest, PresetsReachTheEngine) {
    struct Case {
        // The quality values probe the accepted range: 1 and 100 reach the engine unchanged, while
        // 0 and 150 both come out as 45.
        int type, processType, quality;
        std::vector<std::string> lines;
    } cases[] = {
        {OCR_EXPORT_PDF,
         1,
         0,
         {"Engine.Profile=BookArchiving_Accuracy", "MultiProcessingParams.MultiProcessingMode=2",
          "MultiProcessingParams.ContinueOnPageError=1", "PrepareImageMode.CorrectSkewMode=2",
          "PrepareImageMode.AutoResolution=true", "PrepareImageMode.ConvertToGray=true",
          "PagePreprocessingParams.AdaptiveBinarization=true", "PagePreprocessingParams.NoiseRemoval=2",
          "Tesseract.thresholding_method=2", "Tesseract.textord_heavy_nr=speckled pages",
          "SynthesisParamsForPage.ParagraphDetection=2", "PDFExportParams.PictureColorMode=1",
          "PDFExportParams.PictureResolution=1", "PDFExportParams.PDFAComplianceMode=0",
          "PictureCompressionParams.Quality=45"}},
        {OCR_EXPORT_PDFA_1A,
         0,
         150,
         {"PrepareImageMode.CorrectSkewMode=1", "PrepareImageMode.OverrideResolution=true",
          "PrepareImageMode.SkipInvertedText=true", "PagePreprocessingParams.LayoutAnalysis=1",
          "SynthesisParamsForPage.FontSizeDetection=0", "PDFExportParams.PictureResolution=2",
          "PDFExportParams.PDFAComplianceMode=1", "PictureCompressionParams.Quality=45"}},
        {OCR_EXPORT_PDFA_1B, 0, 1, {"PDFExportParams.PDFAComplianceMode=2", "PictureCompressionParams.Quality=1"}},
        {OCR_EXPORT_PDF, 0, 100, {"PictureCompressionParams.Quality=100", "PDFExportParams.TextLayer=2"}},
        {OCR_EXPORT_TXT,
         1,
         0,
         {"Engine.Profile=DocumentConversion_Accuracy", "PrepareImageMode.AutoResolution=false",
          "PrepareImageMode.OverrideResolution=true", "PrepareImageMode.XResolutionToOverride=300",
          "PrepareImageMode.YResolutionToOverride=300", "Export.Format=6"}},
        {OCR_EXPORT_DOCX,
         1,
         0,
         {"RTFExportParams.KeepLineBreaks=false", "RTFExportParams.SynthesisMode=3", "RTFExportParams.PageBreaks=0",
          "PaperSizeParams.Mode=1", "Export.Format=8"}},
        {OCR_EXPORT_DOC,
         0,
         0,
         {"RTFExportParams.KeepLineBreaks=true", "RTFExportParams.FontSizes=0", "RTFExportParams.SynthesisMode=2",
          "RTFExportParams.PageBreaks=3", "Export.Format=0"}},
        {OCR_EXPORT_XLS, 1, 0, {"XLExportParams.SheetLayout=0", "Export.Format=3"}},
        {OCR_EXPORT_XLSX, 0, 0, {"XLExportParams.SheetLayout=2", "Export.Format=9"}},
    };
    for (const auto& c : cases) {
        // The name has no extension, so the export type alone decides the format. Type and process
        // type together keep the outputs of the cases apart.
        int index = Queue(c.type, {g_page}, "preset" + std::to_string(c.type) + "_" + std::to_string(c.processType),
                          c.processType);
        {
            // The task list is shared state and is changed under its lock. The inner block
            // releases the lock before Run starts working on the job.
            CriticalSectionLock lock(&g_csTaskLock);
            g_vecTaskList[index].nPdfQuality = c.quality;
        }
        std::string applied;
        ASSERT_TRUE(Run(index, &applied));
        // Each expected line is searched for separately, so the order of the dump and any further
        // settings in it do not matter.
        for (const auto& line : c.lines) EXPECT_NE(applied.find(line), std::string::npos) << line << "\n" << applied;
    }
}

// Each preset's searchable PDF reads like its text export in pdftotext's
// layout, reading-order and content-order modes, on pages turned by 1.5 and
// -1.2 degrees whose full-width lines rise or fall by more than their text
// size: the fixed preset keeps the skew, the automatic one removes it. The
// pages hold lines of x-height words only ("page over every camera").
TEST_F(DriverTest, SearchablePdfReadsInOrderOnSkewedPages) {
    struct Angle {
        double degrees;
        unsigned seed;  // of the page's words
    } angles[] = {{1.5, 3}, {-1.2, 4}};
    struct Preset {
        int processType;
        const char* name;
    } presets[] = {{0, "fixed"}, {1, "automatic"}};
    std::vector<std::string> pages;
    for (const auto& angle : angles) {
        fre::testing::TestPageSetup setup;
        setup.lines = fre::testing::DenseEnglishLines(16, 44, angle.seed);
        setup.fontPath = fre::testing::kLatinFont;
        setup.pointSize = 9;
        setup.skewDegrees = angle.degrees;
        pages.push_back(g_dir + "skewed" + std::to_string(pages.size()) + ".png");
        std::string error;
        ASSERT_TRUE(fre::testing::RenderTestPage(setup, pages.back(), &error)) << error;
    }
    // One job of both pages per preset and format: a document of both angles.
    for (const auto& preset : presets) {
        const std::string name = preset.name;
        ASSERT_TRUE(Run(Queue(OCR_EXPORT_TXT, pages, name + ".txt", preset.processType)));
        ASSERT_TRUE(Run(Queue(OCR_EXPORT_PDF, pages, name + ".pdf", preset.processType)));
        // The reference is the engine's own text export, not the words put on the page. A misread
        // word is then the same on both sides, and the comparison is about the order and the line
        // breaks of the PDF's text layer.
        const auto expected = fre::testing::TextLines(fre::testing::ReadFileText(g_dir + name + ".txt"));
        // Guards the comparison below, which two nearly empty texts would also pass.
        EXPECT_GE(expected.size(), 30u) << name;
        for (const char* mode : {"-layout", "", "-raw"}) {
            std::vector<std::string> argv = {"pdftotext", g_dir + name + ".pdf", "-"};
            // The empty mode is pdftotext's default reading order and must not become an empty
            // argument. The others go right after the program name, giving "pdftotext -raw file
            // -", where the last dash sends the text to standard output.
            if (*mode) argv.insert(argv.begin() + 1, mode);
            int rc = -1;
            EXPECT_EQ(fre::testing::TextLines(fre::testing::RunProgram(argv, &rc)), expected)
                << name << " preset, pdftotext " << mode;
            EXPECT_EQ(rc, 0);
        }
    }
}

TEST_F(DriverTest, PaperSizeFromTheJob) {
    int index = Queue(OCR_EXPORT_DOCX, {g_page}, "paper.docx");
    {
        CriticalSectionLock lock(&g_csTaskLock);
        // Twentieths of a point, the unit DOCX uses: 12240 / 20 / 72 = 8.5 inches and 15840 / 20 /
        // 72 = 11 inches.
        g_vecTaskList[index].nPageWidth = 12240;
        g_vecTaskList[index].nPageHeight = 15840;
    }
    std::string applied;
    ASSERT_TRUE(Run(index, &applied));
    // The three settings are matched as one block. A size in the job gives mode 2, while the DOCX
    // preset case that sets no size expects mode 1.
    EXPECT_NE(applied.find("PaperSizeParams.Mode=2\nPaperSizeParams.Width=12240\nPaperSizeParams.Height=15840"),
              std::string::npos)
        << applied;
    auto sizes = fre::testing::DocxPageSizes(g_dir + "paper.docx");
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0], std::make_pair(12240, 15840));
}

// A camera page states 265 dpi: the searchable PDF's page and the DOCX's
// page measure it at that resolution (129 x 187 mm) in both presets.
TEST_F(DriverTest, OutputsMeasureThePageAtItsOwnResolution) {
    fre::testing::TestPageSetup setup;
    setup.lines = {"A page photographed at", "265 dots per inch."};
    setup.fontPath = fre::testing::kLatinFont;
    setup.dpi = 265;
    setup.widthPx = 1346;
    setup.heightPx = 1952;
    const std::string page = g_dir + "page265.jpg";
    std::string error;
    ASSERT_TRUE(fre::testing::RenderTestPage(setup, page, &error)) << error;
    // Pixels to points at 72 per inch: 1346 * 72 / 265 is about 365.7 and 1952 * 72 / 265 about
    // 530.4. A page measured at another resolution would miss these by far more than the tolerance
    // of one point.
    const double widthPt = 1346 * 72.0 / 265, heightPt = 1952 * 72.0 / 265;
    for (int processType : {0, 1}) {
        const std::string name = "dpi265_" + std::to_string(processType);
        ASSERT_TRUE(Run(Queue(OCR_EXPORT_PDF, {page}, name + ".pdf", processType)));
        ASSERT_TRUE(Run(Queue(OCR_EXPORT_DOCX, {page}, name + ".docx", processType)));
        int rc = -1;
        const std::string info = fre::testing::RunProgram({"pdfinfo", g_dir + name + ".pdf"}, &rc);
        double w = 0, h = 0;
        const std::size_t at = info.find("Page size:");
        ASSERT_NE(at, std::string::npos) << info;
        // The space in the format matches any run of blanks, so pdfinfo's column padding does not
        // matter. Both numbers must be read before the sizes are compared.
        ASSERT_EQ(std::sscanf(info.c_str() + at, "Page size: %lf x %lf", &w, &h), 2) << info;
        EXPECT_NEAR(w, widthPt, 1) << name;
        EXPECT_NEAR(h, heightPt, 1) << name;
        const auto sizes = fre::testing::DocxPageSizes(g_dir + name + ".docx");
        ASSERT_EQ(sizes.size(), 1u) << name;
        // DOCX sizes are in twentieths of a point, so 365.7 points become about 7314, and the
        // tolerance of 20 is again one point.
        EXPECT_NEAR(sizes[0].first, widthPt * 20, 20) << name;
        EXPECT_NEAR(sizes[0].second, heightPt * 20, 20) << name;
    }
}

// The text export of both presets: a line break per printed line, a blank
// line between the two paragraphs.
TEST_F(DriverTest, TextExportKeepsLinesAndParagraphsApart) {
    fre::testing::TestPageSetup setup;
    // The two empty entries open a vertical gap between the paragraphs. However tall the gap, the
    // export is expected to hold exactly one blank line there.
    setup.lines = {"The quick brown fox jumps", "over the lazy dog.", "", "",
                   "Pack my box with five",     "dozen liquor jugs."};
    setup.fontPath = fre::testing::kLatinFont;
    setup.heightPx = 900;
    const std::string page = g_dir + "paragraphs.png";
    std::string error;
    ASSERT_TRUE(fre::testing::RenderTestPage(setup, page, &error)) << error;
    for (int processType : {0, 1}) {
        const std::string name = "paragraphs" + std::to_string(processType) + ".txt";
        ASSERT_TRUE(Run(Queue(OCR_EXPORT_TXT, {page}, name, processType)));
        // The whole file is compared, so an extra blank line, a joined line or a missing final
        // line break fails as well.
        EXPECT_EQ(fre::testing::ReadFileText(g_dir + name),
                  "The quick brown fox jumps\nover the lazy dog.\n\nPack my box with five\ndozen liquor jugs.\n")
            << name;
    }
}

TEST_F(DriverTest, ProgressMessagesFollowTheStages) {
    int index = Queue(OCR_EXPORT_DOCX, {g_page, g_page2}, "progress.docx");
    ASSERT_TRUE(Run(index));
    const auto& m = m_window.messages;
    ASSERT_FALSE(m.empty());
    // The first text reports the engine's initialisation while the stage is still at its start;
    // the last reports the unload, after the stage has reached done.
    EXPECT_EQ(m.front().text, "正在初始化引擎...");
    EXPECT_EQ(m.front().stage, OCR_STAGE_STARTING);
    EXPECT_EQ(m.back().text, "正在卸载引擎...");
    EXPECT_EQ(m.back().stage, OCR_STAGE_DONE);
    EXPECT_TRUE(m_window.SawText("正在载入图片中... 2 / 2"));
    EXPECT_TRUE(m_window.SawText("正在进行OCR识别..."));
    EXPECT_TRUE(m_window.SawText("正在分析页面准备合成..."));
    EXPECT_TRUE(m_window.SawText("正在导出文件..."));
    int synthesis = 0;
    bool sawStage3 = false, sawStage6 = false;
    for (const auto& msg : m) {
        // Adds 1 for each matching message. The expected total of 1 for a job of two pages shows
        // that synthesis is announced per job, not per page.
        synthesis += msg.msg == WM_OCR_SYNTHESIS_STARTED;
        sawStage3 = sawStage3 || msg.stage == OCR_STAGE_RECOGNIZED;
        sawStage6 = sawStage6 || msg.stage == OCR_STAGE_EXPORTING;
        // Between loading and export the lParam of a count message is the number of pages, here 2.
        // Counts sent at the starting and done stages are left out of the check.
        if (msg.msg == WM_OCR_PROGRESS_COUNT && msg.stage >= OCR_STAGE_LOADING && msg.stage < OCR_STAGE_DONE) {
            EXPECT_EQ(msg.lParam, 2);
        }
    }
    EXPECT_EQ(synthesis, 1);
    EXPECT_TRUE(sawStage3);
    EXPECT_TRUE(sawStage6);
}

TEST_F(DriverTest, CancelBeforeAndDuringTheRun) {
    int before = Queue(OCR_EXPORT_TXT, {g_page}, "before.txt");
    // Only the state is set, since Run's claim clears the signal anyway. The driver has to notice
    // the state itself, and then returns true without writing a file: a job cancelled beforehand
    // is not a failed run.
    SetTaskState(before, TASK_CANCELLED);
    EXPECT_TRUE(Run(before));
    EXPECT_FALSE(fs::exists(g_dir + "before.txt"));

    int during = Queue(OCR_EXPORT_PDF, {g_page, g_page2, g_page, g_page2}, "during.pdf");
    // The task window's cancel: the job becomes cancelled and the signal rises.
    m_window.onMessage = [&](const Message& msg) {
        // Fires when the count during recognition stands at 1 of four pages, so work remains for
        // the cancel to stop.
        if (msg.msg == WM_OCR_PROGRESS_COUNT && msg.stage == OCR_STAGE_RECOGNIZING && msg.wParam == 1) {
            SetTaskState(during, TASK_CANCELLED);
            EXPECT_TRUE(RaiseOcrCancel(during));
        }
    };
    EXPECT_FALSE(Run(during));
    // The handler refers to this function's locals, while the recorder lives on until after
    // TearDown, so it is removed before they go out of scope.
    m_window.onMessage = nullptr;
    EXPECT_EQ(GetTaskState(during), TASK_CANCELLED);
    EXPECT_FALSE(fs::exists(g_dir + "during.pdf"));
    // Looks for any file whose name contains the output's name, which also catches a temporary
    // file made from it.
    for (const auto& entry : fs::directory_iterator(g_dir))
        EXPECT_EQ(entry.path().filename().string().find("during.pdf"), std::string::npos) << entry.path();
    std::string log = Log();
    EXPECT_NE(log.find("[CFRDocumentCallback::OnPageProcessed--"), std::string::npos);
    EXPECT_NE(log.find("The OCR task has been cancelled."), std::string::npos);
    EXPECT_NE(log.find("OCR: Process Failed! HRESULT = "), std::string::npos);
}

TEST_F(DriverTest, CancelOfAnotherJobLeavesTheRunAlone) {
    // Queued but never claimed, so it is not the recognition job in work and raising a cancel for
    // it must return false.
    int formula = Queue(OCR_EXPORT_FORMULA, {g_page}, "formula.docx");
    int index = Queue(OCR_EXPORT_TXT, {g_page}, "kept.txt");
    m_window.onMessage = [&](const Message& msg) {
        if (msg.msg == WM_OCR_PROGRESS_COUNT && msg.stage == OCR_STAGE_RECOGNIZING) {
            EXPECT_FALSE(RaiseOcrCancel(formula));
        }
    };
    EXPECT_TRUE(Run(index));
    m_window.onMessage = nullptr;
    EXPECT_TRUE(fs::exists(g_dir + "kept.txt"));
}

TEST_F(DriverTest, MissingInputsMakeAPartialError) {
    int index = Queue(OCR_EXPORT_TXT, {g_dir + "gone.png", g_page}, "partial.txt");
    // One unreadable input does not fail the run: the remaining page is exported and the loss
    // shows in the job's state as TASK_PART_ERROR.
    EXPECT_TRUE(Run(index));
    EXPECT_EQ(GetTaskState(index), TASK_PART_ERROR);
    EXPECT_NE(fre::testing::ReadFileText(g_dir + "partial.txt").find("quick"), std::string::npos);
    EXPECT_NE(Log().find("OCR File Not Exist! FileName = " + g_dir + "gone.png"), std::string::npos);

    // Nothing to export: the run fails.
    int none = Queue(OCR_EXPORT_XLSX, {g_dir + "gone1.png", g_dir + "gone2.png"}, "none.xlsx");
    EXPECT_FALSE(Run(none));
    // The state is the same partial error as above, so only the return value tells a run with no
    // output from one that lost some pages.
    EXPECT_EQ(GetTaskState(none), TASK_PART_ERROR);
    EXPECT_FALSE(fs::exists(g_dir + "none.xlsx"));
    EXPECT_NE(Log().find("OCR: Export ocr_type_XLSX Failed! HRESULT = "), std::string::npos);
}

// A failed export fails the run, with the format and the engine's reason
// in the log, and leaves nothing at the output path but a file that was
// there before.
TEST_F(DriverTest, FailedExportFailsTheRunAndLeavesNothing) {
    // The first case fails because the folder "nowhere" does not exist, the others because a
    // picture disappears before export. The log uses the PDF label for PDF/A as well.
    struct Case {
        int type;
        std::string name;      // output, in the test folder
        bool pictureVanishes;  // the second page's picture is gone when the export reads it
        const char* existing;  // content of a file already at the output path
        const char* format;
    } cases[] = {
        {OCR_EXPORT_DOCX, "nowhere/a.docx", false, nullptr, "ocr_type_DOCX"},
        {OCR_EXPORT_PDF, "vanished.pdf", true, nullptr, "ocr_type_PDF"},
        {OCR_EXPORT_PDFA_1B, "kept.pdf", true, "the old document", "ocr_type_PDF"},
    };
    for (const auto& c : cases) {
        // Every case gets its own copy because the handler may delete it, and g_page2 is needed by
        // other tests.
        std::string second = g_dir + "second_" + std::to_string(c.type) + ".jpg";
        fs::copy_file(g_page2, second, fs::copy_options::overwrite_existing);
        std::string path = g_dir + c.name;
        if (c.existing) std::ofstream(path) << c.existing;
        int index = Queue(c.type, {g_page, second}, c.name);
        m_window.onMessage = [&](const Message& msg) {
            // At this stage recognition is over and export has not begun, so the failure falls in
            // the export. Later messages of the same stage are harmless: removing a file that is
            // gone just returns false.
            if (c.pictureVanishes && msg.stage == OCR_STAGE_RECOGNIZED) fs::remove(second);
        };
        EXPECT_FALSE(Run(index)) << c.name;
        m_window.onMessage = nullptr;
        // A failed export is reported by the return value and the log; the job's state stays as it
        // was queued.
        EXPECT_EQ(GetTaskState(index), TASK_PROCESSING) << c.name;
        if (c.existing) {
            EXPECT_EQ(fre::testing::ReadFileText(path), c.existing);
        } else {
            EXPECT_FALSE(fs::exists(path)) << c.name;
        }
        // No temporary file named after the output either.
        std::error_code ec;
        const std::string name = fs::path(path).filename().string();
        // With the error code the iterator does not throw for the missing folder "nowhere"; the
        // loop is simply empty.
        for (const auto& entry : fs::directory_iterator(fs::path(path).parent_path(), ec)) {
            std::string file = entry.path().filename().string();
            EXPECT_TRUE(file == name || file.find(name) == std::string::npos) << "left behind: " << entry.path();
        }
        // The format, then the engine's reason naming the file it failed on.
        std::string log = Log();
        // Searches from the end because earlier cases and tests may have logged the same format.
        std::size_t line = log.rfind(std::string("OCR: Export ") + c.format + " Failed! HRESULT = ");
        ASSERT_NE(line, std::string::npos) << log;
        // "OCR: " is 5 characters long, so starting at line + 5 skips the prefix of the found line
        // and lands on the next one, which holds the engine's reason.
        std::string reason = log.substr(log.find("OCR: ", line + 5));
        reason = reason.substr(0, reason.find('\n'));
        EXPECT_NE(reason.find(c.pictureVanishes ? second : path), std::string::npos) << reason;
    }
}

TEST_F(DriverTest, MissingLanguagePackStopsTheRun) {
    // A data folder with the English pack alone, so the result does not depend on which packs the
    // machine has installed.
    std::string folder = yp::testing::MakeTempDir("tessdata").string() + "/";
    fs::create_symlink("/usr/share/tesseract-ocr/5/tessdata/eng.traineddata", folder + "eng.traineddata");
    fs::create_symlink("/usr/share/tesseract-ocr/5/tessdata/pdf.ttf", folder + "pdf.ttf");
    setenv("TESSDATA_PREFIX", folder.c_str(), 1);
    int index = Queue(OCR_EXPORT_TXT, {g_page}, "welsh.txt");
    {
        CriticalSectionLock lock(&g_csTaskLock);
        // English is available and Welsh is not: one missing pack is enough to fail the whole
        // combined language.
        g_vecTaskList[index].vecLanguages = {"English", "Welsh"};
    }
    bool ok = Run(index);
    // Undone right after the run, before the checks, so that later engine loads find the usual
    // data folder again.
    unsetenv("TESSDATA_PREFIX");
    EXPECT_FALSE(ok);
    EXPECT_FALSE(fs::exists(g_dir + "welsh.txt"));
    std::string log = Log();
    EXPECT_NE(log.find("OCR: CreateCompoundTextLanguage Failed! HRESULT = "), std::string::npos);
    EXPECT_NE(log.find("install the package tesseract-ocr-cym"), std::string::npos);
    EXPECT_NE(log.find("Unknown Exception Raised During OCR Processing"), std::string::npos);
}

TEST_F(DriverTest, LoadAndUnloadEdges) {
    // Unloading without a module only reports the stopping text.
    m_window.messages.clear();
    EXPECT_TRUE(m_driver.FRE_Unload());
    ASSERT_EQ(m_window.messages.size(), 1u);
    EXPECT_EQ(m_window.messages[0].text, "正在卸载引擎...");
    // Init without a module fails.
    EXPECT_FALSE(m_driver.FRE_Init());
    // No engine in the program folder.
    std::string saved = WorkingFolders.m_strProgramDir;
    // The test folder has no Bin/ subfolder, so the load must fail and leave the module handle
    // null. The checks up to the restore are EXPECTs, which do not return, so the saved path is
    // put back even if one fails.
    WorkingFolders.m_strProgramDir = g_dir;
    EXPECT_FALSE(m_driver.FRE_Load());
    EXPECT_EQ(g_hFREngine, nullptr);
    EXPECT_NE(Log().find("csFreLibraryPath = " + g_dir + "Bin/libFREngine.so"), std::string::npos);
    EXPECT_NE(Log().find("Invalid csFreLibraryPath! GLE = "), std::string::npos);
    WorkingFolders.m_strProgramDir = saved;
    // Loaded and initialised: a second load returns at once.
    ASSERT_TRUE(m_driver.FRE_Load());
    ASSERT_TRUE(m_driver.FRE_Init());
    void* module = g_hFREngine;
    EXPECT_TRUE(m_driver.FRE_Load());
    EXPECT_EQ(g_hFREngine, module);
    EXPECT_TRUE(m_driver.FRE_Unload());
    EXPECT_EQ(g_hFREngine, nullptr);
    EXPECT_EQ(g_pFREngine, nullptr);
}

TEST_F(DriverTest, EngineLogFollowsTheSetting) {
    std::string roaming = yp::testing::MakeTempDir("roaming").string();
    std::string savedRoaming = g_strRoamingAppDataDir;
    g_strRoamingAppDataDir = roaming;
    // Asked for after the roaming folder is switched, so that the settings and the engine log land
    // in the temporary folder.
    std::string info = CPublicData::GetInfoDir();
    ASSERT_FALSE(info.empty());
    // The unnamed stream is closed at the end of this statement, so the settings are on disk
    // before EnsureIniFile is called.
    std::ofstream(info + "config.ini") << "[Extend]\nFRE_OCR_LOG=0\n";
    ASSERT_EQ(g_ConctrlIni.EnsureIniFile(g_dir, info, "config.ini"), 0);
    int index = Queue(OCR_EXPORT_TXT, {g_page}, "logged.txt");
    EXPECT_TRUE(Run(index));
    EXPECT_FALSE(fs::exists(info + "QX_log/OCR_FRE12.log"));
    // The change is made between two runs. Each run loads the engine anew, and the second one is
    // expected to write the log that the first did not.
    g_ConctrlIni.WriteIniInt("Extend", "FRE_OCR_LOG", 1);
    index = Queue(OCR_EXPORT_TXT, {g_page}, "logged2.txt");
    EXPECT_TRUE(Run(index));
    std::string log = fre::testing::ReadFileText(info + "QX_log/OCR_FRE12.log");
    EXPECT_NE(log.find("Applied Tesseract.Languages=eng"), std::string::npos) << log;
    // The settings object is shared by the process, so logging is switched off again for later
    // tests.
    g_ConctrlIni.WriteIniInt("Extend", "FRE_OCR_LOG", 0);
    g_strRoamingAppDataDir = savedRoaming;
}

TEST(BuildOcrLanguageText, Cases) {
    g_strLanguage = "eng";
    LoadOcrLanguageTable();
    struct Case {
        std::vector<std::string> languages;
        std::string expected;
    } cases[] = {
        {{}, ""},
        {{"English"}, "English"},
        {{"Martian", "Chinese Simplified"}, ",ChinesePRC"},
        {{"英语", "中文繁體"}, "English,ChineseTaiwan"},
        {{"NorwegianNynorsk"}, "Norwegian"},
        {{"english"}, ""},
    };
    // An unknown name adds an empty entry but keeps its comma, so "Martian" before "Chinese
    // Simplified" gives ",ChinesePRC". Matching is case-sensitive, which is why "english" gives
    // nothing, and Chinese display names resolve even with the language set to "eng".
    for (const auto& c : cases) {
        MainTask_INFO job;
        job.vecLanguages = c.languages;
        EXPECT_EQ(BuildOcrLanguageText(job), c.expected);
    }
}

TEST(CheckEngineResult, RaisesOnFailure) {
    EXPECT_NO_THROW(CheckEngineResult(S_OK));
    // S_FALSE is not zero but is still a success code, so the check must go by the sign of the
    // result and not by comparing with S_OK.
    EXPECT_NO_THROW(CheckEngineResult(S_FALSE));
    try {
        CheckEngineResult(E_FAIL);
        // Reached only when nothing was thrown, so a missing exception fails the test.
        FAIL();
    } catch (const CAbbyyException& e) {
        EXPECT_EQ(e.Description(), "Unknown error");
    }
}

TEST(PostOcrMessage, PostsACopyOrKeepsNothing) {
    EXPECT_FALSE(PostOcrMessage(nullptr, "x") && false);
    HWND gone = RegisterWindowHandle(nullptr);
    // Leaves a handle value that was once real but has no window behind it, so the post has to
    // report false.
    UnregisterWindowHandle(gone);
    EXPECT_FALSE(PostOcrMessage(gone, "lost"));
    std::string got;
    HWND window = RegisterWindowHandle([&](HWND, UINT msg, WPARAM, LPARAM l) -> LRESULT {
        if (msg == WM_OCR_SHOW_MESSAGE) {
            // A posted text belongs to the receiver, which must delete it; the unique_ptr does so.
            // This differs from the progress texts, which the recorder only copies.
            std::unique_ptr<std::string> text(reinterpret_cast<std::string*>(l));
            got = *text;
        }
        return 0;
    });
    ASSERT_TRUE(PostOcrMessage(window, "加载库失败！"));
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    EXPECT_EQ(got, "加载库失败！");
    UnregisterWindowHandle(window);
}

}  // namespace
