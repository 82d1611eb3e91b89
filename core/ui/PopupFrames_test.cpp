// The popup frames and the barcode window, driven through their real mouse
// and focus events over an owner window of the test's own.
#include "core/ProgramMessages.h"
#include "core/ui/BarcodeWnd.h"
#include "core/ui/DcDrawing.h"
#include "core/ui/SkinFrame.h"
#include "core/ui/UiTestSetup.h"
#include "platform/dui/DuiTestSupport.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>

#include <optional>

namespace {

using duitest::Skin;
using duitest::TestWindow;
using ui_test::Language;

// What a frame told its owner: the message, wParam and the choice text
// (read during the send, as the text lives only then).
struct Told {
    UINT message;
    WPARAM wParam;
    std::string choice;
};

// An owner window at a known screen place with an anchor button at (x, y).
struct Owner {
    // The pos attribute reads left, top, right, bottom, so the default anchor covers 180,260 to
    // 216,296 in the client area, a button of 36 by 36.
    explicit Owner(POINT anchorAt = {180, 260})
        : w(Skin("<VerticalLayout bkcolor=\"#FFFFFFFF\"><Button name=\"anchor\" float=\"true\" pos=\"" +
                     std::to_string(anchorAt.x) + "," + std::to_string(anchorAt.y) + "," +
                     std::to_string(anchorAt.x + 36) + "," + std::to_string(anchorAt.y + 36) + "\"/></VerticalLayout>",
                 "size=\"500,400\""),
            CPaintManagerUI::GetResourcePath()) {
        // The handler captures this, so an Owner must stay at the address where it was built. It
        // is set in the constructor body, when told already exists.
        w.onMessage = [this](UINT m, WPARAM wp, LPARAM lp, BOOL& handled) -> LRESULT {
            // Cleared first so that a message the test does not record goes on to the window's
            // normal handling; only the recorded ones set it back to TRUE.
            handled = FALSE;
            // These three messages carry a pointer to text in lParam, which is copied into a
            // std::string here. The two below are recorded by wParam alone, and their lParam is
            // not read as text.
            if (m == WM_COLOR_MODE_CHOSEN || m == WM_DISPLAY_LAYOUT_CHOSEN || m == WM_LABEL_OPTION_CHOSEN)
                told.push_back(Told{m, wp, reinterpret_cast<const char*>(lp)});
            else if (m == WM_ASPECT_CHOSEN || m == WM_CLOSE_BARCODE_WINDOW)
                told.push_back(Told{m, wp, ""});
            else
                return 0;
            handled = TRUE;
            return 0;
        };
        h = duitest::OpenAndInit(w);
        // A fixed place gives the frames room above the anchor. The layout then has to run before
        // the anchor is used, because its rectangle comes from the layout.
        SetWindowPos(h, nullptr, 100, 200, 500, 400, SWP_NOZORDER | SWP_NOACTIVATE);
        DuiTest::GetManager(h)->UpdateLayout();
        anchor = w.Ctl("anchor");
    }
    // A test may have closed the window already, hence the check. The pump handles what is still
    // queued while told and the handler's captured pointer are valid, since members are destroyed
    // only after this body.
    ~Owner() {
        if (IsWindow(h)) DestroyWindow(h);
        DuiTest::Pump(0);
    }
    // The anchor in screen coordinates.
    RECT AnchorOnScreen() const {
        // GetPos is relative to the client area. Only the top-left corner is converted and the
        // whole rectangle is shifted by the difference, so the size is kept: with the client
        // origin at 100,200, a left edge of 180 moves by 100 to 280.
        RECT rc = anchor->GetPos();
        POINT p{rc.left, rc.top};
        ClientToScreen(h, &p);
        OffsetRect(&rc, p.x - rc.left, p.y - rc.top);
        return rc;
    }
    TestWindow w;
    HWND h = nullptr;
    CControlUI* anchor = nullptr;
    std::vector<Told> told;
};

// Opens a frame and brings it through its first layout ("windowinit").
HWND OpenFrame(Owner& owner, LPCTSTR skin, int kind, bool anchored = true) {
    // Only the window handle is handed back, so callers follow the frame's end through IsWindow
    // and do not touch or delete the object.
    auto* frame = new CSkinFrame(owner.h, anchored ? owner.anchor : nullptr, skin, kind);
    HWND h = frame->GetHWND();
    EXPECT_TRUE(IsWindow(h)) << skin;
    if (CPaintManagerUI* pm = DuiTest::GetManager(h)) pm->UpdateLayout();
    DuiTest::Pump(0);
    return h;
}

RECT WindowRect(HWND h) {
    // Starts as zeros, so a failed GetWindowRect gives an empty rectangle instead of random
    // values.
    RECT rc{};
    GetWindowRect(h, &rc);
    return rc;
}

// Writes the rendered window to the render folder for looking at; it is not compared with a stored
// picture. The ASSERT leaves only this helper, so the calling test goes on after a failed render.
void Save(HWND h, const std::string& name) {
    const QImage image = DuiTest::Render(h);
    ASSERT_FALSE(image.isNull()) << name;
    EXPECT_TRUE(image.save(QString::fromStdString((ui_test::RenderFolder() / (name + ".png")).string())));
}

// Lays the window out again before checking, so that the texts are measured in their current
// language. The check for leftover Chinese text makes sense for the English variant only.
void ExpectLooksRight(HWND h, const std::string& variant, const std::string& code) {
    CPaintManagerUI* pm = DuiTest::GetManager(h);
    ASSERT_NE(pm, nullptr);
    pm->UpdateLayout();
    ui_test::ExpectTextsFit(*pm, variant);
    if (code == "eng") ui_test::ExpectNoChinese(*pm, variant);
}

// Each chooser is opened in both languages, measured against its anchor, clicked with the mouse,
// and must then close and send exactly one message whose text is the name of the clicked option.
TEST(PopupFrames, ChoosersSitOverTheirAnchorAndSendTheChoiceOnce) {
    struct Case {
        LPCTSTR skin;
        int kind;
        std::vector<const char*> options;
        const char* click;
        UINT message;
        int gap;  // between the frame's bottom and the anchor's top
    };
    const Case cases[] = {
        {"ToolbarColorMode.xml",
         kFrameColorMode,
         {"pic_color", "pic_gray", "pic_auto", "pic_Seal", "pic_throld"},
         "pic_gray",
         WM_COLOR_MODE_CHOSEN,
         7},
        {"ToolbarDisplayOptions.xml",
         kFrameDisplayOptions,
         {"Display_121", "Display_ud", "Display_lr"},
         "Display_ud",
         WM_DISPLAY_LAYOUT_CHOSEN,
         5},
    };
    for (const char* code : {"zho", "eng"}) {
        // Has to exist before the frame is opened, because the frame's width follows from the
        // translated option texts.
        Language language(code);
        for (const Case& c : cases) {
            Owner owner;
            HWND h = OpenFrame(owner, c.skin, c.kind);
            const RECT rc = WindowRect(h);
            const RECT anchor = owner.AnchorOnScreen();
            // As wide as the widest option text and 39 more, centred over the anchor.
            int widest = 0;
            // Repeats the width calculation with the font name and size given here, so it holds
            // only while the options are measured with the same font. A widest text of 60 pixels
            // gives a frame 99 wide.
            for (const char* name : c.options)
                widest = std::max(widest,
                                  MeasureTextWidth(nullptr, DuiTest::Find(h, name)->GetDisplayText(), "微软雅黑", 12));
            EXPECT_EQ(rc.right - rc.left, widest + 39) << c.skin << " " << code;
            // Compares doubled centres to avoid halving. The tolerance of 1 covers an odd
            // difference in width: an anchor from 280 to 316 sums to 596, and a frame 99 wide from
            // 248 to 347 sums to 595.
            EXPECT_LE(std::abs((rc.left + rc.right) - (anchor.left + anchor.right)), 1) << c.skin;
            // The frame stands above the anchor, so its bottom edge is the smaller number: an
            // anchor top of 460 and a gap of 7 put it at 453.
            EXPECT_EQ(rc.bottom, anchor.top - c.gap) << c.skin;
            EXPECT_EQ(rc.bottom - rc.top, DuiTest::GetManager(h)->GetInitSize().cy);
            ExpectLooksRight(h, std::string(c.skin) + " " + code, code);
            Save(h, std::string("frame_") + std::to_string(c.kind) + "_" + code);

            ASSERT_TRUE(DuiTest::Click(h, c.click));
            EXPECT_TRUE(DuiTest::PumpUntil([&] { return !IsWindow(h); }));
            // Pumps on after the window is gone, so that a second message would be recorded before
            // the count is checked.
            DuiTest::Pump(20);
            ASSERT_EQ(owner.told.size(), 1u) << c.skin;
            EXPECT_EQ(owner.told[0].message, c.message);
            EXPECT_EQ(owner.told[0].wParam, 0u);
            EXPECT_EQ(owner.told[0].choice, c.click);
        }
    }
}

// Calls the click handler directly with a made-up sender, to show that the sender's name alone
// decides the choice and that the owner receives one fixed spelling of it.
TEST(PopupFrames, ChoicesByNameWhateverTheirCase) {
    Language zho("zho");
    struct Case {
        int kind;
        const char* sender;
        std::optional<std::string> choice;  // nothing: the frame stays open
    };
    // The expected text is neither the sender's spelling nor plainly lower case: PIC_GRAY arrives
    // as pic_gray and display_LR as Display_lr. The last two rows, a layout's name and an empty
    // name, are not choices.
    const Case cases[] = {
        {kFrameColorMode, "PIC_GRAY", "pic_gray"},
        {kFrameColorMode, "Pic_shading", "pic_shading"},
        {kFrameColorMode, "pic_unchanged", "pic_unchanged"},
        {kFrameColorMode, "pic_SEAL", "pic_seal"},
        {kFrameDisplayOptions, "display_LR", "Display_lr"},
        {kFrameLabelOption, "pic_auto", "pic_auto"},
        {kFrameColorMode, "Toolbar_ColorMode_VerLay", std::nullopt},
        {kFrameColorMode, "", std::nullopt},
    };
    const std::map<int, LPCTSTR> skins = {{kFrameColorMode, "ToolbarColorMode.xml"},
                                          {kFrameDisplayOptions, "ToolbarDisplayOptions.xml"},
                                          {kFrameLabelOption, "ScanToolbarExpLabelOption.xml"}};
    for (const Case& c : cases) {
        Owner owner;
        // Built here rather than with OpenFrame because the test needs the frame object itself for
        // OnChoiceClick, not just its handle.
        auto* frame = new CSkinFrame(owner.h, owner.anchor, skins.at(c.kind), c.kind);
        HWND h = frame->GetHWND();
        DuiTest::GetManager(h)->UpdateLayout();
        // This control belongs to no window, so nothing but its name can lead to the choice.
        CControlUI sender;
        sender.SetName(c.sender);
        frame->OnChoiceClick(&sender);
        DuiTest::Pump(20);
        if (!c.choice) {
            EXPECT_TRUE(IsWindow(h)) << c.sender;
            EXPECT_TRUE(owner.told.empty()) << c.sender;
            DestroyWindow(h);  // closed without a choice: nothing is told
            DuiTest::Pump(0);
            EXPECT_TRUE(owner.told.empty()) << c.sender;
            continue;
        }
        EXPECT_FALSE(IsWindow(h)) << c.sender;
        ASSERT_EQ(owner.told.size(), 1u) << c.sender;
        EXPECT_EQ(owner.told[0].choice, *c.choice);
        // The kind given to the constructor selects the message, so the same name means different
        // things: pic_auto sent by the label option frame must arrive as WM_LABEL_OPTION_CHOSEN,
        // not as a colour mode.
        EXPECT_EQ(owner.told[0].message, c.kind == kFrameColorMode        ? WM_COLOR_MODE_CHOSEN
                                         : c.kind == kFrameDisplayOptions ? WM_DISPLAY_LAYOUT_CHOSEN
                                                                          : WM_LABEL_OPTION_CHOSEN);
    }
}

TEST(PopupFrames, AClickElsewhereClosesAChooserWithoutTellingTheOwner) {
    Language zho("zho");
    for (const auto& [skin, kind] : {std::pair<LPCTSTR, int>{"ToolbarColorMode.xml", kFrameColorMode},
                                     {"ScanToolbarExpLabelOption.xml", kFrameLabelOption}}) {
        Owner owner;
        // The last argument is false for the label option frame, which is therefore opened without
        // an anchor; the colour chooser gets one.
        HWND h = OpenFrame(owner, skin, kind, kind != kFrameLabelOption);
        DuiTest::TakeFocusAway(h);
        EXPECT_TRUE(DuiTest::PumpUntil([&] { return !IsWindow(h); })) << skin;
        // The window is already gone here. The extra pumping gives a late message the chance to
        // show up before told is checked for being empty.
        DuiTest::Pump(20);
        EXPECT_TRUE(owner.told.empty()) << skin;
    }
}

// The aspect frames differ from the choosers: the choice is a number in wParam with no text, 1 for
// 4to3 and 2 for 16to9, and closing without a choice is reported as well, with 0.
TEST(PopupFrames, AspectFramesPostTheirChoiceOrNothingChosen) {
    for (const char* code : {"zho", "eng"}) {
        Language language(code);
        for (const auto& [skin, kind] : {std::pair<LPCTSTR, int>{"videoStyle.xml", kFrameAspect},
                                         {"videoStyleWithResoluation.xml", kFrameAspectResolution}}) {
            Owner owner;
            HWND h = OpenFrame(owner, skin, kind);
            const RECT rc = WindowRect(h);
            const RECT anchor = owner.AnchorOnScreen();
            const SIZE init = DuiTest::GetManager(h)->GetInitSize();
            // The width is the one the skin asks for, not one worked out from the texts as with
            // the choosers.
            EXPECT_EQ(rc.right - rc.left, init.cx);
            // Centred with integer division, which drops the fraction towards zero. For an anchor
            // 36 wide at 280 and a frame of 100, the left edge is 280 + (36 - 100) / 2 = 248; a
            // frame of 101 gives 248 too.
            EXPECT_EQ(rc.left, anchor.left + (anchor.right - anchor.left - init.cx) / 2) << skin;
            EXPECT_EQ(rc.bottom, anchor.top - 5) << skin;
            ExpectLooksRight(h, std::string(skin) + " " + code, code);
            Save(h, std::string("frame_") + std::to_string(kind) + "_" + code);
            // A click on a tile (a container button in the presenter's frame).
            ASSERT_TRUE(DuiTest::Click(h, kind == kFrameAspect ? "4to3" : "16to9"));
            // Waits for the message and not for the window, because the message is posted and is
            // handled only while pumping. By the time it arrives the window must already be gone.
            EXPECT_TRUE(DuiTest::PumpUntil([&] { return !owner.told.empty(); }));
            EXPECT_FALSE(IsWindow(h));
            ASSERT_EQ(owner.told.size(), 1u);
            EXPECT_EQ(owner.told[0].message, WM_ASPECT_CHOSEN);
            EXPECT_EQ(owner.told[0].wParam, kind == kFrameAspect ? 1u : 2u);
        }
    }
    Language zho("zho");
    // The presenter's frame closes when the focus goes; the scan window's stays.
    Owner presenter;
    HWND h = OpenFrame(presenter, "videoStyleWithResoluation.xml", kFrameAspectResolution);
    DuiTest::TakeFocusAway(h);
    EXPECT_TRUE(DuiTest::PumpUntil([&] { return !presenter.told.empty(); }));
    ASSERT_EQ(presenter.told.size(), 1u);
    EXPECT_EQ(presenter.told[0].wParam, 0u);
    // The scan window's frame outlives the focus and closes on its timer
    // after two seconds, nothing chosen.
    Owner scan;
    // Taken before the frame is opened, so the time measured cannot be shorter than the frame's
    // life. The lower limit of 1900 ms leaves 100 ms for timer inaccuracy, and 4000 ms only bounds
    // the wait.
    const auto start = std::chrono::steady_clock::now();
    h = OpenFrame(scan, "videoStyle.xml", kFrameAspect);
    DuiTest::TakeFocusAway(h);
    // Handles what the loss of focus has queued. A frame that closed on focus loss would be gone
    // after this, so the check that follows tells the two kinds apart.
    DuiTest::Pump(50);
    EXPECT_TRUE(IsWindow(h));
    EXPECT_TRUE(DuiTest::PumpUntil([&] { return !scan.told.empty(); }, 4000));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1900));
    ASSERT_EQ(scan.told.size(), 1u);
    EXPECT_EQ(scan.told[0].message, WM_ASPECT_CHOSEN);
    EXPECT_EQ(scan.told[0].wParam, 0u);
}

