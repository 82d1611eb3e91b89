// The scan window on the virtual camera with the real camera library and
// image-processing server, driven through its controls.
#include "scan/ScanWindowTestSupport.h"

#include "core/JpegResolution.h"
#include "core/ui/MsgDialog.h"
#include "scan/CaptureDeviceList.h"

#include "platform/win/WinMessages.h"
#include <regex>

#include <QImage>
#include <gtest/gtest.h>

namespace scan_test {
namespace {

int DpiOf(const std::string& path) {
    ImageFileInfo info;
    return GetImageInfo(&info, path, 1) == 1 ? info.nDpi : -1;
}

TEST_F(ScanWindowTest, CapturesByButtonAndKeyAndHandsThemBack) {
    Open();
    // Live: the preview window sits over the container and shows.
    PreviewCameraControl* cam = window_->GetCameraControl();
    ASSERT_NE(cam, nullptr);
    EXPECT_TRUE(IsWindowVisible(cam->GetPopupWindow()));
    EXPECT_EQ(window_->GetStartNumber(), 0);

    ASSERT_TRUE(Capture());
    ASSERT_TRUE(WaitIdle(1));
    // The key of the scanner, once the controls are back.
    ASSERT_TRUE(WaitLive());
    VCAM_PressScanKey();
    ASSERT_TRUE(WaitIdle(2));
    // A key press inside the lock-out after a capture is ignored.
    ASSERT_TRUE(Capture());
    VCAM_PressScanKey();
    ASSERT_TRUE(WaitIdle(3));
    DuiTest::Pump(300);
    EXPECT_EQ(window_->GetScanItems().size(), 3u);

    const auto items = window_->GetScanItems();
    for (const ImageUnitCells& item : items) {
        EXPECT_TRUE(fs::exists(item.strFilePath)) << item.strFilePath;
        EXPECT_EQ(fs::path(item.strFilePath).parent_path(), root_ / "store");
        EXPECT_TRUE(std::regex_match(fs::path(item.strFilePath).filename().string(),
                                     std::regex(R"(IMG_\d{4}(_\d\d){5}S(\(\d+\))?\.jpg)")))
            << item.strFilePath;
        EXPECT_GT(item.nWidth, 0);
        EXPECT_EQ(item.nScanStyle, 2);
    }
    EXPECT_EQ(window_->GetPreviewList()->GetItemCount(), 3);
    EXPECT_EQ(DuiTest::TextOf(hwnd_, "Label_count_scan"), "3");
    EXPECT_EQ(DuiTest::TextOf(hwnd_, "Label_count_handle"), "3");

    g_nCustomDpi = 300;
    EXPECT_TRUE(CloseByButton());
    EXPECT_TRUE(window_->IsCaptureIdle());
    EXPECT_EQ(owner_.closeDisabled, 1);
    EXPECT_EQ(g_nRescanIndex, 0);  // the new files go after the empty list
    for (const ImageUnitCells& item : window_->GetScanItems()) {
        EXPECT_EQ(item.nDpi, 300);
        EXPECT_EQ(DpiOf(item.strFilePath), 300) << item.strFilePath;
    }
    // The settings were stored at the close.
    EXPECT_EQ(g_ConctrlIni.ReadIniString("ScanStyle", "ScanStyle_Name", ""), "style_singlePage");
    EXPECT_EQ(g_ConctrlIni.ReadIniString("ScanModel", "ScanModel_Name", ""), "model_color");
}

TEST_F(ScanWindowTest, BusyCloseIsRefusedWithItsMessage) {
    Open();
    ASSERT_TRUE(Capture());
    std::string shown;
    DuiTest::WhenWindowOpens("MsgDialog", [&](HWND dialog) {
        for (CControlUI* c : ui_test::TextControls(*DuiTest::GetManager(dialog))) shown += c->GetText();
        GetWindowObject(dialog)->Close(IDOK);
    });
    // The picture is still being processed: the close is refused.
    DuiTest::Click(hwnd_, "closebtn");
    EXPECT_NE(shown.find("处理中，请稍后！"), std::string::npos) << shown;
    EXPECT_TRUE(::IsWindow(hwnd_));
    ASSERT_TRUE(WaitIdle(1));
    EXPECT_TRUE(CloseByButton());
}

// Each of the five styles has its picture straight above its name, and the
// single choices (colour mode, paper) look like single choices.
TEST_F(ScanWindowTest, EachStyleHasItsPictureAboveItsNameAndChoicesAreRound) {
    for (const char* code : {"eng", "zho"}) {
        SCOPED_TRACE(code);
        UseLanguage(code);
        Open();
        DuiTest::GetManager(hwnd_)->UpdateLayout();
        const std::pair<const char*, const char*> styles[] = {{"SinglePage", "SinglePageBK"},
                                                              {"MulPage", "MulPageBK"},
                                                              {"SynthesisPage", "SynthesisPageBK"},
                                                              {"AreaScansPage", "AreaScansPageBK"},
                                                              {"SrcPage", "SrcPage"}};
        int previousRight = -1;
        for (const auto& [name, pictured] : styles) {
            auto* text = static_cast<COptionUI*>(DuiTest::Find(hwnd_, name)->GetInterface("Option"));
            auto* picture = static_cast<COptionUI*>(DuiTest::Find(hwnd_, pictured)->GetInterface("Option"));
            ASSERT_TRUE(text && picture) << name;
            EXPECT_NE(std::string(picture->GetForeImage()).find("style_"), std::string::npos) << name;
            const RECT t = text->GetPos(), p = picture->GetPos();
            EXPECT_EQ((p.left + p.right) / 2, (t.left + t.right) / 2) << name << ": the picture is centred on its name";
            EXPECT_LE(p.top, t.top) << name;
            EXPECT_GT(t.left, previousRight) << name << ": one column each";
            previousRight = t.right;
        }
        for (const char* name : {"model_color", "model_gray", "model_throld", "model_shading", "model_seal",
                                 "model_auto", "model_unchanged", "optA4", "optA3"}) {
            auto* option = static_cast<COptionUI*>(DuiTest::Find(hwnd_, name)->GetInterface("Option"));
            EXPECT_NE(std::string(option->GetSelectedImage()).find("radio_"), std::string::npos) << name;
        }
        ui_test::ExpectTextsFit(*DuiTest::GetManager(hwnd_), std::string("scan_window_") + code);
        EXPECT_TRUE(DuiTest::RenderToPng(
            hwnd_, (ui_test::RenderFolder() / ("scan_window_styles_" + std::string(code) + ".png")).string()));
        EXPECT_TRUE(CloseByButton());
    }
}

TEST_F(ScanWindowTest, StylesSwitchOnceAndStoreTheirName) {
    g_ConctrlIni.WriteIniString("ScanStyle", "ScanStyle_Name", "no such style");
    Open();
    EXPECT_EQ(g_nScanStyle, 2);
    const struct {
        const char* control;
        int style;
        const char* ticked;
        bool rotation;
    } styles[] = {{"MulPageBK", 1, "MulPage", false},
                  {"SynthesisPage", 4, "SynthesisPageBK", true},
                  {"AreaScansPageBK", 5, "AreaScansPage", true},
                  {"SrcPage", 3, "SrcPage", true},
                  {"SinglePage", 2, "SinglePageBK", true}};
    for (const auto& s : styles) {
        ASSERT_TRUE(WaitLive());
        ASSERT_TRUE(DuiTest::Click(hwnd_, s.control)) << s.control;
        EXPECT_EQ(g_nScanStyle, s.style) << s.control;
        auto* o = static_cast<COptionUI*>(DuiTest::Find(hwnd_, s.ticked)->GetInterface("Option"));
        EXPECT_TRUE(o->IsSelected()) << s.ticked;
        EXPECT_EQ(DuiTest::IsShown(hwnd_, "RotateRight"), s.rotation) << s.control;
        const std::string png = "scan_style_" + std::to_string(s.style) + ".png";
        if (s.style == 4) {
            EXPECT_TRUE(DuiTest::RenderToPng(hwnd_, (ui_test::RenderFolder() / png).string()));
        }
    }
    // The current style clicked again changes nothing, not even the side flag.
    g_bSynthesisSecondSide = 1;
    ASSERT_TRUE(DuiTest::Click(hwnd_, "SinglePage"));
    EXPECT_EQ(g_bSynthesisSecondSide, 1);
    g_bSynthesisSecondSide = 0;
    ASSERT_TRUE(DuiTest::Click(hwnd_, "model_gray"));
    EXPECT_EQ(g_nScanColorMode, 4);
    ASSERT_TRUE(DuiTest::Click(hwnd_, "MulPage"));
    EXPECT_TRUE(CloseByButton());
    EXPECT_EQ(g_ConctrlIni.ReadIniString("ScanStyle", "ScanStyle_Name", ""), "style_mulPage");
    EXPECT_EQ(g_ConctrlIni.ReadIniString("ScanModel", "ScanModel_Name", ""), "model_gray");
}

// The settings button opens the settings dialog over the scan window; the
// preview goes on once it closes.
TEST_F(ScanWindowTest, SettingsButtonOpensTheSettingsDialog) {
    Open();
    ASSERT_TRUE(WaitLive());
    auto opened = std::make_shared<bool>(false);
    DuiTest::WhenWindowOpens(
        "UISkinPickerDialog",
        [opened](HWND dialog) {
            *opened = DuiTest::PumpUntil([&] { return DuiTest::Find(dialog, "closebtn") != nullptr; }, 10000);
            DuiTest::Click(dialog, "closebtn");
        },
        15000);
    DuiTest::Click(hwnd_, "SettingBtn");
    ASSERT_TRUE(DuiTest::PumpUntil([&] { return *opened; }, 15000));
    EXPECT_TRUE(::IsWindow(hwnd_));
    EXPECT_TRUE(WaitLive());
}

TEST_F(ScanWindowTest, RotationBarcodePanelAndAspect) {
    Open();
    PreviewCameraControl* cam = window_->GetCameraControl();
    ASSERT_TRUE(DuiTest::Click(hwnd_, "RotateLeft"));
    EXPECT_EQ(cam->GetRotation(), 270);
    ASSERT_TRUE(DuiTest::Click(hwnd_, "RotateRight"));
    EXPECT_EQ(cam->GetRotation(), 90);
    auto selected = [&](const char* name) {
        return static_cast<COptionUI*>(DuiTest::Find(hwnd_, name)->GetInterface("Option"))->IsSelected();
    };
    EXPECT_FALSE(selected("RotateLeft"));
    ASSERT_TRUE(DuiTest::Click(hwnd_, "RotateRight"));
    EXPECT_EQ(cam->GetRotation(), 0);

    // The barcode panel: open, choose naming, multi-target goes off.
    g_bMultiTarget = 1;
    ASSERT_TRUE(DuiTest::Click(hwnd_, "BtnBarcodeSelect"));
    EXPECT_TRUE(DuiTest::IsShown(hwnd_, "BtnBarcodeNameFile"));
    ASSERT_TRUE(DuiTest::Click(hwnd_, "BtnBarcodeNameFile"));
    EXPECT_TRUE(DuiTest::IsShown(hwnd_, "BtnBarcodeSelectNameFile"));
    EXPECT_FALSE(DuiTest::IsShown(hwnd_, "BtnBarcodeSelect"));
    EXPECT_FALSE(DuiTest::IsShown(hwnd_, "Pt2Right"));
    EXPECT_TRUE(window_->IsBarcodeNamingOn());
    EXPECT_EQ(g_bMultiTarget, 0);
    // Clicking the chosen mark closes the panel again.
    ASSERT_TRUE(DuiTest::Click(hwnd_, "BtnBarcodeSelectNameFile"));
    EXPECT_TRUE(DuiTest::IsShown(hwnd_, "BtnBarcodeSelect"));
    EXPECT_FALSE(window_->IsBarcodeNamingOn());

    // The recording aspect, chosen twice the same way, then back.
    for (WPARAM choice : {WPARAM(1), WPARAM(1), WPARAM(2), WPARAM(0)}) {
        SendMessage(hwnd_, WM_ASPECT_CHOSEN, choice, 0);
        const bool wide = choice != 1;
        EXPECT_EQ(g_nVideoFrameWidth, wide ? 1920 : 1600);
        EXPECT_EQ(DuiTest::IsShown(hwnd_, "16to9"), wide);
        EXPECT_EQ(DuiTest::IsShown(hwnd_, "4to3"), !wide);
    }
    EXPECT_TRUE(CloseByButton());
}

TEST_F(ScanWindowTest, UnplugShowsTheCoverAndReplugComesBack) {
    Open();
    ASSERT_TRUE(Capture());
    ASSERT_TRUE(WaitIdle(1));
    VCAM_SetPlugged(false);
    ASSERT_TRUE(DuiTest::PumpUntil([&] { return window_->GetWaitDialog() != nullptr; }, 4000));
    CControlUI* text = window_->GetWaitDialog()->GetPaintManager().FindControl("WaitText");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetText(), "设备已断开连接，已拍摄的图片会保留。");
    EXPECT_FALSE(DuiTest::Find(hwnd_, "GetPhoto")->IsEnabled());
    // The capture's controls-back timer, due now, leaves them off.
    SendMessage(hwnd_, WM_TIMER, kControlsBackTimer, 0);
    EXPECT_FALSE(DuiTest::Find(hwnd_, "GetPhoto")->IsEnabled());
    EXPECT_FALSE(IsCameraConnected());
    EXPECT_TRUE(CPublicData::FindConnectedDevices(g_vecDeviceParams).empty());
    DuiTest::Pump(500);  // retries while unplugged
    VCAM_SetPlugged(true);
    ASSERT_TRUE(WaitLive());
    ASSERT_TRUE(Capture());
    ASSERT_TRUE(WaitIdle(2));
    EXPECT_TRUE(CloseByButton());
    for (const ImageUnitCells& item : window_->GetScanItems()) EXPECT_TRUE(fs::exists(item.strFilePath));
}

}  // namespace
}  // namespace scan_test

