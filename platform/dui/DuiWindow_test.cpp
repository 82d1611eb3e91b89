// Windows: notifications, modal loops, posted messages, timers, input and
// rendering.
#include "platform/dui/DuiTestSupport.h"
#include "platform/dui/UIWindowTitle.h"
#include "platform/win/WinSurface.h"
#include "testing/TestHome.h"

#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// Under LeakSanitizer: fontconfig keeps a few allocations for the whole process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

using duitest::OpenAndInit;
using duitest::TestButton;
using duitest::TestWindow;

namespace {

using DuiWindow = duitest::WindowTest;

// Tests below use fixed points in this layout. The band, which is also the caption, covers y 0 to
// 30 and the row y 30 to 70. With the inset and padding, "ok" spans x 10 to 90 and "cancel" x 100
// to 180, both y 35 to 65; "rest" takes what is left below.
const char* kButtons = R"(<Window size="300,200" caption="0,0,0,30">
  <VerticalLayout name="root" bkcolor="#FFFFFFFF">
    <HorizontalLayout name="band" height="30" bkcolor="#FF2B5797"><Control name="title" /></HorizontalLayout>
    <HorizontalLayout name="row" height="40" childpadding="10" inset="10,5,10,5">
      <TestButton name="ok" width="80" bkcolor="#FF3A7BD5" />
      <TestButton name="cancel" width="80" bkcolor="#FFE0E0E0" />
    </HorizontalLayout>
    <Control name="rest" />
  </VerticalLayout></Window>)";

TEST_F(DuiWindow, WindowInitComesOnceAfterTheFirstLayout) {
    TestWindow w(kButtons);
    RECT atInit{};
    int inits = 0;
    w.onNotify = [&](TNotifyUI& m) {
        if (m.sType == DUI_MSGTYPE_WINDOWINIT) {
            ++inits;
            atInit = w.Ctl("ok")->GetPos();
            w.Ctl("rest")->SetFixedHeight(10);  // changes in the handler are laid out before painting
        }
    };
    HWND h = w.Open();
    ASSERT_TRUE(h);
    // The notification comes out of the message loop, so code that needs a finished layout has to
    // pump first, as the next line does.
    EXPECT_EQ(inits, 0) << "not during Create";
    ASSERT_TRUE(DuiTest::PumpUntil([&] { return inits > 0; }));
    // A real rectangle shows that a layout ran before the handler. Its left edge, 10, is the row's
    // inset.
    EXPECT_FALSE(IsRectEmpty(&atInit));
    EXPECT_EQ(atInit.left, 10);
    ::MoveWindow(h, 0, 0, 320, 220, TRUE);
    // The resize and the render must not send the notification again, and the height set in the
    // handler has to last through the new layout.
    DuiTest::Pump(20);
    DuiTest::Render(h);
    EXPECT_EQ(inits, 1);
    EXPECT_EQ(DuiTest::RectOf(h, "rest").bottom - DuiTest::RectOf(h, "rest").top, 10);
    ::DestroyWindow(h);
}

TEST_F(DuiWindow, ClickNeedsPressAndReleaseInside) {
    TestWindow w(kButtons);
    HWND h = OpenAndInit(w);
    ASSERT_TRUE(DuiTest::Click(h, "ok"));
    EXPECT_EQ(w.Count("click:ok"), 1);
    POINT in = DuiTest::CenterOf(w.Ctl("cancel"));
    // The same x at y = 150 is in "rest", well below the row's end at 70.
    POINT out{in.x, 150};
    DuiTest::Drag(h, in, out);
    EXPECT_EQ(w.Count("click:cancel"), 0) << "released outside";
    // The pointer moves 5 pixels between press and release but stays in the button, so this one
    // counts.
    DuiTest::Drag(h, in, POINT{in.x + 5, in.y});
    EXPECT_EQ(w.Count("click:cancel"), 1);
    // Hover follows the pointer.
    auto* ok = static_cast<TestButton*>(w.Ctl("ok"));
    DuiTest::MouseMove(h, DuiTest::CenterOf(ok));
    EXPECT_TRUE(ok->hot);
    DuiTest::MouseMove(h, POINT{5, 150});
    EXPECT_FALSE(ok->hot);
    ::DestroyWindow(h);
}

TEST_F(DuiWindow, HostWindowMakesTheTestsOwnTags) {
    TestWindow w(
        duitest::Skin(R"(<VerticalLayout><Probe name="p" height="40" /><Unknown name="u" /></VerticalLayout>)"));
    std::vector<std::string> asked;
    w.factory = [&](LPCTSTR tag) -> CControlUI* {
        asked.emplace_back(tag);
        // Null means that no control is made for the tag. The loader leaves that element out and
        // still opens the window.
        return DuiEqualNoCase(tag, "Probe") ? new TestButton : nullptr;
    };
    HWND h = OpenAndInit(w);
    ASSERT_NE(dynamic_cast<TestButton*>(w.Ctl("p")), nullptr);
    EXPECT_EQ(w.Ctl("u"), nullptr) << "a tag the factory does not make is skipped";
    // The list is exact: the host is asked once for each tag the library doesn't know, in skin
    // order, and never for VerticalLayout.
    EXPECT_EQ(asked, (std::vector<std::string>{"Probe", "Unknown"}));
    ASSERT_TRUE(DuiTest::Click(h, "p"));
    EXPECT_EQ(w.Count("click:p"), 1);
    ::DestroyWindow(h);
}