TEST(PopupFrames, FramesWithoutAnchorOwnerOrSkinStayHarmless) {
    Language zho("zho");
    // No anchor: the label option frame is not moved by itself.
    {
        Owner owner;
        // OpenFrame is avoided here because it runs the first layout. The rectangle has to be read
        // before that, so that a move made during the layout would show in the comparison below.
        auto* frame = new CSkinFrame(owner.h, nullptr, "ScanToolbarExpLabelOption.xml", kFrameLabelOption);
        HWND h = frame->GetHWND();
        const RECT before = WindowRect(h);
        ExpectLooksRight(h, "label option", "zho");
        Save(h, "frame_5680_zho");
        {
            // Switches the language while the same window stays open, so the frame has to show its
            // texts in English without being created again. The inner scope ends the switch before
            // the position is compared.
            Language eng("eng");
            DuiTest::GetManager(h)->Invalidate();
            ExpectLooksRight(h, "label option eng", "eng");
            Save(h, "frame_5680_eng");
        }
        DuiTest::GetManager(h)->UpdateLayout();
        DuiTest::Pump(0);
        const RECT after = WindowRect(h);
        EXPECT_TRUE(EqualRect(&before, &after));
        DestroyWindow(h);
    }
    // The owner went first: its frame (owned by it) goes with it, telling nobody.
    {
        // Held by pointer so that the owner can be destroyed in the middle of the test while the
        // frame's handle is kept for checking. Its record of messages goes with it, so only the
        // window's end can be tested.
        auto owner = std::make_unique<Owner>();
        HWND h = OpenFrame(*owner, "ToolbarColorMode.xml", kFrameColorMode);
        ASSERT_TRUE(IsWindow(h));
        owner.reset();
        EXPECT_TRUE(DuiTest::PumpUntil([&] { return !IsWindow(h); }));
    }
    // A skin that cannot be parsed: an empty frame that still closes.
    {
        Owner owner;
        // The markup itself is passed in place of a file name, with its elements left unclosed so
        // that parsing fails.
        HWND h = OpenFrame(owner, "<Window><VerticalLayout>", kFrameColorMode);
        ASSERT_TRUE(IsWindow(h));
        DuiTest::TakeFocusAway(h);
        EXPECT_TRUE(DuiTest::PumpUntil([&] { return !IsWindow(h); }));
        EXPECT_TRUE(owner.told.empty());
    }
}

