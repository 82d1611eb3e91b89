// The formula tool of the main window: offered by the domestic edition
// only, the numbered rectangles over the picture, its cancel and its
// refusal without a network.
#include "main_window/MainWindowTestSupport.h"

#include "canvas/MultipleRectControl.h"
#include "main_window/MainMessages.h"
#include "online/OnlineGlobals.h"

namespace main_window_test {
namespace {

// Drives the formula tool through its buttons and checks the window, the view and the rectangle
// control against each other. The tests import a picture first, because the tool does not open
// without a current row. Rects() looks the control up anew on each call and gives null once the
// tool has removed it, so a pointer kept from before a cancel must not be used again. The edition
// and the language are set before Open().
struct FormulaToolTest : MainWindowTest {
    CMultipleRectControl* Rects() {
        CControlUI* c = window->GetImageView()->FindSubControl("MultipleRectControl");
        return c ? static_cast<CMultipleRectControl*>(c->GetInterface("MultipleRectControl")) : nullptr;
    }
    bool Selected(LPCTSTR name) {
        auto* option = static_cast<COptionUI*>(C(name)->GetInterface("Option"));
        return option && option->IsSelected();
    }
    NetworkStandIn network{true};
};

TEST_F(FormulaToolTest, OnlyTheDomesticEditionOffersTheTool) {
    for (const char* edition : {"1", "0"}) {
        SCOPED_TRACE(edition);
        UseEdition(edition);
        Open();
        const std::string page = Picture(std::string("page") + edition + ".jpg", 400, 300);
        Import({page});
        EXPECT_EQ(C("t2_Formula")->IsVisible(), std::string(edition) == "0");
        EXPECT_EQ(C("t2_Formula_padding")->IsVisible(), std::string(edition) == "0");
        // The tool follows the one before it as the others do; no gap opens.
        DuiTest::GetManager(H())->UpdateLayout();
        // The right-hand neighbour of QuickOcr depends on the edition: the formula button for "0",
        // auxProcess for the other. A gap below 0 would be an overlap, one above 16 a hole left by
        // the hidden button.
        CControlUI* next = C(std::string(edition) == "0" ? "t2_Formula" : "auxProcess");
        const int gap = next->GetPos().left - C("QuickOcr")->GetPos().right;
        EXPECT_GE(gap, 0);
        EXPECT_LE(gap, 16);
        EXPECT_TRUE(DuiTest::RenderToPng(
            H(), (ui_test::RenderFolder() / (std::string("main_toolbar_edition") + edition + ".png")).string()));
        CloseAndForget(page);
    }
}

TEST_F(FormulaToolTest, TheToolFramesAtMostNineFormulasAndCancelTakesThemAway) {
    UseEdition("0");
    MainWindow& w = Open();
    Import({Picture("page.jpg", 800, 600)});
    // Set up before the click so that a message box would be caught; the text still being empty
    // afterwards shows that entering an unchanged picture asks nothing.
    auto message = AnswerMessage();
    ASSERT_TRUE(DuiTest::Click(H(), "t2_Formula"));
    DuiTest::Pump(100);
    EXPECT_EQ(*message, "");
    EXPECT_TRUE(C("ToolTab")->IsVisible());
    EXPECT_TRUE(C("ToolPane_Formula")->IsVisible());
    EXPECT_FALSE(C("ToolPane_Cut")->IsVisible());
    EXPECT_FALSE(C("pic_color")->IsEnabled());
    EXPECT_EQ(w.GetToolMode(), 15);
    EXPECT_EQ(w.GetImageView()->m_nEditMode, 15);
    EXPECT_EQ(g_nPendingAccountAction, 1);
    CMultipleRectControl* rects = Rects();
    ASSERT_NE(rects, nullptr);
    DuiTest::GetManager(H())->UpdateLayout();
    const RECT area = rects->GetPos();
    // The ten drags below reach 270 pixels to the right and 100 down from the corner, so an area
    // of this size holds them all.
    ASSERT_GT(area.right - area.left, 300);
    ASSERT_GT(area.bottom - area.top, 200);

    // Ten rectangles drawn: the first gives way, the rest are 1 to 9.
    for (int i = 0; i < 10; ++i) {
        // Two rows of five: i = 7 gives column 2, row 1, so it starts at 120, 70 from the corner.
        // Steps of 55 and 60 against a size of 40 by 30 keep the rectangles apart, so each drag
        // starts on free ground.
        const int x = area.left + 10 + (i % 5) * 55, y = area.top + 10 + (i / 5) * 60;
        ASSERT_TRUE(DuiTest::Drag(H(), {x, y}, {x + 40, y + 30})) << i;
    }
    ASSERT_EQ(rects->Frames().size(), 9u);
    // The labels follow the position in the list, so the remaining nine are numbered anew once the
    // first is dropped.
    for (std::size_t i = 0; i < 9; ++i) EXPECT_EQ(rects->Frames()[i].GetLabel(), std::to_string(i + 1));
    const std::vector<RECT> inPicture = rects->GetRectsInImage(w.GetImageView()->GetDisplayScale());
    ASSERT_EQ(inPicture.size(), 9u);
    const float scale = w.GetImageView()->GetDisplayScale();
    // A drag of 40 screen pixels covers 40 / scale picture pixels, 80 at a scale of 0.5; the
    // tolerance takes up rounding.
    EXPECT_NEAR(inPicture[0].right - inPicture[0].left, 40 / scale, 1.5);

    message = AnswerMessage();
    ASSERT_TRUE(DuiTest::Click(H(), "FormulaCancelBtn"));
    DuiTest::Pump(100);
    EXPECT_EQ(*message, "");
    EXPECT_EQ(Rects(), nullptr);
    EXPECT_EQ(w.GetToolMode(), 0);
    EXPECT_EQ(w.GetImageView()->m_nEditMode, 0);
    EXPECT_FALSE(C("ToolTab")->IsVisible());
    EXPECT_TRUE(Selected("t2_arrow"));
    EXPECT_TRUE(C("pic_color")->IsEnabled());

    // Chosen again, a fresh control without the old rectangles; the frame
    // selection after it takes them away too.
    ASSERT_TRUE(DuiTest::Click(H(), "t2_Formula"));
    ASSERT_NE(Rects(), nullptr);
    EXPECT_TRUE(Rects()->Frames().empty());
    // The click notice goes straight to the window's handler, without a mouse position.
    DuiTest::GetManager(H())->SendNotify(C("t2_rect"), DUI_MSGTYPE_CLICK);
    EXPECT_EQ(Rects(), nullptr);
    EXPECT_EQ(w.GetToolMode(), 1);
    EXPECT_TRUE(C("ToolPane_FrameSelect")->IsVisible());
}

TEST_F(FormulaToolTest, ThePaneRendersInEnglishAndChinese) {
    UseEdition("0");
    for (const char* lang : {"eng", "zho"}) {
        UseLanguage(lang);
        Open();
        const std::string page = Picture(std::string("page-") + lang + ".jpg", 1200, 900);
        Import({page});
        ASSERT_TRUE(DuiTest::Click(H(), "t2_Formula"));
        DuiTest::GetManager(H())->UpdateLayout();
        const RECT area = Rects()->GetPos();
        // The two frames span 40 to 180 and 240 to 380 from the left edge, which leaves 60 pixels
        // between them.
        for (int i = 0; i < 2; ++i)
            ASSERT_TRUE(DuiTest::Drag(H(), {area.left + 40 + i * 200, area.top + 60},
                                      {area.left + 180 + i * 200, area.top + 120}));
        EXPECT_TRUE(DuiTest::RenderToPng(H(), ShotPath(std::string("main-tool-formula-") + lang + ".png")));
        if (std::string(lang) == "eng") ui_test::ExpectNoChinese(*DuiTest::GetManager(H()), "formula pane");
        CloseAndForget(page);
    }
}

TEST_F(FormulaToolTest, WithoutANetworkTheToolSaysSoAndStaysClosed) {
    UseEdition("0");
    MainWindow& w = Open();
    Import({Picture("page.jpg", 400, 300)});
    // Replaced only after the import, so the failing network meets nothing but the tool's own
    // check.
    g_pfnNetworkTest = [] { return 0; };
    auto text = AnswerMessage();
    ASSERT_TRUE(DuiTest::Click(H(), "t2_Formula"));
    // The tool posts WM_NETWORK_ERROR instead of showing the message itself, so the text arrives
    // only after the queue has been pumped.
    ASSERT_TRUE(DuiTest::PumpUntil([&] { return !text->empty(); }, 10000));
    EXPECT_EQ(*text, "网络异常，请确保网络正常运行后再试！");
    EXPECT_EQ(Rects(), nullptr);
    EXPECT_EQ(w.GetToolMode(), 0);
    EXPECT_FALSE(C("ToolTab")->IsVisible());
    EXPECT_TRUE(Selected("t2_arrow"));
    // The refusal returns before EnterFormulaTool sets this to 1.
    EXPECT_EQ(g_nPendingAccountAction, 0);
}

}  // namespace
}  // namespace main_window_test
