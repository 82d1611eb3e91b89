// Tables of the capture flow: sizes by device record, names, records'
// values, the recording label and the strip counts.
#include "scan/CaptureNaming.h"
#include "scan/CaptureSizeTable.h"
#include "scan/RecordingText.h"
#include "scan/ScanList.h"

#include "testing/TestHome.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

// Each row gives a resolution, device name and family with the output size, the size to open the
// camera at, and the ratio between them.
TEST(CaptureSizes, ResolutionTable) {
    struct Case {
        int resolution;
        const char* name;
        int family;
        int outW, outH, openW, openH;
        float ratio;
    };
    // The ratio is output width over open width: 3264 / 2592 is 1.2592592. The device name can
    // lower the open size for the same resolution, and the family changes the output size for
    // DM83. The last two rows fit a 4:3 picture of resolution times 10000 pixels: for 100, the
    // root of 1000000 * 4 / 3 is 1154.7, cut to 1154, and the root of 1000000 * 3 / 4 is 866.03,
    // cut to 866.
    const Case cases[] = {
        {500, "DM01", 0, 2592, 1944, 2592, 1944, 1.0f},
        {800, "DM75", 0, 3264, 2448, 2592, 1944, 1.2592592f},
        {800, "DM01", 0, 3264, 2448, 3264, 2448, 1.0f},
        {1000, "DM73", 0, 3672, 2754, 2592, 1944, 1.4166666f},
        {1000, "DM01", 0, 3672, 2754, 3264, 2448, 1.125f},
        {1200, "DM83", 8, 4000, 3000, 3264, 2448, 1.2254902f},
        {1200, "DM83", 3, 4032, 3024, 3264, 2448, 1.2352941f},
        {1200, "DM01", 8, 4000, 3000, 4000, 3000, 1.0f},
        {1600, "DM17", 0, 4608, 3456, 3264, 2448, 1.4117647f},
        {1600, "DM88", 0, 4608, 3456, 4000, 3000, 1.152f},
        {1600, "dm17", 0, 4608, 3456, 4608, 3456, 1.0f},  // names compare exactly
        {1800, "DM66", 0, 4896, 3672, 4000, 3000, 1.224f},
        {2600, "DM35", 0, 5888, 4416, 3264, 2448, 1.8039216f},
        {2800, "DM01", 0, 6144, 4608, 4608, 3456, 1.3333334f},
        // Not in the table: the square-root rule.
        {100, "DM01", 0, 1154, 866, 2592, 1944, 1154 / 2592.0f},
        {900, "DM01", 0, 3464, 2598, 2592, 1944, 3464 / 2592.0f},
    };
    for (const Case& c : cases) {
        CaptureSizes s;
        ASSERT_TRUE(ChooseCaptureSizes(c.resolution, c.name, c.family, &s)) << c.resolution;
        EXPECT_EQ(s.outputWidth, c.outW) << c.resolution << " " << c.name;
        EXPECT_EQ(s.outputHeight, c.outH) << c.resolution << " " << c.name;
        EXPECT_EQ(s.openWidth, c.openW) << c.resolution << " " << c.name;
        EXPECT_EQ(s.openHeight, c.openH) << c.resolution << " " << c.name;
        // The expected ratios are rounded decimals, so they are compared with float tolerance.
        EXPECT_FLOAT_EQ(s.scaleRatio, c.ratio) << c.resolution << " " << c.name;
    }
    // A record's Resolution of 0 or less (or absurd) keeps the defaults.
    for (int bad : {0, -5, 10001, 2147483647}) {
        // A new object for each value, so that the checks below see the struct's own defaults and
        // not the result of an earlier call.
        CaptureSizes s;
        EXPECT_FALSE(ChooseCaptureSizes(bad, "DM01", 0, &s)) << bad;
        EXPECT_EQ(s.openWidth, 2592);
        EXPECT_EQ(s.outputWidth, 0);
    }
}

