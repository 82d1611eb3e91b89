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

// Checks the tools' rule functions with tables of cases, then drives a main window through its
// buttons as a user would. A window test typically writes a picture, imports it, sends click
// notifications and compares the results in the file's bytes, the list record and the view's two
// pictures. Answers to message boxes and file dialogs have to be queued before the click that
// opens them, because the click runs the dialog. The ToolTest fixture supplies the pictures and
// the comparisons.
TEST(ToolRules, AngleBoxTakesOnlyMinus15To15) {
    struct Case {
        const char* text;
        bool ok;
        int angle;
    };
    // 15 and 16 bracket the limit on both signs. A leading zero is accepted, while a lone, doubled
    // or trailing sign is refused.
    for (const Case& c : {Case{"16", false, 0}, Case{"-15", true, -15}, Case{"15", true, 15}, Case{"-16", false, 0},
                          Case{"1a", false, 0}, Case{"--3", false, 0}, Case{"", false, 0}, Case{"-", false, 0},
                          Case{"7", true, 7}, Case{"-07", true, -7}, Case{"3-", false, 0}}) {
        // 99 lies outside the accepted range, so a parser that reports success without writing the
        // angle is noticed.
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
    // The expected values fit 1 minus the option number here (4 gives -3, 5 gives -4) and the
    // option number minus 1 in mode 3 (4 gives 3).
    EXPECT_EQ(IntensityLevelFor(2, 4, 9), -3);
    EXPECT_EQ(IntensityLevelFor(3, 4, 9), 3);
    // Mode 1 has no levels of its own, so the third argument comes back unchanged.
    EXPECT_EQ(IntensityLevelFor(1, 4, 9), 9);
    EXPECT_EQ(IntensityLevelFor(2, 5, 0), -4);
    struct Case {
        int mode, level;
        bool accepted;
    };
    // The cases sit on the edges of the ranges: mode 5 refuses 0 and takes 1 and 5, mode 2 takes 0
    // down to -4, mode 3 takes 4 but not 5.
    for (const Case& c : {Case{5, 0, false}, Case{5, 1, true}, Case{5, 5, true}, Case{2, 0, true}, Case{2, -4, true},
                          Case{2, 1, false}, Case{3, 4, true}, Case{3, 5, false}, Case{1, 1, false}})
        EXPECT_EQ(IntensityAccepted(c.mode, c.level), c.accepted) << c.mode << " " << c.level;
    EXPECT_EQ(ColorModeProcessType("pic_throld"), 7);
    EXPECT_EQ(ColorModeProcessType("pic_Seal"), 5);
    EXPECT_EQ(ColorModeProcessType("pic_unchanged"), 12);
    // A name that is not a known colour mode gives 0.
    EXPECT_EQ(ColorModeProcessType("pic_other"), 0);
}

// Fixture for the window tests: it makes pictures in the test's picture folder and reads back what
// the window did to them.
struct ToolTest : MainWindowTest {
    std::string Page(const std::string& name, int w, int h, int dpi) {
        const std::string path = (pictures / name).string();
        cv::Mat page(h, w, CV_8UC3, cv::Scalar(230, 230, 230));
        // A filled red block of half the page's size in its middle: for 320 x 240 it covers 160 x
        // 120 from (80, 60).
        cv::rectangle(page, cv::Rect(w / 4, h / 4, w / 2, h / 2), cv::Scalar(30, 60, 200), -1);
        cv::imwrite(path, page);
        // Set after imwrite, which writes the whole file anew and would lose the resolution.
        SetYelkJpegDpi(path, dpi);
        return path;
    }
    // Compares files byte for byte, which is stricter than comparing pixels. A file that cannot be
    // opened gives an empty string.
    static std::string Bytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Returns a copy, so the record has to be fetched again after each change.
    ImageUnitCells Record(int index) {
        ImageUnitCells r;
        CopyFileRecord(index, &r);
        return r;
    }
    // The control itself must exist, since it is dereferenced; one that is not an option counts as
    // not selected.
    bool Selected(LPCTSTR name) {
        auto* option = static_cast<COptionUI*>(C(name)->GetInterface("Option"));
        return option && option->IsSelected();
    }
    // Both of the view's pictures are what loading the file gives, each in
    // its own pixels, and the original knows the file's channel count (a
    // grey file is saved grey again).
    void ExpectViewShowsFile(MainWindow& w, const std::string& path) {
        CvvImage file;
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(file.Load(path, 1));
        ImageControlEx* view = w.GetImageView();
        for (CvvImage* held : {view->GetViewImage(), view->GetOriginalImage()}) {
            ASSERT_TRUE(held && held->GetImage());
            // Size and type are asserted first because cv::norm needs two matrices of the same
            // shape.
            ASSERT_EQ(held->GetImage()->size(), file.GetImage()->size());
            ASSERT_EQ(held->GetImage()->type(), file.GetImage()->type());
            // The largest difference over all pixels and channels, so 0 means identical pictures.
            EXPECT_EQ(cv::norm(*held->GetImage(), *file.GetImage(), cv::NORM_INF), 0);
        }
        // Two separate pixel buffers: with a shared one an edit of the view would change the
        // original too.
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
    // Kept from before the first conversion to show that the file really gets rewritten.
    const std::string original = Bytes(page);

    w.SetColorMode(1);
    w.ChangeColorMode("pic_throld");
    // The choice must arrive in three places: the list record, the window's own mode and the
    // selected intensity option.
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
    // minMaxLoc takes a single channel, so reshape(1) lays the channels out side by side first.
    cv::minMaxLoc(shown.reshape(1), &lo, &hi);
    // The limits leave room for JPEG loss, which moves pure black and white a little.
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
    // Equal bytes show that the import copy was copied back and not encoded again.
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
    // Kept only to compare addresses; it must not be dereferenced once the view has replaced its
    // pictures.
    const CvvImage* before = w.GetImageView()->GetViewImage();
    // Looked at from the dialog's loop: the view's pictures replaced while
    // the dialog is still open.
    bool shownWhileOpen = false;
    QTimer poll;
    // The callback runs inside the dialog's own event loop, while ChangeColorMode below has not
    // yet returned.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (g_bProcessDialogOpen && w.GetImageView()->GetViewImage() != before) shownWhileOpen = true;
    });
    poll.start(5);
    w.SetColorMode(1);
    w.ChangeColorMode("pic_gray");
    // Stopped before the checks, so the callback no longer changes the flag it holds by reference.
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
    // The conversion reads the import copy, so making that copy unreadable forces the failure
    // while the page itself stays good.
    yp::testing::WriteFile(imported.strImportCopyPath, "not a picture");
    const std::string before = Bytes(page);
    auto text = AnswerMessage();
    w.SetColorMode(1);
    w.ChangeColorMode("pic_shading");
    // The message may come after ChangeColorMode has returned, hence the wait of up to ten
    // seconds.
    ASSERT_TRUE(DuiTest::PumpUntil([&] { return !text->empty(); }, 10000));
    EXPECT_EQ(*text, kColorChangeFailedText);
    EXPECT_EQ(Bytes(page), before);
    EXPECT_EQ(Record(0).nColorMode, imported.nColorMode);
    // Still the value set just before the failed change.
    EXPECT_EQ(w.GetColorMode(), 1);
    // No temporary file is left beside the picture.
    int files = 0;
    for (const auto& e : fs::directory_iterator(pictures)) files += e.is_regular_file();
    // The one file is the page itself.
    EXPECT_EQ(files, 1);
}

