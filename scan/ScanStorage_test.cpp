// Captures whose pictures have nowhere to go: the storage folder on a full
// disk, removed or made read-only while the scan window is open. Each is
// refused or withdrawn with its reason, and nothing is counted or handed
// back that is not a whole picture on disk.
#include "scan/ScanWindowTestSupport.h"

#include "core/ui/MsgDialog.h"
#include "output/windows/ExportPickers.h"
#include "scan/CaptureStorage.h"
#include "testing/FileSizeLimit.h"
#include "testing/TestChild.h"
#include "testing/TestMount.h"

#include <QImage>
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <optional>

namespace scan_test {
namespace {

constexpr const char* kGoneText = "存储文件夹已不存在，图片未能保存，请重新设置存储路径！";
constexpr const char* kReadOnlyText = "存储文件夹不可写入，图片未能保存，请重新设置存储路径！";

// Picture files in a folder (hidden ones, such as a filler, left out).
std::vector<fs::path> Pictures(const fs::path& dir) {
    std::vector<fs::path> found;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.path().filename().string()[0] != '.') found.push_back(e.path());
    return found;
}

class ScanStorageTest : public ScanWindowTest {
protected:
    void TearDown() override {
        *collecting_ = false;
        ScanWindowTest::TearDown();
    }
    // Answers every message box with OK, keeping the texts it showed, until
    // the test ends.
    void CollectMessages() {
        DuiTest::WhenWindowOpens(
            "MsgDialog",
            [this, collecting = collecting_](HWND dialog) {
                if (!*collecting) return;  // a later test's dialog
                std::string text;
                for (CControlUI* c : ui_test::TextControls(*DuiTest::GetManager(dialog))) text += c->GetText();
                told_.push_back(text);
                GetWindowObject(dialog)->Close(IDOK);
                CollectMessages();
            },
            60000);
    }
    bool WaitTold(std::size_t n) {
        return DuiTest::PumpUntil([&] { return told_.size() >= n; }, 20000);
    }
    // Every capture in the list and counted is a whole picture on disk.
    void ExpectOnlyWholeCaptures(std::size_t items) {
        EXPECT_EQ(window_->GetScanItems().size(), items);
        EXPECT_EQ(DuiTest::TextOf(hwnd_, "Label_count_scan"), std::to_string(items));
        EXPECT_EQ(DuiTest::TextOf(hwnd_, "Label_count_handle"), std::to_string(items));
        EXPECT_EQ(window_->GetPreviewList()->GetItemCount(), static_cast<int>(items));
        for (const ImageUnitCells& item : window_->GetScanItems())
            EXPECT_FALSE(cv::imread(item.strFilePath).empty()) << item.strFilePath;
    }

