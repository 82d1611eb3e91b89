// The batch windows with a preview in the look of a run: the progress bar,
// its count and the status line shown together still leave the start
// button whole inside the window, in English and Chinese.
#include "batch/BatchWindowTestSupport.h"
#include "batch/HandwrittenErase.h"
#include "batch/HoleFillHole.h"
#include "batch/HueContrastWindow.h"
#include "batch/ModalWindow.h"

namespace {

using batch_test::BatchWindowTest;

// A window shown as it is while its files run.
template <class Window>
struct Running : Window {
    using Window::Window;
    void LookRunning() {
        this->SetCloseAndProgress(false);
        this->ShowProgress(9, 10);
    }
};

class BatchRunLayoutTest : public BatchWindowTest {
protected:
    template <class Window>
    void Check(const char* skinFile) {
        for (const char* code : {"eng", "zho"}) {
            SCOPED_TRACE(std::string(skinFile) + " " + code);
            ui_test::Language language(code);
            Running<Window> window(skinFile, &host);
            Run(window, [&](HWND h) {
                window.LookRunning();
                const std::string name = std::string(skinFile).substr(0, std::string(skinFile).size() - 4);
                Render(h, name + "_running_" + code);
                EXPECT_TRUE(DuiTest::OverflowsOfLastRender().empty());
                RECT client{};
                GetClientRect(h, &client);
                const RECT start = DuiTest::RectOf(h, "ScanCheckButton");
                EXPECT_EQ(start.bottom - start.top, 32) << "the start button keeps its height";
                EXPECT_LE(start.bottom, client.bottom - 8) << "and lies inside the window";
                EXPECT_TRUE(DuiTest::IsShown(h, "MProgressCtrl"));
                window.Close(IDCANCEL);
            });
        }
    }
};

TEST_F(BatchRunLayoutTest, TheStartButtonStaysInsideDuringARun) {
    AddPicture("a.jpg", batch_test::Page(80, 60));
    Check<CModalWindow>("ModalDialog.xml");
    Check<CHueContrastWindow>("HueContrastDialog.xml");
    Check<CBatchFillHoleWindow>("BatchFillHole.xml");
    Check<CBatchHandwrittenEraseWindow>("BatchEraseHandwritten.xml");
}

}  // namespace