TEST_F(ToolTest, AdjustmentStepsShowTheirTextsAndStopAtTheLimits) {
    MainWindow& w = Open();
    Import({Page("page.jpg", 200, 150, 96)});
    // If the mouse click does not land, the click notification is sent directly; the comma
    // operator makes that branch count as true.
    ASSERT_TRUE(DuiTest::Click(H(), "t2_Parameter") ||
                (DuiTest::GetManager(H())->SendNotify(C("t2_Parameter"), DUI_MSGTYPE_CLICK), true));
    auto press = [&](LPCTSTR name, int times) {
        for (int i = 0; i < times; ++i) DuiTest::GetManager(H())->SendNotify(C(name), DUI_MSGTYPE_CLICK);
    };
    press("sliderContrastR", 2);
    press("sliderAcutanceL", 1);
    // Positive steps carry a plus sign, and an untouched slider shows a plain 0.
    EXPECT_EQ(DuiTest::TextOf(H(), "sliderContrast"), "+2");
    EXPECT_EQ(DuiTest::TextOf(H(), "sliderAcutance"), "-1");
    EXPECT_EQ(DuiTest::TextOf(H(), "sliderBright"), "0");
    EXPECT_EQ(w.GetImageView()->m_bModified, 1);
    // Calculated from the original in one pass, so the steps must not be applied on top of each
    // other's results.
    const cv::Mat expected = AdjustPicture(*w.GetImageView()->GetOriginalImage()->GetImage(), 0, 120, -40, 2);
    EXPECT_EQ(cv::norm(*w.GetImageView()->GetViewImage()->GetImage(), expected, cv::NORM_INF), 0);
    // Seven presses from 0 end at the limit of 5.
    press("sliderBrightR", 7);
    EXPECT_EQ(w.GetBrightnessStep(), 5);
    // At the limit a further step applies nothing.
    w.GetImageView()->m_bModified = 0;
    press("sliderBrightR", 1);
    EXPECT_EQ(w.GetBrightnessStep(), 5);
    EXPECT_EQ(w.GetImageView()->m_bModified, 0);
}

