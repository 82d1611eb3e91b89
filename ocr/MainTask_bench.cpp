// The background-task window: the progress sends of a 20-page recognition
// job (the window's handling of every count and text the worker sends)
// against the job's recognition time, and the 100th row added and painted.
// The pages are dense A4 pages at 300 dpi. Prints each figure beside its bound; ends with 1 on a failure or a missed
// bound. YP_BENCH_PAGES (default 20) sizes the job.
#include "ocr/MainTaskWindow.h"

// The window library before the window test helpers.
#include "platform/dui/UIlib.h"

#include "core/LogWriter.h"
#include "core/ui/FilePickers.h"
#include "core/ui/UiTestSetup.h"
#include "ocr/MainTaskRules.h"
#include "ocr/OcrLanguageTable.h"
#include "ocr/OcrMessages.h"
#include "platform/ocr_engine/TestPage.h"

#include <QImage>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
// Counted by Check and turned into the exit code at the end of main, so one missed bound does not
// keep the later figures from being printed.
int g_failures = 0;

double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

// Sorts its own copy, so the caller's order stays. For an even count it takes the upper of the two
// middle values: of 20 times, the one at index 10. An empty list gives 0.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Returns the condition, so a caller can stop where going on makes no sense, as the page drawing
// does.
bool Check(bool ok, const std::string& what) {
    if (!ok) {
        std::fprintf(stderr, "FAILED: %s\n", what.c_str());
        ++g_failures;
    }
    return ok;
}

// The task window with the time its progress handling takes.
class TimedTaskWindow : public CMainTaskWindow {
public:
    using CMainTaskWindow::CMainTaskWindow;
    double progressMs = 0;
    int progressSends = 0;
    // Start of the job's measured time. The worker sends this message before it loads the engine,
    // so the load is part of the recognition figure.
    Clock::time_point processingAt{};

protected:
    // Wraps the window's own handling without changing it: the clock runs around the base call,
    // and only the three progress messages are added to the total.
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override {
        const bool progress =
            uMsg == WM_OCR_PROGRESS_COUNT || uMsg == WM_OCR_PROGRESS_TEXT || uMsg == WM_OCR_SYNTHESIS_STARTED;
        if (uMsg == WM_TASK_ROW_PROCESSING) processingAt = Clock::now();
        const auto t0 = Clock::now();
        const LRESULT r = CMainTaskWindow::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
        if (progress) {
            progressMs += Ms(t0, Clock::now());
            ++progressSends;
        }
        return r;
    }
};

MainTask_INFO Job(int type, std::vector<std::string> files) {
    MainTask_INFO job;
    job.vecLanguages = {"English"};
    job.vecFiles = std::move(files);
    job.nExportType = type;
    job.nOrder = 1;
    return job;
}

std::unique_ptr<TimedTaskWindow> Open(HWND owner) {
    auto window = std::make_unique<TimedTaskWindow>("MainTaskDialog.xml", owner);
    window->Create(nullptr, "后台任务", UI_WNDSTYLE_DIALOG, WS_EX_WINDOWEDGE);
    window->CenterWindow();
    window->ShowWindow(false);
    return window;
}

int Queue(CMainTaskWindow& window, const MainTask_INFO& job, const std::string& path) {
    DuiTest::AnswerNextDialog(std::vector<std::string>{path});
    return window.AddTask(job);
}

// To be called after the window is gone, when no worker reads the list. Both parts of the
// benchmark address jobs by index, so the second one needs the list to start from empty again.
void ClearTasks() {
    CriticalSectionLock lock(&g_csTaskLock);
    g_vecTaskList.clear();
}

}  // namespace