// The sizes of the current device: the table for a listed record, the
// camera's own for one made from it, a size chosen in the scan window.
TEST(CaptureSizes, ByDeviceAndChosenSize) {
    // 2592 x 1944 is left out on purpose, so that rows opening at that size show what happens when
    // the camera does not offer it.
    const std::vector<CaptureSize> offered = {{1920, 1080}, {3264, 2448}};
    struct Case {
        const char* what;
        int resolution;
        bool listed;
        std::vector<CaptureSize> offered;
        CaptureSize chosen;
        int outW, outH, openW, openH;
        float ratio;
        CaptureSize taken;  // what the camera delivers for that open
    };
    // An empty chosen size means that nothing was chosen. Choosing 1920 x 1080 replaces the
    // table's sizes and sets the ratio to 1. Choosing the size the table opens at anyway keeps the
    // larger output: 1000 still opens at 3264 x 2448 and scales by 1.125 to 3672 x 2754.
    const Case cases[] = {
        {"listed: the table", 800, true, offered, {}, 3264, 2448, 3264, 2448, 1.0f, {3264, 2448}},
        {"listed, table size not offered: the largest",
         500,
         true,
         offered,
         {},
         2592,
         1944,
         2592,
         1944,
         1.0f,
         {3264, 2448}},
        {"listed, broken Resolution: the defaults", 0, true, offered, {}, 2592, 1944, 2592, 1944, 1.0f, {3264, 2448}},
        {"made: its largest MJPEG size", 799, false, offered, {}, 3264, 2448, 3264, 2448, 1.0f, {3264, 2448}},
        {"made, no MJPEG sizes known", 0, false, {}, {}, 2592, 1944, 2592, 1944, 1.0f, {}},
        {"made, a smaller size chosen", 799, false, offered, {1920, 1080}, 1920, 1080, 1920, 1080, 1.0f, {1920, 1080}},
        {"listed, a size chosen", 1600, true, offered, {1920, 1080}, 1920, 1080, 1920, 1080, 1.0f, {1920, 1080}},
        {"listed, the table's open size chosen keeps the table",
         1000,
         true,
         offered,
         {3264, 2448},
         3672,
         2754,
         3264,
         2448,
         1.125f,
         {3264, 2448}},
        {"a size not offered is no choice",
         799,
         false,
         offered,
         {1280, 720},
         3264,
         2448,
         3264,
         2448,
         1.0f,
         {3264, 2448}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CaptureSizes s = CaptureSizesForDevice(c.resolution, "DM01", 0, c.listed, c.offered, c.chosen);
        EXPECT_EQ(s.outputWidth, c.outW);
        EXPECT_EQ(s.outputHeight, c.outH);
        EXPECT_EQ(s.openWidth, c.openW);
        EXPECT_EQ(s.openHeight, c.openH);
        EXPECT_FLOAT_EQ(s.scaleRatio, c.ratio);
        // Feeds the open size just computed back in. When 2592 x 1944 is not offered the largest
        // size, 3264 x 2448, is taken; with no sizes offered the result is empty.
        EXPECT_EQ(SizeTakenForStills(c.offered, {s.openWidth, s.openHeight}), c.taken);
    }
}

TEST(CaptureRecords, QualityColourAndRecordingText) {
    // Levels 0 and 4 stand on either side of the known range and both give 100.
    const int quality[][2] = {{3, 88}, {2, 70}, {1, 40}, {0, 100}, {4, 100}};
    for (const auto& q : quality) EXPECT_EQ(JpegQualityForLevel(q[0]), q[1]);
    // Columns are the colour mode, the plain result and the international one. Only mode 3 differs
    // between the editions; 6 and -1 are unknown and become 1.
    const int colour[][3] = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 9}, {4, 4, 4},
                             {5, 5, 5}, {6, 1, 1}, {7, 8, 8}, {-1, 1, 1}};
    for (const auto& c : colour) {
        EXPECT_EQ(GrabColorArgument(c[0], false), c[1]) << c[0];
        EXPECT_EQ(GrabColorArgument(c[0], true), c[2]) << c[0];
    }
    // 3723004 ms is 3600000 + 120000 + 3000 + 4, and 1074790400 bytes is 1073741824 + 1048576, so
    // one G and one M.
    EXPECT_EQ(FormatRecordingProgress(3723004, 1074790400), "01:02:03.004 (1G1M)");
    EXPECT_EQ(FormatRecordingProgress(0, 0), "00:00:00.000 ()");
    EXPECT_EQ(FormatRecordingProgress(59999, 1025), "00:00:59.999 (1K1Byte)");
    // Negative input reads as zero in both parts.
    EXPECT_EQ(FormatRecordingProgress(-1, -1), "00:00:00.000 ()");
}

