#pragma once
// The host window of the main view's tests: an 800 x 600 image panel at
// (100, 50) in a 1000 x 700 window, the view floating in it with the crop
// frame, the size label and the corner marks attached.
#include "canvas/ImageControlEx.h"

#include "canvas/RubberBandControl.h"
#include "core/ui/UiTestSetup.h"
#include "platform/dui/DuiTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace view_test {

class ViewInPanelTest : public duitest::WindowTest, public ImageViewHost {
protected:
    void SetUp() override {
        duitest::WindowTest::SetUp();
        language = std::make_unique<ui_test::Language>("eng");  // the skin's corner marks
        window = std::make_unique<duitest::TestWindow>(
            R"(<Window size="1000,700"><VerticalLayout bkcolor="#FF2B2E3A" inset="100,50,100,50">)"
            R"(<Container name="imgpanel" bkcolor="#FFF5F6F7"/></VerticalLayout></Window>)");
        hwnd = duitest::OpenAndInit(*window);
        panel = static_cast<CContainerUI*>(window->Ctl("imgpanel"));
        view = new ImageControlEx(this);
        view->SetFloat(true);
        panel->Add(view);
        frame = new RubberBandControl;
        frame->SetFloat(true);
        label = new CLabelUI;
        label->SetFloat(true);
        label->SetTextColor(0xFFFFFFFF);
        label->SetBkColor(0x99000000);
        label->SetTextPadding(RECT{6, 0, 0, 0});
        ASSERT_TRUE(view->CreateCornerButtons());
        view->Add(frame);
        view->Add(label);
        view->SetRubberBand(frame);
        view->SetSizeLabel(label);
        frame->SetVisible(false);
        DuiTest::Pump(0);
    }
    void TearDown() override {
        if (hwnd) ::DestroyWindow(hwnd);
        language.reset();
        duitest::WindowTest::TearDown();
    }
    CImageSize GetImagePanelRect(RECT* rc) override {
        const RECT r = panel->GetPos();
        if (rc) *rc = r;
        return CImageSize(r.right - r.left, r.bottom - r.top);
    }

    std::unique_ptr<ui_test::Language> language;
    std::unique_ptr<duitest::TestWindow> window;
    HWND hwnd = nullptr;
    CContainerUI* panel = nullptr;
    ImageControlEx* view = nullptr;
    RubberBandControl* frame = nullptr;
    CLabelUI* label = nullptr;
};

}  // namespace view_test
