// Window library timings: opening a dialog from its skin and painting it,
// and repainting a window of 200 controls.
#include "platform/dui/UITesting.h"
#include "platform/dui/UIlib.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

const char* kDialogSkin = R"(<?xml version="1.0" encoding="utf-8"?>
<Window size="420,220" caption="0,0,0,36" roundcorner="8,8">
  <Font id="0" name="Noto Sans CJK SC" size="12" />
  <Font id="1" name="Noto Sans CJK SC" size="14" bold="true" />
  <VerticalLayout bkcolor="#FFFFFFFF" bordersize="1" bordercolor="#FFD0D5DD">
    <HorizontalLayout height="36" bkcolor="#FF2B5797" inset="12,0,6,0">
      <Label text="提示" font="1" textcolor="#FFFFFFFF" />
      <Button name="closebtn" width="30" text="×" textcolor="#FFFFFFFF" />
    </HorizontalLayout>
    <HorizontalLayout inset="24,20,24,0" childpadding="16">
      <Control name="MsgIcon" width="40" height="40" bkcolor="#FF3A7BD5" borderround="40,40" />
      <Text name="MsgContent" text="是否删除选中的图片？删除后将无法恢复。" font="0" textcolor="#FF333333" />
    </HorizontalLayout>
    <HorizontalLayout height="56" inset="24,12,24,12" childpadding="12">
      <CheckBox name="PromptCheckBox" text="不再提示" width="120" textcolor="#FF666666" />
      <Control />
      <Button name="OkButton" text="确 定" width="90" bkcolor="#FF3A7BD5" textcolor="#FFFFFFFF" />
      <Button name="CannelButton" text="取 消" width="90" bordersize="1" bordercolor="#FFB0B8C4" />
    </HorizontalLayout>
  </VerticalLayout>
</Window>)";

// Hosts a skin given as text: GetSkinFile hands back the XML itself instead of a file name. Notify
// records the windowinit notification in inited, which both benchmarks check, and then passes each
// message on to the base class.
class BenchWindow : public WindowImplBase {
public:
    explicit BenchWindow(std::string skin) : m_skin(std::move(skin)) {}
    bool inited = false;
    void Notify(TNotifyUI& msg) override {
        if (msg.sType == DUI_MSGTYPE_WINDOWINIT) inited = true;
        WindowImplBase::Notify(msg);
    }

protected:
    CDuiString GetSkinFolder() override { return ""; }
    CDuiString GetSkinFile() override { return m_skin; }
    LPCTSTR GetWindowClassName() const override { return "BenchWindow"; }

private:
    std::string m_skin;
};

// Builds 20 rows of 9 controls, 180 leaves, which with the 20 row layouts and the outer layout
// makes 201. The column modulo 3 picks the kind, so columns 0, 3 and 6 are buttons and the skin
// holds 60 of each kind. The rows take 20 * 28 = 560 pixels and fit into the height of 600.
std::string ManyControlsSkin() {
    std::string s = R"(<Window size="800,600"><VerticalLayout bkcolor="#FFF4F6F9">)";
    for (int row = 0; row < 20; ++row) {
        s += R"(<HorizontalLayout height="28" childpadding="4" inset="4,2,4,2" bkcolor="#FFFFFFFF">)";
        for (int col = 0; col < 9; ++col) {
            if (col % 3 == 0)
                s += R"(<Button text="按钮" bkcolor="#FF3A7BD5" textcolor="#FFFFFFFF" borderround="6,6" />)";
            else if (col % 3 == 1)
                s += R"(<Label text="Label text 文本" textcolor="#FF333333" bordersize="1" bordercolor="#FFD0D5DD" />)";
            else
                s += R"(<Control bkcolor="#FFE8ECF2" bordersize="1" bordercolor="#FFB0B8C4" />)";
        }
        s += "</HorizontalLayout>";
    }
    s += "</VerticalLayout></Window>";
    return s;
}

void BM_OpenMessageDialogAndPaint(benchmark::State& state) {
    DuiTest::EnsureApplication();
    for (auto _ : state) {
        // Constructed inside the loop, so creation, painting and destruction are all timed. The
        // object must outlive its HWND, hence DestroyWindow before the end of the loop body.
        BenchWindow w(kDialogSkin);
        // 0x96C80000 equals UI_WNDSTYLE_DIALOG; clearing WS_VISIBLE leaves 0x86C80000, a dialog
        // created hidden.
        HWND h = w.Create(nullptr, "", 0x96C80000 & ~WS_VISIBLE, WS_EX_WINDOWEDGE);
        w.CenterWindow();
        QImage img = DuiTest::Render(h);
        benchmark::DoNotOptimize(img.constBits());
        // Without windowinit the timing would describe a half-opened dialog, so the run is
        // reported as an error. There is no break, so the window is still destroyed.
        if (!w.inited) state.SkipWithError("no windowinit");
        ::DestroyWindow(h);
    }
    DuiTest::Pump(0);
}
BENCHMARK(BM_OpenMessageDialogAndPaint)->Unit(benchmark::kMillisecond);

void BM_Repaint200Controls(benchmark::State& state) {
    DuiTest::EnsureApplication();
    BenchWindow w(ManyControlsSkin());
    HWND h = w.Create(nullptr, "", WS_POPUP, 0);
    // Setup stays outside the timed loop, and the manager is used only after this wait for
    // windowinit.
    DuiTest::PumpUntil([&] { return w.inited; });
    CPaintManagerUI* pm = DuiTest::GetManager(h);
    QImage img(800, 600, QImage::Format_ARGB32_Premultiplied);
    int controls = 0;
    // Asks for the i-th button until null comes back. The skin should give 3 * 20 = 60; the
    // counter makes a skin that loaded differently visible in the results.
    for (int i = 0; pm->FindSubControlByClass(nullptr, "ButtonUI", i); ++i) ++controls;
    state.counters["buttons"] = controls;
    for (auto _ : state) {
        QPainter p(&img);
        pm->Render(&p, RECT{0, 0, 800, 600});
        // The painter must finish before the pixels are read and before the next pass opens
        // another one on the same image.
        p.end();
        benchmark::DoNotOptimize(img.constBits());
    }
    ::DestroyWindow(h);
    DuiTest::Pump(0);
}
BENCHMARK(BM_Repaint200Controls)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Qt reads this variable when the application object is created, so it has to be set before
    // EnsureApplication. A value already in the environment wins.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    DuiTest::EnsureApplication();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
