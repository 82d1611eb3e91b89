// Scroll bars: the containers' own bars styled from code as the file lists
// style them, thumb drag, track paging, state images, free-standing bars.
#include "platform/dui/DuiTestSupport.h"
#include "testing/TestHome.h"

#include <gtest/gtest.h>

using duitest::OpenAndInit;
using duitest::PixelAt;
using duitest::Skin;
using duitest::TestWindow;
using duitest::WriteSolidPng;

namespace {

using DuiScrollBar = duitest::WindowTest;

constexpr DWORD kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kGreen = 0xFF00FF00, kYellow = 0xFFFFFF00, kGrey = 0xFF808080,
                kWhite = 0xFFFFFFFF;

// Ten rows of 100 in a 400 x 300 window: 700 to scroll.
std::string Rows(const std::string& attributes = "") {
    // The extra attributes go inside the opening tag after the fixed ones, so they must be written
    // as XML attributes.
    std::string s = "<VerticalLayout name=\"list\" vscrollbar=\"true\" bkcolor=\"#FFFFFFFF\" " + attributes + ">";
    for (int i = 0; i < 10; ++i) s += "<Control name=\"r" + std::to_string(i) + "\" height=\"100\" />";
    return s + "</VerticalLayout>";
}

std::filesystem::path Pictures() {
    // Each picture has its own colour, so a single pixel tells which one was drawn. The returned
    // folder must be given to the TestWindow, as the tests name the pictures without a path.
    auto dir = yp::testing::MakeTempDir("bars");
    WriteSolidPng(dir / "bk.png", 6, 6, QColor(kRed));
    WriteSolidPng(dir / "thumb.png", 6, 6, QColor(kBlue));
    WriteSolidPng(dir / "hot.png", 6, 6, QColor(kGreen));
    WriteSolidPng(dir / "pushed.png", 6, 6, QColor(kYellow));
    WriteSolidPng(dir / "disabled.png", 6, 6, QColor(kGrey));
    return dir;
}

// The skin must hold a control named "list", because the lookup result is used without a check.
CContainerUI* ListOf(TestWindow& w) { return static_cast<CContainerUI*>(w.Ctl("list")->GetInterface("Container")); }

TEST_F(DuiScrollBar, StyledFromCodeAsTheFileListIs) {
    auto dir = Pictures();
    TestWindow w(Skin(Rows()), dir.string());
    HWND h = OpenAndInit(w);
    CContainerUI* list = ListOf(w);
    CScrollBarUI* bar = list->GetVerticalScrollBar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(list->GetHorizontalScrollBar(), nullptr);
    EXPECT_FALSE(bar->GetShowButton1()) << "the containers' flat bars have no arrow buttons";
    // Width 6, no arrows, the track picture in every state, no rail, the thumb picture in every state.
    bar->SetFixedWidth(6);
    bar->SetShowButton1(false);
    bar->SetShowButton2(false);
    // One track picture for the four states keeps the pixel checks below independent of where the
    // pointer is.
    bar->SetBkNormalImage("bk.png");
    bar->SetBkHotImage("bk.png");
    bar->SetBkPushedImage("bk.png");
    bar->SetBkDisabledImage("bk.png");
    bar->SetRailNormalImage("");
    bar->SetThumbNormalImage("thumb.png");
    bar->SetThumbHotImage("thumb.png");
    bar->SetThumbPushedImage("thumb.png");
    bar->SetThumbDisabledImage("thumb.png");
    // The window is 400 wide and the bar 6, which leaves 394 for the rows.
    EXPECT_EQ(DuiTest::RectOf(h, "r0").right, 394) << "the rows give way to the bar";
    EXPECT_EQ(bar->GetPos(), (RECT{394, 0, 400, 300}));
    EXPECT_EQ(bar->GetScrollRange(), 700);
    EXPECT_EQ(bar->GetScrollPos(), 0);
    // The thumb takes the visible share of the track: 300 * 300 / 1000 = 90 px. At position 0 it
    // covers y 0 to 90, so y 5 hits the thumb and y 290 the track. x 390 is left of the bar and
    // shows the list's white.
    QImage shot = DuiTest::Render(h);
    EXPECT_EQ(PixelAt(shot, POINT{397, 5}), kBlue) << "thumb at the top";
    EXPECT_EQ(PixelAt(shot, POINT{397, 290}), kRed) << "track below it";
    EXPECT_EQ(PixelAt(shot, POINT{390, 290}), kWhite);

    // A wheel delta of -120 is one notch down. The distance is left open; what counts is that the
    // list moved and the bar moved with it.
    DuiTest::Wheel(h, "r1", -120);
    EXPECT_GT(bar->GetScrollPos(), 0);
    EXPECT_EQ(bar->GetScrollPos(), list->GetScrollPos().cy) << "bar and owner agree";
    // The position from code scrolls the owner (the list keeps the relative place this way).
    bar->SetScrollPos(350);
    EXPECT_EQ(list->GetScrollPos().cy, 350);
    // Row 4 starts at 400 in the content, and 400 - 350 = 50.
    EXPECT_EQ(DuiTest::RectOf(h, "r4").top, 50);
    EXPECT_DOUBLE_EQ(static_cast<double>(bar->GetScrollPos()) / bar->GetScrollRange(), 0.5);
    // Position 350 of 700 puts the thumb halfway along its 210 px of travel, at y 105 to 195. So y
    // 5 is now track and y 150 is thumb.
    shot = DuiTest::Render(h);
    EXPECT_EQ(PixelAt(shot, POINT{397, 5}), kRed) << "the thumb moved down";
    EXPECT_EQ(PixelAt(shot, POINT{397, 150}), kBlue);
    bar->SetScrollPos(5000);
    EXPECT_EQ(list->GetScrollPos().cy, 700) << "kept in range";
    // The owner's position reaches the bar.
    list->SetScrollPos(SIZE{0, 10});
    // This is the other direction: the owner is moved and the bar has to follow.
    EXPECT_EQ(bar->GetScrollPos(), 10);
    ::DestroyWindow(h);
}

TEST_F(DuiScrollBar, ThumbDragTrackPagingAndStateImages) {
    auto dir = Pictures();
    TestWindow w(Skin(Rows()), dir.string());
    HWND h = OpenAndInit(w);
    CScrollBarUI* bar = ListOf(w)->GetVerticalScrollBar();
    // Unlike the test above, each state gets its own colour, so the state can be read from a pixel
    // under the pointer.
    bar->SetThumbNormalImage("thumb.png");
    bar->SetThumbHotImage("hot.png");
    bar->SetThumbPushedImage("pushed.png");
    bar->SetThumbDisabledImage("disabled.png");
    DuiTest::Render(h);
    RECT thumb = bar->GetThumbRect();
    EXPECT_EQ(thumb.bottom - thumb.top, 90) << "one page of ten";
    // y 20 lies inside the thumb, which covers 0 to 90 while the list is at the top.
    POINT grip{(thumb.left + thumb.right) / 2, 20};
    DuiTest::MouseMove(h, grip);
    EXPECT_EQ(PixelAt(DuiTest::Render(h), grip), kGreen) << "hot";
    DuiTest::Press(h, grip);
    EXPECT_EQ(PixelAt(DuiTest::Render(h), grip), kYellow) << "pushed";
    DuiTest::MouseMove(h, POINT{grip.x, grip.y + 30});
    // The travel is the 300 px track less the 90 px thumb. A drag of 30 px gives 30 * 700 / 210 =
    // 100.
    EXPECT_EQ(bar->GetScrollPos(), 30 * 700 / 210) << "the thumb follows the pointer over its 210 px of travel";
    DuiTest::Release(h, POINT{grip.x, grip.y + 30});
    // The thumb has moved along to y 30 to 120, so the pointer at y 50 is still over it.
    EXPECT_EQ(PixelAt(DuiTest::Render(h), POINT{grip.x, grip.y + 30}), kGreen) << "hot again after the release";
    // A press on the track below the thumb pages down by the view.
    DuiTest::ClickAt(h, POINT{grip.x, 290});
    // A page is the view height: 100 + 300 = 400.
    EXPECT_EQ(bar->GetScrollPos(), 400);
    DuiTest::ClickAt(h, POINT{grip.x, 5});
    // At 400 the thumb covers y 120 to 210, so a press at y 5 is above it and pages back: 400 -
    // 300 = 100.
    EXPECT_EQ(bar->GetScrollPos(), 100);
    // The pointer leaves the bar first, so the grey seen next comes from the disabled state with
    // no hover involved.
    DuiTest::MouseMove(h, POINT{100, 100});
    bar->SetEnabled(false);
    EXPECT_EQ(PixelAt(DuiTest::Render(h), POINT{grip.x, bar->GetThumbRect().top + 5}), kGrey) << "disabled";
    DuiTest::ClickAt(h, POINT{grip.x, 290});
    // The same click on an enabled bar would have paged from 100 to 400.
    EXPECT_EQ(bar->GetScrollPos(), 100) << "a disabled bar does not move";
    ::DestroyWindow(h);
}

TEST_F(DuiScrollBar, SkinAttributesInAnyOrderAndABarGoingAwayUnderThePointer) {
    // The style attribute holds an attribute list of its own, so its inner quotes are written as
    // &quot; to survive the outer XML.
    TestWindow w(Skin(Rows(
        R"(scrollbarwidth="12" vscrollbarstyle="showbutton1=&quot;true&quot; thumbcolor=&quot;#FF00FF00&quot;")")));
    HWND h = OpenAndInit(w);
    CContainerUI* list = ListOf(w);
    CScrollBarUI* bar = list->GetVerticalScrollBar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->GetFixedWidth(), 12) << "set before the bar existed";
    EXPECT_TRUE(bar->GetShowButton1());
    EXPECT_EQ(bar->GetThumbColor(), kGreen);
    EXPECT_EQ(DuiTest::RectOf(h, "r0").right, 388);
    RECT up = bar->GetButton1Rect();
    // The arrow button is a square as wide as the bar: 400 - 12 = 388, and 12 high.
    EXPECT_EQ(up, (RECT{388, 0, 400, 12}));
    DuiTest::ClickAt(h, POINT{394, 100});  // the track pages down
    // The size of this page is not checked. It is kept as the starting point for the arrow click,
    // which must go back by exactly one line.
    int paged = bar->GetScrollPos();
    EXPECT_GT(paged, 0);
    DuiTest::ClickAt(h, POINT{394, 6});
    EXPECT_EQ(bar->GetScrollPos(), paged - bar->GetLineSize()) << "the arrow moves one line";
    // The hot bar is dropped: the window forgets it.
    DuiTest::MouseMove(h, POINT{394, 100});
    // The bar has to be the hot control before it is dropped, or the check for a cleared hot
    // control below would prove nothing.
    EXPECT_EQ(DuiTest::GetManager(h)->GetHotControl(), bar);
    // Do not use bar after this call: the list has given it up.
    list->EnableScrollBar(false, false);
    EXPECT_EQ(list->GetVerticalScrollBar(), nullptr);
    EXPECT_EQ(list->GetScrollPos().cy, 0);
    EXPECT_EQ(DuiTest::GetManager(h)->GetHotControl(), nullptr);
    // The pointer moves again where the bar used to be. A hot control left pointing at the dropped
    // bar would be used here.
    DuiTest::MouseMove(h, POINT{394, 120});
    EXPECT_EQ(DuiTest::RectOf(h, "r0").right, 400);
    ::DestroyWindow(h);
}

TEST_F(DuiScrollBar, ListsAndTreesStyleTheirBodysBar) {
    for (const char* tag : {"List", "TreeView"}) {
        // The tag is compared as a std::string below, since comparing it with the literal directly
        // would compare addresses.
        std::string body = std::string("<") + tag + " name=\"list\" vscrollbar=\"true\">";
        for (int i = 0; i < 20; ++i)
            body += std::string(tag == std::string("List") ? "<ListLabelElement" : "<TreeNode") + " name=\"n" +
                    std::to_string(i) + "\" height=\"40\" text=\"row\" />";
        body += std::string("</") + tag + ">";
        TestWindow w(Skin(body));
        HWND h = OpenAndInit(w);
        // Both kinds are reached through the container interface, so the same bar calls serve a
        // list and a tree.
        auto* list = static_cast<CContainerUI*>(w.Ctl("list")->GetInterface("Container"));
        CScrollBarUI* bar = list->GetVerticalScrollBar();
        ASSERT_TRUE(bar) << tag;
        bar->SetFixedWidth(6);
        EXPECT_EQ(DuiTest::RectOf(h, "n0").right, 394) << tag;
        EXPECT_EQ(DuiTest::RectOf(h, "n0").top, 0) << tag << ": no header without columns";
        // Twenty rows of 40 make 800, less the 300 in view: 500 to scroll.
        EXPECT_EQ(bar->GetScrollRange(), 20 * 40 - 300) << tag;
        DuiTest::Wheel(h, "n1", -120);
        EXPECT_EQ(bar->GetScrollPos(), list->GetScrollPos().cy) << tag;
        EXPECT_GT(bar->GetScrollPos(), 0) << tag;
        ::DestroyWindow(h);
    }
}

TEST_F(DuiScrollBar, AFreeStandingBarSendsScroll) {
    TestWindow w(Skin(R"(<VerticalLayout><ScrollBar name="bar" hor="true" height="16" range="100" linesize="10" />
        <Control /></VerticalLayout>)"));
    HWND h = OpenAndInit(w);
    RECT rc = DuiTest::RectOf(h, "bar");
    EXPECT_EQ(rc, (RECT{0, 0, 400, 16}));
    // x 392 falls in the arrow at the right end, a 16 px square from 384 to 400. Two clicks of
    // linesize 10 give position 20.
    DuiTest::ClickAt(h, POINT{392, 8});
    DuiTest::ClickAt(h, POINT{392, 8});
    auto* bar = static_cast<CScrollBarUI*>(w.Ctl("bar")->GetInterface("ScrollBar"));
    EXPECT_EQ(bar->GetScrollPos(), 20);
    EXPECT_EQ(w.Count("scroll:bar"), 2);
    DuiTest::ClickAt(h, POINT{8, 8});
    EXPECT_EQ(bar->GetScrollPos(), 10);
    bar->SetScrollPos(50);
    // The third note came from the click on the left arrow. Moving the bar with SetScrollPos must
    // not add a fourth.
    EXPECT_EQ(w.Count("scroll:bar"), 3) << "code sends nothing";
    ::DestroyWindow(h);
}

}  // namespace