// ---- The barcode window ----------------------------------------------------------

constexpr DWORD kBarcodeStyle = WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU;

// The skin's own control of that name and class (a barcode may carry the same name).
CControlUI* SkinControl(HWND h, const std::string& name, const std::string& cls) {
    // Carries both search values through the single data pointer of FindControl. It can live on
    // the stack because the search has finished when the function returns.
    struct Want {
        std::string name, cls;
    } want{name, cls};
    return DuiTest::GetManager(h)->GetRoot()->FindControl(
        [](CControlUI* c, LPVOID data) -> CControlUI* {
            auto* w = static_cast<Want*>(data);
            // Returning null lets the search go on, so a control with the right name but another
            // class, such as the check box of a code called OkButton, is passed over.
            return c->GetName() == w->name && w->cls == c->GetClass() ? c : nullptr;
        },
        &want, UIFIND_ALL);
}

// The check boxes of the rows, in order.
std::vector<CCheckBoxUI*> Checks(HWND h) {
    // The pointers belong to the window's rows and may be stale once codes are added, so call this
    // again after a change to the list.
    std::vector<CCheckBoxUI*> found;
    auto* list = static_cast<CContainerUI*>(DuiTest::Find(h, "verBarcodeList")->GetInterface("Container"));
    for (int i = 0; i < list->GetCount(); ++i) {
        auto* row = static_cast<CContainerUI*>(list->GetItemAt(i)->GetInterface("Container"));
        // A row holds its check box as item 0 and the copy button for that one code as item 1; the
        // tests rely on this order.
        found.push_back(static_cast<CCheckBoxUI*>(row->GetItemAt(0)));
    }
    return found;
}

