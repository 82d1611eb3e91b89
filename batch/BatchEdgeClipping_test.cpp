/*
 * Drives the book-spread clipping window through its real controls inside a modal loop, then
 * checks the cut lines, the frames and the files on disk. A typical test makes picture files,
 * hands their list places to a window, and passes Run a lambda that clicks, types and reads state
 * once the first pair is shown. After a page turn the steps wait for the pair to load, because
 * navigation is ignored meanwhile. Dialogs are given their answer before the action that raises
 * them. The modal result tells the endings apart: 1 for a finished run, 2 for a plain close and 0
 * for a system close during the run.
 */
#include "batch/BatchEdgeClipping.h"

#include "batch/CutWindowTestSupport.h"
#include "canvas/ImageControlEx2.h"
#include "canvas/RubberBandControl.h"
#include "core/ConctrlIni.h"
#include "core/ProgramMessages.h"
#include "core/ui/SliderExUI.h"
#include "platform/base/WholePicture.h"

namespace {

using cut_test::CutWindowTest;

// Adds book-page helpers to the shared cut window fixture. The pictures are made before the
// window, since its constructor takes their places in the list.
class EdgeClippingTest : public CutWindowTest {
protected:
    // Pages P<i>L / P<i>R of w x h for each i in 1..pairs; their indexes.
    std::vector<int> Pairs(int pairs, int w, int h) {
        std::vector<int> indexes;
        for (int i = 1; i <= pairs; ++i) {
            // Left goes before right, so even positions in the result are left pages and odd ones
            // right pages; the run test relies on this when it checks widths.
            indexes.push_back(Picture("P" + std::to_string(i) + "L.jpg", w, h));
            indexes.push_back(Picture("P" + std::to_string(i) + "R.jpg", w, h));
        }
        return indexes;
    }
    // Returns the modal result. The steps run inside the modal loop, so they have to close the
    // window or wait until it closes itself.
    int Run(CBatchEdgeClipping& window, const std::function<void(HWND)>& steps, int timeoutMs = 8000) {
        return RunModal(
            window, "CBatchEdgeClipping", "书籍裁叠边",
            [&] {
                // No load is pending before the first one starts either, so the loading flag alone
                // can't show readiness. The preview must exist, which is tested first to keep the
                // later calls off a null pointer, and must already hold a picture.
                return window.GetPreview(false) && !window.IsPageLoading() &&
                       window.GetPreview(false)->GetImageWidth() > 0;
            },
            steps, timeoutMs);
    }
    // Call it after a step that starts a page load; with nothing pending it has nothing to wait
    // for. A timeout is recorded as a failure but doesn't stop the test.
    static void WaitShown(CBatchEdgeClipping& window) {
        EXPECT_TRUE(DuiTest::PumpUntil([&] { return !window.IsPageLoading(); }));
    }
};

// Neither "a" nor the stems "bl" and "br" form a pair: the lower-case endings don't count as the L
// and R of a spread.
TEST_F(EdgeClippingTest, NoPairShowsTheMessageAndCloses) {
    const std::vector<int> files = {Picture("a.jpg", 200, 300), Picture("bl.jpg", 200, 300),
                                    Picture("br.jpg", 200, 300)};
    ui_test::Language lang("zho");
    // Set up before opening, because the message appears while the window is being opened and the
    // call returns only after it is dismissed.
    auto text = Answer();
    CBatchEdgeClipping window(files);
    ui_test::Watchdog("CBatchEdgeClipping");
    EXPECT_EQ(OpenBatchWindow(window, nullptr, "书籍裁叠边"), 2u);
    EXPECT_EQ(*text, "没有找到书籍图片，请重新选择文件！");
}

TEST_F(EdgeClippingTest, PairsOnlyMatchingStemsAndShowsOneScale) {
    // P2L has no right page; the two spreads are shown at the smaller scale.
    std::vector<int> files = {Picture("P1L.jpg", 760, 1040), Picture("P2L.jpg", 760, 1040),
                              Picture("P1R.jpg", 1520, 2080), Picture("P3L.jpg", 760, 1040),
                              Picture("P3R.jpg", 760, 1040)};
    ui_test::Language lang("zho");
    CBatchEdgeClipping window(files);
    const int code = Run(window, [&](HWND h) {
        // The assertion guards the indexing below. On failure it leaves only this lambda, not the
        // whole test.
        ASSERT_EQ(window.GetBookPages().size(), 2u);
        // The halves are matched by stem, not by neighbouring places: P1L is at 0 and P1R at 2,
        // with P2L between them.
        EXPECT_EQ(window.GetBookPages()[0].strLeft, PathOf(files[0]));
        EXPECT_EQ(window.GetBookPages()[0].strRight, PathOf(files[2]));
        // One scale serves both spreads, set by the larger page: 1520 * 0.25 = 380 and 760 * 0.25
        // = 190, the preview widths checked below.
        EXPECT_FLOAT_EQ(window.GetViewScale(), 0.25f);
        EXPECT_EQ(DuiTest::TextOf(h, "txt_info"), "（1/2）");
        EXPECT_EQ(DuiTest::TextOf(h, "labFileNameLeft"), "P1L");
        EXPECT_EQ(DuiTest::TextOf(h, "Label_InfoSrcRightTemp"), "1520*2080");
        // The pages meet at the gutter: the left one against its panel's right edge.
        const RECT left = window.GetPreview(false)->GetPos();
        const RECT right = window.GetPreview(true)->GetPos();
        EXPECT_EQ(left.right, DuiTest::RectOf(h, "imgpanelLeft").right);
        EXPECT_EQ(right.left, DuiTest::RectOf(h, "imgpanelRight").left);
        EXPECT_EQ(left.right - left.left, 190);
        EXPECT_EQ(right.right - right.left, 380);
        DuiTest::Click(h, "closebtn");
    });
    EXPECT_EQ(code, 2);
}

// Opens the window twice with the same setting. The first round must show the tip and clear the
// setting both in memory and in the ini file; the second must stay quiet.
TEST_F(EdgeClippingTest, TipShownOnceThenTheSettingIsZero) {
    const std::vector<int> files = Pairs(1, 300, 400);
    ui_test::Language lang("zho");
    g_nShowEdgeClippingDetail = 1;
    int tips = 0;
    for (int round = 0; round < 2; ++round) {
        // Registered before Run so that it is in place when the window opens. The second round
        // waits only 300 ms, as no tip is expected then.
        DuiTest::WhenWindowOpens(
            "PopDialog",
            [&](HWND tip) {
                ++tips;
                // Lays the dialog out first, so that the visibility check and the click work on
                // final positions.
                DuiTest::GetManager(tip)->UpdateLayout();
                EXPECT_TRUE(DuiTest::IsShown(tip, "verBatchEdgeClipping"));
                DuiTest::Click(tip, "btnOk");
            },
            round == 0 ? 3000 : 300);
        CBatchEdgeClipping window(files);
        Run(window, [&](HWND h) {
            DuiTest::Pump(150);
            DuiTest::Click(h, "closebtn");
        });
    }
    EXPECT_EQ(tips, 1);
    EXPECT_EQ(g_nShowEdgeClippingDetail, 0);
    EXPECT_EQ(g_ConctrlIni.ReadIniInt("SettingInfo", "ShowEdgeClippingDetail", 1), 0);
}

TEST_F(EdgeClippingTest, NavigationByButtonsKeysAndNumber) {
    const std::vector<int> files = Pairs(3, 300, 400);
    ui_test::Language lang("zho");
    CBatchEdgeClipping window(files);
    Run(window, [&](HWND h) {
        // On the first pair a step back changes nothing and starts no load, so no wait is needed.
        DuiTest::Click(h, "ProCut_Preview");
        EXPECT_EQ(window.GetCurrentPage(), 0);
        // A second arrow while the pair loads is ignored.
        DuiTest::KeyPress(h, VK_RIGHT);
        EXPECT_TRUE(window.IsPageLoading());
        DuiTest::KeyPress(h, VK_RIGHT);
        WaitShown(window);
        // The page index counts from 0 while the box and the label count from 1. Index 1 here, not
        // 2, proves the second arrow was dropped and not queued.
        EXPECT_EQ(window.GetCurrentPage(), 1);
        EXPECT_EQ(DuiTest::TextOf(h, "ProCut_Picid"), "2");
        EXPECT_EQ(DuiTest::TextOf(h, "labFileNameRight"), "P2R");
        DuiTest::Click(h, "ProCut_Last");
        WaitShown(window);
        EXPECT_EQ(DuiTest::TextOf(h, "txt_info"), "（3/3）");
        DuiTest::Click(h, "ProCut_Nextview");
        EXPECT_EQ(window.GetCurrentPage(), 2);
        // With three pairs the valid numbers are 1 to 3. Zero, one past the end and text that
        // isn't a number all leave the page alone and put the current number back.
        for (const char* bad : {"0", "4", "x1"}) {
            TypeInto(h, "ProCut_Picid", bad);
            EXPECT_EQ(DuiTest::TextOf(h, "ProCut_Picid"), "3") << bad;
            EXPECT_EQ(window.GetCurrentPage(), 2);
        }
        TypeInto(h, "ProCut_Picid", "1");
        WaitShown(window);
        EXPECT_EQ(window.GetCurrentPage(), 0);
        DuiTest::KeyPress(h, VK_LEFT);
        EXPECT_EQ(window.GetCurrentPage(), 0);
        DuiTest::Click(h, "closebtn");
    });
}

TEST_F(EdgeClippingTest, TypedLinesAskAndCancelRestores) {
    // 300 x 400 pages are shown at scale 1: view pixels are picture pixels.
    const std::vector<int> files = Pairs(2, 300, 400);
    ui_test::Language lang("zho");
    CBatchEdgeClipping window(files);
    Run(window, [&](HWND h) {
        // The reply is arranged before typing. The returned pointer is read only after the
        // question has been shown.
        auto question = Answer("CannelButton");
        TypeInto(h, "EditL_Left", "250");
        EXPECT_EQ(*question, "基准线的调整，会对所有页面生效（单独调整页面除外）请确认？");
        // Cancelling brings back the placeholder of a line that was never set, and the result size
        // stays that of the full page.
        EXPECT_EQ(DuiTest::TextOf(h, "EditL_Left"), "--");
        EXPECT_EQ(DuiTest::TextOf(h, "Label_InfoDesLeftTemp"), "300*400");
        // Accepted: the left page keeps 250 px from the gutter.
        Answer("OkButton");
        TypeInto(h, "EditL_Left", "250");
        // The left page's outer box measures from the gutter, its right edge: 300 - 250 = 50
        // becomes the left cut.
        EXPECT_EQ(window.GetCommittedRect(false), MakeRect(50, 0, 300, 400));
        EXPECT_EQ(DuiTest::TextOf(h, "Label_InfoDesLeftTemp"), "250*400");
        const RECT view = window.GetPreview(false)->GetPos();
        EXPECT_EQ(window.GetPreview(false)->GetRubberBand()->GetPos().left, view.left + 50);
        // Too narrow for the limit of 100: refused without a question.
        TypeInto(h, "EditL_Left", "99");
        // 99 px from the gutter would leave a page 99 wide, one below the limit, so the box
        // returns to the last accepted 250.
        EXPECT_EQ(DuiTest::TextOf(h, "EditL_Left"), "250");
        EXPECT_EQ(DuiTest::FindWindowByClass("MsgDialog"), nullptr);
        DuiTest::Click(h, "closebtn");
    });
}

TEST_F(EdgeClippingTest, ThumbDragsWriteTheBoxesOfBothPages) {
    const std::vector<int> files = Pairs(1, 300, 400);
    ui_test::Language lang("zho");
    CBatchEdgeClipping window(files);
    Run(window, [&](HWND h) {
        // The gutter line has to be switched on before its thumb can be dragged.
        DuiTest::Click(h, "chkMiddleCut");
        auto* hor = static_cast<CSliderExUI*>(DuiTest::Find(h, "slidexHorLeft")->GetInterface("SliderEx"));
        const RECT thumb = hor->GetThumb1Rect();
        const POINT from{(thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2};
        Answer("OkButton");
        DuiTest::Drag(h, from, POINT{from.x - 40, from.y});
        DuiTest::Pump(20);
        EXPECT_NEAR(CutBoxNumber(DuiTest::TextOf(h, "EditL_Right")), 40, 2);
        // The drag may land up to 2 px off, but the committed edge must agree with the box
        // exactly: a box of 40 gives a right edge of 260.
        EXPECT_EQ(window.GetCommittedRect(false).right, 300 - CutBoxNumber(DuiTest::TextOf(h, "EditL_Right")));
        const RECT view = window.GetPreview(false)->GetPos();
        EXPECT_NEAR(window.GetPreview(false)->GetRubberBand()->GetPos().right, view.right - 40, 2);
        // Never narrower than the limit: a step below it jumps back to the lines.
        DuiTest::Drag(h, POINT{from.x - 40, from.y}, POINT{view.left + 50, from.y});
        DuiTest::Pump(20);
        EXPECT_GE(300 - CutBoxNumber(DuiTest::TextOf(h, "EditL_Right")), 100);
        EXPECT_GE(RectWidth(window.GetCommittedRect(false)), 100);
        DuiTest::Click(h, "closebtn");
    });
}

TEST_F(EdgeClippingTest, FramesKeepTheLimitAndOwnFramesSurviveLineChanges) {
    const std::vector<int> files = Pairs(2, 300, 400);
    ui_test::Language lang("zho");
    CBatchEdgeClipping window(files);
    Run(window, [&](HWND h) {
        ImageControlEx2* preview = window.GetPreview(false);
        RubberBandControl* frame = preview->GetRubberBand();
        const RECT view = preview->GetPos();
        // Placed as the cut-line layout's drag places it.
        preview->SetCropFrameRect(view.right - 99, view.top, view.right, view.bottom);
        // Lets the posted frame handling run before the result is read.
        DuiTest::Pump(20);
        EXPECT_EQ(frame->GetPos(), view);
        EXPECT_EQ(window.GetCutDatas().at(0).left.bIndividual, 0);
        preview->SetCropFrameRect(view.right - 100, view.top, view.right, view.bottom);
        DuiTest::Pump(20);
        EXPECT_EQ(frame->GetPos().left, view.right - 100);
        EXPECT_EQ(window.GetCutDatas().at(0).left.bIndividual, 1);
        EXPECT_EQ(DuiTest::TextOf(h, "Label_InfoDesLeftTemp"), "100*400");
        // The cut lines change for every page but this side.
        Answer("OkButton");
        TypeInto(h, "EditL_Left", "200");
        EXPECT_EQ(frame->GetPos().left, view.right - 100);
        EXPECT_EQ(DuiTest::TextOf(h, "Label_InfoDesLeftTemp"), "100*400");
        DuiTest::Click(h, "ProCut_Nextview");
        WaitShown(window);
        // The second pair has no frame of its own and follows the new line: 300 - 200 = 100 from
        // the left edge.
        EXPECT_EQ(frame->GetPos().left, preview->GetPos().left + 100);
        EXPECT_EQ(DuiTest::TextOf(h, "Label_InfoDesLeftTemp"), "200*400");
        DuiTest::Click(h, "ProCut_First");
        WaitShown(window);
        // Returning to the first pair restores its own frame from the stored page data, not from
        // the shared line.
        EXPECT_EQ(frame->GetPos().left, view.right - 100);
        DuiTest::Click(h, "closebtn");
    });
}

TEST_F(EdgeClippingTest, UncheckingTopAndBottomZeroesThem) {
    const std::vector<int> files = Pairs(1, 300, 400);
    ui_test::Language lang("zho");
    CBatchEdgeClipping window(files);
    Run(window, [&](HWND h) {
        EXPECT_FALSE(Enabled(h, "EditVerCut_Top"));
        DuiTest::Click(h, "chkVerCut");
        EXPECT_TRUE(Enabled(h, "EditVerCut_Top"));
        Answer("OkButton", true);
        TypeInto(h, "EditVerCut_Top", "30");
        TypeInto(h, "EditVerCut_Bottom", "20");
        // One pair of boxes serves both pages. Bottom is measured up from the lower edge, so 400 -
        // 20 = 380, and the height left is 380 - 30 = 350.
        EXPECT_EQ(window.GetCommittedRect(false), MakeRect(0, 30, 300, 380));
        EXPECT_EQ(window.GetCommittedRect(true), MakeRect(0, 30, 300, 380));
        EXPECT_EQ(DuiTest::TextOf(h, "Label_InfoDesRightTemp"), "300*350");
        DuiTest::Click(h, "chkVerCut");
        EXPECT_EQ(DuiTest::TextOf(h, "EditVerCut_Top"), "0");
        EXPECT_EQ(DuiTest::TextOf(h, "EditVerCut_Bottom"), "0");
        EXPECT_FALSE(Enabled(h, "EditVerCut_Top"));
        // Unchecking commits the zeros for both pages at once, so the frame covers the full
        // preview again.
        EXPECT_EQ(window.GetCommittedRect(true), MakeRect(0, 0, 300, 400));
        EXPECT_EQ(window.GetPreview(true)->GetRubberBand()->GetPos(), window.GetPreview(true)->GetPos());
        DuiTest::Click(h, "closebtn");
    });
}

TEST_F(EdgeClippingTest, RunCutsEveryPageKeepsTheResolutionAndCloses) {
    const std::vector<int> files = Pairs(2, 300, 400);
    // Added to the main list but not passed to the window, so the run must leave its bytes alone.
    const std::string lone = PathOf(Picture("P9L.jpg", 300, 400));
    const std::string loneBytes = yp::testing::ReadFile(lone);
    ui_test::Language lang("zho");
    CBatchEdgeClipping window(files);
    const int code = Run(window, [&](HWND h) {
        DuiTest::Click(h, "chkMiddleCut");
        Answer("OkButton", true);
        TypeInto(h, "EditL_Left", "250");
        TypeInto(h, "EditL_Right", "10");
        TypeInto(h, "EditR_Left", "20");
        DuiTest::Click(h, "ProCutButtonOK");
        for (LPCTSTR name : {"ProCutButtonOK", "closebtn", "ProCut_Nextview", "EditL_Left", "chkVerCut"})
            EXPECT_FALSE(Enabled(h, name)) << name;
        EXPECT_FALSE(window.GetPreview(false)->GetRubberBand()->IsVisible());
        // Escape does nothing during the run.
        DuiTest::KeyPress(h, VK_ESCAPE);
        // The window closes itself when the run ends, so the steps wait for that and click
        // nothing. The wait stays below Run's 8000 ms limit.
        DuiTest::PumpUntil([&] { return DuiTest::FindWindowByClass("CBatchEdgeClipping") == nullptr; }, 6000);
    });
    EXPECT_EQ(code, 1);
    // Left pages keep 250 px from the gutter less the 10 px gutter cut, which is 240. Right pages
    // lose 20 px at the gutter, which is 280.
    for (int i : {0, 2}) {
        EXPECT_EQ(SizeOf(PathOf(files[i])), cv::Size(240, 400));
        EXPECT_EQ(Dpi(PathOf(files[i])), 300);
        // The list entry must follow the new file size. It is read at i, which relies on files[i]
        // being equal to i.
        EXPECT_EQ(g_vecFileList[i].nWidth, 240);
    }
    for (int i : {1, 3}) EXPECT_EQ(SizeOf(PathOf(files[i])), cv::Size(280, 400));
    EXPECT_EQ(yp::testing::ReadFile(lone), loneBytes);
}

// The accepted line of 200 lives only in the window: neither way of closing may carry it to disk,
// and both give the same result code.
TEST_F(EdgeClippingTest, ClosingWithoutARunWritesNothing) {
    const std::vector<int> files = Pairs(1, 300, 400);
    const std::string before = yp::testing::ReadFile(PathOf(files[0]));
    ui_test::Language lang("zho");
    for (bool escape : {false, true}) {
        CBatchEdgeClipping window(files);
        const int code = Run(window, [&](HWND h) {
            Answer("OkButton");
            TypeInto(h, "EditL_Left", "200");
            if (escape)
                DuiTest::KeyPress(h, VK_ESCAPE);
            else
                DuiTest::Click(h, "closebtn");
        });
        EXPECT_EQ(code, 2) << escape;
    }
    EXPECT_EQ(yp::testing::ReadFile(PathOf(files[0])), before);
}

TEST_F(EdgeClippingTest, SystemCloseDuringTheRunLeavesEveryFileWhole) {
    const std::vector<int> files = Pairs(6, 1200, 1600);
    std::vector<std::string> before;
    // Whole-file bytes are kept, so that a page the run never reached can be told from a rewritten
    // one.
    for (int i : files) before.push_back(yp::testing::ReadFile(PathOf(i)));
    ui_test::Language lang("zho");
    CBatchEdgeClipping window(files);
    const int code = Run(window, [&](HWND h) {
        Answer("OkButton");
        TypeInto(h, "EditL_Left", "1000");
        DuiTest::Click(h, "ProCutButtonOK");
        ::SendMessage(h, WM_SYSCOMMAND, SC_CLOSE, 0);
    });
    EXPECT_EQ(code, 0);
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string path = PathOf(files[i]);
        const cv::Size size = SizeOf(path);
        // Either untouched or wholly written.
        if (yp::testing::ReadFile(path) != before[i]) {
            cv::Mat whole;
            std::string why;
            EXPECT_TRUE(yp::base::ReadWholePicture(path, whole, &why)) << path << " " << why;
            EXPECT_EQ(size.height, 1600) << path;
            EXPECT_EQ(Dpi(path), 300);
        }
    }
}

TEST_F(EdgeClippingTest, RenderedInBothLanguages) {
    const std::vector<int> files = Pairs(2, 1240, 1754);
    for (const char* language : {"zho", "eng"}) {
        ui_test::Language lang(language);
        CBatchEdgeClipping window(files);
        Run(window, [&](HWND h) {
            DuiTest::Click(h, "chkMiddleCut");
            CPaintManagerUI& pm = *DuiTest::GetManager(h);
            ui_test::ExpectTextsFit(pm, language);
            // The check for leftover Chinese text makes sense only for the other language; the fit
            // of the texts is checked for both.
            if (std::string(language) != "zho") ui_test::ExpectNoChinese(pm, language);
            EXPECT_TRUE(
                DuiTest::RenderToPng(h, cut_test::ShotPath(std::string("BatchEdgeClipping_") + language + ".png")));
            DuiTest::Click(h, "closebtn");
        });
    }
}

}  // namespace
