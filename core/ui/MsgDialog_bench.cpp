// Opening a message dialog from its skin and painting it; repainting a
// window of 200 controls.
#include "core/ui/MsgDialog.h"
#include "platform/dui/UITesting.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <string>

namespace {

// Without YP_BIN_DIR the path is relative, so the benchmark must then be started from the folder
// that contains "bin".
void UseBuiltSkin() {
    const char* bin = std::getenv("YP_BIN_DIR");
    const std::string root = bin ? bin : "bin";
    CPaintManagerUI::SetResourcePath((root + "/skin/Language_Other/").c_str());
}

class BenchDialog : public CMsgDialog {
public:
    BenchDialog() : CMsgDialog("MessageDialog.xml") {}
};

void BM_OpenAndPaintMessageDialog(benchmark::State& state) {
    DuiTest::EnsureApplication();
    UseBuiltSkin();
    // The whole body is timed: building the dialog, creating its window from the skin, painting,
    // and taking it down again.
    for (auto _ : state) {
        BenchDialog dialog;
        dialog.SetMessageText("文件已保存到文档文件夹。");
        dialog.SetShowCancel(1);
        // ShowModal isn't called, as it would wait for a click that doesn't come.
        dialog.Create(nullptr, "", 0x96C80000, WS_EX_WINDOWEDGE);
        QImage image = DuiTest::Render(dialog.GetHWND());
        // Marks the pixels as used, so the compiler can't drop work whose result is otherwise
        // ignored.
        benchmark::DoNotOptimize(image.bits());
        DestroyWindow(dialog.GetHWND());
        // Handles waiting messages while the dialog object still exists.
        DuiTest::Pump(0);
    }
}
BENCHMARK(BM_OpenAndPaintMessageDialog)->Unit(benchmark::kMillisecond);

// 200 controls: 20 rows of 10 buttons and labels.
class GridWindow : public CDuiWindowBase {
public:
    // Skin() is static because it runs before the object is built. Its temporary string lives
    // until the base constructor returns.
    GridWindow() : CDuiWindowBase(Skin().c_str()) {}
    void Notify(TNotifyUI&) override {}
    static std::string Skin() {
        std::string xml = "<Window size=\"1000,600\"><VerticalLayout bkcolor=\"#FFFFFFFF\">";
        for (int r = 0; r < 20; ++r) {
            xml += "<HorizontalLayout height=\"30\" childpadding=\"2\">";
            // Even columns are buttons and odd ones labels, so each row has 5 of each and the
            // window 100 of each.
            for (int c = 0; c < 10; ++c)
                xml +=
                    c % 2 ? "<Label text=\"标签\" textcolor=\"#FF1F2329\"/>"
                          : "<Button text=\"按钮\" bkcolor=\"#FF2F7CF6\" textcolor=\"#FFFFFFFF\" borderround=\"4,4\"/>";
            xml += "</HorizontalLayout>";
        }
        return xml + "</VerticalLayout></Window>";
    }

protected:
    LPCTSTR GetWindowClassName() const override { return "BenchGrid"; }
};

void BM_RepaintTwoHundredControls(benchmark::State& state) {
    DuiTest::EnsureApplication();
    GridWindow window;
    // Window and controls are made once, outside the loop, so creation isn't part of the measured
    // time.
    window.Create(nullptr, "", 0x96C80000, WS_EX_WINDOWEDGE);
    // The size matches the skin's 1000 x 600. Premultiplied ARGB is a format Qt paints to quickly.
    QImage image(1000, 600, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&image);
        window.GetPaintManager().Render(&painter, RECT{0, 0, 1000, 600});
        // Ends painting before the pixels are touched.
        painter.end();
        benchmark::DoNotOptimize(image.bits());
    }
    DestroyWindow(window.GetHWND());
}
BENCHMARK(BM_RepaintTwoHundredControls)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
