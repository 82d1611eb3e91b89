/*
 * Drives the batch cropping window through its controls and checks both what the user sees and
 * what ends up in the files. A test creates pictures, opens the window through Run and acts from
 * inside its modal loop: it types baselines, drags, moves between pages and then confirms or
 * cancels. Answers to message boxes are arranged before the action that raises them, so that the
 * box finds its answer waiting. File checks come after Run has returned, when the result code is
 * known.
 */
#include "batch/ProCutWindow.h"

#include "batch/CutWindowTestSupport.h"
#include "canvas/ImageControlEx2.h"
#include "canvas/RubberBandControl.h"
#include "core/ConctrlIni.h"
#include "core/ui/SliderExUI.h"

namespace {

using cut_test::CutWindowTest;

class ProCutTest : public CutWindowTest {
protected:
    // Starts the steps once a view exists and its first picture has finished loading, so they can
    // read sizes and positions at once. The returned code tells how the window ended: 1 is
    // expected after the OK button and 2 after Escape.
    int Run(CProCutWindow& window, const std::function<void(HWND)>& steps, int timeoutMs = 8000) {
        return RunModal(
            window, "CProCutWindow", "专业裁剪", [&] { return window.GetView() && !window.IsPictureLoading(); }, steps,
            timeoutMs);
    }
    static void WaitShown(CProCutWindow& window) {
        EXPECT_TRUE(DuiTest::PumpUntil([&] { return !window.IsPictureLoading(); }));
    }
    // The four fields are typed as separate edits, and an edit can raise the confirm question.
    // Callers therefore arrange a reply first, passing true where several edits follow.
    static void SetBaselines(HWND h, const char* up, const char* down, const char* left, const char* right) {
        TypeInto(h, "Edit_left_up", up);
        TypeInto(h, "Edit_left_down", down);
        TypeInto(h, "Edit_left_left", left);
        TypeInto(h, "Edit_left_right", right);
    }
    static void SetFrameOf(CProCutWindow& window, RECT r) {
        // As the cut-line layout places it while an edge is dragged.
        window.GetView()->SetCropFrameRect(r.left, r.top, r.right, r.bottom);
        DuiTest::Pump(20);
    }
};

TEST_F(ProCutTest, MarginAndCentreBaselinesGiveOneFrame) {
    const std::vector<int> files = {Picture("a.jpg", 1000, 800), Picture("b.jpg", 1000, 800)};
    ui_test::Language lang("zho");
    CProCutWindow window(files);
    Run(window, [&](HWND h) {
        EXPECT_EQ(DuiTest::TextOf(h, "txt_info"), "(1/2)");
        EXPECT_EQ(DuiTest::TextOf(h, "labFileName"), "a.jpg");
        EXPECT_EQ(DuiTest::RectOf(h, "imgpanel1").right - DuiTest::RectOf(h, "imgpanel1").left, 460);
        EXPECT_EQ(window.GetCommonFrame(), MakeRect(0, 0, 1000, 800));
        Answer("OkButton", true);
        SetBaselines(h, "100", "100", "50", "50");
        // In this mode a baseline is the distance from its own edge: left 50, top 100, right 1000
        // - 50 = 950, bottom 800 - 100 = 700.
        EXPECT_EQ(window.GetCommonFrame(), MakeRect(50, 100, 950, 700));
        EXPECT_EQ(DuiTest::TextOf(h, "Label_InfoDes1Temp"), "1000*800");
        // The label gives the output size. It stays at 1000*800 until this choice makes the frame
        // the new picture: 950 - 50 = 900 by 700 - 100 = 600.
        DuiTest::Click(h, "CutOutOfChoice");
        EXPECT_EQ(DuiTest::TextOf(h, "Label_InfoDes1Temp"), "900*600");
        // The crop frame shows it at the view's scale (0.46).
        const RECT view = window.GetView()->GetPos();
        const RECT frame = window.GetView()->GetRubberBand()->GetPos();
        // The left margin is 50 x 0.46 = 23 view pixels, the bottom margin 100 x 0.46 = 46; one
        // pixel is left for rounding.
        EXPECT_NEAR(frame.left - view.left, 23, 1);
        EXPECT_NEAR(view.bottom - frame.bottom, 46, 1);
        // A mode switch rewrites the baselines, the frame stays.
        DuiTest::Click(h, "optExportSave");
        // The same frame is now measured from the centre of the picture: 400 - 100 = 300 up and
        // 500 - 50 = 450 to the left.
        EXPECT_EQ(DuiTest::TextOf(h, "Edit_left_up"), "300");
        EXPECT_EQ(DuiTest::TextOf(h, "Edit_left_left"), "450");
        EXPECT_TRUE(DuiTest::IsShown(h, "rightCenterIcon"));
        EXPECT_EQ(DuiTest::TextOf(h, "Label_InfoDes1Temp"), "900*600");
        // Entries without a number take the baselines away, and the frame falls back to the whole
        // picture.
        SetBaselines(h, "--", "--", "--", "--");
        EXPECT_EQ(window.GetCommonFrame(), MakeRect(0, 0, 1000, 800));
        EXPECT_EQ(DuiTest::TextOf(h, "Label_InfoDes1Temp"), "1000*800");
        DuiTest::Click(h, "optExportCut");
        EXPECT_EQ(DuiTest::TextOf(h, "Edit_left_up"), "0");
        EXPECT_FALSE(DuiTest::IsShown(h, "rightCenterIcon"));
        DuiTest::Click(h, "closebtn");
    });
}

TEST_F(ProCutTest, ReleasedSliderWithCancelReturnsToTheCommonFrame) {
    // At 460 x 560 the picture is shown at scale 1 (the panel is 460 wide), so 60 pixels of thumb
    // travel stand for about 60 picture pixels.
    const std::vector<int> files = {Picture("a.jpg", 460, 560)};
    ui_test::Language lang("zho");
    CProCutWindow window(files);
    Run(window, [&](HWND h) {
        auto* hor = static_cast<CSliderExUI*>(DuiTest::Find(h, "sldexHor")->GetInterface("SliderEx"));
        const RECT thumb = hor->GetThumb0Rect();
        const POINT from{(thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2};
        auto question = Answer("CannelButton");
        DuiTest::Drag(h, from, POINT{from.x + 60, from.y});
        DuiTest::Pump(20);
        EXPECT_EQ(*question, "基准线的调整，会对所有页面生效（单独调整页面除外）请确认？");
        EXPECT_EQ(DuiTest::TextOf(h, "Edit_left_left"), "0");
        EXPECT_EQ(window.GetCommonFrame(), MakeRect(0, 0, 460, 560));
        const RECT view = window.GetView()->GetPos();
        EXPECT_EQ(window.GetView()->GetRubberBand()->GetPos().left, view.left);
        // OK: the left baseline follows the thumb.
        Answer("OkButton");
        // The drag starts at the old thumb centre again, which only grabs the thumb if the cancel
        // has put it back.
        DuiTest::Drag(h, from, POINT{from.x + 60, from.y});
        DuiTest::Pump(20);
        EXPECT_NEAR(CutBoxNumber(DuiTest::TextOf(h, "Edit_left_left")), 60, 3);
        EXPECT_EQ(window.GetCommonFrame().left, CutBoxNumber(DuiTest::TextOf(h, "Edit_left_left")));
        DuiTest::Click(h, "closebtn");
    });
}

TEST_F(ProCutTest, OwnFramesSurviveBaselineChanges) {
    const std::vector<int> files = {Picture("a.jpg", 920, 1120), Picture("b.jpg", 920, 1120)};
    ui_test::Language lang("zho");
    CProCutWindow window(files);
    const int code = Run(window, [&](HWND h) {
        const RECT view = window.GetView()->GetPos();
        // Scale 0.5: 50 view pixels are 100 picture pixels.
        SetFrameOf(window, MakeRect(view.left + 50, view.top, view.right, view.bottom));
        EXPECT_EQ(window.GetCutDatas().at(0).bIndividual, 1);
        DuiTest::Click(h, "ProCut_Nextview");
        WaitShown(window);
        EXPECT_EQ(window.GetCutDatas().at(1).bIndividual, 0);
        Answer("OkButton", true);
        TypeInto(h, "Edit_left_up", "200");
        DuiTest::Click(h, "ProCut_First");
        WaitShown(window);
        EXPECT_EQ(window.GetView()->GetRubberBand()->GetPos(),
                  MakeRect(view.left + 50, view.top, view.right, view.bottom));
        DuiTest::Click(h, "CutOutOfChoice");
        DuiTest::Click(h, "ProCutButtonOK");
        // The work goes on after the click. Pumping inside the steps lets it finish and the window
        // close before the file checks below.
        DuiTest::PumpUntil([&] { return DuiTest::FindWindowByClass("CProCutWindow") == nullptr; }, 6000);
    });
    EXPECT_EQ(code, 1);
    // The first picture loses its own 100 on the left, 920 - 100 = 820, and keeps its height. The
    // second loses the common 200 at the top, 1120 - 200 = 920.
    EXPECT_EQ(SizeOf(PathOf(files[0])), cv::Size(820, 1120));
    EXPECT_EQ(SizeOf(PathOf(files[1])), cv::Size(920, 920));
    EXPECT_EQ(g_vecFileList[1].nHeight, 920);
    EXPECT_EQ(Dpi(PathOf(files[1])), 300);
}

TEST_F(ProCutTest, WholePagesOnly) {
    // P1L and P1R are the two halves of one page. With nothing else in the list there is no whole
    // page to pick, so the option is disabled.
    std::vector<int> files = {Picture("P1L.jpg", 300, 400), Picture("P1R.jpg", 300, 400)};
    ui_test::Language lang("zho");
    {
        CProCutWindow window(files);
        Run(window, [&](HWND h) {
            EXPECT_FALSE(Enabled(h, "optImportSimple"));
            DuiTest::Click(h, "closebtn");
        });
    }
    files.push_back(Picture("cover.jpg", 300, 400));
    files.push_back(Picture("P2L.jpg", 300, 400));
    files.push_back(Picture("back.jpg", 300, 400));
    CProCutWindow window(files);
    const std::string leftBefore = yp::testing::ReadFile(PathOf(files[0]));
    const int code = Run(window, [&](HWND h) {
        EXPECT_TRUE(Enabled(h, "optImportSimple"));
        DuiTest::Click(h, "optImportSimple");
        WaitShown(window);
        // The index counts the full list from 0, while the label counts only the whole pages:
        // cover.jpg is entry 2 and page 1 of 2.
        EXPECT_EQ(window.GetCurrentIndex(), 2);
        EXPECT_EQ(DuiTest::TextOf(h, "txt_info"), "（1/2）");
        DuiTest::Click(h, "ProCut_Nextview");
        WaitShown(window);
        // P2L.jpg at index 3 is stepped over, although its other half is not in the list.
        EXPECT_EQ(window.GetCurrentIndex(), 4);
        EXPECT_EQ(DuiTest::TextOf(h, "labFileName"), "back.jpg");
        // 0 and 3 lie just outside the pages 1 to 2, and the word holds no number; a refused entry
        // puts the current page number back.
        for (const char* bad : {"0", "3", "two"}) {
            TypeInto(h, "ProCut_Picid", bad);
            EXPECT_EQ(DuiTest::TextOf(h, "ProCut_Picid"), "2") << bad;
            EXPECT_EQ(window.GetCurrentIndex(), 4);
        }
        Answer("OkButton", true);
        SetBaselines(h, "10", "10", "10", "10");
        DuiTest::Click(h, "CutOutOfChoice");
        DuiTest::Click(h, "ProCutButtonOK");
        DuiTest::PumpUntil([&] { return DuiTest::FindWindowByClass("CProCutWindow") == nullptr; }, 6000);
    });
    EXPECT_EQ(code, 1);
    EXPECT_EQ(SizeOf(PathOf(files[2])), cv::Size(280, 380));
    EXPECT_EQ(SizeOf(PathOf(files[4])), cv::Size(280, 380));
    EXPECT_EQ(yp::testing::ReadFile(PathOf(files[0])), leftBefore);
    EXPECT_EQ(SizeOf(PathOf(files[3])), cv::Size(300, 400));
}

TEST_F(ProCutTest, ClearModeKeepsTheSizeAndEmptyFramesAsk) {
    const std::vector<int> files = {Picture("a.jpg", 300, 200), Picture("b.jpg", 300, 200), Picture("c.jpg", 300, 200)};
    ui_test::Language lang("zho");
    CProCutWindow window(files);
    const int code = Run(window, [&](HWND h) {
        Answer("OkButton", true);
        SetBaselines(h, "20", "20", "30", "30");
        EXPECT_EQ(window.GetCommonFrame(), MakeRect(30, 20, 270, 180));
        // Confirmed without CutOutOfChoice, so the area outside the frame is painted over and the
        // picture keeps its 300 x 200.
        DuiTest::Click(h, "ProCutButtonOK");
        DuiTest::PumpUntil([&] { return DuiTest::FindWindowByClass("CProCutWindow") == nullptr; }, 6000);
    });
    EXPECT_EQ(code, 1);
    // The second picture was never shown, so this also proves that the common frame reaches
    // unvisited pages.
    const cv::Mat out = cv::imread(PathOf(files[1]));
    ASSERT_EQ(out.size(), cv::Size(300, 200));
    // JPEG coding may shift a colour a little, so white is tested as above 245. Row 5, column 5
    // lies outside the frame; row 100, column 150 is its middle.
    EXPECT_GT(out.at<cv::Vec3b>(5, 5)[0], 245);  // white outside
    EXPECT_LT(out.at<cv::Vec3b>(100, 150)[2], 200);
}

TEST_F(ProCutTest, EmptyFramesAskUntilTickedAndFailuresAreNamed) {
    // Own frames right of two pictures leave nothing of them; the third
    // file is no picture.
    std::vector<int> files = {Picture("a.jpg", 300, 200), Picture("b.jpg", 300, 200), Picture("notes.jpg", 30, 20)};
    yp::testing::WriteFile(PathOf(files[2]), "notes, no picture");
    ui_test::Language lang("zho");
    CProCutWindow window(files);
    auto report = std::make_shared<std::string>();
    int questions = 0;
    const int code = Run(window, [&](HWND h) {
        Answer("OkButton", true);
        SetBaselines(h, "10", "10", "10", "10");
        DuiTest::Click(h, "CutOutOfChoice");
        for (int i = 0; i < 2; ++i) {
            const RECT view = window.GetView()->GetPos();
            // Starts 5 pixels beyond the right side of the view, so frame and picture have no area
            // in common.
            SetFrameOf(window, MakeRect(view.right + 5, view.top, view.right + 10, view.bottom));
            DuiTest::Click(h, "ProCut_Nextview");
            WaitShown(window);
        }
        DuiTest::WhenWindowOpens("MsgDialog", [&](HWND q) {
            ++questions;
            DuiTest::GetManager(q)->UpdateLayout();
            EXPECT_NE(DuiTest::TextOf(q, "MsgContent").find("a.jpg"), std::string::npos);
            // The tick must come before the button that closes the box. It carries this answer
            // over to b.jpg, whose frame is empty too, so the question count stays at 1.
            DuiTest::Click(q, "PromptCheckBox");
            DuiTest::Click(q, "CannelButton");
            // The report opens in the same window class as the question. Its handler is registered
            // only after the question was answered, so that it cannot catch the question instead.
            DuiTest::WhenWindowOpens("MsgDialog", [report](HWND r) {
                DuiTest::GetManager(r)->UpdateLayout();
                *report = DuiTest::TextOf(r, "MsgContent");
                DuiTest::Click(r, "OkButton");
            });
        });
        DuiTest::Click(h, "ProCutButtonOK");
        DuiTest::PumpUntil([&] { return DuiTest::FindWindowByClass("CProCutWindow") == nullptr; }, 6000);
    });
    EXPECT_EQ(code, 1);
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(SizeOf(PathOf(files[0])), cv::Size(300, 200));
    EXPECT_EQ(SizeOf(PathOf(files[1])), cv::Size(300, 200));
    EXPECT_EQ(yp::testing::ReadFile(PathOf(files[2])), "notes, no picture");
    EXPECT_EQ(*report, "未能处理的文件（已保持原样）：1\nnotes.jpg");
}

TEST_F(ProCutTest, TipOnceEscapeAndTheImmediateTooltip) {
    const std::vector<int> files = {Picture("a.jpg", 300, 200)};
    const std::string before = yp::testing::ReadFile(PathOf(files[0]));
    ui_test::Language lang("zho");
    g_nShowProCutDetail = 1;
    int tips = 0;
    // The first round allows 3000 ms for the tip. The second waits 300 ms and must see none,
    // because the first showing has cleared the setting.
    for (int round = 0; round < 2; ++round) {
        DuiTest::WhenWindowOpens(
            "PopDialog",
            [&](HWND tip) {
                ++tips;
                DuiTest::GetManager(tip)->UpdateLayout();
                EXPECT_TRUE(DuiTest::IsShown(tip, "verBatcProCut"));
                EXPECT_FALSE(DuiTest::IsShown(tip, "verBatchEdgeClipping"));
                DuiTest::Click(tip, "btnOk");
            },
            round == 0 ? 3000 : 300);
        CProCutWindow window(files);
        const int code = Run(window, [&](HWND h) {
            DuiTest::Pump(150);
            EXPECT_TRUE(DuiTest::Find(h, "btnQ")->IsToolTipImmediate());
            Answer("OkButton");
            TypeInto(h, "Edit_left_up", "50");
            DuiTest::KeyPress(h, VK_ESCAPE);
        });
        EXPECT_EQ(code, 2);
    }
    EXPECT_EQ(tips, 1);
    // The default of 1 makes a missing entry fail the check, so the 0 must really have been
    // stored.
    EXPECT_EQ(g_ConctrlIni.ReadIniInt("SettingInfo", "ShowProCutDetail", 1), 0);
    EXPECT_EQ(yp::testing::ReadFile(PathOf(files[0])), before);
}

TEST_F(ProCutTest, RenderedInBothLanguages) {
    const std::vector<int> files = {Picture("page.jpg", 1240, 1754), Picture("P1L.jpg", 1240, 1754)};
    for (const char* language : {"zho", "eng"}) {
        ui_test::Language lang(language);
        CProCutWindow window(files);
        Run(window, [&](HWND h) {
            CPaintManagerUI& pm = *DuiTest::GetManager(h);
            ui_test::ExpectTextsFit(pm, language);
            if (std::string(language) != "zho") ui_test::ExpectNoChinese(pm, language);
            EXPECT_TRUE(DuiTest::RenderToPng(h, cut_test::ShotPath(std::string("BatchProCut_") + language + ".png")));
            DuiTest::Click(h, "closebtn");
        });
    }
}

}  // namespace