TEST_F(ToolTest, BrightnessPlusLightensThePageAndMinusDarkensIt) {
    MainWindow& w = Open();
    // Paper with lines of print, as the camera gives it.
    const std::string page = (pictures / "print.jpg").string();
    cv::Mat paper(300, 400, CV_8UC3, cv::Scalar(200, 205, 208));
    for (int y = 30; y < 270; y += 12) cv::line(paper, {40, y}, {360, y}, cv::Scalar(40, 40, 40), 3);
    cv::imwrite(page, paper);
    Import({page});
    DuiTest::GetManager(H())->SendNotify(C("t2_Parameter"), DUI_MSGTYPE_CLICK);
    ImageControlEx* view = w.GetImageView();
    // The mean of the first channel, blue in OpenCV's order, serves as the measure of brightness.
    const double original = cv::mean(*view->GetOriginalImage()->GetImage())[0];
    // Returns the shown picture's mean after the presses, so each call can be compared with the
    // original directly.
    auto press = [&](LPCTSTR name, int times) {
        for (int i = 0; i < times; ++i) DuiTest::GetManager(H())->SendNotify(C(name), DUI_MSGTYPE_CLICK);
        return cv::mean(*view->GetViewImage()->GetImage())[0];
    };
    EXPECT_GT(press("sliderBrightR", 3), original + 5);
    EXPECT_EQ(DuiTest::TextOf(H(), "sliderBright"), "+3");
    // Six presses down from +3 pass through 0 and end at -3.
    EXPECT_LT(press("sliderBrightL", 6), original - 5);
    EXPECT_EQ(DuiTest::TextOf(H(), "sliderBright"), "-3");
}

TEST_F(ToolTest, SaveAsWritesTheShownPageInTheChosenFormat) {
    Open();
    const std::string page = Page("page.jpg", 320, 240, 300);
    Import({page});
    // Taken before the turn, to prove later that saving a copy leaves the page untouched.
    const std::string before = Bytes(page);
    // A quarter turn not saved: the copy has it, the page keeps none.
    DuiTest::GetManager(H())->SendNotify(C("t2_Rotate"), DUI_MSGTYPE_CLICK);
    DuiTest::GetManager(H())->SendNotify(C("RotateR90"), DUI_MSGTYPE_CLICK);
    const fs::path out = MakeTempDir("saveas");
    struct Case {
        const char* typed;
        const char* written;
    };
    // A name typed without an extension is written as JPEG.
    for (const Case& c : {Case{"copy.png", "copy.png"}, Case{"copy.jpg", "copy.jpg"}, Case{"plain", "plain.jpg"}}) {
        // Queued anew in each round, since one answer serves one dialog.
        DuiTest::AnswerNextDialog(std::vector<std::string>{(out / c.typed).string()});
        DuiTest::GetManager(H())->SendNotify(C("tool_saveas"), DUI_MSGTYPE_CLICK);
        const cv::Mat copy = cv::imread((out / c.written).string());
        ASSERT_FALSE(copy.empty()) << c.typed;
        // The 320 x 240 page after a quarter turn is 240 wide and 320 high.
        EXPECT_EQ(copy.cols, 240) << c.typed;
        EXPECT_EQ(copy.rows, 320) << c.typed;
    }
    const std::vector<DuiDialogRequest> shown = DuiTest::TakeDialogsShown();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back().kind, DuiDialogRequest::SaveFile);
    EXPECT_EQ(Bytes(page), before);
    // A type that cannot be written is said so, and nothing is left.
    auto text = AnswerMessage();
    DuiTest::AnswerNextDialog(std::vector<std::string>{(out / "copy.xyz").string()});
    DuiTest::GetManager(H())->SendNotify(C("tool_saveas"), DUI_MSGTYPE_CLICK);
    ASSERT_TRUE(DuiTest::PumpUntil([&] { return !text->empty(); }, 5000));
    EXPECT_EQ(*text, kSaveFailedText);
    // A refused format must not leave an empty or partial file behind.
    EXPECT_FALSE(fs::exists(out / "copy.xyz"));
}

