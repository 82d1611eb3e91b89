// The image tools of the main window: the angle box, the intensity levels,
// the adjustment steps, the colour modes with their file rewrites, copy and
// save.
#include "main_window/MainWindowTestSupport.h"

#include "core/FileListAccess.h"
#include "core/Globals.h"
#include "core/JpegResolution.h"

#include "core/ui/CvvImage.h"

#include <QImage>
#include <QTimer>
#include <opencv2/imgproc.hpp>

namespace main_window_test {
namespace {

TEST(ToolRules, AngleBoxTakesOnlyMinus15To15) {
    struct Case {
        const char* text;
        bool ok;
        int angle;
    };
    for (const Case& c : {Case{"16", false, 0}, Case{"-15", true, -15}, Case{"15", true, 15}, Case{"-16", false, 0},
                          Case{"1a", false, 0}, Case{"--3", false, 0}, Case{"", false, 0}, Case{"-", false, 0},
                          Case{"7", true, 7}, Case{"-07", true, -7}, Case{"3-", false, 0}}) {
        int angle = 99;
        EXPECT_EQ(ParseRotateAngle(c.text, &angle), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(angle, c.angle) << c.text;
        }
    }
}

TEST(ToolRules, IntensityLevelsByColourMode) {
    // Option 4 on threshold, shading, seal, colour (kept).
    EXPECT_EQ(IntensityLevelFor(5, 4, 9), 4);
    EXPECT_EQ(IntensityLevelFor(2, 4, 9), -3);
    EXPECT_EQ(IntensityLevelFor(3, 4, 9), 3);
    EXPECT_EQ(IntensityLevelFor(1, 4, 9), 9);
    EXPECT_EQ(IntensityLevelFor(2, 5, 0), -4);
    struct Case {
        int mode, level;
        bool accepted;
    };
    for (const Case& c : {Case{5, 0, false}, Case{5, 1, true}, Case{5, 5, true}, Case{2, 0, true}, Case{2, -4, true},
                          Case{2, 1, false}, Case{3, 4, true}, Case{3, 5, false}, Case{1, 1, false}})
        EXPECT_EQ(IntensityAccepted(c.mode, c.level), c.accepted) << c.mode << " " << c.level;
    EXPECT_EQ(ColorModeProcessType("pic_throld"), 7);
    EXPECT_EQ(ColorModeProcessType("pic_Seal"), 5);
    EXPECT_EQ(ColorModeProcessType("pic_unchanged"), 12);
    EXPECT_EQ(ColorModeProcessType("pic_other"), 0);
}

struct ToolTest : MainWindowTest {
    std::string Page(const std::string& name, int w, int h, int dpi) {
        const std::string path = (pictures / name).string();
        cv::Mat page(h, w, CV_8UC3, cv::Scalar(230, 230, 230));
        cv::rectangle(page, cv::Rect(w / 4, h / 4, w / 2, h / 2), cv::Scalar(30, 60, 200), -1);
        cv::imwrite(path, page);
        SetYelkJpegDpi(path, dpi);
        return path;
    }
    static std::string Bytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    ImageUnitCells Record(int index) {
        ImageUnitCells r;
        CopyFileRecord(index, &r);
        return r;
    }
    bool Selected(LPCTSTR name) {
        auto* option = static_cast<COptionUI*>(C(name)->GetInterface("Option"));
        return option && option->IsSelected();
    }
    // Both of the view's pictures are what loading the file gives, each in
    // its own pixels, and the original knows the file's channel count (a
    // grey file is saved grey again).
    void ExpectViewShowsFile(MainWindow& w, const std::string& path) {
        CvvImage file;
        ASSERT_TRUE(file.Load(path, 1));
        ImageControlEx* view = w.GetImageView();
        for (CvvImage* held : {view->GetViewImage(), view->GetOriginalImage()}) {
            ASSERT_TRUE(held && held->GetImage());
            ASSERT_EQ(held->GetImage()->size(), file.GetImage()->size());
            ASSERT_EQ(held->GetImage()->type(), file.GetImage()->type());
            EXPECT_EQ(cv::norm(*held->GetImage(), *file.GetImage(), cv::NORM_INF), 0);
        }
        EXPECT_NE(view->GetViewImage()->GetImage()->data, view->GetOriginalImage()->GetImage()->data);
        EXPECT_EQ(view->GetOriginalImage()->GetChannels(), file.GetChannels());
    }
};

TEST_F(ToolTest, ThresholdConvertsOnceKeepsTheResolutionAndRestoreCopiesTheBase) {
    MainWindow& w = Open();
    const std::string page = Page("page.jpg", 320, 240, 300);
    Import({page});
    ASSERT_EQ(w.GetSelectedIndex(), 0);
    const ImageUnitCells imported = Record(0);
    ASSERT_FALSE(imported.strImportCopyPath.empty());
    const std::string original = Bytes(page);

    w.SetColorMode(1);
    w.ChangeColorMode("pic_throld");
    EXPECT_EQ(Record(0).nColorMode, 5);
    EXPECT_EQ(w.GetColorMode(), 5);
    EXPECT_TRUE(Selected("PicIntensity3"));
    const std::string converted = Bytes(page);
    EXPECT_NE(converted, original);
    int dpi = 0;
    ASSERT_TRUE(GetYelkJpegDpi(page, &dpi));
    EXPECT_EQ(dpi, 300);
    cv::Mat shown = cv::imread(page, cv::IMREAD_UNCHANGED);
    double lo = 0, hi = 0;
    cv::minMaxLoc(shown.reshape(1), &lo, &hi);
    EXPECT_LT(lo, 40);
    EXPECT_GT(hi, 215);
    ExpectViewShowsFile(w, page);
    EXPECT_EQ(w.GetImageView()->GetOriginalImage()->GetChannels(), shown.channels());
    // The second choice is skipped: the file is not written again.
    w.ChangeColorMode("pic_throld");
    EXPECT_EQ(Bytes(page), converted);
    // Back to the unconverted page: the base copied over the file.
    w.ChangeColorMode("pic_unchanged");
    EXPECT_EQ(Record(0).nColorMode, 0);
    EXPECT_EQ(Bytes(page), Bytes(imported.strImportCopyPath));
    EXPECT_FALSE(Selected("PicIntensity3"));
    ExpectViewShowsFile(w, page);
    EXPECT_EQ(w.GetImageView()->GetOriginalImage()->GetChannels(), 3);
}

TEST_F(ToolTest, TheConvertedPictureIsShownWhileTheDialogStillPauses) {
    MainWindow& w = Open();
    const std::string page = Page("page.jpg", 320, 240, 300);
    Import({page});
    ASSERT_EQ(w.GetSelectedIndex(), 0);
    const CvvImage* before = w.GetImageView()->GetViewImage();
    // Looked at from the dialog's loop: the view's pictures replaced while
    // the dialog is still open.
    bool shownWhileOpen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (g_bProcessDialogOpen && w.GetImageView()->GetViewImage() != before) shownWhileOpen = true;
    });
    poll.start(5);
    w.SetColorMode(1);
    w.ChangeColorMode("pic_gray");
    poll.stop();
    EXPECT_TRUE(shownWhileOpen);
    EXPECT_EQ(Record(0).nColorMode, 4);
    ExpectViewShowsFile(w, page);
    // And back to the unconverted page the same way.
    w.ChangeColorMode("pic_unchanged");
    EXPECT_EQ(Record(0).nColorMode, 0);
    ExpectViewShowsFile(w, page);
}