    std::vector<std::string> told_;
    std::shared_ptr<bool> collecting_ = std::make_shared<bool>(true);
};

// A full disk: a single page and a split book page each get "the disk is
// full" at once, and nothing of them is counted, listed or left on disk.
TEST_F(ScanStorageTest, FullDiskCapturesAreRefusedAndNothingIsLeft) {
    CollectMessages();
    for (const char* language : {"eng", "zho"}) {
        SCOPED_TRACE(language);
        UseLanguage(language);
        told_.clear();
        const fs::path store = root_ / ("full_" + std::string(language));
        const yp::testing::TestMount disk = yp::testing::TestMount::Tmpfs(store, 64 << 10);
        // Where mounts are refused, a file size limit of this process stands
        // in: the capture itself finds no room then.
        std::optional<yp::testing::FileSizeLimit> limit;
        UseScanFolders(root_, store.filename().string());
        if (disk.Mounted()) {
            ASSERT_TRUE(disk.Fill());
        }
        Open();
        const struct {
            int style;
            std::uint8_t split;
        } captures[] = {{2, 0}, {1, 1}};
        for (const auto& c : captures) {
            g_nScanStyle = c.style;
            g_bSmartCutPositive = c.split;
            window_->GetCameraControl()->SetScanStyle(c.style);
            const std::size_t before = told_.size();
            if (!disk.Mounted()) limit.emplace(64 << 10);
            ASSERT_TRUE(Capture());
            ASSERT_TRUE(WaitTold(before + 1)) << LogTail();
            limit.reset();
            EXPECT_NE(told_.back().find(kDiskFullText), std::string::npos) << told_.back();
            ASSERT_TRUE(WaitIdle(0));
            DuiTest::Pump(300);  // a late result would show here
            ExpectOnlyWholeCaptures(0);
        }
        EXPECT_EQ(told_.size(), 2u) << LogTail();
        EXPECT_TRUE(Pictures(store).empty());
        for (const auto& e : fs::directory_iterator(store))
            EXPECT_EQ(e.path().filename().string().find(".part"), std::string::npos) << e.path();
        EXPECT_TRUE(CloseByButton());
        EXPECT_TRUE(window_->GetScanItems().empty());
        CloseWindow();
        owner_ = TestOwner{};
    }
    g_nScanStyle = 2;
    g_bSmartCutPositive = 0;
}

// The storage folder removed while the window is open is made again, and
// captures go on into it; with the drive that held it gone as well, the
// capture is refused with that reason. No capture is counted without its file.
TEST_F(ScanStorageTest, RemovedFolderIsMadeAgainOrTheCaptureRefused) {
    UseScanFolders(root_, "drive/store");
    const fs::path store = WorkingFolders.m_strScanStorageDir;
    Open();
    CollectMessages();
    ASSERT_TRUE(Capture());
    ASSERT_TRUE(WaitIdle(1));
    fs::remove_all(store);
    ASSERT_TRUE(Capture());
    ASSERT_TRUE(WaitIdle(2));
    EXPECT_TRUE(fs::is_directory(store));
    EXPECT_EQ(Pictures(store).size(), 1u);
    EXPECT_TRUE(told_.empty());

    fs::remove_all(root_ / "drive");
    ASSERT_TRUE(Capture());
    ASSERT_TRUE(WaitTold(1));
    EXPECT_NE(told_[0].find(kGoneText), std::string::npos) << told_[0];
    EXPECT_FALSE(fs::exists(root_ / "drive")) << "not made on another disk";
    DuiTest::Pump(300);
    // The two earlier captures went with the folder: none is counted as there.
    EXPECT_EQ(window_->GetScanItems().size(), 2u);
    EXPECT_EQ(DuiTest::TextOf(hwnd_, "Label_count_handle"), "2");
    EXPECT_TRUE(CloseByButton());
}

// A folder that went between the check and the picture's arrival: the
// capture is withdrawn, not counted.
TEST_F(ScanStorageTest, PictureWhoseFolderWentIsNotCounted) {
    UseScanFolders(root_, "drive/store");
    Open();
    CollectMessages();
    ASSERT_TRUE(Capture());
    ASSERT_TRUE(DuiTest::PumpUntil([&] { return owner_.m_nScannedCount == 1; }, 20000));
    fs::remove_all(root_ / "drive");  // while the page is being processed
    ASSERT_TRUE(WaitTold(1)) << LogTail();
    EXPECT_NE(told_[0].find(kGoneText), std::string::npos) << told_[0];
    ASSERT_TRUE(WaitIdle(0));
    ExpectOnlyWholeCaptures(0);
    EXPECT_TRUE(CloseByButton());
}

// Read-only as root meets it: the folder bound read-only onto itself.
TEST_F(ScanStorageTest, ReadOnlyFolderRefusesTheCaptureAndKeepsTheEarlierOnes) {
    Open();
    CollectMessages();
    ASSERT_TRUE(Capture());
    ASSERT_TRUE(WaitIdle(1));
    const yp::testing::TestMount readOnly = yp::testing::TestMount::ReadOnly(WorkingFolders.m_strScanStorageDir);
    if (!readOnly.Mounted()) GTEST_SKIP() << readOnly.Why() << " (StorageFolderChecks covers the check)";
    ASSERT_TRUE(Capture());
    ASSERT_TRUE(WaitTold(1));
    EXPECT_NE(told_[0].find(kReadOnlyText), std::string::npos) << told_[0];
    DuiTest::Pump(300);
    ExpectOnlyWholeCaptures(1);
    EXPECT_TRUE(CloseByButton());
}

// The three reasons as the scan window shows them, in English and Chinese.
TEST_F(ScanStorageTest, ReasonsFitTheirMessageInBothLanguages) {
    for (const char* language : {"eng", "zho"}) {
        UseLanguage(language);
        const std::pair<const char*, const char*> reasons[] = {
            {"full", kDiskFullText}, {"gone", kGoneText}, {"read_only", kReadOnlyText}};
        for (const auto& [name, text] : reasons) {
            const std::string variant = std::string("scan_capture_not_kept_") + name + "_" + language;
            bool shown = false;
            DuiTest::WhenWindowOpens("MsgDialog", [&](HWND dialog) {
                CPaintManagerUI& pm = *DuiTest::GetManager(dialog);
                DuiTest::Render(dialog);
                ui_test::ExpectTextsFit(pm, variant);
                if (std::string(language) == "eng") ui_test::ExpectNoChinese(pm, variant);
                EXPECT_TRUE(DuiTest::RenderToPng(dialog, (ui_test::RenderFolder() / (variant + ".png")).string()));
                shown = true;
                GetWindowObject(dialog)->Close(IDOK);
            });
            ShowMessageDialog(nullptr, text, "", MSG_ICON_INFO);
            EXPECT_TRUE(shown) << variant;
        }
    }
}

constexpr const char* kNobodyFolderVariable = "YP_STORAGE_CHECK_AS_NOBODY";

// The check of each fault, the read-only one run as an ordinary user meets
// it (a child process of this program, dropped to "nobody").
TEST(StorageFolderChecks, EachFaultIsToldApart) {
    const fs::path root = yp::testing::MakeTempDir("storage");
    fs::create_directories(root / "kept");
    yp::testing::WriteFile(root / "file", "not a folder");
    const struct {
        fs::path folder;
        StorageFault fault;
        bool exists;
    } cases[] = {
        {root / "kept", StorageFault::None, true},     {root / "removed", StorageFault::None, true},
        {root / "removed/", StorageFault::None, true}, {root / "drive/store", StorageFault::Gone, false},
        {root / "file", StorageFault::Gone, false},    {"", StorageFault::Gone, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PrepareStorageFolder(c.folder.string()), c.fault) << c.folder;
        EXPECT_EQ(fs::is_directory(c.folder), c.exists) << c.folder;
    }
    EXPECT_FALSE(fs::exists(root / "drive"));
    EXPECT_STREQ(CaptureNotKeptText(StorageFault::None, true), kDiskFullText);
    EXPECT_STREQ(CaptureNotKeptText(StorageFault::None, false), kWriteFailedText);
    EXPECT_STREQ(CaptureNotKeptText(StorageFault::Gone, true), kGoneText);
    EXPECT_STREQ(CaptureNotKeptText(StorageFault::NotWritable, false), kReadOnlyText);

    // A folder of root's that others may only read.
    const fs::path readOnly = root / "others";
    fs::create_directories(readOnly);
    fs::permissions(readOnly, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    // The way there is open to others (the test home is its owner's alone).
    for (fs::path p = root; p != yp::testing::TestHome().parent_path(); p = p.parent_path())
        fs::permissions(p, fs::perms::others_exec, fs::perm_options::add);
    const pid_t child = yp::testing::SpawnTestChild("StorageFolderChecks.ChildChecksAsNobody",
                                                    {std::string(kNobodyFolderVariable) + "=" + readOnly.string()});
    ASSERT_NE(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Runs in the child only.
TEST(StorageFolderChecks, ChildChecksAsNobody) {
    const char* folder = std::getenv(kNobodyFolderVariable);
    if (!folder) GTEST_SKIP() << "run by EachFaultIsToldApart";
    ASSERT_EQ(::setgid(65534), 0);
    ASSERT_EQ(::setuid(65534), 0);
    EXPECT_EQ(PrepareStorageFolder(folder), StorageFault::NotWritable);
}

}  // namespace
}  // namespace scan_test