namespace scan_test {
namespace {

// The window live with a filled strip, in English and in Chinese: every text
// fits, and the English one shows no Chinese.
TEST_F(ScanWindowTest, RendersInEnglishAndChinese) {
    for (const char* language : {"eng", "zho"}) {
        UseLanguage(language);
        Open();
        const std::string variant = std::string("scan_window_") + language;
        CPaintManagerUI& pm = *DuiTest::GetManager(hwnd_);
        // The strip's captions are cut short by design (their tool tip has
        // the whole name): the texts are checked before the first capture.
        DuiTest::Render(hwnd_);
        ui_test::ExpectTextsFit(pm, variant);
        if (std::string(language) == "eng") ui_test::ExpectNoChinese(pm, variant);
        ASSERT_TRUE(Capture());
        ASSERT_TRUE(WaitIdle(1));
        ASSERT_TRUE(
            DuiTest::PumpUntil([&] { return !window_->GetPreviewList()->GetItem(0)->GetThumbPath().empty(); }, 5000));
        DuiTest::Pump(200);
        EXPECT_TRUE(DuiTest::RenderToPng(hwnd_, (ui_test::RenderFolder() / (variant + ".png")).string()));
        EXPECT_TRUE(CloseByButton());
        CloseWindow();
        owner_ = TestOwner{};
    }
}

// The storage-folder button where no file manager starts: the user is told
// the folder's path.
TEST_F(ScanWindowTest, StorageFolderButtonTellsTheFolderWhenNothingOpensIt) {
    if (!ui_test::NoDesktopOpener::Available()) GTEST_SKIP() << "no xdg-open";
    const ui_test::NoDesktopOpener opener;
    UseLanguage("eng");
    Open();
    auto told = ui_test::TellNextMessage("scan_no_file_manager_eng", true);
    ASSERT_TRUE(DuiTest::Click(hwnd_, "setlistmenu_btn"));
    EXPECT_TRUE(DuiTest::PumpUntil([&] { return !told->empty(); }, 20000));
    EXPECT_NE(told->find("No file manager could be started"), std::string::npos) << *told;
    EXPECT_NE(told->find(WorkingFolders.m_strScanStorageDir), std::string::npos) << *told;
}

}  // namespace
}  // namespace scan_test
