// The program's dialogs over the main window under a real window manager
// (openbox on Xvfb): they stay above the main window and are centred on it.
#include "main_window/MainWindowTestSupport.h"
#include "program/FeatureWindows.h"
#include "testing/WindowManagerDisplay.h"

#include <QToolTip>
#include <QWidget>

#include <cstdlib>
#include <functional>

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
    // The main window over a picture, and its picture toolbar's two
    // drop-down buttons: the fit shown and the colour mode.
    void OpenWithDropDownButtons(std::vector<std::string>& buttons) {
        Open();
        ASSERT_TRUE(Listed(H()));
        Import({Picture("a.jpg", 60, 40)});
        for (const char* name : {"t4_lr", "t4_ud", "t4_121"})
            if (DuiTest::IsShown(H(), name)) buttons.push_back(name);
        buttons.push_back("Toolbar_ColorMode");
    }
    // A click on the main window's button; check runs on the window of
    // windowClass that it opens and closes it.
    void ClickAndCheck(const char* button, const char* windowClass, const std::function<void(HWND)>& check) {
        bool seen = false;
        DuiTest::WhenWindowOpens(
            windowClass,
            [&](HWND h) {
                seen = true;
                check(h);
            },
            10000);
        ASSERT_TRUE(DuiTest::Click(H(), button));
        ASSERT_TRUE(DuiTest::PumpUntil([&] { return seen && !DuiTest::FindWindowByClass(windowClass); }, 15000));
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
        ClickAndCheck(c.button, c.windowClass, [&](HWND h) {
            ASSERT_TRUE(Listed(h));
            EXPECT_EQ(Display().TransientFor(XIdOf(h)), main);
            DuiTest::PumpUntil(
                [&] {
                    const auto c = Display().Geometry(XIdOf(h));
                    return std::abs(c.y + c.height / 2 - (mainRect.y + mainRect.height / 2)) <= 2;
                },
                2000);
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
            // The keyboard stays with the dialog.
            EXPECT_TRUE(DuiTest::PumpUntil([&] { return Display().ActiveWindow() == XIdOf(h); }, 2000));
            // Escape, typed by the user, closes it.
            Display().PressKeys("Escape");
            if (DuiTest::PumpUntil([&] { return !IsWindow(h); }, 3000)) return;
            ADD_FAILURE() << "Escape left the dialog open";
            if (CWindowWnd* dialog = GetWindowObject(h)) dialog->Close(IDCANCEL);
        });
        EXPECT_TRUE(IsWindow(H()));
    }
}

TEST_F(ProgramDialogs, PictureToolbarDropDownsOpenOnTheScreenAndEscapeClosesThem) {
    std::vector<std::string> buttons;
    OpenWithDropDownButtons(buttons);
    ASSERT_EQ(buttons.size(), 2u);
    for (const std::string& button : buttons) {
        SCOPED_TRACE(button);
        ASSERT_TRUE(DuiTest::Click(H(), button.c_str()));
        HWND frame = nullptr;
        ASSERT_TRUE(DuiTest::PumpUntil([&] { return (frame = DuiTest::FindWindowByClass("UISkinFrame")) != nullptr; }));
        ASSERT_TRUE(Listed(frame));
        DuiTest::Pump(100);
        EXPECT_EQ(Display().TransientFor(XIdOf(frame)), XIdOf(H()));
        // Every entry can be reached: the whole popup lies on the screen.
        const auto g = Display().Geometry(XIdOf(frame));
        EXPECT_GE(g.y, 0);
        EXPECT_LE(g.y + g.height, WindowManagerDisplay::kScreenHeight);
        EXPECT_GE(g.x, 0);
        EXPECT_LE(g.x + g.width, WindowManagerDisplay::kScreenWidth);
        Display().PressKeys("Escape");
        EXPECT_TRUE(DuiTest::PumpUntil([&] { return !IsWindow(frame); }, 3000)) << "Escape left the popup open";
        if (IsWindow(frame)) ::SendMessage(frame, WM_CLOSE, 0, 0);
    }
}

