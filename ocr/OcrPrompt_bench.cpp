// The options dialog with its tree of every recognition language, from
// creation to its first picture, beside the message dialog's open and paint
// (the floor). Prints both medians and the goal; ends with 1 on a failure
// or a missed goal.
#include "core/ConctrlIni.h"
#include "core/LanguageXml.h"
#include "core/PublicData.h"
#include "core/ui/MsgDialog.h"
#include "ocr/OcrLanguageTable.h"
#include "ocr/OcrPromptWindowBefore.h"
#include "platform/dui/UITesting.h"

#include <QImage>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kGoalMs = 150;
constexpr int kRuns = 15;

// Stands in for the real task starter so that the dialog gets a valid pointer while no recognition
// can begin during the measurement.
struct NoStart : IOcrTaskStarter {
    void StartOcrTask(int, int, int, int) override {}
};

class BenchMessage : public CMsgDialog {
public:
    BenchMessage() : CMsgDialog("MessageDialog.xml") {}
};

// Times whole calls of run, including the closing of the dialog, and returns the middle one: 15
// sorted times give index 15 / 2 = 7, with seven on either side. ok can only be lowered here, so
// one flag gathers failures from both measurements.
double MedianMs(const std::function<bool()>& run, bool& ok) {
    std::vector<double> times;
    for (int i = 0; i < kRuns; ++i) {
        const auto start = Clock::now();
        if (!run()) ok = false;
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        // Pumping comes after the time is stored, so messages left by one run are handled without
        // being counted.
        DuiTest::Pump(0);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main() {
    DuiTest::EnsureApplication();
    const char* bin = std::getenv("YP_BIN_DIR");
    // Made absolute, with a closing slash, because folder names are appended to it directly.
    const std::string root = std::filesystem::absolute(bin ? bin : "bin").string() + "/";
    WorkingFolders.m_strProgramDir = root;
    CPaintManagerUI::SetResourcePath((root + "skin/Language_Other/").c_str());
    const std::string info = std::filesystem::temp_directory_path().string() + "/ocr_prompt_bench/";
    std::filesystem::create_directories(info);
    g_ConctrlIni.EnsureIniFile(info, info, "config.ini");
    g_strLanguage = "eng";
    g_vecLanguageCodes = {"eng"};

    bool ok = true;
    NoStart starter;
    const double prompt = MedianMs(
        [&] {
            COcrPromptWindowBefore dialog("OcrPrompt.xml", &starter, 1);
            dialog.SetExportTypes({2, 9, 10, 3, 4, 5, 6, 7});
            dialog.Create(nullptr, "", UI_WNDSTYLE_DIALOG, WS_EX_WINDOWEDGE);
            QImage image = DuiTest::Render(dialog.GetHWND());
            CTreeViewUI* tree = dialog.GetLanguageTree();
            // The order matters: tree is tested for null before GetCount uses it. All of this must
            // be read before DestroyWindow below.
            const bool built = !image.isNull() && tree && tree->GetCount() == kOcrLanguageCount + 27 &&
                               dialog.GetChosenText() == "English";
            DestroyWindow(dialog.GetHWND());
            return built;
        },
        ok);
    const double floor = MedianMs(
        [&] {
            BenchMessage dialog;
            dialog.SetMessageText("文件已保存到文档文件夹。");
            dialog.Create(nullptr, "", UI_WNDSTYLE_DIALOG, WS_EX_WINDOWEDGE);
            QImage image = DuiTest::Render(dialog.GetHWND());
            DestroyWindow(dialog.GetHWND());
            return !image.isNull();
        },
        ok);
    std::printf("options dialog with %d languages to first paint: %.1f ms (goal at most %.0f ms)\n", kOcrLanguageCount,
                prompt, kGoalMs);
    // The ratio is only information; the exit code does not depend on it.
    std::printf("message dialog open and paint (floor): %.1f ms; ratio %.1f\n", floor, prompt / floor);
    if (!ok) std::fprintf(stderr, "a dialog was not built as expected\n");
    // Both conditions are needed for 0: a median of 140 ms still ends with 1 if a single run built
    // a wrong dialog.
    return ok && prompt <= kGoalMs ? 0 : 1;
}
