// What controls show as the windows use them: fore images in every button
// state, list element text insets, immediate tool tips, the animated layout,
// the translate map read backwards, "item_setpos".
#include "platform/dui/DuiTestSupport.h"
#include "testing/TestHome.h"

#include <QToolTip>

#include <gtest/gtest.h>

using duitest::OpenAndInit;
using duitest::PixelAt;
using duitest::Skin;
using duitest::TestWindow;
using duitest::WriteSolidPng;

namespace {

using DuiLooks = duitest::WindowTest;

// Alpha comes first, and all three are opaque, so they can be compared directly with a rendered
// pixel.
constexpr DWORD kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kGreen = 0xFF00FF00;

// Follows one button through normal, hot, pushed, left and disabled, with a second button that has
// no hot picture as the contrast.
TEST_F(DuiLooks, ButtonForeImageInEveryStateAndItsHotImage) {
    auto dir = yp::testing::MakeTempDir("fore");
    WriteSolidPng(dir / "fore.png", 8, 8, QColor(kRed));
    WriteSolidPng(dir / "hotfore.png", 8, 8, QColor(kGreen));
    WriteSolidPng(dir / "pop.png", 8, 8, QColor(kBlue));
    TestWindow w(Skin(R"(<VerticalLayout bkcolor="#FFFFFFFF">
        <Button name="shrink" width="40" height="40" bkcolor="#FFFFFFFF"
                foreimage="file='fore.png' dest='10,10,18,18'" hotforeimage="file='hotfore.png' dest='10,10,18,18'" />
        <Button name="plain" width="40" height="40" foreimage="file='fore.png' dest='10,10,18,18'" />
        <Control /></VerticalLayout>)"),
                 dir.string());
    HWND h = OpenAndInit(w);
    // Both points lie inside the 8 pixel picture drawn at 10 to 18. The second button starts 40
    // lower, so its point is at 40 + 14 = 54.
    const POINT mark{14, 14}, plainMark{14, 54};
    EXPECT_EQ(PixelAt(DuiTest::Render(h), mark), kRed) << "normal";
    // Inside the 40 pixel button but outside the picture, so it is the button's state that changes
    // the picture.
    DuiTest::MouseMove(h, POINT{30, 30});
    EXPECT_EQ(PixelAt(DuiTest::Render(h), mark), kGreen) << "hot";
    DuiTest::Press(h, POINT{30, 30});
    EXPECT_EQ(PixelAt(DuiTest::Render(h), mark), kGreen) << "pushed: the hot one without a pushed one";
    DuiTest::Release(h, POINT{30, 30});
    // One move tests two things: the first button drops its hot picture, and the second, now hot,
    // falls back to its ordinary one.
    DuiTest::MouseMove(h, POINT{30, 54});
    EXPECT_EQ(PixelAt(DuiTest::Render(h), mark), kRed);
    EXPECT_EQ(PixelAt(DuiTest::Render(h), plainMark), kRed) << "hot without a hot fore image";
    w.Ctl("shrink")->SetEnabled(false);
    EXPECT_EQ(PixelAt(DuiTest::Render(h), mark), kRed) << "disabled";
    // The fold button changes its picture from code.
    w.Ctl("shrink")->SetEnabled(true);
    // The pointer still rests on the second button, so the first is in its normal state and shows
    // the new fore image.
    w.Ctl("shrink")->SetForeImage("file='pop.png' dest='10,10,18,18'");
    EXPECT_EQ(PixelAt(DuiTest::Render(h), mark), kBlue);
    ::DestroyWindow(h);
}

// The leftmost column with a dark pixel between rows top and bottom.
int FirstInk(const QImage& image, int left, int right, int top, int bottom) {
    // Columns are the outer loop, so the first hit is the leftmost whatever its row. Grey values
    // from 128 up, such as faint glyph edges, do not count, and -1 means no ink at all.
    for (int x = left; x < right; ++x)
        for (int y = top; y < bottom; ++y)
            if (qGray(image.pixel(x, y)) < 128) return x;
    return -1;
}

// Measures where the first dark pixel of a text falls, in a list, in a closed combo and in its
// drop list. The checks allow a few pixels because a glyph need not begin exactly at its inset.
TEST_F(DuiLooks, ListElementTextInsetsInAListAndAComboDropList) {
    TestWindow w(Skin(R"(<VerticalLayout bkcolor="#FFFFFFFF">
        <List name="list" height="80" itemtextcolor="#FF000000" itemtextpadding="2,0,0,0">
          <ListLabelElement name="plain" text="Abc" height="30" />
          <ListLabelElement name="inset" text="Abc" height="30" inset="40,0,0,0" />
        </List>
        <Combo name="Language_Combo" height="30" itemtextcolor="#FF000000" /><Control /></VerticalLayout>)"));
    HWND h = OpenAndInit(w);
    QImage shot = DuiTest::Render(h);
    RECT plain = DuiTest::RectOf(h, "plain"), inset = DuiTest::RectOf(h, "inset");
    int plainInk = FirstInk(shot, plain.left, plain.right, plain.top, plain.bottom);
    int insetInk = FirstInk(shot, inset.left, inset.right, inset.top, inset.bottom);
    // Without this, a row with no text at all would return -1 and pass the upper bound below.
    ASSERT_GE(plainInk, 0);
    // The list's padding of 2 plus up to 2 pixels of the glyph's own margin.
    EXPECT_LE(plainInk, plain.left + 4);
    EXPECT_GE(insetInk, inset.left + 40);
    EXPECT_LE(insetInk, inset.left + 44);
    // Built by code as the settings dialog fills its language combo.
    auto* combo = static_cast<CComboUI*>(w.Ctl("Language_Combo")->GetInterface("Combo"));
    for (const char* name : {"English", "Deutsch"}) {
        auto* e = new CListLabelElementUI;
        e->SetText(name);
        e->SetInset(RECT{10, 0, 0, 0});
        combo->Add(e);
    }
    // An entry has to be selected for the closed combo to have a text to measure.
    combo->SelectItem(1, true);
    // This moves the text of the closed combo; the insets given to the elements are measured
    // later, in the drop list.
    combo->SetTextPadding(RECT{10, 0, 0, 0});
    shot = DuiTest::Render(h);
    RECT rc = combo->GetPos();
    // The scan stops short of the right, top and bottom edges so that dark pixels there are not
    // taken for text.
    int comboInk = FirstInk(shot, rc.left, rc.right - 30, rc.top + 2, rc.bottom - 2);
    EXPECT_GE(comboInk, rc.left + 10);
    EXPECT_LE(comboInk, rc.left + 14);
    ASSERT_TRUE(DuiTest::Click(h, "Language_Combo"));
    // The drop list is a window of its own, so it is rendered separately and the item rectangle is
    // looked up in that picture.
    HWND drop = DuiTest::FindWindowByClass("ComboWnd");
    ASSERT_TRUE(drop);
    QImage list = DuiTest::Render(drop);
    RECT first = combo->GetItemAt(0)->GetPos();
    int dropInk = FirstInk(list, first.left, first.right, first.top, first.bottom);
    EXPECT_GE(dropInk, first.left + 10);
    EXPECT_LE(dropInk, first.left + 14);
    ::DestroyWindow(drop);
    ::DestroyWindow(h);
}

TEST_F(DuiLooks, AnImmediateToolTipShowsAsThePointerEnters) {
    // The manager is given the address of this local map, so it must be taken back before the test
    // returns.
    CDuiTranslateMap map{{"帮助", "Help"}};
    CPaintManagerUI::SetTranslateMap(&map);
    TestWindow w(Skin(R"(<HorizontalLayout>
        <Button name="btnQ" width="50" tooltip="帮助" tooltipimmediate="true" />
        <Button name="other" width="50" tooltip="帮助" /><Control /></HorizontalLayout>)"));
    HWND h = OpenAndInit(w);
    // Tool tips are global to the application; one left by an earlier test would spoil the first
    // check.
    QToolTip::hideText();
    // The buttons cover x 0 to 50 and 50 to 100, so 75 is over the ordinary one and 25 over the
    // immediate one.
    DuiTest::MouseMove(h, POINT{75, 20});
    EXPECT_FALSE(QToolTip::isVisible()) << "an ordinary tip waits for the hover";
    DuiTest::MouseMove(h, POINT{25, 20});
    // Checked without pumping events, so a tip that waited for a timer would fail here.
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), "Help");
    DuiTest::MouseMove(h, POINT{200, 20});
    // Qt hides a tip with a short delay, so the check pumps events until it is gone.
    EXPECT_TRUE(DuiTest::PumpUntil([] { return !QToolTip::isVisible(); })) << "gone when the pointer leaves";
    CPaintManagerUI::SetTranslateMap(nullptr);
    ::DestroyWindow(h);
}

// A window making "AnimLayout" as the program's windows do in their builder callbacks.
struct AnimWindow : TestWindow {
    explicit AnimWindow(std::string skin) : TestWindow(std::move(skin)) {
        // Set in the constructor so that it is in place before the skin is built and its
        // AnimLayout tag needs a maker.
        factory = duitest::MakesTag<CAnimLayoutUI>("AnimLayout");
    }
};

// Three windows of the same skin: an effect that ends, one that keeps running, and one started
// while animation is switched off.
TEST_F(DuiLooks, AnimatedLayoutsPlayOnceOrStandStill) {
    const std::string skin = Skin(R"(<VerticalLayout bkcolor="#FFFFFFFF">
        <AnimLayout name="AnimLayoutBk" bkcolor="#FF0000FF" animbarcolor="#FFFF0000" /></VerticalLayout>)");
    {
        AnimWindow w(skin);
        HWND h = OpenAndInit(w);
        auto* anim = static_cast<CAnimLayoutUI*>(w.Ctl("AnimLayoutBk")->GetInterface("AnimLayout"));
        ASSERT_TRUE(anim);
        anim->StartEffect(45);
        EXPECT_TRUE(anim->IsAnimating());
        // Rendered straight after the start, with no events pumped between, so the effect cannot
        // have finished.
        QImage early = DuiTest::Render(h);
        EXPECT_NE(PixelAt(early, POINT{200, 100}), kBlue) << "fading in";
        ASSERT_TRUE(DuiTest::PumpUntil([&] { return !anim->IsAnimating(); }, 3000)) << "the opening ends";
        EXPECT_EQ(PixelAt(DuiTest::Render(h), POINT{200, 100}), kBlue);
        // A second start after the end is ignored, which is why the effect code below is still 45
        // and not 23.
        anim->StartEffect(23);
        EXPECT_FALSE(anim->IsAnimating()) << "played once";
        EXPECT_EQ(anim->EffectCode(), 45);
        ::DestroyWindow(h);
    }
    {
        AnimWindow w(skin);
        HWND h = OpenAndInit(w);
        auto* anim = static_cast<CAnimLayoutUI*>(w.Ctl("AnimLayoutBk")->GetInterface("AnimLayout"));
        anim->StartEffect();  // the splash's sweep runs while shown
        // This effect has no end to wait for, so the test waits for the phase to move on and then
        // checks that it still runs.
        int phase = anim->Phase();
        ASSERT_TRUE(DuiTest::PumpUntil([&] { return anim->Phase() != phase; }));
        EXPECT_TRUE(anim->IsAnimating());
        ::DestroyWindow(h);
    }
    // A static switch that acts on every such layout, so it is turned off again at the end for the
    // tests that follow.
    CAnimLayoutUI::SetStill(true);
    {
        AnimWindow w(skin);
        HWND h = OpenAndInit(w);
        auto* anim = static_cast<CAnimLayoutUI*>(w.Ctl("AnimLayoutBk")->GetInterface("AnimLayout"));
        anim->StartEffect(45);
        EXPECT_FALSE(anim->IsAnimating());
        // Started and animating are separate states: a still layout counts as started although
        // nothing moves.
        EXPECT_TRUE(anim->IsStarted());
        EXPECT_EQ(PixelAt(DuiTest::Render(h), POINT{200, 100}), kBlue) << "drawn at rest at once";
        ::DestroyWindow(h);
    }
    CAnimLayoutUI::SetStill(false);
}

TEST(DuiTranslate, KeysFoundByTheirShownText) {
    CDuiTranslateMap map{{"自定义", "Custom"}, {"横向", "Landscape"}, {"纵向", "Portrait"}, {"竖向", "Portrait"}};
    CPaintManagerUI::SetTranslateMap(&map);
    EXPECT_EQ(CPaintManagerUI::FindTranslateKeyByText("Custom"), "自定义");
    EXPECT_EQ(CPaintManagerUI::FindTranslateKeyByText("自定义"), "自定义") << "a key stands for itself";
    // Two keys share this text. In UTF-8 the winner begins E7 AB and the other E7 BA, so it comes
    // first in the map although it is listed last.
    EXPECT_EQ(CPaintManagerUI::FindTranslateKeyByText("Portrait"), "竖向") << "the first key in byte order";
    // A text that is neither a shown text nor a key comes back unchanged, and null comes back as
    // an empty string.
    EXPECT_EQ(CPaintManagerUI::FindTranslateKeyByText("A4"), "A4");
    EXPECT_EQ(CPaintManagerUI::FindTranslateKeyByText(nullptr), "");
    CPaintManagerUI::SetTranslateMap(nullptr);
    // With no map set, a text that was translated a moment ago is returned as it is.
    EXPECT_EQ(CPaintManagerUI::FindTranslateKeyByText("Custom"), "Custom");
}

TEST_F(DuiLooks, ItemSetPosOncePerChangeOfARectangle) {
    TestWindow w(Skin(R"(<HorizontalLayout><Control name="menu" width="100" />
        <VerticalLayout name="imgpanel"><Control name="inner" /></VerticalLayout></HorizontalLayout>)"));
    HWND h = OpenAndInit(w);
    EXPECT_EQ(w.Count("item_setpos:imgpanel"), 1) << "its first place";
    // Cleared so that the next count holds only what the coming layouts send.
    w.notes.clear();
    // The panel's left edge moves from 100 to 150, so its rectangle changes and one notice is due.
    w.Ctl("menu")->SetFixedWidth(150);
    DuiTest::GetManager(h)->UpdateLayout();
    EXPECT_EQ(w.Count("item_setpos:imgpanel"), 1);
    EXPECT_EQ(DuiTest::RectOf(h, "imgpanel").left, 150);
    // Asks for another layout with the same sizes. The notes are not cleared, so a needless notice
    // would raise the count to 2.
    DuiTest::GetManager(h)->NeedUpdate();
    DuiTest::GetManager(h)->UpdateLayout();
    EXPECT_EQ(w.Count("item_setpos:imgpanel"), 1) << "a layout that changes nothing sends nothing";
    ::DestroyWindow(h);
}

}  // namespace

namespace {

// Puts texts that fit beside texts that do not, checks that exactly the latter are reported, then
// mends each one and expects empty reports.
TEST_F(DuiLooks, ARenderNamesEveryTextCutOff) {
    TestWindow w(Skin(R"(<VerticalLayout bkcolor="#FFFFFFFF">
        <HorizontalLayout height="30">
          <Label name="narrow" text="Brightness and contrast" width="60" />
          <Label name="ellipsis" text="Brightness and contrast" width="60" endellipsis="true" />
          <Button name="centred" text="Start" width="80" />
          <Button name="padded" text="Start presenting" width="100" textpadding="32,0,8,0" align="left" />
        </HorizontalLayout>
        <HorizontalLayout name="strip" height="30" width="100">
          <Label name="spilling" text="Spills past its container" float="true" pos="0,0,300,30" />
        </HorizontalLayout>
        <Text name="wrapped" text="one two three four five six seven eight nine ten" width="80" height="24" />
        <Text name="roomy" text="one two three" width="200" height="60" />
        <HorizontalLayout name="row" width="100" height="20">
          <Control name="first" width="60" /><Control name="second" width="60" />
        </HorizontalLayout>
        <Control /></VerticalLayout>)"));
    HWND h = OpenAndInit(w);
    // The report belongs to the last render, so each call renders first. An empty string means
    // that no text was cut.
    const auto cut = [&] {
        DuiTest::Render(h);
        std::string all;
        for (const std::string& c : DuiTest::CutTextsOfLastRender()) all += c + "\n";
        return all;
    };
    std::string found = cut();
    EXPECT_NE(found.find("\"Brightness and contrast\" (needs"), std::string::npos) << found;
    // The search starts one character past the first match, so it would find only a second report
    // of the same text.
    EXPECT_EQ(found.find("Brightness and contrast\" (needs", found.find("contrast\" (needs") + 1), std::string::npos)
        << "the one with an ellipsis is not cut: " << found;
    // 100 wide less 32 and 8 of padding leaves 60, too little for the text although the button
    // itself is wider.
    EXPECT_NE(found.find("\"Start presenting\""), std::string::npos) << "its padding leaves 60 px: " << found;
    // The label is 300 wide and has room for its text; it is the container of 100 that cuts it.
    EXPECT_NE(found.find("\"Spills past its container\""), std::string::npos) << found;
    EXPECT_NE(found.find("\"one two three four"), std::string::npos) << "more lines than fit: " << found;
    EXPECT_EQ(found.find("\"Start\""), std::string::npos) << found;
    EXPECT_EQ(found.find("\"one two three\""), std::string::npos) << found;
    // In the row, the first control ends at 60 and the second at 120, which is 20 past the width
    // of 100. The floating label counts as a cut text and not as an overflow.
    const std::vector<std::string> past = DuiTest::OverflowsOfLastRender();
    ASSERT_EQ(past.size(), 1u);
    EXPECT_EQ(past[0].rfind("\"second\"", 0), 0u) << past[0];
    EXPECT_NE(past[0].find("container \"row\""), std::string::npos) << past[0];
    // Returns false while the picture has cut texts or overflows, so a caller can use it as a
    // check.
    EXPECT_FALSE(DuiTest::RenderToPng(h, (yp::testing::MakeTempDir("cut") / "cut.png").string()));

    // These are the four reported texts; the ellipsis label keeps its long one and still must not
    // be reported.
    for (LPCTSTR name : {"narrow", "padded", "spilling", "wrapped"}) w.Ctl(name)->SetText("Fits");
    // 60 + 40 fills the row of 100 exactly, and touching the edge is no overflow.
    w.Ctl("second")->SetFixedWidth(40);
    EXPECT_EQ(cut(), "");
    EXPECT_TRUE(DuiTest::OverflowsOfLastRender().empty());
    EXPECT_TRUE(DuiTest::RenderToPng(h, (yp::testing::MakeTempDir("cut") / "fits.png").string()));
    ::DestroyWindow(h);
}

}  // namespace
