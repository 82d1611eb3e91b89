/*
 * Drives the quick PDF window through its controls and checks what it shows, the code it closes
 * with and the files it leaves. The first test calls the page arithmetic directly; the others put
 * pictures into the fixture's list, build a window on the shared host and hand Run a script of
 * clicks. Answers to pickers and message boxes are set up before the click that brings them up.
 * Pictures stay listed for the whole test, so a window built later in it also gets those added
 * earlier.
 */
#include "output/windows/QuickPdfWindow.h"

#include "batch/BatchWindowTestSupport.h"
#include "canvas/ImageControlEx2.h"
#include "core/Globals.h"
#include "output/windows/ExportPickers.h"
#include "testing/FileSizeLimit.h"
#include "testing/PdfaChecks.h"

#include <regex>

namespace {

using batch_test::BatchWindowTest;
using ui_test::Language;
namespace fs = std::filesystem;

// Pages of a PDF (0 when qpdf cannot read it).
int PdfPages(const std::string& path) {
    // The search runs on the QDF form, where qpdf writes dictionaries as plain text; in an
    // ordinary PDF they may sit inside compressed streams.
    const std::string qdf = yp::testing::PdfAsQdf(path);
    // The last class keeps out "/Type /Pages", the nodes of the page tree, which would otherwise
    // be counted as pages too.
    const std::regex page("/Type /Page[^s]");
    return static_cast<int>(std::distance(std::sregex_iterator(qdf.begin(), qdf.end(), page), std::sregex_iterator()));
}

// A page with grain, as a camera takes it: its JPEG is not small.
cv::Mat GrainyPicture(int w, int h) {
    cv::Mat page = batch_test::Page(w, h), grain(h, w, CV_8UC3), out;
    // The fixed seed gives the same grain on each run. The grain is unsigned, so the negative half
    // of the distribution is cut to 0 and the noise can only brighten the page.
    cv::RNG(7).fill(grain, cv::RNG::NORMAL, cv::Scalar::all(0), cv::Scalar::all(25));
    cv::add(page, grain, out, cv::noArray(), CV_8UC3);
    return out;
}

class QuickPdfWindowTest : public BatchWindowTest {
protected:
    static bool Selected(HWND h, const char* name) {
        // A control that is not found counts as not selected.
        auto* o = static_cast<COptionUI*>(DuiTest::Find(h, name));
        return o && o->IsSelected();
    }
    static bool Enabled(HWND h, const char* name) { return DuiTest::Find(h, name)->IsEnabled(); }
    static void Type(HWND h, const std::string& text) {
        CControlUI* edit = DuiTest::Find(h, "Format_Picid");
        edit->SetText(text.c_str());
        // The notification stands for the user leaving the field. It is sent by hand because the
        // typed number is taken over on loss of focus, not while the text changes.
        DuiTest::GetManager(h)->SendNotify(edit, DUI_MSGTYPE_KILLFOCUS);
    }
};

TEST(QuickPdfPage, PapersAndFitModes) {
    struct Case {
        int iw, ih, dpi, paperW, paperH;
        bool fitModel;
        QuickPdfPage page;
    };
    // Sizes are cut down to whole numbers, not rounded: 2480 pixels at 300 dpi are 209.97 mm and
    // show as 209, and 297 mm at 200 dpi are 2338.58 pixels and give 2338. Without a resolution
    // the shown size is 0 x 0. In the 3000 x 600 row the width alone exceeds the page, and that is
    // enough for fit mode 2.
    const Case cases[] = {
        // No paper: the picture itself, its size in mm at its resolution.
        {2480, 3508, 300, 0, 0, false, {2480, 3508, 2, 209, 297}},
        {800, 600, 0, 0, 0, false, {800, 600, 2, 0, 0}},
        // A4 landscape at 200 dpi: a small picture is centred (1), a large one fitted.
        {800, 600, 200, 297, 210, false, {2338, 1653, 1, 297, 210}},
        {3000, 600, 200, 297, 210, false, {2338, 1653, 2, 297, 210}},
        // A fit-list model always fits.
        {800, 600, 200, 210, 297, true, {1653, 2338, 2, 210, 297}},
    };
    for (const Case& c : cases) {
        const QuickPdfPage p = QuickPdfPageOf(c.iw, c.ih, c.dpi, c.paperW, c.paperH, c.fitModel);
        EXPECT_EQ(p.pageWidth, c.page.pageWidth) << c.iw << "x" << c.ih;
        EXPECT_EQ(p.pageHeight, c.page.pageHeight);
        EXPECT_EQ(p.fitMode, c.page.fitMode);
        EXPECT_EQ(p.shownWidthMm, c.page.shownWidthMm);
        EXPECT_EQ(p.shownHeightMm, c.page.shownHeightMm);
    }
    int w = 0;
    int h = 0;
    EXPECT_TRUE(QuickPdfPaperSize("B4", &w, &h));
    EXPECT_EQ(w, 250);
    EXPECT_EQ(h, 353);
    // A paper outside the six known names is refused.
    EXPECT_FALSE(QuickPdfPaperSize("Letter", &w, &h));
}

TEST_F(QuickPdfWindowTest, BrowsingLayoutAndPdfAChoices) {
    Language zho("zho");
    AddPicture("one.jpg", batch_test::Page(400, 300), 100);
    AddPicture("two.jpg", batch_test::Page(300, 400), 200);
    AddPicture("three.jpg", batch_test::Page(200, 200), 300);
    CQuickPdfWindow window("QuickPDFDialog.xml", &host);
    const UINT code = Run(window, [&](HWND h) {
        // 400 x 300 pixels at 100 dpi are 101.6 x 76.2 mm, cut to 101 x 76.
        EXPECT_EQ(DuiTest::TextOf(h, "PaperSize"), "101×76 MM");
        EXPECT_EQ(window.GetPageSize().cx, 400);
        EXPECT_EQ(window.GetFitMode(), 2);
        EXPECT_FALSE(Enabled(h, "opt_A4"));
        Render(h, "QuickPDFDialog_zho");
        // Navigation stops at the ends; typed numbers outside 1..3 or no
        // number put the current one back.
        struct Step {
            const char* click;
            const char* typed;
            int index;
            const char* field;
        };
        // The rows build on each other: each starts from the picture the row before left. The
        // index counts from 0, the field and txt_info from 1. The last row has to end on two.jpg,
        // because the paper checks below depend on its resolution of 200 dpi.
        const Step steps[] = {
            {"Format_Preview", nullptr, 0, "1"},
            {"Format_Last", nullptr, 2, "3"},
            {"Format_Nextview", nullptr, 2, "3"},
            {nullptr, "0", 2, "3"},
            {nullptr, "-2", 2, "3"},
            {nullptr, "abc", 2, "3"},
            {nullptr, "4", 2, "3"},
            {nullptr, "2", 1, "2"},
            {"Format_First", nullptr, 0, "1"},
            {"Format_Nextview", nullptr, 1, "2"},
        };
        for (const Step& s : steps) {
            SCOPED_TRACE(s.click ? s.click : s.typed);
            if (s.click)
                DuiTest::Click(h, s.click);
            else
                Type(h, s.typed);
            EXPECT_EQ(window.GetIndex(), s.index);
            EXPECT_EQ(DuiTest::TextOf(h, "Format_Picid"), s.field);
            // The brackets are the full-width ones of the Chinese text, so plain ASCII brackets
            // would not match.
            EXPECT_EQ(DuiTest::TextOf(h, "txt_info"), "（" + std::to_string(s.index + 1) + "/3）");
        }
        // Paper on: A4 portrait, then landscape.
        DuiTest::Click(h, "opt_SetPageSize");
        // Switching paper on selects A4 and portrait by itself; no paper or orientation option has
        // been clicked yet.
        EXPECT_TRUE(Selected(h, "opt_A4"));
        EXPECT_TRUE(Selected(h, "opt_Vertical"));
        EXPECT_TRUE(Enabled(h, "opt_B5"));
        EXPECT_EQ(DuiTest::TextOf(h, "PaperSize"), "210×297 MM");
        // 210 mm at the 200 dpi of two.jpg are 1653.5 pixels, cut to 1653.
        EXPECT_EQ(window.GetPageSize().cx, 1653);
        EXPECT_EQ(window.GetFitMode(), 1) << "the 300 x 400 picture is smaller than the page";
        DuiTest::Click(h, "opt_Horizontal");
        EXPECT_EQ(DuiTest::TextOf(h, "PaperSize"), "297×210 MM");
        EXPECT_EQ(window.GetPaperSize().cx, 297);
        DuiTest::Click(h, "opt_A3");
        // The landscape choice survives a change of paper: A3 is 297 x 420 in portrait and shows
        // with its sides swapped.
        EXPECT_EQ(DuiTest::TextOf(h, "PaperSize"), "420×297 MM");
        // Paper off again: every paper and orientation option off.
        DuiTest::Click(h, "opt_SetPageSize");
        EXPECT_FALSE(Selected(h, "opt_A3"));
        EXPECT_FALSE(Enabled(h, "opt_Horizontal"));
        // A width of 0 is how the window says "no paper", the same 0 x 0 that QuickPdfPageOf takes
        // for the picture's own size.
        EXPECT_EQ(window.GetPaperSize().cx, 0);
        // PDF/A on picks 1a; off leaves both deselected and disabled.
        EXPECT_FALSE(Enabled(h, "opt_PDF_format_A_1a"));
        DuiTest::Click(h, "opt_PDF_format");
        EXPECT_TRUE(Selected(h, "opt_PDF_format_A_1a"));
        EXPECT_EQ(window.GetPdfAChoice(), kPdfA1a);
        DuiTest::Click(h, "opt_PDF_format_A_1b");
        EXPECT_EQ(window.GetPdfAChoice(), kPdfA1b);
        DuiTest::Click(h, "opt_PDF_format");
        EXPECT_FALSE(Selected(h, "opt_PDF_format_A_1a"));
        EXPECT_FALSE(Selected(h, "opt_PDF_format_A_1b"));
        EXPECT_FALSE(Enabled(h, "opt_PDF_format_A_1b"));
        EXPECT_EQ(window.GetPdfAChoice(), kPdfANone);
        // Nothing has touched the quality options so far, so this is the preset one.
        EXPECT_EQ(window.GetQuality(), 75);
        DuiTest::Click(h, "PDFComprRate_best");
        EXPECT_EQ(window.GetQuality(), 100);
        DuiTest::Click(h, "SingleLayerOutput");
        EXPECT_EQ(window.GetExportMode(), 1);
        DuiTest::Click(h, "closebtn");
    });
    // 2 is IDCANCEL: closing without an export is reported as a cancel.
    EXPECT_EQ(code, 2u);
}

TEST_F(QuickPdfWindowTest, OnePdfHoldsEveryPictureAndAFailureIsTold) {
    Language eng("eng");
    AddPicture("one.jpg", batch_test::Page(400, 300), 100);
    AddPicture("two.jpg", batch_test::Page(300, 400), 200);
    struct Case {
        const char* name;
        bool broken;
        UINT code;
        int pages;
    };
    // The order matters. broken.jpg stays in the list once it is added, so the whole case has to
    // run first. Both cases expect 2 pages: the second lists three pictures, and the unreadable
    // one is left out while the others are still written.
    for (const Case& c : {Case{"whole", false, 1u, 2}, Case{"broken", true, kExportIncomplete, 2}}) {
        SCOPED_TRACE(c.name);
        if (c.broken) {
            const std::string broken = AddPicture("broken.jpg", batch_test::Page(40, 30));
            std::string bytes = yp::testing::ReadFile(broken);
            // Half of the bytes keep the start of the JPEG but not its end, so the file exists and
            // is listed, yet cannot be exported.
            yp::testing::WriteFile(broken, bytes.substr(0, bytes.size() / 2));
        }
        const std::string target = (dir / (std::string(c.name) + ".pdf")).string();
        CQuickPdfWindow window("QuickPDFDialog.xml", &host);
        std::string told;
        const UINT code = Run(window, [&](HWND h) {
            if (!c.broken) {
                Render(h, "QuickPDFDialog_eng");
                ui_test::ExpectNoChinese(*DuiTest::GetManager(h), "QuickPDFDialog eng");
                ui_test::ExpectTextsFit(*DuiTest::GetManager(h), "QuickPDFDialog eng");
            }
            DuiTest::AnswerNextDialog(std::vector<std::string>{target});
            // The message is expected in the broken case alone; an export without failures closes
            // with no text to answer.
            if (c.broken) AnswerMessage(&told);
            DuiTest::Click(h, "StandardOKButton");
        });
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(PdfPages(target), c.pages);
        if (c.broken) {
            EXPECT_NE(told.find("broken.jpg"), std::string::npos) << told;
            EXPECT_EQ(window.GetNotExported().size(), 1u);
        }
    }
}

// A full disk is told as such, once, and leaves no file.
TEST_F(QuickPdfWindowTest, AFullDiskIsTold) {
    Language eng("eng");
    // Six grainy pictures of the same size make a PDF several times as large as one of them, so
    // the limit below is reached partway through the writing.
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg", "f.jpg"})
        AddPicture(name, GrainyPicture(600, 450));
    const std::string target = (dir / "full.pdf").string();
    CQuickPdfWindow window("QuickPDFDialog.xml", &host);
    std::vector<std::string> told;
    UINT code = 0;
    {
        // The limit is the size of a single picture. It is tied to this block and is gone before
        // the checks that follow.
        yp::testing::FileSizeLimit full(fs::file_size(dir / "a.jpg"));
        code = Run(window, [&](HWND h) {
            DuiTest::AnswerNextDialog(std::vector<std::string>{target});
            // The texts are collected in a list so that a second message would show up in the
            // count instead of replacing the first.
            DuiTest::WhenWindowOpens("MsgDialog", [&](HWND m) {
                told.push_back(DuiTest::TextOf(m, "MsgContent"));
                DuiTest::Click(m, "OkButton");
            });
            DuiTest::Click(h, "StandardOKButton");
        });
    }
    EXPECT_EQ(code, kExportIncomplete);
    // This has to stop the test on a mismatch, since the next line reads the first element.
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], kDiskFullText);
    EXPECT_FALSE(fs::exists(target));
}