// Takes the control and not its name, since a code can share a name with a button. The layout runs
// first because the click lands on the centre of the control's current rectangle.
void ClickControl(HWND h, CControlUI* c) {
    DuiTest::GetManager(h)->UpdateLayout();
    ASSERT_TRUE(DuiTest::ClickAt(h, DuiTest::CenterOf(c)));
    DuiTest::Pump(0);
}

std::string ClipboardText() {
    // The marker text keeps a clipboard that could not be opened apart from one that holds no
    // text, which gives an empty string.
    if (!OpenClipboard(nullptr)) return "<closed>";
    std::string text;
    // The memory belongs to the clipboard, so the text is copied out before CloseClipboard and the
    // handle is not freed here.
    if (auto* mem = static_cast<HGLOBAL>(GetClipboardData(CF_TEXT))) text = static_cast<const char*>(GlobalLock(mem));
    CloseClipboard();
    return text;
}

void CloseTips() {
    while (HWND tip = DuiTest::FindWindowByClass("FlashPopup")) DestroyWindow(tip);
    DuiTest::Pump(0);
}

// Works on the list alone; no window is created.
TEST(BarcodeWindow, KeepsTheFourNewestDistinctTexts) {
    CBarcodeWnd w;
    w.AddBarcodes({"A1", "B2", "A1"});
    w.AddBarcodes({"a1"});  // letter case counts
    EXPECT_EQ(w.GetBarcodes(), (std::deque<std::string>{"A1", "B2", "a1"}));
    // C3 fills the fourth place and D4 pushes out A1, the oldest. B2 is still in the list, so it
    // is neither added again nor moved to the end.
    w.AddBarcodes({"C3", "D4", "B2"});
    EXPECT_EQ(w.GetBarcodes(), (std::deque<std::string>{"B2", "a1", "C3", "D4"}));
    w.AddBarcodes({});
    EXPECT_EQ(w.GetBarcodes().size(), 4u);
}

