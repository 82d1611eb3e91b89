/*
 * Runs the thumbnail strip in a real test window: index handling and row arithmetic, the round
 * trip of thumbnails made in the background, and the opening of a page by double click. The
 * fixture passes message 1390 from the window to the strip's DoEvent and counts the arrivals, so
 * results come in while a test pumps messages. Tests therefore wait with PumpUntil for a change in
 * the item instead of reading it right after a request.
 */
#include "canvas/MyDuiPreviewListUI.h"

#include "core/PublicData.h"
#include "core/ui/UiTestSetup.h"
#include "platform/dui/DuiTestSupport.h"
#include "testing/TestHome.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <cstdlib>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

// cv::Mat takes rows before columns, hence h first; the extension in name decides the format
// imwrite uses.
std::string Picture(const fs::path& dir, const std::string& name, int w, int h) {
    cv::Mat m(h, w, CV_8UC3, cv::Scalar(40, 90, 160));
    const std::string path = (dir / name).string();
    cv::imwrite(path, m);
    return path;
}

// The strip in a window that hands message 1390 to it, as the scan window does.
class PreviewStripTest : public duitest::WindowTest {
protected:
    void SetUp() override {
        duitest::WindowTest::SetUp();
        dir = yp::testing::MakeTempDir("strip");
        WorkingFolders.m_strThumbnailDir = yp::testing::MakeTempDir("thumbnail").string();
        window = std::make_unique<duitest::TestWindow>(
            R"(<Window size="200,720"><VerticalLayout name="root" bkcolor="#FF202124"/></Window>)");
        // Double-click messages go only to windows whose class has this style; the double-click
        // test depends on it.
        window->classStyle = CS_DBLCLKS;
        // strip is still null while the window opens; the handler touches it for message 1390
        // alone, which needs an item that has asked for a thumbnail.
        window->onMessage = [this](UINT msg, WPARAM w, LPARAM l, BOOL& handled) -> LRESULT {
            handled = FALSE;
            if (msg == WM_PREVIEW_STRIP_EVENT) {
                ++arrived;
                TEventUI e;
                e.Type = UIEVENT_PREVIEW_THUMB_READY;
                e.wParam = w;
                e.lParam = l;
                strip->DoEvent(e);
                handled = TRUE;
            }
            return 0;
        };
        hwnd = duitest::OpenAndInit(*window);
        strip = new CMyDuiPreviewListUI;
        strip->SetName("preview_list");
        static_cast<CContainerUI*>(window->Ctl("root"))->Add(strip);
        DuiTest::Pump(0);
    }
    void TearDown() override {
        if (hwnd) DestroyWindow(hwnd);
        duitest::WindowTest::TearDown();
    }
    // Good for an item's first thumbnail only: once a path is set this returns at once, so waits
    // for a later thumbnail compare the size or the path.
    bool Shown(CMyDuiPreviewListUI::CPreviewListItem* item) {
        return DuiTest::PumpUntil([&] { return !item->GetThumbPath().empty(); }, 5000);
    }
    static constexpr UINT WM_PREVIEW_STRIP_EVENT = 1390;
    fs::path dir;
    std::unique_ptr<duitest::TestWindow> window;
    HWND hwnd = nullptr;
    CMyDuiPreviewListUI* strip = nullptr;
    int arrived = 0;
};

TEST_F(PreviewStripTest, IndexCases) {
    EXPECT_EQ(strip->GetItemCount(), 0);
    strip->PageUp();
    strip->EndDown();
    strip->RemoveItemAt(0);
    strip->SetItemLoading(0, 0);
    strip->UpdateItem(-1, "/x.jpg", -1, 1, 1);
    EXPECT_EQ(strip->GetInnerList(), nullptr);
    strip->UpdateItem(0, "", -1, 1, 1);  // index == count appends
    EXPECT_EQ(strip->GetItemCount(), 1);
    EXPECT_TRUE(strip->GetItem(0)->GetCaption()->GetText().empty());  // flags not applied
    auto* first = strip->AddItem("", "/none.jpg");
    EXPECT_TRUE(first->GetCaption()->GetText().empty());  // an empty first path: no caption
    auto* named = strip->AddItem("/s/a.jpg", "/r/IMG_1S.jpg");
    EXPECT_EQ(named->GetCaption()->GetText(), "IMG_1S.jpg");
    EXPECT_TRUE(named->IsLoading());
    EXPECT_EQ(strip->GetItemCount(), 3);
    strip->InsertOrRemoveAt(3, 1, "");  // index == count: nothing
    EXPECT_EQ(strip->GetItemCount(), 3);
    CControlUI* formerFirst = strip->GetItem(0);
    // Two new items go in front, so the former first item moves to index 2 and the count from 3 to
    // 5.
    strip->InsertOrRemoveAt(0, 2, "");
    EXPECT_EQ(strip->GetItem(2), formerFirst);
    strip->InsertOrRemoveAt(-1, 1, "");  // appends
    EXPECT_EQ(strip->GetItemCount(), 6);
    strip->InsertOrRemoveAt(1, 0, "");  // removes one
    EXPECT_EQ(strip->GetItemCount(), 5);
    // Removal needs a real index: -1, which appends when inserting, removes nothing here.
    strip->InsertOrRemoveAt(-1, 0, "");
    EXPECT_EQ(strip->GetItemCount(), 5);
    strip->SetItemLoading(4, 0);
    EXPECT_FALSE(strip->GetItem(4)->IsLoading());
    strip->SetItemUserData(4, "/r/IMG_1S.jpg");
    EXPECT_EQ(strip->GetItem(4)->GetUserData(), "/r/IMG_1S.jpg");
    strip->UpdateItem(4, "/r/IMG_2S.jpg", -1, 1, 1);
    EXPECT_EQ(strip->GetItem(4)->GetToolTip(), "IMG_2S.jpg");
    EXPECT_EQ(strip->GetItem(4)->GetCaption()->GetText(), "IMG_2S.jpg");

    // The rows are the whole 140-pixel rows in the height, and the gap is the rest divided by rows
    // + 1: 650 gives 4 rows and (650 - 560) / 5 = 18, 139 gives no row and 139 / 1 = 139.
    const struct { int height, rows, gap; } rects[] = {{700, 5, 0}, {650, 4, 18}, {139, 0, 139}, {0, 0, 0}};
    for (const auto& r : rects) {
        // The top is 10, so a bottom edge mistaken for the height would give wrong rows.
        strip->SetListRect(RECT{0, 10, 136, 10 + r.height});
        EXPECT_EQ(strip->GetRows(), r.rows) << r.height;
        EXPECT_EQ(strip->GetItemGap(), r.gap) << r.height;
    }
}

TEST_F(PreviewStripTest, ThumbnailsComeBackByIdAndTheNewestWins) {
    const std::string wide = Picture(dir, "wide.jpg", 800, 400);
    const std::string tall = Picture(dir, "tall.jpg", 300, 600);
    auto* item = strip->AddItem(wide, wide);
    ASSERT_TRUE(Shown(item));
    // Thumbnails are fitted into 106 x 106: 800 x 400 becomes 106 x 53, and the tall 300 x 600
    // becomes 53 x 106.
    EXPECT_EQ(item->GetImage()->GetFixedWidth(), 106);
    EXPECT_EQ(item->GetImage()->GetFixedHeight(), 53);
    const std::string firstThumb = item->GetThumbPath();

    // Two requests in a row: only the second is shown, the first's file goes.
    item->SetImageFile(wide);
    item->SetImageFile(tall);
    // A height of 106 belongs to the tall picture alone, so it marks the second result as shown.
    ASSERT_TRUE(DuiTest::PumpUntil([&] { return item->GetImage()->GetFixedHeight() == 106; }, 5000));
    // Three requests have been made by now; waiting for a third message gives the overtaken result
    // its chance to replace the newer one. The wait itself is not asserted.
    DuiTest::PumpUntil([&] { return arrived >= 3; }, 3000);
    EXPECT_EQ(item->GetImage()->GetFixedWidth(), 53);
    EXPECT_FALSE(fs::exists(firstThumb));
    DuiTest::Pump(50);
    EXPECT_EQ(item->GetImage()->GetFixedWidth(), 53);  // the older result did not win

    // A request that cannot finish keeps what the item shows.
    const std::string shown = item->GetThumbPath();
    item->SetImageFile((dir / "missing.jpg").string());
    item->SetImageFile(wide);  // the newest one is ready: it shows
    // The item already has a path, so the wait looks for a different one.
    ASSERT_TRUE(DuiTest::PumpUntil([&] { return item->GetThumbPath() != shown; }, 5000));
    item->SetImageFile((dir / "missing.jpg").string());
    DuiTest::Pump(100);
    EXPECT_EQ(item->GetImage()->GetFixedWidth(), 106);

    // Unknown ids and results for removed items change nothing.
    TEventUI stray;
    stray.Type = UIEVENT_PREVIEW_THUMB_READY;
    // The strip holds one item, so its id + 1 names none. The unsigned 32-bit step keeps a
    // negative id from being sign-extended into a wider WPARAM.
    stray.wParam = static_cast<WPARAM>(static_cast<std::uint32_t>(item->GetItemId() + 1));
    strip->DoEvent(stray);
    auto* gone = strip->AddItem(tall, tall);
    // The item is removed before the test pumps again, so its result comes back for an id no
    // longer in the strip.
    const int before = arrived;
    strip->RemoveItemAt(1);
    EXPECT_EQ(strip->GetItemCount(), 1);
    DuiTest::PumpUntil([&] { return arrived > before; }, 3000);
    (void)gone;

    // A broken source: logged, the item keeps its state.
    yp::testing::WriteFile(dir / "broken.jpg", "not a picture");
    auto* broken = strip->AddItem((dir / "broken.jpg").string(), "");
    // There is no change to wait for, so the test pumps for a fixed time and then checks that the
    // state stayed.
    DuiTest::Pump(200);
    EXPECT_TRUE(broken->GetThumbPath().empty());
    EXPECT_TRUE(broken->IsLoading());
}

TEST_F(PreviewStripTest, DoubleClickOpensTheItemsFile) {
    const std::string page = Picture(dir, "page.jpg", 400, 300);
    auto* item = strip->AddItem(page, page);
    strip->SetItemUserData(0, page);
    item->SetLoading(0);
    ASSERT_TRUE(Shown(item));
    // xdg-open falls back to the command in BROWSER when it recognises no desktop, so a script
    // there receives the file to open.
    const fs::path opener = yp::testing::MakeTempDir("opener") / "open";
    const std::string seen = (opener.parent_path() / "seen.txt").string();
    // The script writes each of its arguments on a line of its own to seen.txt.
    yp::testing::WriteFile(opener, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + seen + "'\n");
    fs::permissions(opener, fs::perms::owner_all);
    ::setenv("BROWSER", opener.c_str(), 1);
    ::unsetenv("XDG_CURRENT_DESKTOP");
    ::unsetenv("DISPLAY");
    DuiTest::Pump(0);
    ASSERT_TRUE(DuiTest::DoubleClickAt(hwnd, DuiTest::CenterOf(item->GetImage())));
    // Skipped only after the click has been delivered, so that part is checked on every machine.
    if (!fs::exists("/usr/bin/xdg-open")) GTEST_SKIP() << "no xdg-open";
    // The shell creates seen.txt before printf fills it, so existence alone would be too early.
    ASSERT_TRUE(DuiTest::PumpUntil([&] { return fs::exists(seen) && fs::file_size(seen) > 0; }, 5000));
    EXPECT_NE(yp::testing::ReadFile(seen).find("page.jpg"), std::string::npos);
}

}  // namespace