TEST_F(ToolTest, AFailingConversionKeepsFileAndMode) {
    MainWindow& w = Open();
    const std::string page = Page("page.jpg", 200, 150, 200);
    Import({page});
    const ImageUnitCells imported = Record(0);
    yp::testing::WriteFile(imported.strImportCopyPath, "not a picture");
    const std::string before = Bytes(page);
    auto text = AnswerMessage();
    w.SetColorMode(1);
    w.ChangeColorMode("pic_shading");
    ASSERT_TRUE(DuiTest::PumpUntil([&] { return !text->empty(); }, 10000));
    EXPECT_EQ(*text, kColorChangeFailedText);
    EXPECT_EQ(Bytes(page), before);
    EXPECT_EQ(Record(0).nColorMode, imported.nColorMode);
    EXPECT_EQ(w.GetColorMode(), 1);
    // No temporary file is left beside the picture.
    int files = 0;
    for (const auto& e : fs::directory_iterator(pictures)) files += e.is_regular_file();
    EXPECT_EQ(files, 1);
}

TEST_F(ToolTest, AdjustmentStepsShowTheirTextsAndStopAtTheLimits) {
    MainWindow& w = Open();
    Import({Page("page.jpg", 200, 150, 96)});
    ASSERT_TRUE(DuiTest::Click(H(), "t2_Parameter") ||
                (DuiTest::GetManager(H())->SendNotify(C("t2_Parameter"), DUI_MSGTYPE_CLICK), true));
    auto press = [&](LPCTSTR name, int times) {
        for (int i = 0; i < times; ++i) DuiTest::GetManager(H())->SendNotify(C(name), DUI_MSGTYPE_CLICK);
    };
    press("sliderContrastR", 2);
    press("sliderAcutanceL", 1);
    EXPECT_EQ(DuiTest::TextOf(H(), "sliderContrast"), "+2");
    EXPECT_EQ(DuiTest::TextOf(H(), "sliderAcutance"), "-1");
    EXPECT_EQ(DuiTest::TextOf(H(), "sliderBright"), "0");
    EXPECT_EQ(w.GetImageView()->m_bModified, 1);
    const cv::Mat expected = AdjustPicture(*w.GetImageView()->GetOriginalImage()->GetImage(), 0, 120, -40, 2);
    EXPECT_EQ(cv::norm(*w.GetImageView()->GetViewImage()->GetImage(), expected, cv::NORM_INF), 0);
    press("sliderBrightR", 7);
    EXPECT_EQ(w.GetBrightnessStep(), 5);
    // At the limit a further step applies nothing.
    w.GetImageView()->m_bModified = 0;
    press("sliderBrightR", 1);
    EXPECT_EQ(w.GetBrightnessStep(), 5);
    EXPECT_EQ(w.GetImageView()->m_bModified, 0);
}