TEST(CaptureNames, BarcodeTitles) {
    struct Case {
        std::string text;
        long long budget;
        std::string title;
    };
    // The tab and NUL row passes its length of 12, since a plain literal would end at the NUL. The
    // hex rows are split into adjacent literals because the b of "bytes" and the c of "control"
    // are hex digits and would be read as part of the escape. Each malformed byte becomes one
    // U+FFFD, written EF BF BD. The four Chinese characters kept by a budget of 4 take 12 bytes.
    const Case cases[] = {
        {"BOOK-0042", 100, "BOOK-0042"},
        {"a/b\\c:d*e?f\"g<h>i|j%k", 100, "a_b_c_d_e_f_g_h_i_j_k"},
        {std::string("tab\there\0nul", 12), 100, "tabherenul"},
        {"..hidden", 100, "hidden"},
        {"..", 100, ""},
        {".", 100, ""},
        {"trailing. ", 100, "trailing"},
        {"\x01\x02", 100, ""},
        {"目录编号一二三", 4, "目录编号"},  // characters, not bytes
        {"abc", 0, ""},
        {"abc", -10, ""},
        {"bad\xff\xfe"
         "bytes",
         100,
         "bad\xef\xbf\xbd\xef\xbf\xbd"
         "bytes"},
        {"c1\xc2\x85"
         "control",
         100, "c1control"},
    };
    for (const Case& c : cases) EXPECT_EQ(BarcodeFileTitle(c.text, c.budget), c.title) << c.text;
}

// Creates three real folders for the free-name search. root must stay declared before folders,
// whose initializer uses it. Only base has a trailing slash, so the tests cover both spellings.
struct Folders {
    fs::path root = yp::testing::MakeTempDir("names");
    CaptureFolders folders{(root / "sources").string(), (root / "base").string() + "/", (root / "store").string()};
    Folders() {
        for (const char* d : {"sources", "base", "store"}) fs::create_directories(root / d);
    }
};

// A request with a fixed time, so that the expected names can be written out as
// "IMG_2026_01_12_08_30_38".
CaptureRequest At(const Folders& f, int style) {
    CaptureRequest q;
    q.time.tm_year = 2026 - 1900;
    q.time.tm_mon = 0;
    q.time.tm_mday = 12;
    q.time.tm_hour = 8;
    q.time.tm_min = 30;
    q.time.tm_sec = 38;
    q.style = style;
    q.folders = f.folders;
    return q;
}

// Leaves only the file name, for checks where the folder does not matter.
std::string Name(const std::string& path) { return fs::path(path).filename().string(); }

