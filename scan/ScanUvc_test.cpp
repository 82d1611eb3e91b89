// The scan window end to end on a USB camera as the kernel presents it (the
// fake camera at the system-call boundary, testing/fake_uvc) with the real
// camera library and server: preview, captures by the button, the camera's
// key and page turns, a split book spread, a recording, and what the window
// says when the camera is busy, forbidden, short of USB bandwidth, unplugged
// or sends no picture.
#include "scan/CameraNotice.h"
#include "scan/ScanWindowTestSupport.h"
#include "testing/fake_uvc/FakeUvc.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

namespace scan_test {
namespace {

constexpr const char* kFakePid = "CA3F";

fake_uvc::CameraProfile Profile(int turns = 0) {
    fake_uvc::CameraProfile profile;
    // The sizes the scan window asks of a 5-megapixel model, and the video's.
    profile.formats = {{"MJPG", {{1920, 1080, {15}}, {2592, 1944, {15}}}}};
    profile.turns = turns;
    return profile;
}

cv::Size SizeOf(const std::string& path) {
    const cv::Mat m = cv::imread(path, cv::IMREAD_REDUCED_GRAYSCALE_8);
    return m.empty() ? cv::Size() : cv::Size(m.cols * 8, m.rows * 8);
}

class UvcScanTest : public ScanWindowTest {
protected:
    void SetUp() override {
        ScanWindowTest::SetUp();
        fake_uvc_reset();
        camera_ = fake_uvc::Plug(Profile());
        ASSERT_TRUE(camera_.plugged());
        UseCameraRecord(kFakePid);
    }
    void TearDown() override {
        ScanWindowTest::TearDown();
        fake_uvc_reset();
    }
    // The text on the cover over the preview ("" without a cover).
    std::string CoverText() const {
        CWaitDialog* cover = window_->GetWaitDialog();
        CControlUI* text = cover ? cover->GetPaintManager().FindControl("WaitText") : nullptr;
        return text ? std::string(text->GetText()) : std::string();
    }
    bool WaitCover(const char* text, int ms = 2000) {
        const bool shown = DuiTest::PumpUntil([&] { return CoverText() == text; }, ms);
        if (!shown) ADD_FAILURE() << "cover says \"" << CoverText() << "\", not \"" << text << "\"\n" << LogTail();
        return shown;
    }
    std::size_t LogCount(const std::string& line) const {
        const std::string log = yp::testing::ReadFile(g_LogWriter.FilePath());
        std::size_t n = 0;
        for (std::size_t p = log.find(line); p != std::string::npos; p = log.find(line, p + 1)) ++n;
        return n;
    }
    // Every capture so far has its file, and none is counted twice.
    void ExpectCapturesKept(std::size_t items) {
        ASSERT_TRUE(WaitIdle(items));
        for (const ImageUnitCells& item : window_->GetScanItems())
            EXPECT_TRUE(fs::exists(item.strFilePath)) << item.strFilePath;
        EXPECT_EQ(owner_.m_nScannedCount, static_cast<int>(items));
    }

