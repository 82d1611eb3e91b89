/*
 * Checks a scan session's list of captures, its counters and its picture files, using real JPEGs
 * in a temporary folder. A test builds a capture whose files exist, adds it to the session,
 * announces it, marks it final, and then composes, withdraws or hands back. Captures are addressed
 * by their index in the list, and those indexes shift when a record is merged away or withdrawn.
 * The session also works on process-wide globals, namely the side flags, the rescan index and the
 * base folder, so the fixture saves them before each test and puts them back afterwards.
 */
#include "scan/ScanSession.h"

#include "core/FileListAccess.h"
#include "core/JpegResolution.h"
#include "core/PublicData.h"
#include "core/ScanSettings.h"
#include "platform/base/FileReplace.h"
#include "platform/book_scene/BookScene.h"
#include "scan/ScanWindowOwner.h"
#include "testing/FileSizeLimit.h"
#include "testing/TestHome.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <filesystem>
#include <mutex>

namespace {

namespace fs = std::filesystem;

// Stands in for the scan window. With refuse set, each validity check returns 1 without reaching
// the real check, which imitates a file the owner cannot open.
struct Owner : ScanWindowOwner {
    HWND GetOwnerWindow() const override { return nullptr; }
    int CheckFileValidityWithWndMsg(const std::string& path, const char* where) override {
        // Counted before the refusal, so refused checks are in the number too.
        ++checks;
        if (refuse) return 1;
        return ScanWindowOwner::CheckFileValidityWithWndMsg(path, where);
    }
    int checks = 0;
    bool refuse = false;
};

// The folders of a scan: the captures' copies, the work copies and the
// storage folder, as the capture flow names them.
class ScanSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each global saved here needs its line in TearDown, or its value leaks into later tests
        // of the process. The scan mode and rescan index are saved but not reset, so a test that
        // depends on them sets them itself.
        savedBase_ = WorkingFolders.m_strBaseDir;
        savedSides_ = g_vecItemSecondSide;
        savedSecond_ = g_bSynthesisSecondSide;
        savedMode_ = g_nLastScanMode;
        savedIndex_ = g_nRescanIndex;
        g_vecItemSecondSide.clear();
        g_bSynthesisSecondSide = 0;
        dir_ = yp::testing::MakeTempDir("session");
        for (const char* d : {"sources", "base", "storage"}) fs::create_directories(dir_ / d);
        WorkingFolders.m_strBaseDir = (dir_ / "base").string() + "/";
    }
    void TearDown() override {
        WorkingFolders.m_strBaseDir = savedBase_;
        g_vecItemSecondSide = savedSides_;
        g_bSynthesisSecondSide = savedSecond_;
        g_nLastScanMode = savedMode_;
        g_nRescanIndex = savedIndex_;
    }

    // One side of a sheet, photographed flat: its source, work copy and
    // result files exist.
    ImageUnitCells Capture(const std::string& title, int style = 0, int front = 1, std::uint64_t seed = 1) {
        yp::book_scene::SceneSetup setup;
        setup.seed = seed;
        const cv::Mat page = yp::book_scene::MakeFlatPages(setup, {620, 877}, 1).colour;
        ImageUnitCells item;
        item.strSourcePath = (dir_ / "sources" / (title + ".jpg")).string();
        item.strBasePath = (dir_ / "base" / (title + ".jpg")).string();
        item.strFilePath = (dir_ / "storage" / (title + ".jpg")).string();
        for (const std::string* p : {&item.strSourcePath, &item.strBasePath, &item.strFilePath})
            EXPECT_TRUE(cv::imwrite(*p, page)) << *p;
        item.nScanStyle = style;
        item.bFrontSide = front;
        item.nDpi = 100;
        return item;
    }

    // Announced and final in one go, as a capture whose processing went well.
    void Finish(ScanSession& s, int index) {
        s.Announce(s.Items()[static_cast<std::size_t>(index)]);
        ASSERT_TRUE(s.MarkFinal(index, false));
    }

    fs::path dir_;
    Owner owner_;

private:
    std::string savedBase_;
    std::vector<std::int32_t> savedSides_;
    int savedSecond_ = 0, savedMode_ = 0, savedIndex_ = -1;
};

// The lower half of a page: white while only a first side is on it.
double LowerHalfSpread(const std::string& path) {
    const cv::Mat m = cv::imread(path, cv::IMREAD_GRAYSCALE);
    if (m.empty()) return -1;
    cv::Scalar mean, dev;
    // Leaves a margin at the middle and at the bottom edge, so that neither border adds to the
    // spread. With 1169 rows the area starts at 584 + 4 = 588 and is 584 - 8 = 576 rows high,
    // ending before row 1164.
    cv::meanStdDev(m(cv::Rect(0, m.rows / 2 + 4, m.cols, m.rows / 2 - 8)), mean, dev);
    return dev[0];
}

