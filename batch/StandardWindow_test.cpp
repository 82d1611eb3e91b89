/*
 * Drives the page standardisation window by control name, then compares its getters, control texts
 * and the picture files with the expected results. Pictures go into the host before the window is
 * built, and Run hands the window's handle to a callback that plays the user. The first test only
 * changes settings and leaves by the close button. The other two start the run and let the window
 * end by itself, so files and records are checked after Run returns.
 */
#include "batch/StandardWindow.h"

#include "batch/BatchWindowTestSupport.h"
#include "canvas/ImageControlEx2.h"
#include "core/PublicData.h"

namespace {

using batch_test::BatchWindowTest;
using ui_test::Language;

class StandardWindowTest : public BatchWindowTest {
protected:
    // The limits list is global and outlives a test, so it is emptied here, which also covers a
    // test that stopped early.
    void TearDown() override {
        g_vecDeviceUILimits.clear();
        BatchWindowTest::TearDown();
    }
};

// Plays a user who types into an edit and moves on. A missing edit ends only this helper: the
// ASSERT returns from here and the calling test continues.
void TypeAndLeave(HWND h, const char* name, const std::string& text) {
    CControlUI* edit = DuiTest::Find(h, name);
    ASSERT_NE(edit, nullptr);
    edit->SetText(text.c_str());
    // The callers read the corrected text right after this call, so the focus notice has to be
    // handled before it returns.
    DuiTest::GetManager(h)->SendNotify(edit, DUI_MSGTYPE_KILLFOCUS);
}

TEST_F(StandardWindowTest, PaperSettingsAndNavigation) {
    Language zho("zho");
    for (int i = 0; i < 3; ++i) AddPicture("p" + std::to_string(i) + ".jpg", batch_test::Page(120, 160));
    CStandardWindow window("StandardDialog.xml", &host);
    Run(window, [&](HWND h) {
        EXPECT_EQ(DuiTest::TextOf(h, "PaperSize"), "210mm×297mm");
        EXPECT_FALSE(DuiTest::Find(h, "StandardOKButton")->IsEnabled());
        EXPECT_EQ(window.GetDpi(), 300);
        EXPECT_NE(window.GetPreview()->GetImageFile(), "");
        // The page shows the picture for every fit, none included; the
        // disabled start says why.
        for (int fit : {-1, 1, 2, 3, 0}) {
            // -1 leaves the combo untouched, to see the window as it opens.
            if (fit >= 0) {
                DuiTest::Select(h, "Combo_Mate", fit);
                DuiTest::Pump(20);  // the drop list closes
            }
            // The untouched window is held to the expectations of fit 0. The loop also ends on 0,
            // so the hint is still up for the text check after it.
            fit = std::max(fit, 0);
            DuiTest::Render(h);
            cv::Mat grey;
            cv::cvtColor(window.GetPreview()->ViewImage(), grey, cv::COLOR_BGR2GRAY);
            double darkest = 255;
            // An empty white page would give 255 here.
            cv::minMaxLoc(grey, &darkest);
            EXPECT_LT(darkest, 100) << "fit " << fit << ": the picture's dark corner is on the page";
            EXPECT_EQ(DuiTest::IsShown(h, "Status"), fit == 0) << fit;
            EXPECT_EQ(DuiTest::Find(h, "StandardOKButton")->IsEnabled(), fit != 0) << fit;
        }
        EXPECT_EQ(DuiTest::TextOf(h, "Status"), kChooseFitText);
        Render(h, "StandardDialog_zho");

        DuiTest::Select(h, "Combo_PageStyle", 1);
        EXPECT_EQ(DuiTest::TextOf(h, "PaperSize"), "297mm×210mm");
        // Fractions are dropped: 297 mm at 300 dpi is 297 / 25.4 * 300 = 3507.9, giving 3507, and
        // 210 mm is 2480.3, giving 2480.
        EXPECT_EQ(PaperPixels(window.GetPaperSize().cx, 300), 3507);
        EXPECT_EQ(PaperPixels(window.GetPaperSize().cy, 300), 2480);

        // Navigation wraps; typed numbers clamp and are written back.
        DuiTest::Click(h, "Format_Preview");
        EXPECT_EQ(DuiTest::TextOf(h, "txt_info"), "（3/3）");
        DuiTest::Click(h, "Format_Nextview");
        EXPECT_EQ(DuiTest::TextOf(h, "Format_Picid"), "1");
        for (const auto& [typed, shown] :
             {std::pair<const char*, const char*>{"0", "1"}, {"-3", "1"}, {"99", "3"}, {"2", "2"}}) {
            TypeAndLeave(h, "Format_Picid", typed);
            EXPECT_EQ(DuiTest::TextOf(h, "Format_Picid"), shown) << typed;
            EXPECT_EQ(DuiTest::TextOf(h, "txt_info"), std::string("（") + shown + "/3）") << typed;
        }

        // A custom size outside 1-500 mm goes back to the one before.
        DuiTest::Select(h, "Combo_Papertype", 8);
        // Index 8 comes after the eight standard sizes 0-7 and means custom: the size edits appear
        // and the orientation combo goes.
        EXPECT_TRUE(DuiTest::IsShown(h, "Edit_width"));
        EXPECT_FALSE(DuiTest::IsShown(h, "Combo_PageStyle"));
        TypeAndLeave(h, "Edit_width", "300");
        TypeAndLeave(h, "Edit_height", "200");
        EXPECT_EQ(DuiTest::TextOf(h, "PaperSize"), "300mm×200mm");
        TypeAndLeave(h, "Edit_width", "600");
        EXPECT_EQ(DuiTest::TextOf(h, "PaperSize"), "300mm×200mm");
        EXPECT_EQ(DuiTest::TextOf(h, "Edit_width"), "300");
        EXPECT_EQ(DuiTest::TextOf(h, "Edit_height"), "200");

        // Fit 0 keeps the start disabled; the colour dialog paints the button.
        DuiTest::Select(h, "Combo_Mate", 2);
        EXPECT_TRUE(DuiTest::Find(h, "StandardOKButton")->IsEnabled());
        DuiTest::Select(h, "Combo_Mate", 0);
        EXPECT_FALSE(DuiTest::Find(h, "StandardOKButton")->IsEnabled());
        // Dialog answers are set up before the click that opens the dialog.
        DuiTest::CancelNextDialog();
        DuiTest::Click(h, "Button_color");
        EXPECT_EQ(window.GetColor(), 0xFFFFFFu) << "a cancelled dialog changes nothing";
        DuiTest::AnswerNextColorDialog(0x00336699);
        DuiTest::Click(h, "Button_color");
        const auto shown = DuiTest::TakeDialogsShown();
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.back().color, 0x0000FFu) << "red preselected";
        EXPECT_EQ(window.GetColor(), 0x336699u);
        // The window keeps the colour as 0x00BBGGRR, the button takes 0xAARRGGBB. So 0x336699
        // (blue 33, green 66, red 99) becomes 0xFF996633.
        EXPECT_EQ(DuiTest::Find(h, "Button_color")->GetBkColor(), 0xFF996633u);
        DuiTest::Click(h, "closebtn");
    });
}