// Where a landscape page's dark corner mark is: 0 top left, 1 top right,
// 2 bottom left, 3 bottom right.
int MarkedQuarter(const cv::Mat& page) {
    int darkest = -1;
    // Above any possible mean, so the first quarter is always taken; on a tie the lower number
    // stays.
    double least = 1e9;
    for (int q = 0; q < 4; ++q) {
        // q % 2 picks the column and q / 2 the row: on a 240 x 320 page quarter 1 starts at (120,
        // 0) and is 120 x 160.
        const cv::Rect r((q % 2) * page.cols / 2, (q / 2) * page.rows / 2, page.cols / 2, page.rows / 2);
        // The blue channel separates the red mark (40) from the paper (215) clearly.
        const double m = cv::mean(page(r))[0];
        if (m < least) least = m, darkest = q;
    }
    return darkest;
}

TEST_F(ToolTest, ColourModesStartFromThePageAsLastSaved) {
    MainWindow& w = Open();
    const std::string page = (pictures / "marked.jpg").string();
    cv::Mat paper(240, 320, CV_8UC3, cv::Scalar(215, 222, 226));
    // The mark spans 8 to 152 across and 8 to 112 down, inside the top left quarter of 160 x 120.
    paper(cv::Rect(8, 8, 144, 104)).setTo(cv::Scalar(40, 50, 170));
    for (int y = 120; y < 220; y += 14) cv::line(paper, {20, y}, {300, y}, cv::Scalar(45, 45, 45), 2);
    cv::imwrite(page, paper);
    SetYelkJpegDpi(page, 300);
    Import({page});
    const ImageUnitCells imported = Record(0);
    // Rotate right and save: the file turns portrait, the mark to the top right.
    DuiTest::GetManager(H())->SendNotify(C("t2_Rotate"), DUI_MSGTYPE_CLICK);
    DuiTest::GetManager(H())->SendNotify(C("RotateR90"), DUI_MSGTYPE_CLICK);
    DuiTest::GetManager(H())->SendNotify(C("RotateSaveBtn"), DUI_MSGTYPE_CLICK);
    ASSERT_EQ(cv::imread(page).size(), cv::Size(240, 320));
    ASSERT_EQ(MarkedQuarter(cv::imread(page)), 1);
    // The tool bar's colour modes, chosen in their popup.
    auto chooseColourMode = [&](LPCTSTR option) {
        DuiTest::GetManager(H())->SendNotify(C("Toolbar_ColorMode"), DUI_MSGTYPE_CLICK);
        HWND popup = DuiTest::FindWindowByClass("UISkinFrame");
        ASSERT_NE(popup, nullptr);
        // The options need their positions before a click can be aimed at one.
        DuiTest::GetManager(popup)->UpdateLayout();
        ASSERT_TRUE(DuiTest::Click(popup, option)) << option;
        // Both conditions are needed: the popup has to be gone and the processing dialog closed
        // before the file is read.
        DuiTest::PumpUntil([&] { return !IsWindow(popup) && !g_bProcessDialogOpen; }, 10000);
        DuiTest::Pump(20);
    };
    // Each mode follows on the one before, so a conversion that started from the unturned import
    // copy would show in the size or the mark.
    for (LPCTSTR option : {"pic_throld", "pic_color", "pic_gray"}) {
        chooseColourMode(option);
        const cv::Mat shown = cv::imread(page);
        EXPECT_EQ(shown.size(), cv::Size(240, 320)) << option;
        // (Black and white draws the mark as its outline.)
        if (std::string(option) != "pic_throld") {
            EXPECT_EQ(MarkedQuarter(shown), 1) << option;
        }
        EXPECT_EQ(w.GetImageView()->GetViewImageSize(), CImageSize(240, 320)) << option;
    }
    // The last mode chosen in the loop, pic_gray, is recorded as 4.
    EXPECT_EQ(Record(0).nColorMode, 4);
    // The import copy stays the page as imported.
    EXPECT_EQ(cv::imread(imported.strImportCopyPath).size(), cv::Size(320, 240));
    // A second turn, saved while grey, is kept as well: back to colour it
    // is upside down from the import, in colour.
    DuiTest::GetManager(H())->SendNotify(C("t2_Rotate"), DUI_MSGTYPE_CLICK);
    DuiTest::GetManager(H())->SendNotify(C("RotateR90"), DUI_MSGTYPE_CLICK);
    DuiTest::GetManager(H())->SendNotify(C("RotateSaveBtn"), DUI_MSGTYPE_CLICK);
    chooseColourMode("pic_color");
    const cv::Mat coloured = cv::imread(page);
    // Two quarter turns make a half turn: the page is landscape again and the mark moves from top
    // left to bottom right.
    ASSERT_EQ(coloured.size(), cv::Size(320, 240));
    EXPECT_EQ(MarkedQuarter(coloured), 3);
    // After the half turn the mark spans 168 to 312 across and 128 to 232 down, so this rectangle
    // lies wholly inside it.
    const cv::Scalar mark = cv::mean(coloured(cv::Rect(190, 150, 100, 70)));
    // Red minus blue was 170 - 40 = 130 when drawn; a grey page would give about 0.
    EXPECT_GT(mark[2] - mark[0], 40) << "the mark is red again";
}