// The steps build on each other: files written early in the test stay on disk and decide the
// numbers expected later.
TEST(CaptureNames, TimeNamesSuffixesAndOneFreeNumber) {
    Folders f;
    CapturePlan plan;
    ASSERT_TRUE(PlanCapturePaths(At(f, 2), &plan));
    EXPECT_EQ(plan.first.strFilePath, f.folders.storage + "/IMG_2026_01_12_08_30_38S.jpg");
    EXPECT_EQ(plan.first.strSourcePath, f.folders.sources + "/IMG_2026_01_12_08_30_38S.jpg");
    // Built through the path class because folders.base ends in a slash, which the planned path
    // must not double.
    EXPECT_EQ(plan.first.strBasePath, (f.root / "base" / "IMG_2026_01_12_08_30_38S.jpg").string());
    EXPECT_FALSE(plan.split);

    // A second capture in the same second; a name taken in one folder only
    // moves all three on together.
    yp::testing::WriteFile(plan.first.strFilePath, "x");
    // The plain name is now taken in the result folder and (1) in sources only, so 2 is the first
    // number free in all three.
    yp::testing::WriteFile(f.root / "sources" / "IMG_2026_01_12_08_30_38S(1).jpg", "x");
    ASSERT_TRUE(PlanCapturePaths(At(f, 2), &plan));
    EXPECT_EQ(Name(plan.first.strFilePath), "IMG_2026_01_12_08_30_38S(2).jpg");
    EXPECT_EQ(Name(plan.first.strSourcePath), "IMG_2026_01_12_08_30_38S(2).jpg");
    EXPECT_EQ(Name(plan.first.strBasePath), "IMG_2026_01_12_08_30_38S(2).jpg");

    // Book pages with split: L and R, one number for both.
    CaptureRequest book = At(f, 1);
    book.splitPages = 1;
    ASSERT_TRUE(PlanCapturePaths(book, &plan));
    EXPECT_TRUE(plan.split);
    EXPECT_EQ(Name(plan.first.strFilePath), "IMG_2026_01_12_08_30_38L.jpg");
    EXPECT_EQ(Name(plan.second.strFilePath), "IMG_2026_01_12_08_30_38R.jpg");
    // Only the right page is taken, and only in base, yet the left page must move to (1) as well.
    yp::testing::WriteFile(f.root / "base" / "IMG_2026_01_12_08_30_38R.jpg", "x");
    ASSERT_TRUE(PlanCapturePaths(book, &plan));
    EXPECT_EQ(Name(plan.first.strFilePath), "IMG_2026_01_12_08_30_38L(1).jpg");
    EXPECT_EQ(Name(plan.second.strBasePath), "IMG_2026_01_12_08_30_38R(1).jpg");
    book.splitPages = 0;
    // Without the split the style 1 request uses the S names again, and the two files written
    // above still push it to (2).
    ASSERT_TRUE(PlanCapturePaths(book, &plan));
    EXPECT_EQ(Name(plan.first.strFilePath), "IMG_2026_01_12_08_30_38S(2).jpg");

    // Several objects: no S (the objects are numbered by the grab).
    CaptureRequest multi = At(f, 2);
    multi.multiTarget = true;
    // The plain name is free although its S variants exist, because the suffix is part of the name
    // that is looked up.
    ASSERT_TRUE(PlanCapturePaths(multi, &plan));
    EXPECT_EQ(Name(plan.first.strFilePath), "IMG_2026_01_12_08_30_38.jpg");
}

TEST(CaptureNames, BarcodeNamesAndTheirFallback) {
    Folders f;
    CaptureRequest q = At(f, 2);
    // The slash turns into an underscore, while the space inside the text stays.
    q.barcodeText = "A/B 1";
    CapturePlan plan;
    ASSERT_TRUE(PlanCapturePaths(q, &plan));
    EXPECT_EQ(Name(plan.first.strFilePath), "A_B 1.jpg");
    // Already a title of the scan list: the time name.
    q.scannedTitles = {"A_B 1"};
    ASSERT_TRUE(PlanCapturePaths(q, &plan));
    EXPECT_EQ(Name(plan.first.strFilePath), "IMG_2026_01_12_08_30_38S.jpg");
    // Nothing usable left of the text, or no room beside the folders.
    q.scannedTitles.clear();
    q.barcodeText = "..";
    ASSERT_TRUE(PlanCapturePaths(q, &plan));
    EXPECT_EQ(Name(plan.first.strFilePath), "IMG_2026_01_12_08_30_38S.jpg");
    q.barcodeText = "LONG";
    // One character over the limit of 250 leaves a budget of -1, which empties the title.
    q.folders.storage = std::string(251, 'x');
    ASSERT_TRUE(PlanCapturePaths(q, &plan));
    EXPECT_EQ(Name(plan.first.strFilePath), "IMG_2026_01_12_08_30_38S.jpg");
}

