// The feature launches: the checked-file check, the registered window and
// the completion by close code.
#include "main_window/FeatureLaunch.h"
#include "main_window/MainWindowTestSupport.h"

#include "batch/BatchWindowLaunch.h"
#include "batch/FlipWindow.h"
#include "core/ui/TranslateText.h"
#include "main_window/ViewFitting.h"
#include "testing/TestVideo.h"

namespace main_window_test {
namespace {

// Drives feature launches through a real main window with fake factories, and compares the opened
// windows, the dialog texts and the close codes with what is expected. A test opens the window,
// imports files, registers a factory and calls CollectMessages before it launches, because the
// dialogs are answered by a watcher. The watcher writes to the shared Collected state and arms
// itself again after each dialog, so one launch may show several. Two further tests check the
// translated completion texts and the popup of the display button.
struct LaunchTest : MainWindowTest {
    void TearDown() override {
        // Collect arms its watcher for 60000 ms, so it can outlast the test; with alive cleared it
        // returns without reading or clicking a dialog. The factories made by Fake capture this
        // fixture and are therefore dropped before it goes.
        collected->alive = false;
        ClearFeatureWindows();
        MainWindowTest::TearDown();
    }
    // Registers a stand-in window for control that records its calls and
    // gives back result.
    void Fake(const std::string& control, FeatureWindowResult result) {
        RegisterFeatureWindow(control, [this, result](MainWindow&, const std::string& name) {
            opened.push_back(name);
            return result;
        });
    }
    // Answers every message dialog with OK and collects their texts in turn,
    // until the test ends.
    struct Collected {
        std::vector<std::string> texts;
        bool alive = true;
    };
    // The callback holds its own shared_ptr, so the state is still valid if the callback fires
    // after the fixture is destroyed.
    static void Collect(std::shared_ptr<Collected> state) {
        DuiTest::WhenWindowOpens(
            "MsgDialog",
            [state](HWND h) {
                if (!state->alive) return;
                // The text is read only once the content control has some, so the layout is
                // updated repeatedly for up to 10000 ms.
                DuiTest::PumpUntil(
                    [&] {
                        DuiTest::GetManager(h)->UpdateLayout();
                        return !DuiTest::TextOf(h, "MsgContent").empty();
                    },
                    10000);
                state->texts.push_back(DuiTest::TextOf(h, "MsgContent"));
                DuiTest::Click(h, "OkButton");
                // Arming again lets a launch with two dialogs in a row be answered to its end.
                Collect(state);
            },
            60000);
    }
    void CollectMessages() { Collect(collected); }
    // Sets the row's box directly, without a click. The row must exist in the list, as its node is
    // used unchecked.
    void Check(int row, bool on) {
        window->GetFileList()->SetVisibleFolderBtn(true);
        window->GetFileList()->GetNode(row)->GetFolderButton()->Selected(on);
    }
    std::vector<std::string> opened;
    std::shared_ptr<Collected> collected = std::make_shared<Collected>();
    // Declared after collected because members are initialised in order of declaration and this
    // reference binds to the texts inside it.
    std::vector<std::string>& messages = collected->texts;
};

TEST_F(LaunchTest, CheckedFilesDecideWhetherTheWindowOpens) {
    MainWindow& w = Open();
    const std::string png = (pictures / "page.png").string();
    cv::imwrite(png, cv::Mat(40, 40, CV_8UC3, cv::Scalar(1, 2, 3)));
    // Row 0 is the JPEG and row 1 the PNG, which the Check calls below rely on.
    Import({Picture("a.jpg", 60, 40), png});
    ASSERT_EQ(w.GetFileList()->GetCount(), 2);
    // The values are code, overSizeLimit and doneCount; code 1 is IDOK.
    Fake("batch_PNG", {1, false, -1});
    CollectMessages();

    struct Case {
        bool jpeg, png;
        std::vector<std::string> messages;
        bool opens;
    };
    // The PNG alone is 1 left out of 1, so the format warning is followed by the select prompt and
    // nothing opens. With the JPEG checked as well it is 1 of 2, so the warning is followed by the
    // window and its completion message.
    const Case cases[] = {
        {false, false, {kSelectTargetFilesText}, false},
        {false, true, {kOnlyJpegText, kSelectTargetFilesText}, false},
        {true, true, {kOnlyJpegText, "已完成！"}, true},
        {true, false, {"已完成！"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.jpeg) + std::to_string(c.png));
        Check(0, c.jpeg);
        Check(1, c.png);
        messages.clear();
        opened.clear();
        const int code = w.OpenFeatureWindow("batch_PNG");
        // Waits for the expected number of texts; the comparison then also covers their order.
        DuiTest::PumpUntil([&] { return messages.size() >= c.messages.size(); }, 10000);
        EXPECT_EQ(messages, c.messages);
        EXPECT_EQ(opened.size(), c.opens ? 1u : 0u);
        // 1 is the fake window's IDOK, 2 the IDCANCEL of a refused check.
        EXPECT_EQ(code, c.opens ? 1 : 2);
        // The PNG is never left checked for a picture-only feature.
        EXPECT_FALSE(w.IsFileChecked(1));
    }
}

// A JPEG whose frame header gives 20000 x 20000 pixels (the file changed
// after the import) is left out of a batch with a word.
TEST_F(LaunchTest, PicturesAboveThePixelLimitAreLeftOutOfABatch) {
    MainWindow& w = Open();
    const std::string big = Picture("b.jpg", 64, 48);
    Import({Picture("a.jpg", 60, 40), big});
    ASSERT_EQ(w.GetFileList()->GetCount(), 2);
    std::string bytes = yp::testing::ReadFile(big);
    // Looks for the baseline frame header, marker FF C0. Two length bytes and one precision byte
    // follow it, so the height is at i + 5 and i + 6 and the width at i + 7 and i + 8, high byte
    // first. The search starts behind the two-byte start marker, and the bound keeps the writes
    // inside the data.
    for (std::size_t i = 2; i + 9 < bytes.size(); ++i)
        if (static_cast<unsigned char>(bytes[i]) == 0xFF && static_cast<unsigned char>(bytes[i + 1]) == 0xC0) {
            // 20000 is 0x4E20, so 0x4E goes into both high bytes and 0x20 into both low ones,
            // which makes 400 million pixels.
            bytes[i + 5] = bytes[i + 7] = static_cast<char>(20000 >> 8);
            bytes[i + 6] = bytes[i + 8] = static_cast<char>(20000 & 0xFF);
            break;
        }
    yp::testing::WriteFile(big, bytes);
    Fake("batch_PNG", {1, false, -1});
    CollectMessages();
    Check(0, true);
    Check(1, true);
    const int code = w.OpenFeatureWindow("batch_PNG");
    DuiTest::PumpUntil([&] { return messages.size() >= 2; }, 10000);
    // One of two checked files is left out, so the select prompt does not appear and the batch
    // runs with the other.
    EXPECT_EQ(messages, (std::vector<std::string>{kTooManyPixelsText, "已完成！"}));
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(w.IsFileChecked(0));
    EXPECT_FALSE(w.IsFileChecked(1));
}

TEST_F(LaunchTest, AllCheckedWithTheVideoLeftOutWarnsOfNothing) {
    MainWindow& w = Open();
    const std::string video = (pictures / "clip.mp4").string();
    // The length 12 is passed because the literal begins with zero bytes, which would otherwise
    // end the string at once. The literal is split after \x18 because the f of ftyp is a hex digit
    // and would be read as part of the escape.
    yp::testing::WriteFile(video, std::string("\0\0\0\x18"
                                              "ftypmp42",
                                              12) +
                                      std::string(500, '\0'));
    Import({Picture("a.jpg", 60, 40), Picture("b.jpg", 60, 40), video});
    ASSERT_EQ(w.GetFileList()->GetCount(), 3);
    Fake("batch_rename", {1, false, 2});
    CollectMessages();
    // The click checks all three rows, the video included, as the next line confirms.
    ASSERT_TRUE(DuiTest::Click(H(), "list_select_Null"));
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(w.IsFileChecked(i)) << i;
    // The video's row is found by its path, so the test does not depend on the order of the list.
    int videoRow = -1;
    for (int i = 0; i < 3; ++i)
        if (w.GetFilePaths()[i] == video) videoRow = i;
    ASSERT_GE(videoRow, 0);
    Check(videoRow, false);
    DuiTest::Pump(20);
    const int code = w.OpenFeatureWindow("batch_rename");
    DuiTest::PumpUntil([&] { return !messages.empty(); }, 10000);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(opened.size(), 1u);
    // The rename text alone: doneCount is 2, and the unchecked video adds no warning before it.
    EXPECT_EQ(messages, std::vector<std::string>{kRenameDoneText});
}

// The video shown as the current file but left unchecked is no part of a
// picture tool's batch, in either view of the list.
TEST_F(LaunchTest, TheCurrentVideoLeftUncheckedWarnsOfNothing) {
    std::vector<std::string> files;
    for (int i = 0; i < 20; ++i) files.push_back(Picture("p" + std::to_string(100 + i) + ".jpg", 60, 40));
    files.push_back(yp::testing::MakeTestVideo(pictures / "v.mp4", 160, 120, 1));
    Fake("batch_flip", {1, false, -1});
    CollectMessages();
    for (LPCTSTR view : {"Queue", "Thumbnail"}) {
        SCOPED_TRACE(view);
        MainWindow& w = Open();
        Import(files);
        ASSERT_TRUE(DuiTest::Click(H(), view));
        const int video = static_cast<int>(std::find(w.GetFilePaths().begin(), w.GetFilePaths().end(), files.back()) -
                                           w.GetFilePaths().begin());
        ASSERT_LT(video, w.GetFileList()->GetCount());
        auto layout = [&] { DuiTest::GetManager(H())->UpdateLayout(); };
        // The video's row scrolled to the top of the list.
        layout();
        const SIZE scroll = w.GetFileList()->GetScrollPos();
        // Adds the row's distance from the list's top to the present offset. With offset 100, row
        // top 500 and list top 200 the new offset is 400, which moves the row up by 300 to the
        // list's top.
        w.GetFileList()->SetScrollPos(SIZE{
            0, scroll.cy + w.GetFileList()->GetNode(video)->GetPos().top - w.GetFileList()->GetList()->GetPos().top});
        // The layout gives the controls their positions, so it has to run again before CenterOf
        // reads where the scrolled row now is.
        layout();
        ASSERT_TRUE(DuiTest::ClickAt(H(), DuiTest::CenterOf(w.GetFileList()->GetNode(video))));
        DuiTest::Pump(20);
        ASSERT_EQ(w.GetSelectedIndex(), video);
        // Everything checked, then the video's own box cleared.
        ASSERT_TRUE(DuiTest::Click(H(), "list_select_Null"));
        layout();
        ASSERT_TRUE(DuiTest::ClickAt(H(), DuiTest::CenterOf(w.GetFileList()->GetNode(video)->GetFolderButton())));
        DuiTest::Pump(20);
        ASSERT_FALSE(w.IsFileChecked(video));
        // 21 files were imported, 20 pictures and the video, and the video's box alone is cleared.
        ASSERT_EQ(DuiTest::TextOf(H(), "SelectNum"), "20/21");
        messages.clear();
        opened.clear();
        // Launched by the button itself, so the path from the click to OpenFeatureWindow is
        // covered as well.
        ASSERT_TRUE(DuiTest::Click(H(), "batch_flip"));
        DuiTest::PumpUntil([&] { return !messages.empty(); }, 10000);
        EXPECT_EQ(opened.size(), 1u);
        EXPECT_EQ(messages, std::vector<std::string>{"批量旋转已完成"});
        EXPECT_EQ(w.GetSelectedIndex(), video);
        // The file list is global and outlives the window. It is emptied under its lock so that
        // the next view imports the same files into an empty list.
        window.reset();
        std::lock_guard<std::recursive_mutex> hold(FileListLock());
        g_vecFileList.clear();
    }
}

// The same control ends differently by its result: batch_standard reports on 1 alone, batch_TIFF
// on 1 and 0 but not on 2 even with the size limit set, and batch_rename turns to the failure text
// when doneCount is 0.
TEST_F(LaunchTest, CloseCodesChooseTheCompletion) {
    MainWindow& w = Open();
    Import({Picture("a.jpg", 60, 40)});
    // One checked JPEG satisfies the file check in each case, so the result alone makes the
    // difference.
    Check(0, true);
    CollectMessages();
    struct Case {
        const char* control;
        FeatureWindowResult result;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"batch_standard", {1, false, -1}, {"批量规格化已完成"}},
        {"batch_standard", {2, false, -1}, {}},
        {"batch_standard", {0, false, -1}, {}},
        {"batch_TIFF", {1, true, -1}, {kTiffLimitText}},
        {"batch_TIFF", {0, false, -1}, {"已完成！"}},
        {"batch_TIFF", {2, true, -1}, {}},
        {"batch_rename", {1, false, 3}, {kRenameDoneText}},
        {"batch_rename", {1, false, 0}, {kRenameFailedText}},
        {"batch_Print", {1, false, -1}, {"文件打印结束！"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.control) + " " + std::to_string(c.result.code));
        ClearFeatureWindows();
        Fake(c.control, c.result);
        messages.clear();
        EXPECT_EQ(w.OpenFeatureWindow(c.control), c.result.code);
        DuiTest::PumpUntil([&] { return messages.size() >= c.messages.size(); }, 10000);
        // A case that expects no text ends the pump above at once; these 50 ms give an unwanted
        // dialog time to show.
        DuiTest::Pump(50);
        EXPECT_EQ(messages, c.messages);
    }
}

// Every completion message ends as a sentence, as the others do, in every
// translated language (the Chinese texts are the keys as they stand).
TEST(LaunchTexts, EveryCompletionEndsAsASentence) {
    // Added by hand because CompleteFeatureWindow takes the rename text from this constant and not
    // from the row's doneMessage.
    std::vector<std::string> keys = {kRenameDoneText};
    std::set<std::string> controls = FeatureButtons();
    controls.insert("batch_watermark");  // a button of the watermark panel
    for (const std::string& control : controls)
        if (const FeatureLaunchRow* row = FindLaunchRow(control); row && row->doneMessage)
            keys.push_back(row->doneMessage);
    // Keeps the loop below from passing with next to nothing to test, should the row lookup fail.
    EXPECT_GT(keys.size(), 10u);
    for (const char* code : {"eng", "jpn", "rus"}) {
        ui_test::Language language(code);
        for (const std::string& key : keys) {
            const std::string text = TranslateText(key);
            // The full-width marks take more than one byte, so the endings are compared as
            // strings, not as single characters.
            EXPECT_TRUE(text.ends_with(".") || text.ends_with("!") || text.ends_with("。") || text.ends_with("！"))
                << code << ": " << text;
        }
    }
}

TEST_F(LaunchTest, UnbuiltWindowsSayNotYetAfterTheirChecksAndPrinterNeedsAPicture) {
    MainWindow& w = Open();
    CollectMessages();
    // The printer button without a current picture does nothing.
    Fake("Printer", {1, false, -1});
    EXPECT_EQ(w.OpenFeatureWindow("Printer"), 2);
    // Nothing registered: the row's checks first (an empty list refuses
    // silently), then the not-yet message and a cancel.
    EXPECT_EQ(w.OpenFeatureWindow("batch_watermark"), 2);
    // Nothing is expected yet, so a fixed wait gives a stray dialog the chance to appear.
    DuiTest::Pump(200);
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(messages.empty());
    Import({Picture("a.jpg", 60, 40)});
    Check(0, true);
    // With a checked JPEG the same call gets past the file check and reaches the not-open message,
    // still with IDCANCEL.
    EXPECT_EQ(w.OpenFeatureWindow("batch_watermark"), 2);
    DuiTest::PumpUntil([&] { return !messages.empty(); }, 10000);
    EXPECT_EQ(messages, std::vector<std::string>{"此功能尚未开放。"});
}

// A real batch window through the button: it opens over the main window,
// and its close button ends the launch without the
// completion message.
TEST_F(LaunchTest, TheButtonOpensTheRegisteredBatchWindow) {
    MainWindow& w = Open();
    Import({Picture("a.jpg", 60, 40)});
    Check(0, true);
    // The batch window is local to the factory, so it is destroyed before the completion runs on
    // the returned code.
    RegisterFeatureWindow("batch_flip", [](MainWindow& owner, const std::string&) {
        CFlipWindow flip("FlipDialog.xml", &owner);
        FeatureWindowResult result;
        result.code = static_cast<int>(OpenBatchWindow(flip, owner.GetHWND(), "批量旋转"));
        return result;
    });
    // Shared with the callback, which may still be armed after this test has returned.
    auto shown = std::make_shared<bool>(false);
    // Armed before the click, since it has to close the window that the click opens.
    DuiTest::WhenWindowOpens(
        "UISkinPickerDialog",
        [shown](HWND h) {
            *shown = true;
            DuiTest::PumpUntil([&] { return DuiTest::Find(h, "closebtn") != nullptr; }, 10000);
            DuiTest::Click(h, "closebtn");
        },
        10000);
    CollectMessages();
    CControlUI* button = C("batch_flip");
    ASSERT_NE(button, nullptr);
    // The button and its parent are shown and laid out first, so that the click has a place to
    // land.
    button->SetVisible(true);
    if (CControlUI* parent = button->GetParent()) parent->SetVisible(true);
    DuiTest::GetManager(H())->UpdateLayout();
    ASSERT_TRUE(DuiTest::Click(H(), "batch_flip"));
    ASSERT_TRUE(DuiTest::PumpUntil([&] { return *shown; }, 10000));
    DuiTest::Pump(100);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(w.GetFileList()->GetCount(), 1);
}

}  // namespace
}  // namespace main_window_test

