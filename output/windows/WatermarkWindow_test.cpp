/*
 * Drives the batch watermark window and its settings dialog the way a user does, and checks the
 * helpers below them without a window. A window test adds pictures to the host, opens the window
 * through RunBatch or RunSettings and passes a callback that clicks, types and reads controls
 * while the window is up; the callback ends by closing the window or by waiting for the batch to
 * end. The windows keep their settings in the globals g_batchWatermarkParam and g_watermarkParam,
 * which the tests read and sometimes write to set up a case. Kind 0 is a picture watermark and
 * kind 1 a text one.
 */
#include "output/windows/WatermarkWindow.h"

#include "canvas/WatermarkPreview.h"
#include "core/FontsEnumerator.h"
#include "output/windows/ExportPickers.h"
#include "output/windows/OutputWindowTestSupport.h"
#include "output/windows/WatermarkSetWindow.h"

namespace {

using ui_test::Language;
namespace fs = std::filesystem;

TEST(WatermarkTemplates, AnglesSuffixesAndRelativeBoxes) {
    // Templates are numbered from 1, so template n is checked against angles[n - 1].
    const int angles[] = {45, 45, 0, 0, 45, 0};
    for (int n = 1; n <= 6; ++n) EXPECT_EQ(WatermarkTemplateAngle(n), angles[n - 1]) << n;
    EXPECT_EQ(WatermarkTemplateSuffix("zho"), "");
    EXPECT_EQ(WatermarkTemplateSuffix("zho_nan"), "_TW");
    EXPECT_EQ(WatermarkTemplateSuffix("eng"), "_EN");
    EXPECT_EQ(WatermarkTemplateSuffix("rus"), "_EN");
    // The box is divided by the picture size: 50 / 200 and 25 / 100 give the corner, 100 / 200 and
    // 50 / 100 the size.
    const RelativeWatermarkBox b = RelativeBoxOf(cv::Rect(50, 25, 100, 50), 200, 100);
    EXPECT_FLOAT_EQ(b.x, 0.25f);
    EXPECT_FLOAT_EQ(b.y, 0.25f);
    EXPECT_FLOAT_EQ(b.w, 0.5f);
    EXPECT_FLOAT_EQ(b.h, 0.5f);
    // A preview without a width has nothing to divide by; the box must come back with width 0, not
    // with an infinite one.
    const RelativeWatermarkBox none = RelativeBoxOf(cv::Rect(1, 1, 1, 1), 0, 10);
    EXPECT_EQ(none.w, 0.0f);
}

// The preview of the watermark windows shows the pixels the batch writes.
TEST(WatermarkPreview, SamePixelsAsTheBatchComposition) {
    // The background changes along both axes (x * 200 / 640 runs from 0 to 199), so a mark blended
    // in at a shifted place gives other pixels.
    cv::Mat picture(480, 640, CV_8UC3);
    for (int y = 0; y < picture.rows; ++y)
        for (int x = 0; x < picture.cols; ++x)
            picture.at<cv::Vec3b>(y, x) = cv::Vec3b(x * 200 / 640, y * 200 / 480, 90);
    cv::Mat mark(60, 120, CV_8UC3, cv::Scalar(30, 40, 220));
    // The light square lies left of the mark's middle, so a mirrored mark cannot pass for the
    // right one.
    cv::rectangle(mark, cv::Rect(10, 10, 40, 40), cv::Scalar(250, 250, 250), cv::FILLED);
    WatermarkFileRecord r;
    r.nKind = 0;
    // The same box is handed to the preview below as {200, 100, 120, 60}; the two have to be
    // changed together.
    r.rcX = 200, r.rcY = 100, r.rcWidth = 120, r.rcHeight = 60;
    r.fScale = 1;
    r.nTransparency = 35;
    for (int code : {9, 0, 4, 8}) {
        r.nPosition = code;
        const cv::Mat batch = ComposePictureWatermark(picture, mark, r);
        WatermarkParam param;
        param.nKind = 0;
        param.nPosition = code;
        param.nTransparency = 35;
        const cv::Mat preview = PreviewPictureWatermark(picture, mark, param, {200, 100, 120, 60}, nullptr);
        // The infinity norm is the largest difference of any channel, so one pixel that is off by
        // 1 already fails.
        EXPECT_EQ(cv::norm(batch, preview, cv::NORM_INF), 0) << "code " << code;
    }
    WatermarkFileRecord t;
    t.nKind = 1;
    t.text = "水印 Mark";
    t.fontFace = "SimHei";
    t.nFontSize = 48;
    t.crColor = 0x0000C0FF;
    t.nHAlign = 2;
    t.nVAlign = 2;
    t.nTransparency = 20;
    WatermarkParam p;
    p.nKind = 1;
    p.strText = t.text;
    p.strFontName = t.fontFace;
    p.nFontSize = 48;
    p.crColor = t.crColor;
    p.nHAlign = p.nVAlign = 2;
    p.nTransparency = 20;
    for (int size : {48, 0}) {  // 0: the automatic size, fitted to the page alike
        t.nFontSize = p.nFontSize = size;
        for (int angle : {0, 45}) {
            t.nAngle = p.nAngle = angle;
            const cv::Mat batch = ComposeTextWatermark(picture, t);
            const cv::Mat preview = PreviewTextWatermark(picture, p, 1);
            // The comparisons below need a picture; an empty result ends the test here.
            ASSERT_FALSE(batch.empty());
            // Without this check two compositions that both draw nothing would count as equal.
            EXPECT_GT(cv::norm(batch, picture, cv::NORM_L1), 1e4) << "the text is drawn";
            EXPECT_EQ(cv::norm(batch, preview, cv::NORM_INF), 0) << "angle " << angle << ", size " << size;
        }
    }
}

// Fixture of the window tests; the settings dialog tests derive from it to share the font list and
// the host.
class WatermarkWindowTest : public batch_test::BatchWindowTest {
protected:
    void SetUp() override {
        BatchWindowTest::SetUp();
        // The font list is a global that outlives a test, so it is filled only when it is still
        // empty.
        if (g_fontsEnumerator.GetFontCount() == 0) {
            g_fontsEnumerator.EnumerateFonts();
            g_fontsEnumerator.SortFontNames();
        }
    }
    // Opens the window, runs the callback against its handle and returns the code the window
    // closed with, which tells a complete batch from an incomplete one.
    UINT RunBatch(CWatermarkWindow& window, const std::function<void(HWND)>& drive) {
        return output_test::RunWindow(
            window, "UIWaterMarkDialog", [&] { return OpenBatchWindow(window, nullptr, "水印"); }, drive);
    }
    // Mean absolute difference of two pictures of one size.
    static double Difference(const cv::Mat& a, const cv::Mat& b) {
        // Pictures of different size or type count as far apart. The 1e9 fails an upper limit but
        // passes a lower one, so a test that expects a change has to assert the size first.
        if (a.size() != b.size() || a.type() != b.type()) return 1e9;
        cv::Mat d;
        cv::absdiff(a, b, d);
        // The mean is taken for each channel and then over the three, so differences of 3, 0 and 0
        // give 1. The pictures need three channels.
        const cv::Scalar m = cv::mean(d);
        return (m[0] + m[1] + m[2]) / 3;
    }
};

TEST_F(WatermarkWindowTest, TemplatesAndNavigation) {
    Language eng("eng");
    for (int i = 0; i < 3; ++i) AddPicture("p" + std::to_string(i) + ".jpg", batch_test::Page(160, 120));
    CWatermarkWindow window("WatermarkDialog.xml", &host);
    RunBatch(window, [&](HWND h) {
        // The window opens on the first checked picture with template 1 already applied, which the
        // next checks read from the global.
        EXPECT_EQ(DuiTest::TextOf(h, "txt_info"), "(1/3)");
        EXPECT_EQ(g_batchWatermarkParam.strText.str(), "SAMPLE") << "the shown text of the template";
        EXPECT_EQ(g_batchWatermarkParam.nAngle, 45);
        EXPECT_EQ(g_batchWatermarkParam.nTransparency, 90);
        EXPECT_EQ(g_batchWatermarkParam.strFontName.str(), HeiTiFace());
        auto* first = static_cast<COptionUI*>(DuiTest::Find(h, "Watermark1_1"));
        // Both images of the option must carry the language suffix; with only one replaced, the
        // text would change its language on selection.
        EXPECT_NE(std::string(first->GetNormalImage()).find("WatermarkNotSelect1_EN.png"), std::string::npos);
        EXPECT_NE(std::string(first->GetSelectedImage()).find("WatermarkSelect1_EN.png"), std::string::npos);
        output_test::RenderTo(h, "WatermarkDialog_eng");
        output_test::ExpectEnglishLook(h, "WatermarkDialog eng");
        g_batchWatermarkParam.nFontSize = 33;  // as a custom size would leave it
        struct Case {
            const char* control;
            const char* text;
            int angle;
        };
        // The digit after Watermark is the template, and the angles agree with the table of the
        // first test: 0 for 3, 45 for 5, 0 for 6.
        for (const Case& c : {Case{"Watermark3_1", "REFERENCE", 0}, Case{"Watermark5_2", "NO COPY", 45},
                              Case{"Watermark6_1", "DO NOT COPY", 0}}) {
            DuiTest::Click(h, c.control);
            EXPECT_EQ(g_batchWatermarkParam.strText.str(), c.text) << c.control;
            EXPECT_EQ(g_batchWatermarkParam.nAngle, c.angle) << c.control;
            EXPECT_EQ(g_batchWatermarkParam.nFontSize, 33) << "a template keeps the chosen size";
            // The preview has to be given the new watermark too; the global alone does not show
            // that it was.
            EXPECT_EQ(window.GetPreview()->GetWatermarkParam().strText.str(), c.text);
        }
        struct Move {
            const char* control;
            const char* typed;  // for the picture-number edit
            const char* info;
        };
        // The rows run in order and each starts where the one before ended. From picture 1 the
        // back button wraps to 3, and from 3 the forward button wraps to 1. Typed numbers are held
        // in range: 0 and -4 give 1, 9 gives 3.
        for (const Move& m : {Move{"Watermark_Preview", "", "(3/3)"}, Move{"Watermark_Nextview", "", "(1/3)"},
                              Move{"Watermark_Last", "", "(3/3)"}, Move{"Watermark_First", "", "(1/3)"},
                              Move{"Watermark_Picid", "0", "(1/3)"}, Move{"Watermark_Picid", "-4", "(1/3)"},
                              Move{"Watermark_Picid", "x", "(1/3)"}, Move{"Watermark_Picid", "9", "(3/3)"},
                              Move{"Watermark_Picid", "2", "(2/3)"}}) {
            // An empty typed text marks a button row. A typed number takes effect when the edit
            // loses the focus, so that notification is sent with it.
            if (*m.typed)
                output_test::SetField(h, m.control, m.typed, DUI_MSGTYPE_KILLFOCUS);
            else
                DuiTest::Click(h, m.control);
            EXPECT_EQ(DuiTest::TextOf(h, "txt_info"), m.info) << m.control << " " << m.typed;
        }
        EXPECT_EQ(DuiTest::TextOf(h, "Watermark_Picid"), "2");
        // The typed number counts from 1 and the file names from 0, so picture 2 is p1.jpg.
        EXPECT_EQ(window.GetPreview()->GetImageFile(), (dir / "p1.jpg").string());
        DuiTest::Click(h, "closebtn");
    });
}

TEST_F(WatermarkWindowTest, ABatchWritesWhatThePreviewShowsAndKeepsTheResolution) {
    for (const char* code : {"zho", "eng"}) {
        SCOPED_TRACE(code);
        Language language(code);
        // The host serves both languages; without clearing, the second round would find four
        // pictures and never show 2/2.
        host.checked.clear();
        host.jpeg.clear();
        // The two files get different resolutions, so one default value written to both would be
        // noticed.
        const std::string a = AddPicture(std::string("a_") + code + ".jpg", batch_test::Page(200, 150), 300);
        const std::string b = AddPicture(std::string("b_") + code + ".jpg", batch_test::Page(150, 200), 96);
        // The batch writes over the file itself, so the old pixels have to be read before it runs.
        const cv::Mat before = cv::imread(a);
        CWatermarkWindow window("WatermarkDialog.xml", &host);
        cv::Mat preview;
        std::string progress;
        const UINT result = RunBatch(window, [&](HWND h) {
            DuiTest::Click(h, "Watermark4_1");
            // The preview at scale 1.
            window.GetPreview()->SetScale(1.0f);
            window.GetPreview()->SetPendingCommand(7);
            window.GetPreview()->RefreshView();
            DuiTest::Render(h);
            // The clone is needed because a cv::Mat copy shares its pixels with the view image,
            // which the next click draws anew.
            preview = window.GetPreview()->ViewImage().clone();
            // The batch is captured at the window's own scale again.
            DuiTest::Click(h, "Watermark_First");
            if (std::string(code) == "zho") output_test::RenderTo(h, "WatermarkDialog_zho");
            DuiTest::Click(h, "WatermarkOK");
            // From the start click on, the controls that could close the window or change the
            // watermark stay disabled.
            EXPECT_FALSE(DuiTest::Find(h, "closebtn")->IsEnabled());
            EXPECT_FALSE(DuiTest::Find(h, "Watermark1_1")->IsEnabled());
            // A close while the group runs is refused.
            ::SendMessage(h, WM_CLOSE, 0, 0);
            EXPECT_TRUE(::IsWindow(h));
            DuiTest::PumpUntil(
                [&] {
                    // The text is kept at each poll because the window closes by itself after the
                    // last picture and its label is then gone.
                    progress = DuiTest::TextOf(h, "MProgress");
                    return progress == "2/2";
                },
                15000);
        });
        EXPECT_EQ(result, 1u);
        // This also catches a wait that ran out of time before both pictures were done.
        EXPECT_EQ(progress, "2/2");
        const cv::Mat after = cv::imread(a);
        // Has to come before the next check: Difference returns 1e9 for unequal sizes, which would
        // pass as a drawn watermark.
        ASSERT_EQ(after.size(), cv::Size(200, 150));
        EXPECT_GT(Difference(before, after), 1.0) << "the watermark was drawn";
        // The written file went through lossy JPEG compression, so a small mean difference is
        // allowed where the composition test demands none.
        EXPECT_LT(Difference(preview, after), 3.0) << "the preview at scale 1 is the written picture";
        int dpi = 0;
        ASSERT_TRUE(GetYelkJpegDpi(a, &dpi));
        EXPECT_EQ(dpi, 300);
        ASSERT_TRUE(GetYelkJpegDpi(b, &dpi));
        EXPECT_EQ(dpi, 96);
        // The window object outlives its window, so the records can still be read after the close.
        for (const WatermarkFileRecord& r : window.GetRecords()) EXPECT_EQ(r.nResult, kWatermarkWritten);
    }
}

TEST_F(WatermarkWindowTest, FailuresAreToldAndRefusalsStartNothing) {
    Language eng("eng");
    const std::string good = AddPicture("good.jpg", batch_test::Page(80, 60));
    const std::string broken = AddPicture("broken.jpg", batch_test::Page(80, 60));
    // Cut to 150 bytes, the file still exists and is still checked, but holds no picture that can
    // be decoded. The bytes are kept to prove later that the batch left them alone.
    const std::string bytes = yp::testing::ReadFile(broken).substr(0, 150);
    yp::testing::WriteFile(broken, bytes);
    CWatermarkWindow window("WatermarkDialog.xml", &host);
    std::vector<std::string> told;
    // Arms an answer for the next message box only. It has to be called before the action that
    // raises the box, once for each box expected.
    auto answer = [&] {
        DuiTest::WhenWindowOpens("MsgDialog", [&](HWND m) {
            told.push_back(DuiTest::TextOf(m, "MsgContent"));
            DuiTest::Click(m, "OkButton");
        });
    };
    const UINT result = RunBatch(window, [&](HWND h) {
        // The global is emptied directly, behind the controls, so that the start meets an empty
        // text.
        g_batchWatermarkParam.strText = "";
        answer();
        DuiTest::Click(h, "WatermarkOK");
        // Picture mode with a path that does not exist brings the second refusal.
        g_batchWatermarkParam.nKind = 0;
        g_batchWatermarkParam.strPicturePath = (dir / "missing.png").string();
        answer();
        DuiTest::Click(h, "WatermarkOK");
        EXPECT_FALSE(window.IsRunning());
        EXPECT_TRUE(DuiTest::Find(h, "WatermarkOK")->IsEnabled());
        // A template sets text mode and its own text again, which undoes both broken settings and
        // lets the third start go through.
        DuiTest::Click(h, "Watermark2_1");
        answer();
        DuiTest::Click(h, "WatermarkOK");
        // The third box comes when the group has ended, not during the click, so messages are
        // pumped until it was answered.
        DuiTest::PumpUntil([&] { return told.size() == 3; }, 15000);
    });
    EXPECT_EQ(result, kExportIncomplete);
    ASSERT_EQ(told.size(), 3u);
    EXPECT_EQ(told[0], kWatermarkTextEmpty);
    EXPECT_EQ(told[1], kWatermarkPictureUnreadable);
    // One of two pictures failed, so the heading carries the count 1 and the file name follows.
    EXPECT_NE(told[2].find("Files not watermarked: 1"), std::string::npos) << told[2];
    EXPECT_NE(told[2].find("broken.jpg"), std::string::npos);
    // Only the broken file is listed; the good one was written although the batch as a whole
    // closes as incomplete.
    EXPECT_EQ(window.GetNotWritten(), std::vector<std::string>{broken});
    EXPECT_EQ(yp::testing::ReadFile(broken), bytes) << "left as it was";
}

TEST_F(WatermarkWindowTest, TheCustomTemplateTakesTheSettingsOnlyOnOk) {
    Language zho("zho");
    AddPicture("a.jpg", batch_test::Page(300, 200));
    const std::string mark = (dir / "mark.jpg").string();
    cv::imwrite(mark, cv::Mat(40, 80, CV_8UC3, cv::Scalar(0, 0, 200)));
    CWatermarkWindow window("WatermarkDialog.xml", &host);
    RunBatch(window, [&](HWND h) {
        const WatermarkParam before = g_batchWatermarkParam;
        // The dialog opens from within the click on Watermark7_1, so what to do in it is set up
        // beforehand.
        DuiTest::WhenWindowOpens("UIWatermarkSetDialog", [&](HWND s) {
            output_test::SetField(s, "Edit_WatermarkText", "草稿", DUI_MSGTYPE_TEXTCHANGED);
            DuiTest::Click(s, "WatermarkCancelButton");
        });
        DuiTest::Click(h, "Watermark7_1");
        EXPECT_EQ(g_batchWatermarkParam.strText, before.strText) << "cancel leaves the watermark";
        EXPECT_EQ(window.GetTemplate(), 1);
        DuiTest::WhenWindowOpens("UIWatermarkSetDialog", [&](HWND s) {
            // Picture mode comes first, as the button that selects a picture is disabled in text
            // mode.
            DuiTest::Click(s, "Watermark_Pic2");
            // The list index is the position code itself: entry 8 is stored as nPosition 8, the
            // bottom right corner.
            DuiTest::Select(s, "Combo_Pic_AlignHor", 8);
            // The answer to the file dialog must be waiting before the click that opens it.
            DuiTest::AnswerNextDialog(std::vector<std::string>{mark});
            DuiTest::Click(s, "Watermark_SelectPic");
            DuiTest::Click(s, "WatermarkOKButton");
        });
        DuiTest::Click(h, "Watermark7_1");
        EXPECT_EQ(window.GetTemplate(), 7);
        EXPECT_EQ(g_batchWatermarkParam.nKind, 0);
        EXPECT_EQ(g_batchWatermarkParam.nPosition, 8);
        EXPECT_EQ(g_batchWatermarkParam.strPicturePath.str(), mark);
        const cv::Rect box = window.GetPreview()->m_rcWatermark;
        // An empty box would mean that no watermark was laid out, so its edges would say nothing.
        EXPECT_GT(box.width, 0);
        // Bottom right of the preview picture.
        EXPECT_NEAR(box.x + box.width, window.GetPreview()->GetViewImageWidth(), 2);
        EXPECT_NEAR(box.y + box.height, window.GetPreview()->GetViewImageHeight(), 2);
        const RelativeWatermarkBox rel = window.GetRelativeWatermarkBox();
        // Left edge and width are both fractions of the picture width, so a box at the right
        // border sums to 1 at whatever scale is shown.
        EXPECT_NEAR(rel.x + rel.w, 1.0f, 0.01f);
        DuiTest::Click(h, "closebtn");
    });
}

class WatermarkSetWindowTest : public WatermarkWindowTest {
protected:
    UINT RunSettings(CWatermarkSetWindow& window, const std::function<void(HWND)>& drive) {
        return output_test::RunWindow(
            window, "UIWatermarkSetDialog", [&] { return OpenBatchWindow(window, nullptr, "水印"); }, drive);
    }
    // A starting watermark that differs from what the dialog should show: picture mode and a
    // foreign font face, both to be replaced on opening. The alignments 2 and 1 and the position 3
    // differ, so lists filled from the wrong field are noticed.
    static WatermarkParam PictureParam() {
        WatermarkParam p;
        p.nKind = 0;
        p.strText = "样本";
        p.strFontName = "Some Face";
        p.nTransparency = 50;
        p.nAngle = 45;
        p.nHAlign = 2;
        p.nVAlign = 1;
        p.nPosition = 3;
        p.crColor = 0x00112233;
        return p;
    }
};

TEST_F(WatermarkSetWindowTest, OpensInTextModeWithTheHeiTiFaceAndClampsWhatIsTyped) {
    for (const char* code : {"zho", "eng"}) {
        SCOPED_TRACE(code);
        Language language(code);
        // The picture is large enough to be shown reduced, which the size cases below rely on.
        const std::string pic = AddPicture(std::string("s_") + code + ".jpg", batch_test::Page(1600, 1200));
        CWatermarkSetWindow window("WatermarkSetDialog.xml", &host);
        window.SetWatermarkParam(PictureParam());
        window.SetPreviewImagePath(pic);
        const UINT result = RunSettings(window, [&](HWND h) {
            EXPECT_EQ(g_watermarkParam.nKind, 1) << "always opens in text mode";
            EXPECT_EQ(g_watermarkParam.strFontName.str(), HeiTiFace());
            EXPECT_EQ(DuiTest::TextOf(h, "Combo_FontName"), HeiTiFace());
            EXPECT_EQ(g_watermarkParam.nAngle, 45);
            // Entry 1 of the format list stands for the angle 45 that was handed in.
            EXPECT_EQ(static_cast<CComboUI*>(DuiTest::Find(h, "Combo_Text_Format"))->GetCurSel(), 1);
            EXPECT_FALSE(DuiTest::Find(h, "Watermark_SelectPic")->IsEnabled());
            EXPECT_EQ(static_cast<CComboUI*>(DuiTest::Find(h, "Combo_Text_AlignHor"))->GetCurSel(), 2);
            EXPECT_EQ(static_cast<CComboUI*>(DuiTest::Find(h, "Combo_Text_AlignVer"))->GetCurSel(), 1);
            EXPECT_EQ(static_cast<CComboUI*>(DuiTest::Find(h, "Combo_Pic_AlignHor"))->GetCurSel(), 3);
            // The stored colour has red in its lowest byte and the control's colour has blue
            // there, so 0x00112233 turns into 332211 behind the opaque FF.
            EXPECT_EQ(DuiTest::Find(h, "Button_color")->GetBkColor(), 0xFF332211u);
            EXPECT_EQ(g_watermarkParam.nFontSize, 0) << "the suggestion leaves the size automatic";
            EXPECT_NE(DuiTest::TextOf(h, "Edit_FontSize"), "40");
            output_test::RenderTo(h, std::string("WatermarkSetDialog_") + code);
            if (std::string(code) == "eng") output_test::ExpectEnglishLook(h, "WatermarkSetDialog eng");
            auto* combo = static_cast<CComboUI*>(DuiTest::Find(h, "Combo_FontName"));
            // Windows lists faces for vertical writing with a leading @; they must not be offered.
            for (int i = 0; i < combo->GetCount(); ++i)
                EXPECT_EQ(std::string(combo->GetItemAt(i)->GetText()).find('@'), std::string::npos);

            const float scale = window.GetPreview()->GetScale();
            // The size cases divide by the scale, and at 1 the shown and the stored size would be
            // equal and prove nothing.
            ASSERT_GT(scale, 0.0f);
            ASSERT_LT(scale, 1.0f);
            struct Case {
                const char* edit;
                const char* typed;
                const char* shown;
                int transparency;  // -1: the size case
            };
            // A size is held between 1 and 300, so 0 becomes 1 and 500 becomes 300. A transparency
            // of 101 or -1 is not taken to the nearest limit but comes out as 50; these rows run
            // before 70 is typed.
            const Case cases[] = {
                {"Edit_FontSize", "0", "1", -1},     {"Edit_FontSize", "500", "300", -1},
                {"Edit_FontSize", "120", "120", -1}, {"Edit_Trans", "101", "50", 50},
                {"Edit_Trans", "-1", "50", 50},      {"Edit_Trans", "70", "70", 70},
            };
            for (const Case& c : cases) {
                output_test::SetField(h, c.edit, c.typed, DUI_MSGTYPE_KILLFOCUS);
                EXPECT_EQ(DuiTest::TextOf(h, c.edit), c.shown) << c.edit << " " << c.typed;
                if (c.transparency >= 0) {
                    EXPECT_EQ(g_watermarkParam.nTransparency, c.transparency) << c.typed;
                } else {
                    const int shown = std::atoi(c.shown);
                    // The edit shows the size as it looks in the reduced preview, while the size
                    // for the full picture is stored: 120 at scale 0.5 would be stored as 240. The
                    // cast cuts off the fraction.
                    EXPECT_EQ(g_watermarkParam.nFontSize, static_cast<int>(static_cast<float>(shown) / scale));
                }
            }
            // Forty steps up from 70 would pass the end of the range, so the value must stop at
            // 100.
            for (int i = 0; i < 40; ++i) DuiTest::Click(h, "Button_TransUP");
            EXPECT_EQ(g_watermarkParam.nTransparency, 100);
            EXPECT_EQ(DuiTest::TextOf(h, "Edit_Trans"), "100");
            // Each mode has its own transparency; switching loads that of the new mode, 50 here
            // against 100 in text mode.
            DuiTest::Click(h, "Watermark_Pic2");
            EXPECT_EQ(g_watermarkParam.nKind, 0);
            EXPECT_EQ(g_watermarkParam.nTransparency, 50) << "the picture slider's own value";
            EXPECT_TRUE(DuiTest::Find(h, "Watermark_SelectPic")->IsEnabled());
            DuiTest::Click(h, "Button_TransDOWN");
            EXPECT_EQ(g_watermarkParam.nTransparency, 50) << "no text-mode step in picture mode";
            DuiTest::Click(h, "Watermark_txt2");
            // Still 100, so the step down in picture mode did not reach the hidden text value
            // either.
            EXPECT_EQ(g_watermarkParam.nTransparency, 100);
            DuiTest::AnswerNextColorDialog(0x00336699);
            DuiTest::Click(h, "Button_color");
            EXPECT_EQ(g_watermarkParam.crColor, 0x00336699u);
            // Red and blue change places again: 0x00336699 is shown as 996633.
            EXPECT_EQ(DuiTest::Find(h, "Button_color")->GetBkColor(), 0xFF996633u);
            DuiTest::CancelNextDialog();
            DuiTest::Click(h, "Button_color");
            EXPECT_EQ(g_watermarkParam.crColor, 0x00336699u) << "cancel changes nothing";
            DuiTest::Click(h, "WatermarkOKButton");
        });
        EXPECT_EQ(result, 1u);
        // The global keeps the accepted watermark after the dialog is gone, for the caller to
        // read.
        EXPECT_EQ(g_watermarkParam.nKind, 1);
    }
}

TEST_F(WatermarkSetWindowTest, WithoutAPictureASizeIsStoredAsTyped) {
    Language zho("zho");
    CWatermarkSetWindow window("WatermarkSetDialog.xml", &host);
    WatermarkParam p = PictureParam();
    // No text and no preview picture leave nothing to fit a size to, so the edit keeps its 40.
    p.strText = "";
    window.SetWatermarkParam(p);
    const UINT result = RunSettings(window, [&](HWND h) {
        EXPECT_EQ(DuiTest::TextOf(h, "Edit_FontSize"), "40") << "no suggestion for an empty text";
        output_test::SetField(h, "Edit_FontSize", "64", DUI_MSGTYPE_KILLFOCUS);
        // Without a picture there is no scale to divide by, so 64 is stored unchanged.
        EXPECT_EQ(g_watermarkParam.nFontSize, 64);
        DuiTest::Click(h, "closebtn");
    });
    // Closing by the button gives 2, which keeps it apart from the 1 of the OK button.
    EXPECT_EQ(result, 2u);
    // 40 / 0.5 is 80; a scale of 0 means no picture and must return the size itself instead of
    // dividing.
    EXPECT_EQ(StoredFontSize(40, 0.5f), 80);
    EXPECT_EQ(StoredFontSize(40, 0.0f), 40);
}

TEST(WatermarkSkins, EveryTextIsTranslated) {
    // The texts are passed beside the skin file; a new message of these windows has to be added to
    // the list to be checked.
    output_test::ExpectTranslated(
        "WatermarkDialog.xml", {kWatermarkTextEmpty, kWatermarkPictureUnreadable, kNotWatermarkedHeading, "（%d/%d）",
                                "请先在右侧列表中选取目标文件！"});
    output_test::ExpectTranslated("WatermarkSetDialog.xml", {"选择图片文件", "jpg文件(*.jpg)"});
}

}  // namespace
