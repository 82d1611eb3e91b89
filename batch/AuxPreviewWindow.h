#pragma once
// The effect preview "效果预览": the result of an auxiliary preview step
// (book unfolding or single-page crop) shown in a page-edge control, fitted
// into the panel "imgpanel" and centred, never enlarged. It only closes.
#include "core/Globals.h"
#include "core/ui/DuiWindowBase.h"

#include <opencv2/core.hpp>

class ImageControlEx3;

// The shown size of a w x h picture in a panel of pw x ph: 30 px of the
// width stay free; a larger picture is scaled down with its aspect, a
// smaller one kept; (0, 0) without a picture.
CImageSize FitAuxPreviewSize(int pw, int ph, int w, int h);

class CAuxPreviewWindow : public CDuiWindowBase {
public:
    // skinFile: "AuxPreviewDialog.xml".
    CAuxPreviewWindow(LPCTSTR skinFile, HWND owner);
    ~CAuxPreviewWindow() override;

    // Keeps a copy; before the window is created.
    void SetImage(const cv::Mat& picture);
    ImageControlEx3* GetImageControl() const { return m_pImageCtrl; }
    HWND GetOwner() const { return m_hOwner; }

    void Notify(TNotifyUI& msg) override;

protected:
    LPCTSTR GetWindowClassName() const override;  // "UIAuxPreviewDialog"
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

private:
    void OnWindowInit();
    void LayoutImage();

    HWND m_hOwner = nullptr;
    cv::Mat m_image;
    ImageControlEx3* m_pImageCtrl = nullptr;
    CControlUI* m_pPanel = nullptr;
};
