/*
 * Tests the export windows from the click to the files on disk, and ExportPicture directly. The
 * window tests prepare pictures through the fixture, queue the answer to the next dialog, click in
 * the callback given to Run, and then check the close code, the files and the window's getters.
 * The direct tests look at damaged sources and at the exact bytes of a BMP. Answers have to be
 * queued before the click that opens the dialog.
 */
#include "output/windows/PictureExportWindow.h"

#include "batch/BatchWindowTestSupport.h"
#include "output/windows/ExportPickers.h"
#include "testing/DamagedPictures.h"

#include <cstdint>
#include <fstream>

namespace {

using batch_test::BatchWindowTest;
using ui_test::Language;
namespace fs = std::filesystem;

class PictureExportWindowTest : public BatchWindowTest {
protected:
    // Creates the folder below the test's own directory if needed; calling it again for the same
    // name is harmless, which the loops below rely on.
    fs::path Folder(const std::string& name) {
        const fs::path p = dir / name;
        fs::create_directories(p);
        return p;
    }
};

// The BMP header's bits per pixel.
int BmpBitsPerPixel(const std::string& path) {
    // 30 bytes are just enough, as the bit count sits at offsets 28 and 29. A shorter file or
    // another signature gives 0, which no expectation here accepts.
    std::ifstream in(path, std::ios::binary);
    char header[30] = {};
    in.read(header, sizeof header);
    if (!in || header[0] != 'B' || header[1] != 'M') return 0;
    // The casts keep a byte of 0x80 or more from becoming negative before the two are joined.
    return static_cast<unsigned char>(header[28]) | (static_cast<unsigned char>(header[29]) << 8);
}

// Two sources with the same title, in different folders, must both arrive under separate names
// without touching a file that was there before.
TEST_F(PictureExportWindowTest, ExportsEveryCheckedPictureWithTitlesMetAgainNumbered) {
    struct Case {
        const char* language;
        bool png;
    };
    // One round per window class and per language, so both are covered without running all four
    // combinations.
    for (const Case& c : {Case{"zho", true}, Case{"eng", false}}) {
        SCOPED_TRACE(c.language);
        Language language(c.language);
        // Both rounds share one host; without clearing, the second run would still have the first
        // round's pictures checked.
        host.checked.clear();
        host.jpeg.clear();
        const std::string ext = c.png ? ".png" : ".bmp";
        const fs::path out = Folder(std::string("out_") + c.language);
        const fs::path a = Folder(std::string("a_") + c.language);
        const fs::path b = Folder(std::string("b_") + c.language);
        cv::Mat grey;
        // A single-channel source shows that the export widens it to three channels.
        cv::cvtColor(batch_test::Page(64, 48), grey, cv::COLOR_BGR2GRAY);
        // AddPicture takes a path relative to dir, so the folder part is cut off again.
        AddPicture((a / "page.jpg").lexically_relative(dir).string(), grey);
        AddPicture((b / "page.jpg").lexically_relative(dir).string(), batch_test::Page(40, 30));
        // An earlier export's file of the second title is kept.
        yp::testing::WriteFile((out / ("page(1)" + ext)).string(), "older");
        std::unique_ptr<CPictureExportWindow> window;
        if (c.png)
            window = std::make_unique<CPNGWindow>("PNGDialog.xml", &host);
        else
            window = std::make_unique<CBMPWindow>("BMPDialog.xml", &host);
        const UINT code = Run(*window, [&](HWND h) {
            // Before the start the progress bar has to be hidden.
            EXPECT_FALSE(DuiTest::IsShown(h, "MProgress"));
            Render(h, std::string(c.png ? "PNGDialog_" : "BMPDialog_") + c.language);
            if (std::string(c.language) == "eng") {
                ui_test::ExpectNoChinese(*DuiTest::GetManager(h), "export eng");
                ui_test::ExpectTextsFit(*DuiTest::GetManager(h), "export eng");
            }
            // Queued before the click, because the click itself opens the folder choice.
            DuiTest::AnswerNextDialog(std::vector<std::string>{out.string()});
            DuiTest::Click(h, "ButtonOK");
        });
        EXPECT_EQ(code, 1u);
        // The first picture takes the plain title. For the second, page is used up by this run and
        // page(1) by the file on disk, so it becomes page(2).
        const std::vector<std::string> expected = {(out / ("page" + ext)).string(), (out / ("page(2)" + ext)).string()};
        EXPECT_EQ(window->GetTargets(), expected);
        EXPECT_EQ(yp::testing::ReadFile((out / ("page(1)" + ext)).string()), "older");
        // IMREAD_UNCHANGED keeps the stored channel count; the default mode would turn a grey file
        // into colour and hide a mistake.
        const cv::Mat first = cv::imread(expected[0], cv::IMREAD_UNCHANGED);
        ASSERT_FALSE(first.empty());
        EXPECT_EQ(first.channels(), 3) << "a grey picture is written in colour";
        EXPECT_EQ(first.size(), cv::Size(64, 48));
        EXPECT_EQ(cv::imread(expected[1]).size(), cv::Size(40, 30));
        if (c.png) {
            // The PNG signature has these letters at bytes 1 to 3, after a first byte that is no
            // letter.
            EXPECT_EQ(yp::testing::ReadFile(expected[0]).substr(1, 3), "PNG");
        } else {
            EXPECT_EQ(BmpBitsPerPixel(expected[0]), 24);
        }
    }
}

// A damaged JPEG is not exported as a grey-filled PNG or BMP.
TEST_F(PictureExportWindowTest, DamagedJpegsAreNotExported) {
    for (const yp::testing::DamagedPicture& d : yp::testing::DamagedJpegs(yp::testing::CameraPageJpeg(320, 240))) {
        SCOPED_TRACE(d.name);
        const std::string source = (dir / "damaged.jpg").string();
        yp::testing::WriteFile(source, d.bytes);
        for (const char* ext : {".png", ".bmp"}) {
            const std::string target = (Folder("out") / (std::string("damaged") + ext)).string();
            std::string why;
            // The level only matters for .png; the .bmp round goes through the same refusal, since
            // the source is read before the target is opened.
            EXPECT_FALSE(ExportPicture(source, target, 9, &why)) << ext;
            // A refused source must not leave even an empty target behind.
            EXPECT_FALSE(std::filesystem::exists(target)) << ext;
        }
    }
}

// Checks the layout byte by byte and then reads the file back, so a mistake in the header and one
// in the row order both show.
TEST_F(PictureExportWindowTest, BmpRowsArePaddedAndBottomUpForEveryWidth) {
    // Widths 41..44 give every row padding of 0 to 3 bytes.
    for (int width = 41; width <= 44; ++width) {
        SCOPED_TRACE(width);
        const std::string source = AddPicture("w" + std::to_string(width) + ".jpg", batch_test::Page(width, 27));
        const std::string target = (Folder("bmp") / ("w" + std::to_string(width) + ".bmp")).string();
        std::string why;
        ASSERT_TRUE(ExportPicture(source, target, 0, &why)) << why;
        // Worked out by division rather than with the writer's bit mask. The widths need 123, 126,
        // 129 and 132 bytes, giving strides of 124, 128, 132 and 132.
        const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
        const std::string bytes = yp::testing::ReadFile(target);
        // For width 41 that is 54 + 124 * 27 = 3402 bytes, with padding on the last stored row as
        // well.
        ASSERT_EQ(bytes.size(), 54 + stride * 27);
        auto le32 = [&](std::size_t at) {
            std::uint32_t v = 0;
            // Goes from the highest byte down, so each shift makes room for the next lower one.
            for (int i = 3; i >= 0; --i)
                v = (v << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
            return v;
        };
        EXPECT_EQ(le32(2), bytes.size());
        EXPECT_EQ(le32(10), 54u);
        EXPECT_EQ(le32(18), static_cast<std::uint32_t>(width));
        EXPECT_EQ(le32(22), 27u);
        EXPECT_EQ(BmpBitsPerPixel(target), 24);
        const cv::Mat written = cv::imread(target, cv::IMREAD_UNCHANGED);
        const cv::Mat decoded = cv::imread(source, cv::IMREAD_COLOR);
        ASSERT_EQ(written.size(), decoded.size());
        // NORM_INF is the largest single difference, so 0 means that every channel of every pixel
        // is equal. It also depends on JPEG decoding giving the same result both times.
        EXPECT_EQ(cv::norm(written, decoded, cv::NORM_INF), 0) << "pixels as decoded, top row first";
    }
}

// One good file among two bad ones: the run must go on past the failures, name them and close with
// the incomplete code.
TEST_F(PictureExportWindowTest, FilesNotWrittenAreNamedAndTheCloseCodeStaysSilent) {
    Language eng("eng");
    const fs::path out = Folder("out");
    const std::string good = AddPicture("good.jpg", batch_test::Page(40, 30));
    const std::string broken = AddPicture("broken.jpg", batch_test::Page(40, 30));
    const std::string gone = AddPicture("gone.jpg", batch_test::Page(40, 30));
    std::string bytes = yp::testing::ReadFile(broken);
    // 200 bytes keep the start of the JPEG but not the whole picture, so the file is there and its
    // reading fails.
    yp::testing::WriteFile(broken, bytes.substr(0, 200));
    // Removed only after it was added, so it is still in the list when the run starts.
    fs::remove(gone);
    CPNGWindow window("PNGDialog.xml", &host);
    std::string told;
    std::string progress;
    const UINT code = Run(window, [&](HWND h) {
        DuiTest::AnswerNextDialog(std::vector<std::string>{out.string()});
        // This answers the message that names the failed files at the end of the run; its text is
        // kept for the checks below.
        AnswerMessage(&told);
        DuiTest::Click(h, "ButtonOK");
        // The click has only started the worker, and its end has not been handled yet, so the
        // buttons are still disabled.
        EXPECT_FALSE(DuiTest::Find(h, "ButtonOK")->IsEnabled());
        EXPECT_FALSE(DuiTest::Find(h, "closebtn")->IsEnabled());
        DuiTest::PumpUntil([&] { return !window.IsWorkerRunning(); }, 10000);
        // Progress arrives as posted messages, so the last ones may still be waiting when the
        // worker has finished.
        DuiTest::Pump(20);
        progress = DuiTest::TextOf(h, "MProgress");
    });
    EXPECT_EQ(code, kExportIncomplete);
    // Failed files count as done, otherwise this would stop at 1 / 3.
    EXPECT_EQ(progress, "3 / 3");
    EXPECT_NE(told.find("Files that could not be exported: 2"), std::string::npos) << told;
    EXPECT_NE(told.find("broken.jpg"), std::string::npos);
    EXPECT_NE(told.find("gone.jpg"), std::string::npos);
    // List order, whichever of the two failed first on its thread.
    EXPECT_EQ(window.GetNotExported(), (std::vector<std::string>{broken, gone}));
    EXPECT_TRUE(fs::exists(out / "good.png"));
    EXPECT_FALSE(fs::exists(out / "broken.png"));
    EXPECT_FALSE(fs::exists(out / "gone.png"));
    EXPECT_NE(Log().find("broken.jpg"), std::string::npos);
}

// Covers the ways a click on ButtonOK ends without a run: a refused folder, a cancelled choice and
// an empty selection.
TEST_F(PictureExportWindowTest, RefusalsKeepTheWindowOpenOrCloseItWithTwo) {
    Language eng("eng");
    const std::string first = AddPicture("first.jpg", batch_test::Page(40, 30));
    const fs::path later = Folder("later");
    AddPicture("later/second.jpg", batch_test::Page(40, 30));
    {
        SCOPED_TRACE("the first picture's folder is refused, a later one's is taken");
        CBMPWindow window("BMPDialog.xml", &host);
        std::string told;
        const UINT code = Run(window, [&](HWND h) {
            // dir holds first.jpg, the first checked picture, so this choice is refused.
            DuiTest::AnswerNextDialog(std::vector<std::string>{dir.string()});
            AnswerMessage(&told);
            DuiTest::Click(h, "ButtonOK");
            // Waits for the refusal, then the same window is used for a second try.
            DuiTest::PumpUntil([&] { return !told.empty(); }, 10000);
            EXPECT_TRUE(DuiTest::Find(h, "ButtonOK")->IsEnabled());
            EXPECT_FALSE(window.IsWorkerRunning());
            // This is the folder of second.jpg. It is accepted, as only the first picture's folder
            // is compared.
            DuiTest::AnswerNextDialog(std::vector<std::string>{later.string()});
            DuiTest::Click(h, "ButtonOK");
        });
        EXPECT_EQ(told, "存储位置不允许与当前文件相同！");
        EXPECT_EQ(code, 1u);
        EXPECT_FALSE(fs::exists(dir / "first.bmp"));
        EXPECT_TRUE(fs::exists(later / "first.bmp"));
        EXPECT_TRUE(fs::exists(later / "second.bmp"));
    }
    {
        SCOPED_TRACE("a cancelled folder choice closes with 2");
        CPNGWindow window("PNGDialog.xml", &host);
        const UINT code = Run(window, [&](HWND h) {
            DuiTest::CancelNextDialog();
            DuiTest::Click(h, "ButtonOK");
        });
        // 2 is IDCANCEL, the code Start closes with when no folder was chosen.
        EXPECT_EQ(code, 2u);
    }
    {
        SCOPED_TRACE("nothing checked");
        host.checked.clear();
        host.jpeg.clear();
        CPNGWindow window("PNGDialog.xml", &host);
        const UINT code = Run(window, [&](HWND h) {
            // Empties the record of dialogs, so the check after the click sees only what that
            // click opened.
            DuiTest::TakeDialogsShown();
            DuiTest::Click(h, "ButtonOK");
            EXPECT_TRUE(DuiTest::IsShown(h, "Status"));
            // Opaque red in ARGB order: the hint appears in the window itself, and no dialog is
            // shown for it.
            EXPECT_EQ(static_cast<CLabelUI*>(DuiTest::Find(h, "Status"))->GetTextColor(), 0xFFFF0000u);
            EXPECT_TRUE(DuiTest::TakeDialogsShown().empty());
            DuiTest::Click(h, "closebtn");
        });
        EXPECT_EQ(code, 2u);
    }
    // The source is still there after all the runs above.
    EXPECT_TRUE(fs::exists(first));
}

}  // namespace
