// The information dialog, the tip window, the wait dialog and the flash popup.
#include "core/PublicData.h"
#include "core/ui/FlashPopup.h"
#include "core/ui/InfoDialog.h"
#include "core/ui/TipWindow.h"
#include "core/ui/UiTestSetup.h"
#include "core/ui/WaitDialog.h"
#include "testing/TestVideo.h"

#include <gtest/gtest.h>

#include <QImage>

#include <chrono>
#include <opencv2/imgcodecs.hpp>

namespace {

using ui_test::Language;
using yp::testing::MakeTempDir;

constexpr DWORD kDialogStyle = 0x96C80000;

// Both members are borrowed from the window that Open was given. They are of use only until the
// test destroys that window.
struct Shown {
    HWND h;
    CPaintManagerUI* pm;
};

// Creates, lays out and returns the window (not modal).
template <class W>
Shown Open(W& window, HWND owner = nullptr) {
    EXPECT_TRUE(window.Create(owner, "", kDialogStyle, WS_EX_WINDOWEDGE));
    window.CenterWindow();
    // Shown without taking the focus. The layout and the pump follow, so that control positions
    // and texts are ready when the caller looks at them.
    window.ShowWindow(true, false);
    HWND h = window.GetHWND();
    DuiTest::GetManager(h)->UpdateLayout();
    DuiTest::Pump(0);
    return Shown{h, DuiTest::GetManager(h)};
}

void Save(HWND h, const std::string& name) {
    const QImage image = DuiTest::Render(h);
    ASSERT_FALSE(image.isNull());
    EXPECT_TRUE(image.save(QString::fromStdString((ui_test::RenderFolder() / (name + ".png")).string())));
}

TEST(Popups, InformationDialogDescribesPicturesAndVideos) {
    const auto dir = MakeTempDir("info");
    const std::string jpg = (dir / "page 1.jpg").string();
    // cv::Mat takes rows before columns, so this picture is 3264 wide and 2448 high, as the cases
    // below expect.
    cv::imwrite(jpg, cv::Mat(2448, 3264, CV_8UC3, cv::Scalar(200, 180, 160)));
    const std::string wide = (dir / "wide.jpg").string();
    // A picture 30000 pixels wide, for which the dialog is expected to leave width and height
    // blank while still showing size and time.
    cv::imwrite(wide, cv::Mat(100, 30000, CV_8UC1, cv::Scalar(90)));
    const std::string mp4 = yp::testing::MakeTestVideo(dir / "clip.mp4", 640, 360);
    struct Case {
        std::string path, width, height;
        bool dated;
    };
    std::vector<Case> cases = {
        {jpg, "3264", "2448", true}, {wide, "", "", true}, {(dir / "gone.jpg").string(), "0", "0", false}};
    // The video case runs only when a test video could be made; an empty path means there is none.
    if (!mp4.empty()) cases.push_back({mp4, "640", "360", true});
    for (const char* code : {"zho", "eng"}) {
        Language language(code);
        for (const Case& c : cases) {
            CInfoDialog dialog("InformationDialog.xml", nullptr);
            dialog.SetFilePath(c.path);
            const Shown s = Open(dialog);
            // The width can appear some time after the window opens, so the test pumps until it is
            // there. A case that expects a blank width does not wait.
            ASSERT_TRUE(DuiTest::PumpUntil([&] { return !DuiTest::TextOf(s.h, "Width").empty() || c.width.empty(); }));
            EXPECT_EQ(DuiTest::TextOf(s.h, "Width"), c.width) << c.path;
            EXPECT_EQ(DuiTest::TextOf(s.h, "Height"), c.height) << c.path;
            EXPECT_EQ(DuiTest::TextOf(s.h, "UpdateTime").size(), c.dated ? 19u : 0u) << c.path;
            // A file that exists must show its size and a time of 19 characters; the missing one
            // shows neither, but has 0 for width and height.
            EXPECT_EQ(!DuiTest::TextOf(s.h, "FileSize").empty(), c.dated) << c.path;
            ui_test::ExpectTextsFit(*s.pm, std::string("info_") + code);
            if (std::string(code) == "eng") ui_test::ExpectNoChinese(*s.pm, "info_eng");
            // One picture per language is enough, so only the first case is saved.
            if (c.path == jpg) Save(s.h, std::string("popup_info_") + code);
            DestroyWindow(s.h);
            DuiTest::Pump(0);
        }
    }
    // The close button ends a modal run with 1.
    Language zho("zho");
    CInfoDialog dialog("InformationDialog.xml", nullptr);
    dialog.SetFilePath(jpg);
    ASSERT_TRUE(dialog.Create(nullptr, "图片详细信息", kDialogStyle, WS_EX_WINDOWEDGE));
    // ShowModal does not return until the dialog ends, so the click and the watchdog have to be
    // set up before it. The handle is read only when the click is carried out.
    DuiTest::Later([&] { DuiTest::Click(dialog.GetHWND(), "closebtn"); }, 50);
    ui_test::Watchdog("CInfoDialog");
    EXPECT_EQ(dialog.ShowModal(), 1u);
}

TEST(Popups, MissingSkinControlsAreSkipped) {
    Language zho("zho");
    const auto dir = MakeTempDir("skin");
    const std::string jpg = (dir / "a.jpg").string();
    cv::imwrite(jpg, cv::Mat(20, 30, CV_8UC3));
    // This skin has the file size label but no controls for width, height or time, so the dialog
    // must fill in what it finds and pass over the rest.
    CInfoDialog dialog("<Window size=\"200,100\"><VerticalLayout><Label name=\"FileSize\"/></VerticalLayout></Window>",
                       nullptr);
    dialog.SetFilePath(jpg);
    const Shown s = Open(dialog);
    EXPECT_FALSE(DuiTest::TextOf(s.h, "FileSize").empty());
    DestroyWindow(s.h);
    // An unparsable skin: an empty window, nothing found, nothing crashes.
    CWaitDialog broken("<Window><VerticalLayout>");
    const Shown b = Open(broken);
    // The skin gave no controls to colour, so this call must do nothing and return.
    broken.SetBackgroundColor(0xFF000001);
    DestroyWindow(b.h);
    DuiTest::Pump(0);
}

TEST(Popups, TipClosesItselfAndWaitDialogClosesWithTwo) {
    for (const char* code : {"zho", "eng"}) {
        Language language(code);
        CTipWindow tip("TipWindow.xml");
        const Shown s = Open(tip);
        ui_test::ExpectTextsFit(*s.pm, std::string("tip_") + code);
        Save(s.h, std::string("popup_tip_") + code);
        DestroyWindow(s.h);
        CWaitDialog wait("WaitDialog.xml");
        const Shown w = Open(wait);
        ui_test::ExpectTextsFit(*w.pm, std::string("wait_") + code);
        if (std::string(code) == "eng") ui_test::ExpectNoChinese(*w.pm, "wait_eng");
        Save(w.h, std::string("popup_wait_") + code);
        DestroyWindow(w.h);
        // The same class with another skin, so only the texts and the layout differ from the wait
        // dialog above.
        CWaitDialog exchange("ExchangeModelDialog.xml");
        const Shown x = Open(exchange);
        ui_test::ExpectTextsFit(*x.pm, std::string("exchange_") + code);
        DestroyWindow(x.h);
        DuiTest::Pump(0);
    }
    Language zho("zho");
    CTipWindow tip("TipWindow.xml");
    ASSERT_TRUE(tip.Create(nullptr, "TipWindow", kDialogStyle, 0x100));
    // The limit of 3000 ms lies above the 2500 ms allowed below, so a tip that closes somewhat
    // late fails on the measured time first.
    ui_test::Watchdog("TipWindow", 3000);
    const auto start = std::chrono::steady_clock::now();
    // Nothing clicks here: the tip has to end its own modal run, with result 1, between 450 and
    // 2500 ms after the start.
    EXPECT_EQ(tip.ShowModal(), 1u);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_GE(ms.count(), 450);
    EXPECT_LT(ms.count(), 2500);

    CWaitDialog wait("WaitDialog.xml");
    ASSERT_TRUE(wait.Create(nullptr, "pWaitDialog", kDialogStyle, 0));
    // Called after Create, when the skin's controls exist. The colour has to reach both the
    // background and the top layout.
    wait.SetBackgroundColor(0xFF000001);
    EXPECT_EQ(DuiTest::GetManager(wait.GetHWND())->FindControl("background")->GetBkColor(), 0xFF000001u);
    EXPECT_EQ(DuiTest::GetManager(wait.GetHWND())->FindControl("TopVerLayout")->GetBkColor(), 0xFF000001u);
    DuiTest::Later([&] { DuiTest::Click(wait.GetHWND(), "closebtn"); }, 50);
    ui_test::Watchdog("WaitDialogUI");
    // The close button gives 2 here, unlike the information dialog, where it gives 1.
    EXPECT_EQ(wait.ShowModal(), 2u);
}

TEST(Popups, FlashPopupClosesAfterItsTimeAndDiesWithItsOwner) {
    for (const char* code : {"zho", "eng"}) {
        Language language(code);
        auto* tip = new CFlashPopup;
        // Set before Create. The first argument is the display time in seconds and the second the
        // code of the fade effect checked below.
        tip->SetTip(1, 23, "..\\FlashTip.png", "已复制");
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(tip->Create(nullptr, "Copying", kDialogStyle, WS_EX_WINDOWEDGE));
        HWND h = tip->GetHWND();
        tip->ShowWindow(true, false);
        DuiTest::GetManager(h)->UpdateLayout();
        DuiTest::Pump(0);
        EXPECT_EQ(DuiTest::TextOf(h, "TextTip"), "已复制");
        // The background fades in (effect 23) once.
        auto* anim = static_cast<CAnimLayoutUI*>(DuiTest::Find(h, "AnimLayoutBk")->GetInterface("AnimLayout"));
        ASSERT_NE(anim, nullptr);
        EXPECT_TRUE(anim->IsStarted());
        EXPECT_EQ(anim->EffectCode(), 23);
        // The limit of 900 ms lies below the popup's life of one second, so the fade must be
        // complete while the window is still there to be measured and saved.
        EXPECT_TRUE(DuiTest::PumpUntil([&] { return anim->Phase() >= 100; }, 900));
        ui_test::ExpectTextsFit(*DuiTest::GetManager(h), std::string("flash_") + code);
        if (std::string(code) == "eng") ui_test::ExpectNoChinese(*DuiTest::GetManager(h), "flash_eng");
        Save(h, std::string("popup_flash_") + code);
        // Closes itself after one second (and deletes itself).
        EXPECT_TRUE(DuiTest::PumpUntil([&] { return !IsWindow(h); }, 4000));
        // The clock was started before Create, so the measured time includes the whole life of the
        // popup; 50 ms are allowed for timer inaccuracy.
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(950));
    }
    // The owner goes first: the popup goes with it, its wait ends at once,
    // and nothing arrives later.
    Language zho("zho");
    CTipWindow owner("TipWindow.xml");
    ASSERT_TRUE(owner.Create(nullptr, "", kDialogStyle, 0));
    auto* tip = new CFlashPopup;
    // With a display time of 30 seconds the popup cannot end by its own timer during the test, so
    // its end must come from the owner.
    tip->SetTip(30, 23, "..\\FlashTip.png", "复制成功");
    ASSERT_TRUE(tip->Create(owner.GetHWND(), "Copying", kDialogStyle, WS_EX_WINDOWEDGE));
    HWND h = tip->GetHWND();
    const auto start = std::chrono::steady_clock::now();
    // Windows destroys owned windows together with their owner, before this call returns, so the
    // popup must be gone without any pumping.
    DestroyWindow(owner.GetHWND());
    EXPECT_FALSE(IsWindow(h));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    // Lets anything still queued for the destroyed popup run now, so that a late access would show
    // up in this test and not in a later one.
    DuiTest::Pump(50);
}

