// A container leaves out its own paint where a child that paints opaquely
// lies over it; every paint looks as it does without the shortcut.
#include "platform/dui/DuiTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using duitest::OpenAndInit;
using duitest::PaintPart;
using duitest::Skin;
using duitest::TestWindow;

using DuiOpaquePaint = duitest::WindowTest;

// Paints its rectangle in one opaque colour; says so while claims is set.
class OpaqueBox : public CControlUI {
public:
    LPCTSTR GetClass() const override { return "OpaqueBoxUI"; }
    // The pixels are the same whether claims is set or not, so turning it off gives a reference
    // picture to compare the shortcut with.
    bool CoversRectOpaquely() const override { return claims; }
    void PaintBkColor(HDC hDC) override { CRenderEngine::DrawColor(hDC, m_rcItem, 0xFF3060C0); }
    bool claims = true;
};

// A row that counts the paints of its background.
class CountingLayout : public CHorizontalLayoutUI {
public:
    void PaintBkColor(HDC hDC) override {
        // Counted before the base class paints, so fills stays 0 only while the row's background
        // paint is not called at all.
        ++fills;
        CHorizontalLayoutUI::PaintBkColor(hDC);
    }
    int fills = 0;
};

RECT Grown(RECT r, int by) { return RECT{r.left - by, r.top - by, r.right + by, r.bottom + by}; }

TEST_F(DuiOpaquePaint, ContainersLeaveOutOnlyWhatOpaqueChildrenPaintOver) {
    // Across the row: flow covers x 20 to 170, the plain Control 170 to 210, then bare background,
    // and the float child lies at 250 to 330, from the top edge down to 120.
    TestWindow w(Skin(R"(<CountingLayout name="row" bkcolor="#FFCC2020" bordersize="2" bordercolor="#FF00FF00"
        inset="20,10,20,10"><OpaqueBox name="flow" width="150" /><Control width="40" />
        <OpaqueBox name="over" float="true" pos="250,0,330,120" /></CountingLayout>)"));
    w.factory = [](LPCTSTR tag) -> CControlUI* {
        if (DuiEqualNoCase(tag, "OpaqueBox")) return new OpaqueBox;
        if (DuiEqualNoCase(tag, "CountingLayout")) return new CountingLayout;
        return nullptr;
    };
    HWND h = OpenAndInit(w);
    ASSERT_TRUE(h);
    auto* row = static_cast<CountingLayout*>(w.Ctl("row"));
    auto* flow = static_cast<OpaqueBox*>(w.Ctl("flow"));
    auto* over = static_cast<OpaqueBox*>(w.Ctl("over"));
    ASSERT_TRUE(row && flow && over);
    // Taken once, while flow is visible. The hidden case still needs the place where the child
    // used to be.
    const RECT flowRect = flow->GetPos(), overRect = over->GetPos();
    ASSERT_EQ(flowRect.left, 20);
    ASSERT_EQ(overRect.top, 0) << "the float child lies over the row's border";

    struct Case {
        const char* what;
        RECT rect;
        double opacity;
        bool flowHidden;
        bool rowPaints;
    };
    // The row may skip its paint only if one claiming child hides the whole painted rectangle and
    // nothing shows through it. Growing flowRect by 1 moves its left edge from 20 to 19, so a
    // strip of the row is exposed. At opacity 0.5 the row's colour blends into the child's, so it
    // has to be painted as well.
    const Case cases[] = {
        {"the flow child's rectangle", flowRect, 1.0, false, false},
        {"inside the float child, border included", RECT{250, 0, 300, 50}, 1.0, false, false},
        {"grown by a pixel, as an invalidation is", Grown(flowRect, 1), 1.0, false, true},
        {"the whole window", RECT{0, 0, 400, 300}, 1.0, false, true},
        {"painted half transparent", flowRect, 0.5, false, true},
        {"the child hidden", flowRect, 1.0, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set in each round, so a hidden child does not carry over into a later case. The layout
        // is brought up to date before either picture is taken, which leaves the claim as the one
        // difference between them.
        flow->SetVisible(!c.flowHidden);
        DuiTest::GetManager(h)->UpdateLayout();
        flow->claims = over->claims = false;
        const QImage plain = PaintPart(h, c.rect, c.opacity);
        flow->claims = over->claims = true;
        // The reference paint has counted too, so the counter restarts here and covers the
        // shortcut paint alone.
        row->fills = 0;
        const QImage shortcut = PaintPart(h, c.rect, c.opacity);
        EXPECT_EQ(row->fills > 0, c.rowPaints);
        EXPECT_TRUE(shortcut == plain) << "the same pixels with and without the shortcut";
    }
    // The row's own colour still shows beside its children.
    flow->SetVisible(true);
    // The last case left flow hidden, so it needs its place back before the whole window is
    // painted.
    DuiTest::GetManager(h)->UpdateLayout();
    const QImage whole = PaintPart(h, RECT{0, 0, 400, 300}, 1.0);
    EXPECT_EQ(whole.pixel(0, 150), 0xFF00FF00u) << "border";
    // x 230 lies between the plain Control, which ends at 210, and the float child, which starts
    // at 250.
    EXPECT_EQ(whole.pixel(230, 150), 0xFFCC2020u) << "background";
    EXPECT_EQ(whole.pixel(100, 150), 0xFF3060C0u) << "child";
    ::DestroyWindow(h);
}

}  // namespace