TEST_F(QuickPdfWindowTest, PerPictureAsksAgainForAFolderAfterADeclinedOverwrite) {
    Language eng("eng");
    fs::create_directories(dir / "a");
    fs::create_directories(dir / "b");
    // Both pictures are called page.jpg, so their PDFs would share one name in the chosen folder.
    // The second one is expected as page(1).pdf.
    AddPicture("a/page.jpg", batch_test::Page(400, 300), 100);
    AddPicture("b/page.jpg", batch_test::Page(300, 400), 200);
    const fs::path first = dir / "first";
    const fs::path second = dir / "second";
    fs::create_directories(first);
    fs::create_directories(second);
    // This older file makes the first folder raise the overwrite question. Its text is compared at
    // the end to show that declining left it untouched.
    yp::testing::WriteFile((first / "page.pdf").string(), "older");
    CQuickPdfWindow window("QuickPDFDialog.xml", &host);
    int questions = 0;
    std::size_t pickers = 0;
    const UINT code = Run(window, [&](HWND h) {
        DuiTest::Click(h, "SingleLayerOutput");
        DuiTest::Click(h, "opt_PDF_format");
        DuiTest::Click(h, "opt_PDF_format_A_1b");
        // Two answers are queued: the first folder is used up by the declined overwrite, and the
        // second goes to the picker that opens again.
        DuiTest::AnswerNextDialog(std::vector<std::string>{first.string()});
        DuiTest::AnswerNextDialog(std::vector<std::string>{second.string()});
        DuiTest::WhenWindowOpens("MsgDialog", [&](HWND m) {
            ++questions;
            DuiTest::Click(m, "CannelButton");
        });
        // Clears the record of dialogs shown so far, so that the later count covers this export
        // alone.
        DuiTest::TakeDialogsShown();
        DuiTest::Click(h, "StandardOKButton");
        // The settings are locked as soon as the click returns, so nothing can change them while
        // the groups run.
        EXPECT_FALSE(Enabled(h, "StandardOKButton"));
        EXPECT_FALSE(Enabled(h, "PDFComprRate_bad"));
        // Short runs may be over before the groups are ever seen running, so a window that is no
        // longer visible ends the wait as well. The wait is limited to 10 seconds.
        DuiTest::PumpUntil([&] { return window.AreGroupsRunning() || !IsWindowVisible(h); }, 10000);
        pickers = DuiTest::TakeDialogsShown().size();
    });
    EXPECT_EQ(code, 1u);
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(pickers, 2u);
    EXPECT_EQ(yp::testing::ReadFile((first / "page.pdf").string()), "older");
    for (const char* name : {"page.pdf", "page(1).pdf"}) {
        const std::string pdf = (second / name).string();
        EXPECT_EQ(PdfPages(pdf), 1) << name;
        EXPECT_EQ(yp::testing::PdfaRuleFailures(pdf, 'B'), std::vector<std::string>{}) << name;
    }
    // The folder kept for next time is the one really used, not the one whose overwrite was
    // declined.
    EXPECT_EQ(g_strQuickPdfFolder, second.string());
}

