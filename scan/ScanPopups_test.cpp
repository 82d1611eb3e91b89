// The scan window's popups and its longer flows on the virtual camera: the
// scan-mode popup of each style, the focus gate of the focusing family, a
// synthesis pair and a recording.
#include "scan/ScanWindowTestSupport.h"

#include "core/JpegResolution.h"
#include "core/ui/BarcodeWnd.h"
#include "core/ui/MsgDialog.h"
#include "scan/FocusChange.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace scan_test {
namespace {

bool Ticked(HWND hwnd, LPCTSTR name) {
    CControlUI* c = DuiTest::Find(hwnd, name);
    auto* o = c ? static_cast<COptionUI*>(c->GetInterface("Option")) : nullptr;
    return o && o->IsSelected();
}

bool Enabled(HWND hwnd, LPCTSTR name) {
    CControlUI* c = DuiTest::Find(hwnd, name);
    return c && c->IsEnabled();
}

// Opens the scan-mode popup of the current style, runs check inside it and
// closes it by its close button; renders it in each language first.
class ScanModePopupTest : public ScanWindowTest {
protected:
    void RunPopup(const std::string& style, LPCTSTR button, const std::function<void(HWND)>& check) {
        for (const char* language : {"zho", "eng"}) {
            UseLanguage(language);
            g_ConctrlIni.WriteIniString("ScanStyle", "ScanStyle_Name", style);
            Open(false);
            DuiTest::Pump(50);
            bool ran = false;
            const bool last = std::string(language) == "eng";
            DuiTest::WhenWindowOpens("UISkinPickerDialog", [&, language](HWND popup) {
                const std::string variant = "scan_mode_" + style + "_" + language;
                EXPECT_TRUE(DuiTest::RenderToPng(popup, (ui_test::RenderFolder() / (variant + ".png")).string()));
                ui_test::ExpectTextsFit(*DuiTest::GetManager(popup), variant);
                if (last) {
                    ui_test::ExpectNoChinese(*DuiTest::GetManager(popup), variant);
                    check(popup);
                }
                ran = true;
                DuiTest::Click(popup, "closebtn");
            });
            // The synthesis style's button comes with a switch to it.
            if (style == "style_Synthesis") {
                ASSERT_TRUE(DuiTest::Click(hwnd_, "SinglePage"));
                ASSERT_TRUE(DuiTest::Click(hwnd_, "SynthesisPage"));
            }
            g_bSynthesisSecondSide = 1;
            ASSERT_TRUE(DuiTest::Click(hwnd_, button));
            EXPECT_TRUE(ran);
            EXPECT_EQ(g_bSynthesisSecondSide, 0);  // the next capture is a first side again
            CloseWindow();
        }
    }
};

TEST_F(ScanModePopupTest, SinglePageOptions) {
    g_bMultiTarget = 0;
    g_nPageFilling = 0;
    RunPopup("style_singlePage", "SinglePageSetting", [](HWND popup) {
        EXPECT_TRUE(DuiTest::IsShown(popup, "SinglePageSetLayout"));
        EXPECT_FALSE(DuiTest::IsShown(popup, "MulPageSetLayout"));
        EXPECT_TRUE(DuiTest::Click(popup, "SingleMultiTarget"));
        EXPECT_EQ(g_bMultiTarget, 1);
        EXPECT_TRUE(DuiTest::Click(popup, "SinglePageFilling"));
        EXPECT_EQ(g_nPageFilling, 1);
        EXPECT_TRUE(DuiTest::Click(popup, "SinglePageFilling"));
        EXPECT_EQ(g_nPageFilling, 0);
    });
    // With naming by barcode the multi-target box is refused.
    Open(false);
    DuiTest::Pump(50);
    ASSERT_TRUE(DuiTest::Click(hwnd_, "BtnBarcodeSelect"));
    ASSERT_TRUE(DuiTest::Click(hwnd_, "BtnBarcodeNameFile"));
    EXPECT_EQ(g_bMultiTarget, 0);
    bool ran = false;
    DuiTest::WhenWindowOpens("UISkinPickerDialog", [&](HWND popup) {
        EXPECT_FALSE(Ticked(popup, "SingleMultiTarget"));
        EXPECT_FALSE(Enabled(popup, "SingleMultiTarget"));
        ran = true;
        DuiTest::Click(popup, "closebtn");
    });
    ASSERT_TRUE(DuiTest::Click(hwnd_, "SinglePageSetting"));
    EXPECT_TRUE(ran);
}

TEST_F(ScanModePopupTest, BookOptionsAndTheFingerHint) {
    g_bNoCotPrompt = 1;
    RunPopup("style_mulPage", "MulPageSetting", [](HWND popup) {
        EXPECT_TRUE(DuiTest::IsShown(popup, "MulPageSetLayout"));
        EXPECT_TRUE(Ticked(popup, "MulPageBreak"));
        EXPECT_TRUE(Ticked(popup, "MulPageSmartCutPositive1"));
        // Split off: both orders disabled; on again keeps the order chosen.
        EXPECT_TRUE(DuiTest::Click(popup, "MulPageSmartCutReverse1"));
        EXPECT_EQ(g_bSmartCutPositive, 2);
        EXPECT_TRUE(DuiTest::Click(popup, "MulPageBreak"));
        EXPECT_EQ(g_bSmartCutPositive, 0);
        EXPECT_FALSE(Enabled(popup, "MulPageSmartCutPositive1"));
        EXPECT_TRUE(DuiTest::Click(popup, "MulPageBreak"));
        EXPECT_EQ(g_bSmartCutPositive, 2);
        // Bare fingers: the hint once, then never again after "don't show".
        std::string shown;
        DuiTest::WhenWindowOpens("MsgDialog", [&](HWND dialog) {
            for (CControlUI* c : ui_test::TextControls(*DuiTest::GetManager(dialog))) shown += c->GetText();
            DuiTest::Click(dialog, "PromptCheckBox");
            GetWindowObject(dialog)->Close(IDOK);
        });
        EXPECT_TRUE(DuiTest::Click(popup, "RemoveNoFinger"));
        EXPECT_EQ(g_nFingerRemoval, 3);
        EXPECT_NE(shown.find("无指套去手指提示"), std::string::npos) << shown;
        EXPECT_EQ(g_bNoCotPrompt, 0);
        EXPECT_TRUE(DuiTest::Click(popup, "RemoveFinger"));
        EXPECT_EQ(g_nFingerRemoval, 1);
        EXPECT_TRUE(DuiTest::Click(popup, "MulRemoveFinger"));
        EXPECT_EQ(g_nFingerRemoval, 0);
        EXPECT_FALSE(Enabled(popup, "RemoveFinger"));
    });
}

TEST_F(ScanModePopupTest, SynthesisPaperAndOrientation) {
    RunPopup("style_Synthesis", "SynthSetting", [](HWND popup) {
        EXPECT_TRUE(DuiTest::IsShown(popup, "SynthPageSetLayout"));
        EXPECT_TRUE(Ticked(popup, "PaperTypeA4"));
        // The rows sit one under the other, no gap between them.
        const RECT orientation = DuiTest::Find(popup, "SynOrienVer1")->GetPos();
        EXPECT_LE(DuiTest::Find(popup, "SynCredentialsRounded")->GetPos().top - orientation.bottom, 12);
        g_bSynthesisSecondSide = 1;
        EXPECT_TRUE(DuiTest::Click(popup, "PaperTypeA3"));
        EXPECT_EQ(g_nSynthesisPaper, 1);
        EXPECT_EQ(g_bSynthesisSecondSide, 0);
        EXPECT_FALSE(Ticked(popup, "PaperTypeA4"));
        EXPECT_TRUE(DuiTest::Click(popup, "SynOrienHor1"));
        EXPECT_EQ(g_nSynthesisOrientation, 1);
        EXPECT_TRUE(Ticked(popup, "SynOrienHor3"));
        EXPECT_FALSE(Ticked(popup, "SynOrienVer1"));
        // OK ends the dialog, keeping what was chosen.
        ASSERT_TRUE(DuiTest::Click(popup, "SynsetOKbtn"));
        DuiTest::Pump(50);
        EXPECT_FALSE(IsWindow(popup));
    });
    EXPECT_EQ(g_nSynthesisPaper, 1);  // kept after the popup closed
}

// Barcode scanning opens the result window over the preview, which lists
// the page's code and goes with the mode or its own close button.
TEST_F(ScanWindowTest, BarcodeScanningShowsItsWindow) {
    Open();
    PreviewCameraControl* cam = window_->GetCameraControl();
    ASSERT_TRUE(DuiTest::Click(hwnd_, "BtnBarcodeSelect"));
    ASSERT_TRUE(DuiTest::Click(hwnd_, "BtnBarcode"));
    EXPECT_TRUE(Ticked(hwnd_, "BtnBarcodeSelectScan"));
    CBarcodeWnd* barcodes = cam->GetBarcodeWindow();
    ASSERT_NE(barcodes, nullptr);
    HWND h = barcodes->GetHWND();
    ASSERT_TRUE(IsWindowVisible(h));
    RECT preview, own;
    GetWindowRect(cam->GetPopupWindow(), &preview);
    GetWindowRect(h, &own);
    EXPECT_EQ(own.bottom, preview.bottom);
    EXPECT_NEAR((own.left + own.right) / 2, (preview.left + preview.right) / 2, 1);
    ASSERT_TRUE(VCAM_SetBarcodeText("YP-0042"));
    ASSERT_TRUE(DuiTest::PumpUntil(
        [&] {
            const auto& codes = barcodes->GetBarcodes();
            return std::find(codes.begin(), codes.end(), "YP-0042") != codes.end();
        },
        8000));
    EXPECT_TRUE(DuiTest::RenderToPng(h, (ui_test::RenderFolder() / "scan_barcode_window_eng.png").string()));
    // Unticked: the mode ends and its window goes.
    ASSERT_TRUE(DuiTest::Click(hwnd_, "BtnBarcodeSelectScan"));
    EXPECT_EQ(cam->GetBarcodeWindow(), nullptr);
    EXPECT_FALSE(IsWindow(h));
    // Its own close button: the window is forgotten, a newer one stays.
    ASSERT_TRUE(DuiTest::Click(hwnd_, "BtnBarcodeSelect"));
    ASSERT_TRUE(DuiTest::Click(hwnd_, "BtnBarcode"));
    ASSERT_NE(cam->GetBarcodeWindow(), nullptr);
    h = cam->GetBarcodeWindow()->GetHWND();
    cam->OpenBarcodeWindow();  // replaces it: the old one's message changes nothing
    HWND newer = cam->GetBarcodeWindow()->GetHWND();
    DuiTest::Pump(50);
    EXPECT_FALSE(IsWindow(h));
    ASSERT_NE(cam->GetBarcodeWindow(), nullptr);
    ASSERT_TRUE(DuiTest::Click(newer, "closebtn"));
    EXPECT_TRUE(DuiTest::PumpUntil([&] { return cam->GetBarcodeWindow() == nullptr; }));
    EXPECT_TRUE(CloseByButton());
}

// The recording aspect through its chooser, twice: one chooser at a time,
// the choice switches the button and the size.
TEST_F(ScanWindowTest, AspectChooserTwice) {
    Open();
    const struct {
        LPCTSTR button;
        LPCTSTR choice;
        int width;
    } turns[] = {{"16to9", "4to3", 1600}, {"4to3", "16to9", 1920}};
    for (const auto& t : turns) {
        ASSERT_TRUE(DuiTest::Click(hwnd_, t.button)) << t.button;
        HWND chooser = window_->GetAspectPopup();
        ASSERT_TRUE(chooser && IsWindow(chooser));
        // A second click while it is open opens no other.
        ASSERT_TRUE(DuiTest::Click(hwnd_, t.button));
        EXPECT_EQ(window_->GetAspectPopup(), chooser);
        ASSERT_TRUE(DuiTest::Click(chooser, t.choice));
        ASSERT_TRUE(DuiTest::PumpUntil([&] { return window_->GetAspectPopup() == nullptr; }));
        EXPECT_FALSE(IsWindow(chooser));
        EXPECT_EQ(g_nVideoFrameWidth, t.width);
        EXPECT_TRUE(DuiTest::IsShown(hwnd_, t.choice));
        EXPECT_FALSE(DuiTest::IsShown(hwnd_, t.button));
    }
    // Open when the window closes: it goes with it.
    ASSERT_TRUE(DuiTest::Click(hwnd_, "16to9"));
    HWND chooser = window_->GetAspectPopup();
    EXPECT_TRUE(CloseByButton());
    EXPECT_FALSE(IsWindow(chooser));
}

// A camera of the focusing family takes no picture while it focuses.
TEST_F(ScanWindowTest, FocusingCameraRefusesCaptures) {
    VCAM_SetFirmwareText("\"FXQ2.1\"");
    VCAM_SetFocusState(2, 0, 0);
    Open();
    ASSERT_TRUE(DuiTest::PumpUntil([&] { return window_->GetFocusPopup() != nullptr; }, 3000));
    for (const char* language : {"eng"}) {
        HWND focus = window_->GetFocusPopup()->GetHWND();
        const std::string variant = std::string("scan_focus_") + language;
        EXPECT_TRUE(DuiTest::RenderToPng(focus, (ui_test::RenderFolder() / (variant + ".png")).string()));
        ui_test::ExpectTextsFit(*DuiTest::GetManager(focus), variant);
        ui_test::ExpectNoChinese(*DuiTest::GetManager(focus), variant);
    }
    ASSERT_TRUE(DuiTest::Click(hwnd_, "GetPhoto"));
    VCAM_PressScanKey();
    // The key's trigger reaches the window later: wait for its refusal.
    EXPECT_TRUE(DuiTest::PumpUntil(
        [] {
            const std::string log = yp::testing::ReadFile(g_LogWriter.FilePath());
            return log.find("OnCaptureTrigger") != std::string::npos &&
                   log.find("Device Is Focusing", log.find("OnCaptureTrigger")) != std::string::npos;
        },
        10000))
        << LogTail();
    EXPECT_TRUE(window_->GetScanItems().empty());
    // Settled: the cover goes with the next poll and captures work.
    VCAM_SetFocusState(2, 0, 1);
    ASSERT_TRUE(DuiTest::PumpUntil([&] { return window_->GetFocusPopup() == nullptr; }, 3000));
    ASSERT_TRUE(Capture());
    ASSERT_TRUE(WaitIdle(1));
    EXPECT_TRUE(CloseByButton());
}

// Two sides of a synthesis sheet end as one page; the second side's files go.
TEST_F(ScanWindowTest, SynthesisPairBecomesOnePage) {
    Open();
    ASSERT_TRUE(DuiTest::Click(hwnd_, "SynthesisPage"));
    ASSERT_EQ(g_nScanStyle, 4);
    ASSERT_TRUE(Capture());
    ASSERT_TRUE(WaitIdle(1));
    EXPECT_EQ(g_bSynthesisSecondSide, 1);
    ASSERT_TRUE(Capture());
    ASSERT_TRUE(DuiTest::PumpUntil([&] { return owner_.m_nHandledCount == 2; }, 20000)) << LogTail();
    DuiTest::Pump(100);
    ASSERT_EQ(window_->GetScanItems().size(), 1u);
    EXPECT_EQ(window_->GetPreviewList()->GetItemCount(), 1);
    EXPECT_EQ(g_bSynthesisSecondSide, 0);
    const ImageUnitCells page = window_->GetScanItems()[0];
    EXPECT_EQ(page.bFrontSide, 1);
    ImageFileInfo info;
    ASSERT_EQ(GetImageInfo(&info, page.strFilePath, 1), 1);
    // An A4 sheet upright at the capture's resolution.
    EXPECT_NEAR(static_cast<double>(info.nHeight) / info.nWidth, 297.0 / 210.0, 0.01);
    std::size_t files = 0;
    for (const char* d : {"store", "sources", "base"})
        for (const auto& e : fs::directory_iterator(root_ / d)) files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 3u);  // the first side's three files only
    EXPECT_TRUE(window_->IsCaptureIdle());
    EXPECT_TRUE(CloseByButton());
}

