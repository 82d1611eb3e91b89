// The barcode button of the main window: the codes of the current picture in
// their window, which goes with the button; a picture without codes
// unselects the button and says so.
#include "main_window/MainWindowTestSupport.h"

#include "core/ui/BarcodeWnd.h"
#include "testing/BarcodePicture.h"

#include <opencv2/imgproc.hpp>

namespace main_window_test {
namespace {

struct BarcodeButtonTest : MainWindowTest {
    bool Selected() {
        auto* option = static_cast<COptionUI*>(C("btnBarcode")->GetInterface("Option"));
        return option && option->IsSelected();
    }
};

TEST_F(BarcodeButtonTest, TheCodesOfThePictureShowUntilTheButtonIsUnselected) {
    MainWindow& w = Open();
    const std::string coded = (pictures / "coded.jpg").string();
    cv::Mat page(600, 800, CV_8UC3, cv::Scalar(250, 250, 250));
    cv::Mat code;
    cv::cvtColor(yp::testing::Ean13Picture("978711121382"), code, cv::COLOR_GRAY2BGR);
    code.copyTo(page(cv::Rect(100, 150, code.cols, code.rows)));
    cv::imwrite(coded, page, {cv::IMWRITE_JPEG_QUALITY, 92});
    Import({coded, Picture("plain.jpg", 400, 300)});
    ASSERT_EQ(w.GetSelectedIndex(), 0);

    ASSERT_TRUE(DuiTest::Click(H(), "btnBarcode"));
    ASSERT_TRUE(DuiTest::PumpUntil(
        [&] { return w.GetBarcodeWindow() && IsWindowVisible(w.GetBarcodeWindow()->GetHWND()); }, 10000));
    const HWND shown = w.GetBarcodeWindow()->GetHWND();
    EXPECT_EQ(w.GetBarcodeWindow()->GetBarcodes(), std::deque<std::string>{"9787111213826"});
    EXPECT_EQ(GetParent(shown), nullptr);
    // Unselected: the window goes.
    ASSERT_TRUE(DuiTest::Click(H(), "btnBarcode"));
    EXPECT_FALSE(Selected());
    EXPECT_EQ(w.GetBarcodeWindow(), nullptr);
    EXPECT_FALSE(IsWindow(shown));

    // Its own close: forgotten at its report.
    ASSERT_TRUE(DuiTest::Click(H(), "btnBarcode"));
    ASSERT_TRUE(DuiTest::PumpUntil(
        [&] { return w.GetBarcodeWindow() && IsWindowVisible(w.GetBarcodeWindow()->GetHWND()); }, 10000));
    ::PostMessage(w.GetBarcodeWindow()->GetHWND(), WM_CLOSE, 0, 0);
    ASSERT_TRUE(DuiTest::PumpUntil([&] { return w.GetBarcodeWindow() == nullptr; }, 5000));
    ASSERT_TRUE(DuiTest::Click(H(), "btnBarcode"));  // unselected again
    EXPECT_FALSE(Selected());

    // A picture without codes: the button unselects itself, no barcode
    // window opens, and the user is told that none was found.
    w.SelectTreeNode(1, 0);
    ASSERT_TRUE(DuiTest::PumpUntil([&] { return w.GetSelectedIndex() == 1; }, 5000));
    auto told = AnswerMessage();
    ASSERT_TRUE(DuiTest::Click(H(), "btnBarcode"));
    ASSERT_TRUE(DuiTest::PumpUntil([&] { return !Selected(); }, 10000));
    EXPECT_EQ(w.GetBarcodeWindow(), nullptr);
    EXPECT_EQ(DuiTest::FindWindowByClass("UIBarcodeWnd"), nullptr);
    EXPECT_TRUE(DuiTest::PumpUntil([&] { return !told->empty(); }, 5000));
    EXPECT_EQ(*told, kNoBarcodeText);
}

// What it says in English and Chinese: whole and in the language.
TEST_F(BarcodeButtonTest, NoBarcodeReadsWholeInEachLanguage) {
    for (const char* code : {"eng", "zho"}) {
        SCOPED_TRACE(code);
        UseLanguage(code);
        Open();
        const std::string plain = Picture(std::string("plain_") + code + ".jpg", 400, 300);
        Import({plain});
        auto told = ui_test::TellNextMessage(std::string("no_barcode_") + code, std::string(code) == "eng");
        ASSERT_TRUE(DuiTest::Click(H(), "btnBarcode"));
        EXPECT_TRUE(DuiTest::PumpUntil([&] { return !told->empty(); }, 10000));
        CloseAndForget(plain);
    }
}

}  // namespace
}  // namespace main_window_test