TEST(BarcodeWindow, CopiesTickedOrSingleCodesWithTheTip) {
    for (const char* code : {"zho", "eng"}) {
        Language language(code);
        Owner owner;
        CBarcodeWnd w;
        w.SetOwnerWindow(owner.h);
        w.SetSkipOpacity(0);
        // The third code has the same name as the skin's OkButton, and the fourth has characters
        // outside ASCII that must survive the clipboard.
        w.AddBarcodes({"6901234567892", "https://example.com/p?id=42", "OkButton", "Größe-€5"});
        // Created without a parent window; the owner is known to it only through SetOwnerWindow.
        ASSERT_TRUE(w.Create(nullptr, "", kBarcodeStyle, WS_EX_WINDOWEDGE));
        w.CenterWindow();
        w.ShowWindow(true, true);
        HWND h = w.GetHWND();
        DuiTest::GetManager(h)->UpdateLayout();
        DuiTest::Pump(0);
        CControlUI* ok = SkinControl(h, "OkButton", "ButtonUI");
        ASSERT_NE(ok, nullptr);
        EXPECT_FALSE(ok->IsEnabled());
        std::vector<CCheckBoxUI*> checks = Checks(h);
        ASSERT_EQ(checks.size(), 4u);
        EXPECT_EQ(checks[2]->GetText(), "OkButton");
        EXPECT_EQ(checks[0]->GetToolTip(), "6901234567892");
        EXPECT_EQ(DuiTest::TextOf(h, "btnCopySingle"), code == std::string("eng") ? "Copy" : "复制");
        ExpectLooksRight(h, std::string("barcode ") + code, code);
        Save(h, std::string("barcode_window_") + code);

        // Ticking enables the copy of all ticked codes; a code named like the
        // button is only a code.
        ClickControl(h, checks[3]);
        // Ticked in the order 3, 2, yet the copied text below has row 2 first: the order of the
        // rows counts, not that of the ticks. Each code ends with a line break.
        ClickControl(h, checks[2]);
        EXPECT_TRUE(checks[2]->IsSelected());
        EXPECT_TRUE(ok->IsEnabled());
        ClickControl(h, ok);
        EXPECT_EQ(ClipboardText(), "OkButton\r\nGröße-€5\r\n");
        // Reads the same clipboard through Qt as well, so the text must be right for both ways of
        // reading it.
        EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "OkButton\r\nGröße-€5\r\n");
        // The tip sits over the window's middle.
        HWND tip = DuiTest::FindWindowByClass("FlashPopup");
        ASSERT_NE(tip, nullptr);
        const RECT wr = WindowRect(h), tr = WindowRect(tip);
        // The tip is 200 wide, so over a window 400 wide it starts (400 - 200) / 2 = 100 pixels
        // from the left edge.
        EXPECT_EQ(tr.left, wr.left + (wr.right - wr.left - 200) / 2);
        EXPECT_EQ(tr.top, wr.top + (wr.bottom - wr.top - 24) / 2);
        EXPECT_EQ(DuiTest::TextOf(tip, "TextTip"), "已复制");
        CloseTips();

        // One code by its own button, without a line end.
        auto* row = static_cast<CContainerUI*>(checks[1]->GetParent()->GetInterface("Container"));
        // Rows 2 and 3 are still ticked, but the button of row 1 copies its own code alone.
        ClickControl(h, row->GetItemAt(1));
        EXPECT_EQ(ClipboardText(), "https://example.com/p?id=42");
        CloseTips();

        // Cleared again: the copy of all is off.
        ClickControl(h, checks[2]);
        ClickControl(h, checks[3]);
        EXPECT_FALSE(ok->IsEnabled());
        // Checked before the window is destroyed, because closing is what the owner gets told
        // about; copying must not reach it.
        EXPECT_TRUE(owner.told.empty());
        DestroyWindow(h);
        DuiTest::Pump(0);
    }
}

