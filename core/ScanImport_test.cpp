/*
 * Checks the merge as a table of path lists, with real files for the deletions of a rescan, and as
 * a queued work item that posts to a window. The first two tests call the merge directly on local
 * lists, while the third goes through g_vecFileList and its lock. The storage folder and the file
 * list are process-wide, so the tests that fill them empty them again at their end.
 */
#include "core/ScanImport.h"

#include "core/FileListAccess.h"
#include "core/ProgramMessages.h"
#include "core/PublicData.h"
#include "core/ScanSettings.h"
#include "platform/win/windows.h"
#include "testing/TestHome.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

// Sets just the path, which is the one field the merge looks at.
ImageUnitCells Record(const std::string& path) {
    ImageUnitCells r;
    r.strFilePath = path;
    return r;
}

std::vector<std::string> Paths(const std::vector<ImageUnitCells>& list) {
    std::vector<std::string> out;
    for (const auto& r : list) out.push_back(r.strFilePath);
    return out;
}

TEST(ScanImport, MergeByMode) {
    // Every case starts from the same three files, and after is the whole expected list. A refused
    // merge is thereby also checked to leave the list unchanged.
    struct Case {
        int mode, index;
        std::vector<std::string> scanned;
        bool merged;
        std::vector<std::string> after;
    };
    const std::vector<std::string> start = {"/s/a.jpg", "/s/b.jpg", "/s/c.jpg"};
    // The valid index range depends on the mode: with three files a rescan takes 0 to 2 and an
    // insert 0 to 3, so index 3 fails in mode 1 and works in mode 2. Mode 7 has no case in the
    // switch and falls to its default.
    const Case cases[] = {
        {0,
         0,
         {"/s/d.jpg", "/s/b.jpg", "/s/e.jpg"},
         true,
         {"/s/a.jpg", "/s/b.jpg", "/s/c.jpg", "/s/d.jpg", "/s/e.jpg"}},
        {0, 0, {"/s/a.jpg"}, true, start},  // already listed: nothing appended, still merged
        {0, 0, {}, false, start},
        {1, 1, {"/s/b2.jpg"}, true, {"/s/a.jpg", "/s/b2.jpg", "/s/c.jpg"}},
        {1, 3, {"/s/b2.jpg"}, false, start},  // index outside the list
        {1, -1, {"/s/b2.jpg"}, false, start},
        {1, 0, {}, false, start},
        // Insert: in capture order at the index, listed files skipped.
        {2,
         1,
         {"/s/x.jpg", "/s/c.jpg", "/s/y.jpg"},
         true,
         {"/s/a.jpg", "/s/x.jpg", "/s/y.jpg", "/s/b.jpg", "/s/c.jpg"}},
        {2, 3, {"/s/x.jpg"}, true, {"/s/a.jpg", "/s/b.jpg", "/s/c.jpg", "/s/x.jpg"}},
        {2, 4, {"/s/x.jpg"}, false, start},
        {7, 0, {"/s/x.jpg"}, false, start},
    };
    for (const Case& c : cases) {
        std::vector<ImageUnitCells> list;
        for (const auto& p : start) list.push_back(Record(p));
        std::vector<ImageUnitCells> scanned;
        for (const auto& p : c.scanned) scanned.push_back(Record(p));
        EXPECT_EQ(MergeScannedRecords(list, scanned, c.mode, c.index), c.merged) << c.mode << " " << c.index;
        EXPECT_EQ(Paths(list), c.after) << c.mode << " " << c.index;
    }
}