    fake_uvc::Camera camera_;
};

// The preview comes from the USB camera, not the virtual one, at the size the
// model asks; the capture button and the camera's key each take one page.
TEST_F(UvcScanTest, PreviewAndCapturesByButtonAndCameraKey) {
    const std::int64_t virtualFrames = VCAM_FramesDelivered();  // earlier tests in this process count too
    Open();
    EXPECT_GT(camera_.Count("frames"), 0);
    EXPECT_EQ(camera_.Count("streaming"), 1);
    EXPECT_EQ(VCAM_FramesDelivered(), virtualFrames);
    ASSERT_TRUE(Capture());
    ExpectCapturesKept(1);
    EXPECT_EQ(SizeOf(window_->GetScanItems()[0].strSourcePath), cv::Size(2592, 1944));

    ASSERT_TRUE(WaitLive());
    camera_.PressButton();
    ExpectCapturesKept(2);
    EXPECT_EQ(VCAM_FramesDelivered(), virtualFrames);
    EXPECT_TRUE(CloseByButton());
}

// A turned page of the book under the camera takes one page by itself.
TEST_F(UvcScanTest, PageTurnCaptures) {
    fake_uvc_reset();
    camera_ = fake_uvc::Plug(Profile(20));
    Open();
    ASSERT_TRUE(DuiTest::Click(hwnd_, "GetPhotoOption"));
    ASSERT_TRUE(DuiTest::PumpUntil([&] { return !window_->GetScanItems().empty(); }, 15000)) << LogTail();
    ASSERT_TRUE(DuiTest::Click(hwnd_, "GetPhotoOption"));  // off: the next turns take nothing
    // A turn seen just before may still be on its way.
    ASSERT_TRUE(DuiTest::PumpUntil([&] { return window_->IsCaptureIdle(); }, 20000)) << LogTail();
    ExpectCapturesKept(window_->GetScanItems().size());
    EXPECT_TRUE(CloseByButton());
}

// Book style with a split: one grab gives the left and the right page.
TEST_F(UvcScanTest, BookSpreadSplitsIntoLeftAndRight) {
    Open();
    ASSERT_TRUE(DuiTest::Click(hwnd_, "MulPage"));
    g_bSmartCutPositive = 1;
    ASSERT_TRUE(Capture());
    ExpectCapturesKept(2);
    const std::vector<ImageUnitCells>& items = window_->GetScanItems();
    EXPECT_EQ(CPublicData::GetFileTitle(items[0].strFilePath).back(), 'L') << items[0].strFilePath;
    EXPECT_EQ(CPublicData::GetFileTitle(items[1].strFilePath).back(), 'R') << items[1].strFilePath;
    for (const ImageUnitCells& item : items) EXPECT_GT(SizeOf(item.strFilePath).width, 0) << item.strFilePath;
    g_bSmartCutPositive = 0;
    EXPECT_TRUE(CloseByButton());
}

// A recording from the USB camera comes back as a video; pictures follow it.
TEST_F(UvcScanTest, RecordingThenPictures) {
    Open();
    ASSERT_TRUE(DuiTest::Click(hwnd_, "StartRecording"));
    ASSERT_TRUE(window_->GetCameraControl()->IsRecording()) << LogTail();
    ASSERT_TRUE(DuiTest::PumpUntil([&] { return DuiTest::TextOf(hwnd_, "labRecordingTime") != "00:00:00"; }, 5000));
    ASSERT_TRUE(DuiTest::PumpUntil([&] { return DuiTest::Find(hwnd_, "StopRecording")->IsEnabled(); }, 5000));
    DuiTest::Pump(600);
    ASSERT_TRUE(DuiTest::Click(hwnd_, "StopRecording"));
    ExpectCapturesKept(1);
    const ImageUnitCells video = window_->GetScanItems()[0];
    EXPECT_EQ(video.nMediaKind, 1);
    EXPECT_GT(fs::file_size(video.strFilePath), 0u);
    ASSERT_TRUE(Capture());
    ExpectCapturesKept(2);
    EXPECT_TRUE(CloseByButton());
}

// A camera that cannot be opened: the cover says why within two seconds, the
// retries go on without a word more, and the camera is used as soon as the
// cause is gone. Pictures taken before are kept.
TEST_F(UvcScanTest, RefusedOpensSayWhyAndRetryQuietly) {
    Open();
    ASSERT_TRUE(Capture());
    ExpectCapturesKept(1);
    const struct {
        const char* fault;
        int error;
    } cases[] = {{fake_uvc::Fault::kBusy, CDLL_OstrixImp::VX_ERR_DEVICE_BUSY},
                 {fake_uvc::Fault::kDenied, CDLL_OstrixImp::VX_ERR_DEVICE_DENIED},
                 {fake_uvc::Fault::kBandwidth, CDLL_OstrixImp::VX_ERR_USB_BANDWIDTH}};
    std::size_t items = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        camera_.Unplug();
        ASSERT_TRUE(WaitCover(kDisconnectedText));
        EXPECT_FALSE(DuiTest::Find(hwnd_, "GetPhoto")->IsEnabled());
        // Plugged in again with the fault, before the window looks again.
        camera_ = fake_uvc::Plug(Profile());
        camera_.Set(c.fault, 1);
        const std::size_t failures = LogCount("OpenDevice Failed");
        ASSERT_TRUE(WaitCover(CameraNoticeText(c.error)));
        DuiTest::Pump(600);  // a few retries
        EXPECT_EQ(CoverText(), CameraNoticeText(c.error));
        EXPECT_LE(LogCount("OpenDevice Failed"), failures + 1) << LogTail();
        camera_.Set(c.fault, 0);
        ASSERT_TRUE(WaitLive());
        EXPECT_EQ(window_->GetWaitDialog(), nullptr);
        ASSERT_TRUE(Capture());
        ExpectCapturesKept(++items);
    }
    EXPECT_TRUE(CloseByButton());
}

// Frames that stop, or come only flagged as errors: within two seconds the
// window says there is no picture; a grab then takes nothing and says so;
// the next frame clears it and captures go on.
TEST_F(UvcScanTest, NoPictureIsShownAndRefusesTheGrab) {
    Open();
    ASSERT_TRUE(Capture());
    ExpectCapturesKept(1);
    std::size_t items = 1;
    for (const char* fault : {fake_uvc::Fault::kStall, fake_uvc::Fault::kErrorFrames}) {
        SCOPED_TRACE(fault);
        ASSERT_TRUE(WaitLive());
        camera_.Set(fault, 1);
        ASSERT_TRUE(WaitCover(kNoPictureText));
        ASSERT_TRUE(DuiTest::Find(hwnd_, "GetPhoto")->IsEnabled());
        const std::size_t files =
            std::distance(fs::directory_iterator(WorkingFolders.m_strScanStorageDir), fs::directory_iterator());
        ASSERT_TRUE(DuiTest::Click(hwnd_, "GetPhoto"));
        ASSERT_TRUE(WaitCover(CameraNoticeText(CDLL_OstrixImp::VX_ERR_NO_PICTURE)));
        // The controls come back after the grab as ever: the cover only tells.
        EXPECT_TRUE(DuiTest::PumpUntil([&] { return DuiTest::Find(hwnd_, "GetPhoto")->IsEnabled(); }, 2000));
        EXPECT_EQ(window_->GetScanItems().size(), items);
        EXPECT_EQ(owner_.m_nScannedCount, static_cast<int>(items));
        EXPECT_EQ(std::distance(fs::directory_iterator(WorkingFolders.m_strScanStorageDir), fs::directory_iterator()),
                  static_cast<std::ptrdiff_t>(files));
        camera_.Set(fault, 0);
        ASSERT_TRUE(WaitLive(2000));
        ASSERT_TRUE(Capture());
        ExpectCapturesKept(++items);
    }
    EXPECT_TRUE(CloseByButton());
}

// Every cause the cover can tell, in every language: the text fits the
// cover, and the English one shows no Chinese; each is rendered.
TEST_F(UvcScanTest, CoverTextsFitInEveryLanguage) {
    const char* const texts[] = {CameraNoticeText(CDLL_OstrixImp::VX_ERR_DEVICE_BUSY),
                                 CameraNoticeText(CDLL_OstrixImp::VX_ERR_DEVICE_DENIED),
                                 CameraNoticeText(CDLL_OstrixImp::VX_ERR_USB_BANDWIDTH),
                                 CameraNoticeText(CDLL_OstrixImp::VX_ERR_NO_PICTURE),
                                 kNoPictureText,
                                 kDisconnectedText};
    for (const char* language : {"eng", "zho", "rus", "jpn"}) {
        SCOPED_TRACE(language);
        UseLanguage(language);
        Open();
        // Stalled: the cover stays, and no status change writes over it.
        camera_.Set(fake_uvc::Fault::kStall, 1);
        ASSERT_TRUE(WaitCover(kNoPictureText));
        HWND cover = window_->GetWaitDialog()->GetHWND();
        CPaintManagerUI& pm = window_->GetWaitDialog()->GetPaintManager();
        for (std::size_t i = 0; i < std::size(texts); ++i) {
            const std::string variant = std::string("camera_notice_") + language + "_" + std::to_string(i);
            window_->ShowCameraNotice(texts[i]);
            EXPECT_TRUE(DuiTest::RenderToPng(cover, (ui_test::RenderFolder() / (variant + ".png")).string()));
            ui_test::ExpectTextsFit(pm, variant);
            if (std::string(language) == "eng") ui_test::ExpectNoChinese(pm, variant);
        }
        if (std::string(language) == "eng") {
            window_->ShowCameraNotice(kNoPictureText);
            CControlUI* text = pm.FindControl("WaitText");
            EXPECT_EQ(text->GetDisplayText(),
                      "No picture from the camera: check its cable, or unplug the camera and plug it in again.");
        }
        camera_.Set(fake_uvc::Fault::kStall, 0);
        ASSERT_TRUE(WaitLive());
        EXPECT_TRUE(CloseByButton());
        CloseWindow();
        owner_ = TestOwner{};
    }
}

// Without a USB camera the virtual camera serves as before.
TEST_F(UvcScanTest, WithoutACameraTheVirtualOneServes) {
    fake_uvc_reset();
    UseVirtualCamera();
    const std::int64_t virtualFrames = VCAM_FramesDelivered();
    Open();
    EXPECT_GT(VCAM_FramesDelivered(), virtualFrames);
    ASSERT_TRUE(Capture());
    ExpectCapturesKept(1);
    EXPECT_TRUE(CloseByButton());
}

}  // namespace
}  // namespace scan_test