TEST_F(ToolTest, AngleBoxRotatesOrRestoresItsText) {
    MainWindow& w = Open();
    Import({Page("page.jpg", 400, 300, 96)});
    DuiTest::GetManager(H())->SendNotify(C("t2_Rotate"), DUI_MSGTYPE_CLICK);
    CControlUI* box = C("edt_RotateUser");
    ASSERT_NE(box, nullptr);
    box->SetText("4");
    DuiTest::GetManager(H())->SendNotify(box, DUI_MSGTYPE_SETFOCUS);
    for (const char* bad : {"16", "1a", "--3", ""}) {
        box->SetText(bad);
        DuiTest::GetManager(H())->SendNotify(box, DUI_MSGTYPE_KILLFOCUS);
        EXPECT_EQ(std::string(box->GetText()), "4") << bad;
    }
    EXPECT_EQ(w.GetImageView()->GetViewImageSize(), CImageSize(400, 300));
    box->SetText("-15");
    DuiTest::GetManager(H())->SendNotify(box, DUI_MSGTYPE_KILLFOCUS);
    EXPECT_EQ(w.GetImageView()->GetViewImageSize(), RotatedSize(400, 300, -15));
    EXPECT_EQ(w.m_bKeysBlocked, 0);
}

TEST_F(ToolTest, CopyPutsTheWholePictureOnTheClipboardAndSaveKeepsTheResolution) {
    Open();
    const std::string page = Page("wide.jpg", 2000, 1000, 240);
    Import({page});
    DuiTest::GetManager(H())->SendNotify(C("tool_copy"), DUI_MSGTYPE_CLICK);
    const QImage copied = DuiTest::ClipboardImage();
    EXPECT_EQ(copied.width(), 2000);
    EXPECT_EQ(copied.height(), 1000);
    // A quarter turn saved keeps the file's resolution.
    DuiTest::GetManager(H())->SendNotify(C("t2_Rotate"), DUI_MSGTYPE_CLICK);
    DuiTest::GetManager(H())->SendNotify(C("RotateR90"), DUI_MSGTYPE_CLICK);
    DuiTest::GetManager(H())->SendNotify(C("RotateSaveBtn"), DUI_MSGTYPE_CLICK);
    const cv::Mat saved = cv::imread(page);
    EXPECT_EQ(saved.cols, 1000);
    EXPECT_EQ(saved.rows, 2000);
    int dpi = 0;
    ASSERT_TRUE(GetYelkJpegDpi(page, &dpi));
    EXPECT_EQ(dpi, 240);
    EXPECT_EQ(Record(0).nWidth, 1000);
}

TEST_F(ToolTest, EdgeLineOptionsChooseTheDeleteButtonAndThePointMove) {
    Open();
    auto option = [&](LPCTSTR name) { return static_cast<COptionUI*>(C(name)->GetInterface("Option")); };
    // Without a line the point move cannot be switched on.
    option("optMovePt")->Selected(true);
    DuiTest::Pump(10);
    EXPECT_FALSE(option("optMovePt")->IsSelected());
    struct Case {
        LPCTSTR line;
        bool deletable;
    };
    for (const Case& c : {Case{"optLineleft", false}, Case{"optLineTopLeft", true}, Case{"optLinemiddle", false},
                          Case{"optLineBottomright", true}}) {
        option(c.line)->Selected(true);
        DuiTest::Pump(10);
        EXPECT_EQ(C("DeleteLineBtn")->IsEnabled(), c.deletable) << c.line;
        EXPECT_TRUE(option("optMovePt")->IsSelected()) << c.line;
        EXPECT_TRUE(C("AucProcessSaveBtn")->IsEnabled()) << c.line;
    }
    // With a line chosen it cannot be switched off.
    option("optMovePt")->Selected(false);
    DuiTest::Pump(10);
    EXPECT_TRUE(option("optMovePt")->IsSelected());
    EXPECT_EQ(EdgeLineOfOption("optLineright"), 16);
    EXPECT_EQ(EdgeLineOfOption("optMovePt"), 0);
}

