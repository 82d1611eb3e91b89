/*
 * Operates CTiffWindow through its controls and reads the written files back with libtiff and
 * OpenCV. In each test Run opens the window and hands its handle to a callback, which clicks
 * options, queues the answers to the coming dialogs and starts the export or closes the window.
 * Run returns the closing code: 0 for a multi-page file, 1 for single files, 2 for a cancel or for
 * pictures that could not be exported. Written files are examined after Run, when the export is
 * over.
 */
#include "output/windows/TiffWindow.h"

#include "batch/BatchWindowTestSupport.h"
#include "output/windows/ExportPickers.h"

namespace {

using batch_test::BatchWindowTest;
using ui_test::Language;
namespace fs = std::filesystem;

// The number of pages and the format of the first one. A count of 0 means that the file could not
// be opened.
struct TiffPages {
    int count = 0;
    int firstCompression = 0;
    int firstBits = 0;
};

TiffPages ReadTiff(const std::string& path) {
    TiffPages pages;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) return pages;
    uint16_t compression = 0;
    uint16_t bits = 0;
    // Read before the loop below, which moves the handle on to the later pages. libtiff stores
    // these values through a pointer to a 16-bit integer, hence the locals instead of the int
    // members.
    TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    pages.firstCompression = compression;
    pages.firstBits = bits;
    // Opening the file has already loaded the first page, so it is counted before the next one is
    // asked for.
    do {
        ++pages.count;
    } while (TIFFReadDirectory(tif));
    TIFFClose(tif);
    return pages;
}

class TiffWindowTest : public BatchWindowTest {
protected:
    // A control that does not exist counts as not selected.
    static bool Selected(HWND h, const char* name) {
        auto* o = static_cast<COptionUI*>(DuiTest::Find(h, name));
        return o && o->IsSelected();
    }
    static bool Enabled(HWND h, const char* name) { return DuiTest::Find(h, name)->IsEnabled(); }
};

// The steps run in one window and build on each other, so each row describes the state after all
// the clicks up to it and the order of the rows matters.
TEST_F(TiffWindowTest, OptionPairsFollowTheirRules) {
    Language zho("zho");
    AddPicture("a.jpg", batch_test::Page(40, 30));
    struct Step {
        const char* click;
        int color;
        int compression;
        bool multiPage;
        std::vector<const char*> selected;
        std::vector<const char*> disabled;
        std::vector<const char*> enabled;
    };
    // JPEG locks the grey pair, so the table goes through "CompressNone" before it clicks
    // "TiffGray_"; only then is Group 4 offered, which in turn locks colour. The last three rows
    // click an option from either layout group and expect its partner to follow.
    const std::vector<Step> steps = {
        {"",
         1,
         5,
         true,
         {"TiffColor", "TiffColor_", "CompressLZW", "multilayer", "multilayerImage"},
         {"CompressG4", "CompressG4_"},
         {"CompressJPEG", "CompressJPEG_", "TiffGray"}},
        {"CompressJPEG_",
         1,
         7,
         true,
         {"CompressJPEG", "CompressJPEG_"},
         {"TiffGray", "TiffGray_", "CompressG4"},
         {"TiffColor"}},
        {"CompressNone", 1, 1, true, {"CompressNone", "CompressNone_"}, {"CompressG4"}, {"TiffGray", "TiffColor_"}},
        {"TiffGray_",
         2,
         1,
         true,
         {"TiffGray", "TiffGray_"},
         {"CompressJPEG", "CompressJPEG_"},
         {"CompressG4", "CompressG4_"}},
        {"CompressG4_",
         2,
         4,
         true,
         {"CompressG4", "CompressG4_"},
         {"TiffColor", "TiffColor_", "CompressJPEG"},
         {"TiffGray"}},
        {"singlelayerImage", 2, 4, false, {"singlelayer", "singlelayerImage"}, {}, {}},
        {"multilayer", 2, 4, true, {"multilayer", "multilayerImage"}, {}, {}},
        {"singlelayer", 2, 4, false, {"singlelayer", "singlelayerImage"}, {}, {}},
    };
    CTiffWindow window("TiffDialog.xml", &host);
    const UINT code = Run(window, [&](HWND h) {
        Render(h, "TiffDialog_zho");
        for (const Step& s : steps) {
            SCOPED_TRACE(s.click);
            // The first row has no click and checks the window as it opened.
            if (*s.click) DuiTest::Click(h, s.click);
            EXPECT_EQ(window.GetColorMode(), s.color);
            EXPECT_EQ(window.GetCompression(), s.compression);
            EXPECT_EQ(window.IsMultiPage(), s.multiPage);
            for (const char* name : s.selected) EXPECT_TRUE(Selected(h, name)) << name;
            for (const char* name : s.disabled) EXPECT_FALSE(Enabled(h, name)) << name;
            for (const char* name : s.enabled) EXPECT_TRUE(Enabled(h, name)) << name;
        }
        // The last step chose single files, and "CompressNone" was replaced by Group 4 earlier, so
        // neither may still be selected.
        EXPECT_FALSE(Selected(h, "multilayer"));
        EXPECT_FALSE(Selected(h, "CompressNone"));
        DuiTest::Click(h, "closebtn");
    });
    EXPECT_EQ(code, 2u);
}

