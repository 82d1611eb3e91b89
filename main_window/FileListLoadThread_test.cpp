/*
 * Drives a real loader thread and checks what it posts and stores. Receiver registers a window
 * handle for the test thread and records the messages, which arrive only while PumpUntil is
 * dispatching. The fixture prepares a picture folder and an import folder and starts the loader;
 * Import then sends files through it and returns the records once the completion message is in.
 * The last test makes its own loader, because it measures how the destructor behaves with work
 * still queued.
 */
#include "main_window/FileListLoadThread.h"

#include "canvas/MyDuiListviewUI.h"
#include "core/PublicData.h"
#include "platform/win/WinTime.h"
#include "testing/TestHome.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include <filesystem>
#include <functional>
#include <memory>

namespace {

namespace fs = std::filesystem;

// The numbers must differ from each other, because Receiver tells the messages apart by them
// alone.
constexpr UINT kImported = 1364;
constexpr UINT kRow = 1365;
constexpr UINT kRowsDone = 1366;
constexpr UINT kProgress = 1367;

// A window of this thread that records what the loader posts to it.
struct Receiver {
    // The handler captures this, so a Receiver must stay where it was built for as long as the
    // handle is registered.
    Receiver() {
        hwnd = RegisterWindowHandle([this](HWND, UINT m, WPARAM w, LPARAM l) -> LRESULT {
            messages.push_back(m);
            if (m == kRow) {
                // The loader hands over a new item with each row message, so the receiver takes
                // ownership and frees it here.
                std::unique_ptr<stu_ListItem> item(reinterpret_cast<stu_ListItem*>(w));
                rows.push_back(item->strPath);
            } else if (m == kProgress) {
                progress.push_back({static_cast<int>(w), static_cast<int>(l)});
            }
            return 0;
        });
    }
    ~Receiver() { UnregisterWindowHandle(hwnd); }
    // Dispatches one message at a time and asks done before each, so it stops right at the awaited
    // one. It returns false on timeout instead of failing, which lets a caller pump for a fixed
    // time with a condition that is never met.
    bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 10000) {
        const ULONGLONG end = GetTickCount64() + timeoutMs;
        MSG msg;
        while (!done()) {
            if (GetTickCount64() > end) return false;
            if (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
                DispatchMessage(&msg);
            else
                Sleep(1);
        }
        return true;
    }
    int Count(UINT m) const { return static_cast<int>(std::count(messages.begin(), messages.end(), m)); }

    HWND hwnd = nullptr;
    std::vector<UINT> messages;
    std::vector<std::string> rows;
    std::vector<std::pair<int, int>> progress;
};

struct LoaderTest : ::testing::Test {
    void SetUp() override {
        EnsureThreadMessageQueue();
        source = yp::testing::MakeTempDir("pictures");
        // The trailing slash is deliberate input: MakeTargetFolder strips it before joining, and
        // the parent-folder comparison below depends on a clean join.
        WorkingFolders.m_strBase4ImpDir = yp::testing::MakeTempDir("temp").string() + "/base4imp/";
        loader.CreateThread();
    }
    std::string Picture(const std::string& name) {
        const fs::path path = source / name;
        // cv::Mat takes rows before columns, so the picture is 32 wide and 24 high, as the records
        // are expected to say.
        cv::imwrite(path.string(), cv::Mat(24, 32, CV_8UC3, cv::Scalar(40, 90, 200)));
        return path.string();
    }
    std::vector<ImageUnitCells> Import(Receiver& r, const std::vector<std::string>& files) {
        // Counting from the earlier total lets one Receiver serve several imports; waiting for a
        // count of 1 would return at once on the second.
        const int before = r.Count(kImported);
        loader.StartCopyFiles(files, {{r.hwnd, kImported}}, r.hwnd, kProgress);
        EXPECT_TRUE(r.PumpUntil([&] { return r.Count(kImported) > before; }));
        return loader.GetLoadedRecords();
    }

