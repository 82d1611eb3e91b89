// Desktop calls: keyboard hook, clipboard, fonts, system parameters, window
// drawing outside a paint pass.
#include "platform/dui/DuiTestSupport.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cstring>

using duitest::OpenAndInit;
using duitest::TestButton;
using duitest::TestWindow;

namespace {

using DuiWin32 = duitest::WindowTest;

// The button is the only child in a 200 x 100 window, so it receives the keys in the hook test,
// and its white surroundings serve as the background for the drawing test.
const char* kSkin =
    R"(<Window size="200,100"><VerticalLayout bkcolor="#FFFFFFFF"><TestButton name="b" /></VerticalLayout></Window>)";

// The hook is a plain function with no context argument, so it shares its state with the test
// through these globals. Each entry holds the key and whether it was going up.
std::vector<std::pair<WPARAM, bool>> g_seen;
WPARAM g_swallow = 0;
LRESULT CALLBACK_Hook(int code, WPARAM vk, LPARAM lp) {
    // Bit 31 of lParam is set when the key is being released.
    if (code == HC_ACTION) g_seen.emplace_back(vk, (lp & 0x80000000) != 0);
    // A nonzero result keeps the key from reaching the window.
    return vk == g_swallow ? 1 : 0;
}

TEST_F(DuiWin32, KeyboardHookSeesKeysFirstAndCanSwallowThem) {
    TestWindow w(kSkin);
    HWND h = OpenAndInit(w);
    DuiTest::Click(h, "b");
    auto* b = static_cast<TestButton*>(w.Ctl("b"));
    g_seen.clear();
    g_swallow = VK_F5;
    HHOOK hook = SetWindowsHookEx(WH_KEYBOARD, CALLBACK_Hook, nullptr, GetCurrentThreadId());
    ASSERT_TRUE(hook);
    // The click before has left events of its own, and only those of the two key presses may be
    // counted.
    b->events.clear();
    DuiTest::KeyPress(h, 'A');
    DuiTest::KeyPress(h, static_cast<int>(VK_F5));
    // Two keys, each going down and up, make four calls. F5 is among them because the hook runs
    // before the key is dropped.
    ASSERT_EQ(g_seen.size(), 4u);
    EXPECT_EQ(g_seen[0], std::make_pair(WPARAM{'A'}, false));
    EXPECT_EQ(g_seen[1], std::make_pair(WPARAM{'A'}, true));
    EXPECT_EQ(g_seen[2].first, VK_F5);
    int keyDowns = 0;
    for (int e : b->events) keyDowns += e == UIEVENT_KEYDOWN;
    EXPECT_EQ(keyDowns, 1) << "F5 was swallowed by the hook";
    EXPECT_TRUE(UnhookWindowsHookEx(hook));
    g_seen.clear();
    DuiTest::KeyPress(h, 'A');
    EXPECT_TRUE(g_seen.empty());
    ::DestroyWindow(h);
}

TEST_F(DuiWin32, ClipboardTakesUtf16Text) {
    const std::u16string text = u"已复制 code\r\n";
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_FALSE(OpenClipboard(nullptr)) << "open once at a time";
    EXPECT_TRUE(EmptyClipboard());
    // Two bytes for each UTF-16 unit plus two for the terminator: the 10 units here need 22 bytes.
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, text.size() * 2 + 2);
    auto* p = static_cast<char16_t*>(GlobalLock(mem));
    std::memcpy(p, text.c_str(), text.size() * 2 + 2);
    GlobalUnlock(mem);
    // Once this succeeds the clipboard owns the memory, so the test must not free it.
    EXPECT_TRUE(SetClipboardData(CF_UNICODETEXT, mem));
    EXPECT_TRUE(CloseClipboard());
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
    // The text was put in as UTF-16 and is asked for as CF_TEXT, so this also checks the
    // conversion to UTF-8. The handle stays the clipboard's.
    auto* back = static_cast<HGLOBAL>(GetClipboardData(CF_TEXT));
    ASSERT_TRUE(back);
    EXPECT_STREQ(static_cast<const char*>(GlobalLock(back)), "已复制 code\r\n");
    CloseClipboard();
}

TEST_F(DuiWin32, LogicalFontsAndSystemParameters) {
    LOGFONT lf;
    ASSERT_TRUE(SystemParametersInfo(SPI_GETICONTITLELOGFONT, sizeof lf, &lf, 0));
    // A negative lfHeight gives the height of the characters, not of the whole line cell. That is
    // why -20 leads to a measured height of at least 20 below.
    EXPECT_LT(lf.lfHeight, 0);
    lf.lfHeight = -20;
    lf.lfWeight = FW_BOLD;
    std::strcpy(lf.lfFaceName, "微软雅黑");
    HFONT f = CreateFontIndirect(&lf);
    ASSERT_TRUE(f);
    LOGFONT back;
    EXPECT_EQ(GetObject(f, sizeof back, &back), static_cast<int>(sizeof back));
    EXPECT_EQ(back.lfHeight, -20);
    EXPECT_EQ(back.lfWeight, FW_BOLD);
    HDC dc = GetDC(nullptr);
    ASSERT_TRUE(dc);
    HGDIOBJ old = SelectObject(dc, f);
    SIZE narrow, wide;
    GetTextExtentPoint32(dc, "ab", -1, &narrow);
    GetTextExtentPoint32(dc, "abab", -1, &wide);
    EXPECT_GT(narrow.cx, 0);
    EXPECT_GT(wide.cx, narrow.cx);
    EXPECT_GE(narrow.cy, 20);
    // The font must be out of the device context before it is deleted.
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    EXPECT_TRUE(DeleteObject(f));
    RECT work;
    ASSERT_TRUE(SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0));
    EXPECT_GT(work.right - work.left, 0);
}

TEST_F(DuiWin32, DrawingOnTheWindowOutsideAPaintShowsOverTheControls) {
    TestWindow w(kSkin);
    HWND h = OpenAndInit(w);
    HDC dc = GetDC(h);
    ASSERT_TRUE(dc);
    CRenderEngine::DrawEllipse(dc, RECT{40, 20, 80, 60}, 6, 0xFFAC6666u);
    // RGB builds a COLORREF with red in the low byte, while DrawEllipse above takes 0xAARRGGBB.
    HPEN pen = CreatePen(PS_SOLID, 3, RGB(0, 0, 255));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    MoveToEx(dc, 100, 50, nullptr);
    LineTo(dc, 180, 50);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
    ReleaseDC(h, dc);
    QImage img = DuiTest::Render(h);
    EXPECT_EQ(img.pixelColor(140, 50), QColor(0, 0, 255));
    // (60, 40) is the centre of the ellipse.
    EXPECT_EQ(img.pixelColor(60, 40), QColor(Qt::white)) << "an outline only";
    // x 42 lies within the 6 px outline at the left edge. Comparing red with blue, not an exact
    // colour, leaves room for smoothed edges.
    QColor ring = img.pixelColor(42, 40);
    EXPECT_GT(ring.red(), ring.blue());
    ::MoveWindow(h, 0, 0, 210, 100, TRUE);
    img = DuiTest::Render(h);
    EXPECT_EQ(img.pixelColor(140, 50), QColor(Qt::white)) << "gone after a resize";
    ::DestroyWindow(h);
}

}  // namespace
