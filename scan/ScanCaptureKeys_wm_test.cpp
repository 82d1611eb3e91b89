// The scan window's capture keys under a real window manager (openbox on
// Xvfb): Space, Return, keypad Enter and the camera's key take a picture
// whichever control has the focus, also after a click on the preview; the
// capture button's tip names them.
#include "core/ui/TranslateText.h"
#include "scan/ScanWindowTestSupport.h"
#include "testing/WindowManagerDisplay.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace scan_test {
namespace {

using yp::testing::WindowManagerDisplay;

struct CaptureKeysWm : ScanWindowTest {
    void SetUp() override {
        if (!Display().Ready()) GTEST_SKIP() << Display().Why();
        ScanWindowTest::SetUp();
    }
    static WindowManagerDisplay& Display() { return WindowManagerDisplay::Shared(); }
    // A click of the user's pointer at a point of the screen.
    void UserClickAt(POINT screen) {
        Display().ClickAt(screen.x, screen.y);
        DuiTest::Pump(150);
    }
    POINT ControlOnScreen(LPCTSTR name) {
        POINT pt = DuiTest::CenterOf(DuiTest::Find(hwnd_, name));
        ::ClientToScreen(hwnd_, &pt);
        return pt;
    }
};

TEST_F(CaptureKeysWm, CaptureKeysTakeAPictureWhicheverControlHasTheFocus) {
    ServerEnvironment::Start();
    Open();
    const auto shown = static_cast<yp::testing::XWindowId>(GetWindowWidget(hwnd_)->winId());
    ASSERT_TRUE(DuiTest::PumpUntil([&] { return Display().ActiveWindow() == shown; }, 5000));
    RECT preview{};
    ::GetWindowRect(window_->GetCameraControl()->GetPopupWindow(), &preview);
    const POINT onPreview{(preview.left + preview.right) / 2, (preview.top + preview.bottom) / 2};
    const struct {
        const char* key;  // as xdotool names it
        bool onPreview;   // clicked before: the preview has the keys, else the buzzer switch
    } cases[] = {{"space", true}, {"Return", true}, {"KP_Enter", false}, {"XF86WebCam", true}, {"space", false}};
    std::size_t taken = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + (c.onPreview ? " after a click on the preview" : " on the buzzer switch"));
        ASSERT_TRUE(WaitLive());
        UserClickAt(c.onPreview ? onPreview : ControlOnScreen("BuzzerSwitch"));
        const int buzzerNow = window_->GetBuzzerSwitch();
        Display().PressKeys(c.key);
        ASSERT_TRUE(WaitIdle(++taken, 10000));
        EXPECT_EQ(window_->GetBuzzerSwitch(), buzzerNow) << "the key pressed the focused control";
    }
    // The tip names the keys in every language.
    const std::string tip = DuiTest::Find(hwnd_, "GetPhoto")->GetToolTip().GetData();
    const struct {
        const char* code;
        const char* space;
        const char* enter;
    } tips[] = {{"eng", "Space", "Enter"},
                {"zho", "空格键", "回车键"},
                {"jpn", "スペース", "Enter"},
                {"rus", "Пробел", "Enter"}};
    for (const auto& t : tips) {
        ui_test::Language language(t.code);
        const std::string shownTip = TranslateText(tip);
        EXPECT_NE(shownTip.find(t.space), std::string::npos) << t.code << ": " << shownTip;
        EXPECT_NE(shownTip.find(t.enter), std::string::npos) << t.code << ": " << shownTip;
    }
}

}  // namespace
}  // namespace scan_test