    fs::path source;
    CFileListLoadThread loader;
};

// The files go in out of order and with mixed types, so the result shows sorting, copying and the
// reading of picture sizes together. The clip holds plain text, yet its record is of media kind 1
// and has width 0.
TEST_F(LoaderTest, CopiesBuildsRecordsInNameOrderAndReportsProgress) {
    Receiver r;
    const std::string jpeg = Picture("x.jpeg");
    const std::string p3 = Picture("p3.jpg"), p1 = Picture("p1.jpg"), p2 = Picture("p2.jpg");
    const std::string video = (source / "clip.mp4").string();
    yp::testing::WriteFile(video, "not really a video");
    const std::vector<ImageUnitCells> records = Import(r, {p3, p1, video, p2, jpeg});
    ASSERT_EQ(records.size(), 5u);
    // Unnumbered titles first, by title; then the numbered ones by number.
    std::vector<std::string> order;
    for (const ImageUnitCells& rec : records) order.push_back(fs::path(rec.strFilePath).filename().string());
    EXPECT_EQ(order, (std::vector<std::string>{"clip.mp4", "x.jpeg", "p1.jpg", "p2.jpg", "p3.jpg"}));
    EXPECT_EQ(loader.GetSortedPaths(), (std::vector<std::string>{video, jpeg, p1, p2, p3}));
    for (const ImageUnitCells& rec : records) {
        EXPECT_TRUE(fs::exists(rec.strImportCopyPath)) << rec.strImportCopyPath;
        EXPECT_EQ(fs::path(rec.strImportCopyPath).filename(), fs::path(rec.strFilePath).filename());
        EXPECT_EQ(fs::path(rec.strImportCopyPath).parent_path().string(), loader.GetLastTargetFolder());
    }
    EXPECT_EQ(records[0].nMediaKind, 1);
    EXPECT_EQ(records[1].nMediaKind, 0);
    EXPECT_EQ(records[1].nWidth, 32);
    EXPECT_EQ(records[1].nHeight, 24);
    EXPECT_EQ(records[0].nWidth, 0);
    ASSERT_TRUE(r.PumpUntil([&] { return r.progress.size() == 5; }));
    // Each pair is the file count and the files done, so five files run from (5, 1) to (5, 5).
    EXPECT_EQ(r.progress.front(), (std::pair<int, int>{5, 1}));
    EXPECT_EQ(r.progress.back(), (std::pair<int, int>{5, 5}));
}

// The rows must arrive in the sorted order of the import, not in the order b, a, c in which the
// files were given, and the done message must come after the last row.
TEST_F(LoaderTest, OneRowMessagePerRecordThenDone) {
    Receiver r;
    Import(r, {Picture("b.jpg"), Picture("a.jpg"), Picture("c.jpg")});
    loader.RequestListNodes(r.hwnd, kRow, kRowsDone, 1, nullptr);
    ASSERT_TRUE(r.PumpUntil([&] { return r.Count(kRowsDone) == 1; }));
    EXPECT_EQ(r.Count(kRow), 3);
    EXPECT_EQ(r.messages.back(), kRowsDone);
    EXPECT_EQ(r.rows, loader.GetSortedPaths());
}

// Both sources are called page.jpg but lie in different folders, so their copies would meet in the
// one import folder. The later imports follow each other quickly enough that the tick count alone
// may not tell their folders apart.
TEST_F(LoaderTest, ImportsOfTheSameTickGetFoldersOfTheirOwnAndSameNamesStay) {
    Receiver r;
    const std::string first = Picture("page.jpg");
    const fs::path other = yp::testing::MakeTempDir("other");
    const std::string second = (other / "page.jpg").string();
    cv::imwrite(second, cv::Mat(10, 10, CV_8UC3, cv::Scalar(0, 0, 0)));
    // One import of two same-named files: both copies stay.
    const std::vector<ImageUnitCells> both = Import(r, {first, second});
    ASSERT_EQ(both.size(), 2u);
    EXPECT_NE(both[0].strImportCopyPath, both[1].strImportCopyPath);
    EXPECT_TRUE(fs::exists(both[0].strImportCopyPath));
    EXPECT_TRUE(fs::exists(both[1].strImportCopyPath));
    // Two imports right after each other never share a folder.
    const std::string folderA = loader.GetLastTargetFolder();
    Import(r, {first});
    const std::string folderB = loader.GetLastTargetFolder();
    Import(r, {first});
    const std::string folderC = loader.GetLastTargetFolder();
    EXPECT_NE(folderA, folderB);
    EXPECT_NE(folderB, folderC);
    EXPECT_NE(folderA, folderC);
}

// The copy fails because the source does not exist. The import must still complete and keep the
// path in a record, whose width stays 0.
TEST_F(LoaderTest, AFileThatCannotBeCopiedStillGetsItsRecord) {
    Receiver r;
    const std::string missing = (source / "gone.jpg").string();
    const std::vector<ImageUnitCells> records = Import(r, {missing});
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].strFilePath, missing);
    EXPECT_EQ(records[0].nWidth, 0);
}

TEST(Loader, DestroyedWithRequestsQueuedEndsAtOnceAndPostsNothingMore) {
    EnsureThreadMessageQueue();
    WorkingFolders.m_strBase4ImpDir = yp::testing::MakeTempDir("temp2").string() + "/base4imp/";
    Receiver r;
    std::vector<std::string> many;
    const fs::path dir = yp::testing::MakeTempDir("many");
    for (int i = 0; i < 400; ++i) {
        many.push_back((dir / ("f" + std::to_string(i) + ".jpg")).string());
        yp::testing::WriteFile(many.back(), std::string(4096, 'x'));
    }
    // The clock starts after the 400 files are written, so it covers only creating the loader,
    // queueing the work and destroying it.
    const ULONGLONG start = GetTickCount64();
    {
        CFileListLoadThread loader;
        loader.CreateThread();
        // With no progress window the loader skips the progress messages.
        loader.StartCopyFiles(many, {{r.hwnd, kImported}}, nullptr, 0);
        loader.RequestListNodes(r.hwnd, kRow, kRowsDone, 0, nullptr);
    }
    // Pacing alone would take 400 x 5 = 2000 ms for the rows, so finishing below 1500 ms means the
    // queued work was dropped.
    EXPECT_LT(GetTickCount64() - start, 1500u);
    // Pumps for 50 ms to dispatch whatever was posted before the loader went away; only then does
    // the count below mean anything.
    r.PumpUntil([] { return false; }, 50);
    EXPECT_EQ(r.Count(kRowsDone), 0);
}

}  // namespace