TEST_F(DuiWindow, FocusMovesWithClicksAndTab) {
    TestWindow w(kButtons);
    HWND h = OpenAndInit(w);
    CPaintManagerUI* pm = DuiTest::GetManager(h);
    DuiTest::Click(h, "ok");
    EXPECT_EQ(pm->GetFocus(), w.Ctl("ok"));
    EXPECT_TRUE(w.Has("setfocus:ok"));
    DuiTest::KeyPress(h, static_cast<int>(VK_TAB));
    EXPECT_EQ(pm->GetFocus(), w.Ctl("cancel"));
    EXPECT_TRUE(w.Has("killfocus:ok"));
    // With the second flag set, the same key goes back, from "cancel" to "ok".
    DuiTest::KeyPress(h, static_cast<int>(VK_TAB), false, true);
    EXPECT_EQ(pm->GetFocus(), w.Ctl("ok"));
    // Keys reach the focused control as VK codes, characters as WM_CHAR.
    auto* ok = static_cast<TestButton*>(w.Ctl("ok"));
    // The click and the focus changes above left events behind. Without them the key press is at
    // index 0.
    ok->events.clear();
    DuiTest::KeyPress(h, 'A');
    // An assertion rather than an expectation, since the lines below index the first three
    // entries.
    ASSERT_GE(ok->events.size(), 3u);
    EXPECT_EQ(ok->events[0], UIEVENT_KEYDOWN);
    EXPECT_EQ(ok->events[1], UIEVENT_CHAR);
    EXPECT_EQ(ok->events[2], UIEVENT_KEYUP);
    w.Ctl("ok")->SetVisible(false);
    // The focus is dropped, not handed to the next control, so callers of GetFocus must be ready
    // for null.
    EXPECT_EQ(pm->GetFocus(), nullptr) << "a hidden control loses the focus";
    ::DestroyWindow(h);
}

TEST_F(DuiWindow, ShowModalReturnsTheCloseCodeAndFreesTheOwner) {
    TestWindow owner(kButtons);
    HWND ho = OpenAndInit(owner);
    TestWindow dlg(kButtons);
    dlg.onNotify = [&](TNotifyUI& m) {
        if (m.sType == DUI_MSGTYPE_CLICK && m.pSender->GetName() == "ok") dlg.Close(7);
    };
    ASSERT_TRUE(dlg.Open(ho));
    bool ownerDisabled = false;
    // ShowModal blocks, so whatever has to happen while it runs is queued beforehand and called
    // from inside its loop. Only there can the owner be seen disabled.
    DuiTest::Later([&] {
        ownerDisabled = !IsWindowEnabled(ho);
        // The click is aimed at the button's laid-out position, which is there once windowinit has
        // come.
        DuiTest::PumpUntil([&] { return dlg.HasType("windowinit"); });
        DuiTest::Click(dlg.GetHWND(), "ok");
    });
    UINT code = dlg.ShowModal();
    EXPECT_EQ(code, 7u);
    EXPECT_TRUE(ownerDisabled);
    EXPECT_TRUE(IsWindowEnabled(ho));
    // ShowModal returns only after the window is gone: the final message has come and the handle
    // is null. The dialog object itself still lives.
    EXPECT_TRUE(dlg.finalMessage);
    EXPECT_EQ(dlg.GetHWND(), nullptr);
    ::DestroyWindow(ho);
}

TEST_F(DuiWindow, SystemCloseEndsTheLoopWithTheDefaultCode) {
    TestWindow dlg(kButtons);
    ASSERT_TRUE(dlg.Open());
    // This close carries no code, so ShowModal gives 0. Close() without an argument gives IDOK
    // instead, as the Escape test shows.
    DuiTest::Later([&] { DuiTest::KeyPress(dlg.GetHWND(), static_cast<int>(VK_F4), false, false, true); });
    EXPECT_EQ(dlg.ShowModal(), 0u);
    EXPECT_EQ(dlg.GetHWND(), nullptr);
}

TEST_F(DuiWindow, QuitEndsNestedModalLoopsInTurn) {
    TestWindow outer(kButtons), inner(kButtons);
    ASSERT_TRUE(outer.Open());
    // Starts at a value that neither loop returns, so the 0 checked below must have come from
    // ShowModal.
    UINT innerCode = 99;
    bool innerReturned = false;
    DuiTest::Later([&] {
        ASSERT_TRUE(inner.Open(outer.GetHWND()));
        // Queued before the inner ShowModal blocks. The quit then ends the inner loop, this
        // callback returns into the outer loop, and that one ends as well.
        DuiTest::Later([&] { PostQuitMessage(3); }, 10);
        innerCode = inner.ShowModal();
        innerReturned = true;
    });
    UINT outerCode = outer.ShowModal();
    EXPECT_TRUE(innerReturned);
    // The 3 given to PostQuitMessage is not passed on as a close code: both dialogs return 0, as
    // if closed without a result.
    EXPECT_EQ(innerCode, 0u);
    EXPECT_EQ(outerCode, 0u);
    // Both windows still exist: quitting ends loops, it closes nothing.
    EXPECT_TRUE(IsWindow(outer.GetHWND()));
    EXPECT_TRUE(IsWindow(inner.GetHWND()));
    ::DestroyWindow(outer.GetHWND());
    EXPECT_FALSE(IsWindow(inner.GetHWND())) << "owned windows go with their owner";
    // The quit request is spent: a new loop runs.
    TestWindow again(kButtons);
    ASSERT_TRUE(again.Open());
    // Were the old quit still pending, the new loop would end at once with 0 and never reach the
    // 4.
    DuiTest::Later([&] { again.Close(4); }, 10);
    EXPECT_EQ(again.ShowModal(), 4u);
}

