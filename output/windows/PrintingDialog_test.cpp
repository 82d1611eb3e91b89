/*
 * Drives the print dialog through its own controls and checks the paper, the page size and the
 * documents that come out. The text parsers are tested alone, from tables. The window tests build
 * a dialog on a chosen print system, hand it pictures and run it through RunPrint, whose callback
 * clicks and reads controls while the window is open. The saved printer and the pictures have to
 * be in place before that, because the first checks read what the dialog made of them. Each run
 * ends with the dialog's result, 1 or 2.
 */
#include "output/windows/PrintingDialog.h"

#include "canvas/ImageControlEx2.h"
#include "output/PrivateCupsTestSupport.h"
#include "output/windows/OutputWindowTestSupport.h"

#include <iostream>

namespace {

using ui_test::Language;
namespace fs = std::filesystem;

TEST(PrintPaper, TableClampsAndCopies) {
    // Two rows pin the two ways of matching: "A5x" is known because two characters decide, while a
    // bare "Letter" is not, since its size belongs to the text compared. Code 256 is shared by A0
    // and B0, so the code alone does not identify a paper; the sides do.
    struct Case {
        const char* text;
        bool known;
        int code, w, h;
    };
    const Case cases[] = {
        {"A0(841×1189)", true, 256, 841, 1189},
        {"A2", true, 66, 420, 594},
        {"A4(210×297)", true, 9, 210, 297},
        {"A5x", true, 11, 148, 210},
        {"B0(1000×1414)", true, 256, 1000, 1414},
        {"B4(250×353)", true, 12, 250, 353},
        {"B5", true, 13, 176, 250},
        {"Letter(216×279)", true, 1, 216, 279},
        {"Legal(216×356)", true, 5, 216, 356},
        {"Letter", false, 0, 0, 0},
        {"C5", false, 0, 0, 0},
        {"", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        int code = 0, w = 0, h = 0;
        EXPECT_EQ(PaperForName(c.text, &code, &w, &h), c.known) << c.text;
        // For an unknown text only the false return is checked; the zeros in those rows are
        // fillers and are not compared.
        if (!c.known) continue;
        EXPECT_EQ(code, c.code) << c.text;
        EXPECT_EQ(w, c.w) << c.text;
        EXPECT_EQ(h, c.h) << c.text;
    }
    // Both ends of the range are covered: "50" is raised to 100 and "650" lowered to 500. The
    // empty text counts as 0 and so also ends at 100, as does a negative number.
    const std::pair<const char*, int> sides[] = {{"50", 100}, {"650", 500}, {"", 100}, {"300", 300}, {"-5", 100}};
    for (const auto& [text, side] : sides) EXPECT_EQ(ClampCustomSide(text), side) << text;
    // -1 marks a text that must be refused. The parsed number is compared only for accepted texts,
    // so nothing is required of the output after a refusal.
    const std::pair<const char*, int> copies[] = {{"1", 1}, {"999", 999}, {"0", -1}, {"1000", -1}, {"", -1}, {"x", -1}};
    for (const auto& [text, n] : copies) {
        int got = -1;
        EXPECT_EQ(ParseCopies(text, &got), n > 0) << text;
        if (n > 0) {
            EXPECT_EQ(got, n);
        }
    }
}

class PrintDialogTest : public batch_test::BatchWindowTest {
protected:
    // The callback receives the window's handle and does all its checks before the dialog goes
    // away. The returned value is the code the dialog closed with, which tells a printed run from
    // one that was cancelled.
    UINT RunPrint(CDUIPrintingDialog& dialog, const std::function<void(HWND)>& drive) {
        return output_test::RunWindow(
            dialog, "UIPrintDialog", [&] { return OpenBatchWindow(dialog, nullptr, "打印设置"); }, drive);
    }
    // The resolution is written with the picture because the dialog derives its page size in
    // pixels from it.
    std::string Picture(const std::string& name, int dpi) { return AddPicture(name, batch_test::Page(600, 400), dpi); }
};

TEST_F(PrintDialogTest, PaperOrientationAndCustomSizes) {
    for (const char* code : {"zho", "eng"}) {
        SCOPED_TRACE(code);
        Language language(code);
        const std::string pic = Picture(std::string("p_") + code + ".jpg", 200);
        // The saved name matches neither printer, which forces the fallback. The system is given
        // "second" before "first", yet "first" is expected on top, so the list does not simply
        // keep the order handed in.
        g_ConctrlIni.WriteIniString("InitPrinterInformation", "Printer_SelectedItem", "gone");
        CDUIPrintingDialog dialog("PrintDialog.xml", nullptr,
                                  CreatePdfPrintSystem((dir / "out").string(), {"second", "first"}));
        dialog.SetPrintFiles({pic, {pic}});
        const UINT result = RunPrint(dialog, [&](HWND h) {
            EXPECT_EQ(DuiTest::TextOf(h, "Combo_Printer"), "first") << "a printer gone selects the top entry";
            // This is a reference into the dialog, not a copy, so the later checks on s see each
            // change made by the clicks between them.
            const PrintPageSetup& s = dialog.GetPageSetup();
            EXPECT_EQ(s.nPaperCode, 9);
            EXPECT_EQ(dialog.GetPaperWidthMm(), 210);
            EXPECT_EQ(dialog.GetPaperHeightMm(), 297);
            EXPECT_EQ(s.nHAlign, 1);
            EXPECT_EQ(s.nVAlign, 1);
            EXPECT_EQ(s.nScale, 1);
            EXPECT_EQ(dialog.GetPictureDpi(), 200);
            // The page in pixels is the paper at the picture's resolution, cut to a whole number:
            // 210 * 200 / 25.4 = 1653.5 gives 1653.
            EXPECT_EQ(dialog.GetPageWidthPx(), static_cast<int>(210 * 200 / 25.4));
            EXPECT_EQ(DuiTest::TextOf(h, "Edit_PrintNum"), "1");
            EXPECT_FALSE(DuiTest::Find(h, "Edit_Paper_Width")->IsEnabled());
            DuiTest::Render(h);
            // The A4 page is laid out in the panel: white paper around the picture.
            const cv::Mat& page = dialog.GetPreview()->ViewImage();
            ASSERT_FALSE(page.empty());
            EXPECT_NEAR(static_cast<double>(page.rows) / page.cols, 297.0 / 210.0, 0.02);
            // The picture is wider than tall and the page is upright, so blank paper remains above
            // it; a point two rows from the top must be white.
            EXPECT_EQ(page.at<cv::Vec3b>(2, page.cols / 2), cv::Vec3b(255, 255, 255));
            output_test::RenderTo(h, std::string("PrintDialog_") + code);
            if (std::string(code) == "eng") output_test::ExpectEnglishLook(h, "PrintDialog eng");

            // Landscape is chosen before the paper, to show that it outlasts a change of paper:
            // B0, listed as 1000 by 1414, is reported 1414 wide, and A4 then comes out 297 wide.
            DuiTest::Click(h, "Paper_Hor2");
            DuiTest::Select(h, "Combo_PaperSizeNorm", 6);  // B0
            EXPECT_EQ(dialog.GetPaperWidthMm(), 1414);
            EXPECT_EQ(dialog.GetPaperHeightMm(), 1000);
            EXPECT_EQ(s.nPaperCode, 256);
            DuiTest::Select(h, "Combo_PaperSizeNorm", 4);  // A4
            EXPECT_EQ(dialog.GetPaperWidthMm(), 297);
            EXPECT_EQ(s.nPaperCode, 9);
            DuiTest::Select(h, "Combo_AlignHor", 2);
            DuiTest::Select(h, "Combo_PrintScale", 0);
            EXPECT_EQ(s.nHAlign, 2);
            EXPECT_EQ(s.nScale, 0);

            DuiTest::Click(h, "PaperSize_Custom2");
            EXPECT_TRUE(DuiTest::Find(h, "Edit_Paper_Width")->IsEnabled());
            EXPECT_FALSE(DuiTest::Find(h, "Combo_PaperSizeNorm")->IsEnabled());
            struct Case {
                const char* width;
                const char* height;
                bool landscape;
                const char* widthShown;
                const char* heightShown;
                int w, h;
            };
            // The fields keep what was typed, after clamping, and the orientation alone decides
            // which side becomes the width. So 300 by 150 gives 150 by 300 upright but stays 300
            // by 150 in landscape; it is not a blind swap of the fields.
            for (const Case& c :
                 {Case{"50", "650", true, "100", "500", 500, 100}, Case{"300", "150", false, "300", "150", 150, 300},
                  Case{"300", "150", true, "300", "150", 300, 150}}) {
                DuiTest::Click(h, c.landscape ? "Paper_Hor1" : "Paper_Ver1");
                output_test::SetField(h, "Edit_Paper_Width", c.width, DUI_MSGTYPE_KILLFOCUS);
                output_test::SetField(h, "Edit_Paper_Height", c.height, DUI_MSGTYPE_KILLFOCUS);
                EXPECT_EQ(DuiTest::TextOf(h, "Edit_Paper_Width"), c.widthShown);
                EXPECT_EQ(DuiTest::TextOf(h, "Edit_Paper_Height"), c.heightShown);
                EXPECT_EQ(dialog.GetPaperWidthMm(), c.w) << c.width << "x" << c.height;
                EXPECT_EQ(dialog.GetPaperHeightMm(), c.h);
                EXPECT_EQ(s.nPaperCode, 256);
            }
            std::string told;
            // The answer is set up before the click that brings up the message. A count of 0 is
            // outside 1..999, so the click must end in the message with no worker started.
            AnswerMessage(&told);
            output_test::SetField(h, "Edit_PrintNum", "0", DUI_MSGTYPE_KILLFOCUS);
            DuiTest::Click(h, "PrintBtn");
            DuiTest::PumpUntil([&] { return !told.empty(); }, 10000);
            EXPECT_EQ(told, kCopiesRangeText);
            EXPECT_FALSE(dialog.IsPrinting());
            DuiTest::Click(h, "PrintCancel");
        });
        EXPECT_EQ(result, 2u);
        EXPECT_FALSE(fs::exists(dir / "out" / "PrintDoc1.pdf"));
    }
}

TEST_F(PrintDialogTest, TwoCopiesOfThreePagesOnTheChosenQueue) {
    Language eng("eng");
    std::vector<std::string> pics;
    for (int i = 0; i < 3; ++i) pics.push_back(Picture("p" + std::to_string(i) + ".jpg", 200));
    yp::output_test::PrivateCups cups;
    std::string why, outDir;
    std::unique_ptr<IPrintSystem> system;
    // Both branches offer a queue named "ypq" and set outDir to where the PDF files arrive, so the
    // rest of the test is the same with or without a scheduler.
    if (cups.Start(&why)) {
        std::cout << "[ printing ] private CUPS scheduler at " << cups.socket << std::endl;
        system = CreateCupsPrintSystem();
        outDir = cups.outDir;
    } else {
        std::cout << "[ printing ] CUPS scheduler unavailable (" << why << "): printing to PDF files" << std::endl;
        outDir = (dir / "printed").string();
        fs::create_directories(outDir);
        system = CreatePdfPrintSystem(outDir, {"ypq"});
    }
    g_ConctrlIni.WriteIniString("InitPrinterInformation", "Printer_SelectedItem", "ypq");
    CDUIPrintingDialog dialog("PrintDialog.xml", nullptr, std::move(system));
    dialog.SetPrintFiles({pics[0], pics});
    // With the default pause of 1000 ms, two copies of three pages would spend six seconds
    // waiting.
    dialog.SetPageDelay(10);
    std::vector<std::string> labels;
    const UINT result = RunPrint(dialog, [&](HWND h) {
        EXPECT_EQ(DuiTest::TextOf(h, "Combo_Printer"), "ypq");
        EXPECT_FALSE(DuiTest::IsShown(h, "Label_NoPrinter"));
        output_test::SetField(h, "Edit_PrintNum", "2", DUI_MSGTYPE_KILLFOCUS);
        DuiTest::Click(h, "PrintBtn");
        EXPECT_FALSE(DuiTest::Find(h, "PrintBtn")->IsEnabled());
        EXPECT_FALSE(DuiTest::Find(h, "closebtn")->IsEnabled());
        // The dialog closes itself when the worker ends, so the window is tested before its labels
        // are read. A text is stored only when it differs from the last one, which leaves the
        // sequence of progress steps.
        DuiTest::PumpUntil(
            [&] {
                if (!::IsWindow(h)) return true;
                const std::string t = std::string(DuiTest::TextOf(h, "Label_progress1")) + " " +
                                      std::string(DuiTest::TextOf(h, "Label_progress2"));
                if (labels.empty() || labels.back() != t) labels.push_back(t);
                return false;
            },
            30000);
    });
    EXPECT_EQ(result, 1u);
    // The result 1 only says that the last document was started; the spooler may still be writing,
    // so the files are waited for.
    ASSERT_TRUE(yp::output_test::WaitForFiles(outDir, {"PrintDoc1.pdf", "PrintDoc2.pdf"}, 15000));
    // Three pages in each file show that a copy is a document of its own, not three more pages in
    // one document.
    EXPECT_EQ(yp::output_test::PdfPages(outDir + "/PrintDoc1.pdf"), 3);
    EXPECT_EQ(yp::output_test::PdfPages(outDir + "/PrintDoc2.pdf"), 3);
    ASSERT_FALSE(labels.empty());
    EXPECT_NE(std::find(labels.begin(), labels.end(), "Copies: 2/2 Pages: 3/3"), labels.end()) << labels.back();
}

// Without a printer the dialog says so beside the empty printer box.
TEST_F(PrintDialogTest, NoPrinterLeavesOnlyTheCloseAndSaysWhy) {
    const std::string pic = Picture("a.jpg", 96);
    // The message is long and its length differs by language, so the fit is checked in each of the
    // four; the check for leftover Chinese makes sense for English only.
    for (const char* code : {"zho", "eng", "rus", "jpn"}) {
        Language lang(code);
        CDUIPrintingDialog dialog("PrintDialog.xml", nullptr, CreatePdfPrintSystem((dir / "out").string(), {}));
        dialog.SetPrintFiles({pic, {pic}});
        const UINT result = RunPrint(dialog, [&](HWND h) {
            EXPECT_FALSE(DuiTest::Find(h, "PrintBtn")->IsEnabled());
            EXPECT_TRUE(DuiTest::IsShown(h, "Label_NoPrinter"));
            EXPECT_EQ(std::string(DuiTest::TextOf(h, "Label_NoPrinter")), "未找到打印机，请先安装打印机。");
            const std::string variant = std::string("print_no_printer_") + code;
            ui_test::ExpectTextsFit(*DuiTest::GetManager(h), variant);
            if (std::string(code) == "eng") ui_test::ExpectNoChinese(*DuiTest::GetManager(h), variant);
            EXPECT_TRUE(DuiTest::RenderToPng(h, (ui_test::RenderFolder() / (variant + ".png")).string()));
            DuiTest::Click(h, "closebtn");
        });
        EXPECT_EQ(result, 2u);
    }
}

// These message texts come from the code and not from the skin, so they are handed over beside the
// skin's name.
TEST(PrintDialogSkin, EveryTextIsTranslated) {
    output_test::ExpectTranslated("PrintDialog.xml", {kCopiesRangeText, kNothingPrintedText, kDriverErrorText, "错误"});
}

}  // namespace