int main() {
    const char* pagesText = std::getenv("YP_BENCH_PAGES");
    // atoi gives 0 for text that is no number, so an unset, unreadable, zero or negative value
    // falls back to 20 pages.
    const int pages = pagesText && std::atoi(pagesText) > 0 ? std::atoi(pagesText) : 20;
    DuiTest::EnsureApplication();
    WorkingFolders.m_strProgramDir = yp::testing::BinDir().string() + "/";
    ui_test::Language zho("zho");
    ui_test::FreshSettings();
    g_LogWriter.Init(yp::testing::MakeTempDir("log").string() + "/");
    g_strLanguage = "eng";
    LoadOcrLanguageTable();
    g_pfnOpenTaskResult = [](const std::string&) { return true; };
    const HWND owner = RegisterWindowHandle([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    const std::string out = yp::testing::MakeTempDir("out").string() + "/";

    // A job of dense A4 pages of text, recognised by the real engine.
    std::vector<std::string> files;
    for (int i = 0; i < pages; ++i) {
        fre::testing::TestPageSetup setup;
        setup.fontPath = fre::testing::kLatinFont;
        setup.pointSize = 11;
        setup.lineSpacingPercent = 140;
        // The last argument runs through 17, 18, 19 and 20, so page 4 is drawn with the same
        // values as page 0.
        setup.lines = fre::testing::DenseEnglishLines(30, 76, 17u + static_cast<unsigned>(i % 4));
        // A4 at 300 dpi: 210 mm / 25.4 x 300 = 2480 and 297 mm / 25.4 x 300 = 3508 pixels.
        setup.widthPx = 2480;
        setup.heightPx = 3508;
        setup.marginPx = 150;
        files.push_back(out + "page" + std::to_string(i) + ".png");
        std::string error;
        if (!Check(fre::testing::RenderTestPage(setup, files.back(), &error), "page drawn: " + error)) return 1;
    }
    {
        auto window = Open(owner);
        Check(Queue(*window, Job(OCR_EXPORT_TXT, files), out + "job.txt") == 1, "job queued");
        // Any of the three end states stops the wait, so a failed job is reported at once and not
        // after the full ten minutes.
        const bool done = DuiTest::PumpUntil(
            [&] {
                const int s = GetTaskState(0);
                return s == TASK_COMPLETED || s == TASK_ERROR || s == TASK_PART_ERROR;
            },
            600000);
        const auto end = Clock::now();
        Check(done && GetTaskState(0) == TASK_COMPLETED, "the job completed");
        Check(fs::exists(out + "job.txt") && fs::file_size(out + "job.txt") > 0, "the text written");
        // At least two sends a page, so 40 for 20 pages; a low total would otherwise make the
        // share look good because little was sent.
        Check(window->progressSends >= 2 * pages, "progress sent for every page");
        const double recognition = Ms(window->processingAt, end);
        // Without a measured recognition time the share becomes 1, that is 100 %, which misses the
        // bound and avoids a division by zero.
        const double share = recognition > 0 ? window->progressMs / recognition : 1;
        std::printf("%d-page job: recognition %.0f ms, %d progress sends handled in %.1f ms\n", pages, recognition,
                    window->progressSends, window->progressMs);
        std::printf("%-48s %6.2f %% (at most 1 %%)\n", "progress sends / recognition time", share * 100);
        Check(share <= 0.01, "progress sends within 1 % of the recognition time");
        window.reset();
        ClearTasks();
    }
    {
        // Rows of jobs the worker never takes (type 8), 99 of them first.
        auto window = Open(owner);
        for (int i = 0; i < 99; ++i)
            Check(Queue(*window, Job(OCR_EXPORT_FORMULA, {files[0]}), out + "f" + std::to_string(i) + ".pdf") == 1,
                  "row queued");
        // Paints the first 99 rows once outside the clock, so the first timed paint does not carry
        // their initial cost.
        DuiTest::Render(window->GetHWND());
        // Each time from the save dialog's answer (the user's click): to
        // the row painted, and to the return of the same dialog alone.
        auto answerAt = [](Clock::time_point& at, const std::string& path) {
            // The callback runs when the dialog asks for its answer, and that moment is stamped.
            // The time point is held by reference and must outlive the dialog; the path is copied.
            DuiTest::AnswerNextDialog([&at, path](const DuiDialogRequest&) {
                at = Clock::now();
                DuiDialogAnswer answer;
                answer.accepted = true;
                answer.paths = {CDuiString(path.c_str())};
                return answer;
            });
        };
        std::vector<double> times, closes, paints;
        // Job index 99 is the 100th row, and the twenty rounds run to row 120, with the list
        // growing by one row each time.
        for (int i = 99; i < 119; ++i) {
            Clock::time_point answered;
            answerAt(answered, out + "f" + std::to_string(i) + ".pdf");
            const int queued = window->AddTask(Job(OCR_EXPORT_FORMULA, {files[0]}));
            const auto p0 = Clock::now();
            const QImage image = DuiTest::Render(window->GetHWND());
            // Taken before the checks below, so their cost stays out of the figure, which covers
            // the rest of AddTask and the paint.
            times.push_back(Ms(answered, Clock::now()));
            paints.push_back(Ms(p0, Clock::now()));
            Check(queued == 1 && !image.isNull() && window->RowOf(i) && window->RowOf(i)->container,
                  "row " + std::to_string(i + 1) + " added and painted");
            auto* tiles = static_cast<CContainerUI*>(
                DuiTest::Find(window->GetHWND(), "MainTaskTileLayout")->GetInterface("Container"));
            Check(tiles && tiles->GetItemAt(0) == window->RowOf(i)->container, "the newest row on top");
            std::string path;
            answerAt(answered, out + "d" + std::to_string(i) + ".pdf");
            // The same dialog with the same filter and owner but no job behind it: its closing
            // time is what gets deducted from the row's time.
            const int chosen =
                SelectFileToSave(path, SaveFilterForExportType(OCR_EXPORT_FORMULA), "", window->GetHWND());
            closes.push_back(Ms(answered, Clock::now()));
            Check(chosen == kSaveChosen && !path.empty(), "save dialog answered");
        }
        std::printf("%-48s %6.2f ms\n", "the 100th row, save answered to painted", times[0]);
        std::printf("%-48s %6.2f ms\n", "rows 100 to 119, save answered to painted", Median(times));
        std::printf("%-48s %6.2f ms\n", "the save dialog alone, answered to closed", Median(closes));
        std::printf("%-48s %6.2f ms\n", "the paint alone", Median(paints));
        // AddTask cannot be timed without its dialog, so the dialog's median is taken off: medians
        // of 14 ms and 6 ms would leave 8 ms for the row, within the bound of 10.
        const double row = Median(times) - Median(closes);
        std::printf("%-48s %6.2f ms (at most 10 ms)\n", "a row added and painted, the dialog aside", row);
        Check(row <= 10, "the 100th row within 10 ms");
        window.reset();
        ClearTasks();
    }
    UnregisterWindowHandle(owner);
    return g_failures == 0 ? 0 : 1;
}
