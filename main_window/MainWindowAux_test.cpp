// Auxiliary processing in the main window: entering and leaving the
// page-edge control by the capture's kind, the save steps' intensity
// levels, the paper-mode switch, and a page captured with the virtual camera
// corrected by its corners, previewed, saved and shown as a new thumbnail.
#include "batch/DlgAuxProcessPreview.h"
#include "canvas/ImageControlEx3.h"
#include "canvas/MyDuiListviewUI.h"
#include "core/FileListAccess.h"
#include "core/JpegResolution.h"
#include "core/ScanSettings.h"
#include "main_window/MainMessages.h"
#include "main_window/MainWindowCaptureTestSupport.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

namespace {

using namespace main_window_test;
using main_window_capture_test::DpiOf;

// Drives a real main window through clicks, messages and direct calls, and checks both what is
// visible and what ends up in records and files. Most cases use ImportCapture, which turns an
// imported picture into a capture by filling in record 0, so no camera is needed; the last two
// take real captures through the scan window. Dialogs here are modal: their answers must be armed
// before the step that opens them, and once that step returns the outcome can be checked directly.
// Tests that loop reset the window after each round.
struct MainWindowAuxTest : MainWindowTest {
    void SetUp() override {
        MainWindowTest::SetUp();
        // Set after the base set-up, so the manual folder lies under whatever temp folder that
        // leaves.
        WorkingFolders.m_strManualDir = WorkingFolders.m_strTempDir + "manual";
    }
    // A white page on a dark desk.
    static cv::Mat Desk() {
        cv::Mat m(600, 800, CV_8UC3, cv::Scalar(60, 60, 60));
        // The page spans x 100 to 700 (100 + 600) and y 50 to 550 (50 + 500), exactly the corners
        // ImportCapture stores, so the quadrilateral starts on the page's border.
        cv::rectangle(m, cv::Rect(100, 50, 600, 500), cv::Scalar(245, 245, 245), cv::FILLED);
        cv::putText(m, "page", cv::Point(300, 300), cv::FONT_HERSHEY_SIMPLEX, 3, cv::Scalar(20, 20, 20), 5);
        return m;
    }
    // Imports one picture and makes it a capture of that scan style, with
    // its source, processed page and corners.
    void ImportCapture(MainWindow& w, int scanStyle, bool withBase = true, bool withAnotherRow = false) {
        // The shown page is 500 x 400 while the source is 800 x 600, so a width alone tells which
        // of the two files a view has loaded.
        const std::string shown = Picture("shown.jpg", 500, 400);
        if (withAnotherRow)
            Import({shown, Picture("tail.jpg", 300, 200)});  // listed after it
        else
            Import({shown});
        const std::string source = (pictures / "source.jpg").string();
        cv::imwrite(source, Desk());
        const std::string base = (pictures / "base.jpg").string();
        fs::copy_file(shown, base, fs::copy_options::overwrite_existing);
        // Writes to record 0, so the list has to be empty before the import. The corners run
        // clockwise from the top left, in source pixels.
        UpdateFileRecord(0, [&](ImageUnitCells& r) {
            r.strSourcePath = source;
            r.strBasePath = withBase ? base : "";
            r.nScanStyle = scanStyle;
            r.cutResult.corners[0] = {100, 50};
            r.cutResult.corners[1] = {700, 50};
            r.cutResult.corners[2] = {700, 550};
            r.cutResult.corners[3] = {100, 550};
        });
        // Selected only after the record is complete, so the window takes up the capture's data
        // and not the plain import's.
        w.SelectTreeNode(0, -1);
        DuiTest::Pump(20);
    }
    // Whether step shows a message dialog (answered with OK).
    bool ShowsMessage(const std::function<void()>& step) {
        // Shared with the watcher, which may still exist when no dialog opens. The 400 ms pump
        // outlasts its 300 ms limit, so a "false" means the full wait has passed.
        auto opened = std::make_shared<bool>(false);
        DuiTest::WhenWindowOpens(
            "MsgDialog",
            [opened](HWND h) {
                *opened = true;
                DuiTest::Click(h, "OkButton");
            },
            300);
        step();
        DuiTest::Pump(400);
        return *opened;
    }
    // A control missing from the skin counts as disabled; the tests that expect a control to be
    // enabled again are the ones that would notice it.
    bool Enabled(LPCTSTR name) const { return C(name) && C(name)->IsEnabled(); }
    bool Selected(LPCTSTR name) const {
        // Both steps can give null, for an unknown name and for a control that is no option;
        // either counts as not selected.
        auto* o = C(name) ? static_cast<COptionUI*>(C(name)->GetInterface("Option")) : nullptr;
        return o && o->IsSelected();
    }
};

// What the page-edge control locks while it is up.
const LPCTSTR kLocked[] = {"AddFile",           "t2_cut",        "t2_Rotate",
                           "Toolbar_ColorMode", "PicIntensity3", "optBatchEdgeClipping",
                           "batch_modal",       "auxProcess",    "QuickOcr"};

// Goes through a complete visit for each kind, with its own pane and cancel button, and ends each
// round with a fresh window so that nothing carries over.
TEST_F(MainWindowAuxTest, CapturesEnterByTheirKindAndLeaveWithTheToolsBack) {
    struct Case {
        int style;
        LPCTSTR pane, otherPane, cancel;
    };
    for (const Case c : {Case{1, "ToolPane_AuxProcess", "ToolPane_AuxProcess2", "AucProcessCancelBtn"},
                         Case{2, "ToolPane_AuxProcess2", "ToolPane_AuxProcess", "AucProcessCancelBtn2"}}) {
        SCOPED_TRACE(c.style);
        MainWindow& w = Open();
        ImportCapture(w, c.style);
        ASSERT_TRUE(Enabled("auxProcess"));
        ASSERT_TRUE(DuiTest::Click(H(), "auxProcess"));
        // Longer than the 50 ms refit timer that entering starts.
        DuiTest::Pump(80);
        ImageControlEx3* edge = w.GetEdgeControl();
        ASSERT_NE(edge, nullptr);
        EXPECT_TRUE(DuiTest::IsShown(H(), c.pane));
        EXPECT_FALSE(DuiTest::IsShown(H(), c.otherPane));
        EXPECT_TRUE(w.IsAuxProcessActive());
        EXPECT_EQ(edge->GetMode(), c.style);
        EXPECT_EQ(edge->GetEditState(), ImageControlEx3::kEditing);
        EXPECT_EQ(edge->GetFileIndex(), 0);
        EXPECT_TRUE(edge->IsVisible());
        EXPECT_FALSE(w.GetImageView()->IsVisible());
        EXPECT_EQ(w.GetDisplayMode(), 2);
        // The control fills its place in the panel with the whole picture
        // once the refit after the panes' change has run.
        auto inPanel = [&] {
            const RECT rc = edge->GetPos(), panel = DuiTest::RectOf(H(), "imgpanel");
            return rc.right > rc.left && rc.bottom <= panel.bottom && rc.right <= panel.right;
        };
        EXPECT_TRUE(DuiTest::PumpUntil(inPanel, 10000));
        const RECT rc = edge->GetPos();
        const RECT panel = DuiTest::RectOf(H(), "imgpanel");
        EXPECT_GT(rc.right - rc.left, 0);
        EXPECT_GE(rc.left, panel.left);
        EXPECT_LE(rc.right, panel.right);
        EXPECT_LE(rc.bottom, panel.bottom);
        // The 800 is the source's width, not the shown page's 500: this proves that the
        // unprocessed picture is being edited.
        EXPECT_EQ(edge->GetViewImageSize().Width(), static_cast<int>(800 * edge->GetScale()));
        // Checked as disabled here and as enabled after leaving, so a misspelt name cannot pass
        // both.
        for (LPCTSTR name : kLocked) EXPECT_FALSE(Enabled(name)) << name;
        if (c.style == 1) {
            EXPECT_TRUE(Enabled("AucProcessPreViewBtn"));
            EXPECT_TRUE(Enabled("AucProcessSaveBtn"));
        } else {
            // The stored corners are the quadrilateral, in view pixels.
            EXPECT_NEAR(edge->GetCutPoints()[1].x, 700 * edge->GetScale(), 1.0);
            EXPECT_NEAR(edge->GetCutPoints()[2].y, 550 * edge->GetScale(), 1.0);
        }

        ASSERT_TRUE(DuiTest::Click(H(), c.cancel));
        DuiTest::Pump(80);
        EXPECT_FALSE(w.IsAuxProcessActive());
        EXPECT_FALSE(edge->IsVisible());
        // 0 is the control's mode when it edits nothing.
        EXPECT_EQ(edge->GetMode(), 0);
        EXPECT_TRUE(w.GetImageView()->IsVisible());
        EXPECT_TRUE(Selected("t2_arrow"));
        // The display mode set on entering stays after leaving.
        EXPECT_EQ(w.GetDisplayMode(), 2);
        for (LPCTSTR name : kLocked) EXPECT_TRUE(Enabled(name)) << name;
        // Leaving again only ends the control's mode.
        w.ExitAuxProcess();
        EXPECT_TRUE(w.GetImageView()->IsVisible());
        // The window is destroyed so that the next round opens one with no pane or lock left
        // behind.
        window.reset();
    }
}

// Each case breaks one condition alone: style 2 would be accepted but has no processed page, while
// styles 0 and 3 have the page but no matching mode.
TEST_F(MainWindowAuxTest, PicturesWithoutAProcessedPageOrOfAnotherKindAreRefused) {
    struct Case {
        int style;
        bool base;
    };
    // An import without a processed page; processed pages of a scan style
    // that has no page-edge mode (0 import, 3 unprocessed).
    for (const Case c : {Case{2, false}, Case{0, true}, Case{3, true}}) {
        SCOPED_TRACE(c.style);
        MainWindow& w = Open();
        ImportCapture(w, c.style, c.base);
        // Armed first, because EnterAuxProcess does not return until its message box is answered.
        auto text = AnswerMessage();
        w.EnterAuxProcess();
        EXPECT_EQ(*text, "您当前的图片没有基础数据，不能进行辅助处理。");
        EXPECT_FALSE(w.IsAuxProcessActive());
        EXPECT_FALSE(w.GetEdgeControl()->IsVisible());
        EXPECT_TRUE(w.GetImageView()->IsVisible());
        // The refusal comes before the locking, so the tools must still be usable.
        EXPECT_TRUE(Enabled("AddFile"));
        window.reset();
    }
    // Nothing shown: logged, no message.
    MainWindow& w = Open();
    // Without a shown row the index check returns before any message can be raised.
    EXPECT_FALSE(ShowsMessage([&] { w.EnterAuxProcess(); }));
    EXPECT_FALSE(w.IsAuxProcessActive());
}

// Modes 5, 3 and 2 are given levels 1, 4 and -3 and must come out at 3, 2 and 0. Mode 1 has no
// starting level, so its 4 has to survive.
TEST_F(MainWindowAuxTest, SavesStartFromTheDefaultLevelOfTheColourMode) {
    struct Case {
        int colorMode, level, expected;
    };
    MainWindow& w = Open();
    ImportCapture(w, 2);
    for (const Case c : {Case{5, 1, 3}, Case{3, 4, 2}, Case{2, -3, 0}, Case{1, 4, 4}}) {
        SCOPED_TRACE(c.colorMode);
        UpdateFileRecord(0, [&](ImageUnitCells& r) {
            r.nColorMode = c.colorMode;
            r.nIntensityLevel = c.level;
        });
        // Entered anew in each round, since the successful save of the round before has left the
        // mode.
        w.EnterAuxProcess();
        ASSERT_TRUE(w.IsAuxProcessActive());
        // Unchanged corners: nothing to write, the mode is left.
        EXPECT_EQ(w.AuxSaveCut(), 1);
        // The step's return value and the stored result must agree, because the button handlers
        // read only the stored one.
        EXPECT_EQ(w.GetAuxResult(), 1);
        ImageUnitCells r;
        ASSERT_TRUE(CopyFileRecord(0, &r));
        EXPECT_EQ(r.nIntensityLevel, c.expected);
        EXPECT_FALSE(w.IsAuxProcessActive());
        EXPECT_EQ(w.GetEdgeControl()->GetMode(), 0);
    }
}

// Follows the failure path of RunAuxPreview: result 0, the message, no second window, and the
// editing still open for another try.
TEST_F(MainWindowAuxTest, AFailedPreviewSaysSoAndOpensNoEffectPreview) {
    MainWindow& w = Open();
    ImportCapture(w, 2);
    ASSERT_TRUE(DuiTest::Click(H(), "auxProcess"));
    DuiTest::Pump(50);
    // Unchanged corners preview the shown file; without it there is nothing.
    ImageUnitCells r;
    ASSERT_TRUE(CopyFileRecord(0, &r));
    // The record still names the file, so the failure arises inside the preview step and not at
    // entry.
    fs::remove(r.strFilePath);
    // The effect preview's watcher would close that window as well as note it, so an unexpected
    // one fails the check below and does not block the click.
    bool previewOpened = false;
    DuiTest::WhenWindowOpens(
        "UIAuxPreviewDialog",
        [&](HWND h) {
            previewOpened = true;
            DuiTest::Click(h, "closebtn");
        },
        3000);
    auto text = AnswerMessage();
    // The click returns only after the progress dialog and the message have closed, so the values
    // below are final.
    ASSERT_TRUE(DuiTest::Click(H(), "AucProcessPreViewBtn2"));
    EXPECT_EQ(*text, "未能生成预览，请调整后重试。");
    EXPECT_EQ(w.GetAuxResult(), 0);
    EXPECT_FALSE(previewOpened);
    EXPECT_TRUE(w.IsAuxProcessActive());
    // Back at 0, the flag shows that the progress dialog was also closed properly on failure.
    EXPECT_EQ(g_bProcessDialogOpen, 0);
}

// The path of a row's thumbnail picture ("" before it is made).
std::string ThumbFile(MainWindow& w, int row) {
    // Before the thumbnail exists there is no control to ask, so an empty string lets callers poll
    // for the first one and compare paths later.
    CControlUI* t = w.GetFileList()->GetThumbImage(row);
    return t ? std::string(t->GetBkImage()) : std::string();
}

// Drags the right edge of the page-edge control's quadrilateral (its
// midpoint) a quarter of the page's width to the left.
void DragRightEdgeIn(HWND h, ImageControlEx3* edge) {
    // The points are relative to the control, so its top-left corner is added to get window
    // coordinates. With corners at x 100 and 700 and a scale of 1, the edge moves (700 - 100) / 4
    // = 150 pixels, from 700 to 550.
    const RECT rc = edge->GetPos();
    const CutPoints& pts = edge->GetCutPoints();
    const POINT from{rc.left + static_cast<LONG>(pts[5].x), rc.top + static_cast<LONG>(pts[5].y)};
    const POINT to{from.x - static_cast<LONG>((pts[1].x - pts[0].x) / 4), from.y};
    // A failed ASSERT leaves only this helper, not the calling test, so callers check IsChanged
    // themselves afterwards.
    ASSERT_TRUE(DuiTest::MouseMove(h, from));
    ASSERT_TRUE(DuiTest::Drag(h, from, to, 8));
    DuiTest::Pump(20);
}

// Covers a correction saved, a correction declined and no correction at all. In the third case the
// question must not come, so its answer goes unused.
TEST_F(MainWindowAuxTest, AnotherRowOffersToSaveAnUnsavedCorrectionFirst) {
    struct Case {
        bool corrected;
        LPCTSTR answer;  // to the question, when it comes
        bool saved;
    };
    for (const Case c :
         {Case{true, "OkButton", true}, Case{true, "CannelButton", false}, Case{false, "OkButton", false}}) {
        SCOPED_TRACE(std::string(c.corrected ? "corrected, " : "unchanged, ") + c.answer);
        MainWindow& w = Open();
        // The second row is the 300 x 200 picture that will be clicked to trigger the offer.
        ImportCapture(w, 2, true, true);
        ASSERT_EQ(w.GetFileCount(), 2);
        // Thumbnails are needed from the start: the path of the first one is what the later check
        // compares with.
        ASSERT_TRUE(DuiTest::Click(H(), "Thumbnail"));
        ASSERT_TRUE(DuiTest::PumpUntil([&] { return !ThumbFile(w, 0).empty(); }, 10000));
        const std::string thumbBefore = ThumbFile(w, 0);
        ImageUnitCells before;
        ASSERT_TRUE(CopyFileRecord(0, &before));
        // The bytes are kept because the paths stay the same; only the content can show whether a
        // file was rewritten.
        const std::string shownBefore = yp::testing::ReadFile(before.strFilePath);
        const std::string baseBefore = yp::testing::ReadFile(before.strBasePath);

        ASSERT_TRUE(DuiTest::Click(H(), "auxProcess"));
        DuiTest::Pump(50);
        ImageControlEx3* edge = w.GetEdgeControl();
        ASSERT_EQ(edge->GetMode(), 2);
        cv::Mat expected;
        if (c.corrected) {
            DragRightEdgeIn(H(), edge);
            ASSERT_TRUE(edge->IsChanged());
            // What a save writes: the cut the preview shows.
            ASSERT_EQ(w.AuxPreviewCut(), 1);
            // A deep copy, so that later work in the control cannot change the expected picture.
            expected = edge->GetImage().clone();
        }

        // The question is answered from its own modal loop; a question left
        // open is closed by the watchdog, so the test fails instead of hanging.
        // (A watcher of an earlier round that saw no question leaves this one's alone.)
        auto asked = std::make_shared<std::string>();
        // The watcher can live 20 seconds, longer than its round, so both flags are shared and not
        // captured by reference. Once live is false, a leftover watcher ignores the next round's
        // question.
        auto live = std::make_shared<bool>(true);
        const std::string answer = c.answer;
        DuiTest::WhenWindowOpens(
            "MsgDialog",
            [asked, live, answer](HWND h) {
                if (!*live) return;
                DuiTest::GetManager(h)->UpdateLayout();
                *asked = DuiTest::TextOf(h, "MsgContent");
                DuiTest::Click(h, answer.c_str());
            },
            20000);
        // Set later than the watcher's 20 seconds, so it acts only when the regular answer did not
        // come.
        ui_test::Watchdog("MsgDialog", 30000);
        DuiTest::GetManager(H())->UpdateLayout();
        // Clicking the row runs the question's modal loop, so on return the question has been
        // answered or was never asked.
        ASSERT_TRUE(DuiTest::ClickAt(H(), DuiTest::CenterOf(w.GetFileList()->GetNode(1))));
        DuiTest::Pump(50);

        *live = false;
        EXPECT_EQ(*asked, c.corrected ? "是否保存对当前文件的更改？" : "");
        // The picked row is shown, with the tools back.
        EXPECT_FALSE(w.IsAuxProcessActive());
        EXPECT_EQ(edge->GetMode(), 0);
        EXPECT_EQ(w.GetSelectedIndex(), 1);
        EXPECT_TRUE(w.GetImageView()->IsVisible());
        EXPECT_EQ(w.GetImageView()->GetImageFile(), w.GetFilePaths()[1]);
        // 300 is the second picture's width; the first one is 500 wide before any cut.
        EXPECT_EQ(w.GetImageView()->GetImageWidth(), 300);
        EXPECT_TRUE(Enabled("AddFile"));

        ImageUnitCells after;
        ASSERT_TRUE(CopyFileRecord(0, &after));
        if (c.saved) {
            const cv::Mat shown = cv::imread(after.strFilePath);
            ASSERT_EQ(shown.size(), expected.size());
            // The L1 norm adds up the differences of all channels and is divided by the number of
            // pixels, so the average pixel may differ by less than 1 in total. Exact equality is
            // not asked, as saving as JPEG loses a little.
            EXPECT_LT(cv::norm(shown, expected, cv::NORM_L1) / static_cast<double>(shown.total()), 1.0);
            EXPECT_EQ(cv::imread(after.strBasePath).size(), expected.size());
            // The corners must be stored as well, or the next visit would start from the old
            // quadrilateral.
            EXPECT_NE(
                std::memcmp(&after.cutResult.corners, &before.cutResult.corners, sizeof(before.cutResult.corners)), 0);
            // The row's thumbnail is made anew from the saved page.
            ASSERT_TRUE(DuiTest::PumpUntil([&] { return ThumbFile(w, 0) != thumbBefore; }, 10000));
            const cv::Mat thumb = cv::imread(ThumbFile(w, 0));
            ASSERT_FALSE(thumb.empty());
            // The thumbnail is scaled, so the proportions are compared and not the sizes; a
            // thumbnail of the uncut page would be wider.
            EXPECT_NEAR(static_cast<double>(thumb.cols) / thumb.rows, static_cast<double>(shown.cols) / shown.rows,
                        0.05);
        } else {
            // Compared inside EXPECT_TRUE, so a failure prints the short text and not the files'
            // bytes.
            EXPECT_TRUE(yp::testing::ReadFile(after.strFilePath) == shownBefore) << "the shown file kept";
            EXPECT_TRUE(yp::testing::ReadFile(after.strBasePath) == baseBefore) << "the processed page kept";
            EXPECT_EQ(
                std::memcmp(&after.cutResult.corners, &before.cutResult.corners, sizeof(before.cutResult.corners)), 0);
        }
        window.reset();
        // The next round writes to record 0 and expects exactly two files, so this round's rows
        // must go; the list's lock is held until the end of the round.
        std::lock_guard<std::recursive_mutex> hold(FileListLock());
        g_vecFileList.clear();
    }
}

// Sends the same message three times: without a current picture, with the question cancelled, and
// with it confirmed.
TEST_F(MainWindowAuxTest, PaperModeAsksFirstAndDropsTheEditsOnlyWhenConfirmed) {
    MainWindow& w = Open();
    // No current picture: no question.
    EXPECT_FALSE(
        ShowsMessage([&] { ::SendMessage(H(), WM_CONFIRM_PAPER_MODE, 0, reinterpret_cast<LPARAM>("paper")); }));

    ImportCapture(w, 2);
    ImageControlEx* view = w.GetImageView();
    // The imported page is 500 x 400, so a quarter turn changes the width to 400 and the width
    // alone shows whether the edit is still there.
    const int width = view->GetImageWidth();
    // An edit of the view: a quarter turn.
    view->RotationImage(0, "R");
    // Set by hand to mark the view as edited, which is what confirming has to clear.
    view->m_bModified = 1;
    ASSERT_NE(view->GetImageWidth(), width);
    // Cancelled: the edit stays.
    auto asked = AnswerMessage("CannelButton");
    ::SendMessage(H(), WM_CONFIRM_PAPER_MODE, 0, reinterpret_cast<LPARAM>("paper"));
    EXPECT_EQ(*asked, "放弃当前更改并切换纸张处理方式？");
    EXPECT_NE(view->GetImageWidth(), width);
    // Confirmed: the picture is shown again from its file, under the notice.
    asked = AnswerMessage();
    ::SendMessage(H(), WM_CONFIRM_PAPER_MODE, 0, reinterpret_cast<LPARAM>("paper"));
    EXPECT_EQ(*asked, "放弃当前更改并切换纸张处理方式？");
    // The old width is back, so the view was read from its file again and the turn is gone.
    EXPECT_EQ(view->GetImageWidth(), width);
    EXPECT_EQ(g_bProcessDialogOpen, 0);
    EXPECT_EQ(w.GetSelectedIndex(), 0);
    // The edit tool has been left along with the edits.
    EXPECT_EQ(w.GetToolMode(), 0);
}

// Writes one picture for each language and mode, for example main-aux1-eng.png for the spread's
// pane in English.
TEST_F(MainWindowAuxTest, RendersBothModesInEnglishAndChinese) {
    for (const char* lang : {"eng", "zho"}) {
        for (int style : {1, 2}) {
            UseLanguage(lang);
            MainWindow& w = Open();
            ImportCapture(w, style);
            ASSERT_TRUE(DuiTest::Click(H(), "auxProcess"));
            // Gives the 50 ms refit time to run, so the picture shows the final layout.
            DuiTest::Pump(100);
            ASSERT_TRUE(w.IsAuxProcessActive());
            // Chooses a curve, so that the spread's picture is rendered with one selected.
            if (style == 1) DuiTest::Click(H(), "optLineTopLeft");
            const std::string path = ShotPath("main-aux" + std::to_string(style) + "-" + lang + ".png");
            ASSERT_TRUE(DuiTest::RenderToPng(H(), path));
            window.reset();
        }
    }
}

// ---- A capture of the virtual camera, from end to end ------------------------

struct MainWindowAuxCaptureTest : main_window_capture_test::MainWindowCaptureTest {
    // One capture taken through the scan window: rows records (two for a
    // book spread split into its pages).
    void CaptureOnePage(MainWindow& w, int rows = 1) {
        // A failed ASSERT inside the callback ends only the callback. This flag carries the
        // outcome out, so that the test itself stops.
        bool driven = false;
        DuiTest::WhenWindowOpens(
            "ScanPreviewWindow",
            [&](HWND scan) {
                ScanPreviewWindow* sw = w.GetScanWindow();
                ASSERT_NE(sw, nullptr);
                // The shutter counts as ready only when its button is enabled and no wait dialog
                // is up.
                auto live = [&] {
                    CControlUI* b = DuiTest::Find(scan, "GetPhoto");
                    return b && b->IsEnabled() && !sw->GetWaitDialog();
                };
                ASSERT_TRUE(DuiTest::PumpUntil(live, 10000));
                ASSERT_TRUE(DuiTest::Click(scan, "GetPhoto"));
                // Both counts must reach rows: the scan window has listed the pages and the main
                // window has handled them.
                const bool taken = DuiTest::PumpUntil(
                    [&] { return static_cast<int>(sw->GetScanItems().size()) == rows && w.m_nHandledCount == rows; },
                    30000);
                EXPECT_TRUE(taken) << "scan style " << g_nScanStyle << ", " << sw->GetScanItems().size()
                                   << " items, handled " << w.m_nHandledCount;
                // Closed also when the capture failed, because the click on "preview1" below does
                // not return while the scan window is open.
                DuiTest::Click(scan, "closebtn");
                driven = taken;
            },
            10000);
        ASSERT_TRUE(DuiTest::Click(H(), "preview1"));
        ASSERT_TRUE(driven);
        ASSERT_TRUE(WaitMerged(w, rows));
        DuiTest::Pump(50);
    }
};

// Follows a single page from the camera to the new thumbnail, with the corrected width as the
// thread: the preview's size must be the size of the saved file.
TEST_F(MainWindowAuxCaptureTest, CorrectedCornersArePreviewedSavedAndShownAsTheNewThumbnail) {
    scan_test::ServerEnvironment::Start();
    MainWindow& w = Open();
    CaptureOnePage(w);
    ImageUnitCells before;
    ASSERT_TRUE(CopyFileRecord(0, &before));
    ASSERT_EQ(before.nScanStyle, 2);
    ASSERT_TRUE(fs::exists(before.strSourcePath));
    ASSERT_TRUE(fs::exists(before.strBasePath));
    const int dpi = DpiOf(before.strFilePath);
    ASSERT_GT(dpi, 96);
    // Selected only when needed, since the row may already be the current one after the capture.
    if (w.GetSelectedIndex() != 0) w.SelectTreeNode(0, -1);
    // Thumbnail rows.
    ASSERT_TRUE(DuiTest::Click(H(), "Thumbnail"));
    DuiTest::Pump(50);
    auto thumbFile = [&] { return ThumbFile(w, 0); };
    ASSERT_TRUE(DuiTest::PumpUntil([&] { return !thumbFile().empty(); }, 10000));
    const std::string thumbBefore = thumbFile();
    // Read into memory now, because the save replaces the file under the same path.
    const cv::Mat shownBefore = cv::imread(before.strFilePath);

    ASSERT_TRUE(C("auxProcess")->IsEnabled());
    ASSERT_TRUE(DuiTest::Click(H(), "auxProcess"));
    DuiTest::Pump(100);
    ImageControlEx3* edge = w.GetEdgeControl();
    ASSERT_EQ(edge->GetMode(), 2);

    DragRightEdgeIn(H(), edge);
    ASSERT_TRUE(edge->IsChanged());

    // Preview: the effect preview shows the cut page.
    cv::Size previewSize;
    bool previewShown = false;
    DuiTest::WhenWindowOpens(
        "UIAuxPreviewDialog",
        [&](HWND h) {
            DuiTest::GetManager(h)->UpdateLayout();
            previewShown = true;
            DuiTest::Click(h, "closebtn");
        },
        20000);
    ASSERT_TRUE(DuiTest::Click(H(), "AucProcessPreViewBtn2"));
    // The click returns once the effect preview has been closed again, so the flag is settled
    // here.
    ASSERT_TRUE(previewShown);
    EXPECT_EQ(w.GetAuxResult(), 1);
    // Noted before saving, while the control still holds the previewed cut.
    previewSize = edge->GetImage().size();
    EXPECT_GT(previewSize.width, 0);
    EXPECT_TRUE(w.IsAuxProcessActive()) << "a preview keeps the editing";

    // Save: the shown file and the processed page are the cut page, at the old resolution.
    ASSERT_TRUE(DuiTest::Click(H(), "AucProcessSaveBtn2"));
    EXPECT_EQ(w.GetAuxResult(), 1);
    EXPECT_FALSE(w.IsAuxProcessActive());
    EXPECT_TRUE(w.GetImageView()->IsVisible());
    ImageUnitCells after;
    ASSERT_TRUE(CopyFileRecord(0, &after));
    const cv::Mat shownAfter = cv::imread(after.strFilePath);
    ASSERT_FALSE(shownAfter.empty());
    EXPECT_EQ(shownAfter.size(), previewSize);
    // Also required to differ from the old size, otherwise a save that wrote nothing could pass.
    EXPECT_NE(shownAfter.size(), shownBefore.size());
    EXPECT_EQ(DpiOf(after.strFilePath), dpi);
    EXPECT_EQ(DpiOf(after.strBasePath), dpi);
    EXPECT_NE(std::memcmp(&after.cutResult.corners, &before.cutResult.corners, sizeof(before.cutResult.corners)), 0);
    EXPECT_EQ(w.GetImageView()->GetImageWidth() > 0, true);

    // The row's thumbnail is made anew from the saved page.
    ASSERT_TRUE(DuiTest::PumpUntil([&] { return thumbFile() != thumbBefore; }, 10000));
    const cv::Mat thumb = cv::imread(thumbFile());
    ASSERT_FALSE(thumb.empty());
    EXPECT_NEAR(static_cast<double>(thumb.cols) / thumb.rows, static_cast<double>(shownAfter.cols) / shownAfter.rows,
                0.05);
}

// Corrects only the left page of a spread and expects both records to change, since the two halves
// are cut from one outline.
TEST_F(MainWindowAuxCaptureTest, ABookSpreadCorrectedOnOneHalfSavesBothHalves) {
    scan_test::ServerEnvironment::Start();
    // Written before the window opens, so that the capture is taken as a spread.
    g_ConctrlIni.WriteIniString("ScanStyle", "ScanStyle_Name", "style_mulPage");
    MainWindow& w = Open();
    CaptureOnePage(w, 2);
    ImageUnitCells left, right;
    ASSERT_TRUE(CopyFileRecord(0, &left));
    ASSERT_TRUE(CopyFileRecord(1, &right));
    ASSERT_EQ(left.nScanStyle, 1);
    ASSERT_NE(left.bySplitOrder, 0);
    // The two halves are told apart by the last letter of the file name, L in row 0 and R in row
    // 1.
    ASSERT_EQ(fs::path(left.strFilePath).stem().string().back(), 'L');
    ASSERT_EQ(fs::path(right.strFilePath).stem().string().back(), 'R');
    ASSERT_TRUE(fs::exists(left.strBasePath));
    ASSERT_TRUE(fs::exists(right.strBasePath));
    const int dpi = DpiOf(left.strFilePath);
    ASSERT_GT(dpi, 96);
    ASSERT_EQ(DpiOf(right.strFilePath), dpi);
    ASSERT_TRUE(DuiTest::Click(H(), "Thumbnail"));
    ASSERT_TRUE(DuiTest::PumpUntil([&] { return !ThumbFile(w, 0).empty() && !ThumbFile(w, 1).empty(); }, 10000));
    const std::string thumbLeft = ThumbFile(w, 0), thumbRight = ThumbFile(w, 1);
    // Bytes of both halves are kept, as each file is replaced under its own path. The right half
    // matters most: it is never opened in the control.
    const std::string leftBytes = yp::testing::ReadFile(left.strFilePath);
    const std::string rightBytes = yp::testing::ReadFile(right.strFilePath);
    const std::string rightBaseBytes = yp::testing::ReadFile(right.strBasePath);

    // The left half opened in the page-edge control's unfold mode.
    if (w.GetSelectedIndex() != 0) w.SelectTreeNode(0, -1);
    ASSERT_TRUE(DuiTest::Click(H(), "auxProcess"));
    DuiTest::Pump(100);
    ImageControlEx3* edge = w.GetEdgeControl();
    ASSERT_EQ(edge->GetMode(), 1);
    ASSERT_TRUE(C("AucProcessSaveBtn")->IsEnabled());
    // With at least three control points, index 1 is an inner point of the curve and not one of
    // its ends.
    ASSERT_GE(edge->GetEdgeEdit().LT.ctrlCount, 3) << "the outline is found on the capture";

    // The top-left curve chosen and its middle control point pulled down.
    ASSERT_TRUE(DuiTest::Click(H(), "optLineTopLeft"));
    DuiTest::Pump(20);
    const RECT rc = edge->GetPos();
    // Copied by value, because the drag moves the point in the control while the old height is
    // still needed for the comparison.
    const PG_Point2f p = edge->GetEdgeEdit().LT.ctrlPoints[1];
    const POINT from{rc.left + static_cast<LONG>(p.x), rc.top + static_cast<LONG>(p.y)};
    ASSERT_TRUE(DuiTest::MouseMove(H(), from));
    // Pulled 12 pixels straight down; the check below asks for more than 6, leaving room for how
    // the control places the point.
    ASSERT_TRUE(DuiTest::Drag(H(), from, POINT{from.x, from.y + 12}, 6));
    DuiTest::Pump(20);
    ASSERT_TRUE(edge->IsChanged());
    // Read before the save, in view pixels; the stored outline is compared with it after scaling.
    const float pulled = edge->GetEdgeEdit().LT.ctrlPoints[1].y;
    EXPECT_GT(pulled, p.y + 6);

    ASSERT_TRUE(DuiTest::Click(H(), "AucProcessSaveBtn"));
    EXPECT_EQ(w.GetAuxResult(), 1);
    EXPECT_FALSE(w.IsAuxProcessActive());
    EXPECT_TRUE(w.GetImageView()->IsVisible());

    // Both halves are unfolded again by the corrected outline: each record's
    // shown file and processed page replaced, at its old resolution, and the
    // outline (in picture pixels) stored in both.
    ImageUnitCells leftAfter, rightAfter;
    ASSERT_TRUE(CopyFileRecord(0, &leftAfter));
    ASSERT_TRUE(CopyFileRecord(1, &rightAfter));
    EXPECT_TRUE(yp::testing::ReadFile(leftAfter.strFilePath) != leftBytes);
    EXPECT_TRUE(yp::testing::ReadFile(rightAfter.strFilePath) != rightBytes);
    EXPECT_TRUE(yp::testing::ReadFile(rightAfter.strBasePath) != rightBaseBytes);
    for (const ImageUnitCells* r : {&leftAfter, &rightAfter}) {
        SCOPED_TRACE(r->strFilePath);
        EXPECT_FALSE(cv::imread(r->strFilePath).empty());
        EXPECT_EQ(DpiOf(r->strFilePath), dpi);
        EXPECT_EQ(DpiOf(r->strBasePath), dpi);
        // The record holds picture pixels, so the view value is divided by the scale: at a scale
        // of 0.25, a view height of 112 would be stored as 448. The tolerance of 2 allows for
        // rounding on the way.
        EXPECT_NEAR(r->edgeRecord.Get().LT.ctrlPoints[1].y, pulled / edge->GetScale(), 2.0);
    }
    // Both records must carry the same outline byte for byte, so that reopening either half starts
    // from the same curves.
    EXPECT_EQ(std::memcmp(&leftAfter.edgeRecord.Get(), &rightAfter.edgeRecord.Get(), sizeof(EdgeAdjustRecord)), 0);
    // The shown half is the new left page; both thumbnails are made anew.
    EXPECT_EQ(w.GetImageView()->GetImageFile(), leftAfter.strFilePath);
    EXPECT_EQ(w.GetImageView()->GetImageWidth(), cv::imread(leftAfter.strFilePath).cols);
    // One wait covers both rows, so a save that renewed only the shown half's thumbnail would run
    // into the timeout.
    ASSERT_TRUE(
        DuiTest::PumpUntil([&] { return ThumbFile(w, 0) != thumbLeft && ThumbFile(w, 1) != thumbRight; }, 10000));
}

}  // namespace
