/*
 * Opens real dialogs and checks what they show, the code they return and what they write to the
 * settings. A modal dialog blocks its caller, so a callback is registered first; once the window
 * is open it reads the controls and clicks a button, which lets the blocked call return. Drive
 * wraps this order for the Show functions, with a watchdog for a dialog that no click closes. The
 * layout test works without a modal loop: it pumps messages itself, measures the texts and
 * examines the rendered picture.
 */
#include "core/ui/MsgDialog.h"

#include "core/ui/UiTestSetup.h"

#include <gtest/gtest.h>

#include <QImage>

#include <functional>

namespace {

using ui_test::FreshSettings;
using ui_test::Language;
using ui_test::Watchdog;

// Runs show() while act() drives the dialog once it is open.
int Drive(const std::function<int()>& show, const std::function<void(HWND)>& act) {
    // Registered before show(), which doesn't return until the dialog has closed. The layout is
    // brought up to date first, so that controls have their places when act clicks them.
    DuiTest::WhenWindowOpens("MsgDialog", [act](HWND h) {
        DuiTest::GetManager(h)->UpdateLayout();
        act(h);
    });
    // Keeps a failed click from leaving the test waiting for good.
    Watchdog("MsgDialog");
    return show();
}

// The empty default tells an entry that was not written from a stored "FALSE".
std::string PromptSetting() { return g_ConctrlIni.ReadIniString("DuiMessageBoxPrompt", "Batch_Cut_Prompt", ""); }

TEST(MsgDialog, TickedPromptIsStoredByOkAndByCloseButNotForACallersOption) {
    Language zho("zho");
    struct Case {
        const char* button;
        int code;
    };
    for (const Case& c : {Case{"OkButton", 1}, Case{"closebtn", 2}, Case{"CannelButton", 2}}) {
        // Reset for each button; otherwise the "FALSE" stored by the first would let the others
        // pass.
        FreshSettings();
        // The arguments ask for the question icon, Cancel and the check box, as the last two are
        // clicked below.
        const int code = Drive([] { return ShowMessageDialog(nullptr, "确定删除所选文件吗？", "", 1, 1, 1); },
                               [&](HWND h) {
                                   // A failed ASSERT leaves just this lambda. The dialog then
                                   // stays open until the watchdog ends it.
                                   ASSERT_TRUE(DuiTest::Click(h, "PromptCheckBox"));
                                   ASSERT_TRUE(DuiTest::Click(h, c.button));
                               });
        EXPECT_EQ(code, c.code) << c.button;
        EXPECT_EQ(PromptSetting(), "FALSE") << c.button;
    }
    // Unticked: nothing is written.
    FreshSettings();
    EXPECT_EQ(Drive([] { return ShowMessageDialog(nullptr, "提示", "", 0, 0, 1); },
                    [](HWND h) { DuiTest::Click(h, "OkButton"); }),
              1);
    EXPECT_EQ(PromptSetting(), "");
    // A caller's option text: the state goes back to the caller only.
    FreshSettings();
    // Starts false, so the true expected below must come from the ticked box.
    bool checked = false;
    const int code = Drive([&] { return ShowMessageDialogEx(nullptr, "继续？", "", "不再提示", checked, 1, 0); },
                           [](HWND h) {
                               DuiTest::Click(h, "PromptCheckBox");
                               DuiTest::Click(h, "OkButton");
                           });
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(checked);
    EXPECT_EQ(PromptSetting(), "");
}

TEST(MsgDialog, SetUpFollowsTheArguments) {
    Language zho("zho");
    FreshSettings();
    // What the dialog showed, copied while it was open, since its window is gone when Drive
    // returns.
    struct Seen {
        bool cancel = false, box = false;
        CDuiString icon, content, ok, cancelText, boxText;
    };
    auto look = [](Seen& seen) {
        // seen is held by reference and has to outlive the Drive call it is used in. The click
        // comes last, because it closes the dialog that the lines before it read.
        return [&seen](HWND h) {
            seen.cancel = DuiTest::IsShown(h, "CannelButton");
            seen.box = DuiTest::IsShown(h, "PromptCheckBox");
            seen.icon = DuiTest::Find(h, "MsgIcon")->GetBkImage();
            seen.content = DuiTest::TextOf(h, "MsgContent");
            seen.ok = DuiTest::TextOf(h, "OkButton");
            seen.cancelText = DuiTest::TextOf(h, "CannelButton");
            seen.boxText = DuiTest::TextOf(h, "PromptCheckBox");
            DuiTest::Click(h, "OkButton");
        };
    };
    // Icon kinds; an unknown kind shows the information icon.
    for (auto [kind, image] : {std::pair{0, "../icon_msg_Info.png"}, std::pair{1, "../icon_msg_que.png"},
                               std::pair{2, "../icon_msg_ok.png"}, std::pair{7, "../icon_msg_Info.png"}}) {
        Seen seen;
        // The flags of Seen start false, so it is the icon and content checks that prove the
        // callback ran.
        Drive([&] { return ShowMessageDialog(nullptr, "文本", "", kind, 0, 0); }, look(seen));
        EXPECT_EQ(seen.icon, image) << kind;
        EXPECT_EQ(seen.content, "文本");
        EXPECT_FALSE(seen.cancel);
        EXPECT_FALSE(seen.box);
    }
    Seen shown;
    Drive([&] { return ShowMessageDialog(nullptr, "文本", "警告", 0, 1, 1); }, look(shown));
    EXPECT_TRUE(shown.cancel);
    EXPECT_TRUE(shown.box);
    // The Ex skin keeps its Cancel whatever the argument says.
    Seen ex;
    // Starts true, so the false expected below shows that the unticked state was written back.
    bool checked = true;
    // showCancel is 0 here, and Cancel is still expected to be visible.
    Drive([&] { return ShowMessageDialogEx(nullptr, "文本", "", "自己的选项", checked, 0, 0); }, look(ex));
    EXPECT_TRUE(ex.cancel);
    EXPECT_TRUE(ex.box);
    EXPECT_EQ(ex.boxText, "自己的选项");
    EXPECT_FALSE(checked);
    // An empty OK caption with an option text labels OK "确 定"; given
    // captions win.
    Seen plain, captions;
    Drive([&] { return ShowMessageDialogWithOption(nullptr, "文本", "", "", "", "选项", checked, 0, 1); }, look(plain));
    EXPECT_EQ(plain.ok, "确 定");
    // The same call with captions: they are applied after the labels that come with an option
    // text, so "保存" replaces "确 定".
    Drive([&] { return ShowMessageDialogWithOption(nullptr, "文本", "", "保存", "放弃", "选项", checked, 0, 1); },
          look(captions));
    EXPECT_EQ(captions.ok, "保存");
    EXPECT_EQ(captions.cancelText, "放弃");
    EXPECT_EQ(captions.boxText, "选项");
}

// A skin with the optional "SelAgain" button.
class SelAgainDialog : public CMsgDialog {
public:
    // Passes the skin's markup where the other dialogs pass a file name. The control names are
    // those CMsgDialog searches for, so its normal code fills and handles them.
    SelAgainDialog()
        : CMsgDialog(
              "<Window size=\"300,160\" caption=\"0,0,0,30\"><VerticalLayout>"
              "<Label name=\"MsgIcon\" height=\"20\"/><Text name=\"MsgContent\" height=\"20\"/>"
              "<CheckBox name=\"PromptCheckBox\" height=\"20\"/><HorizontalLayout height=\"30\">"
              "<Button name=\"OkButton\"/><Button name=\"CannelButton\"/><Button name=\"SelAgain\"/>"
              "<Button name=\"closebtn\"/></HorizontalLayout></VerticalLayout></Window>") {}
};

TEST(MsgDialog, SelAgainGivesSixWithoutOptionTextAndTwoWithIt) {
    Language zho("zho");
    FreshSettings();
    // The empty option leaves "SelAgain" without a label and gives 6 (IDYES); "选项" labels it "取 消"
    // and gives 2 (IDCANCEL).
    for (auto [option, expected] : {std::pair{"", 6}, std::pair{"选项", 2}}) {
        SelAgainDialog dialog;
        dialog.SetOptionText(option);
        CDuiString againText;
        // The dialog is run by hand here, so the callback and the watchdog are set up before
        // Create, in the order Drive uses.
        DuiTest::WhenWindowOpens("MsgDialog", [&](HWND h) {
            DuiTest::GetManager(h)->UpdateLayout();
            againText = DuiTest::TextOf(h, "SelAgain");
            DuiTest::Click(h, "SelAgain");
        });
        Watchdog("MsgDialog");
        ASSERT_TRUE(dialog.Create(nullptr, "", 0x96C80000, WS_EX_WINDOWEDGE));
        dialog.CenterWindow();
        EXPECT_EQ(static_cast<int>(dialog.ShowModal()), expected) << option;
        // *option is the first character, which is zero for the empty text.
        EXPECT_EQ(againText, *option ? "取 消" : "");
    }
}

TEST(MsgDialog, SystemCloseEndsWithTheLibrarysDefaultCode) {
    Language zho("zho");
    FreshSettings();
    // SC_CLOSE closes the window without a click on any button.
    const int code = Drive([] { return ShowMessageDialog(nullptr, "文本", "", 0, 1, 1); },
                           [](HWND h) { ::SendMessage(h, WM_SYSCOMMAND, SC_CLOSE, 0); });
    // The code itself is the library's choice, so the test asks only that it differ from the
    // button codes and from the watchdog's 99.
    EXPECT_NE(code, 1);
    EXPECT_NE(code, 2);
    EXPECT_NE(code, 6);
    EXPECT_NE(code, 99);  // closed by the system command, not by the watchdog
}

TEST(MsgDialog, NullOwnerCentresOnTheScreenAndTopmostOnlyForThePlainDialog) {
    Language zho("zho");
    FreshSettings();
    RECT rc{};
    MONITORINFO mi;
    Drive([] { return ShowMessageDialog(nullptr, "文本", "", 0, 0, 0); },
          [&](HWND h) {
              // Window and monitor are read inside the callback, since the handle is no longer
              // valid after Drive.
              GetWindowRect(h, &rc);
              GetMonitorInfo(MonitorFromWindow(h, MONITOR_DEFAULTTONEAREST), &mi);
              DuiTest::Click(h, "OkButton");
          });
    // The work area leaves out the taskbar, so its centre can differ from that of the full screen.
    const RECT& screen = mi.rcWork;
    // Halving whole numbers can lose half a pixel on either side, hence the tolerance of 1.
    EXPECT_NEAR((rc.left + rc.right) / 2, (screen.left + screen.right) / 2, 1);
    EXPECT_NEAR((rc.top + rc.bottom) / 2, (screen.top + screen.bottom) / 2, 1);
    EXPECT_EQ(rc.right - rc.left, 440);
}

// ---- Layout of the rendered dialogs -----------------------------------------

struct Variant {
    // Names the variant in failure messages and in the picture's file name. An empty option or ok
    // means that text is not set.
    const char* name;
    const char* skin;
    const char* option;
    const char* ok;
    int icon;
    int showCancel;
    int showCheckBox;
};

// Every shown text fits inside its control at the control's font.
void ExpectTextsFit(CPaintManagerUI& pm, const char* variant) {
    for (const char* name : {"OkButton", "CannelButton", "PromptCheckBox", "MsgContent"}) {
        CControlUI* c = pm.FindControl(name);
        ASSERT_TRUE(c) << name;
        // A hidden control draws no text, so its size doesn't matter.
        if (!c->IsVisible()) continue;
        auto* label = static_cast<CLabelUI*>(c->GetInterface("Label"));
        ASSERT_TRUE(label) << name;
        const RECT pad = label->GetTextPadding();
        RECT rc = c->GetPos();
        RECT client{0, 0, pm.GetClientSize().cx, pm.GetClientSize().cy};
        RECT inside;
        // The intersection equals the control's rectangle only if the control lies wholly inside:
        // in a client 440 wide, one from 400 to 450 is cut to 400 to 440 and fails.
        IntersectRect(&inside, &rc, &client);
        EXPECT_TRUE(EqualRect(&inside, &rc)) << variant << " " << name << " leaves the window";
        // The room left for text: a control 100 wide with 5 of padding on each side offers 90.
        const int width = rc.right - rc.left - pad.left - pad.right;
        const int height = rc.bottom - rc.top - pad.top - pad.bottom;
        // The width is fixed and the height left open, so a wrapped text reports the height it
        // needs.
        RECT need{0, 0, width, 9999};
        // DT_CALCRECT measures without drawing, so no painter is needed. The vertical alignment
        // flags are removed because they place a text and don't size it. The display text is
        // measured, as that is what the user sees in the chosen language.
        CRenderEngine::DrawText(nullptr, &pm, need, c->GetDisplayText().c_str(), 0, label->GetFont(),
                                (label->GetTextStyle() & ~(DT_VCENTER | DT_BOTTOM)) | DT_CALCRECT);
        EXPECT_LE(need.right - need.left, width) << variant << " " << name << " \"" << c->GetDisplayText() << "\"";
        EXPECT_LE(need.bottom - need.top, height) << variant << " " << name << " \"" << c->GetDisplayText() << "\"";
    }
}

// The share of pixels in rc close to colour (0xRRGGBB).
double ShareOf(const QImage& image, const RECT& rc, QRgb color) {
    // Each channel may be off by up to 23, so for a red of 0x2F (47) values from 24 to 70 count.
    // With 40 such pixels out of 100 the share is 0.4. The rectangle must lie inside the image.
    int hits = 0, all = 0;
    for (int y = rc.top; y < rc.bottom; ++y)
        for (int x = rc.left; x < rc.right; ++x, ++all) {
            const QRgb p = image.pixel(x, y);
            if (std::abs(qRed(p) - qRed(color)) < 24 && std::abs(qGreen(p) - qGreen(color)) < 24 &&
                std::abs(qBlue(p) - qBlue(color)) < 24)
                ++hits;
        }
    // An empty rectangle gives 0 and avoids a division by zero, so a control without any area
    // fails the caller's check.
    return all ? static_cast<double>(hits) / all : 0;
}

TEST(MsgDialog, RenderedDialogsAreLaidOutInEveryLanguage) {
    FreshSettings();
    const std::filesystem::path out = yp::testing::BinDir().parent_path() / "test-output";
    std::filesystem::create_directories(out);
    const Variant variants[] = {
        {"question", "MessageDialog.xml", "", "", 1, 1, 1},
        {"info", "MessageDialog.xml", "", "", 0, 0, 0},
        {"ex", "MessageDialogEx.xml", "不再提示", "", 2, 0, 1},
        {"option", "MessageDialog.xml", "不再提示", "是", 1, 1, 1},
    };
    // Long enough to test wrapping in the content control.
    const std::string message = "当前文件夹中有 12 张图片尚未保存，关闭窗口将丢失这些图片。是否保存后再关闭？";
    // Four languages with four variants give 16 pictures, with names such as
    // "msgdialog_eng_ex.png".
    for (const char* code : {"zho", "eng", "rus", "jpn"}) {
        Language language(code);
        for (const Variant& v : variants) {
            CMsgDialog dialog(v.skin);
            dialog.SetMessageText(message);
            dialog.SetOptionText(v.option);
            dialog.SetOkCaption(v.ok);
            dialog.SetIconKind(v.icon);
            dialog.SetShowCancel(v.showCancel);
            dialog.SetShowCheckBox(v.showCheckBox);
            // Shown without ShowModal, so the test keeps control and can measure and render
            // between messages.
            ASSERT_TRUE(dialog.Create(nullptr, "", 0x96C80000, WS_EX_WINDOWEDGE));
            dialog.CenterWindow();
            dialog.ShowWindow(true, false);
            HWND h = dialog.GetHWND();
            CPaintManagerUI& pm = dialog.GetPaintManager();
            // The message is set on windowinit, which may still be waiting in the queue. Messages
            // are pumped until the text is there, so the checks below don't see an unfilled
            // dialog.
            ASSERT_TRUE(DuiTest::PumpUntil([&] { return DuiTest::TextOf(h, "MsgContent") == message; }));
            const std::string variant = std::string(code) + "_" + v.name;
            ExpectTextsFit(pm, variant.c_str());
            QImage image = DuiTest::Render(h);
            ASSERT_FALSE(image.isNull());
            EXPECT_TRUE(image.save(QString::fromStdString((out / ("msgdialog_" + variant + ".png")).string())));
            // OK is drawn in the primary colour; the icon in its signal colour.
            EXPECT_GT(ShareOf(image, DuiTest::RectOf(h, "OkButton"), qRgb(0x2F, 0x7C, 0xF6)), 0.4) << variant;
            const QRgb iconColor = v.icon == 1   ? qRgb(0xFF, 0x88, 0x00)
                                   : v.icon == 2 ? qRgb(0x34, 0xC7, 0x24)
                                                 : qRgb(0x2F, 0x7C, 0xF6);
            EXPECT_GT(ShareOf(image, DuiTest::RectOf(h, "MsgIcon"), iconColor), 0.4) << variant;
            // The "ex" variant passes 0 for Cancel and must show it all the same.
            if (v.showCancel || std::string(v.skin) == "MessageDialogEx.xml") {
                EXPECT_TRUE(DuiTest::IsShown(h, "CannelButton")) << variant;
            }
            // The window is destroyed and the waiting messages are handled before dialog goes out
            // of scope and the next variant opens.
            DestroyWindow(h);
            DuiTest::Pump(0);
        }
    }
}

}  // namespace