TEST_F(DuiWindow, MessageLoopRunsUntilQuit) {
    DuiTest::Later([] { PostQuitMessage(5); }, 5);
    // Unlike ShowModal, the plain loop returns the code given to PostQuitMessage.
    EXPECT_EQ(CPaintManagerUI::MessageLoop(), 5);
}

TEST_F(DuiWindow, MessagesPostedFromWorkersReachHandleMessageOnTheUiThread) {
    constexpr UINT WM_WORK = WM_USER + 77;
    TestWindow w(kButtons);
    HWND h = OpenAndInit(w);
    std::thread::id ui = std::this_thread::get_id();
    std::atomic<int> received{0};
    bool wrongThread = false;
    // Needs no lock as long as the handler runs on the UI thread, which wrongThread checks.
    std::vector<int> order;
    w.onMessage = [&](UINT msg, WPARAM wp, LPARAM, BOOL& handled) -> LRESULT {
        if (msg != WM_WORK) {
            handled = FALSE;
            return 0;
        }
        handled = TRUE;
        if (std::this_thread::get_id() != ui) wrongThread = true;
        order.push_back(static_cast<int>(wp));
        ++received;
        return 42;
    };
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([h, t] {
            // The value carries the sender and its count: 2007 is message 7 of worker 2, and
            // dividing by 1000 gives the worker back. Four workers with 50 messages each make the
            // 200 awaited below.
            for (int i = 0; i < 50; ++i) PostMessage(h, WM_WORK, static_cast<WPARAM>(t * 1000 + i), 0);
        });
    // Nothing is pumped during these joins, so they end only because PostMessage queues and
    // returns without waiting for the UI thread.
    for (auto& t : workers) t.join();
    ASSERT_TRUE(DuiTest::PumpUntil([&] { return received == 200; }, 3000));
    EXPECT_FALSE(wrongThread);
    // Each worker's messages keep their order.
    for (int t = 0; t < 4; ++t) {
        // Starts below 0, the first value of worker 0. Nothing is expected of the order between
        // different workers.
        int last = -1;
        for (int v : order)
            if (v / 1000 == t) {
                EXPECT_GT(v, last);
                last = v;
            }
    }
    // A cross-thread send waits for the UI thread's answer.
    std::atomic<LRESULT> answer{0};
    // The send blocks until the handler returns 42, so it needs a thread of its own while this one
    // pumps.
    std::thread sender([&] { answer = SendMessage(h, WM_WORK, 0, 0); });
    bool answered = DuiTest::PumpUntil([&] { return answer == 42; }, 3000);
    if (!answered) ::DestroyWindow(h);  // releases the sender
    sender.join();
    // Checked only after the join: a failed ASSERT leaves the function, and destroying a
    // std::thread that is still joinable would end the program.
    ASSERT_TRUE(answered);
    ::DestroyWindow(h);
    EXPECT_FALSE(PostMessage(h, WM_WORK, 0, 0)) << "a gone window takes no more messages";
}

TEST_F(DuiWindow, TimersReachControlsAndWindows) {
    TestWindow w(kButtons);
    HWND h = OpenAndInit(w);
    int windowTicks = 0;
    w.onMessage = [&](UINT msg, WPARAM wp, LPARAM, BOOL& handled) -> LRESULT {
        // Claims only the window's own timer, id 200, and leaves other messages to the usual
        // handling.
        handled = msg == WM_TIMER && wp == 200;
        if (handled) ++windowTicks;
        return 0;
    };
    CPaintManagerUI* pm = DuiTest::GetManager(h);
    CControlUI* ok = w.Ctl("ok");
    ASSERT_TRUE(pm->SetTimer(ok, 5, 15));
    ASSERT_TRUE(SetTimer(h, 200, 15, nullptr));
    // Two ticks of each show that the timers repeat and don't fire just once.
    ASSERT_TRUE(DuiTest::PumpUntil([&] { return w.Count("timer:ok") >= 2 && windowTicks >= 2; }, 3000));
    ASSERT_TRUE(pm->KillTimer(ok, 5));
    KillTimer(h, 200);
    // Lets a tick that was already under way arrive before the count is taken, so it can't be
    // mistaken for a live timer.
    DuiTest::Pump(10);
    int ticks = w.Count("timer:ok");
    // Long enough for about four ticks of 15 ms, had the timer gone on.
    DuiTest::Pump(60);
    EXPECT_EQ(w.Count("timer:ok"), ticks);
    // A control's timers stop when it is removed.
    ASSERT_TRUE(pm->SetTimer(w.Ctl("cancel"), 1, 10));
    // Nothing is pumped between setting the timer and removing the control, so not a single tick
    // may be counted, though the 60 ms below would hold about six.
    static_cast<CContainerUI*>(w.Ctl("row")->GetInterface("Container"))->Remove(w.Ctl("cancel"));
    DuiTest::Pump(60);
    EXPECT_EQ(w.Count("timer:cancel"), 0);
    ::DestroyWindow(h);
}

