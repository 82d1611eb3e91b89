// The scan and presenter windows on USB cameras faked at the system-call
// boundary: an installation that pins no model opens the attached camera at
// a size it offers, lists the cameras and their sizes, and switches between
// them.
#include "scan/ScanWindowTestSupport.h"

#include "core/CurrentDevice.h"
#include "platform/win/WinTime.h"
#include "scan/PreviewVideoControl.h"
#include "scan/VideoDisplayWindow.h"
#include "testing/fake_uvc/FakeUvc.h"

#include <QImage>
#include <QString>
#include <gtest/gtest.h>

#include <cstdlib>

namespace scan_test {
namespace {

// A camera the device list does not describe, with two MJPEG sizes only.
fake_uvc::CameraProfile DeskCamera(std::uint16_t productId = 0x6366, const std::string& card = "Desk Camera") {
    fake_uvc::CameraProfile profile;
    profile.vendorId = 0x0C45;
    profile.productId = productId;
    profile.card = card;
    profile.formats = {{"MJPG", {{1920, 1080, {15}}, {3264, 2448, {15}}}}};
    profile.vendorUnit = false;
    return profile;
}

std::vector<std::string> ItemsOf(HWND hwnd, LPCTSTR name) {
    std::vector<std::string> texts;
    CControlUI* c = DuiTest::Find(hwnd, name);
    auto* combo = c ? static_cast<CComboUI*>(c->GetInterface("Combo")) : nullptr;
    for (int i = 0; combo && i < combo->GetCount(); ++i) texts.emplace_back(combo->GetItemAt(i)->GetText());
    return texts;
}

class ScanCameraChoiceTest : public ScanWindowTest {
protected:
    void SetUp() override {
        ScanWindowTest::SetUp();
        fake_uvc_reset();
        // The camera library's log in this test's own info folder.
        g_strRoamingAppDataDir = root_.string();
        // Pictures as the camera took them.
        g_ConctrlIni.WriteIniString("ScanStyle", "ScanStyle_Name", "style_srcPage");
    }
    void TearDown() override {
        ScanWindowTest::TearDown();
        fake_uvc_reset();
        g_currentDevice = {};
        g_strRoamingAppDataDir.clear();
    }
    // The size of the picture the last capture kept.
    std::pair<int, int> LastCaptureSize() const {
        const auto& items = window_->GetScanItems();
        if (items.empty()) return {0, 0};
        return {items.back().nWidth, items.back().nHeight};
    }
    bool WaitStreaming(const fake_uvc::Camera& camera) {
        return DuiTest::PumpUntil([&] { return camera.Count("streaming") == 1 && camera.Count("frames") > 3; }, 8000);
    }
};

TEST_F(ScanCameraChoiceTest, AnUnlistedCameraPreviewsAndCapturesAtTheSizesItOffers) {
    const fake_uvc::Camera camera = fake_uvc::Plug(DeskCamera());
    ASSERT_TRUE(camera.plugged());
    // The key's input node is root:input: the key is out of use, the rest works.
    camera.Set(fake_uvc::Fault::kButtonDenied, 1);
    // What the main window's check before the scan window does.
    ASSERT_TRUE(RefreshCurrentDevice());
    EXPECT_EQ(g_strModelCode, "Desk Camera");
    EXPECT_FALSE(IsListedDevice());
    EXPECT_NE(yp::testing::ReadFile(g_LogWriter.FilePath()).find("Current device: Desk Camera"), std::string::npos);

    const long virtualFrames = VCAM_FramesDelivered();
    Open();
    ASSERT_TRUE(WaitStreaming(camera));
    EXPECT_EQ(VCAM_FramesDelivered(), virtualFrames);  // the virtual camera stays closed
    EXPECT_EQ(ItemsOf(hwnd_, "CaptureDevice"), (std::vector<std::string>{"Desk Camera"}));
    EXPECT_EQ(ItemsOf(hwnd_, "CaptureSize"), (std::vector<std::string>{"3264 × 2448", "1920 × 1080"}));
    EXPECT_EQ(DuiTest::TextOf(hwnd_, "CaptureSize"), "3264 × 2448");
    EXPECT_FALSE(DuiTest::Find(hwnd_, "CaptureDevice")->IsEnabled());  // nothing to choose among

    ASSERT_TRUE(Capture());
    ASSERT_TRUE(WaitIdle(1));
    EXPECT_EQ(LastCaptureSize(), std::make_pair(3264, 2448));

    // The smaller size: the camera is opened again at it.
    ASSERT_TRUE(DuiTest::Select(hwnd_, "CaptureSize", 1));
    EXPECT_EQ(window_->GetCameraControl()->GetChosenSize(), (CaptureSize{1920, 1080}));
    ASSERT_TRUE(WaitLive());
    EXPECT_EQ(window_->GetCameraControl()->GetAskedSize(), (CaptureSize{1920, 1080}));
    ASSERT_TRUE(Capture());
    ASSERT_TRUE(WaitIdle(2));
    EXPECT_EQ(LastCaptureSize(), std::make_pair(1920, 1080));
    EXPECT_EQ(DuiTest::TextOf(hwnd_, "CaptureSize"), "1920 × 1080");
    // Why the key cannot be used is told once, at the first of the two opens.
    SYSTEMTIME st{};
    GetLocalTime(&st);
    const std::string cameraLog =
        yp::testing::ReadFile(CameraLogPath(CPublicData::GetInfoDir(), st.wYear, st.wMonth, st.wDay));
    const std::string told = "the camera's scan key cannot be used: this user may not open the key's input device";
    const std::size_t first = cameraLog.find(told);
    EXPECT_NE(first, std::string::npos) << cameraLog;
    EXPECT_EQ(cameraLog.find(told, first + 1), std::string::npos) << cameraLog;
}

TEST_F(ScanCameraChoiceTest, TwoCamerasAreListedAndTheChoiceOpensTheOther) {
    const fake_uvc::Camera first = fake_uvc::Plug(DeskCamera(0x6366, "Desk Camera"));
    const fake_uvc::Camera second = fake_uvc::Plug(DeskCamera(0x6367, "Book Camera"));
    ASSERT_TRUE(RefreshCurrentDevice());
    Open();
    ASSERT_TRUE(WaitStreaming(first));
    EXPECT_EQ(ItemsOf(hwnd_, "CaptureDevice"), (std::vector<std::string>{"Desk Camera", "Book Camera"}));
    EXPECT_TRUE(DuiTest::Find(hwnd_, "CaptureDevice")->IsEnabled());
    EXPECT_EQ(DuiTest::TextOf(hwnd_, "CaptureDevice"), "Desk Camera");

    ASSERT_TRUE(DuiTest::Select(hwnd_, "CaptureDevice", 1));
    EXPECT_EQ(g_strModelCode, "Book Camera");
    ASSERT_TRUE(WaitStreaming(second));
    EXPECT_TRUE(DuiTest::PumpUntil([&] { return first.Count("streaming") == 0; }, 3000));
    ASSERT_TRUE(Capture());
    ASSERT_TRUE(WaitIdle(1));
    EXPECT_EQ(LastCaptureSize(), std::make_pair(3264, 2448));
    // The choice holds at the next look-up while the camera stays attached.
    ASSERT_TRUE(RefreshCurrentDevice());
    EXPECT_EQ(g_strModelCode, "Book Camera");
}

TEST_F(ScanCameraChoiceTest, ACameraPluggedAfterStartUpIsFoundAtTheNextOpening) {
    // Start-up without a camera: the virtual one and its record.
    ASSERT_TRUE(RefreshCurrentDevice());
    EXPECT_EQ(g_strModelCode, "DM01");
    EXPECT_TRUE(IsListedDevice());

    // A camera with the virtual camera's product id under another vendor is not that record.
    fake_uvc::CameraProfile profile = DeskCamera(0xCA30);
    const fake_uvc::Camera camera = fake_uvc::Plug(profile);
    ASSERT_TRUE(RefreshCurrentDevice());
    EXPECT_EQ(g_strModelCode, "Desk Camera");
    EXPECT_FALSE(IsListedDevice());
    Open();
    ASSERT_TRUE(WaitStreaming(camera));
    EXPECT_EQ(DuiTest::TextOf(hwnd_, "CaptureDevice"), "Desk Camera");
    // Its own largest size, not the sizes of the record with its product id.
    EXPECT_EQ(window_->GetCameraControl()->GetAskedSize(), (CaptureSize{3264, 2448}));
    CloseWindow();

    // Unplugged again: the virtual camera.
    camera.Unplug();
    ASSERT_TRUE(RefreshCurrentDevice());
    EXPECT_EQ(g_strModelCode, "DM01");
    Open();
    EXPECT_EQ(ItemsOf(hwnd_, "CaptureDevice"), (std::vector<std::string>{kVirtualCameraName}));
}

TEST_F(ScanCameraChoiceTest, APinnedModelKeepsItsCamera) {
    g_vecDeviceParams.front().ShowName = "YP-V01";
    g_strPinnedModel = "YP-V01";
    const fake_uvc::Camera camera = fake_uvc::Plug(DeskCamera());
    ASSERT_TRUE(RefreshCurrentDevice());
    EXPECT_EQ(g_strModelCode, "DM01");
    const long virtualFrames = VCAM_FramesDelivered();
    Open();
    EXPECT_GT(VCAM_FramesDelivered(), virtualFrames);
    EXPECT_EQ(camera.Count("streaming"), 0);
    EXPECT_EQ(ItemsOf(hwnd_, "CaptureDevice"), (std::vector<std::string>{"YP-V01"}));
    g_strPinnedModel.clear();
}

struct PresenterOwner : VideoDisplayOwner {
    HWND GetOwnerWindow() const override { return nullptr; }
    void AddFilesToMainList(const std::vector<std::string>&) override {}
};

TEST_F(ScanCameraChoiceTest, ThePresenterShowsTheUnlistedCamera) {
    // No listed model attached at all.
    VCAM_SetPlugged(false);
    const fake_uvc::Camera camera = fake_uvc::Plug(DeskCamera());
    ASSERT_TRUE(RefreshCurrentDevice());
    PresenterOwner owner;
    auto* presenter = new CVideoDisplayWindow(&owner);
    ASSERT_TRUE(presenter->Create(nullptr, "VideoTabFrame", WS_VISIBLE | WS_POPUP, 0));
    const HWND h = presenter->GetHWND();
    EXPECT_TRUE(DuiTest::PumpUntil(
        [&] {
            return presenter->GetVideoControl() && presenter->GetVideoControl()->GetState() >= kVideoPreviewing &&
                   camera.Count("streaming") == 1;
        },
        8000));
    DestroyWindow(h);
    DuiTest::Pump(20);
    delete presenter;
    EXPECT_TRUE(DuiTest::PumpUntil([&] { return camera.Count("streaming") == 0; }, 3000));
}

// The top bar with both choices, in English and Chinese.
TEST_F(ScanCameraChoiceTest, TheChoicesFitInEnglishAndChinese) {
    const fake_uvc::Camera camera = fake_uvc::Plug(DeskCamera(0x6366, "USB 2.0 Document Camera HD"));
    ASSERT_TRUE(RefreshCurrentDevice());
    for (const char* language : {"eng", "zho"}) {
        SCOPED_TRACE(language);
        UseLanguage(language);
        Open();
        ASSERT_TRUE(WaitStreaming(camera));
        const QImage image = DuiTest::Render(hwnd_);
        if (const char* keep = std::getenv("YP_SCREENSHOT_DIR"))
            image.save(
                QString::fromStdString((fs::path(keep) / ("scan-camera-" + std::string(language) + ".png")).string()));
        for (const std::string& cut : DuiTest::CutTextsOfLastRender())
            EXPECT_EQ(cut.find("Camera"), std::string::npos) << cut;
        EXPECT_TRUE(DuiTest::OverflowsOfLastRender().empty());
        CloseWindow();
    }
}

}  // namespace
}  // namespace scan_test
