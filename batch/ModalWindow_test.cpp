/*
 * Checks the batch colour modes from the parameter block up to whole runs in a real window. The
 * first tests call the helpers directly; the window tests put pictures into the shared file list,
 * click through the dialog inside Run, and read the rewritten files and list records once it has
 * returned. The last group first turns or cuts pages with another batch window and then converts
 * them, which shows whether the unconverted copies were edited along with the working files. There
 * each tool's window is closed before the next one opens.
 */
#include "batch/ModalWindow.h"

#include "batch/BatchEdgeClipping.h"
#include "batch/BatchWindowTestSupport.h"
#include "batch/FlipWindow.h"
#include "canvas/ImageControlEx2.h"

namespace {

using batch_test::BatchWindowTest;
using ui_test::Language;
namespace fs = std::filesystem;

TEST(ColorModeBatch, BlockByModeAndEdition) {
    // The byte fields are the values expected in nParam08, nParam12, nTypeColor, nJpegQuality and
    // nParam76, in that order.
    struct Case {
        int mode, level, quality;
        bool international, batch;
        int byte8, byte12, byte20, byte28, byte76;
    };
    // Row {2, 3, 85} shows the plain case: level 3 goes to nParam08, mode 2 to nTypeColor, and
    // quality 85 is kept. A quality of 0 becomes 70. Mode 4 drops its level, and modes 6 and 9
    // give type 0. For mode 3, nParam12 is 1 or, in the international edition, 2. The batch flag
    // gives 2 in nParam76, otherwise 0.
    const Case cases[] = {
        {1, 0, 0, false, true, 0, 0, 1, 70, 2},   {2, 3, 85, false, true, 3, 0, 2, 85, 2},
        {3, 3, 70, false, true, 3, 1, 3, 70, 2},  {3, 2, 70, true, true, 2, 2, 3, 70, 2},
        {5, 4, 0, true, false, 4, 0, 5, 70, 0},   {4, 3, 90, true, true, 0, 0, 4, 90, 2},
        {6, 3, 70, false, true, 0, 0, 0, 70, 2},  {9, 0, 70, false, true, 0, 0, 0, 70, 2},
        {7, 0, 70, false, false, 0, 0, 7, 70, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        const ImageProcessParam p = BuildColorBlock(c.mode, c.level, c.quality, c.international, c.batch);
        EXPECT_EQ(p.nParam08, c.byte8);
        EXPECT_EQ(p.nParam12, c.byte12);
        EXPECT_EQ(p.nTypeColor, c.byte20);
        EXPECT_EQ(p.nJpegQuality, c.byte28);
        EXPECT_EQ(p.nParam76, c.byte76);
    }
}

TEST(ColorModeBatch, RecordBookkeeping) {
    ImageUnitCells cell;
    cell.nColorMode = 2;
    cell.nIntensityLevel = 1;
    ColorModeRecord r;
    r.nColorMode = 5;
    r.nLevel = 3;
    // Mode and level already differ from the cell's, so a result applied in spite of the failure
    // would show.
    r.outcome = CutOutcome::Failed;
    ApplyColorModeResult(r, cell);
    EXPECT_EQ(cell.nColorMode, 2) << "a failed conversion leaves the record";
    r.outcome = CutOutcome::Written;
    ApplyColorModeResult(r, cell);
    EXPECT_EQ(cell.nColorMode, 5);
    EXPECT_EQ(cell.nIntensityLevel, 3);
    EXPECT_EQ(cell.processParam.nTypeColor, 5);
    EXPECT_EQ(cell.processParam.nParam08, 3);
    // A synthesis page keeps its mode; its block gets the stored one.
    ImageUnitCells synthesis;
    // The record still says Written with mode 5 and level 3, so a 4 in the block can only have
    // come from the cell.
    synthesis.nColorMode = 4;
    synthesis.nScanStyle = 4;
    r.nCaptureKind = 4;
    ApplyColorModeResult(r, synthesis);
    EXPECT_EQ(synthesis.nColorMode, 4);
    EXPECT_EQ(synthesis.nIntensityLevel, 0);
    EXPECT_EQ(synthesis.processParam.nTypeColor, 4);
}

class ModalWindowTest : public BatchWindowTest {};

TEST_F(ModalWindowTest, PreviewFromTheFirstSourceBatchFromTheSecond) {
    Language zho("zho");
    // The working file shows red; the first colour source is a dark page,
    // the second a light one: grey tells which one was converted.
    const std::string working = AddPicture("work.jpg", cv::Mat(80, 60, CV_8UC3, cv::Scalar(0, 0, 200)), 240);
    // Writes an even grey page of the given value. cv::Mat takes rows first, so 80, 60 is a
    // picture 60 wide and 80 high.
    auto write = [&](const char* name, int value) {
        const std::string p = (dir / name).string();
        std::vector<unsigned char> bytes;
        cv::imencode(".jpg", cv::Mat(80, 60, CV_8UC3, cv::Scalar::all(value)), bytes);
        EXPECT_TRUE(WriteJpegAtomically(p, bytes, 240));
        return p;
    };
    const std::string first = write("base.jpg", 60);
    const std::string second = write("import.jpg", 200);
    // Both sources are set on one entry: the preview is expected to take strBasePath and the run
    // strImportCopyPath.
    UpdateFileRecord(0, [&](ImageUnitCells& c) {
        c.strBasePath = first;
        c.strImportCopyPath = second;
    });
    CModalWindow window("ModalDialog.xml", &host);
    const UINT code = Run(window, [&](HWND h) {
        EXPECT_FALSE(DuiTest::Find(h, "ScanCheckButton")->IsEnabled());
        EXPECT_EQ(DuiTest::TextOf(h, "txt_info"), "（1/1）");
        // The click returns after the preview dialog has closed, so the preview file can be read
        // straight away.
        DuiTest::Click(h, "BatchGray");
        EXPECT_EQ(window.GetColorMode(), 4);
        EXPECT_TRUE(DuiTest::Find(h, "ScanCheckButton")->IsEnabled());
        const cv::Mat preview = cv::imread(ModalPreviewPath(), cv::IMREAD_GRAYSCALE);
        ASSERT_FALSE(preview.empty());
        // The base page is 60 and the import copy 200; the limits 100 here and 150 after the run
        // leave room for JPEG loss.
        EXPECT_LT(preview.at<unsigned char>(40, 30), 100) << "from the first source";
        EXPECT_EQ(window.GetPreview()->GetImageFile(), first);
        // RunModePreview has set command 11; after this paint the control is expected to hold 41,
        // that is 11 + 30.
        DuiTest::Render(h);
        EXPECT_EQ(window.GetPreview()->GetPendingCommand(), 11 + 30) << "painted from the preview file";
        EXPECT_FALSE(window.GetPreview()->ViewImage().empty());
        Render(h, "ModalDialog_zho");
        // The close message follows the click at once, so that it meets a running group and
        // HandleCustomMessage drops it.
        DuiTest::Click(h, "ScanCheckButton");
        ::SendMessage(h, WM_CLOSE, 2, 0);
        EXPECT_TRUE(IsWindow(h)) << "refused while the group runs";
        EXPECT_EQ(window.GetGroupCount(), 1);
    });
    // 1 is the code of a finished run; a cancelled window would give IDCANCEL, which is 2.
    EXPECT_EQ(code, 1u);
    EXPECT_EQ(window.GetDone(), 1);
    const cv::Mat out = cv::imread(working, cv::IMREAD_GRAYSCALE);
    EXPECT_GT(out.at<unsigned char>(40, 30), 150) << "converted from the second source";
    // The rewrite must carry the resolution over: 240 was given to the working file and to both
    // sources.
    int dpi = 0;
    ASSERT_TRUE(GetYelkJpegDpi(working, &dpi));
    EXPECT_EQ(dpi, 240);
    ImageUnitCells cell;
    ASSERT_TRUE(CopyFileRecord(0, &cell));
    EXPECT_EQ(cell.nColorMode, 4);
    EXPECT_EQ(cell.processParam.nTypeColor, 4);
    EXPECT_EQ(cell.nWidth, 60);
}

TEST_F(ModalWindowTest, AFailedFileIsNamedAndItsRecordKept) {
    Language eng("eng");
    AddPicture("a.jpg", batch_test::Page(60, 80));
    UpdateFileRecord(0, [&](ImageUnitCells& c) {
        // This path is never created, so the conversion of the file has no source to read and must
        // fail.
        c.strImportCopyPath = (dir / "missing.jpg").string();
        c.nColorMode = 2;
    });
    CModalWindow window("ModalDialog.xml", &host);
    std::string failure;
    const UINT code = Run(window, [&](HWND h) {
        ui_test::ExpectNoChinese(*DuiTest::GetManager(h), "ModalDialog eng");
        ui_test::ExpectTextsFit(*DuiTest::GetManager(h), "ModalDialog eng");
        Render(h, "ModalDialog_eng");
        DuiTest::Click(h, "BatchBW");
        // Set up before the start click, because the message naming the failed files appears
        // during the run and has to be answered for it to end.
        AnswerMessage(&failure);
        DuiTest::Click(h, "ScanCheckButton");
    });
    // A failed file does not change the code: the run still ends with 1, and the failure is told
    // by the message alone.
    EXPECT_EQ(code, 1u);
    EXPECT_NE(failure.find("a.jpg"), std::string::npos);
    ImageUnitCells cell;
    ASSERT_TRUE(CopyFileRecord(0, &cell));
    // The record still has its old mode 2, as ApplyColorModeResult leaves the cell alone for a
    // failed outcome.
    EXPECT_EQ(cell.nColorMode, 2);
}

}  // namespace

namespace {

// The colour modes start from the page as the other batch tools left it:
// each rewrite is made to the unconverted page too.
class ColourModeAfterEditsTest : public BatchWindowTest {
protected:
    // A list entry as an import (its import copy, colour mode 0) or as a
    // capture in grey (its base picture in colour, the file grey, colour
    // mode 4); its file.
    std::string AddPage(const std::string& name, int w, int h, bool captured) {
        // A coloured sheet: its colours tell a grey conversion from the page.
        cv::Mat page = batch_test::Page(w, h);
        // Pixels with all three channels from 200 to 255 are repainted to blue 230, green 190, red
        // 110. Blue and red then lie 120 apart, far beyond the 12 that IsGrey allows.
        cv::Mat light;
        cv::inRange(page, cv::Scalar(200, 200, 200), cv::Scalar(255, 255, 255), light);
        page.setTo(cv::Scalar(230, 190, 110), light);
        // The copy has the same name as the working file, so it needs a folder of its own.
        const fs::path copy = dir / (captured ? "base" : "import") / name;
        fs::create_directories(copy.parent_path());
        std::vector<unsigned char> bytes;
        cv::imencode(".jpg", page, bytes);
        EXPECT_TRUE(WriteJpegAtomically(copy.string(), bytes, 300));
        // The copy has been written by now and stays in colour; only the working file of a capture
        // turns grey. Going back to BGR keeps three channels.
        if (captured) {
            cv::Mat grey;
            cv::cvtColor(page, grey, cv::COLOR_BGR2GRAY);
            cv::cvtColor(grey, page, cv::COLOR_GRAY2BGR);
        }
        const std::string path = AddPicture(name, page, 300);
        // AddPicture has just appended the entry, so it is the last one in the list.
        UpdateFileRecord(static_cast<int>(FileListSize()) - 1, [&](ImageUnitCells& c) {
            (captured ? c.strBasePath : c.strImportCopyPath) = copy.string();
            c.nColorMode = captured ? 4 : 0;
            c.nWidth = w;
            c.nHeight = h;
        });
        return path;
    }
    // The batch colour mode of option over the checked files.
    void ColourMode(LPCTSTR option) {
        // A new window for each call starts with no mode chosen. Run returns after the group has
        // reported, so callers can read the files at once.
        CModalWindow window("ModalDialog.xml", &host);
        const UINT code = Run(window, [&](HWND h) {
            DuiTest::Click(h, option);
            DuiTest::Click(h, "ScanCheckButton");
        });
        EXPECT_EQ(code, 1u) << option;
    }
    static bool IsGrey(const std::string& path) {
        // IMREAD_COLOR gives three channels even for a one-channel JPEG, so c[2] exists.
        const cv::Mat m = cv::imread(path, cv::IMREAD_COLOR);
        std::vector<cv::Mat> c;
        cv::split(m, c);
        // Compares blue with red at every pixel: the largest difference may be 12, which allows
        // for JPEG rounding.
        return cv::norm(c[0], c[2], cv::NORM_INF) <= 12;
    }
};

TEST_F(ColourModeAfterEditsTest, ABatchTurnStaysThroughTheColourModes) {
    Language eng("eng");
    // Both kinds of page are used because their unconverted picture is kept in different fields,
    // strImportCopyPath and strBasePath.
    const std::string imported = AddPage("imported.jpg", 110, 80, false);
    const std::string captured = AddPage("captured.jpg", 110, 80, true);
    {
        CFlipWindow window("FlipDialog.xml", &host);
        const UINT code = Run(window, [&](HWND h) {
            DuiTest::Click(h, "RotateR90");
            DuiTest::Click(h, "ScanCheckButton");
        });
        ASSERT_EQ(code, 1u);
    }
    // A quarter turn makes 110 x 80 into 80 x 110. The test stops if that failed, since the later
    // size checks build on it.
    for (const std::string& file : {imported, captured}) ASSERT_EQ(cv::imread(file).size(), cv::Size(80, 110));
    ColourMode("BatchGray");
    for (const std::string& file : {imported, captured}) {
        // The grey page is made anew from the unconverted copy. Had the turn reached the working
        // file alone, the size would be 110 x 80 again.
        EXPECT_EQ(cv::imread(file).size(), cv::Size(80, 110)) << file << ": grey undid the turn";
        EXPECT_TRUE(IsGrey(file)) << file;
    }
    // Back to the page's own colours: turned still, and in colour again.
    ColourMode("BatchUnchanged");
    for (const std::string& file : {imported, captured}) {
        EXPECT_EQ(cv::imread(file).size(), cv::Size(80, 110)) << file;
        EXPECT_FALSE(IsGrey(file)) << file << ": the colours came back";
        // The dark corner of the page is where the turn put it.
        const cv::Mat m = cv::imread(file, cv::IMREAD_GRAYSCALE);
        // at() takes row, then column. A clockwise turn moves the pixel at column 5, row 4 to
        // column 79 - 4 = 75, row 5, so the dark top left corner is now at the top right.
        EXPECT_LT(m.at<unsigned char>(5, 75), 100) << file;
        // The repainted light colour has a grey value of about 171, which is over the limit.
        EXPECT_GT(m.at<unsigned char>(5, 5), 150) << file;
    }
}

TEST_F(ColourModeAfterEditsTest, ABookEdgeCutStaysThroughBlackAndWhite) {
    Language zho("zho");
    g_nShowEdgeClippingDetail = 0;  // no first-use tip
    for (const bool captured : {false, true}) {
        SCOPED_TRACE(captured ? "captured" : "imported");
        {
            // The second round starts from an empty list, so its two pages get the indices 0 and 1
            // again, which the cut window is given.
            std::lock_guard<std::recursive_mutex> lock(FileListLock());
            g_vecFileList.clear();
        }
        host.checked.clear();
        host.jpeg.clear();
        // The prefix keeps the files of the two rounds apart, as both are written to the same
        // folder.
        const std::string prefix = captured ? "C" : "I";
        const std::string left = AddPage(prefix + "1L.jpg", 300, 400, captured);
        const std::string right = AddPage(prefix + "1R.jpg", 300, 400, captured);
        {
            CBatchEdgeClipping window({0, 1});
            const UINT code = Run(window, [&](HWND h) {
                // The page is loaded in the background, so the edits wait until the preview has a
                // picture with a width. A failed ASSERT leaves this lambda only; the check of code
                // after Run ends the test.
                ASSERT_TRUE(DuiTest::PumpUntil(
                    [&] {
                        return window.GetPreview(false) && !window.IsPageLoading() &&
                               window.GetPreview(false)->GetImageWidth() > 0;
                    },
                    20000));
                DuiTest::GetManager(h)->UpdateLayout();
                DuiTest::Click(h, "chkMiddleCut");
                // Registered ahead of the steps that follow, so the prompt finds its answer
                // whenever it opens.
                DuiTest::WhenWindowOpens("MsgDialog", [](HWND m) {
                    DuiTest::Click(m, "PromptCheckBox");
                    DuiTest::Click(m, "OkButton");
                });
                // On pages 300 wide the left one keeps 250 - 10 = 240 columns, and the right one
                // loses its first 20 and keeps 280.
                for (const auto& [box, value] :
                     {std::pair{"EditL_Left", "250"}, std::pair{"EditL_Right", "10"}, std::pair{"EditR_Left", "20"}}) {
                    DuiTest::Find(h, box)->SetText("");
                    DuiTest::Type(h, box, value);
                    // Taking the focus away ends the edit of this box, and the pump lets the
                    // window handle that before the next one is filled.
                    DuiTest::GetManager(h)->SetFocus(nullptr);
                    DuiTest::Pump(10);
                }
                DuiTest::Click(h, "ProCutButtonOK");
                // Waits up to six seconds for the cut window to go, so that the cut has ended
                // before the files are read.
                DuiTest::PumpUntil([&] { return DuiTest::FindWindowByClass("CBatchEdgeClipping") == nullptr; }, 6000);
            });
            ASSERT_EQ(code, 1u);
        }
        ASSERT_EQ(cv::imread(left).size(), cv::Size(240, 400));
        ASSERT_EQ(cv::imread(right).size(), cv::Size(280, 400));
        ColourMode("BatchBW");
        // Black and white starts from the unconverted copy as well; a width of 300 would mean that
        // the cut had not been made there.
        EXPECT_EQ(cv::imread(left).size(), cv::Size(240, 400)) << "black and white undid the cut";
        EXPECT_EQ(cv::imread(right).size(), cv::Size(280, 400));
    }
}

}  // namespace