// The window manager lists each window under the title the window draws,
// in English and in Chinese.
TEST_F(ProgramDialogs, WindowsAreListedUnderTheTitleTheyDraw) {
    struct Case {
        const char* button;
        const char* windowClass;
    };
    const Case cases[] = {
        {"batch_flip", "UISkinPickerDialog"},    // Rotate and flip
        {"batch_modal", "UISkinPickerDialog"},   // Colour mode
        {"batch_standard", "UIStandardDialog"},  // Standardise
        {"pdf_quick", "UIQuickPdfDialog"},       // Quick PDF
        {"batch_ocr", "OcrPromptWindowBefore"},  // Recognition settings
    };
    for (const char* code : {"eng", "zho"}) {
        SCOPED_TRACE(code);
        language.reset();
        g_strLanguage = code;
        language = std::make_unique<ui_test::Language>(code, true);
        MainWindow& w = Open();
        ASSERT_TRUE(Listed(H()));
        const std::string page = Picture(std::string("a_") + code + ".jpg", 60, 40);
        Import({page});
        w.GetFileList()->SetVisibleFolderBtn(true);
        w.GetFileList()->GetNode(0)->GetFolderButton()->Selected(true);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.button);
            ClickAndCheck(c.button, c.windowClass, [&](HWND h) {
                EXPECT_TRUE(Listed(h));
                const std::string drawn = ui_test::DrawnTitle(*DuiTest::GetManager(h));
                EXPECT_FALSE(drawn.empty());
                EXPECT_EQ(GetWindowWidget(h)->windowTitle().toStdString(), drawn);
                // xprop writes other than ASCII in escapes.
                if (std::string(code) == "eng") {
                    DuiTest::PumpUntil([&] { return Display().Title(XIdOf(h)) == drawn; }, 2000);
                    EXPECT_EQ(Display().Title(XIdOf(h)), drawn);
                }
                if (CWindowWnd* dialog = GetWindowObject(h)) dialog->Close(IDCANCEL);
            });
        }
        CloseAndForget(page);
    }
}

// A button's tip never covers the drop-down the button opens: whether the
// user waited for the tip or clicked at once, none shows over the popup.
TEST_F(ProgramDialogs, ButtonTipsLeaveTheDropDownsUncovered) {
    std::vector<std::string> buttons;
    OpenWithDropDownButtons(buttons);
    ASSERT_EQ(buttons.size(), 2u);
    auto movePointer = [](POINT pt) {
        WindowManagerDisplay::Output({"xdotool", "mousemove", std::to_string(pt.x), std::to_string(pt.y)});
    };
    for (const bool waitForTip : {true, false}) {
        for (const std::string& button : buttons) {
            SCOPED_TRACE(button + (waitForTip ? " after its tip" : " at once"));
            POINT away{10, 10};
            ClientToScreen(H(), &away);
            movePointer(away);
            DuiTest::Pump(200);
            POINT pt = DuiTest::CenterOf(C(button.c_str()));
            ClientToScreen(H(), &pt);
            if (waitForTip) {
                movePointer(pt);
                ASSERT_TRUE(DuiTest::PumpUntil([] { return QToolTip::isVisible(); }, 3000));
            }
            Display().ClickAt(pt.x, pt.y);
            HWND frame = nullptr;
            ASSERT_TRUE(
                DuiTest::PumpUntil([&] { return (frame = DuiTest::FindWindowByClass("UISkinFrame")) != nullptr; }));
            ASSERT_TRUE(Listed(frame));
            // Past the hover delay of the pointer resting on the button.
            DuiTest::Pump(1000);
            EXPECT_FALSE(QToolTip::isVisible()) << QToolTip::text().toStdString();
            Display().PressKeys("Escape");
            DuiTest::PumpUntil([&] { return !IsWindow(frame); }, 3000);
            if (IsWindow(frame)) ::SendMessage(frame, WM_CLOSE, 0, 0);
        }
    }
}

}  // namespace