// Leaving the cut or frame tool takes its frame off the picture, whichever
// way it is left; a declined save runs the tool's own cancel and drops the
// brush's copy of the picture.
TEST_F(ToolTest, LeavingAFramingToolHidesItsFrameAndADeclinedSaveCancelsIt) {
    MainWindow& w = Open();
    Import({Page("page.jpg", 1200, 900, 96)});
    ImageControlEx* view = w.GetImageView();
    auto anyShown = [&] {
        for (CControlUI* c : MainWindowTestAccess::CropControls(w))
            if (c && c->IsVisible()) return true;
        return false;
    };
    auto drawFrame = [&](LPCTSTR tool) {
        DuiTest::GetManager(H())->SendNotify(C(tool), DUI_MSGTYPE_CLICK);
        DuiTest::Pump(150);
        DuiTest::Render(H());
        const RECT img = view->GetImageRect();
        const int x = img.left + (img.right - img.left) / 4, y = img.top + (img.bottom - img.top) / 4;
        EXPECT_TRUE(DuiTest::Drag(H(), {x, y}, {x + 200, y + 150})) << tool;
        EXPECT_TRUE(anyShown()) << tool;
    };
    struct Case {
        LPCTSTR tool, leave;
    };
    for (const Case& c : {Case{"t2_cut", "CutCancelBtn"}, Case{"t2_rect", "FrameSelectCancelBtn"},
                          Case{"t2_cut", "t2_Rotate"}, Case{"t2_rect", "t2_Parameter"}}) {
        SCOPED_TRACE(std::string(c.tool) + " " + c.leave);
        drawFrame(c.tool);
        auto question = AnswerMessage("CannelButton");
        DuiTest::GetManager(H())->SendNotify(C(c.leave), DUI_MSGTYPE_CLICK);
        DuiTest::Pump(50);
        EXPECT_FALSE(anyShown());
        EXPECT_EQ(view->m_bModified, 0);
    }

    // The brush's copy goes with a declined save.
    const fs::path temp = CPublicData::GetYelkTempPath();
    auto copies = [&] {
        int n = 0;
        for (const auto& e : fs::directory_iterator(temp)) n += e.path().filename().string().rfind("temp", 0) == 0;
        return n;
    };
    view->SetBrushMode(1);
    ASSERT_EQ(copies(), 1);
    view->m_bModified = 1;
    auto question = AnswerMessage("CannelButton");
    DuiTest::GetManager(H())->SendNotify(C("t2_Rotate"), DUI_MSGTYPE_CLICK);
    EXPECT_EQ(*question, "是否保存对当前文件的更改？");
    EXPECT_EQ(copies(), 0);
    EXPECT_EQ(view->m_bModified, 0);
}

TEST_F(ToolTest, ToolPanesRenderInEnglishAndChinese) {
    for (const char* lang : {"eng", "zho"}) {
        UseLanguage(lang);
        Open();
        const std::string page = Page(std::string("page-") + lang + ".jpg", 1200, 1600, 96);
        Import({page});
        for (LPCTSTR tool : {"t2_Rotate", "t2_Parameter", "t2_cut"}) {
            DuiTest::GetManager(H())->SendNotify(C(tool), DUI_MSGTYPE_CLICK);
            DuiTest::Pump(30);
            ASSERT_TRUE(DuiTest::RenderToPng(H(), ShotPath(std::string("main-tool-") + tool + "-" + lang + ".png")));
        }
        // On a 1366 x 768 screen the picture tools' Save still shows beside Cancel.
        DuiTest::GetManager(H())->SendNotify(C("t2_Parameter"), DUI_MSGTYPE_CLICK);
        ::MoveWindow(H(), 0, 0, 1366, 768, TRUE);
        DuiTest::Pump(30);
        DuiTest::GetManager(H())->UpdateLayout();
        const RECT pane = C("ToolPane_Parameter")->GetPos(), save = C("ParameterSaveBtn")->GetPos();
        EXPECT_LE(save.right, pane.right) << lang;
        EXPECT_GT(save.right - save.left, 0) << lang;
        CloseAndForget(page);
    }
}

}  // namespace
}  // namespace main_window_test