TEST_F(StandardWindowTest, TenFilesInThreeGroupsAndACloseRefusedMeanwhile) {
    Language eng("eng");
    for (int i = 0; i < 10; ++i) AddPicture("p" + std::to_string(i) + ".jpg", batch_test::Page(60, 80), 100);
    CStandardWindow window("StandardDialog.xml", &host);
    std::string failure;
    const UINT code = Run(window, [&](HWND h) {
        Render(h, "StandardDialog_eng");
        EXPECT_TRUE(DuiTest::IsShown(h, "Status")) << "why the start waits";
        ui_test::ExpectNoChinese(*DuiTest::GetManager(h), "StandardDialog eng");
        ui_test::ExpectTextsFit(*DuiTest::GetManager(h), "StandardDialog eng");
        DuiTest::Select(h, "Combo_DPI", 0);  // 96
        DuiTest::Select(h, "Combo_Mate", 1);
        // One file turns into something that is no picture before the start.
        yp::testing::WriteFile(host.checked[4].path, "gone bad");
        // Set before the start, so that the message naming the bad file is answered and its text
        // kept.
        AnswerMessage(&failure);
        DuiTest::Click(h, "StandardOKButton");
        EXPECT_FALSE(DuiTest::Find(h, "closebtn")->IsEnabled());
        ::SendMessage(h, WM_CLOSE, 2, 0);
        EXPECT_TRUE(IsWindow(h)) << "refused while groups run";
        EXPECT_EQ(window.GetGroupCount(), 3);
    });
    // The refused close carried 2, so 1 shows that the window ended through its own last group.
    EXPECT_EQ(code, 1u);
    // The unreadable file counts as done too, otherwise the window would wait for it.
    EXPECT_EQ(window.GetDone(), 10);
    EXPECT_NE(failure.find("p4.jpg"), std::string::npos);
    for (int i = 0; i < 10; ++i) {
        if (i == 4) continue;
        // A4 at 96 dpi: 210 / 25.4 * 96 = 793.7 and 297 / 25.4 * 96 = 1122.5, both cut to whole
        // pixels.
        EXPECT_EQ(cv::imread(host.checked[i].path).size(), cv::Size(793, 1122)) << i;
        ImageUnitCells cell;
        ASSERT_TRUE(CopyFileRecord(host.checked[i].index, &cell));
        EXPECT_EQ(cell.nWidth, 793);
    }
    int dpi = 0;
    ASSERT_TRUE(GetYelkJpegDpi(host.checked[0].path, &dpi));
    EXPECT_EQ(dpi, 96);
}

TEST_F(StandardWindowTest, HiddenResolutionKeepsEachFilesOwn) {
    Language zho("zho");
    // Makes the combo visible only for a model that does not exist, which hides it here. It has to
    // be in the list before the window is set up.
    g_vecDeviceUILimits.push_back({{"StandardDialog.xml"}, "Combo_DPI", {"NO-SUCH-MODEL"}, "visible", "true"});
    AddPicture("a.jpg", batch_test::Page(60, 80), 96);
    CStandardWindow window("StandardDialog.xml", &host);
    const UINT code = Run(window, [&](HWND h) {
        EXPECT_FALSE(DuiTest::IsShown(h, "Combo_DPI"));
        DuiTest::Select(h, "Combo_Mate", 3);
        DuiTest::Click(h, "StandardOKButton");
    });
    EXPECT_EQ(code, 1u);
    // 0 in a record means the file's own resolution. The picture was added with 96, hence the same
    // A4 pixel size as at a chosen 96 dpi.
    EXPECT_EQ(window.GetRecords().at(0).nDpi, 0);
    EXPECT_EQ(cv::imread(host.checked[0].path).size(), cv::Size(793, 1122));
}

}  // namespace