// The case with the broken picture has to come last: the picture stays with the fixture and would
// also be part of any case after it. That case has three pictures checked, gets two pages and
// closes with 2.
TEST_F(TiffWindowTest, MultiPageFileHoldsEveryPictureOrNamesTheSkippedOnes) {
    Language eng("eng");
    cv::Mat grey;
    // One channel instead of three, so the first page comes from a JPEG that is itself grey.
    cv::cvtColor(batch_test::Page(64, 48), grey, cv::COLOR_BGR2GRAY);
    AddPicture("grey.jpg", grey);
    AddPicture("colour.jpg", batch_test::Page(50, 40));
    struct Case {
        const char* name;
        std::vector<const char*> clicks;
        bool broken;
        UINT code;
        int pages;
        int compression;
        int bits;
    };
    for (const Case& c : {Case{"jpeg", {"CompressJPEG"}, false, 0u, 2, 5, 8},
                          Case{"g4", {"TiffGray", "CompressG4_"}, true, 2u, 2, 4, 1}}) {
        SCOPED_TRACE(c.name);
        if (c.broken) {
            // Added as a proper picture first and then overwritten, so the host lists it although
            // it can no longer be decoded.
            const std::string broken = AddPicture("broken.jpg", batch_test::Page(40, 30));
            yp::testing::WriteFile(broken, "not a picture");
        }
        const std::string target = (dir / (std::string(c.name) + ".tif")).string();
        CTiffWindow window("TiffDialog.xml", &host);
        std::string told;
        const UINT code = Run(window, [&](HWND h) {
            for (const char* click : c.clicks) DuiTest::Click(h, click);
            DuiTest::AnswerNextDialog(std::vector<std::string>{target});
            if (c.broken) AnswerMessage(&told);
            DuiTest::Click(h, "ScanCheckButton");
            // Looked at right after the click: the options are locked and the progress bar is
            // visible while the export is on.
            EXPECT_FALSE(Enabled(h, "closebtn"));
            EXPECT_TRUE(DuiTest::IsShown(h, "MProgressCtrl"));
        });
        EXPECT_EQ(code, c.code);
        EXPECT_FALSE(window.IsOverSizeLimit());
        const TiffPages pages = ReadTiff(target);
        EXPECT_EQ(pages.count, c.pages);
        // The grey first picture is a palette page, so JPEG falls back to LZW.
        EXPECT_EQ(pages.firstCompression, c.compression);
        EXPECT_EQ(pages.firstBits, c.bits);
        if (c.broken) {
            EXPECT_NE(told.find("Files that could not be exported: 1"), std::string::npos) << told;
            EXPECT_NE(told.find("broken.jpg"), std::string::npos);
        }
    }
}

constexpr int kGrainyWidth = 400, kGrainyHeight = 300;

// A page under the camera: grain on the paper, so that no codec makes it small.
cv::Mat GrainyPage(int w, int h, int seed) {
    // The grain depends only on the seed, so a page is the same in each run, and pictures with
    // different seeds differ. The Mat constructor takes the rows first, hence h before w.
    cv::Mat page = batch_test::Page(w, h);
    cv::Mat grain(h, w, CV_8UC3);
    cv::RNG(static_cast<uint64_t>(seed)).fill(grain, cv::RNG::NORMAL, cv::Scalar::all(0), cv::Scalar::all(20));
    cv::Mat out;
    cv::add(page, grain, out, cv::noArray(), CV_8UC3);
    return out;
}