TEST(BarcodeWindow, RowsFollowAdditionsAndTheOwnerHearsTheClose) {
    Language zho("zho");
    Owner owner;
    CBarcodeWnd w;
    w.SetOwnerWindow(owner.h);
    w.AddBarcodes({"111"});
    ASSERT_TRUE(w.Create(nullptr, "", kBarcodeStyle, WS_EX_WINDOWEDGE));
    HWND h = w.GetHWND();
    DuiTest::GetManager(h)->UpdateLayout();
    ASSERT_EQ(Checks(h).size(), 1u);
    // Kept to compare by address: finding the same check box after a repeated code shows that the
    // rows were not rebuilt.
    CCheckBoxUI* first = Checks(h)[0];
    w.AddBarcodes({"111"});  // nothing new: the rows stay as they are
    EXPECT_EQ(Checks(h)[0], first);
    // Together with 111 these make five codes, so 111 drops out and the rows run from 222 to 555.
    // The check boxes are fetched again because the earlier pointer may belong to a removed row.
    w.AddBarcodes({"222", "333", "444", "555"});
    std::vector<CCheckBoxUI*> checks = Checks(h);
    ASSERT_EQ(checks.size(), 4u);
    EXPECT_EQ(checks[0]->GetText(), "222");
    EXPECT_EQ(checks[3]->GetText(), "555");

    // Closed by its close button: the owner is told once, by a posted message.
    ASSERT_TRUE(DuiTest::Click(h, "closebtn"));
    EXPECT_TRUE(DuiTest::PumpUntil([&] { return !IsWindow(h); }));
    DuiTest::Pump(20);
    ASSERT_EQ(owner.told.size(), 1u);
    EXPECT_EQ(owner.told[0].message, WM_CLOSE_BARCODE_WINDOW);

    // Without its skin: an empty window that takes codes and copies nothing.
    CPaintManagerUI::SetResourcePath((yp::testing::MakeTempDir("noskin").string() + "/").c_str());
    CBarcodeWnd broken;
    broken.AddBarcodes({"999"});
    ASSERT_TRUE(broken.Create(nullptr, "", kBarcodeStyle, WS_EX_WINDOWEDGE));
    DuiTest::GetManager(broken.GetHWND())->UpdateLayout();
    // With no list control to fill, the code must still be stored, so the count goes from 1 to 2.
    broken.AddBarcodes({"998"});
    EXPECT_EQ(broken.GetBarcodes().size(), 2u);
    DestroyWindow(broken.GetHWND());
    DuiTest::Pump(0);
}

}  // namespace