TEST_F(ScanSessionTest, ASecondSideIsMergedIntoItsFirstSidesPageAndItsFilesGo) {
    ScanSession s(&owner_);
    s.AddCapture(Capture("IMG_0001", 4, 1, 1));
    Finish(s, 0);
    const ScanSession::Composed first = s.ComposeSides(0);
    EXPECT_EQ(first.index, 0);
    EXPECT_FALSE(first.mergedAway);
    // The first side alone fills the upper half of an A4 sheet at its resolution.
    const ImageUnitCells front = s.Items()[0];
    for (const std::string& page : {front.strFilePath, front.strBasePath}) {
        const cv::Mat m = cv::imread(page);
        // A4 is 210 x 297 mm. At the capture's 100 dpi that is 826.8 x 1169.3 pixels, and the
        // fractions are cut off, not rounded.
        EXPECT_EQ(m.cols, 826) << page;
        EXPECT_EQ(m.rows, 1169) << page;
        EXPECT_LT(LowerHalfSpread(page), 3.0) << page;
    }

    // Must be set before the capture is announced: it is the 1 expected for this side in the flag
    // list below.
    g_bSynthesisSecondSide = 1;
    s.AddCapture(Capture("IMG_0002", 4, 0, 2));
    Finish(s, 1);
    // A copy, not a reference: the merge removes this record from the list, and its paths are
    // still needed to check that the files went.
    const ImageUnitCells back = s.Items()[1];
    const ScanSession::Composed second = s.ComposeSides(1);
    EXPECT_EQ(second.index, 0);
    EXPECT_TRUE(second.mergedAway);
    ASSERT_EQ(s.Items().size(), 1u);
    EXPECT_EQ(s.Items()[0].strFilePath, front.strFilePath);
    EXPECT_EQ(owner_.checks, 2);  // the first side's result and work copy
    for (const std::string& page : {front.strFilePath, front.strBasePath})
        EXPECT_GT(LowerHalfSpread(page), 10.0) << "no second side in " << page;
    for (const std::string& gone : {back.strFilePath, back.strBasePath, back.strSourcePath})
        EXPECT_FALSE(fs::exists(gone)) << gone;
    EXPECT_TRUE(fs::exists(front.strSourcePath));
    // Two side flags, one pair merged away from the strip's positions.
    EXPECT_EQ(g_vecItemSecondSide, (std::vector<std::int32_t>{0, 1}));
    // The list is down to one record, but both counters stay at 2, since they count captures taken
    // and not pages left.
    EXPECT_EQ(s.CountMergedPairs(), 1);
    EXPECT_EQ(s.ScannedCount(), 2);
    EXPECT_EQ(s.HandledCount(), 2);
    EXPECT_TRUE(s.AllPicturesFinal());

    // A later capture not kept takes its own flag, past the merged pair's.
    g_bSynthesisSecondSide = 0;
    s.AddCapture(Capture("IMG_0003", 4, 1, 3));
    s.Announce(s.Items()[1]);
    ASSERT_EQ(g_vecItemSecondSide, (std::vector<std::int32_t>{0, 1, 0}));
    // Record 1 owns flag 2 here, because the merged pair before it holds two flags for one record.
    // Removing flag 1 instead would leave {0, 0}.
    EXPECT_TRUE(s.Withdraw(1).wasAnnounced);
    EXPECT_EQ(g_vecItemSecondSide, (std::vector<std::int32_t>{0, 1}));
    EXPECT_EQ(s.ScannedCount(), 2);
}

