// The core's own controls driven by real mouse events in a test window.
#include "core/ui/ContainerOption.h"
#include "core/ui/DialogBuilderCallbackEx.h"
#include "core/ui/SliderExUI.h"
#include "core/ui/UiTestSetup.h"
#include "core/ui/VerLayoutUIProCut.h"
#include "platform/dui/DuiTestSupport.h"

#include <gtest/gtest.h>

namespace {

using duitest::OpenAndInit;
using duitest::PixelAt;
using duitest::Skin;
using duitest::TestWindow;

// Skin pictures of one colour each, in a folder of the test's own.
std::string PictureFolder() {
    static const std::string folder = [] {
        const auto dir = yp::testing::MakeTempDir("pics");
        duitest::WriteSolidPng(dir / "red.png", 8, 8, QColor(255, 0, 0));
        duitest::WriteSolidPng(dir / "green.png", 8, 8, QColor(0, 255, 0));
        duitest::WriteSolidPng(dir / "blue.png", 8, 8, QColor(0, 0, 255));
        duitest::WriteSolidPng(dir / "fore.png", 8, 8, QColor(255, 255, 0));
        return dir.string() + "/";
    }();
    return folder;
}

struct Host {
    explicit Host(const std::string& body, const std::string& window = "size=\"400,300\"")
        : w(Skin(body, window), PictureFolder()) {
        w.factory = [](LPCTSTR tag) { return CreateCoreControl(tag); };
        h = OpenAndInit(w);
        DuiTest::GetManager(h)->UpdateLayout();
    }
    ~Host() {
        if (IsWindow(h)) DestroyWindow(h);
        DuiTest::Pump(0);
    }
    template <class T>
    T* Get(LPCTSTR name) {
        return static_cast<T*>(w.Ctl(name));
    }
    DWORD ColourAt(POINT pt) { return PixelAt(DuiTest::Render(h), pt) & 0xFFFFFF; }
    TestWindow w;
    HWND h = nullptr;
};

TEST(CoreControls, TagsMakeTheirControls) {
    for (const char* tag : {"containerbutton", "ContainerOption", "SLIDEREX", "VerLayoutUIProCut"}) {
        std::unique_ptr<CControlUI> c(CreateCoreControl(tag));
        EXPECT_NE(c, nullptr) << tag;
    }
    EXPECT_EQ(CreateCoreControl("Button"), nullptr);
    EXPECT_EQ(CreateCoreControl(nullptr), nullptr);
    CDialogBuilderCallbackEx plain;
    EXPECT_EQ(plain.CreateControl("ContainerButton"), nullptr);
    CContainerOption option;
    EXPECT_STREQ(option.GetClass(), "CContainerOptionUI");
    EXPECT_EQ(option.GetInterface("ContainerOption"), &option);
    EXPECT_NE(option.GetInterface("ContainerButton"), nullptr);
    EXPECT_NE(option.GetInterface("Container"), nullptr);
    EXPECT_EQ(option.GetInterface("containeroption"), nullptr);
}

TEST(CoreControls, ContainerButtonClicksOnlyOnAReleaseInside) {
    Host host(R"(<VerticalLayout><ContainerButton name="tile" height="100" hotbkcolor="#FF00FF00">
        <Label name="inner" text="x" mouse="false"/></ContainerButton><Control/></VerticalLayout>)");
    auto* tile = host.Get<CContainerButton>("tile");
    const POINT in{200, 50}, out{200, 200};
    // In, out, release outside: no click.
    DuiTest::Press(host.h, in);
    DuiTest::MouseMove(host.h, out);
    EXPECT_FALSE(tile->GetButtonState() & UISTATE_PUSHED);
    DuiTest::Release(host.h, out);
    EXPECT_EQ(host.w.Count("click:tile"), 0);
    // Dragged back inside before the release: a click.
    DuiTest::Press(host.h, in);
    DuiTest::MouseMove(host.h, out);
    DuiTest::MouseMove(host.h, in);
    EXPECT_TRUE(tile->GetButtonState() & UISTATE_PUSHED);
    DuiTest::Release(host.h, in);
    EXPECT_EQ(host.w.Count("click:tile"), 1);
    EXPECT_TRUE(DuiTest::Click(host.h, "tile"));
    EXPECT_EQ(host.w.Count("click:tile"), 2);
    // Hot: the hot colour fills it; disabling drops hot and pushed at once.
    DuiTest::MouseMove(host.h, POINT{150, 40});
    EXPECT_TRUE(tile->GetButtonState() & UISTATE_HOT);
    EXPECT_EQ(host.ColourAt(POINT{10, 10}), 0x00FF00u);
    tile->SetEnabled(false);
    EXPECT_EQ(tile->GetButtonState(), 0u);
    DuiTest::Click(host.h, "tile");
    EXPECT_EQ(host.w.Count("click:tile"), 3 - 1);
}

TEST(CoreControls, ContainerButtonImagesAndColours) {
    Host host(R"(<VerticalLayout>
        <ContainerButton name="a" height="40" normalimage="red.png" disabledimage="missing.png"/>
        <ContainerButton name="b" height="40" normalimage="red.png" pushedimage="missing.png" foreimage="file='fore.png' dest='0,0,8,8'"/>
        <ContainerButton name="c" height="40" hotbordercolor="FF282e41" pushbordercolor="#FF282e41"/>
        <ContainerButton name="d" height="40" hotbordercolor="#FF112233"/>
        <Control/></VerticalLayout>)");
    // A disabled image that cannot be drawn is dropped; the normal image shows.
    host.Get<CContainerButton>("a")->SetEnabled(false);
    EXPECT_EQ(host.ColourAt(POINT{200, 20}), 0xFF0000u);
    EXPECT_EQ(host.ColourAt(POINT{200, 20}), 0xFF0000u);
    // A pushed image that cannot be drawn: only the fore image, no normal image.
    DuiTest::Press(host.h, POINT{200, 60});
    EXPECT_EQ(host.ColourAt(POINT{200, 60}), 0xFFFFFFu);
    EXPECT_EQ(host.ColourAt(POINT{4, 44}), 0xFFFF00u);
    DuiTest::Release(host.h, POINT{200, 60});
    // "FF282e41" and "#FF282e41" read alike; a malformed colour keeps the old one.
    auto* d = host.Get<CContainerButton>("d");
    d->SetAttribute("hotbordercolor", "#GG00");
    d->SetAttribute("hotbordercolor", "");
    d->SetBorderSize(2);
    DuiTest::MouseMove(host.h, POINT{200, 140});
    EXPECT_EQ(host.ColourAt(POINT{200, 121}), 0x112233u);
    DWORD x = 0, y = 0;
    EXPECT_TRUE(CContainerButton::ReadColour("FF282e41", x));
    EXPECT_TRUE(CContainerButton::ReadColour("#FF282e41", y));
    EXPECT_EQ(x, y);
    EXPECT_EQ(x, 0xFF282E41u);
    EXPECT_FALSE(CContainerButton::ReadColour("#", x));
    EXPECT_FALSE(CContainerButton::ReadColour("12345678901", x));
}

TEST(CoreControls, ContainerOptionsInAGroupAndAlone) {
    Host host(R"(<VerticalLayout>
        <ContainerOption name="o1" height="40" group="g" selectedbkcolor="#FF0000FF"/>
        <ContainerOption name="o2" height="40" group="g" selected="true" selectedbkcolor="#FF0000FF"/>
        <ContainerOption name="solo" height="40" selected="True" selectedbordercolor="#FFFF0000" bordersize="2"/>
        <Control/></VerticalLayout>)");
    auto* o1 = host.Get<CContainerOption>("o1");
    auto* o2 = host.Get<CContainerOption>("o2");
    auto* solo = host.Get<CContainerOption>("solo");
    EXPECT_TRUE(o2->IsSelected());
    EXPECT_FALSE(solo->IsSelected());  // "True" is not "true"
    DuiTest::Click(host.h, "o1");
    EXPECT_TRUE(o1->IsSelected());
    EXPECT_FALSE(o2->IsSelected());
    EXPECT_EQ(host.w.Count("selectchanged:o1"), 1);
    EXPECT_EQ(host.w.Count("selectchanged:o2"), 0);  // the other one is told nothing
    // The selected one clicked again: "click", no second "selectchanged".
    DuiTest::Click(host.h, "o1");
    EXPECT_TRUE(o1->IsSelected());
    EXPECT_EQ(host.w.Count("click:o1"), 2);
    EXPECT_EQ(host.w.Count("selectchanged:o1"), 1);
    EXPECT_EQ(host.ColourAt(POINT{200, 20}), 0x0000FFu);
    // Alone it toggles, each time with "selectchanged".
    DuiTest::Click(host.h, "solo");
    DuiTest::Click(host.h, "solo");
    EXPECT_FALSE(solo->IsSelected());
    EXPECT_EQ(host.w.Count("selectchanged:solo"), 2);
    // Disabled while selected: the selected look stays.
    o1->SetEnabled(false);
    EXPECT_EQ(o1->GetButtonState(), UISTATE_SELECTED);
    EXPECT_EQ(host.ColourAt(POINT{200, 20}), 0x0000FFu);
    // Leaving a group: another's selection no longer touches it.
    o2->SetGroup("");
    DuiTest::Click(host.h, "o2");
    EXPECT_TRUE(o2->IsSelected());
    EXPECT_TRUE(o1->IsSelected());
}

TEST(CoreControls, TwoThumbSlider) {
    Host host(R"(<VerticalLayout><SliderEx name="s" height="20" width="220" min="0" max="100" value="20"
        thumbsize="10,20" thumbsize1="10,20" value1="500"/><Control/></VerticalLayout>)");
    auto* s = host.Get<CSliderExUI>("s");
    EXPECT_EQ(s->GetValue1(), 500);  // "value1" is not clamped
    s->SetValue1(500);
    EXPECT_EQ(s->GetValue1(), 100);
    s->SetAttribute("thumbsize1", "12");
    s->SetAttribute("thumbsize1", "12,x");
    s->SetAttribute("value1", "abc");
    EXPECT_EQ(s->GetValue1(), 100);
    s->SetValue1(60);
    host.w.notes.clear();
    // The second thumb released beyond the right end: the maximum.
    const RECT t1 = s->GetThumb1Rect();
    DuiTest::Drag(host.h, POINT{(t1.left + t1.right) / 2, 10}, POINT{390, 10});
    EXPECT_EQ(s->GetValue1(), 100);
    EXPECT_EQ(s->GetThumbValue(), 20);
    EXPECT_EQ(host.w.Count("valuechanged:s"), 1);  // once, on the release
    // With the upper limit active the release stops at it.
    s->SetValue1Range(80, 10);
    const RECT t1b = s->GetThumb1Rect();
    DuiTest::Drag(host.h, POINT{(t1b.left + t1b.right) / 2, 10}, POINT{390, 10});
    EXPECT_EQ(s->GetValue1(), 80);
    // Where the thumbs overlap the first one moves.
    s->SetThumbValue(50);
    s->SetValue1(50);
    const RECT t0 = s->GetThumb0Rect();
    DuiTest::Drag(host.h, POINT{(t0.left + t0.right) / 2, 10}, POINT{40, 10});
    EXPECT_LT(s->GetThumbValue(), 50);
    EXPECT_EQ(s->GetValue1(), 50);
    // Sending while moving: wParam 9 on moves, then 14 on the release.
    int moves = 0, releases = 0;
    host.w.onNotify = [&](TNotifyUI& m) {
        if (m.sType == DUI_MSGTYPE_VALUECHANGED) (m.wParam == 9 ? moves : releases)++;
    };
    s->SetSendMoveValue(1);
    const RECT t0b = s->GetThumb0Rect();
    DuiTest::Drag(host.h, POINT{(t0b.left + t0b.right) / 2, 10}, POINT{150, 10}, 4);
    EXPECT_GE(moves, 3);
    EXPECT_EQ(releases, 1);
    // Bounds outside the range activate no limit.
    CSliderExUI fresh;
    fresh.SetValue1Range(1000, -5);
    fresh.SetValue1(100);
    EXPECT_EQ(fresh.GetValue1(), 100);
    // Disabling disables both thumbs, whatever "buttonEnable" said.
    s->SetAttribute("buttonEnable", "true");
    s->SetEnabled(false);
    EXPECT_TRUE(s->GetButtonState() & UISTATE_DISABLED);
    EXPECT_TRUE(s->GetButton1State() & UISTATE_DISABLED);
    const int before = s->GetThumbValue();
    DuiTest::Drag(host.h, POINT{(t0b.left + t0b.right) / 2, 10}, POINT{10, 10});
    EXPECT_EQ(s->GetThumbValue(), before);
    s->SetEnabled(true);
    s->SetAttribute("buttonEnable", "false");
    EXPECT_TRUE(s->GetButtonState() & UISTATE_DISABLED);
}

TEST(CoreControls, SliderWithAnEmptyRangeKeepsItsThumbsAtTheMinimum) {
    Host host(
        R"(<VerticalLayout><SliderEx name="s" height="20" width="220" min="50" max="50"/><Control/></VerticalLayout>)");
    auto* s = host.Get<CSliderExUI>("s");
    const RECT r0 = s->GetThumb0Rect(), r1 = s->GetThumb1Rect();
    EXPECT_EQ(r0.left, s->GetPos().left);
    EXPECT_EQ(r1.left, s->GetPos().left);
    DuiTest::Drag(host.h, POINT{r1.left + 3, 10}, POINT{200, 10});
    DuiTest::Render(host.h);
    EXPECT_EQ(s->GetThumbValue(), 50);
    EXPECT_EQ(s->GetValue1(), 100);  // overlapping thumbs: the first one was pressed
    s->SetMaxValue(10);              // maximum below the minimum
    DuiTest::Render(host.h);
    EXPECT_EQ(s->GetThumb1Rect().left, s->GetPos().left);
}

// The image view of the crop-frame tests: a container with a floating crop
// frame it moves when asked.
class TestView : public CContainerUI, public ICropFrameView {
public:
    LPVOID GetInterface(LPCTSTR name) override {
        if (std::string(name) == kCropFrameViewInterface) return static_cast<ICropFrameView*>(this);
        return CContainerUI::GetInterface(name);
    }
    CControlUI* GetCropFrame() override { return frame; }
    void SetCropFrameRect(int left, int top, int right, int bottom) override {
        frame->SetPos(RECT{left, top, right, bottom});
        moves.push_back(RECT{left, top, right, bottom});
    }
    CControlUI* frame = nullptr;
    std::vector<RECT> moves;
};

struct CutHost : Host {
    CutHost()
        : Host(
              R"(<VerticalLayout><VerLayoutUIProCut name="cut" inset="20,20,20,20"><TestView name="view" bkcolor="#FF808080"/>
              </VerLayoutUIProCut></VerticalLayout>)") {}
};

TEST(CoreControls, CutLinesMoveTheCropFrame) {
    Host host(R"(<VerticalLayout><VerLayoutUIProCut name="cut" inset="20,20,20,20"/></VerticalLayout>)");
    auto* cut = host.Get<CVerLayoutUIProCut>("cut");
    auto* view = new TestView;
    view->SetBkColor(0xFF808080);
    cut->Add(view);
    auto* frame = new CControlUI;
    frame->SetFloat(true);
    view->Add(frame);
    view->frame = frame;
    DuiTest::GetManager(host.h)->UpdateLayout();
    const RECT v = view->GetPos();  // 20,20 - 380,280
    frame->SetPos(RECT{100, 100, 300, 200});
    cut->SetFrameControl(view);
    auto setLines = [&](const RECT& f, DWORD width) {
        const RECT lines[4] = {{f.left, f.top, f.right, f.top},
                               {f.left, f.bottom, f.right, f.bottom},
                               {f.left, f.top, f.left, f.bottom},
                               {f.right, f.top, f.right, f.bottom}};
        const BYTE ids[4] = {1, 2, 4, 8};
        LOGBRUSH brush;
        const DWORD dashes[4] = {10, 10, 10, 10};
        cut->SetCutLines(lines, ids, &brush, 4, 4, dashes, static_cast<int>(width));
    };
    setLines(frame->GetPos(), 2);
    HPEN first = cut->GetPen();
    ASSERT_NE(first, nullptr);
    setLines(frame->GetPos(), 5);  // the same rectangles: the first pen stays
    EXPECT_EQ(cut->GetPen(), first);
    cut->SetCutLines(nullptr, nullptr, nullptr, 4, 0, nullptr, 2);
    EXPECT_EQ(cut->GetCutLines().size(), 4u);

    // Within 5 pixels of the top line: it drags; at the top-left corner the top line wins.
    DuiTest::Press(host.h, POINT{102, 96});
    EXPECT_EQ(cut->GetDraggedEdge(), 1);
    DuiTest::MouseMove(host.h, POINT{150, 130});
    DuiTest::Release(host.h, POINT{150, 130});
    EXPECT_EQ(cut->GetDraggedEdge(), 0);
    ASSERT_FALSE(view->moves.empty());
    EXPECT_EQ(view->moves.back().top, 130);
    EXPECT_EQ(view->moves.back().left, 100);
    // The top dragged below the bottom: the two swap.
    setLines(frame->GetPos(), 2);
    DuiTest::Press(host.h, POINT{200, 130});
    DuiTest::MouseMove(host.h, POINT{200, 250});
    DuiTest::Release(host.h, POINT{200, 250});
    EXPECT_EQ(view->moves.back().top, 200);
    EXPECT_EQ(view->moves.back().bottom, 250);
    // Beyond the view: the frame is cut at the view's edge.
    setLines(frame->GetPos(), 2);
    const RECT before = frame->GetPos();
    DuiTest::Press(host.h, POINT{before.right, 220});
    DuiTest::MouseMove(host.h, POINT{v.left - 10, 220});
    DuiTest::Release(host.h, POINT{v.left - 10, 220});
    EXPECT_EQ(view->moves.back().left, v.left);
    EXPECT_EQ(view->moves.back().right, before.left);
    // A frame wholly outside the view: the dragged edge collapses onto the
    // opposite one, and the frame still has a width, so it moves.
    frame->SetPos(RECT{390, 100, 396, 200});
    setLines(frame->GetPos(), 2);
    DuiTest::Press(host.h, POINT{393, 100});
    DuiTest::MouseMove(host.h, POINT{393, 150});
    DuiTest::Release(host.h, POINT{393, 150});
    EXPECT_EQ(view->moves.back().top, 200);
    EXPECT_EQ(view->moves.back().bottom, 200);
    EXPECT_EQ(view->moves.back().right - view->moves.back().left, 6);
    // A release outside the window: the drag ends at the next move.
    frame->SetPos(RECT{100, 100, 300, 200});
    setLines(frame->GetPos(), 2);
    DuiTest::Press(host.h, POINT{200, 200});
    EXPECT_EQ(cut->GetDraggedEdge(), 2);
    DuiTest::Release(host.h, POINT{900, 900});
    DuiTest::MouseMove(host.h, POINT{200, 240});
    EXPECT_EQ(cut->GetDraggedEdge(), 0);
    // Cleared: nothing drags.
    cut->ClearCutLines();
    const std::size_t count = view->moves.size();
    DuiTest::Drag(host.h, POINT{200, 100}, POINT{200, 150});
    EXPECT_EQ(view->moves.size(), count);
    EXPECT_TRUE(cut->GetCutLines().empty());
}

TEST(CoreControls, CutLinesAndCentreMarkArePainted) {
    WorkingFolders.m_strProgramDir = yp::testing::BinDir().string() + "/";
    Host host(
        R"(<VerticalLayout><VerLayoutUIProCut name="cut" inset="20,20,20,20" bkcolor="#FF000000"/></VerticalLayout>)");
    auto* cut = host.Get<CVerLayoutUIProCut>("cut");
    auto* view = new TestView;
    view->SetBkColor(0xFF000000);
    cut->Add(view);
    DuiTest::GetManager(host.h)->UpdateLayout();
    cut->SetFrameControl(view);
    ASSERT_TRUE(cut->HasCenterMark());
    const RECT line{50, 60, 300, 60};
    const BYTE id = 1;
    LOGBRUSH black;
    const DWORD dashes[4] = {10, 10, 10, 10};
    cut->SetCutLines(&line, &id, &black, 1, 4, dashes, 2);
    cut->ShowCenterMark(1);
    const QImage image = DuiTest::Render(host.h);
    // White under the dash gaps, black dashes, the mark in the middle.
    int white = 0, dark = 0;
    for (int x = 50; x < 300; ++x) (qRed(image.pixel(x, 60)) > 200 ? white : dark)++;
    EXPECT_GT(white, 80);
    EXPECT_GT(dark, 80);
    const RECT& v = view->GetPos();
    EXPECT_NE(image.pixel((v.left + v.right) / 2 + 6, (v.top + v.bottom) / 2) & 0xFFFFFF, 0u);
    EXPECT_TRUE(image.save(QString::fromStdString((ui_test::RenderFolder() / "controls_procut.png").string())));
    cut->ClearCutLines();
    const QImage cleared = DuiTest::Render(host.h);
    EXPECT_EQ(cleared.pixel(100, 60) & 0xFFFFFF, 0u);
}

}  // namespace
