/*
 * Exercises a file list control inside a live window: loading rows, making thumbnails in the
 * background, selecting, removing, and switching between thumbnail and text rows. The fixture
 * writes JPEGs to a temporary folder, hosts one list in a bare window and records two of the
 * messages that window gets. Thumbnails come from the shared ThumbnailWorkers pool, so tests that
 * look at them first call SettleThumbnails, which alternates between waiting for the pool and
 * running the message loop. Tests that destroy the window themselves set hwnd to null, because
 * TearDown would otherwise destroy it a second time.
 */
#include "canvas/MyDuiListviewUI.h"

#include "canvas/CanvasTestSupport.h"
#include "canvas/ThumbnailWorkers.h"
#include "core/PublicData.h"
#include "core/ui/TranslateText.h"
#include "core/ui/UiTestSetup.h"
#include "platform/dui/DuiTestSupport.h"
#include "testing/TestHome.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// A JPEG of w x h with a diagonal gradient.
std::string MakePicture(const std::filesystem::path& dir, const std::string& name, int w = 400, int h = 300) {
    cv::Mat m(h, w, CV_8UC3);
    // Blue follows x and green follows y while red stays at 128. The products are divided as
    // integers and stay in byte range: at w = 400 the last column gets 399 * 255 / 400 = 254.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) m.at<cv::Vec3b>(y, x) = cv::Vec3b(x * 255 / w, y * 255 / h, 128);
    const std::string path = (dir / name).string();
    cv::imwrite(path, m);
    return path;
}