TEST_F(DuiWindow, DestroyingFromAHandlerIsSafe) {
    // On the heap, because deleteOnFinal makes the object delete itself with its window. A local
    // object would be destroyed a second time at the end of the test.
    auto* w = new TestWindow(kButtons);
    w->deleteOnFinal = true;
    HWND h = OpenAndInit(*w);
    // Captures the handle by value and does nothing after DestroyWindow, since the object that
    // holds this very handler may be gone by then.
    w->onNotify = [h](TNotifyUI& m) {
        if (m.sType == DUI_MSGTYPE_CLICK) ::DestroyWindow(h);
    };
    DuiTest::Click(h, "ok");  // the window and its object go inside the click
    EXPECT_FALSE(IsWindow(h));
    // Gives messages still queued for the dead window a chance to be handled, so that late use of
    // the object would show here.
    DuiTest::Pump(10);
}

TEST_F(DuiWindow, CentreMaximiseRestoreAndFullScreen) {
    TestWindow w(kButtons);
    HWND h = OpenAndInit(w);
    w.CenterWindow();
    RECT rc;
    GetWindowRect(h, &rc);
    MONITORINFO mi;
    ASSERT_TRUE(GetMonitorInfo(MonitorFromWindow(h, MONITOR_DEFAULTTOPRIMARY), &mi));
    // Halving odd sums drops half a pixel, hence the tolerance of 1.
    EXPECT_NEAR((rc.left + rc.right) / 2, (mi.rcWork.left + mi.rcWork.right) / 2, 1);
    EXPECT_NEAR((rc.top + rc.bottom) / 2, (mi.rcWork.top + mi.rcWork.bottom) / 2, 1);
    w.SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE);
    EXPECT_TRUE(IsZoomed(h));
    GetWindowRect(h, &rc);
    // Maximising fills the work area, while full screen below covers the whole monitor. Both must
    // give back the skin's width of 300.
    EXPECT_EQ(rc.right - rc.left, mi.rcWork.right - mi.rcWork.left);
    EXPECT_EQ(rc.top, mi.rcWork.top);
    w.SendMessage(WM_SYSCOMMAND, SC_RESTORE);
    EXPECT_FALSE(IsZoomed(h));
    GetWindowRect(h, &rc);
    EXPECT_EQ(rc.right - rc.left, 300);
    w.FullScreen(true);
    GetWindowRect(h, &rc);
    EXPECT_EQ(rc.right - rc.left, mi.rcMonitor.right - mi.rcMonitor.left);
    w.FullScreen(false);
    GetWindowRect(h, &rc);
    EXPECT_EQ(rc.right - rc.left, 300);
    POINT p{10, 20};
    ClientToScreen(h, &p);
    // The client area starts at the window's own left edge, with no frame between, so 10 in the
    // client is rc.left + 10 on the screen.
    EXPECT_EQ(p.x, rc.left + 10);
    ScreenToClient(h, &p);
    EXPECT_EQ(p.y, 20);
    ::DestroyWindow(h);
}

TEST_F(DuiWindow, CaptionPressMovesTheWindow) {
    TestWindow w(kButtons);
    HWND h = OpenAndInit(w);
    RECT before;
    GetWindowRect(h, &before);
    // The press at y = 10 is within the 30 pixel caption and away from the buttons. The window
    // follows the pointer by 40 across and 30 down.
    DuiTest::Drag(h, POINT{150, 10}, POINT{190, 40});
    RECT after;
    GetWindowRect(h, &after);
    EXPECT_EQ(after.left - before.left, 40);
    EXPECT_EQ(after.top - before.top, 30);
    EXPECT_EQ(w.Count("click:ok"), 0);
    ::DestroyWindow(h);
}