TEST_F(ToolTest, DiscardAllChangesBringsBackThePageAsImported) {
    // The previous run's captures, imported again from the storage folder,
    // and a picture from elsewhere.
    const fs::path storage = MakeTempDir("storage");
    // The same steps run for a picture in either folder, each round with its own window.
    for (const fs::path& folder : {storage, pictures}) {
        MainWindow& w = Open();
        const std::string page = (folder / "IMG_2026_12_16_09_10_11.jpg").string();
        cv::Mat paper(240, 320, CV_8UC3, cv::Scalar(205, 212, 216));
        paper(cv::Rect(8, 8, 144, 104)).setTo(cv::Scalar(40, 50, 170));
        cv::imwrite(page, paper);
        SetYelkJpegDpi(page, 300);
        // Read after the resolution is set, because that changes the file as well.
        const std::string original = Bytes(page);
        Import({page});
        // Brightness, save; a turn, save; another row and back in between.
        DuiTest::GetManager(H())->SendNotify(C("t2_Parameter"), DUI_MSGTYPE_CLICK);
        for (int i = 0; i < 4; ++i) DuiTest::GetManager(H())->SendNotify(C("sliderBrightL"), DUI_MSGTYPE_CLICK);
        DuiTest::GetManager(H())->SendNotify(C("ParameterSaveBtn"), DUI_MSGTYPE_CLICK);
        MainWindowTestAccess::Reselect(w);
        // The picture is loaded in the background after a row change, so the next tool has to wait
        // for it.
        DuiTest::PumpUntil([&] { return !w.GetImageView()->IsImagePending(); });
        DuiTest::GetManager(H())->SendNotify(C("t2_Rotate"), DUI_MSGTYPE_CLICK);
        DuiTest::GetManager(H())->SendNotify(C("RotateR90"), DUI_MSGTYPE_CLICK);
        DuiTest::GetManager(H())->SendNotify(C("RotateSaveBtn"), DUI_MSGTYPE_CLICK);
        ASSERT_EQ(cv::imread(page).size(), cv::Size(240, 320));
        auto question = AnswerMessage();
        DuiTest::GetManager(H())->SendNotify(C("ParameterReset"), DUI_MSGTYPE_CLICK);
        ASSERT_TRUE(DuiTest::PumpUntil([&] { return !question->empty(); }, 5000));
        // Compared inside EXPECT_TRUE so that a failure does not print two whole JPEG files.
        EXPECT_TRUE(Bytes(page) == original) << folder;
        EXPECT_EQ(Record(0).nColorMode, 0) << folder;
        ExpectViewShowsFile(w, page);
        // Ends the round before the loop opens the next window.
        CloseAndForget(page);
    }
}

