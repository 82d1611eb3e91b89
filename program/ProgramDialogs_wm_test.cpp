// The program's dialogs over the main window under a real window manager
// (openbox on Xvfb): they stay above the main window and are centred on it.
#include "main_window/MainWindowTestSupport.h"
#include "program/FeatureWindows.h"
#include "testing/WindowManagerDisplay.h"

#include <QWidget>

namespace {

using yp::testing::WindowManagerDisplay;
using yp::testing::XWindowId;

XWindowId XIdOf(HWND h) { return static_cast<XWindowId>(GetWindowWidget(h)->winId()); }

int StackIndex(const std::vector<XWindowId>& stacking, XWindowId id) {
    for (std::size_t i = 0; i < stacking.size(); ++i)
        if (stacking[i] == id) return static_cast<int>(i);
    return -1;
}

struct ProgramDialogs : main_window_test::MainWindowTest {
    void SetUp() override {
        if (!Display().Ready()) GTEST_SKIP() << Display().Why();
        MainWindowTest::SetUp();
        RegisterFeatureWindows();
    }
    static WindowManagerDisplay& Display() { return WindowManagerDisplay::Shared(); }
    static bool Listed(HWND h) {
        return DuiTest::PumpUntil([&] { return StackIndex(Display().Stacking(), XIdOf(h)) >= 0; }, 5000);
    }
};

TEST_F(ProgramDialogs, DialogsOverTheMainWindowStayAboveItWhenItIsClickedAndAreCentredOnIt) {
    struct Case {
        const char* button;
        const char* windowClass;
    };
    const Case cases[] = {
        {"SettingBtn1", "UISkinPickerDialog"},   // Options
        {"pdf_quick", "UIQuickPdfDialog"},       // Quick PDF
        {"batch_ocr", "OcrPromptWindowBefore"},  // recognition to a Word document
    };
    MainWindow& w = Open();
    ASSERT_TRUE(Listed(H()));
    Import({Picture("a.jpg", 60, 40)});
    w.GetFileList()->SetVisibleFolderBtn(true);
    w.GetFileList()->GetNode(0)->GetFolderButton()->Selected(true);
    const XWindowId main = XIdOf(H());
    const auto mainRect = Display().Geometry(main);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        bool seen = false;
        DuiTest::WhenWindowOpens(
            c.windowClass,
            [&](HWND h) {
                seen = true;
                ASSERT_TRUE(Listed(h));
                EXPECT_EQ(Display().TransientFor(XIdOf(h)), main);
                const auto g = Display().Geometry(XIdOf(h));
                EXPECT_NEAR(g.x + g.width / 2, mainRect.x + mainRect.width / 2, 2);
                EXPECT_NEAR(g.y + g.height / 2, mainRect.y + mainRect.height / 2, 2);
                // The user clicks the main window beside the dialog, twice.
                for (int click = 0; click < 2; ++click) {
                    Display().ClickAt(mainRect.x + 30, mainRect.y + mainRect.height - 30);
                    DuiTest::Pump(300);
                }
                const auto stacking = Display().Stacking();
                EXPECT_GT(StackIndex(stacking, XIdOf(h)), StackIndex(stacking, main));
                if (CWindowWnd* dialog = GetWindowObject(h)) dialog->Close(IDCANCEL);
            },
            10000);
        ASSERT_TRUE(DuiTest::Click(H(), c.button));
        ASSERT_TRUE(DuiTest::PumpUntil([&] { return seen && !DuiTest::FindWindowByClass(c.windowClass); }, 15000));
    }
}

}  // namespace