TEST_F(DuiWindow, RendersTheSkinToPng) {
    TestWindow w(R"(<Window size="200,120" roundcorner="20,20">
      <VerticalLayout bkcolor="#FFFFFFFF" bordersize="2" bordercolor="#FF2B5797">
        <Control name="band" height="30" bkcolor="#FF2B5797" />
        <Control name="half" height="30" bkcolor="#80FF0000" />
        <Control name="dashed" height="30" bordersize="1" bordercolor="#FF000000" borderstyle="dash" />
      </VerticalLayout></Window>)");
    HWND h = OpenAndInit(w);
    QImage img = DuiTest::Render(h);
    ASSERT_EQ(img.width(), 200);
    ASSERT_EQ(img.height(), 120);
    EXPECT_EQ(img.pixelColor(100, 15), QColor(0x2B, 0x57, 0x97));
    QColor half = img.pixelColor(100, 45);
    EXPECT_NEAR(half.red(), 255, 2);
    // An alpha of 0x80 is 128 of 255, so green over white is 255 * 127 / 255 = 127, while red
    // stays 255.
    EXPECT_NEAR(half.green(), 127, 3) << "alpha blended over white";
    // Three strips of 30 end near y = 90, so this point shows the layout's own white.
    EXPECT_EQ(img.pixelColor(100, 110), QColor(Qt::white));
    EXPECT_EQ(img.pixelColor(199, 105), QColor(0x2B, 0x57, 0x97)) << "the border";
    EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0) << "outside the rounded region";
    std::filesystem::path out = yp::testing::MakeTempDir("png") / "skin.png";
    ASSERT_TRUE(DuiTest::RenderToPng(h, out.string()));
    EXPECT_GT(std::filesystem::file_size(out), 100u);
    // With the variable set, the picture is also written to that folder under a fixed name,
    // replacing an earlier one. Unset, nothing more happens.
    if (const char* keep = std::getenv("YP_DUI_PNG_DIR")) {
        EXPECT_TRUE(DuiTest::RenderToPng(h, std::string(keep) + "/skin.png"));
    }
    ::DestroyWindow(h);
}

TEST_F(DuiWindow, ImagesDrawByDescriptorFromTheResourceFolder) {
    std::filesystem::path dir = yp::testing::MakeTempDir("img");
    QImage src(20, 20, QImage::Format_ARGB32);
    // The picture is magenta in its left half and green in its right half, so a pixel's colour
    // tells which part was drawn.
    src.fill(QColor(255, 0, 255));
    for (int y = 0; y < 20; ++y)
        for (int x = 10; x < 20; ++x) src.setPixelColor(x, y, QColor(0, 128, 0));
    ASSERT_TRUE(src.save(QString::fromStdString((dir / "pic.png").string())));
    yp::testing::WriteFile(dir / "s.svg",
                           "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'>"
                           "<rect width='10' height='10' fill='#0000ff'/></svg>");
    std::string skin = R"(<Window size="200,100"><HorizontalLayout bkcolor="#FFFFFFFF">
        <Control name="part" width="50" bkimage="file='pic.png' source='10,0,20,20'" />
        <Control name="keyed" width="50" bkimage="file='pic.png' mask='#FFFF00FF'" />
        <Control name="placed" width="50" bkimage="file='pic.png' dest='5,5,15,15'" />
        <Control name="vector" width="50" bkimage="s.svg" />
      </HorizontalLayout></Window>)";
    // Appending an empty path adds the closing separator to the folder name.
    TestWindow w(skin, (dir / "").string());
    HWND h = OpenAndInit(w);
    QImage img = DuiTest::Render(h);
    EXPECT_EQ(img.pixelColor(5, 50), QColor(0, 128, 0)) << "only the source part, stretched";
    // "keyed" covers x 50 to 100 and stretches 20 pixels to 50, so the masked magenta fills the
    // first 25. White shows at 55, and green begins at 75, which the next line checks at 85.
    EXPECT_EQ(img.pixelColor(55, 50), QColor(Qt::white)) << "the mask colour is transparent";
    EXPECT_EQ(img.pixelColor(85, 50), QColor(0, 128, 0));
    EXPECT_EQ(img.pixelColor(110, 50), QColor(Qt::white)) << "outside the dest rectangle";
    // "placed" starts at x = 100, so its dest covers 105 to 115 by 5 to 15. The point 107,8 falls
    // in the magenta half of the shrunken picture.
    EXPECT_EQ(img.pixelColor(107, 8), QColor(255, 0, 255));
    EXPECT_EQ(img.pixelColor(175, 50), QColor(0, 0, 255));
    // A missing image is dropped from the control after its first try.
    CControlUI* part = w.Ctl("part");
    part->SetBkImage("nothere.png");
    DuiTest::Render(h);
    EXPECT_STREQ(part->GetBkImage(), "");
    ::DestroyWindow(h);
}

TEST_F(DuiWindow, TextIsShownThroughTheTranslateMap) {
    // The library is given the address of this local map, so the pointer has to be taken back
    // before the test returns, as is done below.
    CDuiTranslateMap map{{"确 定", "OK"}};
    CPaintManagerUI::SetTranslateMap(&map);
    CControlUI c;
    c.SetText("确 定");
    // GetText keeps the text as set and only the display text is translated, so code that compares
    // texts doesn't depend on the language.
    EXPECT_EQ(c.GetText(), "确 定");
    EXPECT_EQ(c.GetDisplayText(), "OK");
    c.SetText("其他");
    EXPECT_EQ(c.GetDisplayText(), "其他");
    EXPECT_EQ(CPaintManagerUI::FindTranslateTextByKey("确 定"), "OK");
    CPaintManagerUI::SetTranslateMap(nullptr);
    EXPECT_EQ(CPaintManagerUI::FindTranslateTextByKey("确 定"), "确 定");
}