TEST_F(ToolTest, AngleBoxRotatesOrRestoresItsText) {
    MainWindow& w = Open();
    Import({Page("page.jpg", 400, 300, 96)});
    DuiTest::GetManager(H())->SendNotify(C("t2_Rotate"), DUI_MSGTYPE_CLICK);
    CControlUI* box = C("edt_RotateUser");
    ASSERT_NE(box, nullptr);
    box->SetText("4");
    // The focus notification makes the box remember 4 as the text to return to.
    DuiTest::GetManager(H())->SendNotify(box, DUI_MSGTYPE_SETFOCUS);
    // Focus is not given again between the entries, so the remembered text has to survive several
    // refused ones.
    for (const char* bad : {"16", "1a", "--3", ""}) {
        box->SetText(bad);
        DuiTest::GetManager(H())->SendNotify(box, DUI_MSGTYPE_KILLFOCUS);
        EXPECT_EQ(std::string(box->GetText()), "4") << bad;
    }
    // None of the refused entries may have turned the picture.
    EXPECT_EQ(w.GetImageView()->GetViewImageSize(), CImageSize(400, 300));
    box->SetText("-15");
    DuiTest::GetManager(H())->SendNotify(box, DUI_MSGTYPE_KILLFOCUS);
    EXPECT_EQ(w.GetImageView()->GetViewImageSize(), RotatedSize(400, 300, -15));
    // Keys must be free again once the box has lost the focus.
    EXPECT_EQ(w.m_bKeysBlocked, 0);
}

TEST_F(ToolTest, CopyPutsTheWholePictureOnTheClipboardAndSaveKeepsTheResolution) {
    Open();
    // Larger than the view is likely to show at full size, so a copy of the scaled display would
    // have the wrong measurements.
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
    // The list record follows the turned file: its width goes from 2000 to 1000.
    EXPECT_EQ(Record(0).nWidth, 1000);
}

TEST_F(ToolTest, EdgeLineOptionsChooseTheDeleteButtonAndThePointMove) {
    Open();
    auto option = [&](LPCTSTR name) { return static_cast<COptionUI*>(C(name)->GetInterface("Option")); };
    // Without a line the point move cannot be switched on.
    option("optMovePt")->Selected(true);
    // Lets the window react to the selection and take it back.
    DuiTest::Pump(10);
    EXPECT_FALSE(option("optMovePt")->IsSelected());
    struct Case {
        LPCTSTR line;
        bool deletable;
    };
    // The two corner lines can be deleted; the left and the middle line cannot.
    for (const Case& c : {Case{"optLineleft", false}, Case{"optLineTopLeft", true}, Case{"optLinemiddle", false},
                          Case{"optLineBottomright", true}}) {
        option(c.line)->Selected(true);
        DuiTest::Pump(10);
        EXPECT_EQ(C("DeleteLineBtn")->IsEnabled(), c.deletable) << c.line;
        // Choosing a line also switches the point move on.
        EXPECT_TRUE(option("optMovePt")->IsSelected()) << c.line;
        EXPECT_TRUE(C("AucProcessSaveBtn")->IsEnabled()) << c.line;
    }
    // With a line chosen it cannot be switched off.
    option("optMovePt")->Selected(false);
    DuiTest::Pump(10);
    EXPECT_TRUE(option("optMovePt")->IsSelected());
    EXPECT_EQ(EdgeLineOfOption("optLineright"), 16);
    // An option that is not a line gives 0.
    EXPECT_EQ(EdgeLineOfOption("optMovePt"), 0);
}