namespace main_window_test {
namespace {

// The display button opens its popup over itself; a choice in it switches
// the view's fitting and shows that choice's button.
TEST_F(MainWindowTest, DisplayOptionsPopupSwitchesTheFitting) {
    MainWindow& w = Open();
    Import({Picture("a.jpg", 600, 400)});
    // The view starts in fit height with the matching button shown, because t4_ud is the button
    // clicked next.
    w.SwitchDisplayMode(DISPLAY_FIT_HEIGHT);
    w.ShowDisplayModeButton(DISPLAY_FIT_HEIGHT);
    DuiTest::GetManager(H())->UpdateLayout();
    ASSERT_TRUE(DuiTest::Click(H(), "t4_ud"));
    // The popup is a window of its own with its own paint manager, so it is found by its class and
    // laid out separately.
    HWND frame = nullptr;
    ASSERT_TRUE(
        DuiTest::PumpUntil([&] { return (frame = DuiTest::FindWindowByClass("UISkinFrame")) != nullptr; }, 10000));
    DuiTest::GetManager(frame)->UpdateLayout();
    ASSERT_TRUE(DuiTest::Click(frame, "Display_lr"));
    ASSERT_TRUE(DuiTest::PumpUntil([&] { return w.GetDisplayMode() == DISPLAY_FIT_WIDTH; }, 10000));
    DuiTest::Pump(50);
    // The choice swaps the buttons: the one for the new fitting is visible, the one that opened
    // the popup is hidden.
    EXPECT_TRUE(C("t4_lr")->IsVisible());
    EXPECT_FALSE(C("t4_ud")->IsVisible());
}

}  // namespace
}  // namespace main_window_test