// A first side that cannot be read keeps the second side as a page of its
// own, its files untouched.
TEST_F(ScanSessionTest, ASecondSideWithoutAReadableFirstSideStaysItsOwnPage) {
    // Each case takes the readable first side away in another manner; secondFirst leaves it out
    // altogether, so the second side gets index 0 instead of 1.
    struct Case {
        const char* what;
        bool removeFront, refuse, secondFirst;
    };
    const Case cases[] = {{"first side's file gone", true, false, false},
                          {"owner cannot open the first side", false, true, false},
                          {"no first side before it", false, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // SetUp cleared the flags only once for the whole test, so each case has to drop those of
        // the case before.
        g_vecItemSecondSide.clear();
        Owner owner;
        owner.refuse = c.refuse;
        ScanSession s(&owner);
        if (!c.secondFirst) s.AddCapture(Capture("IMG_0001", 4, 1, 1));
        s.AddCapture(Capture("IMG_0002", 4, 0, 2));
        const int back = static_cast<int>(s.Items().size()) - 1;
        if (c.removeFront) {
            fs::remove(s.Items()[0].strFilePath);
            fs::remove(s.Items()[0].strBasePath);
        }
        // Taken before composing, so that a page rewritten on the larger sheet would show as a
        // changed size.
        const std::uintmax_t size = fs::file_size(s.Items()[static_cast<std::size_t>(back)].strFilePath);
        Finish(s, back);
        const ScanSession::Composed composed = s.ComposeSides(back);
        EXPECT_EQ(composed.index, back);
        EXPECT_FALSE(composed.mergedAway);
        ASSERT_EQ(static_cast<int>(s.Items().size()), back + 1);
        const ImageUnitCells& item = s.Items()[static_cast<std::size_t>(back)];
        for (const std::string& kept : {item.strFilePath, item.strBasePath, item.strSourcePath})
            EXPECT_TRUE(fs::exists(kept)) << kept;
        EXPECT_EQ(fs::file_size(item.strFilePath), size);
    }
}

TEST_F(ScanSessionTest, APictureWhoseFileWentIsNotCountedAndLeavesWithItsSideFlag) {
    ScanSession s(&owner_);
    s.AddCapture(Capture("IMG_0001"));
    s.AddCapture(Capture("IMG_0002"));
    s.AddCapture(Capture("IMG_0003"));
    for (int i = 0; i < 3; ++i) s.Announce(s.Items()[static_cast<std::size_t>(i)]);
    // With three equal flags it could not be seen which one was removed. Taking out the middle one
    // of {0, 1, 0} leaves {0, 0}; taking out an end one would leave a 1.
    g_vecItemSecondSide = {0, 1, 0};  // told apart below
    ASSERT_TRUE(s.MarkFinal(0, false));
    EXPECT_FALSE(s.AllPicturesFinal());

    fs::remove(s.Items()[1].strFilePath);
    // A picture counts as handled only if its result file is there at this moment, so the count
    // stays at 1.
    EXPECT_FALSE(s.MarkFinal(1, false));
    EXPECT_EQ(s.HandledCount(), 1);
    const ScanSession::Withdrawn gone = s.Withdraw(1);
    EXPECT_TRUE(gone.wasAnnounced);
    EXPECT_EQ(CPublicData::GetFileTitle(gone.item.strFilePath), "IMG_0002");
    EXPECT_EQ(s.ScannedCount(), 2);
    EXPECT_EQ(g_vecItemSecondSide, (std::vector<std::int32_t>{0, 0}));
    ASSERT_EQ(s.Items().size(), 2u);
    // The lookup goes by title and ignores folder and extension. IMG_0003 was at index 2 and moved
    // down when the record before it left.
    EXPECT_EQ(s.FindScanItem("/elsewhere/IMG_0003.png"), 1);

    // Not announced yet: the counts and the flags stay.
    s.AddCapture(Capture("IMG_0004"));
    EXPECT_FALSE(s.Withdraw(2).wasAnnounced);
    EXPECT_EQ(s.ScannedCount(), 2);
    EXPECT_EQ(g_vecItemSecondSide.size(), 2u);

    // A recording being written is final without its file.
    ImageUnitCells video;
    video.nMediaKind = 1;
    video.strFilePath = (dir_ / "storage" / "VIDEO_1.mp4").string();
    s.AddRecording(video);
    // A recording is counted as soon as it is added, without a call to Announce: 2 + 1 = 3.
    EXPECT_EQ(s.ScannedCount(), 3);
    // The second argument waives the file check that made MarkFinal fail above; no file was
    // created for this recording.
    EXPECT_TRUE(s.MarkFinal(2, true));
    ASSERT_TRUE(s.MarkFinal(1, false));
    EXPECT_TRUE(s.AllPicturesFinal());
    EXPECT_EQ(s.HandledCount(), 3);
}

TEST_F(ScanSessionTest, LookUpsByTitleResultPathAndSecondName) {
    ScanSession s(nullptr);
    ImageUnitCells a = Capture("IMG_0001");
    a.strSparePath = (dir_ / "storage" / "IMG_0001_R.jpg").string();
    s.AddCapture(a);
    s.AddCapture(Capture("IMG_0002"));
    EXPECT_EQ(s.FindScanItem((dir_ / "sources" / "IMG_0002.jpg").string()), 1);
    EXPECT_EQ(s.FindScanItem("IMG_0003.jpg"), -1);
    // The processing results name the exact result path or the second name.
    EXPECT_EQ(s.FindResultRecord(a.strSparePath), &s.Items()[0]);
    // The same path found its record through FindScanItem, but this lookup compares whole paths
    // and a source path is not among those it accepts.
    EXPECT_EQ(s.FindResultRecord((dir_ / "sources" / "IMG_0002.jpg").string()), nullptr);
    EXPECT_EQ(s.FindResultRecord(""), nullptr);
    EXPECT_TRUE(s.HasResultPath(a.strFilePath));
    EXPECT_FALSE(s.HasResultPath(""));
    s.RemoveResultRecord(a.strSparePath);
    ASSERT_EQ(s.Items().size(), 1u);
    EXPECT_EQ(CPublicData::GetFileTitle(s.Items()[0].strFilePath), "IMG_0002");
    // Without an owner nothing is counted.
    s.Announce(s.Items()[0]);
    EXPECT_EQ(s.ScannedCount(), 0);
}

TEST_F(ScanSessionTest, AFailedProcessingKeepsTheCaptureWholeOrNotAtAll) {
    ScanSession s(&owner_);
    s.AddCapture(Capture("IMG_0001"));
    const ImageUnitCells item = s.Items()[0];
    // Recreates the state after failed processing: the source is there, the result is not.
    fs::remove(item.strFilePath);
    {
        // Room for a part of the picture only.
        yp::testing::FileSizeLimit full(fs::file_size(item.strSourcePath) / 2);
        const int error = s.KeepUnprocessed(0);
        EXPECT_TRUE(yp::base::IsNoRoomError(error)) << error;
    }
    // A copy cut short must not stay behind: an existing result is left alone, so the next attempt
    // would take the fragment for a finished picture.
    EXPECT_FALSE(fs::exists(item.strFilePath));
    EXPECT_EQ(s.KeepUnprocessed(0), 0);
    EXPECT_EQ(fs::file_size(item.strFilePath), fs::file_size(item.strSourcePath));
    // An existing result is left as it is.
    yp::testing::WriteFile(item.strFilePath, "result");
    EXPECT_EQ(s.KeepUnprocessed(0), 0);
    EXPECT_EQ(yp::testing::ReadFile(item.strFilePath), "result");
}

TEST_F(ScanSessionTest, TheHandBackStampsTheResolutionAndMarksTheInsertPosition) {
    ScanSession s(&owner_);
    s.AddCapture(Capture("IMG_0001"));
    s.AddCapture(Capture("IMG_0002"));
    // Handing back has to cope with a record whose work copy is missing; the loop below passes
    // over that file.
    fs::remove(s.Items()[1].strBasePath);
    std::size_t listed = 0;
    {
        std::lock_guard lock(FileListLock());
        listed = g_vecFileList.size();
    }
    // -1 keeps each capture's own resolution, 100 from Capture. It has to come first, because the
    // pass with 240 overwrites nDpi in the records.
    for (const int customDpi : {-1, 240}) {
        SCOPED_TRACE(customDpi);
        g_nLastScanMode = 0;
        // A value no list position can have, so an index left unset is noticed.
        g_nRescanIndex = -7;
        s.PrepareHandBack(customDpi);
        EXPECT_EQ(g_nRescanIndex, static_cast<int>(listed));
        const int want = customDpi == -1 ? 100 : customDpi;
        for (const ImageUnitCells& item : s.Items()) {
            EXPECT_EQ(item.nDpi, want);
            for (const std::string& file : {item.strFilePath, item.strBasePath}) {
                if (!fs::exists(file)) continue;
                int dpi = 0;
                ASSERT_TRUE(GetYelkJpegDpi(file, &dpi)) << file;
                EXPECT_EQ(dpi, want) << file;
            }
        }
    }
    // A rescan keeps the position it replaces.
    g_nLastScanMode = 1;
    g_nRescanIndex = 3;
    s.PrepareHandBack(-1);
    EXPECT_EQ(g_nRescanIndex, 3);
}

TEST_F(ScanSessionTest, AFinalPicturesWorkCopyLiesInTheBaseFolder) {
    ScanSession s(&owner_);
    ImageUnitCells item = Capture("IMG_0001");
    // Without a path of its own, the record must get one made from the base folder and the
    // picture's file name.
    item.strBasePath.clear();
    s.AddCapture(item);
    s.SetWorkCopyPath(0);
    EXPECT_EQ(s.Items()[0].strBasePath, (dir_ / "base" / "IMG_0001.jpg").string());
}

}  // namespace