// Leaving the cut or frame tool takes its frame off the picture, whichever
// way it is left; a declined save runs the tool's own cancel and drops the
// brush's copy of the picture.
TEST_F(ToolTest, LeavingAFramingToolHidesItsFrameAndADeclinedSaveCancelsIt) {
    MainWindow& w = Open();
    Import({Page("page.jpg", 1200, 900, 96)});
    ImageControlEx* view = w.GetImageView();
    // The crop controls may be null, so each is tested before it is asked.
    auto anyShown = [&] {
        for (CControlUI* c : MainWindowTestAccess::CropControls(w))
            if (c && c->IsVisible()) return true;
        return false;
    };
    auto drawFrame = [&](LPCTSTR tool) {
        DuiTest::GetManager(H())->SendNotify(C(tool), DUI_MSGTYPE_CLICK);
        // Longer than the 50 ms refit timer that LeaveTool starts, so the picture's rectangle has
        // settled before it is read.
        DuiTest::Pump(150);
        DuiTest::Render(H());
        const RECT img = view->GetImageRect();
        // A quarter of the way into the shown picture, so the drag starts inside it at any scale.
        const int x = img.left + (img.right - img.left) / 4, y = img.top + (img.bottom - img.top) / 4;
        EXPECT_TRUE(DuiTest::Drag(H(), {x, y}, {x + 200, y + 150})) << tool;
        EXPECT_TRUE(anyShown()) << tool;
    };
    struct Case {
        LPCTSTR tool, leave;
    };
    // The first two cases leave by the tool's own cancel button, the last two by choosing another
    // tool.
    for (const Case& c : {Case{"t2_cut", "CutCancelBtn"}, Case{"t2_rect", "FrameSelectCancelBtn"},
                          Case{"t2_cut", "t2_Rotate"}, Case{"t2_rect", "t2_Parameter"}}) {
        SCOPED_TRACE(std::string(c.tool) + " " + c.leave);
        drawFrame(c.tool);
        auto question = AnswerMessage("CannelButton");
        DuiTest::GetManager(H())->SendNotify(C(c.leave), DUI_MSGTYPE_CLICK);
        DuiTest::Pump(50);
        EXPECT_FALSE(anyShown());
        // A flag left set would bring the question up again on the next change of tool.
        EXPECT_EQ(view->m_bModified, 0);
    }

    // The brush's copy goes with a declined save.
    const fs::path temp = CPublicData::GetYelkTempPath();
    auto copies = [&] {
        int n = 0;
        // rfind with position 0 tests for the prefix only; the comparison adds 0 or 1.
        for (const auto& e : fs::directory_iterator(temp)) n += e.path().filename().string().rfind("temp", 0) == 0;
        return n;
    };
    view->SetBrushMode(1);
    // Expects exactly one copy, so the folder must hold no other file with this prefix.
    ASSERT_EQ(copies(), 1);
    // Set by hand, because no stroke is drawn that would mark the picture as changed.
    view->m_bModified = 1;
    auto question = AnswerMessage("CannelButton");
    DuiTest::GetManager(H())->SendNotify(C("t2_Rotate"), DUI_MSGTYPE_CLICK);
    EXPECT_EQ(*question, "是否保存对当前文件的更改？");
    // PromptSaveChanges deletes the copy at its end, after either answer.
    EXPECT_EQ(copies(), 0);
    EXPECT_EQ(view->m_bModified, 0);
}

TEST_F(ToolTest, ToolPanesRenderInEnglishAndChinese) {
    for (const char* lang : {"eng", "zho"}) {
        // Chosen before the window opens, so each round builds it in its own language.
        UseLanguage(lang);
        Open();
        const std::string page = Page(std::string("page-") + lang + ".jpg", 1200, 1600, 96);
        Import({page});
        for (LPCTSTR tool : {"t2_Rotate", "t2_Parameter", "t2_cut"}) {
            DuiTest::GetManager(H())->SendNotify(C(tool), DUI_MSGTYPE_CLICK);
            DuiTest::Pump(30);
            // Tool and language are both in the name, so the six pictures do not overwrite each
            // other.
            ASSERT_TRUE(DuiTest::RenderToPng(H(), ShotPath(std::string("main-tool-") + tool + "-" + lang + ".png")));
        }
        // On a 1366 x 768 screen the picture tools' Save still shows beside Cancel.
        DuiTest::GetManager(H())->SendNotify(C("t2_Parameter"), DUI_MSGTYPE_CLICK);
        ::MoveWindow(H(), 0, 0, 1366, 768, TRUE);
        DuiTest::Pump(30);
        // The positions read next must belong to the new window size.
        DuiTest::GetManager(H())->UpdateLayout();
        const RECT pane = C("ToolPane_Parameter")->GetPos(), save = C("ParameterSaveBtn")->GetPos();
        EXPECT_LE(save.right, pane.right) << lang;
        // A button squeezed to no width would pass the check above, so its width is tested too.
        EXPECT_GT(save.right - save.left, 0) << lang;
        CloseAndForget(page);
    }
}

}  // namespace
}  // namespace main_window_test