// The limit is met on the second page with every codec: the page fails,
// the export stops there and the file keeps only the first page, whole.
TEST_F(TiffWindowTest, TheSizeLimitKeepsThePagesWrittenAndRaisesTheFlag) {
    Language eng("eng");
    std::vector<std::string> pictures;
    for (const char* name : {"p1.jpg", "p2.jpg", "p3.jpg"})
        pictures.push_back(
            AddPicture(name, GrainyPage(kGrainyWidth, kGrainyHeight, static_cast<int>(pictures.size()))));
    // Each option is paired with the TIFF code it selects, because the probe below calls the page
    // writer directly and needs the code itself.
    for (const auto& [option, code] : {std::pair{"CompressNone", 1}, {"CompressLZW", 5}, {"CompressJPEG", 7}}) {
        SCOPED_TRACE(option);
        const std::string target = (dir / (std::string(option) + ".tif")).string();
        uint64_t onePage = 0;
        {
            // Writes the first page alone with the same codec to learn how far it reaches. The
            // extra scope destroys the probe before the window opens the same target.
            TiffOutputFile probe;
            ASSERT_TRUE(probe.Open(target));
            ASSERT_EQ(WriteTiffPage(probe.Tif(), pictures[0], 0, 0, code, 200.0f), kTiffPageWritten);
            onePage = probe.EndOfFile();
        }
        CTiffWindow window("TiffDialog.xml", &host);
        // One and a half pages: if the first page ended at 300000 bytes, the limit would be
        // 450000, which holds that page but not a second one of similar size.
        window.SetSizeLimit(onePage + onePage / 2);
        const UINT result = Run(window, [&](HWND h) {
            DuiTest::Click(h, option);
            DuiTest::AnswerNextDialog(std::vector<std::string>{target});
            DuiTest::Click(h, "ScanCheckButton");
        });
        EXPECT_EQ(result, 0u) << "the launch shows the size-limit message for this code";
        EXPECT_TRUE(window.IsOverSizeLimit());
        EXPECT_EQ(ReadTiff(target).count, 1);
        TIFF* tif = TIFFOpen(target.c_str(), "r");
        ASSERT_NE(tif, nullptr);
        // One 32-bit value per pixel. The last argument of the read call makes libtiff stop at the
        // first error, so a page cut short would not return 1.
        std::vector<uint32_t> raster(kGrainyWidth * kGrainyHeight);
        EXPECT_EQ(TIFFReadRGBAImage(tif, kGrainyWidth, kGrainyHeight, raster.data(), 1), 1) << "the kept page is whole";
        TIFFClose(tif);
        EXPECT_NE(Log().find("ERROR_TIFF_EXPORT_SIZE_EXCEED_4GB"), std::string::npos);
    }
}