class FileListTest : public duitest::WindowTest {
protected:
    void SetUp() override {
        duitest::WindowTest::SetUp();
        dir = yp::testing::MakeTempDir("pictures");
        // The thumbnail folder is a program-wide setting, so it is pointed at a temporary folder
        // before any list exists that could write there.
        WorkingFolders.m_strThumbnailDir = yp::testing::MakeTempDir("thumbnail").string();
        window = std::make_unique<duitest::TestWindow>(
            R"(<Window size="340,800"><VerticalLayout name="root" bkcolor="#FFFFFFFF"/></Window>)");
        // Notes the two list messages in order of arrival and leaves handled at FALSE, so that the
        // window still gives them their normal treatment.
        window->onMessage = [this](UINT msg, WPARAM, LPARAM, BOOL& handled) -> LRESULT {
            if (msg == WM_LIST_ITEMS_ADDED || msg == WM_SELECT_LIST_NODE) posted.push_back(msg);
            handled = FALSE;
            return 0;
        };
        hwnd = duitest::OpenAndInit(*window);
        list = new CMyDuiListviewUI;
        list->SetName("pic_list");
        list->EnableScrollBar(true, false);
        list->GetHeader()->SetVisible(false);  // as the skins have it
        // From here on the list belongs to the window's control tree; the fixture's pointer only
        // borrows it.
        static_cast<CContainerUI*>(window->Ctl("root"))->Add(list);
        DuiTest::Pump(0);
    }
    void TearDown() override {
        // A null hwnd means the test has already destroyed its window. The wait that follows lets
        // running jobs end before the base fixture is taken down.
        if (hwnd) DestroyWindow(hwnd);
        ThumbnailWorkers::Instance().WaitIdle(5000);
        duitest::WindowTest::TearDown();
    }
    std::vector<std::string> Pictures(int n, const std::string& prefix = "IMG_") {
        std::vector<std::string> files;
        for (int i = 0; i < n; ++i) {
            char name[32];
            // File numbers start at 1 while the vector starts at 0, so files[0] is IMG_0001.jpg.
            std::snprintf(name, sizeof name, "%s%04d.jpg", prefix.c_str(), i + 1);
            files.push_back(MakePicture(dir, name));
        }
        return files;
    }
    void Load(int thumbnailMode, int loadMode, std::vector<std::string> files) {
        // Pumping right after the request lets messages the load leaves in the queue reach posted
        // before the caller checks anything.
        list->LoadFileList(FileListLoadRequest{thumbnailMode, loadMode, std::move(files)});
        DuiTest::Pump(0);
    }
    bool HasThumbnail(int row) {
        // A row counts as having a thumbnail once its image control carries a background picture;
        // a row without such a control counts as having none.
        CControlUI* image = list->GetThumbImage(row);
        return image && !std::string(image->GetBkImage()).empty();
    }
    // Runs the loop until the pool is idle and its results are applied.
    void SettleThumbnails() {
        // One round is not enough when handling results queues more jobs: work started during a
        // pump is waited for only in the next round.
        for (int i = 0; i < 5; ++i) {
            ThumbnailWorkers::Instance().WaitIdle(5000);
            DuiTest::Pump(10);
        }
    }

    std::filesystem::path dir;
    std::unique_ptr<duitest::TestWindow> window;
    HWND hwnd = nullptr;
    // Dangles as soon as the window's controls are destroyed, so it must not be used after that
    // until SetUp has made a new list.
    CMyDuiListviewUI* list = nullptr;
    // Nothing empties this during a test, so an expected value lists the messages of every load so
    // far.
    std::vector<UINT> posted;
};

TEST_F(FileListTest, LoadModesReplaceAppendOrReplaceAfterTheSelectedRow) {
    const std::vector<std::string> files = Pictures(5);
    Load(0, 0, {files[0], files[1], files[2]});
    ASSERT_EQ(list->GetCount(), 3);
    EXPECT_EQ(g_bFileListReady, 1);
    EXPECT_EQ(posted, (std::vector<UINT>{WM_LIST_ITEMS_ADDED}));
    EXPECT_STREQ(list->GetItemText(list, 1, 0), files[1].c_str());
    EXPECT_STREQ(list->GetItemText(list, 1, 1), "");

    // The pending selection turns up as WM_SELECT_LIST_NODE after the second WM_LIST_ITEMS_ADDED.
    // Mode 2 appends: three rows plus two files give five, and the new rows carry on with the
    // indexes 3 and 4.
    list->SetPendingSelect(1);
    Load(0, 2, {files[3], files[4]});
    ASSERT_EQ(list->GetCount(), 5);
    EXPECT_EQ(list->GetItems()[3].nIndex, 3);
    EXPECT_EQ(list->GetItems()[4].strPath, files[4]);
    EXPECT_EQ(list->GetNode(4)->GetUserData(), files[4]);
    EXPECT_EQ(posted, (std::vector<UINT>{WM_LIST_ITEMS_ADDED, WM_LIST_ITEMS_ADDED, WM_SELECT_LIST_NODE}));

    // Mode 1 keeps the rows up to and including the selected one. With row 1 selected out of five,
    // rows 2 to 4 go and the one new file becomes row 2, which leaves three rows.
    list->SelectItem(1, -1, 0, 1);
    Load(0, 1, {files[4]});
    ASSERT_EQ(list->GetCount(), 3);
    EXPECT_EQ(list->GetNode(1)->GetUserData(), files[1]);
    EXPECT_EQ(list->GetNode(2)->GetUserData(), files[4]);
    EXPECT_EQ(list->GetItems()[2].nIndex, 2);

    list->UnselectItem();
    Load(0, 1, {files[3]});
    ASSERT_EQ(list->GetCount(), 1) << "nothing selected: every row is replaced";
    EXPECT_EQ(list->GetNode(0)->GetUserData(), files[3]);

    Load(1, 0, {files[0], files[1]});
    EXPECT_EQ(list->GetCount(), 2);
    EXPECT_EQ(list->GetThumbnailMode(), 1);
    EXPECT_EQ(list->GetLoadMode(), 0);
}

TEST_F(FileListTest, LoadThumbnailChecksTheRowAndTheModeUnlessForced) {
    Load(0, 0, Pictures(3));
    // The two indexes just outside a list of three rows. Forcing must not get past the range check
    // either.
    for (int index : {-1, 3}) {
        list->LoadThumbnail(index, 0);
        list->LoadThumbnail(index, 1);
    }
    list->LoadThumbnail(0, 0);  // text rows, not forced
    SettleThumbnails();
    for (int row = 0; row < 3; ++row) EXPECT_FALSE(HasThumbnail(row)) << row;
    for (const auto& item : list->GetItems()) EXPECT_EQ(item.bThumbLoaded, 0);

    // The second argument forces the load, so this text row gets a thumbnail although the list is
    // in text mode.
    list->LoadThumbnail(2, 1);
    SettleThumbnails();
    ASSERT_TRUE(HasThumbnail(2));
    EXPECT_EQ(list->GetItems()[2].bThumbLoaded, 1);
    // A landscape picture fills the box's width.
    CControlUI* column = CMyDuiListviewUI::FindByName(list->GetNode(2), "sub_Thumb_Ver");
    // The test picture is 400 x 300, so its width takes the whole box and its height about three
    // quarters of it.
    EXPECT_EQ(column->GetFixedWidth(), CMyDuiListviewUI::kThumbBox);
    EXPECT_LT(list->GetThumbImage(2)->GetFixedHeight(), CMyDuiListviewUI::kThumbBox);
    EXPECT_GT(list->GetThumbImage(2)->GetFixedHeight(), 60);
    EXPECT_TRUE(std::filesystem::exists(list->GetThumbImage(2)->GetBkImage()));
}

TEST_F(FileListTest, OnlyRowsNearTheVisiblePartGetThumbnails) {
    // Only the first rows are due at scroll position 0. Row 12 and row 13 mark the exact edge, so
    // a change to the row height, the window height or the number of rows loaded ahead moves these
    // numbers.
    Load(1, 0, Pictures(60));
    SettleThumbnails();
    EXPECT_TRUE(HasThumbnail(0));
    EXPECT_TRUE(HasThumbnail(12));
    EXPECT_FALSE(HasThumbnail(13));
    EXPECT_FALSE(HasThumbnail(40));

    const SIZE range = list->GetScrollRange();
    // Two thirds of the way down the range. If 60 rows of 160 fill a view 800 high, the range is
    // 8800 and the position 5866, which puts row 36 at the top: row 40 is in view, row 51 lies
    // below it within reach, and row 20 was passed over without being loaded.
    list->SetScrollPos(SIZE{0, range.cy * 40 / 60});
    list->CheckScrollThumbnails(0);
    SettleThumbnails();
    EXPECT_TRUE(HasThumbnail(40));
    EXPECT_TRUE(HasThumbnail(51));
    EXPECT_FALSE(HasThumbnail(20));
}

TEST_F(FileListTest, StoppedOrDestroyedListsDropThumbnailResults) {
    std::vector<std::string> files;
    for (int i = 0; i < 8; ++i) files.push_back(MakePicture(dir, "big" + std::to_string(i) + ".jpg", 1200, 900));
    Load(0, 0, files);
    // All eight jobs are forced and then stopped with no pump in between, so no result can have
    // reached a row through the message loop before the stop.
    for (int row = 0; row < 8; ++row) list->LoadThumbnail(row, 1);
    list->StopThumbnails();
    SettleThumbnails();
    for (int row = 0; row < 8; ++row) EXPECT_FALSE(HasThumbnail(row)) << row;
    list->LoadThumbnail(0, 1);
    SettleThumbnails();
    EXPECT_FALSE(HasThumbnail(0)) << "stopped for the rest of the list's life";

    // A list destroyed with its jobs still running: the results go nowhere.
    FileListTest::TearDown();
    // TearDown destroys the window but leaves the old handle set. Clearing it keeps a SetUp that
    // fails early from leading to a second DestroyWindow.
    hwnd = nullptr;
    FileListTest::SetUp();
    Load(0, 0, files);
    for (int row = 0; row < 8; ++row) list->LoadThumbnail(row, 1);
    DestroyWindow(hwnd);
    hwnd = nullptr;
    // There is no list left to ask, so the check is that the pool and the message loop get through
    // the remaining results without one.
    SettleThumbnails();
}

TEST_F(FileListTest, ADestroyedListWaitsForTheThumbnailBeingMade) {
    // At the program's end the libraries a running job uses go right after
    // the window: the job must be over when the list is.
    auto started = std::make_shared<std::atomic<bool>>(false);
    // Both flags are shared with the hook by value, so they stay valid even if the job outlasts
    // the test body.
    auto finished = std::make_shared<std::atomic<bool>>(false);
    // The hook runs inside the job and holds it for 300 ms between the two flags. That gap is when
    // the test takes the window away.
    CMyDuiListviewUI::SetThumbnailHookForTesting([started, finished](const std::string&) {
        *started = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        *finished = true;
    });
    Load(0, 0, {MakePicture(dir, "page.jpg", 1200, 900)});
    list->LoadThumbnail(0, 1);
    // The window may go only once the job is known to be running; a job still waiting in the queue
    // would prove nothing about the wait.
    ASSERT_TRUE(DuiTest::PumpUntil([&] { return started->load(); }, 5000));
    DestroyWindow(hwnd);
    hwnd = nullptr;
    window.reset();  // its controls with it
    // Read at once, without settling first: the flag can be true here only if destroying the list
    // blocked until the job was over.
    EXPECT_TRUE(finished->load()) << "the list went while its thumbnail was still being made";
    CMyDuiListviewUI::SetThumbnailHookForTesting(nullptr);
    SettleThumbnails();
}

// A long name is cut in its middle wherever the list shows it, so a book
// page's "R" and the extension stay in sight.
TEST_F(FileListTest, ALongNameKeepsItsEndInSight) {
    const std::string name = "IMG_2024_05_17_10_22_31_0123_a_rather_long_book_title_R.jpg";
    const std::string page = MakePicture(dir, name, 200, 150);
    for (int mode : {1, 0}) {
        SCOPED_TRACE(mode ? "thumbnail rows" : "text rows");
        Load(mode, 0, {page, MakePicture(dir, "other.jpg")});
        // Row 0 is inspected both times. Selecting row 1 shows it in its plain form, selecting row
        // 0 in its selected form, and each form has labels of its own.
        for (int selected : {1, 0}) {
            list->SelectItem(selected, 1 - selected, 0, 1);
            std::vector<CLabelUI*> labels;
            // Walks the control tree and keeps visible labels whose text is the full name. It is a
            // std::function because the lambda has to call itself.
            std::function<void(CControlUI*)> collect = [&](CControlUI* c) {
                if (auto* label = static_cast<CLabelUI*>(c->GetInterface("Label")); label && c->IsVisible())
                    if (std::string(label->GetText()) == name) labels.push_back(label);
                if (auto* box = static_cast<IContainerUI*>(c->GetInterface("IContainer")))
                    for (int i = 0; i < box->GetCount(); ++i) collect(box->GetItemAt(i));
            };
            collect(list->GetNode(0));
            // Without this the loop below would pass with nothing checked if the name were not
            // found.
            ASSERT_FALSE(labels.empty());
            for (CLabelUI* label : labels) {
                EXPECT_TRUE(label->GetTextStyle() & DT_PATH_ELLIPSIS) << label->GetName();
                EXPECT_FALSE(label->GetTextStyle() & DT_END_ELLIPSIS) << label->GetName();
            }
            DuiTest::Render(hwnd);
            EXPECT_TRUE(DuiTest::CutTextsOfLastRender().empty());
        }
    }
}

// The Delete button's tip says what its window offers: off the list, or to
// the trash; nothing is deleted for good.
TEST_F(FileListTest, TheDeleteTipSaysWhatHappens) {
    Load(0, 0, Pictures(2));
    list->SelectItem(0, -1, 0, 1);
    CControlUI* button = CMyDuiListviewUI::FindByName(list->GetNode(0), "TreeNode_Delete");
    ASSERT_TRUE(button);
    // The button's tip doubles as the lookup key for its translations, so the texts are checked
    // without repeating the key here.
    const std::string key = button->GetToolTip().GetData();
    const struct {
        const char* code;
        const char* says;
    } cases[] = {{"eng", "trash"}, {"zho", "回收站"}, {"jpn", "ごみ箱"}, {"rus", "корзину"}};
    for (const auto& c : cases) {
        ui_test::Language language(c.code);
        const std::string tip = TranslateText(key);
        EXPECT_NE(tip.find(c.says), std::string::npos) << c.code << ": " << tip;
        EXPECT_EQ(tip.find("for good"), std::string::npos) << tip;
        // Chinese is left out because its text may be the key itself; in the other languages
        // getting the key back means that no translation was found.
        if (std::string(c.code) != "zho") {
            EXPECT_NE(tip, key) << c.code << ": not translated";
        }
    }
}

TEST_F(FileListTest, SelectedRowButtonsFollowTheFile) {
    const std::string video = dir.string() + "/clip.mp4";
    // The content is plain text, so the row can be recognised as a video only by its file name.
    yp::testing::WriteFile(video, "not a video");
    const std::string page = MakePicture(dir, "page.jpg");
    const std::string numbered = MakePicture(dir, "IMG_0007.jpg");
    for (int mode : {1, 0}) {
        SCOPED_TRACE(mode ? "thumbnail rows" : "text rows");
        Load(mode, 0, {video, page, numbered});
        list->SelectItem(0, -1, 0, 1);
        CTreeNodeUI* node = list->GetNode(0);
        EXPECT_TRUE(CMyDuiListviewUI::FindByName(node, "TreeNode_Delete"));
        EXPECT_FALSE(CMyDuiListviewUI::FindByName(node, "TreeNode_ReScanning")) << "no re-scan of a video";

        // The arguments are the new row, the row that loses the selection, and two switches. The
        // last one allows re-scanning: it is 1 here and 0 for row 2 below, where the button must
        // be missing.
        list->SelectItem(1, 0, 1, 1);
        node = list->GetNode(1);
        EXPECT_TRUE(CMyDuiListviewUI::FindByName(node, "TreeNode_ReScanning"));
        // An unwanted Insert button stays in the row and is squeezed to nothing: by its height in
        // thumbnail rows, by its width in text rows. The limit is 0 for page.jpg and above 0 for
        // IMG_0007.jpg.
        CControlUI* insert = CMyDuiListviewUI::FindByName(node, "TreeNode_Insert");
        ASSERT_TRUE(insert);
        EXPECT_EQ(mode ? insert->GetMaxHeight() : insert->GetMaxWidth(), 0) << "page.jpg: no number to insert before";
        EXPECT_FALSE(
            CMyDuiListviewUI::FindByName(list->GetNode(0), mode ? "sub_ThumbHorSelected" : "TreeNode_Ver_Selected")
                ->IsVisible());

        list->SelectItem(2, 1, 1, 0);
        node = list->GetNode(2);
        EXPECT_FALSE(CMyDuiListviewUI::FindByName(node, "TreeNode_ReScanning")) << "re-scan not allowed";
        insert = CMyDuiListviewUI::FindByName(node, "TreeNode_Insert");
        EXPECT_GT(mode ? insert->GetMaxHeight() : insert->GetMaxWidth(), 0);
        EXPECT_TRUE(insert->IsVisible());
        // Thumbnail rows are 160 high, selected or not. A text row grows to 76 when selected and
        // must fall back to 18 when it loses the selection, as row 1 shows.
        EXPECT_EQ(node->GetFixedHeight(), mode ? 160 : 76);
        EXPECT_EQ(list->GetCurSel(), 2);
        EXPECT_EQ(list->GetNode(1)->GetFixedHeight(), mode ? 160 : 18);

        list->UnselectItem();
        EXPECT_EQ(list->GetCurSel(), -1);
        EXPECT_FALSE(
            CMyDuiListviewUI::FindByName(node, mode ? "sub_ThumbHorSelected" : "TreeNode_Ver_Selected")->IsVisible());
    }
}

TEST_F(FileListTest, ViewSwitchKeepsTheRelativeScrollAndTheSelection) {
    Load(1, 0, Pictures(40));
    list->SelectItem(3, -1, 1, 1);
    DuiTest::Pump(0);
    const SIZE range = list->GetScrollRange();
    ASSERT_GT(range.cy, 0);
    list->SetScrollPos(SIZE{0, range.cy / 2});
    // The share of the range scrolled so far, which both switches must keep. At position 2800 of
    // 5600 it is 0.5, so a text range of 200 would call for position 100.
    const double ratio = static_cast<double>(list->GetScrollPos().cy) / range.cy;

    list->SwitchToListView();
    EXPECT_EQ(list->GetThumbnailMode(), 0);
    // Nothing is pumped after the switch, so the new range and position must be in place when the
    // call returns.
    const SIZE textRange = list->GetScrollRange();
    ASSERT_GT(textRange.cy, 0);
    ASSERT_LT(textRange.cy, range.cy);
    EXPECT_NEAR(list->GetScrollPos().cy, ratio * textRange.cy, 1.0);
    EXPECT_FALSE(CMyDuiListviewUI::FindByName(list->GetNode(10), "sub_ThumbVer")->IsVisible());
    EXPECT_EQ(list->GetCurSel(), 3);
    CTreeNodeUI* selected = list->GetNode(3);
    EXPECT_EQ(selected->GetFixedHeight(), 76);
    EXPECT_TRUE(CMyDuiListviewUI::FindByName(selected, "TreeNode_Ver_Selected")->IsVisible());
    EXPECT_TRUE(CMyDuiListviewUI::FindByName(selected, "TreeNode_ReScanning")) << "the thumbnail row had re-scan";

    const int pos = list->GetScrollPos().cy;
    list->SwitchToListView();  // already text rows: nothing changes
    EXPECT_EQ(list->GetScrollPos().cy, pos);

    list->SwitchToThumbnailView();
    EXPECT_EQ(list->GetThumbnailMode(), 1);
    // Compared with the first ratio and not with the text position, so the rounding of two
    // switches together may cost no more than 2 pixels.
    EXPECT_NEAR(list->GetScrollPos().cy, ratio * list->GetScrollRange().cy, 2.0);
    EXPECT_TRUE(CMyDuiListviewUI::FindByName(list->GetNode(10), "sub_ThumbVer")->IsVisible());
    EXPECT_EQ(list->GetNode(3)->GetFixedHeight(), 160);
}

TEST_F(FileListTest, EmptyListAndRemovedRows) {
    // None of these calls may fail or add rows while the list is still empty.
    list->RefreshThumbnails();
    list->LoadVisibleThumbnails(1);
    list->RemoveItem(0);
    DuiTest::Pump(0);
    EXPECT_EQ(list->GetCount(), 0);

    const std::vector<std::string> files = Pictures(3);
    Load(1, 0, files);
    // Removed right after the load, when thumbnail jobs may still be under way for rows that now
    // move up by one.
    list->RemoveItem(0);
    DuiTest::Pump(0);
    ASSERT_EQ(list->GetCount(), 2);
    EXPECT_EQ(list->GetItems()[0].strPath, files[1]);
    list->RemoveItem(5);
    EXPECT_EQ(list->GetCount(), 2);
    SettleThumbnails();
    EXPECT_TRUE(HasThumbnail(0));
    EXPECT_TRUE(HasThumbnail(1)) << "a result for a row that moved up reaches it";
}

// Thumbnail and text rows with a selected row, in English and Chinese, for
// looking at.
TEST_F(FileListTest, RendersRowsInEnglishAndChinese) {
    std::vector<std::string> files = Pictures(5, "Scan_");
    files.push_back(MakePicture(dir, "portrait_page.jpg", 300, 500));
    files.push_back(MakePicture(dir, "cover.jpg", 500, 300));
    for (const char* lang : {"eng", "zho"}) {
        ui_test::Language language(lang);
        for (int mode : {1, 0}) {
            Load(mode, 0, files);
            list->SelectItem(1, -1, 1, 1);
            SettleThumbnails();
            // Leaves four pictures, one for each language and row kind, such as
            // file_list_thumbnails_eng.png. Nothing is asserted, so a wrong layout shows only to
            // someone who opens them.
            canvas_test::SavePng(hwnd, std::string("file_list_") + (mode ? "thumbnails_" : "text_") + lang + ".png");
        }
    }
}

}  // namespace