TEST(Popups, CopiedTipIsPlaced) {
    Language zho("zho");
    // There is no owner, so 300 and 200 must come out as the window's left and top on the screen.
    CFlashPopup::ShowCopiedTip(nullptr, "已复制", 300, 200);
    HWND h = DuiTest::FindWindowByClass("FlashPopup");
    ASSERT_NE(h, nullptr);
    RECT rc{};
    GetWindowRect(h, &rc);
    EXPECT_EQ(rc.left, 300);
    EXPECT_EQ(rc.top, 200);
    EXPECT_EQ(rc.right - rc.left, 200);
    EXPECT_EQ(rc.bottom - rc.top, 72);
    // Closed here and not left to its timer, because other tests look the popup up by its class
    // and could find this one.
    DestroyWindow(h);
    DuiTest::Pump(0);
}

// The window lists name a tip or notice by what it says.
TEST(Popups, TipsAndNoticesAreListedUnderWhatTheySay) {
    CTipWindow owner("TipWindow.xml");
    for (const char* code : {"eng", "zho"}) {
        Language language(code, true);
        // The same object is used on both passes; its window is destroyed at the end of each, so
        // Create can be called again.
        ASSERT_TRUE(owner.Create(nullptr, "", kDialogStyle, 0));
        SetWindowPos(owner.GetHWND(), nullptr, 100, 100, 800, 600, SWP_NOZORDER);
        for (const bool notice : {false, true}) {
            if (notice)
                CFlashPopup::ShowNotice(owner.GetHWND(), "后台任务执行完毕！", 4);
            else
                CFlashPopup::ShowCopiedTip(owner.GetHWND(), "已复制", 300, 200);
            HWND h = DuiTest::FindWindowByClass("FlashPopup");
            ASSERT_NE(h, nullptr);
            DuiTest::GetManager(h)->UpdateLayout();
            // Compares the title with the text as displayed, not with the Chinese text passed in,
            // so under English both must be the translated one.
            EXPECT_EQ(DuiShownTitle(h), DuiTest::Find(h, "TextTip")->GetDisplayText()) << code << " " << notice;
            // Must go before the next popup is shown, since the search by class would otherwise be
            // able to return the old one.
            DestroyWindow(h);
            DuiTest::Pump(0);
        }
        DestroyWindow(owner.GetHWND());
    }
}

}  // namespace