TEST(ScanImport, RescanDeletesOnlyInsertPicturesOfTheProgramsFolders) {
    const fs::path storage = yp::testing::MakeTempDir("storage");
    const fs::path elsewhere = yp::testing::MakeTempDir("elsewhere");
    WorkingFolders.m_strScanStorageDir = storage.string() + "/";
    auto make = [](const fs::path& p) {
        yp::testing::WriteFile(p, "x");
        return Record(p.string());
    };
    const ImageUnitCells first = make(storage / "Insert_1.jpg");
    const ImageUnitCells dropped = make(storage / "Insert_2.jpg");
    const ImageUnitCells outside = make(elsewhere / "Insert_3.jpg");
    const ImageUnitCells named = make(storage / "MyInsertions.jpg");
    const ImageUnitCells last1 = make(storage / "IMG_5.jpg");
    const ImageUnitCells last2 = make(storage / "IMG_6.jpg");
    std::vector<ImageUnitCells> list = {Record("/s/a.jpg")};
    // The first record goes into the list and the last two are exempt, which leaves the middle
    // three as candidates. Of these only dropped has both the "Insert_" prefix and a program
    // folder: outside lies elsewhere, and the name of named does not begin with the prefix.
    ASSERT_TRUE(MergeScannedRecords(list, {first, dropped, outside, named, last1, last2}, 1, 0));
    EXPECT_EQ(list[0].strFilePath, first.strFilePath);
    EXPECT_TRUE(fs::exists(first.strFilePath));  // now in the list
    EXPECT_FALSE(fs::exists(dropped.strFilePath));
    EXPECT_TRUE(fs::exists(outside.strFilePath));
    EXPECT_TRUE(fs::exists(named.strFilePath));
    EXPECT_TRUE(fs::exists(last1.strFilePath));

    // An insert picture among the last two keeps them all.
    const ImageUnitCells again = make(storage / "Insert_7.jpg");
    const ImageUnitCells lastInsert = make(storage / "Insert_8.jpg");
    // With four records only index 1, again, is a candidate. It would be deleted like dropped
    // above, but lastInsert in the final place prevents that.
    ASSERT_TRUE(MergeScannedRecords(list, {last1, again, last2, lastInsert}, 1, 0));
    EXPECT_TRUE(fs::exists(again.strFilePath));
    WorkingFolders.m_strScanStorageDir.clear();
}

TEST(ScanImport, WorkItemOwnsTheRecordAndPostsItsResult) {
    std::vector<UINT> posted;
    HWND window = RegisterWindowHandle([&](HWND, UINT m, WPARAM, LPARAM) -> LRESULT {
        posted.push_back(m);
        return 0;
    });
    // Dispatches until n messages have arrived or 400 rounds of 5 ms, about two seconds, have
    // passed. n is the total since the start of the test, hence 1 and then 2.
    auto pump = [&](std::size_t n) {
        for (int i = 0; i < 400 && posted.size() < n; ++i) {
            MSG m;
            while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
            Sleep(5);
        }
    };
    {
        // The block releases the lock before the work is queued; held during the pumping, it would
        // keep the worker from merging.
        std::lock_guard<std::recursive_mutex> hold(FileListLock());
        g_vecFileList = {Record("/s/a.jpg")};
    }
    g_nLastScanMode = 0;
    auto* record = new ScanImportRecord{{Record("/s/b.jpg")}, window};
    ASSERT_TRUE(QueueUserWorkItem(ImportScannedFiles, record, WT_TRANSFER_IMPERSONATION));
    // Waiting here before the second item is queued fixes the order of the two messages, since two
    // pool threads could finish either way round.
    pump(1);
    auto* empty = new ScanImportRecord{{}, window};
    ASSERT_TRUE(QueueUserWorkItem(ImportScannedFiles, empty, WT_TRANSFER_IMPERSONATION));
    pump(2);
    EXPECT_EQ(posted, (std::vector<UINT>{WM_IMPORT_MERGED, WM_IMPORT_FINISHED}));
    // One file to begin with plus one appended; the empty scan added nothing.
    EXPECT_EQ(FileListSize(), 2u);
    EXPECT_EQ(ImportScannedFiles(nullptr), 0u);
    {
        std::lock_guard<std::recursive_mutex> hold(FileListLock());
        g_vecFileList.clear();
    }
    UnregisterWindowHandle(window);
}

}  // namespace