// Two pictures share the title "page" and one of the targets already exists. The first start is
// declined and the second accepted, both in the same window.
TEST_F(TiffWindowTest, OneFilePerPictureAsksOnceAboutTheNamesItWillWrite) {
    Language eng("eng");
    const fs::path out = dir / "out";
    fs::create_directories(out);
    fs::create_directories(dir / "a");
    fs::create_directories(dir / "b");
    AddPicture("a/page.jpg", batch_test::Page(40, 30));
    AddPicture("b/page.jpg", batch_test::Page(60, 30));
    AddPicture("other.jpg", batch_test::Page(30, 30));
    yp::testing::WriteFile((out / "page.tif").string(), "older");
    CTiffWindow window("TiffDialog.xml", &host);
    std::vector<std::string> questions;
    const UINT code = Run(window, [&](HWND h) {
        DuiTest::Click(h, "singlelayerImage");
        // Declined: the options come back and nothing is written.
        DuiTest::AnswerNextDialog(std::vector<std::string>{out.string()});
        DuiTest::WhenWindowOpens("MsgDialog", [&](HWND m) {
            questions.push_back(DuiTest::TextOf(m, "MsgContent"));
            DuiTest::Click(m, "CannelButton");
        });
        DuiTest::Click(h, "ScanCheckButton");
        // Waits for the options to be unlocked as well as for the question, since the second start
        // needs the button enabled again.
        DuiTest::PumpUntil([&] { return questions.size() == 1 && Enabled(h, "ScanCheckButton"); }, 10000);
        EXPECT_TRUE(Enabled(h, "closebtn"));
        EXPECT_TRUE(Enabled(h, "singlelayer"));
        EXPECT_EQ(yp::testing::ReadFile((out / "page.tif").string()), "older");
        // The first start used up its folder answer, so the second one needs its own.
        DuiTest::AnswerNextDialog(std::vector<std::string>{out.string()});
        DuiTest::WhenWindowOpens("MsgDialog", [&](HWND m) {
            questions.push_back(DuiTest::TextOf(m, "MsgContent"));
            DuiTest::Click(m, "OkButton");
        });
        DuiTest::Click(h, "ScanCheckButton");
    });
    EXPECT_EQ(code, 1u);
    // One question for each start, although three files are to be written each time.
    EXPECT_EQ(questions, (std::vector<std::string>{kOverwriteQuestion, kOverwriteQuestion}));
    EXPECT_EQ(ReadTiff((out / "page.tif").string()).count, 1);
    EXPECT_EQ(ReadTiff((out / "page(1).tif").string()).count, 1);
    EXPECT_EQ(ReadTiff((out / "other.tif").string()).count, 1);
    // 60 by 30 is the size of b/page.jpg, which shows that the numbered name went to the second
    // picture and that the first was not overwritten by it.
    const cv::Mat second = cv::imread((out / "page(1).tif").string());
    EXPECT_EQ(second.size(), cv::Size(60, 30)) << "the second title got its own file";
    EXPECT_FALSE(window.AreGroupsRunning());
}

// Twelve larger pages make it likely that the groups are still at work when the close is sent.
TEST_F(TiffWindowTest, ACloseWhileGroupsRunIsRefusedAndEveryFileIsWritten) {
    Language eng("eng");
    const fs::path out = dir / "out";
    fs::create_directories(out);
    for (int i = 0; i < 12; ++i) AddPicture("p" + std::to_string(i) + ".jpg", batch_test::Page(900, 700));
    CTiffWindow window("TiffDialog.xml", &host);
    bool refusedWhileRunning = false;
    bool sawRunning = false;
    const UINT code = Run(window, [&](HWND h) {
        DuiTest::Click(h, "singlelayer");
        DuiTest::Click(h, "CompressNone");
        DuiTest::AnswerNextDialog(std::vector<std::string>{out.string()});
        DuiTest::Click(h, "ScanCheckButton");
        // The groups may already have finished here. The refusal is then not checked, but the
        // files still are.
        if (window.AreGroupsRunning()) {
            sawRunning = true;
            ::SendMessage(h, WM_CLOSE, 0, 0);
            // SendMessage returns only after the window has handled the close, so its visibility
            // now tells whether the close was refused.
            refusedWhileRunning = IsWindowVisible(h);
        }
    });
    // The refused close must not influence the closing code, which is that of a complete export.
    EXPECT_EQ(code, 1u);
    if (sawRunning) {
        EXPECT_TRUE(refusedWhileRunning);
    }
    for (int i = 0; i < 12; ++i) EXPECT_EQ(ReadTiff((out / ("p" + std::to_string(i) + ".tif")).string()).count, 1) << i;
}

// No picture is added, so Start returns before it asks for a target and no dialog answer is
// queued.
TEST_F(TiffWindowTest, NothingCheckedIsToldInTheWindow) {
    Language eng("eng");
    CTiffWindow window("TiffDialog.xml", &host);
    const UINT code = Run(window, [&](HWND h) {
        DuiTest::Click(h, "ScanCheckButton");
        EXPECT_TRUE(DuiTest::IsShown(h, "Status"));
        EXPECT_TRUE(Enabled(h, "ScanCheckButton"));
        // Rendered and measured after the click, so that the status message is covered by the
        // language and fit checks too.
        Render(h, "TiffDialog_eng");
        ui_test::ExpectNoChinese(*DuiTest::GetManager(h), "TiffDialog eng");
        ui_test::ExpectTextsFit(*DuiTest::GetManager(h), "TiffDialog eng");
        // The window stays open after the message, so the test has to close it itself, which gives
        // the 2 below.
        DuiTest::Click(h, "closebtn");
    });
    EXPECT_EQ(code, 2u);
}

}  // namespace