TEST(CaptureNames, RescanTakesTheReplacedFilesPaths) {
    Folders f;
    // strSourcePath stays empty on purpose, to exercise the path made up for a record that lacks
    // one.
    ImageUnitCells old;
    old.strFilePath = "/photos/page7.jpg";
    old.strBasePath = "/tmp/base/page7.jpg";
    CaptureRequest q = At(f, 2);
    q.scanMode = 1;
    q.rescanRecord = &old;
    CapturePlan plan;
    ASSERT_TRUE(PlanCapturePaths(q, &plan));
    EXPECT_TRUE(plan.clearScanList);
    EXPECT_EQ(plan.first.strFilePath, "/photos/page7.jpg");
    EXPECT_EQ(plan.first.strBasePath, "/tmp/base/page7.jpg");
    // The missing path combines the sources folder with the title of the old result file.
    EXPECT_EQ(plan.first.strSourcePath, f.folders.sources + "/page7.jpg");
    // Synthesis: the first side replaces, the second gets names of its own.
    q.style = 4;
    ASSERT_TRUE(PlanCapturePaths(q, &plan));
    // In style 4 a missing path takes the time name, not the old title "page7".
    EXPECT_EQ(plan.first.strSourcePath, f.folders.sources + "/IMG_2026_01_12_08_30_38.jpg");
    q.secondSide = true;
    ASSERT_TRUE(PlanCapturePaths(q, &plan));
    // plan is reused from the call before, where the flag was true, so this also shows that each
    // call resets it.
    EXPECT_FALSE(plan.clearScanList);
    // The second side skips the old paths and gets the time name without an S.
    EXPECT_EQ(plan.first.strFilePath, f.folders.storage + "/IMG_2026_01_12_08_30_38.jpg");
}

TEST(ScanList, FindsItemsAndCountsMergedPairs) {
    // One item has a spare path beside its result path, and one is a video, so that both lookups
    // can be told apart.
    std::vector<ImageUnitCells> items(3);
    items[0].strFilePath = "/s/IMG_1S.jpg";
    items[1].strFilePath = "/s/IMG_2S.jpg";
    items[1].strSparePath = "/s/other.jpg";
    items[2].strFilePath = "/s/VIDEO_1.mp4";
    EXPECT_EQ(FindScanItem(items, "/sources/IMG_2S.jpg"), 1);
    // FindScanItem goes by title and ignores folder and extension, so a .jpg path finds the .mp4
    // item.
    EXPECT_EQ(FindScanItem(items, "/x/VIDEO_1.jpg"), 2);
    EXPECT_EQ(FindScanItem(items, "/x/IMG_3S.jpg"), -1);
    // FindResultItem compares whole paths, the spare path included. The same file name in another
    // folder is no match.
    EXPECT_EQ(FindResultItem(items, "/s/other.jpg"), 1);
    EXPECT_EQ(FindResultItem(items, "/sources/IMG_2S.jpg"), -1);
    // An empty path must not match the items whose spare path was never set.
    EXPECT_EQ(FindResultItem(items, ""), -1);

    struct Case {
        std::vector<std::int32_t> sides;
        int handled, pairs;
    };
    // The handled count may exceed the list or be negative; 5 on an empty list and -2 both give 0.
    // Stopping at 3 of 0, 1, 0, 1 leaves out the last side and so counts one pair instead of two.
    // Two 1s in a row count once, and a list without a 1 has no pair.
    const Case cases[] = {
        {{}, 5, 0},           {{1}, 1, 1},           {{0, 1, 0, 1}, 4, 2}, {{0, 1, 0, 1}, 3, 1},
        {{0, 1, 1, 0}, 4, 1}, {{0, 1, 0, 1}, -2, 0}, {{0, 0, 0}, 3, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(CountMergedPairs(c.sides, c.handled), c.pairs);
}

}  // namespace
