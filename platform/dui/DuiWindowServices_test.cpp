// Window services the program's windows rely on: float children placed by
// code, native surfaces at a rectangle, the notification icon without a
// notification area, waits that serve sent messages, UI-thread checks, an
// edit's colours reaching its open editor.
#include "platform/dui/DuiTestSupport.h"
#include "platform/win/WinSurface.h"
#include "platform/win/WinSync.h"

#include <QLineEdit>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using duitest::OpenAndInit;
using duitest::PixelAt;
using duitest::Skin;
using duitest::TestWindow;

namespace {

using DuiServices = duitest::WindowTest;

TEST_F(DuiServices, AFloatChildPlacedByCodeKeepsItsPlace) {
    TestWindow w(Skin(R"(<HorizontalLayout><Control name="side" width="100" />
        <Container name="view"><Control name="frame" float="true" pos="10,10,60,60" /></Container></HorizontalLayout>)"));
    HWND h = OpenAndInit(w);
    // The side control takes the first 100 pixels, so the view starts at x = 100 and the skin's
    // 10,10,60,60 becomes 110,10,160,60.
    EXPECT_EQ(DuiTest::RectOf(h, "frame"), (RECT{110, 10, 160, 60})) << "the skin's place at first";
    // The fitted view moves its frame by code...
    w.Ctl("frame")->SetPos(RECT{150, 40, 250, 90});
    // ... and the next layout (a resize, the side menu growing) keeps it.
    ::MoveWindow(h, 0, 0, 500, 300, TRUE);
    DuiTest::GetManager(h)->UpdateLayout();
    EXPECT_EQ(DuiTest::RectOf(h, "frame"), (RECT{150, 40, 250, 90}));
    w.Ctl("side")->SetFixedWidth(140);
    DuiTest::GetManager(h)->UpdateLayout();
    // The view's left edge moves from 100 to 140, so the frame's goes from 150 to 190. Its width
    // of 100 stays.
    EXPECT_EQ(DuiTest::RectOf(h, "frame"), (RECT{190, 40, 290, 90})) << "at its offset in the moved parent";
    // SetPos took window coordinates, but the offset kept is relative to the view: 150 - 100 = 50
    // across, 40 down.
    EXPECT_EQ(w.Ctl("frame")->GetFixedXY(), (SIZE{50, 40}));
    ::DestroyWindow(h);
}

TEST_F(DuiServices, ANativeSurfaceAtARectangleMovesAndHides) {
    TestWindow w(Skin(R"(<VerticalLayout bkcolor="#FFFFFFFF" />)"));
    HWND h = OpenAndInit(w);
    CPaintManagerUI* pm = DuiTest::GetManager(h);
    HWND player = pm->CreateNativeChildAt(RECT{20, 30, 120, 90});
    ASSERT_TRUE(player);
    std::thread([player] {
        // This vector dies when the thread's function returns, before the window is rendered
        // below, so the surface can't rely on the caller's pixels after PresentToWindow. The last
        // member, 32, is the row length in bytes: 8 pixels of 4 bytes.
        std::vector<std::uint32_t> pixels(8 * 8, 0xFF00C000u);
        PresentToWindow(player, SurfaceFrame{pixels.data(), 8, 8, 32});
    }).join();
    DuiTest::Pump(10);
    QImage shot = DuiTest::Render(h);
    EXPECT_EQ(PixelAt(shot, POINT{70, 60}), 0xFF00C000u);
    EXPECT_EQ(PixelAt(shot, POINT{10, 10}), 0xFFFFFFFFu);
    pm->NeedUpdate();
    pm->UpdateLayout();
    RECT rc{};
    GetWindowRect(player, &rc);
    POINT origin{0, 0};
    ClientToScreen(h, &origin);
    EXPECT_EQ(rc.left - origin.x, 20) << "no layout moves it";
    ::MoveWindow(player, 200, 100, 50, 50, TRUE);
    shot = DuiTest::Render(h);
    // The old centre shows the white layout again, while 220,120 lies inside the new place, 200 to
    // 250 by 100 to 150.
    EXPECT_EQ(PixelAt(shot, POINT{70, 60}), 0xFFFFFFFFu);
    EXPECT_EQ(PixelAt(shot, POINT{220, 120}), 0xFF00C000u);
    ::ShowWindow(player, SW_HIDE);
    EXPECT_EQ(PixelAt(DuiTest::Render(h), POINT{220, 120}), 0xFFFFFFFFu);
    EXPECT_FALSE(IsWindowVisible(player));
    ::DestroyWindow(h);
    EXPECT_FALSE(PresentToWindow(player, SurfaceFrame{}));
}

TEST_F(DuiServices, NotificationIconWithoutANotificationArea) {
    TestWindow w(Skin("<VerticalLayout />"));
    HWND h = OpenAndInit(w);
    NOTIFYICONDATA d;
    d.hWnd = h;
    d.uID = 107;
    d.uFlags = NIF_MESSAGE | NIF_TIP | NIF_INFO;
    d.uCallbackMessage = 1465;
    std::snprintf(d.szTip, sizeof d.szTip, "Yelk");
    std::snprintf(d.szInfo, sizeof d.szInfo, "后台任务执行完毕！");
    std::snprintf(d.szInfoTitle, sizeof d.szInfoTitle, "OCR");
    ASSERT_TRUE(Shell_NotifyIcon(NIM_ADD, &d)) << "kept without a notification area";
    // An icon is known by its window and uID together, so the same pair can't be added twice. The
    // refused call leaves the counts below alone.
    EXPECT_FALSE(Shell_NotifyIcon(NIM_ADD, &d)) << "already there";
    std::snprintf(d.szInfo, sizeof d.szInfo, "second");
    ASSERT_TRUE(Shell_NotifyIcon(NIM_MODIFY, &d));
    std::vector<DuiTrayIconState> icons = DuiTrayIcons();
    ASSERT_EQ(icons.size(), 1u);
    EXPECT_EQ(icons[0].hWnd, h);
    EXPECT_EQ(icons[0].uID, 107u);
    EXPECT_EQ(icons[0].uCallbackMessage, 1465u);
    EXPECT_EQ(icons[0].tip, "Yelk");
    EXPECT_EQ(icons[0].adds, 1);
    EXPECT_EQ(icons[0].modifies, 1);
    // One balloon came with the add, which carried NIF_INFO too, and one with the change.
    EXPECT_EQ(icons[0].balloons, 2);
    EXPECT_EQ(icons[0].balloonTitle, "OCR");
    EXPECT_EQ(icons[0].balloonText, "second");
    ASSERT_TRUE(Shell_NotifyIcon(NIM_DELETE, &d));
    EXPECT_FALSE(Shell_NotifyIcon(NIM_MODIFY, &d));
    EXPECT_TRUE(DuiTrayIcons().empty());
    ::DestroyWindow(h);
}

TEST_F(DuiServices, AWaitForAThreadServesItsSendsButNotPostedMessages) {
    TestWindow w(Skin("<VerticalLayout />"));
    HWND h = OpenAndInit(w);
    // Plain ints will do, because the handler runs on the thread that reads them. The answer is
    // written by the worker, so it is atomic.
    int sent = 0, posted = 0;
    w.onMessage = [&](UINT msg, WPARAM, LPARAM, BOOL& handled) -> LRESULT {
        handled = msg == WM_USER + 1 || msg == WM_USER + 2;
        if (msg == WM_USER + 1) ++sent;
        if (msg == WM_USER + 2) ++posted;
        return msg == WM_USER + 1 ? 42 : 0;
    };
    std::atomic<LRESULT> answer{0};
    // The post comes before both sends, so it is already queued while they are served. That makes
    // the zero count after the wait meaningful.
    HANDLE worker = StartThread([&] {
        ::PostMessage(h, WM_USER + 2, 0, 0);
        // A worker ending tells the window first, as they do around pickers.
        answer = ::SendMessage(h, WM_USER + 1, 0, 0);
        answer = answer + ::SendMessage(h, WM_USER + 1, 0, 0);
        return DWORD{0};
    });
    // The worker can't end until this thread answers its two sends, and this thread is waiting for
    // the worker. A wait that served no sends would hold both up until the 5000 ms ran out.
    ASSERT_EQ(DuiWaitServingSentMessages(worker, 5000), WAIT_OBJECT_0) << "no deadlock";
    EXPECT_EQ(sent, 2);
    EXPECT_EQ(answer.load(), 84);
    EXPECT_EQ(posted, 0) << "posted messages wait for the loop";
    CloseHandle(worker);
    DuiTest::PumpUntil([&] { return posted == 1; });
    EXPECT_EQ(posted, 1);
    // Nothing sets this event, so the wait has to run its full 30 ms and report the timeout.
    HANDLE never = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    EXPECT_EQ(DuiWaitServingSentMessages(never, 30), WAIT_TIMEOUT);
    CloseHandle(never);
    ::DestroyWindow(h);
}

TEST_F(DuiServices, ControlsOfAWindowChangedOffTheUiThreadEndTheProgram) {
    // The threadsafe style runs the test program anew for the death check instead of only forking,
    // which matters because the checked statement starts a thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TestWindow w(Skin(R"(<VerticalLayout><Label name="status" /></VerticalLayout>)"));
    HWND h = OpenAndInit(w);
    ASSERT_TRUE(DuiUiThreadChecksEnabled());
    CControlUI* status = w.Ctl("status");
    status->SetText("ui thread: fine");
    // The program ends in the child process of the death test, so the window here lives on. The
    // text is matched against what the child wrote to stderr.
    EXPECT_DEATH(std::thread([status] { status->SetText("from a worker"); }).join(), "off the UI thread");
    // A control not in a window yet may be made anywhere.
    std::thread([] {
        CControlUI loose;
        loose.SetText("built by a worker");
    }).join();
    ::DestroyWindow(h);
}

TEST_F(DuiServices, AnEditsColoursSetInItsFocusHandlersReachTheOpenEditor) {
    TestWindow w(Skin(R"(<VerticalLayout><Edit name="edtSearch" text="索引搜索" height="30" textcolor="#FFCACACA" />
        <Button name="other" height="30" /><Control /></VerticalLayout>)"));
    w.onNotify = [&](TNotifyUI& m) {
        if (!m.pSender || m.pSender->GetName() != "edtSearch") return;
        auto* edit = static_cast<CEditUI*>(m.pSender->GetInterface("Edit"));
        if (m.sType == DUI_MSGTYPE_SETFOCUS) {
            edit->SetTextColor(0xFF808080);
            edit->SetText("");
            edit->SetMaxChar(1);
        } else if (m.sType == DUI_MSGTYPE_KILLFOCUS) {
            // The four characters are set while the limit is still 1, and they all stay: the limit
            // holds for typing, not for SetText.
            edit->SetText("索引搜索");
            edit->SetTextColor(0xFFCACACA);
            edit->SetMaxChar(8);
        }
    };
    HWND h = OpenAndInit(w);
    ASSERT_TRUE(DuiTest::Click(h, "edtSearch"));
    auto* edit = static_cast<CEditUI*>(w.Ctl("edtSearch")->GetInterface("Edit"));
    QLineEdit* editor = edit->GetEditor();
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->styleSheet().contains("rgba(128,128,128,1.000)")) << editor->styleSheet().toStdString();
    EXPECT_EQ(editor->maxLength(), 1);
    DuiTest::Type(h, "", "ab");
    EXPECT_EQ(DuiTest::TextOf(h, "edtSearch"), "a") << "one character";
    ASSERT_TRUE(DuiTest::Click(h, "other"));
    EXPECT_EQ(edit->GetTextColor(), 0xFFCACACAu);
    EXPECT_EQ(DuiTest::TextOf(h, "edtSearch"), "索引搜索") << "code sets more than the user may type";
    ASSERT_TRUE(DuiTest::Click(h, "edtSearch"));
    // The second focus runs the handler again and takes the limit from 8 back to 1. The pointer is
    // the one fetched earlier, so the editor object has to outlive the loss of focus.
    EXPECT_EQ(editor->maxLength(), 1);
    ::DestroyWindow(h);
}

}  // namespace