TEST_F(DuiWindow, NativeChildSurfaceShowsPicturesFromAnotherThread) {
    TestWindow w(R"(<Window size="200,100"><VerticalLayout><Control name="video" /></VerticalLayout></Window>)");
    HWND h = OpenAndInit(w);
    CPaintManagerUI* pm = DuiTest::GetManager(h);
    HWND child = pm->CreateNativeChild(w.Ctl("video"));
    ASSERT_TRUE(child);
    DuiTest::Render(h);
    int cw = 0, ch = 0;
    // The surface takes the place of its control, which fills the 200 by 100 window.
    ASSERT_TRUE(GetWindowSurfaceSize(child, &cw, &ch));
    EXPECT_EQ(cw, 200);
    EXPECT_EQ(ch, 100);
    std::thread renderer([child] {
        std::vector<std::uint32_t> pixels(4 * 4, 0xFF00C000u);
        SurfaceFrame f{pixels.data(), 4, 4, 16};
        PresentToWindow(child, f);
    });
    renderer.join();
    DuiTest::Pump(10);
    QImage img = DuiTest::Render(h);
    EXPECT_EQ(img.pixelColor(100, 50), QColor(0, 0xC0, 0));
    RECT rc;
    EXPECT_TRUE(GetClientRect(child, &rc));
    ::DestroyWindow(h);
    EXPECT_FALSE(PresentToWindow(child, SurfaceFrame{}));
}

// A lent picture (padded rows) is shown as it is and let go when the next
// one comes or the surface goes.
TEST_F(DuiWindow, NativeChildSurfaceKeepsALentPictureUntilTheNext) {
    TestWindow w(R"(<Window size="200,100"><VerticalLayout><Control name="video" /></VerticalLayout></Window>)");
    HWND h = OpenAndInit(w);
    HWND child = DuiTest::GetManager(h)->CreateNativeChild(w.Ctl("video"));
    ASSERT_TRUE(child);
    auto lend = [child](std::uint32_t colour) {
        // Each row holds 6 pixels, 4 of picture and 2 of padding, so the frame below gives a width
        // of 4 and a row length of 24 bytes.
        auto pixels = std::make_shared<std::vector<std::uint32_t>>(6 * 4, 0xFF0000FFu);  // the padding blue
        for (int y = 0; y < 4; ++y) std::fill_n(pixels->begin() + y * 6, 4, colour);
        std::thread([&] {
            SurfaceFrame f{pixels->data(), 4, 4, 24};
            // Shares ownership of the pixels with the surface, which may then go on reading them
            // after PresentToWindow returns.
            f.keep = pixels;
            PresentToWindow(child, f);
        }).join();
        // The local owners end with this call, so the weak pointer stays alive only while the
        // surface holds the picture.
        return std::weak_ptr<std::vector<std::uint32_t>>(pixels);
    };
    std::weak_ptr<std::vector<std::uint32_t>> first = lend(0xFF00C000u);
    EXPECT_FALSE(first.expired()) << "held while shown";
    DuiTest::Pump(10);
    QImage img = DuiTest::Render(h);
    EXPECT_EQ(img.pixelColor(100, 50), QColor(0, 0xC0, 0));
    // The last corner would turn blue if the row length were taken for the picture's width.
    EXPECT_EQ(img.pixelColor(199, 99), QColor(0, 0xC0, 0)) << "no padding shown";
    std::weak_ptr<std::vector<std::uint32_t>> second = lend(0xFFC00000u);
    // Nothing is pumped in between: presenting the second picture must itself release the first.
    EXPECT_TRUE(first.expired()) << "let go for the next";
    DuiTest::Pump(10);
    EXPECT_EQ(DuiTest::Render(h).pixelColor(100, 50), QColor(0xC0, 0, 0));
    ::DestroyWindow(h);
    DuiTest::Pump(10);
    EXPECT_TRUE(second.expired()) << "let go with the surface";
}

}  // namespace