// A list of names that are no file to read (a folder, a vanished file, a link
// to nothing) leaves nothing to export, in either mode.
TEST_F(QuickPdfWindowTest, NamesThatAreNoFileLeaveNothingToExport) {
    Language eng("eng");
    fs::create_directory(dir / "folder.jpg");
    AddEntry((dir / "folder.jpg").string(), true, true);
    // The picture is listed first and deleted afterwards, which leaves an entry without a file.
    fs::remove(AddPicture("gone.jpg", batch_test::Page(40, 30)));
    // The link's target is never created, so the link exists but following it fails.
    fs::create_symlink(dir / "nowhere.jpg", dir / "link.jpg");
    AddEntry((dir / "link.jpg").string(), true, true);
    // Each mode gets its own window, because the run closes it. No picker answer is queued, just
    // one for the message.
    for (const char* mode : {"MultiLayerOutput", "SingleLayerOutput"}) {
        SCOPED_TRACE(mode);
        CQuickPdfWindow window("QuickPDFDialog.xml", &host);
        std::string told;
        const UINT code = Run(window, [&](HWND h) {
            DuiTest::Click(h, mode);
            AnswerMessage(&told);
            DuiTest::Click(h, "StandardOKButton");
        });
        EXPECT_EQ(code, kExportIncomplete);
        EXPECT_EQ(told, kNothingLeftText);
    }
}

TEST_F(QuickPdfWindowTest, NoPictureLeftIsToldAndACancelledPickerClosesWithTwo) {
    Language eng("eng");
    const std::string only = AddPicture("only.jpg", batch_test::Page(40, 30));
    {
        // The block ends the first window before the picture is deleted and the second window is
        // built on the same list.
        CQuickPdfWindow window("QuickPDFDialog.xml", &host);
        const UINT code = Run(window, [&](HWND h) {
            // Cancelling the picker closes the window with the same code as closebtn, 2
            // (IDCANCEL), and not with the incomplete one.
            DuiTest::CancelNextDialog();
            DuiTest::Click(h, "StandardOKButton");
        });
        EXPECT_EQ(code, 2u);
    }
    // The list still names the picture, so the second window opens with an entry that can no
    // longer be read.
    fs::remove(only);
    CQuickPdfWindow window("QuickPDFDialog.xml", &host);
    std::string told;
    const UINT code = Run(window, [&](HWND h) {
        AnswerMessage(&told);
        DuiTest::Click(h, "StandardOKButton");
    });
    EXPECT_EQ(code, kExportIncomplete);
    EXPECT_EQ(told, kNothingLeftText);
}

}  // namespace
