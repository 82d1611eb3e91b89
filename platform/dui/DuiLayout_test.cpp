// Layout, hit testing and the skin builder.
#include "platform/dui/DuiTestSupport.h"

#include "testing/TestHome.h"

#include <gtest/gtest.h>

#include <filesystem>

using duitest::OpenAndInit;
using duitest::TestWindow;

namespace {

using DuiLayout = duitest::WindowTest;

using duitest::Skin;

RECT R(int l, int t, int r, int b) { return RECT{l, t, r, b}; }

::testing::AssertionResult SameRect(const RECT& a, const RECT& b) {
    // Names both rectangles on failure, where a bare comparison inside EXPECT_TRUE would say no
    // more than false.
    if (a == b) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.left << "," << a.top << "," << a.right << "," << a.bottom
                                         << ") != (" << b.left << "," << b.top << "," << b.right << "," << b.bottom
                                         << ")";
}

TEST_F(DuiLayout, VerticalFixedAutoPaddingInsetAndChildPadding) {
    TestWindow w(Skin(R"(<VerticalLayout name="root" inset="10,20,30,40" childpadding="5">
        <Control name="a" height="50" />
        <Control name="b" />
        <Control name="c" height="30" padding="4,6,8,2" />
        <Control name="d" />
      </VerticalLayout>)"));
    HWND h = OpenAndInit(w);
    ASSERT_TRUE(h);
    // Client 400x300, inset leaves (10,20)-(370,260): 240 high. Fixed: 50 + 30+8 + 3*5 = 103; two auto
    // controls share 137 (68 and the last 69).
    EXPECT_TRUE(SameRect(DuiTest::RectOf(h, "a"), R(10, 20, 370, 70)));
    // Control b starts at 70 + 5 and is 68 high, half of 137 rounded down; the pixel left over
    // goes to d, the last one.
    EXPECT_TRUE(SameRect(DuiTest::RectOf(h, "b"), R(10, 75, 370, 143)));
    // The padding shrinks the control on all sides: left 10 + 4, right 370 - 8, top 143 + 5 + 6 =
    // 154. The bottom padding of 2 and the gap of 5 then put d at 184 + 7 = 191.
    EXPECT_TRUE(SameRect(DuiTest::RectOf(h, "c"), R(14, 154, 362, 184)));
    EXPECT_TRUE(SameRect(DuiTest::RectOf(h, "d"), R(10, 191, 370, 260)));
    ::DestroyWindow(h);
}

TEST_F(DuiLayout, HorizontalMinMaxAlignAndHiddenChildren) {
    TestWindow w(Skin(R"(<HorizontalLayout name="root" childpadding="10">
        <Control name="a" width="100" />
        <Control name="hidden" width="50" visible="false" />
        <Control name="b" maxwidth="60" />
        <Control name="c" minwidth="120" />
        <Control name="d" width="40" height="20" />
      </HorizontalLayout>)"));
    HWND h = OpenAndInit(w);
    ASSERT_TRUE(h);
    // 400 wide: fixed 100 + 40, minimum 120 of c, 3 gaps of 10 -> 290 used, 110 left for b and c (55 each).
    EXPECT_TRUE(SameRect(DuiTest::RectOf(h, "a"), R(0, 0, 100, 300)));
    // The share of 55 is below the maximum of 60, so the limit does not take effect here. The
    // hidden control before it takes neither its 50 pixels nor a gap, so b starts at 100 + 10.
    EXPECT_TRUE(SameRect(DuiTest::RectOf(h, "b"), R(110, 0, 165, 300)));
    // The minimum is reserved first and the share added to it: 120 + 55 = 175 wide, from 175 to
    // 350. After another gap d fills 360 to 400 exactly.
    EXPECT_TRUE(SameRect(DuiTest::RectOf(h, "c"), R(175, 0, 350, 300)));
    EXPECT_TRUE(SameRect(DuiTest::RectOf(h, "d"), R(360, 0, 400, 20)));
    EXPECT_FALSE(DuiTest::IsShown(h, "hidden"));
    ::DestroyWindow(h);
}

// Estimates a line of text's height, as labels do.
// Estimates a line of text: its height, and its width when sized to it.
class LineControl : public CControlUI {
public:
    explicit LineControl(int textWidth = 0) : m_textWidth(textWidth) {}
    // Ignores the space offered. A text width of 0 falls back to the fixed width, and without a
    // fixed height a line counts as 18 high.
    SIZE EstimateSize(SIZE) override {
        return SIZE{m_textWidth ? m_textWidth : m_cxyFixed.cx, m_cxyFixed.cy ? m_cxyFixed.cy : 18};
    }

private:
    int m_textWidth;
};

TEST_F(DuiLayout, EstimatedHeightsCountInColumnsAndWidthsEverywhere) {
    // The containers stand alone here, with no window or manager: SetPos lays the children out at
    // once.
    CHorizontalLayoutUI row;
    auto* inRow = new LineControl;
    row.Add(inRow);
    row.SetPos(RECT{0, 0, 200, 40});
    EXPECT_TRUE(SameRect(inRow->GetPos(), R(0, 0, 200, 40))) << "a row does not shrink it to its line";
    CVerticalLayoutUI column;
    auto* inColumn = new LineControl;
    auto* sized = new LineControl(60);
    auto* rest = new CControlUI;
    column.Add(inColumn);
    column.Add(sized);
    column.Add(rest);
    column.SetPos(RECT{0, 0, 200, 100});
    // The column takes the estimated 18 as the height, but an estimated width of 0 leaves the
    // control the full 200. The next one has a width of 60 and keeps it; the last takes the
    // remaining 64 of the height.
    EXPECT_TRUE(SameRect(inColumn->GetPos(), R(0, 0, 200, 18)));
    EXPECT_TRUE(SameRect(sized->GetPos(), R(0, 18, 60, 36)));
    EXPECT_TRUE(SameRect(rest->GetPos(), R(0, 36, 200, 100)));
    auto* sizedInRow = new LineControl(70);
    row.Add(sizedInRow);
    row.SetPos(RECT{0, 0, 200, 40});
    // The second control's estimated width of 70 counts as fixed, so the first gets the remaining
    // 130 and this one starts there. The height is still the row's 40, not the line's 18.
    EXPECT_TRUE(SameRect(sizedInRow->GetPos(), R(130, 0, 200, 40)));
}

TEST_F(DuiLayout, CentredChildrenAndFloatPositions) {
    TestWindow w(Skin(R"(<VerticalLayout name="root" childalign="center" childvalign="vcenter">
        <Control name="a" width="100" height="40" />
        <Control name="f" float="true" pos="20,30,70,90" />
        <HorizontalLayout name="box" float="true" pos="200,100,300,200">
          <Control name="inner" float="true" pos="10,10,30,30" />
        </HorizontalLayout>
      </VerticalLayout>)"));
    HWND h = OpenAndInit(w);
    ASSERT_TRUE(h);
    // (400 - 100) / 2 = 150 and (300 - 40) / 2 = 130. The floating controls take no part in this,
    // or a would be moved off the centre.
    EXPECT_TRUE(SameRect(DuiTest::RectOf(h, "a"), R(150, 130, 250, 170)));
    EXPECT_TRUE(SameRect(DuiTest::RectOf(h, "f"), R(20, 30, 70, 90)));
    // A float's position counts from its parent, not from the window: the box starts at (200,
    // 100), so 10 and 30 become 210 to 230 across and 110 to 130 down.
    EXPECT_TRUE(SameRect(DuiTest::RectOf(h, "inner"), R(210, 110, 230, 130)));
    ::DestroyWindow(h);
}

TEST_F(DuiLayout, LayoutFollowsWindowSizeAndControlChanges) {
    TestWindow w(Skin(R"(<VerticalLayout><Control name="a" height="50" /><Control name="b" /></VerticalLayout>)"));
    HWND h = OpenAndInit(w);
    ASSERT_TRUE(h);
    ::MoveWindow(h, 0, 0, 200, 500, TRUE);
    EXPECT_TRUE(SameRect(DuiTest::RectOf(h, "b"), R(0, 50, 200, 500)));
    w.Ctl("a")->SetVisible(false);
    // The hidden control gives up its 50 pixels, and b moves up to fill the whole client area.
    // Shown again with a fixed height of 100, it pushes b down to 100.
    EXPECT_TRUE(SameRect(DuiTest::RectOf(h, "b"), R(0, 0, 200, 500)));
    w.Ctl("a")->SetVisible(true);
    w.Ctl("a")->SetFixedHeight(100);
    EXPECT_TRUE(SameRect(DuiTest::RectOf(h, "b"), R(0, 100, 200, 500)));
    ::DestroyWindow(h);

    // A window sized by its "windowinit" handler (popups fitted to their
    // texts) is laid out at that size at once.
    TestWindow fitted(Skin(R"(<VerticalLayout><Control name="b" /></VerticalLayout>)"));
    // The handler is in place before Open, because windowinit may come as soon as the window runs.
    // It resizes the window from inside that notification.
    fitted.onNotify = [&](TNotifyUI& msg) {
        if (msg.sType == DUI_MSGTYPE_WINDOWINIT)
            ::SetWindowPos(fitted.GetHWND(), nullptr, 0, 0, 120, 90, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    };
    h = fitted.Open();
    DuiTest::GetManager(h)->UpdateLayout();
    // Reads the position that the layout stored in the control, straight after UpdateLayout and
    // without pumping messages first.
    EXPECT_TRUE(SameRect(fitted.Ctl("b")->GetPos(), R(0, 0, 120, 90)));
    ::DestroyWindow(h);
}

TEST_F(DuiLayout, TabLayoutShowsOneChildAndReportsTheChange) {
    TestWindow w(Skin(R"(<TabLayout name="tabs" selectedid="1">
        <Control name="p0" /><Control name="p1" /><Control name="p2" />
      </TabLayout>)"));
    HWND h = OpenAndInit(w);
    ASSERT_TRUE(h);
    // GetInterface returns an untyped pointer, so the cast must name the very class that the
    // interface name stands for; an unknown name would give null.
    auto* tabs = static_cast<CTabLayoutUI*>(w.Ctl("tabs")->GetInterface("TabLayout"));
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->GetCurSel(), 1);
    EXPECT_FALSE(DuiTest::IsShown(h, "p0"));
    EXPECT_TRUE(DuiTest::IsShown(h, "p1"));
    EXPECT_EQ(w.Count("tabselect:tabs"), 0) << "the skin's selection sends nothing";
    tabs->SelectItem(2);
    EXPECT_TRUE(DuiTest::IsShown(h, "p2"));
    EXPECT_FALSE(DuiTest::IsShown(h, "p1"));
    EXPECT_EQ(w.Count("tabselect:tabs"), 1);
    // Choosing the tab that is already shown is no change, so the count of notifications stays at
    // 1.
    tabs->SelectItem(2);
    EXPECT_EQ(w.Count("tabselect:tabs"), 1);
    ::DestroyWindow(h);
}

TEST_F(DuiLayout, ScrollingByWheelMovesTheChildrenAndStaysInRange) {
    TestWindow w(Skin(R"(<VerticalLayout name="list" vscrollbar="true">
        <Control name="r0" height="100" /><Control name="r1" height="100" /><Control name="r2" height="100" />
        <Control name="r3" height="100" /><Control name="r4" height="100" />
      </VerticalLayout>)"));
    HWND h = OpenAndInit(w);
    ASSERT_TRUE(h);
    auto* list = static_cast<CContainerUI*>(w.Ctl("list")->GetInterface("Container"));
    ASSERT_TRUE(list->IsVerticalScrollBarVisible());
    // Five rows of 100 are 500 high in a client area of 300, which leaves 200 to scroll.
    EXPECT_EQ(list->GetScrollRange().cy, 200);
    RECT before = DuiTest::RectOf(h, "r1");
    EXPECT_EQ(before.right, 400 - list->GetScrollBarWidth()) << "the bar takes its width from the content";
    // A negative delta turns the wheel towards the user and scrolls down, so the rows move up. The
    // distance moved must equal the scroll position, as the children are shifted by exactly that
    // much.
    DuiTest::Wheel(h, "list", -120);
    int moved = before.top - DuiTest::RectOf(h, "r1").top;
    EXPECT_GT(moved, 0);
    EXPECT_EQ(moved, list->GetScrollPos().cy);
    // Far more turns than needed, so that the position would run past the end if it were not held
    // at 200. There the last row's bottom is 500 - 200 = 300, the edge of the view.
    for (int i = 0; i < 40; ++i) DuiTest::Wheel(h, "list", -120);
    EXPECT_EQ(list->GetScrollPos().cy, 200);
    EXPECT_EQ(DuiTest::RectOf(h, "r4").bottom, 300);
    for (int i = 0; i < 40; ++i) DuiTest::Wheel(h, "list", 120);
    EXPECT_EQ(list->GetScrollPos().cy, 0);
    ::DestroyWindow(h);
}

TEST_F(DuiLayout, HitTestingFindsTheTopmostMouseEnabledControl) {
    TestWindow w(Skin(R"(<Container name="root">
        <HorizontalLayout name="row" float="true" pos="0,0,400,100">
          <Control name="left" width="200" />
          <Control name="ghost" mouse="false" />
        </HorizontalLayout>
        <Control name="over" float="true" pos="150,50,250,150" />
        <Container name="nochild" float="true" pos="0,200,100,300" mousechild="false">
          <Control name="blocked" />
        </Container>
        <Control name="off" float="true" pos="300,200,350,250" visible="false" />
      </Container>)"));
    HWND h = OpenAndInit(w);
    ASSERT_TRUE(h);
    CPaintManagerUI* pm = DuiTest::GetManager(h);
    // Gives a readable name even when no control is hit, so a failed comparison shows what was
    // found without touching a null pointer.
    auto nameAt = [&](int x, int y) {
        CControlUI* c = pm->FindControl(POINT{x, y});
        return c ? c->GetName() : CDuiString("(none)");
    };
    EXPECT_EQ(nameAt(10, 10), "left");
    // The point (160, 60) lies both in left, which reaches to (200, 100), and in over, which
    // starts at (150, 50). The control listed later wins.
    EXPECT_EQ(nameAt(160, 60), "over") << "the later float lies on top";
    EXPECT_EQ(nameAt(300, 50), "row") << "a mouse-disabled control is transparent";
    // With mousechild off the search stops at the container, although the child called blocked
    // fills the same area.
    EXPECT_EQ(nameAt(50, 250), "nochild");
    EXPECT_EQ(nameAt(320, 220), "root") << "hidden controls take no hits";
    EXPECT_EQ(nameAt(199, 10), "left");
    // The right edge is not part of a rectangle: x 199 is the last pixel of left, and x 200
    // belongs to the neighbour, which lets the hit through to the row.
    EXPECT_EQ(nameAt(200, 10), "row");
    ::DestroyWindow(h);
}

TEST_F(DuiLayout, CaptionHitTestDragsOnlyOverPlainControls) {
    TestWindow w(Skin(R"(<VerticalLayout name="root">
        <HorizontalLayout name="band" height="40"><Control name="plain" width="100" /><TestButton name="btn" width="50" /><Combo name="combo" width="40" /></HorizontalLayout>
        <Control name="body" />
      </VerticalLayout>)",
                      "size=\"400,300\" caption=\"10,0,20,40\""));
    HWND h = OpenAndInit(w);
    ASSERT_TRUE(h);
    CPaintManagerUI& pm = *DuiTest::GetManager(h);
    // The hit test takes screen coordinates packed into one LPARAM, as WM_NCHITTEST carries them.
    // The casts keep the low 16 bits of each, so a negative coordinate survives the packing.
    auto hit = [&](int x, int y) {
        POINT pt{x, y};
        ClientToScreen(h, &pt);
        return DuiCaptionHitTest(h, pm, MAKELPARAM(static_cast<WORD>(pt.x), static_cast<WORD>(pt.y)));
    };
    EXPECT_EQ(hit(50, 10), HTCAPTION);
    EXPECT_EQ(hit(5, 10), HTCLIENT) << "left of the caption's left inset";
    // The right limit is 400 - 20 = 380. Like the bottom at 40, it is the first pixel outside the
    // caption.
    EXPECT_EQ(hit(385, 10), HTCLIENT) << "at or right of right minus the right inset";
    EXPECT_EQ(hit(50, 40), HTCLIENT) << "at the caption's bottom";
    EXPECT_EQ(hit(200, 10), HTCAPTION) << "the band itself";
    // The band's children end at 100, 150 and 190, so x 180 is over the combo box and x 200 over
    // the bare band.
    EXPECT_EQ(hit(180, 10), HTCLIENT) << "a combo box opens, it does not drag";
    ::DestroyWindow(h);
}

TEST_F(DuiLayout, BuilderAppliesWindowAttributesFontsDefaultsAndIncludes) {
    std::filesystem::path dir = yp::testing::MakeTempDir("skin");
    yp::testing::WriteFile(
        dir / "part.xml",
        R"(<HorizontalLayout name="part" height="30"><Control name="partchild" /></HorizontalLayout>)");
    // The skin mixes tag spellings in upper and lower case, puts an unknown tag between good ones
    // and sets a window attribute the builder does not know. None of these may stop the build.
    std::string skin = Skin(R"(
        <Font id="0" name="Noto Sans CJK SC" size="14" bold="true" />
        <Font id="3" name="Noto Sans CJK SC" size="20" default="true" />
        <Default name="Control" value="bkcolor=&quot;#FF112233&quot; height=&quot;25&quot;" />
        <VERTICALLAYOUT name="root">
          <control name="styled" />
          <Control name="own" height="40" />
          <Include source="part.xml" />
          <Unknown name="skipped" />
          <TestButton name="custom" />
        </VERTICALLAYOUT>)",
                            "size=\"320,240\" caption=\"0,0,0,30\" roundcorner=\"6,6\" mininfo=\"200,100\" "
                            "maxinfo=\"800,600\" sizebox=\"4,4,4,4\" somewhere=\"x\"");
    // The second argument is the folder the skin's files are looked up in, ending in a slash so
    // that the name part.xml can be appended to it.
    TestWindow w(skin, dir.string() + "/");
    HWND h = OpenAndInit(w);
    ASSERT_TRUE(h);
    CPaintManagerUI& pm = *DuiTest::GetManager(h);
    RECT client;
    GetClientRect(h, &client);
    EXPECT_EQ(client.right, 320);
    EXPECT_EQ(client.bottom, 240);
    EXPECT_EQ(pm.GetCaptionRect().bottom, 30);
    EXPECT_EQ(pm.GetRoundCorner().cx, 6);
    EXPECT_EQ(pm.GetMinInfo().cx, 200);
    EXPECT_EQ(pm.GetMaxInfo().cy, 600);
    // A window attribute without a meaning of its own is kept as text and can be asked for by
    // name.
    EXPECT_STREQ(pm.GetWindowCustomAttribute("somewhere"), "x");
    EXPECT_EQ(pm.GetFontInfo(0)->iSize, 14);
    EXPECT_TRUE(pm.GetFontInfo(0)->bBold);
    EXPECT_EQ(pm.GetDefaultFontInfo()->iSize, 20);
    EXPECT_EQ(pm.GetFontInfo(99)->iSize, 20) << "an unknown font id gives the default font";
    EXPECT_EQ(w.Ctl("styled")->GetBkColor(), 0xFF112233u);
    // The styled control sets neither a colour nor a height, so both come from the Default
    // element, which must stand before the controls it applies to.
    EXPECT_EQ(w.Ctl("styled")->GetFixedHeight(), 25);
    EXPECT_EQ(w.Ctl("own")->GetFixedHeight(), 40) << "the element's own attributes win over the defaults";
    ASSERT_NE(w.Ctl("partchild"), nullptr);
    // The root of the included file takes the place of the Include element, and its children keep
    // their own parent.
    EXPECT_EQ(w.Ctl("partchild")->GetParent(), w.Ctl("part"));
    EXPECT_EQ(w.Ctl("skipped"), nullptr);
    ASSERT_NE(w.Ctl("custom"), nullptr);
    EXPECT_STREQ(w.Ctl("custom")->GetClass(), "TestButtonUI");
    RECT box{};
    // The return value is the kind of region, and 0 means that the window has none.
    EXPECT_NE(GetWindowRgnBox(h, &box), 0) << "the rounded region is set on WM_SIZE";
    EXPECT_TRUE(SameRect(box, R(0, 0, 320, 240))) << "a rounded region ends one pixel short, as in GDI";
    ::DestroyWindow(h);
}

TEST_F(DuiLayout, BrokenSkinsFailCleanly) {
    CPaintManagerUI pm;
    for (const char* xml : {"<Window><VerticalLayout>", "<Window></Window>", "not xml", "", "missing-file.xml",
                            "<Window><Include source=\"missing.xml\"/></Window>"}) {
        // A new builder for each skin, so the message checked belongs to this input and not to one
        // before it.
        CDialogBuilder b;
        EXPECT_EQ(b.Create(xml, nullptr, nullptr, &pm), nullptr) << xml;
        EXPECT_FALSE(b.GetLastErrorMessage().empty()) << xml;
    }
    // Only one root: a second top-level control is left out (and freed).
    CDialogBuilder two;
    CControlUI* root =
        two.Create("<Window><Control name=\"one\"/><Control name=\"two\"/></Window>", nullptr, nullptr, &pm);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetName(), "one");
    // No window has taken over this tree, so the caller owns it and frees it, along with any
    // children.
    delete root;
    // A window whose skin does not parse opens with no controls.
    TestWindow w("<Window><Broken");
    HWND h = w.Open();
    ASSERT_TRUE(h);
    DuiTest::Pump(20);
    EXPECT_EQ(DuiTest::GetManager(h)->GetRoot(), nullptr);
    ::DestroyWindow(h);
}

TEST_F(DuiLayout, AttributeValuesParse) {
    EXPECT_EQ(ParseColorValue("#FF282e41"), 0xFF282E41u);
    EXPECT_EQ(ParseColorValue("FF282e41"), 0xFF282E41u);
    // The missing alpha is filled in as FF, as the value alone would be a colour that is fully
    // transparent.
    EXPECT_EQ(ParseColorValue("#282e41"), 0xFF282E41u) << "six digits are opaque";
    EXPECT_EQ(ParseColorValue("0x80FFFFFF"), 0x80FFFFFFu);
    EXPECT_EQ(ParseColorValue("zz"), 0u);
    EXPECT_TRUE(SameRect(ParseRectValue("1,2,3,4"), R(1, 2, 3, 4)));
    // Sides that are not given stay 0; the numbers present fill left and top first.
    EXPECT_TRUE(SameRect(ParseRectValue("-5,6"), R(-5, 6, 0, 0)));
    EXPECT_TRUE(ParseBoolValue("true"));
    // The comparison is exact, so a capital letter makes the value false rather than an error.
    EXPECT_FALSE(ParseBoolValue("True"));
    TDrawInfo d;
    // The values use single quotes because such a string itself stands inside a double-quoted
    // attribute. The doubled backslash is C++ spelling for a single one in the file name.
    ASSERT_TRUE(
        d.Parse("file='..\\check.png' source='0,0,16,16' dest='2,3,18,19' corner='1,1,1,1' mask='#FFFF00FF' fade='128' "
                "xtiled='true'"));
    EXPECT_EQ(d.sImageName, "..\\check.png");
    EXPECT_TRUE(SameRect(d.rcSource, R(0, 0, 16, 16)));
    EXPECT_TRUE(SameRect(d.rcDest, R(2, 3, 18, 19)));
    EXPECT_TRUE(SameRect(d.rcCorner, R(1, 1, 1, 1)));
    EXPECT_EQ(d.dwMask, 0xFFFF00FFu);
    EXPECT_EQ(d.uFade, 128);
    EXPECT_TRUE(d.bTiledX);
    // Text without any key and value is taken as the image name itself. An empty string names no
    // image, and Parse reports false.
    ASSERT_TRUE(d.Parse("plain.png"));
    EXPECT_EQ(d.sImageName, "plain.png");
    EXPECT_FALSE(d.Parse(""));
    CControlUI c;
    c.ApplyAttributeList("name=\"x\" bordersize=\"1,2,3,4\" userdata='u' tooltip=\"t\"");
    EXPECT_EQ(c.GetName(), "x");
    EXPECT_TRUE(SameRect(c.GetBorderSizeRect(), R(1, 2, 3, 4)));
    EXPECT_EQ(c.GetUserData(), "u");
    EXPECT_EQ(c.GetToolTip(), "t");
    // "visable" is the visible attribute it means.
    c.SetAttribute("visable", "false");
    EXPECT_FALSE(c.IsVisible());
    c.SetAttribute("visable", "true");
    EXPECT_TRUE(c.IsVisible());
}

TEST_F(DuiLayout, TileLayoutCellsColumnsAndNewestRowsFirst) {
    TestWindow w(Skin(R"(<VerticalLayout>
        <TileLayout name="cols" columns="2" childpadding="10" height="120">
          <Control name="a" height="50" /><Control name="b" height="30" /><Control name="c" /><Control name="d" width="40" />
        </TileLayout>
        <TileLayout name="cells" itemsize="100,60" height="60">
          <Control name="e" /><Control name="f" /><Control name="g" /><Control name="h" /><Control name="i" />
        </TileLayout>
        <TileLayout name="tasks" vscrollbar="true" columns="1" />
      </VerticalLayout>)"));
    HWND h = OpenAndInit(w);
    // Two columns of (400 - 10) / 2; the first row as high as its highest tile.
    EXPECT_TRUE(SameRect(DuiTest::RectOf(h, "a"), R(0, 0, 195, 50)));
    // The second column starts after the first one and the gap, 195 + 10 = 205. The tile keeps its
    // own height of 30 in a row that is 50 high.
    EXPECT_TRUE(SameRect(DuiTest::RectOf(h, "b"), R(205, 0, 400, 30)));
    EXPECT_TRUE(SameRect(DuiTest::RectOf(h, "c"), R(0, 60, 195, 60))) << "an empty row takes no height";
    // The row starts at 50 + 10 = 60. The tile's own width of 40 replaces the column's 195, but
    // not the place where the column starts.
    EXPECT_TRUE(SameRect(DuiTest::RectOf(h, "d"), R(205, 60, 245, 60)));
    // Fixed cells: as many columns as fit; the fifth starts a new row.
    auto* cells = static_cast<CTileLayoutUI*>(w.Ctl("cells")->GetInterface("TileLayout"));
    ASSERT_TRUE(cells);
    // 400 / 100 = 4 columns fit. The list begins at 120, below the first one, so the fifth cell
    // lies at 180 to 240, past the list's own height of 60: the height does not limit the layout.
    EXPECT_EQ(cells->GetColumns(), 4);
    EXPECT_TRUE(SameRect(DuiTest::RectOf(h, "h"), R(300, 120, 400, 180)));
    EXPECT_TRUE(SameRect(DuiTest::RectOf(h, "i"), R(0, 180, 100, 240)));
    // Rows from their own skin, each put on top; the list scrolls.
    auto* tasks = static_cast<CTileLayoutUI*>(w.Ctl("tasks")->GetInterface("TileLayout"));
    for (int n = 0; n < 20; ++n) {
        CDialogBuilder builder;
        std::string row = "<HorizontalLayout name=\"Hor" + std::to_string(n) +
                          "\" height=\"40\"><Label name=\"labStatus\" /></HorizontalLayout>";
        CControlUI* made = builder.Create(row.c_str(), nullptr, nullptr, DuiTest::GetManager(h));
        ASSERT_TRUE(made);
        // Inserting at index 0 moves the earlier rows down by one, so after the loop the order
        // runs from Hor19 to Hor0. The container has the row from here on, and the test does not
        // delete it.
        ASSERT_TRUE(tasks->AddAt(made, 0));
    }
    // GetPos returns the rectangle of the last layout, so the layout is brought up to date before
    // it is read.
    DuiTest::GetManager(h)->UpdateLayout();
    RECT tasksRc = tasks->GetPos();
    EXPECT_EQ(DuiTest::RectOf(h, "Hor19").top, tasksRc.top) << "the newest row first";
    EXPECT_EQ(DuiTest::RectOf(h, "Hor18").top, tasksRc.top + 40);
    ASSERT_TRUE(tasks->IsVerticalScrollBarVisible());
    // The list gets what the other two leave, 300 - 120 - 60 = 120, and its twenty rows are 800
    // high, so 680 remain to scroll.
    EXPECT_EQ(tasks->GetScrollRange().cy, 20 * 40 - (tasksRc.bottom - tasksRc.top));
    EXPECT_EQ(DuiTest::RectOf(h, "Hor19").right, 400 - tasks->GetScrollBarWidth());
    DuiTest::Wheel(h, "Hor19", -120);
    EXPECT_GT(tasks->GetScrollPos().cy, 0);
    // Scrolling moves the rows and not the list, so the first row now lies above the list's top by
    // exactly the scroll position.
    EXPECT_EQ(DuiTest::RectOf(h, "Hor19").top, tasksRc.top - tasks->GetScrollPos().cy);
    ::DestroyWindow(h);
}

}  // namespace