namespace {

TEST_F(DuiWindow, FocusLeavesAWindowWhenAnotherIsActivated) {
    TestWindow a(kButtons), b(kButtons);
    HWND ha = OpenAndInit(a);
    int kills = 0;
    a.onMessage = [&](UINT msg, WPARAM, LPARAM, BOOL& handled) -> LRESULT {
        if (msg == WM_KILLFOCUS) ++kills;
        // Counts the message without claiming it, so the window's own focus handling still runs.
        handled = FALSE;
        return 0;
    };
    // The first window must hold the focus, or there would be none to lose when the second takes
    // over.
    SetFocus(ha);
    DuiTest::Pump(10);
    HWND hb = OpenAndInit(b);
    SetForegroundWindow(hb);
    SetFocus(hb);
    ASSERT_TRUE(DuiTest::PumpUntil([&] { return kills > 0; }, 2000));
    EXPECT_EQ(GetFocus(), hb);
    EXPECT_EQ(GetActiveWindow(), hb);
    ::DestroyWindow(hb);
    ::DestroyWindow(ha);
}

TEST_F(DuiWindow, TitlesShowThroughTheTranslationMapAndUntitledWindowsShowTheirOwners) {
    CDuiTranslateMap map{{"选项设置", "Options"}, {"QuickPdf", "Quick PDF"}};
    CPaintManagerUI::SetTranslateMap(&map);
    DuiSetApplicationTitle("Yelk Plimb");
    // Reads the title of the Qt widget, which is the translated one. GetWindowText below returns
    // the untranslated text.
    auto shown = [](HWND h) { return GetWindowWidget(h)->windowTitle().toStdString(); };
    TestWindow main(kButtons), options(kButtons), message(kButtons), lone(kButtons);
    HWND hm = main.Create(nullptr, "", WS_POPUP | WS_VISIBLE, 0);
    HWND ho = options.Create(hm, "选项设置", WS_POPUP | WS_VISIBLE, 0);
    HWND hq = message.Create(ho, "", WS_POPUP | WS_VISIBLE, 0);
    ASSERT_TRUE(hm && ho && hq);
    EXPECT_EQ(shown(hm), "Yelk Plimb") << "no title, no owner: the application's";
    EXPECT_EQ(shown(ho), "Options");
    EXPECT_EQ(shown(hq), "Options") << "no title: its owner's";
    char text[64] = {};
    GetWindowText(ho, text, sizeof text);
    EXPECT_STREQ(text, "选项设置") << "the title as set";
    SetWindowText(ho, "QuickPdf");
    EXPECT_EQ(shown(ho), "Quick PDF");
    // The owner's new title also reaches the untitled window it owns, without a call on that
    // window.
    EXPECT_EQ(shown(hq), "Quick PDF");
    HWND hl = lone.Create(nullptr, "Untranslated", WS_POPUP | WS_VISIBLE, 0);
    EXPECT_EQ(shown(hl), "Untranslated") << "a title the map lacks shows as it is";
    // Owned windows go before their owners, because destroying an owner takes its owned windows
    // along and would leave stale handles in the list.
    for (HWND h : {hl, hq, ho, hm}) ::DestroyWindow(h);
    // The title and the map belong to the whole process and would otherwise carry over into later
    // tests.
    DuiSetApplicationTitle("");
    CPaintManagerUI::SetTranslateMap(nullptr);
}

TEST_F(DuiWindow, EscapeClosesADialogAsItsCloseButtonDoesAndLeavesAWindowOfItsOwn) {
    TestWindow owner(kButtons);
    HWND ho = OpenAndInit(owner);
    // A dialog: Escape clicks its close button.
    TestWindow dlg(
        R"(<Window size="200,100"><VerticalLayout><TestButton name="closebtn" /></VerticalLayout></Window>)");
    ASSERT_TRUE(dlg.Open(ho));
    DuiTest::Later([&] {
        DuiTest::PumpUntil([&] { return dlg.HasType("windowinit"); });
        DuiTest::KeyPress(dlg.GetHWND(), static_cast<int>(VK_ESCAPE));
    });
    EXPECT_EQ(dlg.ShowModal(), IDOK) << "Close() without a code";
    // Escape went through the button's click notification, so handlers of that click run for the
    // key too.
    EXPECT_TRUE(dlg.Has("click:closebtn"));
    // One without a close button closes all the same.
    TestWindow bare(R"(<Window size="200,100"><VerticalLayout /></Window>)");
    ASSERT_TRUE(bare.Open(ho));
    DuiTest::Later([&] { DuiTest::KeyPress(bare.GetHWND(), static_cast<int>(VK_ESCAPE)); });
    EXPECT_EQ(bare.ShowModal(), IDOK);
    // A window without owner (a main window) stays.
    DuiTest::KeyPress(ho, static_cast<int>(VK_ESCAPE));
    // Leaves time for a close that was only posted to take effect before the window is checked.
    DuiTest::Pump(50);
    EXPECT_TRUE(IsWindow(ho));
    ::DestroyWindow(ho);
    TestWindow dlg2(
        R"(<Window size="200,100"><VerticalLayout><TestButton name="closebtn" /></VerticalLayout></Window>)");
    ASSERT_TRUE(dlg2.Open());
    DuiTest::Later([&] {
        DuiTest::PumpUntil([&] { return dlg2.HasType("windowinit"); });
        DuiTest::Click(dlg2.GetHWND(), "closebtn");
    });
    EXPECT_EQ(dlg2.ShowModal(), IDOK);
}

TEST_F(DuiWindow, ChildWindowsLiveInsideTheirParent) {
    TestWindow parent(kButtons),
        child(R"(<Window><VerticalLayout bkcolor="#FF00FF00"><TestButton name="inner" /></VerticalLayout></Window>)");
    HWND hp = OpenAndInit(parent);
    // The place is given in the parent's client coordinates, so the child covers 20 to 120 by 40
    // to 90 there.
    HWND hc = child.Create(hp, "", 0x10CF0000 | WS_CHILD, 0, 20, 40, 100, 50);
    ASSERT_TRUE(hc);
    DuiTest::PumpUntil([&] { return child.HasType("windowinit"); });
    EXPECT_EQ(GetParent(hc), hp);
    RECT rc;
    GetWindowRect(hc, &rc);
    POINT origin{0, 0};
    ClientToScreen(hp, &origin);
    EXPECT_EQ(rc.left, origin.x + 20);
    EXPECT_EQ(rc.top, origin.y + 40);
    QImage img = DuiTest::Render(hp);
    EXPECT_EQ(img.pixelColor(60, 60), QColor(0, 255, 0)) << "painted inside the parent";
    // Takes coordinates of the child: 50,25 is its centre, where its only button lies.
    DuiTest::ClickAt(hc, POINT{50, 25});
    EXPECT_TRUE(child.Has("click:inner"));
    ::DestroyWindow(hp);
    // The child goes with its parent, and its final message comes before its object leaves scope.
    EXPECT_FALSE(IsWindow(hc));
    EXPECT_TRUE(child.finalMessage);
}

}  // namespace

namespace {

TEST_F(DuiWindow, NoActivateToolWindowTakesFocusOnlyWhenGiven) {
    TestWindow owner(kButtons), popup(kButtons);
    HWND ho = OpenAndInit(owner);
    int kills = 0;
    popup.onMessage = [&](UINT msg, WPARAM, LPARAM, BOOL& handled) -> LRESULT {
        if (msg == WM_KILLFOCUS) ++kills;
        handled = FALSE;
        return 0;
    };
    HWND hp = popup.Create(nullptr, "", WS_POPUP | WS_VISIBLE, WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW | WS_EX_TOPMOST);
    ASSERT_TRUE(hp);
    // Focus can arrive late through the loop, so it is pumped before the check that the popup has
    // none.
    DuiTest::Pump(10);
    EXPECT_NE(GetFocus(), hp) << "shown without the focus";
    // The second argument asks for the focus as well, which the popup's style withholds when it is
    // merely shown.
    popup.ShowWindow(true, true);
    ASSERT_TRUE(DuiTest::PumpUntil([&] { return GetFocus() == hp; }));
    SetForegroundWindow(ho);
    SetFocus(ho);
    EXPECT_TRUE(DuiTest::PumpUntil([&] { return kills > 0; })) << "a click elsewhere closes such popups";
    ::DestroyWindow(hp);
    ::DestroyWindow(ho);
}

}  // namespace

namespace {

TEST_F(DuiWindow, SizeBoxBordersResizeAndTheCaptionIsNoClientArea) {
    TestWindow w(R"(<Window size="300,200" caption="0,0,0,30" sizebox="4,4,4,4" mininfo="200,150">
      <VerticalLayout><HorizontalLayout height="30"><TestButton name="capbtn" width="60" /><Control name="band" /></HorizontalLayout>
      <TestButton name="body" /></VerticalLayout></Window>)");
    HWND h = OpenAndInit(w);
    RECT before;
    GetWindowRect(h, &before);
    // x = 298 lies in the 4 pixel border at the right, 296 to 300. Moving it by 40 makes 300 into
    // 340 and leaves the left edge alone.
    DuiTest::Drag(h, POINT{298, 100}, POINT{338, 100});
    RECT after;
    GetWindowRect(h, &after);
    EXPECT_EQ(after.right - after.left, 340);
    EXPECT_EQ(after.left, before.left);
    // Moving the bottom border up by 100 would leave a height of 100, but the skin's minimum stops
    // it at 150.
    DuiTest::Drag(h, POINT{150, 198}, POINT{150, 98});
    GetWindowRect(h, &after);
    EXPECT_EQ(after.bottom - after.top, 150) << "not below the minimum";
    // Hover leaves a control when the pointer goes on to the caption.
    auto* body = static_cast<TestButton*>(w.Ctl("body"));
    DuiTest::MouseMove(h, POINT{100, 60});
    EXPECT_TRUE(body->hot);
    // The caption counts as non-client area, so the control must lose its hover without an
    // ordinary mouse move inside the client.
    DuiTest::MouseMove(h, POINT{200, 15});  // the plain band: caption
    EXPECT_FALSE(body->hot);
    EXPECT_EQ(w.Count("click:capbtn"), 0);
    ::DestroyWindow(h);
}

}  // namespace

TEST_F(DuiWindow, InitSizeChangedAtWindowInitResizesAboutTheCentre) {
    TestWindow w(kButtons);
    w.onNotify = [&](TNotifyUI& m) {
        if (m.sType == DUI_MSGTYPE_WINDOWINIT) {
            const SIZE s = w.m_PaintManager.GetInitSize();
            w.m_PaintManager.SetInitSize(s.cx, s.cy + 80);
        }
    };
    // Created without WS_VISIBLE, so it can be placed at 100,100 before it is shown and the
    // handler changes its size.
    HWND h = w.Create(nullptr, "test", WS_POPUP, 0);
    ::SetWindowPos(h, nullptr, 100, 100, 300, 200, SWP_NOZORDER);
    w.ShowWindow(true);
    ASSERT_TRUE(DuiTest::PumpUntil([&] { return w.HasType("windowinit"); }));
    RECT rc{};
    ASSERT_TRUE(GetWindowRect(h, &rc));
    EXPECT_EQ(rc.right - rc.left, 300);
    EXPECT_EQ(rc.bottom - rc.top, 280);
    EXPECT_EQ(rc.left, 100);
    // The 80 added pixels are shared between both sides: the top goes up from 100 to 60 and the
    // bottom down from 300 to 340. The width is unchanged, so the left edge stays.
    EXPECT_EQ(rc.top, 60);
    // The skin is laid out over the new size.
    DuiTest::GetManager(h)->UpdateLayout();
    EXPECT_EQ(DuiTest::GetManager(h)->GetRoot()->GetPos().bottom, 280);
    // The same size again moves nothing.
    w.m_PaintManager.SetInitSize(300, 280);
    RECT again{};
    GetWindowRect(h, &again);
    EXPECT_EQ(again, rc);
    ::DestroyWindow(h);
}