// A short recording comes back as a video item; the busy close says so.
TEST_F(ScanWindowTest, RecordingIsHandedBack) {
    Open();
    ASSERT_TRUE(DuiTest::Click(hwnd_, "StartRecording"));
    ASSERT_TRUE(window_->GetCameraControl()->IsRecording());
    ASSERT_TRUE(DuiTest::PumpUntil([&] { return DuiTest::TextOf(hwnd_, "labRecordingTime") != "00:00:00"; }, 5000));
    std::string shown;
    DuiTest::WhenWindowOpens("MsgDialog", [&](HWND dialog) {
        for (CControlUI* c : ui_test::TextControls(*DuiTest::GetManager(dialog))) shown += c->GetText();
        GetWindowObject(dialog)->Close(IDOK);
    });
    DuiTest::Click(hwnd_, "closebtn");
    EXPECT_NE(shown.find("录像中"), std::string::npos) << shown;
    EXPECT_TRUE(DuiTest::RenderToPng(hwnd_, (ui_test::RenderFolder() / "scan_window_recording_eng.png").string()));
    ASSERT_TRUE(DuiTest::PumpUntil(
        [&] { return DuiTest::IsShown(hwnd_, "StopRecording") && Enabled(hwnd_, "StopRecording"); }, 5000));
    DuiTest::Pump(1000);
    ASSERT_TRUE(DuiTest::Click(hwnd_, "StopRecording"));
    ASSERT_TRUE(WaitIdle(1)) << LogTail();
    const ImageUnitCells video = window_->GetScanItems()[0];
    EXPECT_EQ(video.nMediaKind, 1);
    EXPECT_GT(fs::file_size(video.strFilePath), 0u);
    ASSERT_TRUE(WaitLive());  // the camera is opened again for pictures
    EXPECT_TRUE(CloseByButton());
}

}  // namespace
}  // namespace scan_test
